// The limiter alone: its bounds hold against senders without end.

#include "Runtime/Network/PeerLogLimiter.h"

#include <gtest/gtest.h>

namespace
{
NetKit::SystemAddress Sender(std::uint32_t n)
{
    NetKit::SystemAddress a;
    a.binaryAddress = 0x0A000000u + (n >> 16);
    a.port = static_cast<std::uint16_t>(n);
    return a;
}
} // namespace

TEST(PeerLogLimiter, SendersWithoutEndKeepTheRateAndTheMemoryBounded)
{
    PeerLogLimiter limiter;
    int written = 0, summaries = 0, leftOut = 0;
    // 100000 senders over 10 seconds.
    for (std::uint32_t n = 0; n < 100000; ++n)
    {
        const double now = n / 10000.0;
        if (const int count = limiter.TakeLeftOut(now))
        {
            ++summaries;
            leftOut += count;
        }
        written += limiter.Admit(Sender(n), PeerLogLimiter::kStrayDatagram, 70, now);
        ASSERT_LE(limiter.GetRememberedCount(), PeerLogLimiter::kMaxRemembered);
    }
    EXPECT_EQ(written, 10 * PeerLogLimiter::kLinesPerSecond);
    EXPECT_EQ(summaries, 9) << "one for each second that ended";
    EXPECT_EQ(written + leftOut + limiter.TakeLeftOut(20.0), 100000);

    // Kinds and identifiers are told apart; a sender that left is new again.
    limiter.Clear();
    EXPECT_TRUE(limiter.Admit(Sender(1), PeerLogLimiter::kUnhandledMessage, 200, 0.0));
    EXPECT_FALSE(limiter.Admit(Sender(1), PeerLogLimiter::kUnhandledMessage, 200, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(1), PeerLogLimiter::kUnhandledMessage, 201, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(1), PeerLogLimiter::kStrayPong, 200, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(2), PeerLogLimiter::kUnhandledMessage, 200, 0.1));
    limiter.Forget(Sender(1));
    EXPECT_TRUE(limiter.Admit(Sender(1), PeerLogLimiter::kUnhandledMessage, 200, 0.2));
    EXPECT_FALSE(limiter.Admit(Sender(2), PeerLogLimiter::kUnhandledMessage, 200, 0.2));
    EXPECT_EQ(limiter.TakeLeftOut(5.0), 0);
}
