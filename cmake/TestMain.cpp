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
//
// Every test process gets a temporary folder of its own (TMPDIR, which the
// processes it starts inherit), removed as it ends; what a test writes there
// outside a scratch folder of its own (cmake/ScratchFolder.h) fails the
// process, named, so a test that leaves files behind fails where it runs.
#include "cmake/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A program whose suites may run one after another in one process (a CI
// entry runs the whole program so, in order and shuffled) defines this: it
// runs before every suite but the first, and leaves the process's shared
// state (the engine's) as a new process has it, as the suites are written to
// find it. Programs that keep no such state leave it undefined.
void ResetBetweenTestSuites() __attribute__((weak));

#ifdef QUARN_TSAN
void NoteThreadCheckerTestFailure();
void NoteThreadCheckerSkipLine(const char* executable, const char* test);
void NoteThreadCheckerTemporaryFolder(const char* path);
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

// One line per skipped test: the CTest entry that runs it (QUARN_TEST_ENTRY,
// empty outside CTest), a tab, "<executable>:<Suite.Test>", a tab, the reason
// on one line. Each line is one write to a file opened for appending, so the
// lines of the processes CTest runs side by side do not mix.
class SkipLog : public testing::EmptyTestEventListener
{
public:
    SkipLog(const char* path, std::string executable)
        : m_Path(path)
        , m_Executable(std::move(executable))
    {
        const char* entry = std::getenv("QUARN_TEST_ENTRY");
        m_Entry = entry != nullptr ? entry : "";
    }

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
        const std::string line = m_Entry + "\t" + m_Executable + ":" + test.test_suite_name() + "." + test.name() + "\t" + reason + "\n";
        const int file = ::open(m_Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0)
            return;
        const ssize_t written = ::write(file, line.data(), line.size());
        (void)written;
        ::close(file);
    }

    std::string m_Path;
    std::string m_Entry;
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

// The folders TestScratchFolder() hands out: the running test's, the running
// suite's and the process's, each made when first asked for.
class ScratchFolders
{
public:
    // Never destroyed: the process's folder goes at the process's very end
    // (EndTemporaryFolder), after every static object.
    static ScratchFolders& Get()
    {
        static ScratchFolders* const folders = new ScratchFolders;
        return *folders;
    }

    const ScratchFolder& ForNow()
    {
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::unique_ptr<ScratchFolder>& folder =
            unit.current_test_info() != nullptr ? m_Test : unit.current_test_suite() != nullptr ? m_Suite
                                                                                                : m_Process;
        if (!folder)
            folder = std::make_unique<ScratchFolder>();
        return *folder;
    }

    void EndTest() { Drop(m_Test); }
    void EndSuite() { Drop(m_Suite); }
    void EndProcess() { Drop(m_Process); }

private:
    void Drop(std::unique_ptr<ScratchFolder>& folder)
    {
        std::unique_ptr<ScratchFolder> ending;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            ending = std::move(folder);
        }
    }

    std::mutex m_Mutex;
    std::unique_ptr<ScratchFolder> m_Test;
    std::unique_ptr<ScratchFolder> m_Suite;
    std::unique_ptr<ScratchFolder> m_Process;
};

// GoogleTest tells its listeners of a test's end after the test's fixture is
// gone, so the fixture's own clean-up still finds its files.
class ScratchFolderEnds : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo&) override { ScratchFolders::Get().EndTest(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { ScratchFolders::Get().EndSuite(); }
};

// A test that sets a variable of the process's environment (the XDG
// folders into its own scratch folder, a settings file's path) would hand it
// to every later test of the process where a program's suites run one after
// another in one process: a later test then writes into a folder that is
// gone. Each test gets the environment back as its suite had it, and each
// suite as the process had it before the suite's set-up.
class EnvironmentKept : public testing::EmptyTestEventListener
{
    using Variables = std::map<std::string, std::string>;

    void OnTestSuiteStart(const testing::TestSuite&) override { m_Suite = Now(); }
    void OnTestStart(const testing::TestInfo&) override { m_Test = Now(); }
    void OnTestEnd(const testing::TestInfo&) override { Restore(m_Test); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { Restore(m_Suite); }

    static Variables Now()
    {
        Variables variables;
        for (char** each = environ; *each != nullptr; ++each)
        {
            const char* equals = std::strchr(*each, '=');
            if (equals != nullptr)
                variables.emplace(std::string(*each, static_cast<size_t>(equals - *each)), equals + 1);
        }
        return variables;
    }

    static void Restore(const Variables& kept)
    {
        const Variables now = Now();
        for (const auto& [name, value] : now)
        {
            if (kept.count(name) == 0)
                ::unsetenv(name.c_str());
        }
        for (const auto& [name, value] : kept)
        {
            const auto found = now.find(name);
            if (found == now.end() || found->second != value)
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    Variables m_Suite;
    Variables m_Test;
};

// What is in a folder, a name a line, folders marked with a slash.
std::vector<std::string> FolderContents(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(entry->d_type == DT_DIR ? name + "/" : name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}
}

const ScratchFolder& TestScratchFolder()
{
    return ScratchFolders::Get().ForNow();
}

namespace
{
// The process's temporary folder (TMPDIR), checked and removed at its very
// end: after the objects of the tests' own that live until then (a function's
// static scratch folder, a suite's shared certificates) are gone.
ScratchFolder* gTemporaryFolder = nullptr;
pid_t gTemporaryFolderOwner = 0;
std::string gExecutable;

// A death test's child started as a process of its own runs the statement
// of its parent's test, ends without the end of a process (_exit), and
// writes into its parent's temporary folder, which the parent checks.
bool IsDeathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

void EndTemporaryFolder()
{
    // A death test's child forked from this process, ending through exit().
    if (gTemporaryFolder == nullptr || ::getpid() != gTemporaryFolderOwner)
        return;
    ScratchFolders::Get().EndProcess();
    const std::vector<std::string> left = FolderContents(gTemporaryFolder->Path());
    const std::string path = gTemporaryFolder->Path();
    delete gTemporaryFolder;
    if (left.empty())
        return;
    std::string names;
    for (const std::string& name : left)
        names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr,
                 "%s left %zu files or folders in its temporary folder (%s, now removed): %s. A test writes into a scratch "
                 "folder of its own (cmake/ScratchFolder.h), which goes with it.\n",
                 gExecutable.c_str(), left.size(), path.c_str(), names.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}
}

int main(int argc, char** argv)
{
    gExecutable = ExecutableName(argc > 0 ? argv[0] : "test");
    if (!IsDeathTestChild(argc, argv))
    {
        gTemporaryFolder = new ScratchFolder(gExecutable.rfind("quarn-", 0) == 0 ? gExecutable.substr(6) : gExecutable);
        gTemporaryFolderOwner = ::getpid();
        ::setenv("TMPDIR", gTemporaryFolder->Path().c_str(), 1);
        std::atexit(&EndTemporaryFolder);
#ifdef QUARN_TSAN
        NoteThreadCheckerTemporaryFolder(gTemporaryFolder->Path().c_str());
#endif
    }
    testing::InitGoogleMock(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ScratchFolderEnds);
    listeners.Append(new EnvironmentKept);
#ifdef QUARN_TSAN
    listeners.Append(new FailureNote);
#endif
    if (&ResetBetweenTestSuites != nullptr)
        testing::UnitTest::GetInstance()->listeners().Append(new SuiteBoundary);
    const char* skipLog = std::getenv("QUARN_SKIP_LOG");
    if (skipLog != nullptr && skipLog[0] != '\0')
        listeners.Append(new SkipLog(skipLog, gExecutable));
    int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return kEverySkippedExitCode;
    return result;
}
