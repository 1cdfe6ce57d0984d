// The entry of every test executable. CTest runs a whole test suite in one
// process, so a suite whose every test skipped (no display, no sound device)
// says so by its exit code, which CTest reports as skipped; a suite where any
// test ran and passed, or failed, exits as GoogleTest's own entry would.
//
// A test that skips inside a suite that passed would leave no trace in
// CTest's report, so every skipped test is also written, with its reason, to
// the file QUARN_SKIP_LOG names (`make test` sets it, then lists the file and
// fails the run on a skip that is not one of the few by design:
// Tools/TestSkips/skips.py).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// A program whose suites may run one after another in one process (a CI
// entry runs the whole program so, in order and shuffled) defines this: it
// runs before every suite but the first, and leaves the process's shared
// state (the engine's) as a new process has it, as the suites are written to
// find it. Programs that keep no such state leave it undefined.
void ResetBetweenTestSuites() __attribute__((weak));

#ifdef QUARN_TSAN
void NoteThreadCheckerTestFailure();
void NoteThreadCheckerSkipLine(const char* executable, const char* test);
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

// One line per skipped test: "<executable>:<Suite.Test>", a tab, the reason
// on one line. Each line is one write to a file opened for appending, so the
// lines of the processes CTest runs side by side do not mix.
class SkipLog : public testing::EmptyTestEventListener
{
public:
    SkipLog(const char* path, std::string executable) : m_Path(path), m_Executable(std::move(executable)) {}

private:
#ifdef QUARN_TSAN
    // The in-process players start in their suite's set-up, before any test.
    void OnTestSuiteStart(const testing::TestSuite& suite) override
    {
        const std::string name = std::string(suite.name()) + ".*";
        NoteThreadCheckerSkipLine(m_Executable.c_str(), name.c_str());
    }
#endif

    void OnTestStart(const testing::TestInfo& test) override
    {
        m_Reason.clear();
#ifdef QUARN_TSAN
        // A step aside ends the process inside this test and writes its line.
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        NoteThreadCheckerSkipLine(m_Executable.c_str(), name.c_str());
#else
        (void)test;
#endif
    }

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.skipped() || result.message()[0] == '\0')
            return;
        if (!m_Reason.empty())
            m_Reason += "; ";
        m_Reason += result.message();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (!test.result()->Skipped())
            return;
        std::string reason = !m_Reason.empty() ? m_Reason : "no reason given";
        for (char& c : reason)
        {
            if (c == '\n' || c == '\t')
                c = ' ';
        }
        const std::string line = m_Executable + ":" + test.test_suite_name() + "." + test.name() + "\t" + reason + "\n";
        const int file = ::open(m_Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0)
            return;
        const ssize_t written = ::write(file, line.data(), line.size());
        (void)written;
        ::close(file);
    }

    std::string m_Path;
    std::string m_Executable;
    std::string m_Reason;
};

class SuiteBoundary : public testing::EmptyTestEventListener
{
    void OnTestSuiteStart(const testing::TestSuite&) override
    {
        if (m_Started++ > 0)
            ResetBetweenTestSuites();
    }

    int m_Started = 0;
};

std::string ExecutableName(const char* argv0)
{
    const char* slash = std::strrchr(argv0, '/');
    return slash != nullptr ? slash + 1 : argv0;
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
#ifdef QUARN_TSAN
    testing::UnitTest::GetInstance()->listeners().Append(new FailureNote);
#endif
    if (&ResetBetweenTestSuites != nullptr)
        testing::UnitTest::GetInstance()->listeners().Append(new SuiteBoundary);
    const char* skipLog = std::getenv("QUARN_SKIP_LOG");
    if (skipLog != nullptr && skipLog[0] != '\0')
        testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(skipLog, ExecutableName(argc > 0 ? argv[0] : "test")));
    int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return kEverySkippedExitCode;
    return result;
}
