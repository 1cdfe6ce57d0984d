#pragma once

// The compressed form of one rotation curve of an animation clip: key times in
// hundredths of a second, delta-coded; key rotations packed into 32 bits each;
// slopes quantised to 6 bits a component. The clip compresses its rotation
// curves when it is written compressed and expands them when it is read, so
// that nothing else ever sees this form.
//
// The conversions work on any key type with a float `time` and Quaternionf
// `value`, `inSlope` and `outSlope`, held in a contiguous array: the clip
// passes its curve's keys, wrap modes and path. Resetting the curve's
// evaluation caches after an expansion is the caller's.

#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <cstddef>
#include <string>
#include <vector>

struct CompressedAnimationCurve
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedAnimationCurve)

    std::string m_Path;
    // Per key: its time code minus the previous key's (the first minus 0).
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    // All in-slopes (4 floats a key), then all out-slopes when some key's
    // differ from its in-slope.
    PackedFloatVector m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;
};

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Times);
    TRANSFER(m_Values);
    TRANSFER(m_Slopes);
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}

// A rotation curve's keys as four parallel arrays of one length.
struct RotationCurveKeys
{
    std::vector<float> times;
    std::vector<Quaternionf> values;
    std::vector<Quaternionf> inSlopes;
    std::vector<Quaternionf> outSlopes;
};

// Times become hundredths of a second from 0, or from the earliest time when
// that is negative (negative times come back shifted to start at 0). Slopes
// are stored once when every key's in-slope equals its out-slope, else both.
// The arrays must be of one length.
void CompressRotationKeys(CompressedAnimationCurve& compressed, const RotationCurveKeys& keys);
// Returns false when the record is inconsistent (times and values of
// different counts, slopes neither 4 nor 8 per key, data shorter than the
// counts); the keys are then expanded only as far as every array reaches,
// missing slopes zero.
bool ExpandRotationKeys(const CompressedAnimationCurve& compressed, RotationCurveKeys& keys);

// One curve into its compressed form: keys[0 .. keyCount), the two wrap
// modes and the path.
template<class Key>
void CompressRotationCurve(CompressedAnimationCurve& compressed, const Key* keys, size_t keyCount, int preInfinity, int postInfinity, const std::string& path)
{
    RotationCurveKeys plain;
    plain.times.resize(keyCount);
    plain.values.resize(keyCount);
    plain.inSlopes.resize(keyCount);
    plain.outSlopes.resize(keyCount);
    for (size_t i = 0; i < keyCount; ++i)
    {
        plain.times[i] = keys[i].time;
        plain.values[i] = keys[i].value;
        plain.inSlopes[i] = keys[i].inSlope;
        plain.outSlopes[i] = keys[i].outSlope;
    }
    CompressRotationKeys(compressed, plain);
    compressed.m_PreInfinity = preInfinity;
    compressed.m_PostInfinity = postInfinity;
    compressed.m_Path = path;
}

// The compressed form back into keys (an array with resize and operator[]
// of such keys), wrap modes and path. Returns false, after expanding what
// the arrays hold, when the record's counts disagree; the caller decides
// whether to keep such a curve.
template<class KeyArray>
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, KeyArray& keys, int& preInfinity, int& postInfinity, std::string& path)
{
    RotationCurveKeys plain;
    const bool countsAgree = ExpandRotationKeys(compressed, plain);
    const size_t count = plain.times.size();
    keys.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        keys[i].time = plain.times[i];
        keys[i].value = plain.values[i];
        keys[i].inSlope = plain.inSlopes[i];
        keys[i].outSlope = plain.outSlopes[i];
    }
    preInfinity = compressed.m_PreInfinity;
    postInfinity = compressed.m_PostInfinity;
    path = compressed.m_Path;
    return countsAgree;
}
