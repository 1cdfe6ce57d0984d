/*
 * Turns rotation keys into packed integer, quaternion and float records and back. Compression
 * codes the times as differences between hundredths of a second and writes the slopes as one flat
 * run of floats, in-slopes before out-slopes. Expansion undoes both, sizes its buffers by the data
 * present rather than by the stored counts alone, and reports a mismatch by its return value while
 * still handing back the keys it could form. Both directions must agree on four floats per slope
 * in x, y, z, w order.
 */
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"

#include <algorithm>

namespace
{

const int kSlopeBits = 6;

// Hundredths of a second, truncated; NaN and negatives give 0, huge times
// the largest code (a plain conversion of those is undefined).
UInt32 TimeCode(float seconds)
{
    const float hundredths = seconds * 100.0f;
    if (!(hundredths > 0.0f))
        return 0;
    // 4294967296 is 2 to the 32nd and exact as a float; the next float below it is 4294967040, so
    // the cast that follows fits.
    if (hundredths >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<UInt32>(hundredths);
}

// Component `component` (x, y, z, w) of slope `key` from the unpacked slope
// values starting at `first`; 0 past the end.
float SlopeComponent(const std::vector<float>& values, size_t first, size_t key, int component)
{
    const size_t index = first + key * 4 + static_cast<size_t>(component);
    return index < values.size() ? values[index] : 0.0f;
}

Quaternionf SlopeAt(const std::vector<float>& values, size_t first, size_t key)
{
    return Quaternionf(SlopeComponent(values, first, key, 0), SlopeComponent(values, first, key, 1),
                       SlopeComponent(values, first, key, 2), SlopeComponent(values, first, key, 3));
}

void AppendComponents(std::vector<float>& out, const Quaternionf& q)
{
    out.push_back(q.x);
    out.push_back(q.y);
    out.push_back(q.z);
    out.push_back(q.w);
}

} // namespace

void CompressRotationKeys(CompressedAnimationCurve& compressed, const RotationCurveKeys& keys)
{
    // The shortest array sets the count, so unequal arrays are cut rather than read past their
    // ends.
    const size_t count = std::min({ keys.times.size(), keys.values.size(), keys.inSlopes.size(), keys.outSlopes.size() });

    // Starting from 0 leaves non-negative times where they are; times -0.5 and 1 give base -0.5
    // and codes 0 and 150.
    float base = 0.0f;
    for (size_t i = 0; i < count; ++i)
        base = std::min(base, keys.times[i]);
    std::vector<UInt32> deltas(count);
    UInt32 previous = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Times 0, 0.5 and 1.25 give codes 0, 50 and 125, stored as 0, 50 and 75.
        const UInt32 code = TimeCode(keys.times[i] - base);
        deltas[i] = code - previous; // unsigned: the expansion's running sum wraps back
        previous = code;
    }
    PackInts(compressed.m_Times, deltas.data(), count);

    PackQuaternions(compressed.m_Values, keys.values.data(), count);

    bool slopesEqual = true;
    for (size_t i = 0; i < count && slopesEqual; ++i)
        slopesEqual = keys.inSlopes[i] == keys.outSlopes[i];
    std::vector<float> slopes;
    slopes.reserve(count * (slopesEqual ? 4 : 8));
    for (size_t i = 0; i < count; ++i)
        AppendComponents(slopes, keys.inSlopes[i]);
    if (!slopesEqual)
    {
        for (size_t i = 0; i < count; ++i)
            AppendComponents(slopes, keys.outSlopes[i]);
    }
    PackFloats(compressed.m_Slopes, slopes.data(), slopes.size(), kSlopeBits, false);
}

bool ExpandRotationKeys(const CompressedAnimationCurve& compressed, RotationCurveKeys& keys)
{
    const PackedIntVector& times = compressed.m_Times;
    const PackedQuatVector& values = compressed.m_Values;
    const PackedFloatVector& slopes = compressed.m_Slopes;

    std::vector<UInt32> deltas(PackedItemsAvailable(times.m_NumItems, times.m_BitSize, times.m_Data.size()));
    UnpackInts(times, deltas.data());
    std::vector<Quaternionf> rotations(PackedItemsAvailable(values.m_NumItems, 32, values.m_Data.size()));
    UnpackQuaternions(values, rotations.data());
    std::vector<float> slopeValues(PackedItemsAvailable(slopes.m_NumItems, slopes.m_BitSize, slopes.m_Data.size()));
    UnpackFloats(slopes, slopeValues.data());

    const size_t count = std::min(deltas.size(), rotations.size());
    const UInt64 slopeItems = slopes.m_NumItems;
    // Eight floats a key mean a second block of slopes, which starts at count * 4; with another
    // size the out-slopes repeat the in-slopes.
    const bool storesOutSlopes = slopeItems == UInt64(count) * 8;
    bool countsAgree = times.m_NumItems == values.m_NumItems && deltas.size() == times.m_NumItems &&
                       rotations.size() == values.m_NumItems && slopeValues.size() == slopeItems &&
                       (slopeItems == UInt64(count) * 4 || storesOutSlopes);

    keys.times.resize(count);
    keys.values.assign(rotations.begin(), rotations.begin() + static_cast<std::ptrdiff_t>(count));
    keys.inSlopes.resize(count);
    keys.outSlopes.resize(count);
    UInt32 sum = 0;
    for (size_t i = 0; i < count; ++i)
    {
        sum += deltas[i];
        // Done in double because a float cannot hold every sum above 2 to the 24th exactly.
        keys.times[i] = static_cast<float>(static_cast<double>(sum) * 0.01);
        keys.inSlopes[i] = SlopeAt(slopeValues, 0, i);
        keys.outSlopes[i] = storesOutSlopes ? SlopeAt(slopeValues, count * 4, i) : keys.inSlopes[i];
    }
    return countsAgree;
}
