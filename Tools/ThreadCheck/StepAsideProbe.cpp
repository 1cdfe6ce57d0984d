// Tests for Tests/StepAsideTests.cpp to pick by GTEST_FILTER: some pass, some
// fail, and some start the managed runtime as the engine does, after a
// passing or failing test or a failing suite set-up.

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

class ProbeFailingSetUp : public ::testing::Test
{
public:
    static void SetUpTestSuite() { ADD_FAILURE() << "failing on purpose before the suite"; }
};

TEST_F(ProbeFailingSetUp, StartsTheRuntime)
{
    StartTheRuntime();
}
