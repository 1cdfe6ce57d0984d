// Tests for Tests/StepAsideTests.cpp to pick by GTEST_FILTER: some pass, some
// fail, and some start the managed runtime as the engine does, after a
// passing or failing test, or in a suite's set-up after it failed.

#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
void StartTheRuntime()
{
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
