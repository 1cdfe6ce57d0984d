// Multiplayer between two player processes: this test and a second run of
// this executable in peer mode meet at a rendezvous port, exchange messages
// both ways and part.

#include "External/StorePlugins/MultiplayerBridge.h"
#include "External/StorePlugins/StorePlugins.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace multiplayertest
{
struct Message
{
    std::string object;
    std::string method;
    std::string argument;
};

std::mutex gMutex;
std::condition_variable gMultiplayerArrived;
std::vector<Message> gMultiplayerMessages;
int gMultiplayerPauses = 0;

void Capture(const char* object, const char* method, const char* argument)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gMultiplayerMessages.push_back({ object, method, argument ? argument : "" });
    gMultiplayerArrived.notify_all();
}

void Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gMultiplayerPauses += pause ? 1 : -1;
}

void Ignore(const char*)
{
}

// Waits until a message with method (and argument, when given) arrives, at
// most seconds; takes it and every earlier one. The taken ones, or empty.
std::vector<Message> WaitFor(const std::string& method, double seconds, const std::string* argument = nullptr)
{
    std::unique_lock<std::mutex> lock(gMutex);
    std::vector<Message> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        for (size_t i = 0; i < gMultiplayerMessages.size(); ++i)
        {
            if (gMultiplayerMessages[i].method == method && (argument == nullptr || gMultiplayerMessages[i].argument == *argument))
            {
                taken.assign(gMultiplayerMessages.begin(), gMultiplayerMessages.begin() + static_cast<long>(i) + 1);
                gMultiplayerMessages.erase(gMultiplayerMessages.begin(), gMultiplayerMessages.begin() + static_cast<long>(i) + 1);
                return taken;
            }
        }
        if (gMultiplayerArrived.wait_until(lock, deadline) == std::cv_status::timeout)
            return {};
    }
}

std::vector<std::string> Methods(const std::vector<Message>& messages)
{
    std::vector<std::string> methods;
    for (const Message& message : messages)
        methods.push_back(message.method);
    return methods;
}

std::string Take(char* text)
{
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

int FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A signed-in local player of its own, the rendezvous port and the wait.
void Configure(const std::string& playerId, int port, double waitSeconds)
{
    static const StorePluginHooks kHooks = { &Capture, &Pause, &Ignore };
    SetStorePluginHooks(&kHooks);
    const std::string state = TestScratchFolder() / "scoreboard.json";
    nlohmann::json settings = { { "enabled", true },
                                { "localPlayer", { { "playerId", playerId }, { "alias", playerId } } },
                                { "multiplayer", { { "rendezvousPort", port }, { "waitSeconds", waitSeconds } } } };
    ConfigureScoreboardService(settings, "4.1", state);
    QuarnScoreboardSignIn(1);
    WaitForStorePluginRequests(10.0);
    std::filesystem::remove(state);
    std::lock_guard<std::mutex> lock(gMutex);
    gMultiplayerMessages.clear();
}

void Reset()
{
    ConfigureScoreboardService(nlohmann::json(), "4.1", "");
    SetStorePluginHooks(nullptr);
}

pid_t SpawnPeer(int port)
{
    std::vector<std::string> arguments = { "/proc/self/exe", "--gtest_filter=MultiplayerPeer.AnswersAndLeaves" };
    std::vector<std::string> environment = { "QUARN_MULTIPLAYER_PEER_PORT=" + std::to_string(port) };
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}
} // namespace multiplayertest

using namespace multiplayertest;

// The second player: joins the match, answers each "Say" with "Heard", and
// leaves when told to or when the other player leaves. Runs only when the
// test below starts it.
TEST(MultiplayerPeer, AnswersAndLeaves)
{
    const char* port = std::getenv("QUARN_MULTIPLAYER_PEER_PORT");
    if (port == nullptr)
        GTEST_SKIP() << "run by MultiplayerTest.TwoProcessesMeetTalkAndPart";
    Configure("G:peer", std::atoi(port), 20.0);
    _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(2, 2);
    ASSERT_FALSE(WaitFor("findMatchProgramaticallyFinishedWithExpectedPlayerCount", 20.0).empty());
    for (;;)
    {
        std::vector<Message> got = WaitFor("Say", 0.5);
        if (!got.empty())
        {
            const Message& said = got.back();
            EXPECT_EQ(said.object, "Listener");
            EXPECT_EQ(Take(_gameCenterMultiplayerSendMessageToAllPeers("Echo", "Heard", (said.argument + " back").c_str(), 1)), "");
        }
        std::lock_guard<std::mutex> lock(gMutex);
        bool gone = false;
        for (const Message& message : gMultiplayerMessages)
            gone = gone || message.method == "playerDidDisconnectFromMatch";
        if (gone)
            break;
    }
    EXPECT_EQ(Take(_gameCenterGetAllConnectedPlayerIds()), "");
    _gameCenterMultiplayerDisconnectFromMatch();
    Reset();
}

TEST(MultiplayerTest, TwoProcessesMeetTalkAndPart)
{
    const int port = FreeUdpPort();
    Configure("G:host", port, 20.0);
    EXPECT_EQ(Take(_gameCenterGetAllConnectedPlayerIds()), "") << "no match yet";
    EXPECT_EQ(Take(_gameCenterMultiplayerSendMessageToAllPeers("A", "B", "C", 1)), "There is no current match");
    const pid_t peer = SpawnPeer(port);
    ASSERT_GT(peer, 0);

    // The matchmaker screen pauses the player until the match is found.
    _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(2, 2);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        EXPECT_EQ(gMultiplayerPauses, 1);
    }
    std::vector<Message> found = WaitFor("playerDidConnectToMatch", 20.0);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(Methods(found), (std::vector<std::string> { "matchmakerFoundMatchWithExpectedPlayerCount", "playerDidConnectToMatch" }));
    EXPECT_EQ(found[0].argument, "0");
    EXPECT_EQ(found[1].argument, "G:peer");
    {
        std::lock_guard<std::mutex> lock(gMutex);
        EXPECT_EQ(gMultiplayerPauses, 0) << "the match closes the screen";
    }
    EXPECT_EQ(Take(_gameCenterGetAllConnectedPlayerIds()), "G:peer");

    // Both ways, reliably and not, to the named object and method; text of
    // any kind arrives as it was sent.
    const std::string cases[] = { "hello", "", "caf\xc3\xa9, \"quoted\"\n" };
    for (const std::string& text : cases)
    {
        EXPECT_EQ(Take(_gameCenterMultiplayerSendMessageToPeers("G:peer", "Listener", "Say", text.c_str(), 1)), "");
        const std::string back = text + " back";
        std::vector<Message> heard = WaitFor("Heard", 10.0, &back);
        ASSERT_FALSE(heard.empty()) << text;
        EXPECT_EQ(heard.back().object, "Echo");
    }
    EXPECT_EQ(Take(_gameCenterMultiplayerSendMessageToAllPeers("Listener", "Say", "loose", 0)), "");
    const std::string looseBack = "loose back";
    EXPECT_FALSE(WaitFor("Heard", 10.0, &looseBack).empty());

    // A body of another type, or too short for a type, is dropped.
    const unsigned char typeTwo[] = { 0, 0, 0, 2, 0, 0, 0, 1, 'X', 0, 0, 0, 3, 'S', 'a', 'y', 0, 0, 0, 0 };
    const unsigned char tooShort[] = { 0, 0, 0 };
    QuarnMultiplayerSendRaw(typeTwo, sizeof(typeTwo));
    QuarnMultiplayerSendRaw(tooShort, sizeof(tooShort));

    // Leaving reports every player, and the peer leaves too.
    _gameCenterMultiplayerDisconnectFromMatch();
    std::vector<Message> left = WaitFor("playerDidDisconnectFromMatch", 5.0);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back().argument, "G:peer");
    EXPECT_EQ(Take(_gameCenterGetAllConnectedPlayerIds()), "");
    int status = -1;
    waitpid(peer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer ran clean: " << status;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (const Message& message : gMultiplayerMessages)
            EXPECT_NE(message.object, "X") << "a type-2 packet was delivered";
    }
    Reset();
}

TEST(MultiplayerTest, NobodyAtTheRendezvousFailsClearly)
{
    const int port = FreeUdpPort();
    Configure("G:alone", port, 0.3);
    _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(2, 4);
    std::vector<Message> failed = WaitFor("findMatchProgramaticallyFailed", 5.0);
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().argument, "Nobody else came to the rendezvous on port " + std::to_string(port) + " within 0.3 seconds");

    // The matchmaker screen closes as cancelled after the wait.
    _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(2, 2);
    EXPECT_FALSE(WaitFor("matchmakerWasCancelled", 5.0).empty());
    {
        std::lock_guard<std::mutex> lock(gMutex);
        EXPECT_EQ(gMultiplayerPauses, 0);
    }

    // The rendezvous was given up with the wait: nobody is looking.
    _gameCenterMultiplayerFindAllActivity();
    std::vector<Message> activity = WaitFor("findAllActivityFinished", 5.0);
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity.back().argument, "0");

    // Without a rendezvous port, or signed out, it fails at once.
    Configure("G:alone", 0, 0.3);
    _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(2, 2);
    failed = WaitFor("findMatchProgramaticallyFailed", 5.0);
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().argument, "No rendezvous port is set for multiplayer");
    QuarnScoreboardSignIn(0);
    WaitForStorePluginRequests(10.0);
    _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(2, 2);
    failed = WaitFor("findMatchProgramaticallyFailed", 5.0);
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().argument, "The local player is not authenticated");
    Reset();
}

namespace multiplayertest
{
// The child: a player that still looks for a match as its process exits,
// ended by the plug-ins' end as the player's clean-up ends them (endFirst)
// or by nothing, as a tool or a failed start exits. Exits 0 when the
// rendezvous port it held is free again after the end.
[[noreturn]] void ExitWhileLookingForAMatch(bool endFirst)
{
    const int port = FreeUdpPort();
    Configure("G:leaving", port, 30.0);
    _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(2, 4);
    _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(2, 2);
    int result = 0;
    if (endFirst)
    {
        EndStorePluginRequests();
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            result = 3;
        close(probe);
    }
    // The child's test never ends, so its folder goes before the exit.
    std::error_code error;
    std::filesystem::remove_all(TestScratchFolder().Path(), error);
    std::exit(result);
}
} // namespace multiplayertest

// A match being looked for, or played, has a thread of its own that posts
// answers to the player: whatever way the process ends, that thread ends
// before the exit destroys what it uses, and never takes the process down.
TEST(MultiplayerTest, AnExitWhileLookingForAMatchEndsItsThreadFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileLookingForAMatch(false), testing::ExitedWithCode(0), "") << "exit with nothing ended before it";
    EXPECT_EXIT(ExitWhileLookingForAMatch(true), testing::ExitedWithCode(0), "") << "the player's end of the plug-ins, then the exit";
}

TEST(MultiplayerTest, VoiceChannelsAreLookedUpByNameAndCarryNoAudio)
{
    Configure("G:voice", FreeUdpPort(), 0.3);
    EXPECT_EQ(_gameCenterMultiplayerIsVOIPAllowed(), 0);
    _gameCenterMultiplayerEnableVoiceChat(1);
    _gameCenterMultiplayerAddAndStartVoiceChatChannel("team");
    EXPECT_EQ(Take(QuarnMultiplayerVoiceChannels()), "") << "no match, no channel";
    _gameCenterMultiplayerStartVoiceChat("never-added", 1);
    _gameCenterMultiplayerEnableMicrophone("never-added", 1);
    _gameCenterMultiplayerSetMute("never-added", "G:x", 1);
    EXPECT_EQ(Take(QuarnMultiplayerVoiceChannels()), "");
    _gameCenterMultiplayerEnableVoiceChat(0);
    Reset();
}
