// Under the thread checker a test process steps aside where it, or a process
// it started, would start the managed runtime: CTest must see it as skipped
// only when nothing in it failed first, a failure before it must still fail the run, and the
// runtime must not start behind the step (the engine starts it from a
// library, whose call the executable's own entry point has to catch).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kSkippedExitCode = 77;
const char* const kStartsTheRuntime = "Stepping aside: this process starts the managed runtime, whose collector can stop for good under the "
                                      "thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)";
const char* const kStartedProcessStartsIt = "Stepping aside: a process this test started starts the managed runtime, whose collector can stop "
                                            "for good under the thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)";

struct StepAsideCase
{
    const char* name;
    const char* filter;
    int exitCode;
    bool stepsAside;
    // The skip log's lines after the entry's name (what stepped aside, a tab,
    // why), sorted: a process and the one it started write theirs at once.
    std::vector<std::string> skipLines;
};

std::string Line(const std::string& what, const std::string& why)
{
    return what + "\t" + why;
}

const StepAsideCase kStepAsideCases[] = {
    { "starting the runtime first", "Probe.StartsTheRuntime", kSkippedExitCode, true, { Line("quarn-step-aside-probe:Probe.StartsTheRuntime", kStartsTheRuntime) } },
    { "starting it after a passing test", "Probe.Passes:Probe.StartsTheRuntime", kSkippedExitCode, true, { Line("quarn-step-aside-probe:Probe.StartsTheRuntime", kStartsTheRuntime) } },
    { "starting it after a failing test", "Probe.Fails:Probe.StartsTheRuntime", 1, true, { Line("quarn-step-aside-probe:Probe.StartsTheRuntime", kStartsTheRuntime) } },
    { "starting it in a suite's set-up after it failed", "ProbeFailingSetUp.*", 1, true, { Line("quarn-step-aside-probe:ProbeFailingSetUp.*", kStartsTheRuntime) } },
    { "a started process starting it", "Probe.StartsAProcessThatStartsTheRuntime", kSkippedExitCode, true, { Line("quarn-step-aside-probe:Probe.StartsAProcessThatStartsTheRuntime", kStartedProcessStartsIt), Line("quarn-step-aside-probe:Probe.StartsTheRuntime", kStartsTheRuntime) } },
    { "a started process starting it after a failing test", "Probe.Fails:Probe.StartsAProcessThatStartsTheRuntime", 1, true, { Line("quarn-step-aside-probe:Probe.StartsAProcessThatStartsTheRuntime", kStartedProcessStartsIt), Line("quarn-step-aside-probe:Probe.StartsTheRuntime", kStartsTheRuntime) } },
    { "never starting it", "Probe.Passes", 0, false, {} },
};

std::vector<std::string> SortedLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}
}

TEST(ThreadCheckerStepAside, AProcessStartingTheRuntimeEndsAsSkippedUnlessSomethingFailedFirst)
{
    for (const StepAsideCase& testCase : kStepAsideCases)
    {
        SCOPED_TRACE(testCase.name);
        const ScratchFolder scratch;
        const std::string temporary = scratch / "tmp";
        std::filesystem::create_directories(temporary);
        // The probe runs as CTest would start it, not as a process of this
        // test, which would step aside with it.
        const PlayerRun run = RunPlayerProcess(QUARN_STEP_ASIDE_PROBE,
                                               { { "GTEST_FILTER", testCase.filter },
                                                 { "THREAD_CHECKER_TEST_PROCESS", "" },
                                                 { "QUARN_SKIP_LOG", scratch / "skips.log" },
                                                 { "QUARN_TEST_ENTRY", "the probe's entry" },
                                                 { "TMPDIR", temporary } },
                                               120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, testCase.exitCode) << run.out << run.err;
        EXPECT_EQ(run.err.find("Stepping aside: ") != std::string::npos, testCase.stepsAside) << run.err;
        EXPECT_EQ(run.out.find("the runtime started"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("the started process ended"), std::string::npos) << run.out;
        // Each process that stepped aside wrote its line under the entry, and
        // what its tests wrote went with it.
        std::vector<std::string> expected;
        for (const std::string& line : testCase.skipLines)
            expected.push_back("the probe's entry\t" + line);
        EXPECT_EQ(SortedLines(scratch / "skips.log"), expected);
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
}
