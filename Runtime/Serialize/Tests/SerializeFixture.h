/*
 * Fills a nested sample record with fixed values and moves it to and from bytes, so that a round
 * trip can be checked with operator==. The writing helper runs the record's Transfer through a
 * BinaryWriteTransfer over an in-memory store; the reading helpers run the same Transfer through a
 * BinaryReadTransfer. One function body thus serves both directions, and the order of its
 * statements is the stored order.
 */
#pragma once

// A record that uses every kind of field the transfer families know, shared by
// the transfer tests, the binary-read fuzz target and the throughput benchmark.

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Stored as its memory: arrays of it move as one run of bytes.
struct FixturePoint
{
    // Three floats leave no padding between them, so the memory image holds just the fields. A new
    // member must keep it so, and Transfer must list the members in declaration order.
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(FixturePoint)
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const FixturePoint&) const = default;
};
template<class TransferFunction>
void FixturePoint::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
}

// A record element with a string, a reference and a bool that needs alignment.
struct FixtureWaypoint
{
    DECLARE_SERIALIZE(FixtureWaypoint)
    FixturePoint m_Position;
    std::string m_Tag;
    PPtr<Object> m_Anchor;
    bool m_Pause = false;
    bool operator==(const FixtureWaypoint&) const = default;
};
template<class TransferFunction>
void FixtureWaypoint::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Position);
    TRANSFER(m_Tag);
    TRANSFER(m_Anchor);
    TRANSFER(m_Pause);
    // The bool before this takes one byte; without the padding the next element of a waypoint
    // array would start unaligned.
    transfer.Align();
}

struct SerializeFixtureData
{
    DECLARE_SERIALIZE(SerializeFixtureData)
    bool m_Enabled = false;
    UInt8 m_Layer = 0;
    char m_Letter = 0;
    int m_Count = 0;
    SInt32 m_Width = 0;
    UInt32 m_Mask = 0;
    float m_Speed = 0;
    std::string m_Name;
    std::vector<int> m_Indices;
    std::vector<UInt8> m_Bytes;
    std::vector<std::string> m_Tags;
    std::vector<FixtureWaypoint> m_Path;
    GrowableArray<FixturePoint> m_Points;
    std::map<std::string, int> m_Scores;
    std::map<PPtr<Object>, std::string> m_Names;
    std::set<int> m_Ids;
    std::pair<int, std::string> m_Pair;
    PPtr<Object> m_Target;
    std::vector<PPtr<Object>> m_Children;
    std::vector<UInt8> m_Blob;
    FixturePoint m_Origin;

    // Written by hand, unlike the two element types, with m_Points compared through temporary
    // vectors. A field added to the record must be added here too, or a round trip that loses it
    // still passes. Floats compare exactly, so a NaN makes a record unequal to itself.
    bool operator==(const SerializeFixtureData& o) const
    {
        return m_Enabled == o.m_Enabled && m_Layer == o.m_Layer && m_Letter == o.m_Letter && m_Count == o.m_Count
            && m_Width == o.m_Width && m_Mask == o.m_Mask && m_Speed == o.m_Speed && m_Name == o.m_Name
            && m_Indices == o.m_Indices && m_Bytes == o.m_Bytes && m_Tags == o.m_Tags && m_Path == o.m_Path
            && std::vector<FixturePoint>(m_Points.begin(), m_Points.end()) == std::vector<FixturePoint>(o.m_Points.begin(), o.m_Points.end())
            && m_Scores == o.m_Scores && m_Names == o.m_Names && m_Ids == o.m_Ids && m_Pair == o.m_Pair
            && m_Target == o.m_Target && m_Children == o.m_Children && m_Blob == o.m_Blob && m_Origin == o.m_Origin;
    }
};
template<class TransferFunction>
void SerializeFixtureData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_Layer);
    TRANSFER(m_Letter);
    // Two one-byte fields precede this, so padding is needed before the four-byte count.
    transfer.Align();
    TRANSFER(m_Count);
    transfer.TransferWithTypeString(m_Width, "m_Width", "SInt32");
    transfer.Transfer(m_Mask, "m_Mask", kHideInEditorMask);
    TRANSFER(m_Speed);
    TRANSFER(m_Name);
    TRANSFER(m_Indices);
    TRANSFER(m_Bytes);
    TRANSFER(m_Tags);
    TRANSFER(m_Path);
    TRANSFER(m_Points);
    TRANSFER(m_Scores);
    TRANSFER(m_Names);
    TRANSFER(m_Ids);
    TRANSFER(m_Pair);
    transfer.Transfer(m_Target, "m_Target", kStrongPPtrMask);
    transfer.Transfer(m_Children, "m_Children", kClearMissingMask);

    // A raw run: its count, then the bytes the class sizes itself.
    SInt32 blobSize = static_cast<SInt32>(m_Blob.size());
    transfer.TransferTypeless(blobSize, "m_Blob");
    // When reading, blobSize now holds the stored count, so the vector gets its room before data()
    // is passed below. When writing, the size is already right: the sample's 5 bytes go out as the
    // count 5 and then the bytes.
    if (transfer.IsReading())
        m_Blob.resize(static_cast<size_t>(blobSize));
    transfer.TransferTypelessData(blobSize, m_Blob.data());

    TRANSFER(m_Origin);
}

// Sample contents; `scale` lengthens every container (for the benchmark).
inline SerializeFixtureData MakeSampleFixture(int scale = 1)
{
    SerializeFixtureData d;
    d.m_Enabled = true;
    d.m_Layer = 7;
    d.m_Letter = 'q';
    d.m_Count = -42;
    d.m_Width = 1024;
    d.m_Mask = 0xDEADBEEF;
    d.m_Speed = 3.25f;
    d.m_Name = "Fixture name";
    // Only m_Indices, m_Bytes, m_Path and m_Points grow with scale. At scale 1 the indices are -7,
    // -4, -1, 2, 5.
    for (int i = 0; i < 5 * scale; ++i)
        d.m_Indices.push_back(i * 3 - 7);
    // The cast wraps values above 255: with scale 3 the last element is 20 * 13 = 260, stored as
    // 4.
    for (int i = 0; i < 7 * scale; ++i)
        d.m_Bytes.push_back(static_cast<UInt8>(i * 13));
    d.m_Tags = { "alpha", "", "gamma ray" };
    for (int i = 0; i < 3 * scale; ++i)
    {
        FixtureWaypoint w;
        w.m_Position = { static_cast<float>(i), 0.5f * i, -1.0f };
        w.m_Tag = "wp" + std::to_string(i);
        // IDs run 2, 4, 6 and so on, so no anchor here has the null ID 0.
        w.m_Anchor = PPtr<Object>::FromInstanceID(2 * i + 2);
        w.m_Pause = (i % 2) == 1;
        d.m_Path.push_back(w);
    }
    for (int i = 0; i < 4 * scale; ++i)
        d.m_Points.push_back({ 1.0f * i, 2.0f * i, 3.0f * i });
    d.m_Scores = { { "ann", 10 }, { "bob", -3 } };
    d.m_Names = { { PPtr<Object>::FromInstanceID(40), "forty" }, { PPtr<Object>::FromInstanceID(-12), "runtime" } };
    // The set sorts these, so iterating it gives 1, 5, 9.
    d.m_Ids = { 5, 1, 9 };
    d.m_Pair = { 77, "pair text" };
    d.m_Target = PPtr<Object>::FromInstanceID(100);
    d.m_Children = { PPtr<Object>::FromInstanceID(102), PPtr<Object>(), PPtr<Object>::FromInstanceID(104) };
    d.m_Blob = { 1, 2, 3, 4, 5 };
    d.m_Origin = { 9.0f, 8.0f, 7.0f };
    return d;
}

// Writes a record into bytes through an in-memory store.
template<class T>
inline std::vector<UInt8> WriteToBytes(T& data, int options = kNoTransferOptions)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer(options);
    transfer.Begin(cache);
    data.Transfer(transfer);
    transfer.End();
    return bytes;
}

// Reads a record from [position, position + size) of a store; false when the
// read failed or did not consume the whole range.
template<class T>
inline bool ReadFromStore(T& data, CacheBase& cache, int position, int size, int options = kNoTransferOptions)
{
    BinaryReadTransfer transfer(options);
    transfer.Init(cache, position, size);
    data.Transfer(transfer);
    const int end = transfer.End();
    // A read that ends early also counts as a failure: with position 16 and size 40, End must
    // return 56. After false, data may be partly overwritten.
    return !transfer.DidReadFail() && end == position + size;
}

template<class T>
inline bool ReadFromBytes(T& data, std::vector<UInt8>& bytes, int options = kNoTransferOptions)
{
    MemoryCacher cache(bytes);
    return ReadFromStore(data, cache, 0, static_cast<int>(bytes.size()), options);
}
