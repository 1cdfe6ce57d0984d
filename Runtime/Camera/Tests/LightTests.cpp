// Lights and their list, the halo and flare entries they keep, per-object
// light selection, the render and lightmap settings, and the skybox, on the
// camera tests' window and device.

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightSelection.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderState.h"

#include <cmath>

namespace
{
// The skybox component is not in the start-up class list; these tests add
// one to cameras, so this process registers it.
struct RegisterSkybox
{
    // The constructor runs during static initialisation, before a test body can run, so
    // AddComponent can later make a Skybox from its class ID.
    RegisterSkybox() { RegisterObjectClass<Skybox>(); }
} gRegisterSkybox;

// One fixed-function pass with lighting on. Its diffuse and ambient both come from _Color, so
// drawing with it needs the device lights and the ambient colour that the frame test then reads
// back.
const char* const kLitShaderSource = R"(
Shader "Test/Lit" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse [_Color] Ambient [_Color] }
            Lighting On
        }
    }
})";

// A sky of count passes, each an unlit colour.
std::string SkyShaderSource(int count)
{
    // The count is part of the shader's name, so skies of different lengths have different names.
    // Pass i gets red i / 10: pass 3 is written as "Color (0.300000, 0.5, 0.5, 1)".
    std::string source = "Shader \"Test/Sky" + std::to_string(count) + "\" {\n SubShader {\n";
    for (int i = 0; i < count; ++i)
        source += "  Pass { ZWrite Off Lighting Off Color (" + std::to_string(i / 10.0f) + ", 0.5, 0.5, 1) }\n";
    return source + " }\n}\n";
}

// Reads four floats from v, which must point to at least that many. The result is a copy, so it
// keeps its value when the device's built-in values are written again.
Vector4f AsVector(const float* v)
{
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// Makes a manager with default settings and puts it in the manager table under the given slot.
// Nothing checks that the slot fits T, so the two must be matched by the caller. The table gets a
// plain pointer, and the fixture deletes the object in TearDown.
template<class T>
T* MakeLevelManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
    manager->SetDefaults();
    GetManagerTable().managers[slot] = manager;
    return manager;
}
} // namespace

class LightTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The base goes first, then the managers. They have to be in place before a test adds a
        // light, because the light list and the halo entries the tests look at belong to them.
        CameraTest::SetUp();
        m_Settings = MakeLevelManager<RenderSettings>(kRenderSettingsManager);
        m_Halos = MakeLevelManager<HaloManager>(kHaloManager);
        m_Lightmaps = MakeLevelManager<LightmapSettings>(kLightmapSettingsManager);
    }

    void TearDown() override
    {
        // The base tear-down runs while the three managers still exist, and they are deleted after
        // it. Swapping the two would leave the base running with deleted managers.
        CameraTest::TearDown();
        for (Object* manager : std::initializer_list<Object*> { m_Settings, m_Halos, m_Lightmaps })
            DeleteObjectLowLevel(manager);
        // The fog mode is global, not part of the settings object deleted above, so a mode set by
        // one test would otherwise carry over into the next.
        Matscript::SetGlobalFogMode(kFogDisabled);
    }

public:
    // Adds a light component to a new game object and gives it its type, colour and range.
    // AddComponent already puts the light on the settings' list, so the setters run on a listed
    // light, and its entry has to be refreshed afterwards. With the defaults, the light is white,
    // has range 10 and sits at the origin.
    Light* NewLight(const std::string& name, int type, const Vector3f& position = Vector3f(0, 0, 0), const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1),
                    float range = 10.0f, Quarn::GameObject** gameObjectOut = nullptr)
    {
        Quarn::GameObject* gameObject = NewGameObject(name, position);
        std::string error;
        Light* light = static_cast<Light*>(AddComponent(*gameObject, Light::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(light, nullptr) << error;
        light->SetType(type);
        light->SetColor(color);
        light->SetRange(range);
        // The list keeps bounds of the type and range as they are now.
        light->TransformChanged(0);
        if (gameObjectOut != nullptr)
            *gameObjectOut = gameObject;
        return light;
    }

    // The lights CollectAffectingLights picks for a box around centre (identity
    // placement), best first.
    std::vector<Light*> Selected(const Vector3f& centre, const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f), int layer = 0, bool lightmapped = false)
    {
        // A fresh buffer, so the scores written by the collection start at its first byte. GetData
        // is called after the collection, because a buffer that grows may move its memory.
        GrowableByteBuffer scratch(64);
        Matrix4x4f world;
        // The world box and the local box describe the same object: the local one is centred on
        // the origin, and this translation carries it to centre. The scale passed below is 1 to
        // match. If the three disagreed, tests made in world space and in object space would give
        // different answers.
        world.SetTranslate(centre);
        // The layer goes in as a mask with one bit set: layer 3 becomes 1 << 3 = 8, which is
        // compared with a light's culling mask.
        const int count = CollectAffectingLights(m_Settings->GetLightManager(), AABB(centre, extent), AABB(Vector3f(0, 0, 0), extent), world, 1.0f,
                                                 1u << layer, scratch, lightmapped);
        std::vector<Light*> lights;
        const LightScore* scores = reinterpret_cast<const LightScore*>(scratch.GetData());
        for (int i = 0; i < count; ++i)
        {
            // A NaN compares false with every number, so a single one among the scores would leave
            // the sorted order meaningless. Lights of range 0 are a case worth guarding, since the
            // range is squared and divided by.
            EXPECT_FALSE(std::isnan(scores[i].score)) << "score " << i;
            lights.push_back(scores[i].light);
        }
        return lights;
    }

protected:
    // The fixture owns these three; the manager table holds the same pointers. They are made anew
    // in SetUp for each test, so slots and handles start from the beginning again.
    RenderSettings* m_Settings = nullptr;
    HaloManager* m_Halos = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
};

// ---- Lights ----

TEST(LightAttenuationTest, TheCurveAndTheTextureThatSamplesIt)
{
    struct Case
    {
        float x;
        float expected;
    };
    // The rows follow 1 / (1 + 25x), so 0.5 gives 1 / 13.5 and 0.64 gives 1 / 17. Above 0.64 that
    // value is also multiplied by a linear fade that reaches 0 at x = 1: at 0.82 the fade is (1 -
    // 0.82) / 0.36 = 0.5. From 1 onwards the result is 0.
    const Case cases[] = {
        { 0.0f, 1.0f },
        { 0.5f, 1.0f / 13.5f },
        { 0.64f, 1.0f / 17.0f }, // below the fade threshold in single precision
        { 0.82f, (1.0f / 21.5f) * 0.5f },
        { 1.0f, 0.0f },
        { 2.0f, 0.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeLightAttenuation(c.x), c.expected, 1e-6f) << "x " << c.x;
    // The samples sit on both sides of the fade threshold: 0.64 * 1024 = 655.36, so texel 655 is
    // just below it and 700 above. 1023 is the last texel and 1024 lands on x = 1. Exact
    // comparison works because dividing a small integer by 1024 has no rounding in a float.
    for (int texel : { 0, 1, 500, 655, 700, 1023, 1024 })
        EXPECT_EQ(LightAttenuation(texel, 1024), ComputeLightAttenuation(static_cast<float>(texel) / 1024.0f)) << "texel " << texel;
}

TEST_F(LightTest, ConsistencyClampsRangeAngleCookieSizeAndShadows)
{
    struct Case
    {
        const char* what;
        std::function<void(Light&)> set;
        std::function<float(Light&)> get;
        float expected;
    };
    // A setter stores what it is given, and CheckConsistency then brings it into range. The spot
    // angle stays within 1 to 179 degrees, which keeps the tangent of its half finite and above
    // zero. A range of 0 is legal and stays, so code that divides by the range must cope with it.
    const Case cases[] = {
        { "range -1", [](Light& l) { l.SetRange(-1); }, [](Light& l) { return l.GetRange(); }, 0.0f },
        { "range 0 stays", [](Light& l) { l.SetRange(0); }, [](Light& l) { return l.GetRange(); }, 0.0f },
        { "spot angle 0", [](Light& l) { l.SetSpotAngle(0); }, [](Light& l) { return l.GetSpotAngle(); }, 1.0f },
        { "spot angle 200", [](Light& l) { l.SetSpotAngle(200); }, [](Light& l) { return l.GetSpotAngle(); }, 179.0f },
        { "cookie size -2", [](Light& l) { l.SetCookieSize(-2); }, [](Light& l) { return l.GetCookieSize(); }, 0.0f },
        { "bias 20", [](Light& l) { l.GetShadows().m_Bias = 20; }, [](Light& l) { return l.GetShadows().m_Bias; }, 10.0f },
        { "softness 0", [](Light& l) { l.GetShadows().m_Softness = 0; }, [](Light& l) { return l.GetShadows().m_Softness; }, 1.0f },
        { "softness fade 9", [](Light& l) { l.GetShadows().m_SoftnessFade = 9; }, [](Light& l) { return l.GetShadows().m_SoftnessFade; }, 5.0f },
        { "softness fade 0", [](Light& l) { l.GetShadows().m_SoftnessFade = 0; }, [](Light& l) { return l.GetShadows().m_SoftnessFade; }, 0.1f },
    };
    // One light serves all the rows. A value left by an earlier row does no harm, since a row
    // reads back just the field it has set.
    Light* light = NewLight("Lamp", kLightSpot);
    for (const Case& c : cases)
    {
        c.set(*light);
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(c.get(*light), c.expected) << c.what;
    }
    // The cotangent follows the clamped angle once the derived values are refreshed.
    light->SetSpotAngle(0);
    // The clamp has to come before the refresh, or the cotangent would be derived from an angle of
    // 0. Clamped to 1 degree, the half angle is 0.5 degrees and the cotangent is about 114.59,
    // hence the loose tolerance.
    light->CheckConsistency();
    light->RefreshDerived();
    EXPECT_NEAR(light->GetCotanHalfSpotAngle(), 1.0f / std::tan(0.5f * 3.14159265f / 180.0f), 1e-2f);
}

TEST_F(LightTest, SlotsAreStableAndReenablingTakesTheFirstFreeOne)
{
    Light* a = NewLight("A", kLightPoint);
    Light* b = NewLight("B", kLightPoint);
    Light* c = NewLight("C", kLightPoint);
    EXPECT_EQ(a->GetLightListSlot(), 0);
    EXPECT_EQ(b->GetLightListSlot(), 1);
    EXPECT_EQ(c->GetLightListSlot(), 2);

    // Disabling the component and deactivating its game object both take a light off the list. Its
    // slot becomes -1, but the entry stays in place with a null light, so code that walks the
    // entries must skip null ones.
    a->SetEnabled(false);
    b->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(a->GetLightListSlot(), -1);
    EXPECT_EQ(b->GetLightListSlot(), -1);
    EXPECT_EQ(m_Settings->GetLightManager().GetEntries()[0].light, nullptr);
    EXPECT_EQ(m_Settings->GetLightManager().GetEntries()[2].light, c) << "slots do not move";

    // Slots 0 and 1 are free here and 2 is taken. D gets 0, so A, which had 0 before, comes back
    // in slot 1. The list still has three entries: free slots are filled before it grows.
    Light* d = NewLight("D", kLightPoint);
    EXPECT_EQ(d->GetLightListSlot(), 0);
    a->SetEnabled(true);
    EXPECT_EQ(a->GetLightListSlot(), 1) << "the first free slot, not its old one";
    EXPECT_EQ(m_Settings->GetLightManager().GetEntries().size(), 3u);
}

TEST_F(LightTest, ListBoundsByType)
{
    // A point light's box is centred on its position and reaches its range along each axis: here
    // (1, 2, 3) plus or minus 4. The sun at (5, 5, 5) gets a box around the origin instead, a
    // million units each way, since its position means nothing for what it lights.
    Light* point = NewLight("Point", kLightPoint, Vector3f(1, 2, 3), ColorRGBAf(1, 1, 1, 1), 4.0f);
    Light* sun = NewLight("Sun", kLightDirectional, Vector3f(5, 5, 5));
    // A reference to the live list, so the check after the move below reads the refreshed entry
    // without fetching the list again.
    const std::vector<LightListEntry>& entries = m_Settings->GetLightManager().GetEntries();
    EXPECT_EQ(entries[static_cast<size_t>(point->GetLightListSlot())].bounds.GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(entries[static_cast<size_t>(point->GetLightListSlot())].bounds.GetExtent(), Vector3f(4, 4, 4));
    EXPECT_EQ(entries[static_cast<size_t>(sun->GetLightListSlot())].bounds.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(entries[static_cast<size_t>(sun->GetLightListSlot())].bounds.GetExtent(), Vector3f(1e6f, 1e6f, 1e6f));

    // Setting the position is enough to refresh the entry. The type and range setters differ in
    // this, which is why NewLight calls TransformChanged itself.
    point->QueryComponent<Transform>()->SetPosition(Vector3f(-1, 0, 0));
    EXPECT_EQ(entries[static_cast<size_t>(point->GetLightListSlot())].bounds.GetCenter(), Vector3f(-1, 0, 0)) << "a move refreshes the entry";
}

TEST_F(LightTest, DeviceParametersByType)
{
    // Turned so that +z points down -y.
    const Quaternionf down = AxisAngleToQuaternion(Vector3f(1, 0, 0), 3.14159265f / 2);
    struct Case
    {
        int type;
        Vector4f position, spotDirection;
        float quadAtten, spotAngle;
    };
    // A directional light puts its forward axis in position with w = 0, and the others put their
    // world position there with w = 1. The quadratic attenuation is 25 / range^2, so range 5 gives
    // 1; a directional light has none. Lights that are not spots get the spot angle -1 and the
    // fixed direction (1, 0, 0).
    const Case cases[] = {
        { kLightDirectional, Vector4f(0, -1, 0, 0), Vector4f(1, 0, 0, 0), 0.0f, -1.0f },
        { kLightPoint, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 25.0f / 25.0f, -1.0f },
        { kLightSpot, Vector4f(1, 2, 3, 1), Vector4f(0, -1, 0, 0), 25.0f / 25.0f, 40.0f },
    };
    for (const Case& c : cases)
    {
        Light* light = NewLight("Lamp", c.type, Vector3f(1, 2, 3), ColorRGBAf(0.5f, 0.25f, 1, 0.5f), 5.0f);
        light->QueryComponent<Transform>()->SetRotation(down);
        // Intensity scales the four colour components: (0.5, 0.25, 1, 0.5) times 2 is (1, 0.5, 2,
        // 1). The blue of 2 shows that the result is not cut off at 1. The spot angle set next
        // goes to every type, though just the spot row expects it back.
        light->SetIntensity(2.0f);
        light->SetSpotAngle(40.0f);
        LightParams params;
        light->ComputeLightParams(params);
        // The directions come through a quaternion and carry rounding, so they are compared with a
        // tolerance. The w component marks the kind of light and must match exactly.
        EXPECT_NEAR(params.position.x, c.position.x, 1e-5f) << c.type;
        EXPECT_NEAR(params.position.y, c.position.y, 1e-5f) << c.type;
        EXPECT_NEAR(params.position.z, c.position.z, 1e-5f) << c.type;
        EXPECT_EQ(params.position.w, c.position.w) << c.type;
        EXPECT_NEAR(params.spotDirection.y, c.spotDirection.y, 1e-5f) << c.type;
        EXPECT_NEAR(params.spotDirection.x, c.spotDirection.x, 1e-5f) << c.type;
        EXPECT_FLOAT_EQ(params.quadAtten, c.quadAtten) << c.type;
        EXPECT_EQ(params.spotAngle, c.spotAngle) << c.type;
        EXPECT_EQ(params.color, Vector4f(1, 0.5f, 2, 1)) << "colour times intensity, alpha too";
        EXPECT_EQ(params.range, 5.0f);
        EXPECT_EQ(params.type, c.type);
    }

    // The log starts before the light is made, so the single message expected below also shows
    // that creating a light of type 7 reports nothing by itself; ComputeLightParams does.
    ErrorLog errors;
    Light* odd = NewLight("Odd", 7);
    LightParams params;
    // Any value that the function would not produce by itself will do here: finding it unchanged
    // afterwards shows that the field was left alone.
    params.spotAngle = 12.0f;
    odd->ComputeLightParams(params);
    EXPECT_EQ(errors.Take(), std::vector<std::string> { "Unsupported light type" });
    EXPECT_EQ(params.spotAngle, 12.0f) << "the fields its type would set keep their values";
}

TEST_F(LightTest, DeviceParametersAreCachedUntilTheTransformOrColourChanges)
{
    Light* light = NewLight("Lamp", kLightPoint, Vector3f(1, 0, 0));
    // SetupDeviceLight computes the parameters when the cached ones are not valid and keeps them.
    // A move or a new colour just marks them invalid, so the cached values stay old until the next
    // SetupDeviceLight. Code that reads the cache has to check AreDeviceParamsValid or set the
    // light up first.
    light->SetupDeviceLight(0);
    ASSERT_TRUE(light->AreDeviceParamsValid());
    EXPECT_EQ(light->GetCachedLightParams().position, Vector4f(1, 0, 0, 1));
    light->QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
    EXPECT_FALSE(light->AreDeviceParamsValid());
    light->SetupDeviceLight(0);
    EXPECT_EQ(light->GetCachedLightParams().position, Vector4f(2, 0, 0, 1));
    light->SetColor(ColorRGBAf(0, 1, 0, 1));
    EXPECT_FALSE(light->AreDeviceParamsValid());
    light->SetupDeviceLight(0);
    EXPECT_EQ(light->GetCachedLightParams().color, Vector4f(0, 1, 0, 1));
    // Turns off the device light set above, so that it does not stay on for drawing that comes
    // later.
    gGfxDevice->DisableLights(0);
}

TEST_F(LightTest, HaloFollowsTheLightAndItsStrengths)
{
    // The strength is set before the light asks for a halo, and RefreshDerived below then writes
    // the halo entry from the strength, colour, intensity and range of that moment.
    m_Settings->SetHaloStrength(0.5f);
    Light* light = NewLight("Lamp", kLightPoint, Vector3f(1, 2, 3), ColorRGBAf(1, 0.5f, 0, 0.8f), 6.0f);
    EXPECT_EQ(light->GetHaloHandle(), 0) << "no halo unless asked";
    light->SetDrawHalo(true);
    light->SetIntensity(2.0f);
    light->RefreshDerived();
    ASSERT_NE(light->GetHaloHandle(), 0);
    ASSERT_EQ(m_Halos->GetHalos().size(), 1u);
    // A reference into the manager's list, good only while the entry exists. It must not be read
    // after the light is disabled below, which removes the entry.
    const HaloEntry& halo = m_Halos->GetHalos()[0];
    // k is 0.5 * 2 * 0.8 = 0.8, with the colour's alpha as its last factor. The colour (1, 0.5, 0,
    // 0.8) becomes (0.8, 0.4, 0, 0.64), so alpha counts twice in the last component. The expected
    // size of 3 equals range 6 times strength 0.5; intensity does not enter into it.
    const float k = 0.5f * 2.0f * 0.8f;
    EXPECT_EQ(halo.color, PackColorRGBA(ColorRGBAf(1 * k, 0.5f * k, 0, 0.8f * k))) << "alpha a^2 * strength * intensity";
    EXPECT_FLOAT_EQ(halo.size, 3.0f);
    EXPECT_EQ(halo.position, Vector3f(1, 2, 3));

    // Disabling the light gives its halo back and sets its handle to 0, the value that means no
    // halo. Halo handles start at 1 for that reason, as the next test shows.
    light->SetEnabled(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_TRUE(m_Halos->GetHalos().empty());
}

TEST_F(LightTest, HaloAndFlareHandlesReuseAndOrder)
{
    EXPECT_EQ(m_Halos->AddHalo(), 1);
    EXPECT_EQ(m_Halos->AddHalo(), 2);
    EXPECT_EQ(m_Halos->AddHalo(), 3);
    // Deleting a halo closes the gap in the list: the entries are now 1 and 3, and the new one
    // takes 4, one past the last handle. A handle is therefore not an index, and a halo must be
    // looked up by its handle.
    m_Halos->DeleteHalo(2);
    EXPECT_EQ(m_Halos->AddHalo(), 4) << "after the last one";
    ASSERT_EQ(m_Halos->GetHalos().size(), 3u);
    EXPECT_EQ(m_Halos->GetHalos()[1].handle, 3) << "later entries keep their order";
    m_Halos->UpdateHalo(99, Vector3f(1, 1, 1), ColorRGBA32(1, 2, 3, 4), 2.0f, 8);
    EXPECT_EQ(m_Halos->GetHalos()[0].size, 1.0f) << "an unknown handle changes nothing";

    // Flares work the other way round: the handle is a slot, starts at 0 and is handed out again
    // once freed. Zero is a real flare here, so it cannot stand for "none" as it does with halos.
    FlareManager flares;
    EXPECT_EQ(flares.AddFlare(), 0);
    EXPECT_EQ(flares.AddFlare(), 1);
    flares.DeleteFlare(0);
    EXPECT_EQ(flares.AddFlare(), 0) << "the freed slot first";
    EXPECT_EQ(flares.AddFlare(), 2);
}

// ---- Per-object light selection ----

TEST_F(LightTest, SelectionCases)
{
    // A row's build function puts its lights in the scene and returns those it expects back, best
    // first. Lights that should be left out are created but not returned.
    struct Case
    {
        const char* what;
        std::function<std::vector<Light*>(LightTest&)> build; // the lights expected, best first
        Vector3f centre;
        int layer;
        bool lightmapped;
    };
    const Case cases[] = {
        { "no light", [](LightTest&) { return std::vector<Light*> {}; }, Vector3f(0, 0, 0), 0, false },
        { "a not-important light alone still counts",
          [](LightTest& t) {
              // Not-important lights are ranked after the others but are not dropped, so one on
              // its own is still chosen.
              Light* l = t.NewLight("Dim", kLightPoint, Vector3f(1, 0, 0));
              l->SetRenderMode(kLightRenderNotImportant);
              return std::vector<Light*> { l };
          },
          Vector3f(0, 0, 0), 0, false },
        { "equal automatic lights keep their slot order",
          [](LightTest& t) {
              // Both lights are 2 units from the centre and have the same colour, so their scores
              // are equal and the order of the slots decides. That holds for short lists; with
              // more than sixteen lights the sort is unstable and ties may come out in another
              // order.
              Light* a = t.NewLight("A", kLightPoint, Vector3f(2, 0, 0));
              Light* b = t.NewLight("B", kLightPoint, Vector3f(-2, 0, 0));
              return std::vector<Light*> { a, b };
          },
          Vector3f(0, 0, 0), 0, false },
        { "important before a brighter automatic one, not-important last",
          [](LightTest& t) {
              // The render mode outranks brightness. The weak light has a tenth of the colour and
              // stands farther away, yet it leads because it is important. The white sun comes
              // last because it is not important, although distance does not dim it.
              Light* bright = t.NewLight("Bright", kLightPoint, Vector3f(1, 0, 0));
              Light* weak = t.NewLight("Weak", kLightPoint, Vector3f(3, 0, 0), ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
              weak->SetRenderMode(kLightRenderImportant);
              Light* sun = t.NewLight("Sun", kLightDirectional);
              sun->SetRenderMode(kLightRenderNotImportant);
              return std::vector<Light*> { weak, bright, sun };
          },
          Vector3f(0, 0, 0), 0, false },
        { "a shadowing directional light counts sixteen times",
          [](LightTest& t) {
              // The sun's grey of 0.1 times 16 gives 1.6, which beats the lamp's 0.5 even before
              // distance dims it. The lamp takes the first slot, so the sun cannot lead by slot
              // order.
              Light* near = t.NewLight("Near", kLightPoint, Vector3f(0.5f, 0, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
              Light* sun = t.NewLight("Sun", kLightDirectional, Vector3f(0, 0, 0), ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
              sun->GetShadows().m_Type = 1;
              return std::vector<Light*> { sun, near };
          },
          Vector3f(0, 0, 0), 0, false },
        { "a light whose mask lacks the layer is skipped, directional too",
          [](LightTest& t) {
              Light* sun = t.NewLight("Sun", kLightDirectional);
              // A mask of every layer but 3, while the row's object is on layer 3. A directional
              // light's bounds reach everything near the origin, so the mask is what has to keep
              // it out.
              sun->SetCullingMask(~(1u << 3));
              Light* lamp = t.NewLight("Lamp", kLightPoint, Vector3f(1, 0, 0));
              return std::vector<Light*> { lamp };
          },
          Vector3f(0, 0, 0), 3, false },
        { "a lightmapped object ignores lights baked automatically",
          [](LightTest& t) {
              // What counts for these lights is whether they were really baked. The first two
              // carry the flag and are skipped, one in the default mode and one in baked-only
              // mode. The third is in baked-only mode without the flag, so its light is in no
              // lightmap and it has to be chosen.
              Light* baked = t.NewLight("Baked", kLightDirectional);
              baked->SetActuallyLightmapped(true);
              Light* only = t.NewLight("Only", kLightDirectional);
              only->SetLightmappingMode(kLightmappingBakedOnly);
              only->SetActuallyLightmapped(true);
              Light* notBaked = t.NewLight("NotBaked", kLightDirectional, Vector3f(0, 0, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
              notBaked->SetLightmappingMode(kLightmappingBakedOnly);
              return std::vector<Light*> { notBaked };
          },
          Vector3f(0, 0, 0), 0, true },
        { "a point light whose box touches but whose sphere misses",
          [](LightTest& t) {
              // Box overlap on every axis, but the corner is sqrt(3) * 2.5 away.
              t.NewLight("Corner", kLightPoint, Vector3f(3, 3, 3), ColorRGBAf(1, 1, 1, 1), 3.0f);
              return std::vector<Light*> {};
          },
          Vector3f(0, 0, 0), 0, false },
        { "a spot light pointing away within range",
          [](LightTest& t) {
              // A spot light shines along its +z axis, so at z = -3 an unturned one faces the
              // object, and half a turn about y makes it face away. Both are 3 units off with
              // range 10, so distance cannot tell them apart and the cone has to.
              Light* away = t.NewLight("Away", kLightSpot, Vector3f(0, 0, -3));
              away->QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
              Light* towards = t.NewLight("Towards", kLightSpot, Vector3f(0, 0, -3));
              return std::vector<Light*> { towards };
          },
          Vector3f(0, 0, 0), 0, false },
        { "range 0 lights nothing, even a spot light inside the object",
          [](LightTest& t) {
              // The spot light sits at the object's centre, where an overlap test alone would
              // accept it. The dim light is created before the bright one, so the order expected
              // below has to come from the scores and not from the slots.
              t.NewLight("Spot0", kLightSpot, Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0.0f);
              t.NewLight("Point0", kLightPoint, Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0.0f);
              Light* dim = t.NewLight("Dim", kLightPoint, Vector3f(1, 0, 0), ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
              Light* bright = t.NewLight("Bright", kLightPoint, Vector3f(1, 0, 0));
              return std::vector<Light*> { bright, dim };
          },
          Vector3f(0, 0, 0), 0, false },
    };
    for (const Case& c : cases)
    {
        // The lights must exist before the selection runs, and they stay alive until the
        // comparison is done, since both lists hold plain pointers.
        const std::vector<Light*> expected = c.build(*this);
        EXPECT_EQ(Selected(c.centre, Vector3f(0.5f, 0.5f, 0.5f), c.layer, c.lightmapped), expected) << c.what;
        // Empties the scene so that the next row chooses among its own lights only.
        DeleteAllGameObjectsAndComponents();
    }
}

TEST_F(LightTest, SelectionWorksFromTheCullersRecordOfTurnedScaledAndOffsetObjects)
{
    // A cube mesh renderer placed, turned and scaled as the row says, its mesh
    // moved off the transform's origin when the row says so; a camera culls
    // it, and the lights are chosen from the culler's record of it, as the
    // render loop chooses them. A point light's sphere is tested in the
    // record's space (uniform scale folded into its matrix, a non-uniform one
    // into its bounds), and lights are scored from the bounds' centre.
    struct Case
    {
        const char* what;
        Vector3f position, degrees, scale, meshOffset;
        std::function<std::vector<Light*>(LightTest&)> build; // the lights expected, best first
    };
    const Vector3f none(0, 0, 0), one(1, 1, 1);
    // In the first row the half-size is 0.5 * 3 = 1.5, so a light at x = 4 is 2.5 from the surface
    // and within its range of 3. If the scale were lost, the distance would be 3.5 and the light
    // would be missed.
    const Case cases[] = {
        { "scaled by 3: a light 2.5 from its surface, range 3", none, none, Vector3f(3, 3, 3), none,
          [](LightTest& t) { return std::vector<Light*> { t.NewLight("Near", kLightPoint, Vector3f(4, 0, 0), ColorRGBAf(1, 1, 1, 1), 3.0f) }; } },
        { "scaled by a half: boxes overlap but the sphere misses the corner", none, none, Vector3f(0.5f, 0.5f, 0.5f), none,
          [](LightTest& t) {
              // The corner (0.25, 0.25) lies 2.47 from the light.
              t.NewLight("Corner", kLightPoint, Vector3f(2, 2, 0), ColorRGBAf(1, 1, 1, 1), 2.4f);
              // This light is 0.8 - 0.25 = 0.55 from the surface and within range 1. The scale
              // matters for the other one: a full-size cube's corner would be 1.5 * sqrt(2) = 2.12
              // from it, inside its range of 2.4, and both would be chosen.
              return std::vector<Light*> { t.NewLight("In", kLightPoint, Vector3f(0.8f, 0, 0), ColorRGBAf(1, 1, 1, 1), 1.0f) };
          } },
        { "turned a quarter and four times as long: its length lies along z", none, Vector3f(0, 90, 0), Vector3f(4, 1, 1), none,
          [](LightTest& t) {
              // Turned, the box reaches 0.5 along x and 2 along z. This light is 3 from the
              // surface and out of its range of 2, while the one at the end is 1.5 away. Without
              // the turn the two would change places.
              t.NewLight("Side", kLightPoint, Vector3f(3.5f, 0, 0), ColorRGBAf(1, 1, 1, 1), 2.0f);
              return std::vector<Light*> { t.NewLight("End", kLightPoint, Vector3f(0, 0, 3.5f), ColorRGBAf(1, 1, 1, 1), 2.0f) };
          } },
        { "a mesh 5 off its origin: scored from its bounds' centre", none, none, one, Vector3f(5, 0, 0),
          [](LightTest& t) {
              // 4 and 3 from the centre, 1 and 8 from the transform.
              Light* byOrigin = t.NewLight("ByOrigin", kLightPoint, Vector3f(1, 0, 0));
              Light* byCentre = t.NewLight("ByCentre", kLightPoint, Vector3f(8, 0, 0));
              return std::vector<Light*> { byCentre, byOrigin };
          } },
        { "turned, scaled by 2, its mesh 2 off its origin: the centre at (0, 0, -4)", none, Vector3f(0, 90, 0), Vector3f(2, 2, 2), Vector3f(2, 0, 0),
          [](LightTest& t) {
              // The offset of 2 is scaled to 4 and turned from +x to -z, which gives the centre
              // (0, 0, -4). This light is 4 from it and the other is 3. Measured from the
              // transform they would be 0 and 7 away, and the order would be reversed.
              Light* byOrigin = t.NewLight("ByOrigin", kLightPoint, Vector3f(0, 0, 0));
              Light* byCentre = t.NewLight("ByCentre", kLightPoint, Vector3f(0, 0, -7));
              return std::vector<Light*> { byCentre, byOrigin };
          } },
    };
    for (const Case& c : cases)
    {
        const std::vector<Light*> expected = c.build(*this);
        Mesh* mesh = NewCubeMesh();
        // The vertices are edited in a copy and handed back. The bounds are then recomputed from
        // them, because culling and light scoring work from the bounds and not from the vertices.
        std::vector<Vector3f> vertices = mesh->GetVertices();
        for (Vector3f& vertex : vertices)
            vertex += c.meshOffset;
        ASSERT_TRUE(mesh->SetVertices(vertices.data(), vertices.size()));
        mesh->RecalculateBounds();
        MeshRenderer* renderer = NewMeshObject("Object", mesh, {}, c.position, c.scale);
        renderer->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(c.degrees * (3.14159265f / 180.0f)));
        // A frame is begun and the camera culls, which gives the renderer the record that is read
        // next. The camera stands at z = -20 and looks along +z, so the object is in view; a null
        // record would mean that it was culled.
        BeginFrame();
        NewCamera("Eye", Vector3f(0, 0, -20))->Cull();
        const RendererCullInfo* info = renderer->GetSceneNode().m_CullInfo;
        ASSERT_NE(info, nullptr) << c.what;
        // The buffers start at 8 bytes, less than a block with a single light needs, so they have
        // to grow on the way. The block points into the first buffer and is read before anything
        // else is added to it.
        GrowableByteBuffer blocks(8), scratch(8);
        const void* block = FindLightsForObject(&m_Settings->GetLightManager(), *info, 0, false, blocks, scratch);
        const std::vector<Light*> chosen(GetLightBlockLights(block), GetLightBlockLights(block) + GetLightBlockCount(block));
        EXPECT_EQ(chosen, expected) << c.what;
        DeleteAllGameObjectsAndComponents();
    }
}

TEST_F(LightTest, TheBlockKeepsTheBestEightAndSortsManyLights)
{
    // Twenty lights, brighter further along the list: more than sixteen
    // pairs take the unstable sort, which must still order by score.
    std::vector<Light*> lights;
    // The lights share a position, so their scores differ by colour alone. Red runs from 0.04 for
    // the first to 0.8 for the last, which makes the expected order the exact reverse of the
    // slots.
    for (int i = 0; i < 20; ++i)
        lights.push_back(NewLight("L" + std::to_string(i), kLightPoint, Vector3f(1, 0, 0), ColorRGBAf(0.04f * static_cast<float>(i + 1), 0, 0, 1)));
    // Collecting lights has no upper limit and returns all twenty. The limit of eight comes in
    // later, when FindLightsForObject writes the block.
    const std::vector<Light*> selected = Selected(Vector3f(0, 0, 0));
    ASSERT_EQ(selected.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(selected[i], lights[19 - i]) << i;

    Mesh* cube = NewCubeMesh();
    MeshRenderer* renderer = NewMeshObject("Cube", cube, {});
    BeginFrame();
    Camera* camera = NewCamera("Eye", Vector3f(0, 0, -5));
    camera->Cull();
    RendererCullInfo* info = renderer->GetSceneNode().m_CullInfo;
    ASSERT_NE(info, nullptr);
    GrowableByteBuffer blocks(8), scratch(8);
    blocks.Allocate(8); // an earlier block
    // The new block must follow the earlier one, not overwrite it. Its start is kept as an offset,
    // because the buffer may move when it grows; the address is worked out after the call.
    const size_t offset = blocks.GetUsed();
    FindLightsForObject(&m_Settings->GetLightManager(), *info, 0, false, blocks, scratch);
    EXPECT_EQ(scratch.GetUsed(), 0u) << "the scratch goes back to its mark";
    const void* block = blocks.GetData() + offset;
    ASSERT_EQ(GetLightBlockCount(block), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(GetLightBlockLights(block)[i], lights[19 - i]) << i;

    // Even without a light list a block is written. It is a single size_t holding 0, so it
    // occupies the last sizeof(size_t) bytes of the buffer, which is where the next line reads it.
    FindLightsForObject(nullptr, *info, 0, false, blocks, scratch);
    EXPECT_EQ(GetLightBlockCount(blocks.GetData() + blocks.GetUsed() - sizeof(size_t)), 0u) << "no light list: an empty block";
}

TEST_F(LightTest, PassesShareASetUpWhenTheirLightBlocksHoldTheSameLights)
{
    Light* a = NewLight("A", kLightPoint);
    Light* b = NewLight("B", kLightPoint);
    // Blocks built by hand in the layout the selection writes: a count, then that many light
    // pointers, each stored in a size_t.
    const size_t first[3] = { 2, reinterpret_cast<size_t>(a), reinterpret_cast<size_t>(b) };
    const size_t same[3] = { 2, reinterpret_cast<size_t>(a), reinterpret_cast<size_t>(b) };
    const size_t swapped[3] = { 2, reinterpret_cast<size_t>(b), reinterpret_cast<size_t>(a) };
    const size_t shorter[2] = { 1, reinterpret_cast<size_t>(a) };
    PassStateKey key, other;
    key.lightBlock = first;
    other.lightBlock = same;
    EXPECT_TRUE(key.Equals(other)) << "equal contents at other addresses";
    // Order is part of equality. The same lights in another order would go to other device lights,
    // so the set-up could not be shared.
    other.lightBlock = swapped;
    EXPECT_FALSE(key.Equals(other));
    // This block matches the first one as far as it goes, so the count has to tell them apart.
    // Comparing two pointers regardless would read past the end of this array.
    other.lightBlock = shorter;
    EXPECT_FALSE(key.Equals(other));
}

TEST_F(LightTest, AFrameSetsTheChosenLightsAndTheHalvedAmbient)
{
    Shader* shader = NewShaderFromSource(kLitShaderSource);
    NewMeshObject("Cube", NewCubeMesh(), { NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)) });
    // The sun and the lamp reach the cube at the origin. The third light is 100 units away with
    // range 10, so two device lights are expected on and the next one off. Which of the two comes
    // first is not checked.
    NewLight("Sun", kLightDirectional);
    NewLight("Lamp", kLightPoint, Vector3f(1, 1, -1));
    NewLight("Far", kLightPoint, Vector3f(100, 0, 0));
    m_Settings->SetAmbientLight(ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
    NewCamera("Eye", Vector3f(0, 0, -5));
    RenderFrame();
    // The cache keeps the state last sent to the device, so it can be read after the frame.
    // Halving a float has no rounding here, which allows the exact comparison with the ambient
    // colour, alpha included.
    const GLESStateCache& state = gGfxDevice->GetStateCache();
    EXPECT_EQ(state.lights[0].enabled, 1);
    EXPECT_EQ(state.lights[1].enabled, 1);
    EXPECT_EQ(state.lights[2].enabled, 0) << "the far light misses the cube";
    EXPECT_EQ(state.ambient, Vector4f(0.1f, 0.2f, 0.3f, 0.5f));
    gGfxDevice->DisableLights(0);
}

// ---- Render settings ----

TEST_F(LightTest, FogReachesTheBuiltinValuesAndTheGlobalModeOnAwake)
{
    struct Case
    {
        bool fog;
        int mode;
        int word;
    };
    // With fog off the global mode is 0 whatever the settings' mode; with fog on it is the
    // settings' mode itself.
    const Case cases[] = { { false, 1, 0 }, { false, 2, 0 }, { false, 3, 0 }, { true, 1, 1 }, { true, 2, 2 }, { true, 3, 3 } };
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    // Looks a built-in vector up by name and copies its four components out of the device's table.
    const auto builtin = [&](const char* name) { return AsVector(params.GetVector(FastPropertyName(name).GetBuiltinIndex())); };
    for (const Case& c : cases)
    {
        m_Settings->SetUseFog(c.fog);
        m_Settings->SetFogMode(c.mode);
        // The start distance depends on the row: 3, 4 or 5. Neighbouring rows therefore differ,
        // and a value left over from the row before would not pass.
        m_Settings->SetLinearFog(2.0f + static_cast<float>(c.mode), 40.0f);
        m_Settings->SetFogDensity(0.25f);
        m_Settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        // No row expects -5, so a setter that wrote the global mode by itself would be noticed.
        // The fog switch is set again afterwards to give it that chance.
        Matscript::SetGlobalFogMode(-5);
        m_Settings->SetUseFog(c.fog);
        EXPECT_EQ(Matscript::GetGlobalFogMode(), -5) << "nothing reaches the device before Awake";
        // Awake is the step that hands the settings over. It writes the mode and the four fog
        // values, and a single number such as the start distance is repeated in all four
        // components.
        m_Settings->Awake(kAwakeCreatedAtRunTime);
        EXPECT_EQ(Matscript::GetGlobalFogMode(), c.word) << "fog " << c.fog << " mode " << c.mode;
        const float start = 2.0f + static_cast<float>(c.mode);
        EXPECT_EQ(builtin("quarn_FogStart"), Vector4f(start, start, start, start)) << "written with fog off too";
        EXPECT_EQ(builtin("quarn_FogEnd"), Vector4f(40, 40, 40, 40));
        EXPECT_EQ(builtin("quarn_FogDensity"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
        EXPECT_EQ(builtin("quarn_FogColor"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    }
}

TEST_F(LightTest, RenderSettingsClampsFogFactorAmbientAndHaloTexture)
{
    struct Clamp
    {
        float density, halo;
        float densityAfter, haloAfter;
    };
    // Fog density and halo strength are both held to 0 to 1, and the clamping is checked after
    // CheckConsistency: 2 becomes 1, -1 becomes 0, and values in between stay as they are.
    for (const Clamp& c : { Clamp { 2, 3, 1, 1 }, Clamp { -1, -1, 0, 0 }, Clamp { 0.5f, 0.25f, 0.5f, 0.25f } })
    {
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetHaloStrength(c.halo);
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetFogDensity(), c.densityAfter);
        EXPECT_EQ(m_Settings->GetHaloStrength(), c.haloAfter);
    }

    // Density 0.01 at distance 100 gives (0.01 * 100)^2 = 1, so the factor is 1 - e^-1, about
    // 0.632. A factor of 0 means no fog, which is also the answer when fog is off.
    m_Settings->SetFogDensity(0.01f);
    for (int mode : { 1, 2, 3 })
    {
        m_Settings->SetFogMode(mode);
        m_Settings->SetUseFog(true);
        EXPECT_NEAR(m_Settings->CalcFogFactor(100.0f), 1.0f - std::exp(-1.0f), 1e-6f) << "squared exponential whatever the mode";
        m_Settings->SetUseFog(false);
        EXPECT_EQ(m_Settings->CalcFogFactor(100.0f), 0.0f);
    }

    // Goes back to the defaults before the ambient and halo checks. The ambient sent to the device
    // is half of the setting, so 0.1 corresponds to a default grey of 0.2, and 0.5 to an alpha of
    // 1.
    m_Settings->SetDefaults();
    m_Settings->SetupAmbient();
    EXPECT_EQ(gGfxDevice->GetStateCache().ambient, Vector4f(0.1f, 0.1f, 0.1f, 0.5f));

    // With default settings no halo texture is chosen, so the slot has to receive the built-in
    // one. Its texel size entry must follow as well; the third component holds the size of 64.
    m_Settings->ApplyHaloTexture();
    Matscript::TexEnv& halo = gGfxDevice->GetBuiltinParams().GetTexEnv(kBuiltinTexHaloFalloff);
    ASSERT_NE(GetHaloFalloffTexture(), nullptr);
    EXPECT_EQ(halo.GetTextureID(), GetHaloFalloffTexture()->GetTextureID()) << "the built-in 64 x 64 falloff";
    EXPECT_EQ(gGfxDevice->GetBuiltinParams().GetTexelSizeVector(kBuiltinTexHaloFalloff)[2], 64.0f);
}

// ---- Lightmaps ----

class LightmapTest : public LightTest
{
protected:
    // Makes a texture with default settings and notes it for TearDown, so a test never frees one
    // itself.
    Texture2D* NewTexture()
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        m_Textures.push_back(texture);
        return texture;
    }
    void TearDown() override
    {
        // The textures go before the base tear-down deletes the lightmap settings that refer to
        // them, so nothing may draw with those lightmaps from here on.
        for (Texture2D* texture : m_Textures)
            DeleteObjectLowLevel(texture);
        LightTest::TearDown();
    }
    std::vector<Texture2D*> m_Textures;
};

TEST_F(LightmapTest, PairsBindTheLightmapsOrSwitchThemOff)
{
    Texture2D* first = NewTexture();
    Texture2D* indirect = NewTexture();
    Texture2D* second = NewTexture();
    std::vector<LightmapData> lightmaps(2);
    lightmaps[0].m_Lightmap = first;
    lightmaps[0].m_IndirectLightmap = indirect;
    lightmaps[1].m_Lightmap = second;
    m_Lightmaps->SetLightmaps(lightmaps);

    // A keyword's index is its bit in the global mask. The two keywords are opposites, and
    // SetupLightmaps has to leave exactly one of them set, whether or not it finds a lightmap.
    const int on = GetShaderKeywordIndex("LIGHTMAP_ON"), off = GetShaderKeywordIndex("LIGHTMAP_OFF");
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    int lightmapSlot = 0, indirectSlot = 0, stIndex = 0, matrixIndex = 0;
    ASSERT_TRUE(IsBuiltinTextureName("quarn_Lightmap", &lightmapSlot));
    ASSERT_TRUE(IsBuiltinTextureName("quarn_LightmapInd", &indirectSlot));
    ASSERT_TRUE(IsBuiltinVectorName("quarn_LightmapST", &stIndex));
    ASSERT_TRUE(IsBuiltinMatrixName("quarn_LightmapMatrix", &matrixIndex));

    struct Case
    {
        int index;
        bool bound;
        int lightmap, indirect;
    };
    // Index 1 has no indirect lightmap and gets the black texture in its place, which adds no
    // light and replaces whatever the row before had bound. Indices without a lightmap report
    // false and switch the keywords to off.
    const Case cases[] = {
        { 0, true, first->GetTextureID(), indirect->GetTextureID() },
        { 1, true, second->GetTextureID(), GetBlackTextureID() }, // no indirect: black
        { 3, false, 0, 0 },                                        // past the list
        { -1, false, 0, 0 },                                       // no lightmap index
    };
    for (const Case& c : cases)
    {
        const bool bound = SetupLightmaps(m_Lightmaps, c.index, Vector4f(0.5f, 0.5f, 0.25f, 0), true);
        EXPECT_EQ(bound, c.bound) << c.index;
        EXPECT_EQ((gShaderKeywordMask >> on) & 1u, c.bound ? 1u : 0u) << c.index;
        EXPECT_EQ((gShaderKeywordMask >> off) & 1u, c.bound ? 0u : 1u) << c.index;
        // For an index without a lightmap the keywords settle the matter. The texture ids in those
        // rows are fillers and are not compared.
        if (!c.bound)
            continue;
        EXPECT_EQ(params.GetTexEnv(lightmapSlot).GetTextureID(), c.lightmap) << c.index;
        EXPECT_EQ(params.GetTexEnv(indirectSlot).GetTextureID(), c.indirect) << c.index;
    }
    // The last row of the loop bound nothing, so the first pair is bound again before the scale
    // and offset are read back.
    SetupLightmaps(m_Lightmaps, 0, Vector4f(0.5f, 0.5f, 0.25f, 0), true);
    EXPECT_EQ(AsVector(params.GetVector(stIndex)), Vector4f(0.5f, 0.5f, 0.25f, 0));
    // The same scale and offset as a matrix: x and y of the vector go on the diagonal, and its z
    // goes into the translation along x. The remaining elements keep their identity values.
    Matrix4x4f expected;
    expected.Get(0, 0) = 0.5f;
    expected.Get(1, 1) = 0.5f;
    expected.Get(0, 3) = 0.25f;
    EXPECT_TRUE(std::equal(expected.GetPtr(), expected.GetPtr() + 16, params.GetMatrix(matrixIndex))) << "diagonal 0.5, 0.5, 1, 1, translation (0.25, 0, 0)";
    // An index past the list gives an empty pair with texture 0 instead of reading beyond the end.
    EXPECT_EQ(m_Lightmaps->GetLightmapPair(5).lightmap, 0);
}

TEST_F(LightmapTest, AppendingKeepsTheLimitAndRebuildsThePairs)
{
    struct Case
    {
        int present, added;
        const char* message; // empty: none
        size_t sizeAfter;
    };
    // From 200 there is room for 254 - 200 = 54 more, so 54 of the 100 are added and the rest are
    // dropped with the message. A full list takes none but still reports it, and a call that fits
    // logs nothing.
    const Case cases[] = {
        { 2, 3, "", 5 },
        { 200, 100, "Can't append 100 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 54 lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.", 254 },
        { 254, 1, "Can't append 1 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.", 254 },
    };
    Texture2D* texture = NewTexture();
    for (const Case& c : cases)
    {
        // The entries present at the start are empty and the added ones carry a texture, so the
        // last pair shows where it came from.
        m_Lightmaps->SetLightmaps(std::vector<LightmapData>(static_cast<size_t>(c.present)));
        std::vector<LightmapData> added(static_cast<size_t>(c.added));
        for (LightmapData& data : added)
            data.m_Lightmap = texture;
        ErrorLog errors;
        m_Lightmaps->AppendLightmaps(added);
        const std::vector<std::string> logged = errors.Take();
        EXPECT_EQ(logged, *c.message ? std::vector<std::string> { c.message } : std::vector<std::string> {}) << c.present << " + " << c.added;
        EXPECT_EQ(m_Lightmaps->GetLightmaps().size(), c.sizeAfter);
        // In the second row the last index, 253, holds the 54th added lightmap and so has the
        // texture. In the third row nothing was added, and the last pair is one of the empty ones
        // with texture 0.
        const unsigned last = static_cast<unsigned>(c.sizeAfter) - 1;
        EXPECT_EQ(m_Lightmaps->GetLightmapPair(last).lightmap, c.present < 254 ? texture->GetTextureID() : 0) << "the pairs are rebuilt";
    }
}

TEST_F(LightmapTest, ARendererWithALightmapDrawsTheLightmappedPasses)
{
    // Red where the unlightmapped pass draws, green where the lightmapped one does.
    const char* const source = R"(
Shader "Test/Lightmapped" {
    SubShader {
        Pass { Tags { "LightMode" = "Vertex" } Lighting Off Color (1, 0, 0, 1) }
        Pass { Tags { "LightMode" = "VertexLM" } Lighting Off Color (0, 1, 0, 1) }
    }
})";
    Shader* shader = NewShaderFromSource(source);
    ASSERT_TRUE(shader->IsSupported());
    std::vector<LightmapData> lightmaps(1);
    lightmaps[0].m_Lightmap = NewTexture();
    m_Lightmaps->SetLightmaps(lightmaps);
    Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    NewMeshObject("Unlightmapped", NewCubeMesh(), { material }, Vector3f(-1.5f, 0, 0));
    // The index is written through the returned reference. The list has one lightmap, so 0 is
    // valid, while 3 on the next object points past the end. The first object keeps the index it
    // was created with.
    NewMeshObject("Lightmapped", NewCubeMesh(), { material }, Vector3f(1.5f, 0, 0))->GetLightmapIndexByte() = 0;
    NewMeshObject("Past the list", NewCubeMesh(), { material }, Vector3f(0, 1.5f, 0))->GetLightmapIndexByte() = 3;
    Camera* camera = NewCamera("Eye", Vector3f(0, 0, -6));
    // An orthographic size of 3 shows 6 units from bottom to top, and the pixels read below are 10
    // to the unit around (40, 30). An object at x = -1.5 is therefore centred at column 25, and
    // one at y = 1.5 at row 45. The background is blue, so a missed object cannot pass for either
    // pass's colour.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(3.0f);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    RenderFrame();
    EXPECT_EQ(WindowPixel(25, 30), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(WindowPixel(55, 30), (Rgba { 0, 255, 0, 255 }));
    EXPECT_EQ(WindowPixel(40, 45), (Rgba { 255, 0, 0, 255 })) << "a lightmap index without a lightmap draws unlightmapped";
}

// A camera keeps its lists and their passes from frame to frame while
// nothing they read changed, but the passes of objects that lights reach,
// or that name a lightmap, are chosen again: a light or a lightmap arriving
// between a camera's frames (two before it, so that the second already kept
// the first's) draws what a fresh camera's first frame does, call for call.
TEST_F(LightmapTest, ALightOrLightmapArrivingBetweenFramesDrawsAsAFreshCameraWould)
{
    // Lit white, or green where the lightmapped pass draws.
    const char* const source = R"(
Shader "Test/LitOrLightmapped" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader {
        Pass { Tags { "LightMode" = "Vertex" } Material { Diffuse [_Color] Ambient [_Color] } Lighting On }
        Pass { Tags { "LightMode" = "VertexLM" } Lighting Off Color (0, 1, 0, 1) }
    }
})";
    Shader* shader = NewShaderFromSource(source);
    ASSERT_TRUE(shader->IsSupported());
    Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    Mesh* cube = NewCubeMesh();
    Light* lamp = nullptr;
    struct Case
    {
        const char* name;
        // Makes the change between two frames. The renderer's lightmap index is set before the
        // first frame, so in the lightmap row index 0 is there from the start and becomes valid
        // when the list is filled.
        std::function<void()> change;
        int lightmapIndex;
    };
    // The lightmap first: a light's slot in the level's list outlives it.
    const Case cases[] = {
        { "lightmap",
            [&]() {
                std::vector<LightmapData> lightmaps(1);
                lightmaps[0].m_Lightmap = NewTexture();
                m_Lightmaps->SetLightmaps(lightmaps);
            },
            0 },
        { "light", [&]() { lamp = NewLight("Lamp", kLightPoint, Vector3f(1, 1, -1)); }, -1 },
    };
    // Both cameras of a row come from here with the same placement and background, so a difference
    // between their frames can only come from what the first one kept.
    const auto newCamera = [&]() {
        Camera* camera = NewCamera("Eye", Vector3f(0, 0, -6));
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        return camera;
    };
    struct Frame
    {
        std::vector<uint8_t> pixels;
        std::vector<std::string> calls;
        // Two frames are equal when both their pixels and their recorded calls are.
        bool operator==(const Frame&) const = default;
    };
    // Draws one frame and returns what it left in the window and the device calls it made. The
    // cached state is dropped before recording starts, so the calls do not depend on what the
    // previous frame happened to leave set. Without that, a state already in place could be
    // missing from one list and present in the other.
    const auto frame = [&](Camera& camera) {
        BeginFrame();
        camera.Cull();
        gGfxDevice->InvalidateState();
        GLESRecorder recorder;
        camera.Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
        return Frame { ReadWindow(), recorder.GetTexts() };
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Lightmaps->SetLightmaps({});
        MeshRenderer* subject = NewMeshObject("Subject", cube, { material });
        subject->SetLightmapIndex(c.lightmapIndex);
        Camera* camera = newCamera();
        // The first frame's result is thrown away; it is there to give the camera lists to keep.
        // The second frame draws from those and is the one compared with the frame after the
        // change.
        frame(*camera);
        const Frame before = frame(*camera);
        c.change();
        const Frame changed = frame(*camera);
        // The old camera goes before the fresh one is made, so the expected frame is drawn with a
        // single camera in the scene. The subject and the lamp stay until that frame is done.
        DestroyObjectImmediately(&camera->GetGameObject());
        Camera* fresh = newCamera();
        const Frame expected = frame(*fresh);
        DestroyObjectImmediately(&fresh->GetGameObject());
        DestroyObjectImmediately(&subject->GetGameObject());
        if (lamp != nullptr)
            DestroyObjectImmediately(&lamp->GetGameObject());
        // The pointer is cleared so that a later row without a lamp does not destroy the same one
        // twice.
        lamp = nullptr;

        // The pixels are compared inside EXPECT_TRUE, so a failure prints a short line and not the
        // whole image. The calls are compared directly, so that a failure shows them.
        EXPECT_TRUE(changed.pixels == expected.pixels) << "the changed frame's pixels";
        EXPECT_EQ(changed.calls, expected.calls);
        // Guards the two checks above: if the change had no effect at all, a camera that kept
        // everything would pass them.
        EXPECT_FALSE(changed == before) << "the change shows";
    }
    gGfxDevice->DisableLights(0);
}

// ---- Skybox ----

TEST_F(LightTest, SkyProjectionMovesTheFarPlaneToInfinity)
{
    // The camera's own near plane is 0.3, but the sky projection is asked for with 0.003, so it
    // has to be compared with a projection made with that same near distance. Elements 0, 5, 8 and
    // 9 carry the x and y part and must not differ, or the sky would be out of line with the
    // scene.
    Camera* camera = NewCamera("Eye");
    camera->SetFar(1000.0f);
    camera->SetNear(0.3f);
    Matrix4x4f sky;
    Skybox::CalculateSkyProjection(*camera, 0.003f, sky);
    Matrix4x4f own;
    camera->CalculateProjectionWithNear(0.003f, own);
    for (int i : { 0, 5, 8, 9 })
        EXPECT_EQ(sky[i], own[i]) << i;
    // With the far plane at infinity the two depth terms tend to -1 and -2 * near. Both are moved
    // by one millionth, to -0.999999 and -1.999999 * near, which keeps distant points just inside
    // the clip range instead of on its edge.
    EXPECT_EQ(sky[10], -0.999999f);
    EXPECT_EQ(sky[11], -1.0f);
    EXPECT_FLOAT_EQ(sky[14], -1.999999f * 0.003f);
    // A vertex of the cube (half-size 10 x far) stays inside the clip range.
    const Vector4f far(0, 0, -10000.0f * 1.7320508f, 1);
    // The matrix is stored by columns, so row z is elements 2, 6, 10 and 14. The corner lies at
    // 10000 * sqrt(3), about 17320.5, and there z / w comes to about 0.9999987, just below 1.
    const float z = sky[2] * far.x + sky[6] * far.y + sky[10] * far.z + sky[14];
    const float w = sky[3] * far.x + sky[7] * far.y + sky[11] * far.z + sky[15];
    EXPECT_LT(z / w, 1.0f);
    EXPECT_GT(z / w, -1.0f);

    // In an orthographic camera the sky gets a scale of 1 in x and y and a w element of 1, with
    // the same depth term as before.
    camera->SetOrthographic(true);
    Skybox::CalculateSkyProjection(*camera, 0.003f, sky);
    EXPECT_EQ(sky[0], 1.0f);
    EXPECT_EQ(sky[5], 1.0f);
    EXPECT_EQ(sky[15], 1.0f);
    EXPECT_EQ(sky[10], -0.999999f);
}

TEST_F(LightTest, SixPassSkiesDrawACubeAndOthersOneQuad)
{
    struct Case
    {
        int passes;
        int draws;
    };
    // Six passes mean one draw for each face of the cube. Any other count here, including 5 and 7
    // on either side of it, is drawn as a single quad.
    for (const Case& c : { Case { 6, 6 }, Case { 5, 1 }, Case { 7, 1 }, Case { 1, 1 } })
    {
        Shader* shader = NewShaderFromSource(SkyShaderSource(c.passes).c_str());
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        Camera* camera = NewCamera("Eye");
        // Recording starts after the shader, material and camera are made, so just the calls of
        // RenderSkybox are counted. Both kinds of draw call are added up, which leaves open how
        // the geometry is submitted.
        GLESRecorder recorder;
        Skybox::RenderSkybox(material, *camera);
        EXPECT_EQ(recorder.Count("glDrawArrays") + recorder.Count("glDrawElements"), c.draws) << c.passes << " passes";
        DeleteAllGameObjectsAndComponents();
    }
    GLESRecorder recorder;
    Skybox::RenderSkybox(nullptr, *NewCamera("None"));
    EXPECT_EQ(recorder.Count("glDrawArrays") + recorder.Count("glDrawElements"), 0) << "no material, nothing drawn";
}

TEST_F(LightTest, ClearFlagUpgradesAndTheSkyboxMaterialOfACamera)
{
    Shader* shader = NewShaderFromSource(SkyShaderSource(1).c_str());
    // Two materials with the same shader are still two objects, so comparing pointers tells which
    // of them a camera has picked.
    Quarn::Material* settingsSky = Quarn::Material::CreateMaterial(shader, 0);
    Quarn::Material* ownSky = Quarn::Material::CreateMaterial(shader, 0);
    struct Case
    {
        unsigned flags;
        bool skybox, settingsMaterial, orthographic;
        int upgraded;
    };
    // Flags 1 to 4 stay as they are. 256 becomes 1 when the camera has a skybox component, the
    // settings have a material and the view is not orthographic; if one of these fails it becomes
    // 3. 16384 gives 2, also when combined with 256 as 16640. 0 gives 4 on a bare camera and 1
    // with a skybox and a material.
    const Case cases[] = {
        { 1, false, false, false, 1 }, { 2, true, true, false, 2 }, { 3, false, false, false, 3 }, { 4, true, true, false, 4 },
        { 256, true, true, false, 1 }, { 256, true, false, false, 3 }, { 256, false, true, false, 3 }, { 256, true, true, true, 3 },
        { 16384, false, false, false, 2 }, { 16640, false, false, false, 2 }, { 7, false, false, false, 1 }, { 0, false, false, false, 4 },
        { 0, true, true, false, 1 },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject("Eye");
        Camera* camera = AddCamera(*gameObject);
        if (c.skybox)
        {
            std::string error;
            ASSERT_NE(AddComponent(*gameObject, Skybox::GetClassIDStatic(), nullptr, error), nullptr) << error;
        }
        // The material and the projection, like the skybox component above, are put in place
        // before Awake, since the upgraded value depends on them.
        m_Settings->SetSkyboxMaterial(c.settingsMaterial ? settingsSky : nullptr);
        camera->SetOrthographic(c.orthographic);
        camera->SetClearFlags(static_cast<int>(c.flags));
        camera->Awake(kAwakeCreatedAtRunTime);
        EXPECT_EQ(camera->GetClearFlags(), c.upgraded) << c.flags << " skybox " << c.skybox << " material " << c.settingsMaterial << " ortho " << c.orthographic;
        DeleteAllGameObjectsAndComponents();
    }

    Quarn::GameObject* gameObject = NewGameObject("Eye");
    Camera* camera = AddCamera(*gameObject);
    m_Settings->SetSkyboxMaterial(settingsSky);
    // A camera uses its own skybox when that is enabled and has a material, and otherwise falls
    // back to the settings' material. The checks go through it in turn: no skybox, one without a
    // material, one with, and the same one disabled.
    EXPECT_EQ(camera->GetSkyboxMaterial(), settingsSky);
    std::string error;
    Skybox* skybox = static_cast<Skybox*>(AddComponent(*gameObject, Skybox::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(skybox, nullptr) << error;
    EXPECT_EQ(camera->GetSkyboxMaterial(), settingsSky) << "a skybox without a material";
    skybox->SetMaterial(ownSky);
    EXPECT_EQ(camera->GetSkyboxMaterial(), ownSky);
    skybox->SetEnabled(false);
    EXPECT_EQ(camera->GetSkyboxMaterial(), settingsSky) << "a disabled skybox";
}
