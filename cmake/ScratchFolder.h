#pragma once

// The one way a test, a benchmark or a fuzz entry gets a folder to write in
// outside the build tree. A ScratchFolder is made afresh under the temporary
// folder (TMPDIR, else /tmp) as "quarn-<label>-XXXXXX", so no run sees what
// another left or wrote at the same time, and it is removed with everything
// in it when the object goes: also when a failed assertion ends the test
// early. Nothing else in a test names /tmp or the temporary folder.
//
// A GoogleTest test that only needs somewhere to put files takes
// TestScratchFolder(), which the shared test entry (cmake/TestMain.cpp)
// removes as the test ends. That entry also gives each test process a
// temporary folder of its own (TMPDIR, which the processes it starts
// inherit), and fails a process that leaves anything in it; `make test`
// points TMPDIR at a folder of the run's own and fails the run when anything
// is left there.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& label = "test")
    {
        std::string pattern = (Root() / ("quarn-" + label + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            // A test given "" would write into the file system's root.
            std::fprintf(stderr, "Could not make a scratch folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::abort();
        }
        m_Path = pattern;
        m_Owner = ::getpid();
    }
    ~ScratchFolder() { Remove(); }

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&& other) noexcept
        : m_Path(std::exchange(other.m_Path, std::string()))
        , m_Owner(other.m_Owner)
    {
    }
    ScratchFolder& operator=(ScratchFolder&& other) noexcept
    {
        if (this != &other)
        {
            Remove();
            m_Path = std::exchange(other.m_Path, std::string());
            m_Owner = other.m_Owner;
        }
        return *this;
    }

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& relative) const { return m_Path + "/" + relative; }

    // Writes the bytes to the relative path, making its folders; the path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path path = std::filesystem::path(m_Path) / relative;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }

    // The temporary folder scratch folders are made in.
    static std::filesystem::path Root()
    {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::path("/tmp") : root;
    }

private:
    void Remove()
    {
        // A process forked from the owner (a death test's) that ends through
        // exit() runs the owner's destructors too; the folder is not its own.
        if (m_Path.empty() || ::getpid() != m_Owner)
            return;
        std::error_code error;
        // A test may leave a folder it cannot enter or empty (a test of
        // refused permissions); give the folders back to their owner first.
        for (auto entry = std::filesystem::recursive_directory_iterator(m_Path, std::filesystem::directory_options::skip_permission_denied, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        {
            if (entry->is_directory(error) && !entry->is_symlink(error))
                ::chmod(entry->path().c_str(), S_IRWXU);
        }
        ::chmod(m_Path.c_str(), S_IRWXU);
        std::filesystem::remove_all(m_Path, error);
        m_Path.clear();
    }

    std::string m_Path;
    pid_t m_Owner = 0;
};

// The folder of the GoogleTest test now running, made at its first use and
// removed as the test ends, whether it passed, failed or skipped. Asked
// during a test suite's set-up or tear-down, the suite's, removed as the
// suite ends; asked outside any suite (a global environment), the process's,
// removed as its tests end. Defined by the shared test entry.
const ScratchFolder& TestScratchFolder();
