// The engine's globals as main finds them: this program's own main records
// the state before anything else runs, the tests then check the record, and
// an exit check (registered before the globals were made, so it runs after
// their teardown) fails the process when a global outlives the exit.

#include "PlatformDependent/iPhonePlayer/EngineGlobals.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Rand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
struct StartupRecord
{
    bool initialized = false;
    std::vector<std::pair<std::string, int>> ids;
    int nextId = -1;
    int nextKeyword = -1;
    std::vector<std::pair<uint32_t, uint32_t>> draws; // (engine's first draw, Rand's with the seed)
    uint32_t scriptDraw = 0;
    std::time_t startTime = 0;
    bool screen = false;
    int width = 0;
    int height = 0;
    int landscapeWidth = 0;
    int orientation = -1;
    bool clipState = false;
    size_t idMapBuckets = 0;
    size_t idMapEntries = 0;
};
StartupRecord gRecord;

void CheckTeardown()
{
    // After the globals' own exit work: nothing of theirs is left.
    if (GetScreenManagerPtr() != nullptr || HasGUIClipState())
    {
        std::fprintf(stderr, "a start-up global outlived the exit\n");
        _exit(3);
    }
}

// Registered before the globals are made: runs after their teardown.
struct TeardownCheck
{
    TeardownCheck() { std::atexit(&CheckTeardown); }
};
const TeardownCheck gTeardownCheck;
const EngineGlobalsAtStartup gEngineGlobalsAtStartup;

uint32_t FirstDraw(uint32_t seed)
{
    Rand reference(seed);
    return reference.Get();
}

void RecordStartup()
{
    gRecord.initialized = AreEngineGlobalsInitialized();
    for (const char* name : { "_CameraDepthTexture", "_CameraDepthNormalsTexture", "_Reflection", "_MainTex", "_GrabTexture", "_Wind", "_FlareTexture" })
        gRecord.ids.emplace_back(name, FastPropertyName(name).index);
    gRecord.nextId = FastPropertyName("_StartupProbe").index;
    gRecord.nextKeyword = GetShaderKeywordIndex("STARTUP_PROBE");
    gRecord.draws = { { GetEllipsoidEmitterRand().Get(), FirstDraw(3) },
                      { GetMeshEmitterRand().Get(), FirstDraw(4) },
                      { GetParticleAnimatorRand().Get(), FirstDraw(2) },
                      { GetParticleEmitterRand().Get(), FirstDraw(5) } };
    gRecord.startTime = std::time(nullptr);
    gRecord.scriptDraw = GetScriptingRand().Get();
    ScreenManager* screen = GetScreenManagerPtr();
    gRecord.screen = screen != nullptr;
    if (screen != nullptr)
    {
        gRecord.width = screen->GetWidth();
        gRecord.height = screen->GetHeight();
        gRecord.landscapeWidth = static_cast<ScreenManagerIPhone*>(screen)->GetLandscapeWidth();
        gRecord.orientation = screen->GetScreenOrientation();
    }
    gRecord.clipState = HasGUIClipState();
    ObjectCreationLock lock;
    gRecord.idMapBuckets = Object::GetInstanceIDMap().BucketCount();
    gRecord.idMapEntries = Object::GetInstanceIDMap().Size();
}
} // namespace

TEST(EngineGlobals, TheNamesHoldTheirStartupIdsAndTheNextOneIs6)
{
    ASSERT_TRUE(gRecord.initialized);
    const std::vector<std::pair<std::string, int>> expected = {
        { "_CameraDepthTexture", 0 }, { "_CameraDepthNormalsTexture", 1 }, { "_Reflection", 2 }, { "_MainTex", 3 },
        { "_GrabTexture", 4 },        { "_Wind", 5 },                      { "_FlareTexture", static_cast<int>(0xC000000Bu) },
    };
    EXPECT_EQ(gRecord.ids, expected);
    EXPECT_EQ(gRecord.nextId, 6);
    EXPECT_EQ(gRecord.nextKeyword, 15) << "only the built-in keywords were registered";
}

TEST(EngineGlobals, TheGeneratorsDrawFromTheirSeeds)
{
    for (const auto& [engine, reference] : gRecord.draws)
        EXPECT_EQ(engine, reference);
    // Seeded with the clock's seconds when the process started.
    bool matched = false;
    for (std::time_t t = gRecord.startTime; t >= gRecord.startTime - 5 && !matched; --t)
        matched = FirstDraw(static_cast<uint32_t>(t)) == gRecord.scriptDraw;
    EXPECT_TRUE(matched);
}

TEST(EngineGlobals, TheScreenManagerAndGUIClipStateExistAtMain)
{
    ASSERT_TRUE(gRecord.screen);
    EXPECT_EQ(gRecord.landscapeWidth, 480);
    EXPECT_EQ(gRecord.orientation, 1);
    // Orientation 1 is portrait: the shorter side across.
    EXPECT_EQ(gRecord.width, 320);
    EXPECT_EQ(gRecord.height, 480);
    EXPECT_TRUE(gRecord.clipState);
}

// Made before main with its full first size: a level's objects go in
// without the map growing in the middle of a load.
TEST(EngineGlobals, TheInstanceIDMapStartsEmptyWith0x20000Buckets)
{
    EXPECT_EQ(gRecord.idMapBuckets, 0x20000u);
    EXPECT_EQ(gRecord.idMapEntries, 0u);
}

int main(int argc, char** argv)
{
    RecordStartup();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
