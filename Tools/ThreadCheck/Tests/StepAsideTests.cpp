// Under the thread checker a test process steps aside where it, or a process
// it started, would start the managed runtime: CTest must see it as skipped
// only when nothing in it failed first, a failure before it must still fail the run, and the
// runtime must not start behind the step (the engine starts it from a
// library, whose call the executable's own entry point has to catch).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kSkippedExitCode = 77;

struct StepAsideCase
{
    const char* name;
    const char* filter;
    int exitCode;
    bool stepsAside;
};

const StepAsideCase kStepAsideCases[] = {
    { "starting the runtime first", "Probe.StartsTheRuntime", kSkippedExitCode, true },
    { "starting it after a passing test", "Probe.Passes:Probe.StartsTheRuntime", kSkippedExitCode, true },
    { "starting it after a failing test", "Probe.Fails:Probe.StartsTheRuntime", 1, true },
    { "starting it in a suite's set-up after it failed", "ProbeFailingSetUp.*", 1, true },
    { "a started process starting it", "Probe.StartsAProcessThatStartsTheRuntime", kSkippedExitCode, true },
    { "a started process starting it after a failing test", "Probe.Fails:Probe.StartsAProcessThatStartsTheRuntime", 1, true },
    { "never starting it", "Probe.Passes", 0, false },
};
}

TEST(ThreadCheckerStepAside, AProcessStartingTheRuntimeEndsAsSkippedUnlessSomethingFailedFirst)
{
    for (const StepAsideCase& testCase : kStepAsideCases)
    {
        SCOPED_TRACE(testCase.name);
        // The probe runs as CTest would start it, not as a process of this
        // test, which would step aside with it.
        const PlayerRun run = RunPlayerProcess(QUARN_STEP_ASIDE_PROBE, { { "GTEST_FILTER", testCase.filter }, { "THREAD_CHECKER_TEST_PROCESS", "" } }, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, testCase.exitCode) << run.out << run.err;
        EXPECT_EQ(run.err.find("Stepping aside: ") != std::string::npos, testCase.stepsAside) << run.err;
        EXPECT_EQ(run.out.find("the runtime started"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("the started process ended"), std::string::npos) << run.out;
    }
}
