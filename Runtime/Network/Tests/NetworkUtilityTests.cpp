// The ping and the address list run in network namespaces of their own
// (unshare -n, which needs root): each case sets its namespace up with a
// shell line, then runs this test program again inside it to probe.

#include "Runtime/Network/NetworkUtility.h"
#include "cmake/ShellWord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    return path;
}

// Runs the probe named kind inside a fresh namespace after setup; its output
// (stdout and stderr), or empty when namespaces cannot be had here.
std::string RunInNamespace(const std::string& setup, const char* kind)
{
    // The inner line is one word of the outer, and the program one word of the inner.
    const std::string inner = setup + " && QUARN_NETWORK_PROBE=" + kind + " exec " + ShellWord(SelfPath()) + " --gtest_filter=NetworkUtilityProbe.Run";
    const std::string command = "timeout 30 unshare -n sh -c " + ShellWord(inner) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    std::string out;
    std::array<char, 512> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

bool CanUnshare()
{
    return getuid() == 0 && system("unshare -n true >/dev/null 2>&1") == 0;
}

const char* kOpenPing = "ip link set lo up && echo \"0 2147483647\" > /proc/sys/net/ipv4/ping_group_range";
} // namespace

// The half that runs inside a namespace; does nothing when run plainly.
TEST(NetworkUtilityProbe, Run)
{
    const char* kind = std::getenv("QUARN_NETWORK_PROBE");
    if (kind == nullptr)
        return;
    if (std::strcmp(kind, "ping") == 0)
    {
        PingTime* ping = new PingTime("127.0.0.1");
        ping->Retain();
        PingThread(ping);
        std::printf("PROBE time=%d done=%d\n", ping->GetTime() >= 0 ? 1 : ping->GetTime(), ping->GetIsDone() ? 1 : 0);
        ping->Release();
    }
    else
    {
        char addresses[kMaxLocalIPAddresses][kLocalIPAddressLength];
        const int count = GetLocalIPAddresses(addresses);
        std::printf("PROBE count=%d", count);
        for (int i = 0; i < count; ++i)
            std::printf(" %s", addresses[i]);
        std::printf("\n");
    }
    std::fflush(stdout);
}

TEST(NetworkUtility, PingInItsOwnNamespace)
{
    if (!CanUnshare())
        GTEST_SKIP() << "network namespaces need root";
    struct Case
    {
        const char* name;
        std::string setup;
        const char* expected;
        const char* alsoPrinted;
    };
    const Case cases[] = {
        { "loopback answers", kOpenPing, "PROBE time=1 done=1", nullptr },
        { "echo ignored: time-out", std::string(kOpenPing) + " && echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all",
          "PROBE time=-1 done=1", "Ping: Error receiving ICMP packet response. Possibly a timeout." },
        { "ping sockets closed by default", "ip link set lo up && echo \"1 0\" > /proc/sys/net/ipv4/ping_group_range",
          "PROBE time=-1 done=0", "Ping: Error creating socket: Permission denied" },
    };
    for (const Case& c : cases)
    {
        const std::string out = RunInNamespace(c.setup, "ping");
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << "\n" << out;
        if (c.alsoPrinted != nullptr)
        {
            EXPECT_NE(out.find(c.alsoPrinted), std::string::npos) << c.name << "\n" << out;
        }
    }
}

TEST(NetworkUtility, LocalAddressesLeaveLoopbackOutAndStopAtTen)
{
    if (!CanUnshare())
        GTEST_SKIP() << "network namespaces need root";
    EXPECT_NE(RunInNamespace("ip link set lo up", "addresses").find("PROBE count=0\n"), std::string::npos);
    std::string twelve = "ip link set lo up";
    for (int i = 1; i <= 12; ++i)
        twelve += " && ip addr add 10.9.0." + std::to_string(i) + "/32 dev lo";
    const std::string out = RunInNamespace(twelve, "addresses");
    EXPECT_NE(out.find("PROBE count=10 10.9.0.1 10.9.0.2 10.9.0.3 10.9.0.4 10.9.0.5 10.9.0.6 10.9.0.7 10.9.0.8 "
                       "10.9.0.9 10.9.0.10\n"),
              std::string::npos)
        << out;
}

TEST(NetworkUtility, ChecksumOfTheRfcExampleAndOfAnEchoRequest)
{
    const unsigned char rfc[] = { 0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7 };
    const unsigned short sum = IcmpChecksum(rfc, sizeof(rfc));
    unsigned char stored[2];
    std::memcpy(stored, &sum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);
    // A packet with its checksum in place sums to zero; an odd tail counts as
    // a word padded with zero.
    unsigned char echo[64] = { 8 };
    std::memset(echo + 8, 'X', 55);
    const unsigned short c = IcmpChecksum(echo, sizeof(echo));
    std::memcpy(echo + 2, &c, 2);
    EXPECT_EQ(IcmpChecksum(echo, sizeof(echo)), 0);
    const unsigned char odd[] = { 0x01 };
    const unsigned char padded[] = { 0x01, 0x00 };
    EXPECT_EQ(IcmpChecksum(odd, 1), IcmpChecksum(padded, 2));
}

TEST(NetworkUtility, PingWithoutAnAddressEndsAtOnce)
{
    PingTime* ping = new PingTime("");
    ping->Retain();
    PingThread(ping);
    EXPECT_FALSE(ping->GetIsDone());
    EXPECT_EQ(ping->GetTime(), -1);
    ping->Release();
}
