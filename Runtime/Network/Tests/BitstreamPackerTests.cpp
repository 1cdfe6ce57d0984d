/*
 * Pins down the bit format and the state handling of BitstreamPacker, in plain mode and in delta
 * mode. In delta mode a packer compares values with a baseline buffer and fills a new state
 * buffer, which becomes the baseline of the next message; the tests chain these buffers as a
 * sender and a receiver would. Exact bit counts are checked along with the values, and reads from
 * streams that end too early show what a receiver is left with.
 */
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/BitstreamPacker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Spells the used bits as text in wire order, the most significant bit of a byte first: bit 9 is
// found in byte 1 after a shift of 7 - 1 = 6.
std::string PackerBits(const NetKit::BitStream& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.GetNumberOfBitsUsed(); ++i)
        out += ((s.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return out;
}
} // namespace

// With a null baseline of size 0 the previous value counts as zero. An unchanged float costs its
// change bit alone, a changed one 1 + 32 = 33 bits.
TEST(BitstreamPacker, DeltaFloatsAgainstNoPreviousState)
{
    struct Case
    {
        const char* name;
        float value;
        float threshold;
        std::size_t bits;
        bool changed;
    };
    const Case cases[] = {
        { "0.0 is unchanged against zero", 0.0f, 0.01f, 1, false },
        { "0.005 is within the threshold", 0.005f, 0.01f, 1, false },
        { "0.02 is sent", 0.02f, 0.01f, 33, true },
        { "threshold -1 always sends", 0.0f, -1.0f, 33, true },
        { "threshold 0 always sends", 0.0f, 0.0f, 33, true },
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream s;
        std::vector<UInt8> newState;
        BitstreamPacker packer(s, &newState, nullptr, 0, false);
        float v = c.value;
        packer.Serialize(v, c.threshold);
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(packer.HasChanged(), c.changed) << c.name;
        ASSERT_EQ(newState.size(), 4u) << c.name;
        float stored;
        std::memcpy(&stored, newState.data(), 4);
        // An unsent value must not enter the new state: for 0.005 the state keeps 0.0, which is
        // what the receiver still has.
        EXPECT_EQ(stored, c.changed ? c.value : 0.0f) << c.name;
    }
}

// The values are 0.004, 0.008 and 0.012, compared with the last value sent, which is 0; the third
// passes 0.01. Were the state to take unsent values, the difference would stay at 0.004 a step and
// nothing would be sent.
TEST(BitstreamPacker, CreepingFloatIsSentOnceTheDriftReachesTheThreshold)
{
    std::vector<UInt8> baseline(4, 0);
    int sentAt = -1;
    for (int step = 1; step <= 10 && sentAt < 0; ++step)
    {
        NetKit::BitStream s;
        std::vector<UInt8> next;
        BitstreamPacker packer(s, &next, baseline.data(), static_cast<int>(baseline.size()), false);
        float v = 0.004f * static_cast<float>(step);
        packer.Serialize(v, 0.01f);
        if (packer.HasChanged())
            sentAt = step;
        baseline = next;
    }
    EXPECT_EQ(sentAt, 3);
}

// Runs without a state buffer (plain) and with one (delta), where false equals the missing
// baseline.
TEST(BitstreamPacker, BoolIsOneBitInEveryMode)
{
    for (bool delta : { false, true })
        for (bool value : { false, true })
        {
            NetKit::BitStream s;
            std::vector<UInt8> newState;
            BitstreamPacker packer(s, delta ? &newState : nullptr, nullptr, 0, false);
            bool v = value;
            packer.Serialize(v);
            EXPECT_EQ(PackerBits(s), value ? "1" : "0");
            // A plain write counts as a change whatever the value; a delta write does so here only
            // for true.
            EXPECT_EQ(packer.HasChanged(), !delta || value) << delta << value;
        }
}

// Both sides start from empty states and replace them after a message, so the second message can
// be decoded only if the receiver kept what the first one brought.
TEST(BitstreamPacker, DeltaRoundTripOfMixedValuesKeepsBothSidesInStep)
{
    // The first message against nothing, the second against the first.
    std::vector<UInt8> sentState, receivedState;
    Vector3f position(1, 2, 3);
    Quaternionf rotation(0, 0, 0, 1);
    UInt32 count = 7;
    NetworkViewID view = NetworkViewID::Allocated(77);
    for (int message = 0; message < 2; ++message)
    {
        if (message == 1)
            position.y = 5;
        NetKit::BitStream s;
        std::vector<UInt8> nextSent;
        {
            BitstreamPacker w(s, &nextSent, sentState.data(), static_cast<int>(sentState.size()), false);
            w.Serialize(position, 0.00001f);
            w.Serialize(rotation, 0.0001f);
            w.Serialize(count);
            w.Serialize(view);
            EXPECT_TRUE(w.HasChanged());
        }
        sentState = nextSent;
        // Fresh variables for each message: in the second, the count of 7 has no bits but its 0
        // change bit and must come from the receiver's own state.
        Vector3f p;
        Quaternionf r;
        UInt32 n = 0;
        NetworkViewID v;
        std::vector<UInt8> nextReceived;
        BitstreamPacker rd(s, &nextReceived, receivedState.data(), static_cast<int>(receivedState.size()), true);
        rd.Serialize(p, 0.00001f);
        rd.Serialize(r, 0.0001f);
        rd.Serialize(n);
        rd.Serialize(v);
        EXPECT_TRUE(rd.ReadOK());
        receivedState = nextReceived;
        EXPECT_EQ(p, position) << message;
        EXPECT_EQ(r.w, 1.0f);
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(v, view);
        // The states must match byte for byte, or a later "unchanged" bit would stand for
        // different values on the two sides.
        EXPECT_EQ(receivedState, sentState) << message;
        if (message == 1)
        {
            // One changed component: 1 + 32 bits, every other value one 0 bit.
            EXPECT_EQ(s.GetNumberOfBitsUsed(), 33u + 2 + 4 + 1 + 1);
        }
    }
}

// The stream holds one 32-bit integer. The first read uses it up; the second must fail and leave b
// at its 5, and a raw byte read must report the overrun too.
TEST(BitstreamPacker, PlainReadsFailPastTheEnd)
{
    NetKit::BitStream s;
    s.Write(std::int32_t(1));
    BitstreamPacker r(s, true);
    SInt32 a = 0, b = 5;
    r.Serialize(a);
    EXPECT_TRUE(r.ReadOK());
    EXPECT_EQ(a, 1);
    r.Serialize(b);
    EXPECT_FALSE(r.ReadOK());
    EXPECT_EQ(b, 5);
    char bytes[2];
    r.Serialize(bytes, 2);
    EXPECT_TRUE(r.HasReadOutOfBounds());
}

// A vector against a baseline that holds only its first two floats (the
// third counts as zero), then read back from the whole message and from
// truncated ones: a missing change bit keeps the old value, a missing float
// keeps what the caller had.
TEST(BitstreamPacker, DeltaVectorAgainstAShortBaselineAndTruncatedReads)
{
    const float baselineFloats[2] = { 1.0f, 2.0f };
    std::vector<UInt8> baseline(8);
    std::memcpy(baseline.data(), baselineFloats, 8);
    NetKit::BitStream message;
    std::vector<UInt8> sent;
    {
        BitstreamPacker w(message, &sent, baseline.data(), static_cast<int>(baseline.size()), false);
        Vector3f value(1.0f, 7.0f, 3.0f);
        w.Serialize(value, 0.001f);
        EXPECT_TRUE(w.HasChanged());
    }
    // x equals its baseline and costs 1 bit; y goes from 2 to 7 and z from the assumed 0 to 3, at
    // 33 bits each, 67 in all. The text therefore begins with x's 0 and y's 1.
    ASSERT_EQ(message.GetNumberOfBitsUsed(), 1u + 33u + 33u);
    EXPECT_EQ(PackerBits(message).substr(0, 2), "01");
    // The new state covers all three floats, though the baseline had only 8 bytes.
    ASSERT_EQ(sent.size(), 12u);

    struct Case
    {
        std::size_t bits;
        float x, y;
        bool ok;
    };
    const Case cases[] = {
        { 67, 1.0f, 7.0f, true },
        { 0, 1.0f, 2.0f, false },   // no change bits: the baseline
        { 1, 1.0f, 2.0f, false },   // x's bit only
        { 20, 1.0f, 9.0f, false },  // y's bit, then too few bits for its float
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bits);
        // The same bytes with a lower bit limit act as a message cut short. At 20 bits, 18 remain
        // after the two change bits, too few for y's 32.
        NetKit::BitStream in(message.GetData(), message.GetNumberOfBytesUsed(), c.bits);
        std::vector<UInt8> received;
        BitstreamPacker r(in, &received, baseline.data(), static_cast<int>(baseline.size()), true);
        // The nines match neither message nor baseline, so a 9 afterwards shows that the packer
        // left the component alone.
        Vector3f value(9.0f, 9.0f, 9.0f);
        r.Serialize(value, 0.001f);
        EXPECT_EQ(r.ReadOK(), c.ok);
        EXPECT_EQ(value.x, c.x);
        EXPECT_EQ(value.y, c.y);
        // Even a failed read must fill the state to its full 12 bytes.
        ASSERT_EQ(received.size(), 12u);
        if (c.ok)
        {
            EXPECT_EQ(value.z, 3.0f);
            EXPECT_EQ(received, sent);
        }
        if (c.bits == 0)
        {
            // With no bits z falls back to the baseline, which ends before it, hence zero and not
            // the caller's 9.
            EXPECT_EQ(value.z, 0.0f);
        }
    }
}
