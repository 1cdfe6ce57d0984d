// A light's colour set by a script lights the next frame.

#include "Runtime/Export/Tests/Graphics/GraphicsScriptTest.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// Renders a white cube lit by one directional light, changes the light's colour through a script
// call and checks the centre pixel of the next frame. The new colour is also read back through the
// script and from the native light. At the end the light is destroyed while its managed wrapper is
// kept, and reading the colour through that wrapper must raise a managed exception.
const char* const kDiffuseShaderSource = R"(
Shader "Test/LitDiffuse" {
    SubShader {
        Pass { Tags { "LightMode" = "Vertex" } Material { Diffuse (1, 1, 1, 1) } Lighting On }
    }
})";
} // namespace

TEST_F(GraphicsScriptTest, ALightColourAScriptSetsLightsTheNextFrame)
{
    RenderSettings* settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::GetClassIDStatic()));
    settings->SetDefaults();
    // Black ambient leaves the lamp as the only source, so the pixel is material times light:
    // white times (1, 0, 0) gives 255, 0, 0.
    settings->SetAmbientLight(ColorRGBAf(0, 0, 0, 1));
    GetManagerTable().managers[kRenderSettingsManager] = settings;

    Quarn::GameObject* lamp = NewGameObject("Lamp");
    std::string error;
    Light* light = static_cast<Light*>(AddComponent(*lamp, Light::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(light, nullptr) << error;
    light->SetType(kLightDirectional);
    light->TransformChanged(0);
    NewMeshObject("Cube", NewCubeMesh(), { NewMaterial(NewShaderFromSource(kDiffuseShaderSource), ColorRGBAf(1, 1, 1, 1)) });
    NewOrthographicCamera();

    RenderFrame();
    EXPECT_EQ(WindowPixel(kWidth / 2, kHeight / 2), (Rgba { 255, 255, 255, 255 })) << "white light on the face towards the camera";
    ColorRGBAf red(1, 0, 0, 1);
    Probe("SetLightColor", { Wrapper(lamp), &red });
    const ColorRGBAf read = ProbeValue<ColorRGBAf>("LightColor", { Wrapper(lamp) });
    EXPECT_EQ(read, red);
    EXPECT_EQ(light->GetColor(), red);
    RenderFrame();
    EXPECT_EQ(WindowPixel(kWidth / 2, kHeight / 2), (Rgba { 255, 0, 0, 255 }));

    MonoObject* exception = nullptr;
    // Fetched while the light still exists, since the native pointer can't be used after the
    // destruction below.
    MonoObject* wrapper = Wrapper(light);
    DestroyObjectImmediately(light);
    Probe("DestroyedLightColor", { wrapper }, &exception);
    EXPECT_EQ(Describe(exception), "System.NullReferenceException: ");

    // The manager table still points at settings, so the fixture goes down before they are
    // deleted. It is set up again because the framework runs TearDown once more after the body.
    CameraTest::TearDown();
    DeleteObjectLowLevel(settings);
    CameraTest::SetUp();
}
