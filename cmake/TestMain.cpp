// The entry of every test executable. CTest runs a whole test suite in one
// process, so a suite whose every test skipped (no display, no sound device)
// says so by its exit code, which CTest reports as skipped; a suite where any
// test ran and passed, or failed, exits as GoogleTest's own entry would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef QUARN_TSAN
void NoteThreadCheckerTestFailure();
#endif

namespace
{
// CTest's usual code for a test that did not run.
constexpr int kEverySkippedExitCode = 77;

#ifdef QUARN_TSAN
// A process that starts the managed runtime, or one of whose own processes
// does, steps aside under the thread checker (cmake/ThreadCheckerStepAside.cpp)
// in the middle of its tests: skipped, unless a test failed before that.
class FailureNote : public testing::EmptyTestEventListener
{
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (result.failed())
            NoteThreadCheckerTestFailure();
    }
};
#endif
}

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
#ifdef QUARN_TSAN
    testing::UnitTest::GetInstance()->listeners().Append(new FailureNote);
#endif
    int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return kEverySkippedExitCode;
    return result;
}
