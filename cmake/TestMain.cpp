// The entry of every test executable. CTest runs a whole test suite in one
// process, so a suite whose every test skipped (no display, no sound device)
// says so by its exit code, which CTest reports as skipped; a suite where any
// test ran and passed, or failed, exits as GoogleTest's own entry would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
// CTest's usual code for a test that did not run.
constexpr int kEverySkippedExitCode = 77;

#ifdef QUARN_TSAN
// A process that starts the managed runtime steps aside under the thread
// checker (cmake/ThreadCheckerStepAside.cpp), in the middle of its tests:
// skipped, unless a test before it, or the one starting the runtime, failed.
int StepAsideExitCode()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    const testing::TestInfo* test = unit.current_test_info();
    const testing::TestSuite* suite = unit.current_test_suite();
    const bool failed = unit.failed_test_count() > 0 || unit.ad_hoc_test_result().Failed()
        || (suite != nullptr && suite->ad_hoc_test_result().Failed()) || (test != nullptr && test->result()->Failed());
    return failed ? 1 : kEverySkippedExitCode;
}
#endif
}

#ifdef QUARN_TSAN
void SetThreadCheckerStepAsideExitCode(int (*exitCode)());
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
#ifdef QUARN_TSAN
    SetThreadCheckerStepAsideExitCode(&StepAsideExitCode);
#endif
    int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return kEverySkippedExitCode;
    return result;
}
