#pragma once

// The networking services' stand-in (Tools/NetworkServices) for tests:
// started on 127.0.0.1 on a port of the system's with a deadline of its own,
// its standard input a pipe for commands, killed at the end if it lingers.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/Tests/MemoryPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ServicesStandIn
{
// A UDP port that is bound and answers nothing.
class SilentPort
{
public:
    SilentPort()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_Socket); }
    std::uint16_t Port() const { return m_Port; }

private:
    int m_Socket = -1;
    std::uint16_t m_Port = 0;
};
// The stand-in, its standard input a pipe for commands, killed at the end.
class StandIn
{
public:
    explicit StandIn(std::vector<std::string> options)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        std::vector<std::string> args = { QUARN_BUILD_DIR "/tests/quarn-network-services", "--seconds", "30" };
        args.insert(args.end(), options.begin(), options.end());
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_Input = in[1];
        // "port N", or nothing when it could not start.
        FILE* output = fdopen(out[0], "r");
        unsigned port = 0;
        if (output != nullptr && fscanf(output, "port %u", &port) == 1)
            m_Port = static_cast<std::uint16_t>(port);
        if (output != nullptr)
            fclose(output);
    }
    ~StandIn()
    {
        if (m_Input >= 0)
            close(m_Input);
        if (m_Pid <= 0)
            return;
        for (int i = 0; i < 200; ++i)
        {
            if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid)
                return;
            usleep(10000);
        }
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        if (write(m_Input, text.data(), text.size()) < 0)
            ADD_FAILURE() << "the stand-in is gone";
    }
    NetKit::SystemAddress Address() const { return ManagerTest::Address("127.0.0.1", m_Port); }
    std::uint16_t Port() const { return m_Port; }

private:
    pid_t m_Pid = -1;
    int m_Input = -1;
    std::uint16_t m_Port = 0;
};

} // namespace ServicesStandIn
