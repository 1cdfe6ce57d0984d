// The limiter alone: its bounds hold against senders without end.

#include "Runtime/Network/PeerLogLimiter.h"

#include <gtest/gtest.h>

#include <string>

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
        // Asked before Admit on each step, so the count of a second that has ended is collected
        // before the next one fills up.
        if (const int count = limiter.TakeLeftOut(now))
        {
            ++summaries;
            leftOut += count;
        }
        written += limiter.Admit(Sender(n), "Dropped a datagram from %s", 70, now);
        ASSERT_LE(limiter.GetRememberedCount(), PeerLogLimiter::kMaxRemembered);
    }
    EXPECT_EQ(written, 10 * PeerLogLimiter::kLinesPerSecond);
    EXPECT_EQ(summaries, 9) << "one for each second that ended";
    // The tenth second ends after the loop, so its count is fetched here with a later time. Each
    // line was then either written or counted.
    EXPECT_EQ(written + leftOut + limiter.TakeLeftOut(20.0), 100000);

    // Kinds and identifiers are told apart; a sender that left is new again.
    limiter.Clear();
    EXPECT_TRUE(limiter.Admit(Sender(1), "Unhandled message %d from %s", 200, 0.0));
    EXPECT_FALSE(limiter.Admit(Sender(1), "Unhandled message %d from %s", 200, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(1), "Unhandled message %d from %s", 201, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(1), "Received pong from %s", 200, 0.1));
    EXPECT_TRUE(limiter.Admit(Sender(2), "Unhandled message %d from %s", 200, 0.1));
    limiter.Forget(Sender(1));
    EXPECT_TRUE(limiter.Admit(Sender(1), "Unhandled message %d from %s", 200, 0.2));
    EXPECT_FALSE(limiter.Admit(Sender(2), "Unhandled message %d from %s", 200, 0.2));
    // The two repeats refused above are not counted as left out.
    EXPECT_EQ(limiter.TakeLeftOut(5.0), 0);

    // A kind is its text, wherever the text is kept.
    limiter.Clear();
    const std::string copy = "Unhandled message %d from %s";
    EXPECT_TRUE(limiter.Admit(Sender(3), "Unhandled message %d from %s", 7, 0.0));
    EXPECT_FALSE(limiter.Admit(Sender(3), copy.c_str(), 7, 0.0));
    // A detail tells lines of one kind apart.
    EXPECT_TRUE(limiter.Admit(Sender(3), "Failed to invoke '%s'", 11, 0.0, "Jump"));
    EXPECT_TRUE(limiter.Admit(Sender(3), "Failed to invoke '%s'", 11, 0.0, "Duck"));
    EXPECT_FALSE(limiter.Admit(Sender(3), "Failed to invoke '%s'", 11, 0.0, "Jump"));
    // Leaving out the detail makes yet another line, distinct from "Jump" and "Duck".
    EXPECT_TRUE(limiter.Admit(Sender(3), "Failed to invoke '%s'", 11, 0.0));
}
