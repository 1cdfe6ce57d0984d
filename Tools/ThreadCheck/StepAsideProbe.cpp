// Tests for Tests/StepAsideTests.cpp to pick by GTEST_FILTER: some pass, some
// fail, and some start the managed runtime as the engine does, after a
// passing or failing test, or in a suite's set-up after it failed, or start
// a process that does.

#include "Runtime/Mono/MonoManager.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
void StartTheRuntime()
{
    // What the test wrote goes with the step, which ends the process at once.
    TestScratchFolder().Write("written before the step.txt", "gone with the step");
    const bool started = InitializeMonoRuntime({ QUARN_MANAGED_DIR }, QUARN_MANAGED_DIR);
    // Reached only when the process did not step aside.
    std::printf("the runtime %s\n", started ? "started" : "did not start");
}
}

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "failing on purpose";
}

TEST(Probe, StartsTheRuntime)
{
    StartTheRuntime();
}

// As a test starts a player: this probe again, as its own process, starting
// the runtime.
TEST(Probe, StartsAProcessThatStartsTheRuntime)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv("GTEST_FILTER", "Probe.StartsTheRuntime", 1);
        ::execl("/proc/self/exe", "quarn-step-aside-probe", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Reached only when this process did not step aside with its child.
    std::printf("the started process ended\n");
}

// As the in-process players do, the suite's set-up starts the runtime, here
// after it failed.
class ProbeFailingSetUp : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        ADD_FAILURE() << "failing on purpose in the suite's set-up";
        StartTheRuntime();
    }
};

TEST_F(ProbeFailingSetUp, StartsTheRuntimeInTheSuitesSetUp)
{
    SUCCEED();
}
