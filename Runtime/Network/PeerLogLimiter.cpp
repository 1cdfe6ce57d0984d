#include "Runtime/Network/PeerLogLimiter.h"

#include <algorithm>

std::uint64_t PeerLogLimiter::Key(const NetKit::SystemAddress& sender, Kind kind, int id)
{
    return (static_cast<std::uint64_t>(sender.binaryAddress) << 32) | (static_cast<std::uint64_t>(sender.port) << 16) |
           (static_cast<std::uint64_t>(kind) << 8) | static_cast<std::uint8_t>(id);
}

bool PeerLogLimiter::Admit(const NetKit::SystemAddress& sender, Kind kind, int id, double now)
{
    const std::uint64_t key = Key(sender, kind, id);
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
        std::deque<std::uint64_t> kept;
        for (std::uint64_t k : m_Order)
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
    const std::uint64_t prefix = Key(sender, kUnhandledMessage, 0) >> 16;
    for (auto it = m_Seen.begin(); it != m_Seen.end();)
        it = (*it >> 16) == prefix ? m_Seen.erase(it) : std::next(it);
}

void PeerLogLimiter::Clear()
{
    m_Seen.clear();
    m_Order.clear();
    m_SecondStart = -1.0;
    m_LinesThisSecond = 0;
    m_LeftOut = 0;
}
