// The scoreboard's multiplayer between player processes of one machine. Players
// meet at a loopback UDP rendezvous port: the first one to bind it holds the
// rendezvous, the others send it their identifier from their own peer socket,
// and once enough have come the holder sends everyone the match (identifiers
// and ports). Peers then exchange datagrams directly:
//
//   'J' u32 min, u32 max, string id     join, to the rendezvous (resent)
//   'M' u32 n, n x (string id, u32 port) the match, from the holder
//   'D' u32 seq, body                   reliable data; answered 'A' u32 seq
//   'U' body                            unreliable data
//   'B'                                 the sender left the match
//
// Integers are big-endian, strings a u32 length and UTF-8 bytes. A body is
// the peer packet: a u32 type (always 1) and the object, method and argument
// strings. Reliable data is resent until acknowledged; a peer that never
// acknowledges fails the match's connection. Datagrams from addresses outside
// the match are dropped.

#include "External/StorePlugins/MultiplayerBridge.h"
#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace storeplugins;

namespace
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Runs at most one installed session at a time, held in gSession, from looking for players through
// the match to its end. StartMatchmaking opens the sockets and starts a thread in Run, which reads
// datagrams, hands them to OnPeerDatagram or OnRendezvousDatagram, and calls Tick for whatever
// depends on time. The exported calls and that thread share gSession, gSettings and the session's
// contents under gMultiplayerMutex. Handlers collect their answers under the lock and Run posts
// them after releasing it. A session must be taken out of gSession under the lock but destroyed
// outside it, because destruction joins the thread.
const char* const kMultiplayerReceiver = "GameCenterMultiplayerManager";
const char* const kNoMatch = "There is no current match";
const char* const kMultiplayerNotAuthenticated = "The local player is not authenticated";
const uint32_t kPeerPacketType = 1;
const double kResendSeconds = 0.2;
// The first send counts as a try, so a message goes out at most 25 times at 0.2 second steps and
// is given up about 5 seconds after the first send.
const int kResendTries = 25;
const double kJoinResendSeconds = 0.25;

// Port 0 means that no rendezvous is configured; StartMatchmaking then reports failure without
// looking for anyone.
struct Settings
{
    int rendezvousPort = 0;
    double waitSeconds = 10.0;
};

// The port is in host byte order and is that of the player's own peer socket. Within a match it
// identifies the sender of a datagram.
struct Peer
{
    std::string playerId;
    uint16_t port = 0;
};

// One reliable message to one peer, kept whole so that it can be sent again unchanged. The
// player's identifier is kept for the failure text.
struct Outgoing
{
    Bytes datagram;
    uint16_t port = 0;
    std::string playerId;
    int tries = 0;
    Clock::time_point next;
};

// An entry in the voice channel table. A new one starts stopped, at full volume, with its
// microphone off.
struct Channel
{
    bool started = false;
    bool microphone = false;
    float volume = 1.0f;
    bool updates = false;
    std::set<std::string> muted;
};

enum class Mode
{
    Matchmaker,
    Programmatic,
};

// Once the thread runs, the contents are used under gMultiplayerMutex, and the atomic stop flag
// can be set without it. The matched flag separates two phases: before it the session joins or
// gathers players, after it the session exchanges messages.
struct Session
{
    Mode mode = Mode::Programmatic;
    int minPlayers = 2;
    int maxPlayers = 2;
    std::string localId;
    int peerSocket = -1;
    int rendezvousSocket = -1;
    std::vector<Peer> waiting; // at the holder: players who joined, not this one
    bool matched = false;
    std::vector<Peer> peers; // the match's other players
    // Keyed by sequence number alone, which works because nextSequence is shared by all recipients
    // and no two outgoing messages of a session carry the same number.
    std::map<uint32_t, Outgoing> unacknowledged;
    uint32_t nextSequence = 1;
    // Sender port and sequence of the reliable messages already received. The port is needed
    // because each sender counts from 1 on its own.
    std::set<std::pair<uint16_t, uint32_t>> delivered;
    Clock::time_point deadline;
    Clock::time_point nextJoin;
    std::thread thread;
    std::atomic<bool> stop { false };

    // Its thread stops before its sockets close, however the session goes:
    // ended by a call, or destroyed with the exit's static destructors in a
    // process that never ended it. Outside gMultiplayerMutex, which the
    // thread takes.
    ~Session();
};

// Destroying this while holding gMultiplayerMutex would deadlock: the join waits for a thread that
// may itself be waiting for the mutex. A session whose thread was never started skips the join and
// just closes its sockets.
Session::~Session()
{
    stop = true;
    if (thread.joinable())
        thread.join();
    if (peerSocket >= 0)
        close(peerSocket);
    if (rendezvousSocket >= 0)
        close(rendezvousSocket);
}

std::mutex gMultiplayerMutex;
Settings gSettings;
// Declared after the mutex and the settings, so at exit it is destroyed before them and its thread
// is joined while both still exist.
std::unique_ptr<Session> gSession;
bool gVoiceEnabled = false;
std::map<std::string, Channel> gChannels;

// Most significant byte first: 258 is written as 0, 0, 1, 2.
void AppendU32(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendString(Bytes& out, const std::string& text)
{
    AppendU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A bounds-checked cursor over bytes it does not own; the buffer has to outlive it. The position
// never passes size, so size - at cannot wrap around.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool U32(uint32_t& value)
    {
        if (size - at < 4)
            return false;
        value = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) | uint32_t(data[at + 3]);
        at += 4;
        return true;
    }
    bool String(std::string& text)
    {
        uint32_t length = 0;
        // The length is compared with what is left rather than added to the position, so a huge
        // length from the network is refused without overflow.
        if (!U32(length) || size - at < length)
            return false;
        text.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    }
};

// Object "Hub", method "Go" and an empty argument make 4 + 7 + 6 + 4 = 21 bytes: the type, then a
// four-byte length ahead of each text.
Bytes PeerPacket(const std::string& object, const std::string& method, const std::string& argument)
{
    Bytes body;
    AppendU32(body, kPeerPacketType);
    AppendString(body, object);
    AppendString(body, method);
    AppendString(body, argument);
    return body;
}

// Port 0 lets the system choose a free one. No address reuse is requested, so binding a port that
// another socket holds fails, and that failure is how a session learns that the rendezvous is
// taken.
int OpenSocket(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Needed for sockets opened with port 0, whose real port is known only to the system.
uint16_t PortOf(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// True means that the system accepted the whole datagram, not that anyone received it; reliable
// data therefore needs acknowledgements on top.
bool SendTo(int fd, uint16_t port, const Bytes& datagram)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
           static_cast<ssize_t>(datagram.size());
}

using MultiplayerAnswers = std::vector<std::pair<std::string, std::pair<std::string, std::string>>>; // object, method, argument

void Answer(MultiplayerAnswers& answers, const char* method, const std::string& argument)
{
    answers.push_back({ kMultiplayerReceiver, { method, argument } });
}

// Kept apart from the handlers so that posting happens without gMultiplayerMutex held.
void Post(const MultiplayerAnswers& answers)
{
    for (const auto& answer : answers)
        PostAnswer(answer.first.c_str(), answer.second.first.c_str(), answer.second.second);
}

std::string Count(int count)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", count);
    return text;
}

const char* FoundMessage(const Session& session)
{
    return session.mode == Mode::Matchmaker ? "matchmakerFoundMatchWithExpectedPlayerCount" : "findMatchProgramaticallyFinishedWithExpectedPlayerCount";
}

// Locked: the match is formed; every other player is reported connected.
void StartMatch(Session& session, std::vector<Peer> players, MultiplayerAnswers& answers)
{
    // Runs at the holder and at a joiner alike, from the same list of players. Each side drops
    // itself from that list by identifier, so the peers kept are the others only.
    session.matched = true;
    session.peers.clear();
    for (Peer& player : players)
    {
        if (player.playerId != session.localId)
            session.peers.push_back(player);
    }
    // Closing the socket frees the port, so another group can meet while this match is still being
    // played.
    if (session.rendezvousSocket >= 0)
    {
        close(session.rendezvousSocket);
        session.rendezvousSocket = -1;
    }
    if (session.mode == Mode::Matchmaker)
        PausePlayer(false);
    // The found message goes first, with the count 0, followed by one connect message for each
    // peer.
    Answer(answers, FoundMessage(session), Count(0));
    for (const Peer& peer : session.peers)
        Answer(answers, "playerDidConnectToMatch", peer.playerId);
}

// The pointer leads into session.peers and is good only until that vector changes.
const Peer* PeerAt(const Session& session, uint16_t port)
{
    for (const Peer& peer : session.peers)
    {
        if (peer.port == port)
            return &peer;
    }
    return nullptr;
}

// Locked: one datagram from port on the peer socket.
void OnPeerDatagram(Session& session, uint16_t port, const uint8_t* data, size_t size, MultiplayerAnswers& answers)
{
    if (size < 1)
        return;
    Reader reader { data + 1, size - 1 };
    const char kind = static_cast<char>(data[0]);
    if (!session.matched)
    {
        // Before the match the one acceptable datagram is the match itself, and it must come from
        // the rendezvous port. Peer data that arrives earlier is dropped; a reliable message is
        // sent again by its sender.
        if (kind != 'M' || port != gSettings.rendezvousPort)
            return;
        uint32_t count = 0;
        // The limit keeps a corrupt count from driving the loop. The players are gathered in a
        // local list, so a datagram that turns out malformed halfway leaves the session unchanged.
        if (!reader.U32(count) || count > 64)
            return;
        std::vector<Peer> players;
        for (uint32_t i = 0; i < count; ++i)
        {
            Peer peer;
            uint32_t peerPort = 0;
            if (!reader.String(peer.playerId) || !reader.U32(peerPort) || peerPort > 65535)
                return;
            peer.port = static_cast<uint16_t>(peerPort);
            players.push_back(peer);
        }
        StartMatch(session, players, answers);
        return;
    }
    const Peer* peer = PeerAt(session, port);
    if (peer == nullptr)
        return;
    const Bytes* body = nullptr;
    Bytes payload;
    if (kind == 'A')
    {
        uint32_t sequence = 0;
        // Erasing a number that is no longer there does nothing, so a repeated acknowledgement has
        // no effect.
        if (reader.U32(sequence))
            session.unacknowledged.erase(sequence);
        return;
    }
    if (kind == 'B')
    {
        // The identifier is copied before the erase, which invalidates the peer pointer. Messages
        // still waiting for this port go too; otherwise Tick would keep resending them and in the
        // end report a failure for a player who left.
        const std::string leaving = peer->playerId;
        for (auto it = session.unacknowledged.begin(); it != session.unacknowledged.end();)
            it = it->second.port == port ? session.unacknowledged.erase(it) : std::next(it);
        session.peers.erase(session.peers.begin() + (peer - session.peers.data()));
        Answer(answers, "playerDidDisconnectFromMatch", leaving);
        return;
    }
    if (kind == 'D')
    {
        uint32_t sequence = 0;
        if (!reader.U32(sequence))
            return;
        Bytes ack { 'A' };
        AppendU32(ack, sequence);
        // Acknowledged before the duplicate check on purpose: a repeat usually means that the
        // earlier acknowledgement was lost, and the sender would go on resending without a new
        // one. The first copy inserts its port and sequence, and a second finds them there and is
        // not delivered again.
        SendTo(session.peerSocket, port, ack);
        if (!session.delivered.insert({ port, sequence }).second)
            return;
    }
    else if (kind != 'U')
    {
        return;
    }
    // The reader stands at 4 after a sequence number and at 0 for unreliable data, so the body
    // starts at byte 5 or at byte 1 of the datagram.
    payload.assign(data + 1 + reader.at, data + size);
    body = &payload;
    // The peer packet: anything shorter than its type, or of another type,
    // is not ours.
    Reader packet { body->data(), body->size() };
    uint32_t type = 0;
    std::string object, method, argument;
    if (!packet.U32(type) || type != kPeerPacketType)
        return;
    if (!packet.String(object) || !packet.String(method) || !packet.String(argument))
        return;
    // The target object and method are those the sender wrote into the packet, not the multiplayer
    // receiver.
    answers.push_back({ object, { method, argument } });
}

// Locked: a datagram at the rendezvous this session holds.
void OnRendezvousDatagram(Session& session, uint16_t port, const uint8_t* data, size_t size, MultiplayerAnswers& answers)
{
    if (size < 1 || data[0] != 'J' || session.matched)
        return;
    Reader reader { data + 1, size - 1 };
    uint32_t minimum = 0, maximum = 0;
    Peer joining;
    if (!reader.U32(minimum) || !reader.U32(maximum) || !reader.String(joining.playerId) || joining.playerId.empty())
        return;
    joining.port = port;
    // Joiners repeat their request until they are matched, so a known identifier must not be
    // counted twice. The local player's own identifier is ignored for the same reason.
    for (const Peer& peer : session.waiting)
    {
        if (peer.playerId == joining.playerId)
            return;
    }
    if (joining.playerId == session.localId)
        return;
    session.waiting.push_back(joining);
    // The 1 is the holder, who is not in the waiting list. With minPlayers 3 the first join makes
    // 2 and the wait goes on; the second makes 3 and the match forms.
    const int players = 1 + static_cast<int>(session.waiting.size());
    if (players < session.minPlayers && players < session.maxPlayers)
        return;
    std::vector<Peer> everyone = session.waiting;
    // The holder lists the port of its peer socket, not the rendezvous port, because its match
    // messages will come from there and PeerAt looks senders up by port.
    everyone.insert(everyone.begin(), Peer { session.localId, PortOf(session.peerSocket) });
    Bytes match { 'M' };
    AppendU32(match, static_cast<uint32_t>(everyone.size()));
    for (const Peer& peer : everyone)
    {
        AppendString(match, peer.playerId);
        AppendU32(match, peer.port);
    }
    // Sent from the rendezvous socket because joiners accept a match only from that port, and
    // before StartMatch, which closes the socket.
    for (const Peer& peer : session.waiting)
        SendTo(session.rendezvousSocket, peer.port, match);
    StartMatch(session, everyone, answers);
}

// Locked: joins, resends and the wait's end.
void Tick(Session& session, MultiplayerAnswers& answers)
{
    const Clock::time_point now = Clock::now();
    if (!session.matched)
    {
        // The stop flag makes Run leave after this round, once the answers are posted. The session
        // object stays in gSession until a later call takes it out.
        if (now >= session.deadline)
        {
            // The rendezvous is free at once for the next players.
            session.stop = true;
            if (session.rendezvousSocket >= 0)
            {
                close(session.rendezvousSocket);
                session.rendezvousSocket = -1;
            }
            if (session.mode == Mode::Matchmaker)
            {
                PausePlayer(false);
                Answer(answers, "matchmakerWasCancelled", "");
            }
            else
            {
                char wait[32];
                // The %g format prints 10.0 as "10" and 2.5 as "2.5", without trailing zeros.
                std::snprintf(wait, sizeof(wait), "%g", gSettings.waitSeconds);
                Answer(answers, "findMatchProgramaticallyFailed",
                       "Nobody else came to the rendezvous on port " + std::to_string(gSettings.rendezvousPort) + " within " + wait + " seconds");
            }
            return;
        }
        // Only a session without the rendezvous socket asks to join. nextJoin starts at the
        // current time, so the first request goes out on the first tick.
        if (session.rendezvousSocket < 0 && now >= session.nextJoin)
        {
            Bytes join { 'J' };
            AppendU32(join, static_cast<uint32_t>(session.minPlayers));
            AppendU32(join, static_cast<uint32_t>(session.maxPlayers));
            AppendString(join, session.localId);
            SendTo(session.peerSocket, static_cast<uint16_t>(gSettings.rendezvousPort), join);
            session.nextJoin = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kJoinResendSeconds));
        }
        return;
    }
    for (auto it = session.unacknowledged.begin(); it != session.unacknowledged.end();)
    {
        Outgoing& outgoing = it->second;
        if (now < outgoing.next)
        {
            ++it;
            continue;
        }
        if (outgoing.tries >= kResendTries)
        {
            // Only this message is given up: the peer stays in the match and other messages go on
            // being resent. The same failure name is used in both modes.
            Answer(answers, "findMatchProgramaticallyFailed", "Player " + outgoing.playerId + " did not acknowledge a reliable message");
            it = session.unacknowledged.erase(it);
            continue;
        }
        SendTo(session.peerSocket, outgoing.port, outgoing.datagram);
        ++outgoing.tries;
        outgoing.next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kResendSeconds));
        ++it;
    }
}

void Run(Session* session)
{
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    uint8_t buffer[65536];
    while (!session->stop)
    {
        pollfd fds[2] = { { session->peerSocket, POLLIN, 0 }, { session->rendezvousSocket, POLLIN, 0 } };
        // The 20 millisecond limit lets the loop notice stop and run Tick even when nothing
        // arrives. After the start only this thread changes rendezvousSocket, so it is read here
        // without the lock.
        poll(fds, session->rendezvousSocket >= 0 ? 2 : 1, 20);
        MultiplayerAnswers answers;
        {
            std::lock_guard<std::mutex> lock(gMultiplayerMutex);
            for (int i = 0; i < 2; ++i)
            {
                const int fd = i == 0 ? session->peerSocket : session->rendezvousSocket;
                if (fd < 0)
                    continue;
                for (;;)
                {
                    sockaddr_in from {};
                    socklen_t length = sizeof(from);
                    // The sockets themselves are blocking; MSG_DONTWAIT makes the call return once
                    // the queue is empty, so the thread never sleeps in it while holding the
                    // mutex.
                    const ssize_t got = recvfrom(fd, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
                    if (got < 0)
                        break;
                    if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
                        continue;
                    const uint16_t port = ntohs(from.sin_port);
                    if (i == 0)
                        OnPeerDatagram(*session, port, buffer, static_cast<size_t>(got), answers);
                    else if (session->rendezvousSocket >= 0)
                        OnRendezvousDatagram(*session, port, buffer, static_cast<size_t>(got), answers);
                }
            }
            Tick(*session, answers);
        }
        // The lock's scope has ended here, so the exported calls are not held up while answers are
        // posted.
        Post(answers);
    }
}

// Ends a session (its destructor). Not locked.
void EndSession(std::unique_ptr<Session> session)
{
    session.reset();
}

// Moving out leaves gSession null, so from then on other calls see no match, while the caller can
// destroy the session without the lock.
std::unique_ptr<Session> TakeSession()
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    return std::move(gSession);
}

void StartMatchmaking(Mode mode, int minPlayers, int maxPlayers)
{
    // The previous session has to be gone first: if it still held the rendezvous port, the new one
    // could not bind it.
    EndSession(TakeSession());
    const char* failure = mode == Mode::Matchmaker ? "matchmakerWasCancelled" : "findMatchProgramaticallyFailed";
    std::string localId;
    if (!GetSignedInPlayer(localId))
    {
        PostAnswer(kMultiplayerReceiver, failure, mode == Mode::Matchmaker ? "" : kMultiplayerNotAuthenticated);
        return;
    }
    auto session = std::make_unique<Session>();
    session->mode = mode;
    session->localId = localId;
    // At least two players are required and the maximum never falls below the minimum: 1 and 0
    // become 2 and 2, 4 and 3 become 4 and 4.
    session->minPlayers = std::max(2, minPlayers);
    session->maxPlayers = std::max(session->minPlayers, maxPlayers);
    int port = 0;
    double wait = 0.0;
    {
        std::lock_guard<std::mutex> lock(gMultiplayerMutex);
        port = gSettings.rendezvousPort;
        wait = gSettings.waitSeconds;
    }
    // Each session gets its own port, so several players can run on one machine and still be told
    // apart.
    session->peerSocket = OpenSocket(0);
    if (port <= 0 || port > 65535 || session->peerSocket < 0)
    {
        EndSession(std::move(session));
        PostAnswer(kMultiplayerReceiver, failure,
                   mode == Mode::Matchmaker ? std::string() : port <= 0 ? "No rendezvous port is set for multiplayer" : "The peer socket could not be opened");
        return;
    }
    // A result of -1 is no error here: somebody else holds the rendezvous, and Tick will send join
    // requests to it. A valid socket makes this session the holder.
    session->rendezvousSocket = OpenSocket(static_cast<uint16_t>(port));
    session->deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    session->nextJoin = Clock::now();
    if (mode == Mode::Matchmaker)
    {
        // Matched by PausePlayer(false) in StartMatch or when the wait runs out in Tick.
        PausePlayer(true);
        LogLine("Matchmaker: looking for " + std::to_string(session->minPlayers) + " to " + std::to_string(session->maxPlayers) + " players");
    }
    Session* running = session.get();
    {
        std::lock_guard<std::mutex> lock(gMultiplayerMutex);
        gSession = std::move(session);
    }
    running->thread = std::thread(Run, running);
}

// "a,b" gives two parts and an empty text none. A trailing comma adds no empty part, but "a,,b"
// has one in the middle.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part);
    return parts;
}

// A null list means every peer, while an empty list matches nobody, so nothing is sent and the
// result is still the empty text. An identifier that is not in the match is passed over.
char* Send(const std::vector<std::string>* only, const char* object, const char* method, const char* argument, bool reliably)
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    if (!gSession || !gSession->matched)
    {
        const std::string error = kNoMatch;
        return CopyResult(&error);
    }
    Session& session = *gSession;
    const Bytes body = PeerPacket(Text(object), Text(method), Text(argument));
    std::string error;
    for (const Peer& peer : session.peers)
    {
        if (only != nullptr && std::find(only->begin(), only->end(), peer.playerId) == only->end())
            continue;
        Bytes datagram { static_cast<uint8_t>(reliably ? 'D' : 'U') };
        uint32_t sequence = 0;
        if (reliably)
        {
            // Each recipient gets a number of its own, so one message to three peers uses three
            // numbers and is acknowledged separately by each.
            sequence = session.nextSequence++;
            AppendU32(datagram, sequence);
        }
        datagram.insert(datagram.end(), body.begin(), body.end());
        if (!SendTo(session.peerSocket, peer.port, datagram))
        {
            // A failure does not stop the loop; the remaining peers are still tried and the text
            // of the last failure is returned. A message that could not be sent is not queued for
            // resending.
            error = std::string("Sending to ") + peer.playerId + " failed: " + std::strerror(errno);
            continue;
        }
        if (reliably)
        {
            Outgoing outgoing { datagram, peer.port, peer.playerId, 1,
                                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kResendSeconds)) };
            // The lock is held from the send to this line, so the thread cannot handle the
            // acknowledgement before there is an entry for it to erase.
            session.unacknowledged[sequence] = std::move(outgoing);
        }
    }
    return CopyResult(&error);
}

void CloseChannels()
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    gChannels.clear();
}

template <typename Change>
void WithChannel(const char* name, Change change)
{
    // An unknown name is ignored rather than added; only
    // _gameCenterMultiplayerAddAndStartVoiceChatChannel creates channels. The change runs with the
    // mutex held, so it must not take it again.
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    auto found = gChannels.find(Text(name));
    if (found != gChannels.end())
        change(found->second);
}
} // namespace

namespace storeplugins
{
void EndMultiplayerSession()
{
    EndSession(TakeSession());
}

void ConfigureMultiplayer(const json& settings)
{
    // The thread reads gSettings, so it is ended before they change, and before the lock is taken,
    // since joining it under the lock could deadlock.
    EndSession(TakeSession());
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    gSettings = Settings();
    if (settings.is_object())
    {
        // Starting from defaults, a missing or wrongly typed value keeps its default: a port given
        // as a string stays 0 and the wait stays 10 seconds.
        if (settings.contains("rendezvousPort") && settings["rendezvousPort"].is_number_integer())
            gSettings.rendezvousPort = settings["rendezvousPort"].get<int>();
        if (settings.contains("waitSeconds") && settings["waitSeconds"].is_number())
            gSettings.waitSeconds = settings["waitSeconds"].get<double>();
    }
    gVoiceEnabled = false;
    gChannels.clear();
}
} // namespace storeplugins

extern "C"
{
void _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(int minPlayers, int maxPlayers)
{
    StartMatchmaking(Mode::Matchmaker, minPlayers, maxPlayers);
}

void _gameCenterMultiplayerShowMatchmakerWithFilters(int minPlayers, int maxPlayers, unsigned /*playerGroup*/, unsigned /*playerAttributes*/)
{
    StartMatchmaking(Mode::Matchmaker, minPlayers, maxPlayers);
}

void _gameCenterMultiplayerShowFriendRequestController()
{
    ShowScreen("Friend request", {});
    PostAnswer(kMultiplayerReceiver, "friendRequestComposeViewControllerDidFinish", "");
}

char* _gameCenterMultiplayerSendMessageToAllPeers(const char* gameObject, const char* method, const char* param, int reliably)
{
    return Send(nullptr, gameObject, method, param, Flag(reliably));
}

char* _gameCenterMultiplayerSendMessageToPeers(const char* playerIds, const char* gameObject, const char* method, const char* param, int reliably)
{
    const std::vector<std::string> only = Split(Text(playerIds));
    return Send(&only, gameObject, method, param, Flag(reliably));
}

char* _gameCenterGetAllConnectedPlayerIds()
{
    std::string joined;
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    if (gSession && gSession->matched)
    {
        // Built as "a,b", with a comma only once something has been written. A player who left is
        // already gone from the list.
        for (const Peer& peer : gSession->peers)
            joined += (joined.empty() ? "" : ",") + peer.playerId;
    }
    return CopyResult(&joined);
}

void _gameCenterMultiplayerDisconnectFromMatch()
{
    std::unique_ptr<Session> session = TakeSession();
    if (session && session->matched)
    {
        for (const Peer& peer : session->peers)
        {
            // The farewell needs the peer socket, so it is sent before the session ends. The game
            // also gets a local disconnect message for each peer.
            SendTo(session->peerSocket, peer.port, Bytes { 'B' });
            PostAnswer(kMultiplayerReceiver, "playerDidDisconnectFromMatch", peer.playerId);
        }
    }
    CloseChannels();
    EndSession(std::move(session));
}

int _gameCenterMultiplayerIsVOIPAllowed()
{
    return 0;
}

void _gameCenterMultiplayerEnableVoiceChat(int enable)
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    // The table is emptied whether voice is switched on or off, so enabling it again starts
    // without channels.
    gChannels.clear();
    gVoiceEnabled = Flag(enable);
}

void _gameCenterMultiplayerCloseAllOpenVoiceChats()
{
    CloseChannels();
}

void _gameCenterMultiplayerAddAndStartVoiceChatChannel(const char* channel)
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    if (!gVoiceEnabled || !gSession || !gSession->matched)
        return;
    // A channel that exists already is started again with its microphone on, but keeps its volume,
    // mutes and update setting.
    Channel& added = gChannels[Text(channel)];
    added.started = true;
    added.microphone = true;
}

void _gameCenterMultiplayerStartVoiceChat(const char* channel, int start)
{
    WithChannel(channel, [&](Channel& found) { found.started = Flag(start); });
}

void _gameCenterMultiplayerEnableMicrophone(const char* channel, int enable)
{
    WithChannel(channel, [&](Channel& found) { found.microphone = Flag(enable); });
}

void _gameCenterMultiplayerSetVolume(const char* channel, float volume)
{
    WithChannel(channel, [&](Channel& found) { found.volume = volume; });
}

void _gameCenterMultiplayerSetMute(const char* channel, const char* playerId, int mute)
{
    WithChannel(channel, [&](Channel& found) {
        if (Flag(mute))
            found.muted.insert(Text(playerId));
        else
            found.muted.erase(Text(playerId));
    });
}

void _gameCenterMultiplayerReceiveUpdates(const char* channel, int receive)
{
    WithChannel(channel, [&](Channel& found) { found.updates = Flag(receive); });
}

void _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(int minPlayers, int maxPlayers)
{
    StartMatchmaking(Mode::Programmatic, minPlayers, maxPlayers);
}

void _gameCenterMultiplayerFindMatchProgrammaticallyWithFilters(int minPlayers, int maxPlayers, unsigned /*playerGroup*/, unsigned /*playerAttributes*/)
{
    StartMatchmaking(Mode::Programmatic, minPlayers, maxPlayers);
}

void _gameCenterMultiplayerCancelProgrammaticMatchRequest()
{
    std::unique_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(gMultiplayerMutex);
        // A session that is already matched, or one opened through the matchmaker, is left alone.
        // The session is moved out under the lock and ended after it; when nothing was moved,
        // ending a null pointer does nothing.
        if (gSession && !gSession->matched && gSession->mode == Mode::Programmatic)
            session = std::move(gSession);
    }
    EndSession(std::move(session));
}

// The players looking for a match: the ones waiting at a rendezvous this
// process holds, else one when another process holds it, else none.
void _gameCenterMultiplayerFindAllActivity()
{
    std::string localId;
    if (!GetSignedInPlayer(localId))
    {
        PostAnswer(kMultiplayerReceiver, "findAllActivityFailed", kMultiplayerNotAuthenticated);
        return;
    }
    int waiting = 0;
    int port = 0;
    {
        std::lock_guard<std::mutex> lock(gMultiplayerMutex);
        port = gSettings.rendezvousPort;
        // The waiting list leaves out the holder itself, so a session that nobody has joined yet
        // reports 0.
        if (gSession && gSession->rendezvousSocket >= 0)
            waiting = static_cast<int>(gSession->waiting.size());
        else if (port > 0 && port <= 65535)
        {
            // Being able to bind the port shows that nobody holds it, and it is released at once.
            // When binding fails, the count of 1 stands for the holder, whose own waiting list
            // cannot be seen from here.
            const int probe = OpenSocket(static_cast<uint16_t>(port));
            if (probe >= 0)
                close(probe);
            else
                waiting = 1;
        }
    }
    if (port <= 0)
    {
        PostAnswer(kMultiplayerReceiver, "findAllActivityFailed", "No rendezvous port is set for multiplayer");
        return;
    }
    PostAnswer(kMultiplayerReceiver, "findAllActivityFinished", Count(waiting));
}

char* QuarnMultiplayerVoiceChannels()
{
    std::string lines;
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    // The map keeps names in order, so the output is stable. A started channel "team" with its
    // microphone off gives "team:1:0".
    for (const auto& entry : gChannels)
        lines += entry.first + ":" + (entry.second.started ? "1" : "0") + ":" + (entry.second.microphone ? "1" : "0") + "\n";
    return CopyResult(&lines);
}

void QuarnMultiplayerSendRaw(const unsigned char* bytes, int length)
{
    std::lock_guard<std::mutex> lock(gMultiplayerMutex);
    if (!gSession || !gSession->matched || bytes == nullptr || length < 0)
        return;
    // Only the kind byte is added and the rest goes out as given, so a test can send bodies that
    // PeerPacket would never build. With length 0 the receiver finds no type and drops the
    // datagram.
    Bytes datagram { 'U' };
    datagram.insert(datagram.end(), bytes, bytes + length);
    for (const Peer& peer : gSession->peers)
        SendTo(gSession->peerSocket, peer.port, datagram);
}
}
