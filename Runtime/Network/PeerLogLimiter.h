#pragma once

// Keeps what peers and strangers send from flooding the log. Anyone may send
// a server packets it does not expect or cannot read (unknown identifiers,
// answers it never asked for, calls of names nobody registered, cut or
// refused state, datagrams and pongs from any port), and each would cost a
// line. A line about a sender is written once per kind and identifier while
// the sender stays, and at most kLinesPerSecond such lines a second; what
// the rate left out is told in one summary line with the count.
//
// A kind is any text that names what the line is about: the network manager
// passes the line's format, so every line it writes is a kind of its own
// without a list to keep.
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
    static constexpr int kLinesPerSecond = 8;
    static constexpr std::size_t kMaxRemembered = 4096;

    // Whether the line about this sender, kind and identifier is written now
    // (seconds on any steady clock). Asking counts it as written either way.
    // detail, when given, tells lines of one kind apart (a method's name).
    bool Admit(const NetKit::SystemAddress& sender, const char* kind, int id, double now, const char* detail = nullptr);
    // The number of lines the rate left out in a second that has ended by
    // now (then counted afresh); 0 while the second runs or none was.
    int TakeLeftOut(double now);
    // The sender left: its next line of every kind is written again.
    void Forget(const NetKit::SystemAddress& sender);
    void Clear();
    std::size_t GetRememberedCount() const { return m_Seen.size(); }

private:
    struct Key
    {
        std::uint32_t address;
        std::uint16_t port;
        std::int32_t id;
        std::uint32_t kind;
        bool operator==(const Key& o) const { return address == o.address && port == o.port && id == o.id && kind == o.kind; }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& k) const;
    };
    static Key MakeKey(const NetKit::SystemAddress& sender, const char* kind, const char* detail, int id);
    std::unordered_set<Key, KeyHash> m_Seen;
    std::deque<Key> m_Order; // oldest first; may hold forgotten keys
    double m_SecondStart = -1.0;
    int m_LinesThisSecond = 0;
    int m_LeftOut = 0;
};
