#include "Runtime/Network/PeerLogLimiter.h"

#include <algorithm>

std::size_t PeerLogLimiter::KeyHash::operator()(const Key& k) const
{
    std::uint64_t h = (static_cast<std::uint64_t>(k.address) << 32) | (static_cast<std::uint64_t>(k.port) << 16);
    h ^= (static_cast<std::uint64_t>(k.kind) << 20) ^ static_cast<std::uint32_t>(k.id);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

PeerLogLimiter::Key PeerLogLimiter::MakeKey(const NetKit::SystemAddress& sender, const char* kind, const char* detail, int id)
{
    // The kind's text, not where it is kept: one format written from two
    // places is one kind. The detail follows behind a byte no text holds.
    std::uint32_t hash = 2166136261u;
    const auto add = [&hash](const char* text) {
        for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
            hash = (hash ^ static_cast<std::uint8_t>(*c)) * 16777619u;
    };
    add(kind);
    if (detail != nullptr)
    {
        hash = (hash ^ 0xFFu) * 16777619u;
        add(detail);
    }
    return Key{ sender.binaryAddress, sender.port, id, hash };
}

bool PeerLogLimiter::Admit(const NetKit::SystemAddress& sender, const char* kind, int id, double now, const char* detail)
{
    const Key key = MakeKey(sender, kind, detail, id);
    if (!m_Seen.insert(key).second)
        return false;
    m_Order.push_back(key);
    while (m_Seen.size() > kMaxRemembered && !m_Order.empty())
    {
        m_Seen.erase(m_Order.front());
        m_Order.pop_front();
    }
    // Forgotten senders leave their keys behind in the order; it is trimmed
    // to the set's bound so that it cannot grow without one.
    if (m_Order.size() > 2 * kMaxRemembered)
    {
        std::deque<Key> kept;
        for (const Key& k : m_Order)
            if (m_Seen.count(k) != 0)
                kept.push_back(k);
        m_Order.swap(kept);
    }
    if (m_SecondStart < 0.0 || now - m_SecondStart >= 1.0)
    {
        // A second that ended with lines left out keeps them for TakeLeftOut.
        if (m_LeftOut == 0)
        {
            m_SecondStart = now;
            m_LinesThisSecond = 0;
        }
    }
    if (m_LinesThisSecond >= kLinesPerSecond)
    {
        ++m_LeftOut;
        return false;
    }
    ++m_LinesThisSecond;
    return true;
}

int PeerLogLimiter::TakeLeftOut(double now)
{
    if (m_LeftOut == 0 || now - m_SecondStart < 1.0)
        return 0;
    const int leftOut = m_LeftOut;
    m_LeftOut = 0;
    m_SecondStart = now;
    m_LinesThisSecond = 0;
    return leftOut;
}

void PeerLogLimiter::Forget(const NetKit::SystemAddress& sender)
{
    for (auto it = m_Seen.begin(); it != m_Seen.end();)
        it = it->address == sender.binaryAddress && it->port == sender.port ? m_Seen.erase(it) : std::next(it);
}

void PeerLogLimiter::Clear()
{
    m_Seen.clear();
    m_Order.clear();
    m_SecondStart = -1.0;
    m_LinesThisSecond = 0;
    m_LeftOut = 0;
}
