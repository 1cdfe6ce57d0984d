// Lights, ambient light and fog as the vertex-lit loop sets them, against
// plain OpenGL ES 1.1 setting the same fixed-function state by hand.

#include "Runtime/Export/Tests/Graphics/GraphicsScriptTest.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderState.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
const char* const kLitShaderSource = R"(
Shader "Test/LitWhite" {
    SubShader {
        Pass { Tags { "LightMode" = "Vertex" } Cull Off Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) } Lighting On }
    }
})";

// A 6 x 4 grid facing -z (towards the camera), 13 x 9 vertices, so that the
// per-vertex light shows where each light falls.
const int kColumns = 13, kRows = 9;

std::vector<Vector3f> GridVertices()
{
    std::vector<Vector3f> vertices;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            vertices.push_back(Vector3f(-3.0f + 0.5f * static_cast<float>(x), -2.0f + 0.5f * static_cast<float>(y), 0.0f));
    return vertices;
}

std::vector<UInt16> GridIndices()
{
    std::vector<UInt16> indices;
    for (int y = 0; y + 1 < kRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x)
        {
            const UInt16 a = static_cast<UInt16>(y * kColumns + x), b = static_cast<UInt16>(a + 1), c = static_cast<UInt16>(a + kColumns),
                         d = static_cast<UInt16>(c + 1);
            indices.insert(indices.end(), { a, c, b, b, c, d });
        }
    return indices;
}

// One light of the picture, as the reference sets it.
struct ReferenceLight
{
    int type;
    Vector3f position, forward;
    ColorRGBAf color;
    float range, spotAngle;
};
} // namespace

class LightPixelTest : public GraphicsScriptTest
{
protected:
    void SetUp() override
    {
        GraphicsScriptTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::GetClassIDStatic()));
        m_Settings->SetDefaults();
        GetManagerTable().managers[kRenderSettingsManager] = m_Settings;
    }
    void TearDown() override
    {
        GraphicsScriptTest::TearDown();
        DeleteObjectLowLevel(m_Settings);
        Matscript::SetGlobalFogMode(kFogDisabled);
    }

    Light* AddLight(const ReferenceLight& l)
    {
        Quarn::GameObject* gameObject = NewGameObject("Light", l.position);
        if (l.forward == Vector3f(0, -1, 0))
            gameObject->QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        std::string error;
        Light* light = static_cast<Light*>(AddComponent(*gameObject, Light::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(l.type);
        light->SetColor(l.color);
        light->SetRange(l.range);
        light->SetSpotAngle(l.spotAngle);
        light->TransformChanged(0);
        return light;
    }

    // The hand-written frame: the lights in the order given (the engine's
    // best first), the halved ambient, the fog, then the grid.
    std::vector<uint8_t> Reference(const std::vector<ReferenceLight>& lights, const ColorRGBAf& ambient, int fogMode, float fogStart, float fogEnd,
                                   float fogDensity, const ColorRGBAf& fogColor)
    {
        ReferenceDrawing reference;
        reference.Begin(kBackground);
        reference.OrthographicCamera(3.0f, 10.0f, 1.0f, 20.0f);
        glEnable(GL_LIGHTING);
        const float halfAmbient[4] = { ambient.r * 0.5f, ambient.g * 0.5f, ambient.b * 0.5f, ambient.a * 0.5f };
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, halfAmbient);
        const float white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 0 };
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const ReferenceLight& l = lights[i];
            const GLenum name = GL_LIGHT0 + static_cast<GLenum>(i);
            glEnable(name);
            // Positions and directions in world space: the model-view holds the view alone.
            if (l.type == kLightDirectional)
            {
                const float towards[4] = { -l.forward.x, -l.forward.y, -l.forward.z, 0 };
                glLightfv(name, GL_POSITION, towards);
            }
            else
            {
                const float position[4] = { l.position.x, l.position.y, l.position.z, 1 };
                glLightfv(name, GL_POSITION, position);
                glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(name, GL_QUADRATIC_ATTENUATION, 25.0f / (l.range * l.range));
            }
            if (l.type == kLightSpot)
            {
                const float direction[4] = { l.forward.x, l.forward.y, l.forward.z, 0 };
                glLightfv(name, GL_SPOT_DIRECTION, direction);
                glLightf(name, GL_SPOT_CUTOFF, l.spotAngle * 0.5f);
                glLightf(name, GL_SPOT_EXPONENT, 18.0f - 0.1f * l.spotAngle);
            }
            const float color[4] = { l.color.r, l.color.g, l.color.b, l.color.a };
            glLightfv(name, GL_DIFFUSE, color);
            glLightfv(name, GL_SPECULAR, color);
            glLightfv(name, GL_AMBIENT, black);
        }
        if (fogMode != kFogDisabled)
        {
            static const GLenum kModes[4] = { 0, GL_LINEAR, GL_EXP, GL_EXP2 };
            glEnable(GL_FOG);
            glFogx(GL_FOG_MODE, static_cast<GLfixed>(kModes[fogMode]));
            glFogf(GL_FOG_START, fogStart);
            glFogf(GL_FOG_END, fogEnd);
            glFogf(GL_FOG_DENSITY, fogDensity);
            const float color[4] = { fogColor.r, fogColor.g, fogColor.b, fogColor.a };
            glFogfv(GL_FOG_COLOR, color);
        }
        const std::vector<Vector3f> vertices = GridVertices();
        const std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, -1));
        const std::vector<UInt16> indices = GridIndices();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vector3f), vertices.data());
        glNormalPointer(GL_FLOAT, sizeof(Vector3f), normals.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        for (size_t i = 0; i < lights.size(); ++i)
            glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        return reference.Read();
    }

    Mesh* NewGrid()
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        const std::vector<Vector3f> vertices = GridVertices();
        const std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, -1));
        const std::vector<UInt16> indices = GridIndices();
        EXPECT_TRUE(mesh->SetVertices(vertices.data(), vertices.size()));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
        mesh->RecalculateBounds();
        return mesh;
    }

    RenderSettings* m_Settings = nullptr;
};

TEST_F(LightPixelTest, LightsAmbientAndFogDrawAsTheHandWrittenState)
{
    // Scores from the grid's centre (the origin): directional lum; point and
    // spot lum / (1 + 25 / range^2 * d^2). The reference sets them best first.
    const ReferenceLight sun { kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 1), ColorRGBAf(0.2f, 0.3f, 0.4f, 1), 10, 30 };     // 0.281
    const ReferenceLight spot { kLightSpot, Vector3f(-2, 0, -3), Vector3f(0, 0, 1), ColorRGBAf(0.3f, 0.9f, 0.3f, 1), 10, 60 };         // 0.654 / 4.25 = 0.154
    const ReferenceLight lamp { kLightPoint, Vector3f(1, 0.5f, -2), Vector3f(0, 0, 1), ColorRGBAf(1, 0.5f, 0.25f, 1), 6, 30 };         // 0.6225 / 4.82 = 0.129
    struct Case
    {
        const char* what;
        std::vector<ReferenceLight> lights; // in list order
        std::vector<int> best;              // indices into lights, best first
        bool fog;
        int fogMode;
    };
    const Case cases[] = {
        { "one point light", { lamp }, { 0 }, false, 3 },
        { "a spot light", { spot }, { 0 }, false, 3 },
        { "three kinds, best first", { lamp, spot, sun }, { 2, 1, 0 }, false, 3 },
        { "linear fog", { lamp, sun }, { 1, 0 }, true, kFogLinear },
        { "exponential fog", { lamp }, { 0 }, true, kFogExp },
        { "squared exponential fog", { spot, sun }, { 1, 0 }, true, kFogExp2 },
    };
    const ColorRGBAf ambient(0.4f, 0.2f, 0.6f, 1);
    const ColorRGBAf fogColor(0.5f, 0.6f, 0.7f, 1);
    for (const Case& c : cases)
    {
        m_Settings->SetAmbientLight(ambient);
        m_Settings->SetUseFog(c.fog);
        m_Settings->SetFogMode(c.fogMode);
        m_Settings->SetLinearFog(5.0f, 25.0f);
        m_Settings->SetFogDensity(0.08f);
        m_Settings->SetFogColor(fogColor);
        m_Settings->Awake(kAwakeCreatedAtRunTime);
        for (const ReferenceLight& l : c.lights)
            AddLight(l);
        NewMeshObject("Grid", NewGrid(), { NewMaterial(NewShaderFromSource(kLitShaderSource), ColorRGBAf(1, 1, 1, 1)) });
        NewOrthographicCamera();
        RenderFrame();
        const std::vector<uint8_t> engine = ReadWindow();
        gGfxDevice->DisableLights(0);
        std::vector<ReferenceLight> ordered;
        for (int i : c.best)
            ordered.push_back(c.lights[static_cast<size_t>(i)]);
        const std::vector<uint8_t> expected = Reference(ordered, ambient, c.fog ? c.fogMode : kFogDisabled, 5.0f, 25.0f, 0.08f, fogColor);
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(SamePixels(expected, engine, kWidth)) << c.what;
        const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
        EXPECT_NE(std::vector<uint8_t>(engine.begin() + centre, engine.begin() + centre + 3),
                  std::vector<uint8_t>(engine.begin(), engine.begin() + 3)) << c.what << ": the grid is drawn over the background";
        DeleteAllGameObjectsAndComponents();
    }
}
