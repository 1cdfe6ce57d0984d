#pragma once

// A second run of this test program as another player on 127.0.0.1: the
// test named by the filter runs in it with QUARN_NETWORK_PEER set to the
// role and its arguments. What it writes on lines that begin with "peer: "
// is read here; its standard input takes commands, one a line, and closing
// it asks it to end. It ends by itself at its own deadline and is killed if
// it lingers after this object.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace NetworkScripting
{
class PeerProcess
{
public:
    PeerProcess(const std::string& testFilter, const std::string& role)
    {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> arguments = { self, "--gtest_filter=" + testFilter };
        std::vector<std::string> environment = { "QUARN_NETWORK_PEER=" + role };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("QUARN_NETWORK_PEER=", 0) != 0)
                environment.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_Pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_Input = input[1];
        m_Output = output[0];
        fcntl(m_Output, F_SETFL, fcntl(m_Output, F_GETFL) | O_NONBLOCK);
    }
    ~PeerProcess()
    {
        if (m_Input >= 0)
            close(m_Input);
        if (m_Pid > 0)
        {
            for (int i = 0; i < 1000 && !HasEnded(); ++i)
                usleep(10000);
            if (!HasEnded())
            {
                kill(m_Pid, SIGKILL);
                waitpid(m_Pid, nullptr, 0);
            }
        }
        if (m_Output >= 0)
            close(m_Output);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool IsRunning() const { return m_Pid > 0; }
    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (m_Input < 0 || write(m_Input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "the peer process does not take commands";
    }
    // Every "peer: " line so far, without the prefix; reads what is waiting.
    const std::vector<std::string>& Lines()
    {
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(m_Output, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_Pending.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = m_Pending.find('\n')) != std::string::npos;)
        {
            const std::string line = m_Pending.substr(0, end);
            m_Pending.erase(0, end + 1);
            if (line.rfind("peer: ", 0) == 0)
                m_Lines.push_back(line.substr(6));
        }
        return m_Lines;
    }
    bool HasLine(const std::string& line)
    {
        const std::vector<std::string>& lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The text after prefix on the first line that starts with it, or "".
    std::string Value(const std::string& prefix)
    {
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        return std::string();
    }
    // Closes its input and waits for its end; its exit status, -1 when it
    // had to be killed at the deadline.
    int Finish(int deadlineMs = 10000)
    {
        if (m_Input >= 0)
            close(m_Input);
        m_Input = -1;
        for (int waited = 0; waited < deadlineMs && !HasEnded(); waited += 10)
            usleep(10000);
        if (!HasEnded())
            return -1;
        Lines();
        return WIFEXITED(m_Status) ? WEXITSTATUS(m_Status) : -1;
    }

private:
    bool HasEnded()
    {
        if (m_Ended)
            return true;
        if (m_Pid > 0 && waitpid(m_Pid, &m_Status, WNOHANG) == m_Pid)
            m_Ended = true;
        return m_Ended;
    }

    pid_t m_Pid = -1;
    int m_Input = -1;
    int m_Output = -1;
    int m_Status = 0;
    bool m_Ended = false;
    std::string m_Pending;
    std::vector<std::string> m_Lines;
};

// In the peer process: its role and arguments (QUARN_NETWORK_PEER), or ""
// in the test run itself.
inline std::string PeerRole()
{
    const char* role = std::getenv("QUARN_NETWORK_PEER");
    return role != nullptr ? role : "";
}

// In the peer process: a line for the test that started it.
inline void TellTest(const std::string& line)
{
    std::printf("peer: %s\n", line.c_str());
    std::fflush(stdout);
}

// In the peer process: the commands that arrived on its input since the last
// call; ended is set once the input closed.
inline std::vector<std::string> TakeCommands(bool& ended)
{
    static std::string pending;
    std::vector<std::string> commands;
    pollfd wait{ 0, POLLIN, 0 };
    while (poll(&wait, 1, 0) > 0)
    {
        char buffer[256];
        const ssize_t n = read(0, buffer, sizeof(buffer));
        if (n <= 0)
        {
            ended = true;
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;)
    {
        commands.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return commands;
}
} // namespace NetworkScripting
