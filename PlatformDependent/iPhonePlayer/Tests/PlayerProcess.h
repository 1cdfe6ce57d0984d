#pragma once

// Runs the built player as its own process from a bundle folder of the test's
// making (the player finds its data beside its executable), with the
// platform's environment settings, and collects what it printed and how it
// ended.

#include "cmake/ScratchFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

struct PlayerRun
{
    bool started = false;
    bool timedOut = false;
    // The exit code, or -1 when the player did not exit normally.
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// A bundle folder: the built player and an empty "Data" folder, removed again
// with the object.
class TestBundle
{
public:
    TestBundle()
        : m_Scratch("bundle")
        , m_Folder(m_Scratch.Path())
    {
        std::error_code error;
        std::filesystem::create_directories(m_Folder / "Data", error);
        const std::filesystem::path player = std::filesystem::path(QUARN_BUILD_DIR) / "bundle" / "quarn-player";
        std::filesystem::create_hard_link(player, GetPlayer(), error);
        if (error)
            std::filesystem::copy_file(player, GetPlayer(), error);
        m_Ready = !error;
    }

    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    bool IsReady() const { return m_Ready; }
    std::filesystem::path GetFolder() const { return m_Folder; }
    std::filesystem::path GetData() const { return m_Folder / "Data"; }
    std::filesystem::path GetPlayer() const { return m_Folder / "quarn-player"; }

    // Copies the tool-built Data folder's files (and its Managed folder) here.
    bool CopyBuiltData()
    {
        std::error_code error;
        std::filesystem::copy(QUARN_DATA_DIR, GetData(), std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
        return !error;
    }

private:
    ScratchFolder m_Scratch;
    std::filesystem::path m_Folder;
    bool m_Ready = false;
};

// Sees the running player's process and what it printed so far, after each
// piece of its output: a test can act on the player from outside.
using PlayerWatch = std::function<void(pid_t, const PlayerRun&)>;

// RunPlayerProcess with `watch` told of every piece of output.
inline PlayerRun RunWatchedPlayerProcess(const std::filesystem::path& program, const std::map<std::string, std::string>& environment, double timeoutSeconds,
    const PlayerWatch& watch)
{
    PlayerRun run;
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0)
        return run;
    if (::pipe(errPipe) != 0)
    {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return run;
    }
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("QUARN_", 0) != 0 && environment.count(name) == 0)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string path = program.string();
    // The bundle is the working folder too, so whatever the player leaves
    // behind (a crash report of the managed runtime) stays inside it.
    const std::string folder = program.parent_path().string();
    char* argv[] = { const_cast<char*>(path.c_str()), nullptr };

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0)
    {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return run;
    }
    run.started = true;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* sinks[2] = { &run.out, &run.err };
    int open = 2;
    while (open > 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 && !run.timedOut)
        {
            // A player that outlives its bound is ended as a crash ends it:
            // its crash handler logs the native stack of the thread that
            // takes the signal (the main thread), which shows where it hung.
            run.timedOut = true;
            ::kill(pid, SIGABRT);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            continue;
        }
        if (left <= 0)
        {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (count > 0)
            {
                sinks[i]->append(buffer, static_cast<size_t>(count));
                if (watch)
                    watch(pid, run);
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (pollfd& fd : fds)
    {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

// Runs `program` in its own folder with the given environment additions (the test's own
// environment otherwise, less DISPLAY unless given) until it ends or
// `timeoutSeconds` have passed; a player still running then is ended by
// SIGABRT (its output then ends with the native stack of its main thread)
// and killed if it is still there five seconds later.
inline PlayerRun RunPlayerProcess(const std::filesystem::path& program, const std::map<std::string, std::string>& environment, double timeoutSeconds = 60.0)
{
    return RunWatchedPlayerProcess(program, environment, timeoutSeconds, {});
}
