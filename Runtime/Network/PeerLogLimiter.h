#pragma once

// Keeps what peers and strangers send from flooding the log. Anyone may send
// a server packets it does not expect (unknown identifiers, answers it never
// asked for, datagrams and pongs from any port), and each would cost a line.
// A line about a sender is written once per kind and identifier while the
// sender stays, and at most kLinesPerSecond such lines a second; what the
// rate left out is told in one summary line with the count.
//
// Main thread (the network manager's update). Memory is bounded: past
// kMaxRemembered the oldest remembered line is forgotten, so a flood from
// ever new ports is held by the rate alone.

#include "External/NetworkKit/NetworkKit.h"

#include <cstdint>
#include <deque>
#include <unordered_set>

class PeerLogLimiter
{
public:
    enum Kind : std::uint8_t
    {
        kUnhandledMessage,
        kUnhandledRelayedMessage,
        kStrayDatagram,
        kStrayPong,
    };
    static constexpr int kLinesPerSecond = 8;
    static constexpr std::size_t kMaxRemembered = 4096;

    // Whether the line about this sender, kind and identifier is written now
    // (seconds on any steady clock). Asking counts it as written either way.
    bool Admit(const NetKit::SystemAddress& sender, Kind kind, int id, double now);
    // The number of lines the rate left out in a second that has ended by
    // now (then counted afresh); 0 while the second runs or none was.
    int TakeLeftOut(double now);
    // The sender left: its next line is written again.
    void Forget(const NetKit::SystemAddress& sender);
    void Clear();
    std::size_t GetRememberedCount() const { return m_Seen.size(); }

private:
    static std::uint64_t Key(const NetKit::SystemAddress& sender, Kind kind, int id);
    std::unordered_set<std::uint64_t> m_Seen;
    std::deque<std::uint64_t> m_Order; // oldest first; may hold forgotten keys
    double m_SecondStart = -1.0;
    int m_LinesThisSecond = 0;
    int m_LeftOut = 0;
};
