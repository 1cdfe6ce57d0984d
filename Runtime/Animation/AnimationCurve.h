#pragma once

// Keyframed cubic Hermite curves over float, Vector3f and Quaternionf values,
// continued before the first key and after the last by an infinity mode.
//
// Evaluation is meant for times that move a little each call: each curve keeps
// the cubic of the last segment it used in one of two caches (one for plain,
// one for clamped evaluation, so that a curve sampled both ways does not evict
// itself), and recomputes it only when the time leaves that segment.
//
// The keys may lie in storage the curve does not own (a resource image of the
// file it was read from): the curve never writes or frees such storage and
// copies it into its own before any change.
//
// Threads: evaluation writes the caches, so one thread at a time per curve.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GrowableArray.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

class BinaryReadTransfer;

// The value with every component 0: what slopes of a new key hold. (A
// default Quaternionf is the identity, which is no slope.)
template<class T>
inline T AllZeroCurveValue()
{
    if constexpr (std::is_same_v<T, Quaternionf>)
        return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    else
        return T();
}

// One key: time in seconds, the value there, and the derivatives (value per
// second) arriving at and leaving the key. An outSlope or inSlope of +infinity
// makes the segment it touches a step.
template<class T>
struct KeyframeTpl
{
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(Keyframe)

    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() : time(0.0f), value(AllZeroCurveValue<T>()), inSlope(AllZeroCurveValue<T>()), outSlope(AllZeroCurveValue<T>()) {}
    // Both slopes 0.
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), inSlope(AllZeroCurveValue<T>()), outSlope(AllZeroCurveValue<T>()) {}
    KeyframeTpl(float inTime, const T& inValue, const T& inIn, const T& inOut) : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut) {}
};

template<class T>
template<class TransferFunction>
void KeyframeTpl<T>::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(value);
    TRANSFER(inSlope);
    TRANSFER(outSlope);
}

// The float key is also the managed Keyframe: arrays of keys cross as raw memory.
typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(Keyframe) == 16 && sizeof(KeyframeTpl<Vector3f>) == 40 && sizeof(KeyframeTpl<Quaternionf>) == 52,
              "keys are stored as their memory");

// The cubic of one segment. Holds for a time x when time <= x < timeEnd; its
// value there is ((c0 u + c1) u + c2) u + c3 with u = x - time.
template<class T>
struct CurveCache
{
    // The segment's left key; also where the next segment search starts.
    int index = 0;
    float time = std::numeric_limits<float>::infinity();
    float timeEnd = 0.0f;
    T coeff[4] = { AllZeroCurveValue<T>(), AllZeroCurveValue<T>(), AllZeroCurveValue<T>(), AllZeroCurveValue<T>() };

    void Invalidate()
    {
        index = 0;
        time = std::numeric_limits<float>::infinity();
    }
    bool Holds(float x) const { return x >= time && x < timeEnd; }
    T Evaluate(float x) const
    {
        const float u = x - time;
        return ((coeff[0] * u + coeff[1]) * u + coeff[2]) * u + coeff[3];
    }
};

// How a curve continues beyond its keys (m_PreInfinity, m_PostInfinity).
enum CurveInfinityMode
{
    kInternalPingPong = 0,
    kInternalRepeat = 1,
    kInternalClamp = 2,
};

// The managed WrapMode values that curves see.
enum CurveWrapMode
{
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

// 2 -> repeat, 4 -> ping-pong, anything else -> clamp.
int WrapModeToInternal(int wrapMode);
// repeat -> 2, ping-pong -> 4, anything else -> 8.
int InternalToWrapMode(int internalMode);

template<class T>
class AnimationCurveTpl
{
public:
    DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)

    typedef KeyframeTpl<T> Keyframe;
    typedef GrowableArray<Keyframe> KeyframeContainer;

    // No keys, clamped both ways, both caches invalid.
    AnimationCurveTpl() = default;
    // A copy owns its keys, also when the source's lie in a resource image.
    AnimationCurveTpl(const AnimationCurveTpl& other);
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other);
    AnimationCurveTpl(AnimationCurveTpl&&) noexcept = default;
    AnimationCurveTpl& operator=(AnimationCurveTpl&&) noexcept = default;

    // The value at any time, through both infinity modes (float curves).
    // Refills the plain cache; allocates nothing.
    T Evaluate(float time)
    {
        if (m_Cache.Holds(time))
            return m_Cache.Evaluate(time);
        return EvaluateAndFillCache(time);
    }
    // The same without the cache (it only gives the search a start).
    T EvaluateUncached(float time) const;
    // The value with time clamped to the keys, ignoring the infinity modes.
    // Refills the clamped cache. Without keys: zero (the identity for
    // rotations).
    T EvaluateClamped(float time);

    // time brought into the key range by the infinity modes.
    float WrapTime(float time) const;
    // First and last key time; (+inf, -inf) without keys.
    std::pair<float, float> GetRange() const;

    // The segment (left, right key) holding x, trying the cache's segment and
    // its next neighbours before a binary search. Needs a key; never answers
    // an index outside the keys.
    void FindSegment(const CurveCache<T>& cache, float x, int& lhs, int& rhs) const;
    // Fills cache with the segment's cubic, shifted by timeOffset seconds.
    void FillCache(CurveCache<T>& cache, int lhs, int rhs, float timeOffset) const;
    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // ---- Editing (every one invalidates both caches) ----

    // Inserts key in time order: its index, or -1 when a key has exactly its time.
    int AddKey(const Keyframe& key);
    // A key with flat slopes, smoothed with its neighbours: its index or -1.
    int AddSmoothedKey(float time, const T& value);
    // Removes the keys [first, last).
    void RemoveKeys(int first, int last);
    // Replaces the key at index, moving it in time but never onto (or within
    // 0.00001 s of) another key's time: then it keeps its old time. Its index
    // afterwards, or -1.
    int MoveKey(int index, const Keyframe& key);
    // Both slopes of the key at index from its neighbours; bias 0 averages the
    // secants, +1 takes the incoming one, -1 the outgoing one.
    void SmoothTangents(int index, float bias);
    // The segment holding time; -1 unless first < time < last.
    int FindKeyIndex(float time) const;
    void SortKeys();
    // Takes count keys as they are, then sorts them by time.
    void Assign(const Keyframe* keys, int count);

    void SetPreInfinity(int wrapMode);
    void SetPostInfinity(int wrapMode);
    int GetPreInfinity() const { return InternalToWrapMode(m_PreInfinity); }
    int GetPostInfinity() const { return InternalToWrapMode(m_PostInfinity); }
    // The stored modes themselves (CurveInfinityMode).
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    int GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int mode);
    void SetPostInfinityInternal(int mode);

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    // Whether the keys lie in storage of the curve's own.
    bool OwnsKeys() const { return m_Curve.owns_data(); }
    // Points the curve at count keys it does not own, kept alive by owner
    // (may be null when the caller keeps them alive itself).
    void BorrowKeys(Keyframe* keys, int count, std::shared_ptr<const void> owner);

    const CurveCache<T>& GetCache() const { return m_Cache; }
    const CurveCache<T>& GetClampCache() const { return m_ClampCache; }

private:
    // Evaluate past its cache.
    T EvaluateAndFillCache(float time);
    // Copies borrowed keys into storage of the curve's own.
    void OwnKeys();
    void TransferKeys(BinaryReadTransfer& transfer);
    template<class TransferFunction>
    void TransferKeys(TransferFunction& transfer) { transfer.Transfer(m_Curve, "m_Curve", kHideInEditorMask); }

    CurveCache<T> m_Cache;
    CurveCache<T> m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity = kInternalClamp;
    int m_PostInfinity = kInternalClamp;
    // Keeps a resource image's bytes alive while the keys lie in them.
    std::shared_ptr<const void> m_BorrowedKeysOwner;
};

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferKeys(transfer);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHideInEditorMask);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHideInEditorMask);
    if (transfer.IsReading())
        InvalidateCache();
}

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// t - length * floor(t / length).
inline float RepeatTime(float t, float length)
{
    return t - length * std::floor(t / length);
}

// Back and forth over [0, length].
inline float PingPongTime(float t, float length)
{
    return length - std::fabs(RepeatTime(t, 2.0f * length) - length);
}

// (t^3 - 2t^2 + t) m0 + (2t^3 - 3t^2 + 1) p0 + (t^3 - t^2) m1 + (3t^2 - 2t^3) p1.
template<class T>
inline T HermiteInterpolate(float t, const T& p0, const T& m0, const T& m1, const T& p1)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return m0 * (t3 - 2.0f * t2 + t) + p0 * (2.0f * t3 - 3.0f * t2 + 1.0f) + m1 * (t3 - t2) + p1 * (3.0f * t2 - 2.0f * t3);
}
