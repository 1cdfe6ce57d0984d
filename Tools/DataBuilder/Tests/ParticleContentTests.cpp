// Particle systems and trails written in scenes: their fields by their
// serialized names (colours of bytes as four numbers), read back by the
// player's loader; the particle classes no data may hold are refused.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"

namespace
{
// Returns the first object, in ascending local ID order since the map iterates by key, that is a T
// or derives from it, or null when there is none. A second object of the same type would go
// unnoticed, so the scene below holds one of each type looked up.
template<class T>
T* Find(const std::map<int, Object*>& objects)
{
    for (const auto& [localID, object] : objects)
    {
        if (T* found = dynamic_cast<T*>(object))
            return found;
    }
    return nullptr;
}
} // namespace

// Builds one scene holding both objects, then loads the written data back and compares fields.
// Keys are the serialized names, which can differ from the member names: "Simulate in Worldspace?"
// is checked through m_UseWorldSpace.
TEST_F(DataBuilderTest, ParticleSystemsAndTrailsComeFromScenes)
{
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/Fire.json"] })" },
        { "Scenes/Fire.json", R"({
            "gameObjects": [
                { "m_Name": "Fire", "components": [
                    { "class": "Transform" },
                    { "class": "EllipsoidParticleEmitter", "minEmission": 20, "Simulate in Worldspace?": false,
                      "m_OneShot": true, "m_Ellipsoid": [2, 0, 1], "m_MinEmitterRange": 0.5 },
                    { "class": "ParticleAnimator", "colorAnimation[2]": [255, 128, 0, 200], "sizeGrow": -0.5, "autodestruct": true },
                    { "class": "ParticleRenderer", "m_StretchParticles": 3, "UV Animation": { "x Tile": 4, "y Tile": 2 } }
                ] },
                { "m_Name": "Comet", "components": [
                    { "class": "Transform" },
                    { "class": "TrailRenderer", "m_Time": 2.5, "m_StartWidth": 0.5,
                      "m_Colors": { "m_Color[4]": [10, 20, 30, 0] }, "m_Autodestruct": true }
                ] }
            ]
        })" },
    });
    // Stops here on failure, since the reads below need the built data.
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 1);
    const std::map<int, Object*> objects = reader.LoadAll("mainData");
    EllipsoidParticleEmitter* emitter = Find<EllipsoidParticleEmitter>(objects);
    ASSERT_NE(nullptr, emitter);
    EXPECT_EQ(20.0f, emitter->m_MinEmission);
    EXPECT_EQ(50.0f, emitter->m_MaxEmission) << "what is left out keeps its default";
    EXPECT_FALSE(emitter->m_UseWorldSpace);
    EXPECT_TRUE(emitter->m_OneShot);
    EXPECT_EQ(Vector3f(2, 0, 1), emitter->m_Ellipsoid);
    // The fractions used here (0.5, -0.5, 2.5) are exact in binary, so comparing floats for
    // equality holds.
    EXPECT_EQ(0.5f, emitter->m_MinEmitterRange);

    ParticleAnimator* animator = Find<ParticleAnimator>(objects);
    ASSERT_NE(nullptr, animator);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 200), animator->m_ColorAnimation[2]);
    // Only entry 2 is written in the scene; entry 0 shows that its neighbours keep their defaults.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 10), animator->m_ColorAnimation[0]);
    EXPECT_EQ(-0.5f, animator->m_SizeGrow);
    // The scene gives a plain true, which reads back as the waiting state.
    EXPECT_EQ(ParticleAnimator::kAutodestructWaiting, animator->GetAutodestructState());

    ParticleRenderer* renderer = Find<ParticleRenderer>(objects);
    ASSERT_NE(nullptr, renderer);
    // The scene gives the enum as its number, 3.
    EXPECT_EQ(kParticleTrailingStretched, renderer->m_StretchParticles);
    EXPECT_EQ(4, renderer->m_UVAnimation.xTile);
    EXPECT_EQ(2, renderer->m_UVAnimation.yTile);

    TrailRenderer* trail = Find<TrailRenderer>(objects);
    ASSERT_NE(nullptr, trail);
    EXPECT_EQ(2.5f, trail->m_Time);
    EXPECT_EQ(0.5f, trail->GetStartWidth());
    // Index 4 is set inside the nested m_Colors object, so this covers an indexed key one level
    // down.
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 0), trail->m_Colors.m_Colors[4]);
    EXPECT_EQ(1, trail->GetAutodestructState());
}

// Each case puts one bad component after a valid Transform, so the build must fail with that
// component's message. The colour cases miss the rule in two ways: three numbers instead of four,
// and 256, one past the largest byte.
TEST_F(DataBuilderTest, ParticleFieldsOfTheWrongShapeAndUnregisteredParticleClassesStopTheBuild)
{
    struct Case
    {
        const char* component;
        // Searched for as a part of all the errors, so a case may give just the start of a
        // message.
        const char* message;
    } cases[] = {
        { R"({ "class": "ParticleAnimator", "colorAnimation[0]": [255, 0, 0] })", "expected four bytes (r, g, b, a, each 0 to 255)" },
        { R"({ "class": "ParticleAnimator", "colorAnimation[0]": [256, 0, 0, 0] })", "expected four bytes" },
        { R"({ "class": "MeshParticleEmitter" })", "unknown class \"MeshParticleEmitter\"" },
        { R"({ "class": "WorldParticleCollider" })", "unknown class \"WorldParticleCollider\"" },
        { R"({ "class": "LineRenderer" })", "unknown class \"LineRenderer\"" },
    };
    for (const Case& c : cases)
    {
        // Both paths are the same for every case, so each pass writes its own bad scene under the
        // one level the settings name.
        WriteContent({
            { "BuildSettings.json", R"({ "levels": ["Scenes/Bad.json"] })" },
            { "Scenes/Bad.json", std::string(R"({ "gameObjects": [ { "m_Name": "Bad", "components": [ { "class": "Transform" }, )") +
                                     c.component + " ] } ] }" },
        });
        // Expectations rather than assertions, so one failing case does not keep the later ones
        // from running.
        EXPECT_FALSE(Build()) << c.component;
        EXPECT_NE(std::string::npos, AllErrors().find(c.message)) << AllErrors();
    }
}
