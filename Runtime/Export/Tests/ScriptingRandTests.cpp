// The scripts' random generator across engine starts in one process: a seed
// given for a replay belongs to the start that gave it.

#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Utilities/Rand.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(ScriptingRandom, AGivenSeedLastsOneEngineStart)
{
    SetScriptingRandSeed(5);
    Rand replay(5);
    const uint32_t firstDraw = replay.Get();
    EXPECT_EQ(GetScriptingRand().Get(), firstDraw);
    EXPECT_EQ(GetScriptingRand().Get(), replay.Get());
    // Given again within the start, it starts the sequence again.
    SetScriptingRandSeed(5);
    EXPECT_EQ(GetScriptingRand().Get(), firstDraw);

    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    CleanupEngine();
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t draw = GetScriptingRand().Get();
    bool fromTheClock = false;
    for (uint32_t second = before; second <= after; ++second)
        fromTheClock = fromTheClock || Rand(second).Get() == draw;
    EXPECT_TRUE(fromTheClock) << "the next start draws from the clock, as a new process does";

    // And a later start's seed holds in its turn.
    SetScriptingRandSeed(6);
    EXPECT_EQ(GetScriptingRand().Get(), Rand(6).Get());
    CleanupEngine();
}
