/*
 * Drives a TimeManager through scripted frames and checks its frame clock, its fixed-step clock,
 * the limits on its settings and their stored form. The fixture swaps the manager's real clock for
 * VirtualClock, so real time passes only where gClock is raised and the expected times can be
 * worked out by hand. After a reset the first Update leaves time at 0 and the second adds the
 * scaled default delta without measuring, so tests of measured time run two frames first. Fixed
 * steps are pulled after a frame until StepFixedTime returns false, which also makes the frame
 * clock the active time again.
 */
#include "Runtime/BaseClasses/TimeManager.h"

#include "Platform/App/Clock.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The real clock of the manager under test: moves only when a test says so.
double gClock = 0.0;
// Handed to the manager as a plain function pointer, so the value has to live in a global. It is
// read anew at each call, and a change to gClock counts from the next Update or ResetTime.
double VirtualClock()
{
    return gClock;
}

void EnsureTimeManagerRegistered()
{
    // Static because SetUp comes here again for each test, while the class registry lasts for the
    // whole process.
    static bool registered = false;
    SetUpTestClassesOnce(registered, [] { RegisterObjectClass<TimeManager>(); }, kSetUpRegistryOnly);
}

// Gives each test a new manager that has just been reset at clock value 100. Tests may leave any
// settings behind, since the manager is deleted afterwards.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class has to be registered before Produce can create it by its ID.
        EnsureTimeManagerRegistered();
        // The global keeps its value between tests, so it is put back here. Only differences from
        // the reset moment count: a clock of 100.05 means 0.05 s of real time.
        gClock = 100.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
        ASSERT_NE(m_Time, nullptr);
        m_Time->SetRealClock(&VirtualClock);
        // The constructor already took its zero times from the process clock. Without a second
        // reset after the swap, elapsed time would be the difference of two unrelated clocks.
        m_Time->ResetTime();
    }
    void TearDown() override { DeleteObjectLowLevel(m_Time); }

    // One frame that took realSeconds.
    void Frame(double realSeconds)
    {
        // The clock has to move before Update reads it. The other way round, the time would be
        // charged to the following frame.
        gClock += realSeconds;
        m_Time->Update();
    }

    // The player loop's fixed-step loop; returns the number of steps.
    int RunFixedSteps()
    {
        int steps = 0;
        while (m_Time->StepFixedTime())
        {
            EXPECT_TRUE(m_Time->IsInFixedStep());
            // Within a step the active time is a copy of the fixed clock, so exact equality holds
            // here and no tolerance is needed.
            EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
            EXPECT_EQ(m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime());
            // Stops a loop that never catches up. Leaving by the break keeps the manager inside a
            // fixed step, so the check after the loop fails and reports it.
            if (++steps > 1000)
                break;
        }
        EXPECT_FALSE(m_Time->IsInFixedStep());
        return steps;
    }

    TimeManager* m_Time = nullptr;
};

// Walks the three kinds of frame that follow a reset, at several time scales: one that keeps 0,
// one that adds the default delta and one that is measured.
TEST_F(TimeManagerTest, FirstFramesAfterResetKeepTimeThenAdvanceByDefaultDeltaThenMeasure)
{
    struct Case
    {
        float scale;
        double secondTime; // after the second update
        double thirdTime;  // after a third, 0.05 s of real time later
        float thirdDelta;
    };
    // At scale 0.5 the second frame gives 0.5 x 0.02 = 0.01, and the third adds 0.5 x 0.05 =
    // 0.025, which makes 0.035.
    const Case cases[] = {
        { 1.0f, 0.02, 0.07, 0.05f },
        { 0.5f, 0.01, 0.035, 0.025f },
        { 2.0f, 0.04, 0.14, 0.1f },
        // Time stays exactly 0, where the delta reads as the default.
        { 0.0f, 0.0, 0.0, 0.02f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        m_Time->SetTimeScale(c.scale);
        // ResetTime leaves the time scale alone, so the scale set above applies to the frames that
        // follow.
        m_Time->ResetTime();
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);

        // The 0.7 s are ignored: the first Update only counts the frame and returns.
        Frame(0.7);
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
        EXPECT_EQ(m_Time->GetFrameCount(), 1);

        // The 0.9 s are ignored as well. This frame also moves the zero time to now, so the third
        // frame measures 0.05 s and not the 1.6 s before it.
        Frame(0.9);
        EXPECT_NEAR(m_Time->GetCurTime(), c.secondTime, 1e-7);

        Frame(0.05);
        EXPECT_NEAR(m_Time->GetCurTime(), c.thirdTime, 1e-6);
        EXPECT_NEAR(m_Time->GetDeltaTime(), c.thirdDelta, 1e-6);
        EXPECT_EQ(m_Time->GetFrameCount(), 3);
        EXPECT_EQ(m_Time->GetSecondFrameCount(), 3);
    }
}

// The rows are consecutive frames of one run, so each expected time builds on the row before it,
// and inserting or reordering rows changes all later numbers.
TEST_F(TimeManagerTest, FrameSequenceFollowsClampScaleAndFixedSteps)
{
    // Defaults: fixed step 0.02 s, largest frame step 1/3 s.
    struct Row
    {
        const char* what;
        double realSeconds;
        float scale;
        double time;
        float delta;
        int fixedSteps;
    };
    // The step counts follow from multiples of 0.02. At the stall the fixed clock stands at 0.06
    // and the frame clock reaches 0.4033, so steps run at 0.08 to 0.40, which is 17. The next
    // frame ends at 0.4533 and allows only 0.42 and 0.44.
    const Row rows[] = {
        { "first frame keeps 0; one fixed step at 0", 0.5, 1.0f, 0.0, 0.02f, 1 },
        { "second frame advances by the default delta", 0.5, 1.0f, 0.02, 0.02f, 1 },
        { "measured", 0.05, 1.0f, 0.07, 0.05f, 2 },
        { "a 2 s stall advances by the largest step", 2.0, 1.0f, 0.40333334, 0.33333334f, 17 },
        { "the next frame measures from the clamped time", 0.05, 1.0f, 0.45333334, 0.05f, 2 },
        { "half speed", 0.1, 0.5f, 0.50333334, 0.05f, 3 },
        { "half speed counts only the time since the last frame", 0.1, 0.5f, 0.55333334, 0.05f, 2 },
        { "too close together: 1e-5, unscaled", 0.000001, 0.5f, 0.55334334, 1e-5f, 0 },
        { "stopped, over the largest step", 1.0, 0.0f, 0.55334334, 0.0f, 0 },
        { "stopped", 0.05, 0.0f, 0.55334334, 0.0f, 0 },
        { "double speed", 0.05, 2.0f, 0.65334334, 0.1f, 5 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The scale is set before the frame because Update applies the current scale to the whole
        // time since the last frame.
        m_Time->SetTimeScale(row.scale);
        Frame(row.realSeconds);
        EXPECT_NEAR(m_Time->GetCurTime(), row.time, 1e-6);
        EXPECT_NEAR(m_Time->GetDeltaTime(), row.delta, 1e-6);
        // The expected inverse is computed from the delta just read. A delta near 1e-5 sits at the
        // helper's threshold, where rounding decides between 1 and about 100000.
        EXPECT_EQ(m_Time->GetInvDeltaTime(), CalcInvDeltaTime(m_Time->GetDeltaTime()));
        EXPECT_EQ(RunFixedSteps(), row.fixedSteps);
        // The fixed clock never runs ahead of the frame clock.
        EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetCurTime());
    }
}

TEST_F(TimeManagerTest, FixedLoopAfterResetRunsAtZeroAndSwitchesTheActiveTime)
{
    // No fixed step is taken between these frames, so the loop below has to catch up from the
    // reset in one go.
    Frame(0.0);
    Frame(0.0);  // 0.02
    Frame(0.03); // 0.05
    ASSERT_NEAR(m_Time->GetCurTime(), 0.05, 1e-7);

    const double expected[] = { 0.0, 0.02, 0.04 };
    for (double fixedTime : expected)
    {
        ASSERT_TRUE(m_Time->StepFixedTime());
        EXPECT_TRUE(m_Time->IsInFixedStep());
        EXPECT_NEAR(m_Time->GetCurTime(), fixedTime, 1e-7);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
        EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
    }
    // The next step would be at 0.06, past the frame time of 0.05. The refusal is also what
    // restores the frame clock as the active time, so the checks below depend on this call.
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsInFixedStep());
    EXPECT_NEAR(m_Time->GetCurTime(), 0.05, 1e-7);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.03f, 1e-7);
}

// The first step after a reset runs at 0 without comparing the clocks. After it, the next step at
// 0.02 stays ahead of a frame clock held at 0.
TEST_F(TimeManagerTest, StoppedTimeRunsNoFixedStepAfterTheFirst)
{
    m_Time->SetTimeScale(0.0f);
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame(0.1);
        EXPECT_EQ(RunFixedSteps(), frame == 0 ? 1 : 0);
        EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    }
}

TEST_F(TimeManagerTest, AFrameAfterAPauseAdvancesByTheScaledDefaultDelta)
{
    Frame(0.0);
    Frame(0.0);
    // Time is now 0.02 + 0.05 = 0.07, the base for the numbers below.
    Frame(0.05);
    m_Time->SetTimeScale(0.5f);
    m_Time->UseDefaultDeltaNextFrame();
    // The 100 s would otherwise be cut to the largest step. With the default delta the frame adds
    // 0.5 x 0.02 = 0.01, giving 0.08, and restarts measuring from this moment.
    Frame(100.0);
    EXPECT_NEAR(m_Time->GetCurTime(), 0.08, 1e-7);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.01f, 1e-7);
    // Measuring resumes from there, not from before the pause.
    Frame(0.04);
    // 0.08 + 0.5 x 0.04 = 0.1.
    EXPECT_NEAR(m_Time->GetCurTime(), 0.1, 1e-6);
}

TEST_F(TimeManagerTest, LevelLoadOffsetRealtimeAndCounters)
{
    Frame(0.0);
    Frame(0.0);
    // 0.3 s is below the largest step of 1/3 s, so the frame is measured in full and time becomes
    // 0.32.
    Frame(0.3);
    m_Time->SetLevelLoadOffset();
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(0.1);
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.1, 1e-7);
    // Real time counts from the reset and leaves out the default delta of the second frame: 0.3 +
    // 0.1 = 0.4, while the frame clock shows 0.42.
    EXPECT_NEAR(m_Time->GetRealtime(), 0.4, 1e-9);

    m_Time->AdvancePlayerLoopFrameCount();
    m_Time->AdvancePlayerLoopFrameCount();
    m_Time->ResetTime();
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
    EXPECT_EQ(m_Time->GetSecondFrameCount(), 0);
    EXPECT_EQ(m_Time->GetPlayerLoopFrameCount(), 2) << "never reset";
    EXPECT_EQ(m_Time->GetRealtime(), 0.0);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
}

TEST_F(TimeManagerTest, CheckConsistencyClampsTheSettings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float fixed, maximum, scale;
        float expectedFixed, expectedMaximum, expectedScale;
    };
    // The fixed step is corrected first and then serves as the lower limit of the largest step. A
    // fixed step of 50 becomes 10, and the valid 0.25 beside it is raised to 10 too.
    const Case cases[] = {
        { "in range", 0.02f, 0.25f, 3.0f, 0.02f, 0.25f, 3.0f },
        { "zero fixed step", 0.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f },
        { "negative fixed step", -1.0f, 0.25f, 1.0f, 0.0001f, 0.25f, 1.0f },
        { "huge fixed step raises the largest frame step", 50.0f, 0.25f, 1.0f, 10.0f, 10.0f, 1.0f },
        { "largest frame step below the fixed step", 0.05f, 0.01f, 1.0f, 0.05f, 0.05f, 1.0f },
        { "NaN fixed step", nan, 0.25f, 1.0f, 0.02f, 0.25f, 1.0f },
        { "NaN largest frame step", 0.02f, nan, 1.0f, 0.02f, 1.0f / 3.0f, 1.0f },
        { "NaN time scale", 0.02f, 0.25f, nan, 0.02f, 0.25f, 1.0f },
        { "infinite time scale", 0.02f, 0.25f, inf, 0.02f, 0.25f, 1.0f },
        { "negative time scale stays", 0.02f, 0.25f, -1.0f, 0.02f, 0.25f, -1.0f },
        { "time scale at its bound stays", 0.02f, 0.25f, -100.0f, 0.02f, 0.25f, -100.0f },
        // One damaged byte turns a stored 1.0 into 2^32.
        { "huge time scale", 0.02f, 0.25f, 4294967296.0f, 0.02f, 0.25f, 100.0f },
        { "huge negative time scale", 0.02f, 0.25f, -1e9f, 0.02f, 0.25f, -100.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Time->SetFixedDeltaTime(c.fixed);
        m_Time->SetMaximumTimestep(c.maximum);
        // As a loaded file holds it, past the setter's clamp.
        std::vector<UInt8> bytes = WriteObjectBytes(*m_Time);
        // The stored form is three floats with the time scale last, so it starts at byte 8. A
        // change to the order in Transfer has to be matched here.
        std::memcpy(&bytes[8], &c.scale, sizeof(float));
        ASSERT_TRUE(ReadObjectBytes(*m_Time, bytes));
        // Has to come before Awake, which derives the inverse of the fixed step from whatever
        // value is then in place.
        m_Time->CheckConsistency();
        m_Time->Awake(kAwakeLoadedFromFile);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(m_Time->GetMaximumTimestep(), c.expectedMaximum);
        EXPECT_EQ(m_Time->GetTimeScale(), c.expectedScale);
    }
}

TEST_F(TimeManagerTest, TimeScaleOutOfRangeIsClampedWithAWarningAndTheFixedLoopStaysBounded)
{
    struct Case
    {
        const char* what;
        float scale;
        float expected;
        const char* warning; // empty: none
    };
    // Finite values go to the nearer bound and keep their sign, so -3e5 becomes -100. Infinity and
    // NaN become 1, not a bound.
    const Case cases[] = {
        { "in range", 7.5f, 7.5f, "" },
        { "a script's 1e9", 1e9f, 100.0f, "Time scale 1e+09 is out of range; it is clamped to 100." },
        { "damaged settings", 4294967296.0f, 100.0f, "Time scale 4.29497e+09 is out of range; it is clamped to 100." },
        { "negative", -3e5f, -100.0f, "Time scale -300000 is out of range; it is clamped to -100." },
        { "infinite", std::numeric_limits<float>::infinity(), 1.0f, "Time scale inf is not a finite number; it is set to 1." },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f, "Time scale nan is not a finite number; it is set to 1." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fixed steps counted up to a cap far above any bound that holds.
        auto runFixedSteps = [this] {
            int steps = 0;
            while (steps < 1000000 && m_Time->StepFixedTime())
                ++steps;
            return steps;
        };
        // The scale of the previous case is still set, but the first frame after a reset does not
        // use it.
        m_Time->ResetTime();
        Frame(0.0);
        runFixedSteps();
        // Created after the preparing frames and read right after the setter, so the list holds
        // what the setter logged.
        MessageLog log;
        m_Time->SetTimeScale(c.scale);
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(m_Time->GetTimeScale(), c.expected);
        if (*c.warning == 0)
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(messages, std::vector<std::string>{ c.warning });

        // A stalled frame advances by the largest step times the scale; the
        // fixed loop then runs fewer than (largest step x scale + fixed step)
        // / fixed step steps.
        Frame(0.0);
        // Uses up the steps of the default-delta frame, 2 s at scale 100, so that the count below
        // covers the stalled frame alone.
        runFixedSteps();
        Frame(5.0);
        // At scale 100 this is (33.33 + 0.02) / 0.02, about 1667.7. The extra fixed step allows
        // for the remainder the previous loop left. At a negative scale time runs backwards and
        // the bound holds with no steps.
        const double bound = (m_Time->GetMaximumTimestep() * std::fabs(c.expected) + m_Time->GetFixedDeltaTime()) / m_Time->GetFixedDeltaTime();
        const int steps = runFixedSteps();
        EXPECT_LT(steps, bound);
        if (c.expected == 100.0f)
        {
            EXPECT_GT(steps, 1600) << "the clamped scale still runs";
        }
    }
}

// A damaged "Fixed Timestep" of 1e-30 once loaded as 0.0001 without a word and,
// at the largest time scale, made each frame run some 333,000 fixed steps.
// Each damaged step setting is reported once, naming the stored value, and
// whatever the settings one frame's fixed-step loop stays capped, without
// leaving the fixed clock behind to catch up in the next frame.
TEST_F(TimeManagerTest, DamagedStepSettingsAreReportedAndOneFrameRunsBoundedFixedSteps)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float fixed, maximum;
        float expectedFixed, expectedMaximum;
        std::vector<std::string> warnings;
    };
    // Each warning quotes the final value. A largest step of 0 is clamped to 0.0001 and then
    // raised to the fixed step, so its message says 0.02. With both settings damaged, the fixed
    // step is reported first because it is checked first.
    const Case cases[] = {
        { "sound", 0.02f, 1.0f / 3.0f, 0.02f, 1.0f / 3.0f, {} },
        { "tiny fixed step", 1e-30f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f, { "Fixed Timestep 1e-30 is out of range; it is clamped to 0.0001." } },
        { "zero fixed step", 0.0f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f, { "Fixed Timestep 0 is out of range; it is clamped to 0.0001." } },
        { "negative fixed step", -0.02f, 1.0f / 3.0f, 0.0001f, 1.0f / 3.0f, { "Fixed Timestep -0.02 is out of range; it is clamped to 0.0001." } },
        { "infinite fixed step", inf, 1.0f / 3.0f, 0.02f, 1.0f / 3.0f, { "Fixed Timestep inf is not a finite number; it is set to 0.02." } },
        { "infinite largest step", 0.02f, inf, 0.02f, 1.0f / 3.0f, { "Maximum Allowed Timestep inf is not a finite number; it is set to 0.333333." } },
        { "huge largest step", 0.02f, 1e30f, 0.02f, 10.0f, { "Maximum Allowed Timestep 1e+30 is out of range; it is clamped to 10." } },
        { "zero largest step", 0.02f, 0.0f, 0.02f, 0.02f, { "Maximum Allowed Timestep 0 is out of range; it is clamped to 0.02." } },
        // The sound largest step is raised to the clamped fixed step without a
        // warning of its own: the one fault is reported once.
        { "huge fixed step", 1e30f, 1.0f / 3.0f, 10.0f, 10.0f, { "Fixed Timestep 1e+30 is out of range; it is clamped to 10." } },
        { "long fixed step", 0.5f, 1.0f / 3.0f, 0.5f, 0.5f, {} },
        { "both", -1.0f, -inf, 0.0001f, 1.0f / 3.0f,
          { "Fixed Timestep -1 is out of range; it is clamped to 0.0001.", "Maximum Allowed Timestep -inf is not a finite number; it is set to 0.333333." } },
    };
    const auto runFixedSteps = [this] {
        int steps = 0;
        // The limit only ends the loop if the manager's own cap fails; the check on the step count
        // then reports it.
        while (steps < 1000000 && m_Time->StepFixedTime())
            ++steps;
        return steps;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Time->SetFixedDeltaTime(c.fixed);
        m_Time->SetMaximumTimestep(c.maximum);
        // The largest scale is the hardest case for the cap: with a fixed step of 0.0001, even a
        // 1/60 s frame asks for about 16,667 steps.
        m_Time->SetTimeScale(TimeManager::kMaximumTimeScale);
        std::vector<UInt8> bytes = WriteObjectBytes(*m_Time);
        ASSERT_TRUE(ReadObjectBytes(*m_Time, bytes));
        // Starts after the read, so only messages from CheckConsistency and Awake are compared.
        MessageLog log;
        m_Time->CheckConsistency();
        m_Time->Awake(kAwakeLoadedFromFile);
        EXPECT_EQ(log.Messages(), c.warnings);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(m_Time->GetMaximumTimestep(), c.expectedMaximum);

        // A stalled frame, then steady 60 Hz frames.
        m_Time->ResetTime();
        Frame(0.0);
        runFixedSteps();
        Frame(0.0);
        runFixedSteps();
        for (double real : { 5.0, 1.0 / 60.0, 1.0 / 60.0 })
        {
            Frame(real);
            const int steps = runFixedSteps();
            EXPECT_LE(steps, TimeManager::kMaximumFixedStepsPerFrame);
            // Holds whether the loop caught up or hit the cap, since the cap moves the fixed clock
            // on by whole steps to within one step of the frame clock. The factor 1.001 leaves
            // room for rounding.
            EXPECT_LT(m_Time->GetCurTime() - m_Time->GetFixedTime(), m_Time->GetFixedDeltaTime() * 1.001) << "no steps are owed to the next frame";
        }
    }
    // At the defaults the cap drops nothing: the fixed clock moves by exactly
    // the steps that ran.
    m_Time->SetFixedDeltaTime(0.02f);
    m_Time->SetMaximumTimestep(1.0f / 3.0f);
    m_Time->ResetTime();
    Frame(0.0);
    runFixedSteps();
    Frame(0.0);
    runFixedSteps();
    Frame(5.0);
    const double before = m_Time->GetFixedTime();
    const int steps = runFixedSteps();
    EXPECT_GT(steps, 1600);
    // Dropped steps would move the fixed clock further than the counted steps explain. The step is
    // widened from float because the clock adds that same value.
    EXPECT_NEAR(m_Time->GetFixedTime() - before, steps * static_cast<double>(0.02f), 1e-6);
}

TEST(TimeManager, CalcInvDeltaTime)
{
    // 0.00001 is the threshold itself and still gives 1, since only a larger delta is inverted.
    // Zero and negative deltas take the same way out.
    const struct
    {
        float dt, expected;
    } cases[] = { { 0.00001f, 1.0f }, { 0.0f, 1.0f }, { -0.5f, 1.0f }, { 0.02f, 50.0f }, { 0.5f, 2.0f } };
    for (const auto& c : cases)
        EXPECT_EQ(CalcInvDeltaTime(c.dt), c.expected) << c.dt;
}

TEST_F(TimeManagerTest, SettingsRoundTripAndTypeTree)
{
    // The values differ from the defaults, so a field that was not loaded would show, and they are
    // in range, so CheckConsistency leaves them as they are.
    m_Time->SetFixedDeltaTime(0.025f);
    m_Time->SetMaximumTimestep(0.125f);
    m_Time->SetTimeScale(0.75f);
    std::vector<UInt8> bytes = WriteObjectBytes(*m_Time);
    ASSERT_EQ(bytes.size(), 12u);

    TimeManager* copy = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    copy->CheckConsistency();
    copy->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(copy->GetFixedDeltaTime(), 0.025f);
    EXPECT_EQ(copy->GetMaximumTimestep(), 0.125f);
    EXPECT_EQ(copy->GetTimeScale(), 0.75f);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    // The fixed inverse delta follows the loaded step.
    copy->ResetTime();
    // The copy still runs on the process clock, but the first Update after a reset does not read
    // it, and the first fixed step needs no elapsed time.
    copy->Update();
    ASSERT_TRUE(copy->StepFixedTime());
    // Inside a fixed step the getter returns the fixed clock's inverse, here about 40, not that of
    // the frame.
    EXPECT_EQ(copy->GetInvDeltaTime(), 1.0f / 0.025f);
    DeleteObjectLowLevel(copy);

    TypeTree tree;
    GenerateObjectTypeTree(*m_Time, tree);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "TimeManager");
    // Listed in the order in which Transfer visits the fields, which is also their order in the
    // stored bytes.
    const char* const names[] = { "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale" };
    ASSERT_EQ(tree.m_Children.size(), 3u);
    auto child = tree.m_Children.begin();
    for (const char* name : names)
    {
        EXPECT_EQ(child->m_Name, name);
        EXPECT_EQ(child->m_Type, "float");
        EXPECT_EQ(child->m_MetaFlag, 0x800);
        ++child;
    }
}

TEST_F(TimeManagerTest, TheManagerSlotServesTheGetters)
{
    // A reference to the table entry itself, so assigning to it changes what the global getters
    // return.
    GameManager*& slot = GetManagerTable().managers[kTimeManager];
    GameManager* const before = slot;
    slot = m_Time;
    EXPECT_EQ(GetTimeManagerPtr(), m_Time);
    EXPECT_EQ(&GetTimeManager(), m_Time);
    // Has to be restored before TearDown deletes the manager, or the table would keep a dangling
    // pointer. The checks above do not end the test when they fail, so this line is still reached.
    slot = before;
}

// Uses the process clock that a manager reads by default, so it needs a real sleep and sets only a
// lower limit on the time passed.
TEST(TimeSinceStartup, ComesFromAMonotonicClock)
{
    const double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    ThreadSleep(0.01);
    const double second = GetTimeSinceStartup();
    EXPECT_GE(second - first, 0.01);
    // ResetTime gives the default delta only while this is true and 0 otherwise, so the 0.02
    // expected after a reset rests on it.
    EXPECT_TRUE(IsWorldPlaying());
}
} // namespace
