// The pacing loop on a virtual clock: what it sleeps after frames of given
// lengths, and that it stops when the application stops serving frames.

#include "Platform/App/Clock.h"
#include "PlatformDependent/iPhonePlayer/FramePacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct PacingCase
{
    const char* name;
    double frameSeconds;
    double sleepSeconds; // 0: the next frame is requested at once
};

const PacingCase kPacingCases[] = {
    { "a short frame sleeps what is left of the period", 0.010, 1.0 / 60.0 - 0.010 },
    { "a frame late by less than 1 ms does not sleep", 0.017, 0.0 },
    { "a frame exactly on time does not sleep", 1.0 / 60.0, 0.0 },
    { "a frame late by more than 1 ms sleeps 1 ms", 0.020, 0.001 },
    { "a very long frame still sleeps only 1 ms", 0.500, 0.001 },
    { "an instant frame sleeps the whole period", 0.0, 1.0 / 60.0 },
};

// Runs the pacing loop for one frame of each length, advancing the virtual
// clock inside each frame; the frame after the last one ends the loop.
std::vector<double> PaceFrames(VirtualClock& clock, const std::vector<double>& frameSeconds, std::vector<double>* frameStarts = nullptr)
{
    size_t next = 0;
    RunFramePacing(clock, [&] {
        if (next == frameSeconds.size())
            return false;
        if (frameStarts)
            frameStarts->push_back(clock.Now());
        clock.Advance(frameSeconds[next++]);
        return true;
    });
    return clock.GetSleeps();
}
} // namespace

TEST(FramePacing, SleepAfterEachFrameFollowsTheFramePeriod)
{
    for (const PacingCase& c : kPacingCases)
    {
        VirtualClock clock(0.0);
        const std::vector<double> sleeps = PaceFrames(clock, { c.frameSeconds });
        if (c.sleepSeconds == 0.0)
        {
            EXPECT_TRUE(sleeps.empty()) << c.name;
        }
        else
        {
            ASSERT_EQ(sleeps.size(), 1u) << c.name;
            EXPECT_NEAR(sleeps[0], c.sleepSeconds, 1e-9) << c.name;
        }
        EXPECT_NEAR(FramePacingSleep(c.frameSeconds), c.sleepSeconds, 1e-9) << c.name;
    }
}

TEST(FramePacing, FramesStartAtMostSixtyTimesASecondAndMissedPeriodsAreNotMadeUp)
{
    // 10 ms, 17 ms, 20 ms, then 10 ms again: the short frames are padded to
    // the period, the late ones push the next start back.
    VirtualClock clock(0.0);
    std::vector<double> starts;
    PaceFrames(clock, { 0.010, 0.017, 0.020, 0.010 }, &starts);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_NEAR(starts[1] - starts[0], 1.0 / 60.0, 1e-9);
    EXPECT_NEAR(starts[2] - starts[1], 0.017, 1e-9);
    EXPECT_NEAR(starts[3] - starts[2], 0.021, 1e-9);
    EXPECT_NEAR(clock.Now() - starts[3], 1.0 / 60.0, 1e-9);
}

TEST(FramePacing, StopsWithoutSleepingWhenNoFrameIsServed)
{
    VirtualClock clock(5.0);
    int requests = 0;
    RunFramePacing(clock, [&] {
        ++requests;
        return false;
    });
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(clock.GetSleeps().empty());
    EXPECT_DOUBLE_EQ(clock.Now(), 5.0);
}
