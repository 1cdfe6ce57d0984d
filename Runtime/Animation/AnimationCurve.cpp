/*
 * Evaluates and edits keyframed cubic curves over float, vector and rotation values. A time
 * outside the cached segment is first mapped into the key range by the infinity mode or clamped,
 * then FindSegment picks the two keys around it and FillCache turns them into a cubic that serves
 * the following times. Ping-pong goes through EvaluateUncached, which computes the value directly.
 * Edits first copy borrowed keys into storage of the curve's own, and drop both caches, which
 * would otherwise keep answering from the old keys. The searches depend on keys in ascending time
 * order.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Several wrap modes fold into clamp, so a round trip through InternalToWrapMode may change the
// number: 1 becomes kInternalClamp and comes back as 8.
int WrapModeToInternal(int wrapMode)
{
    switch (wrapMode)
    {
    case kWrapModeLoop:
        return kInternalRepeat;
    case kWrapModePingPong:
        return kInternalPingPong;
    default:
        return kInternalClamp;
    }
}

int InternalToWrapMode(int internalMode)
{
    switch (internalMode)
    {
    case kInternalRepeat:
        return kWrapModeLoop;
    case kInternalPingPong:
        return kWrapModePingPong;
    default:
        return kWrapModeClampForever;
    }
}

namespace
{
// Marks a stepped slope, and is the open end of a constant cache that holds from the last key
// onwards.
const float kCurveInfinity = std::numeric_limits<float>::infinity();
// Keys closer than this count as one time when a key is moved or smoothed.
const float kTimeEpsilon = 0.00001f;
// The shortest segment the cache interpolates over.
const float kMinSegmentLength = 0.0001f;
// How far below the time that filled it a constant cache before the first key reaches.
const float kPreClampCacheReach = 1000.0f;

// Relies on T being nothing but packed floats: 1 for float, 3 for Vector3f, 4 for Quaternionf.
template<class T>
constexpr int kComponentCount = static_cast<int>(sizeof(T) / sizeof(float));

// Copies bytes instead of indexing, so that the same code serves a plain float and the math types
// without breaking aliasing rules.
template<class T>
float GetComponent(const T& value, int i)
{
    float f;
    memcpy(&f, reinterpret_cast<const char*>(&value) + i * sizeof(float), sizeof(float));
    return f;
}

template<class T>
void SetComponent(T& value, int i, float f)
{
    memcpy(reinterpret_cast<char*>(&value) + i * sizeof(float), &f, sizeof(float));
}

// The components of a segment that step: those whose leaving or arriving slope
// is +infinity; a rotation steps all four together, since stepping some of its
// components alone would leave no rotation.
template<class T>
unsigned StepMask(const T& outSlope, const T& inSlope)
{
    // Bit i stands for component i: a Vector3f whose second outSlope component is +infinity gives
    // binary 010, so only that component steps. A slope of -infinity sets no bit.
    unsigned mask = 0;
    for (int i = 0; i < kComponentCount<T>; ++i)
    {
        if (GetComponent(outSlope, i) == kCurveInfinity || GetComponent(inSlope, i) == kCurveInfinity)
            mask |= 1u << i;
    }
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        if (mask != 0)
            mask = 0xF;
    }
    return mask;
}

// The value that a curve without keys gives: zero, the identity for rotations.
template<class T>
T EmptyCurveValue()
{
    return T();
}

// With the three upper coefficients 0 the cubic reduces to value at every finite time in [start,
// end), so a constant stretch needs no branch of its own when evaluated.
template<class T>
void SetConstantCache(CurveCache<T>& cache, int index, float start, float end, const T& value)
{
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = AllZeroCurveValue<T>();
    cache.coeff[1] = AllZeroCurveValue<T>();
    cache.coeff[2] = AllZeroCurveValue<T>();
    cache.coeff[3] = value;
}

// Rounding in the wrap of a time can land marginally outside [first, last]:
// the segment search then gets the nearest end (and first for NaN).
float ClampIntoKeys(float time, float first, float last)
{
    // Written as a negation because every comparison with NaN is false: the negated test catches
    // NaN, where time < first would let it through.
    if (!(time >= first))
        return first;
    return time > last ? last : time;
}

// Orders by time with NaN after everything, so that keys carrying a NaN time
// still give the sort a consistent order (an inconsistent one may make it
// read outside the keys).
template<class Key>
bool KeyTimeLess(const Key& a, const Key& b)
{
    // A NaN time is less than nothing, so two NaN keys count as equal: times 2, NaN, 1 sort to 1,
    // 2, NaN.
    if (std::isnan(a.time))
        return false;
    return std::isnan(b.time) || a.time < b.time;
}
} // namespace

// The caches can be copied along because they hold coefficients by value and no pointer to the
// keys. The owner is left null since the copied keys don't lie in its bytes.
template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(const AnimationCurveTpl& other)
    : m_Cache(other.m_Cache)
    , m_ClampCache(other.m_ClampCache)
    , m_Curve(other.m_Curve)
    , m_PreInfinity(other.m_PreInfinity)
    , m_PostInfinity(other.m_PostInfinity)
{
}

template<class T>
AnimationCurveTpl<T>& AnimationCurveTpl<T>::operator=(const AnimationCurveTpl& other)
{
    // Without this test, assigning a curve to itself would release the owner while the keys may
    // still lie in its bytes.
    if (this != &other)
    {
        m_Cache = other.m_Cache;
        m_ClampCache = other.m_ClampCache;
        m_Curve = other.m_Curve;
        m_PreInfinity = other.m_PreInfinity;
        m_PostInfinity = other.m_PostInfinity;
        // Released only after m_Curve has been replaced, as the old keys may have lain in these
        // bytes until then.
        m_BorrowedKeysOwner.reset();
    }
    return *this;
}

// ---- Evaluation ----

template<class T>
void AnimationCurveTpl<T>::FindSegment(const CurveCache<T>& cache, float x, int& lhs, int& rhs) const
{
    const Keyframe* keys = m_Curve.data();
    const int n = GetKeyCount();
    const int hint = cache.index;
    // The hint is only a starting guess: one outside the keys is skipped and the binary search
    // decides.
    if (hint >= 0 && hint < n)
    {
        if (keys[hint].time < x)
        {
            // Tries the hinted segment and the next two. With keys at 0, 1, 2, 3, hint 0 and x =
            // 1.5, k = 0 fails (1.5 is not below 1) and k = 1 answers (1, 2).
            for (int k = hint; k < hint + 3 && k + 1 < n; ++k)
            {
                if (x < keys[k + 1].time)
                {
                    lhs = k;
                    rhs = k + 1;
                    return;
                }
            }
        }
        else
        {
            // Going backwards, k = hint can match only when x is exactly the hinted key's time;
            // the two segments before it follow.
            for (int k = hint; k > hint - 3 && k >= 0; --k)
            {
                if (x >= keys[k].time)
                {
                    lhs = k;
                    // On the last key both indices are n - 1, a segment of no length that
                    // FillCache and EvaluateUncached have to cope with.
                    rhs = std::min(k + 1, n - 1);
                    return;
                }
            }
        }
    }
    // Finds the first key later than x, so a time exactly on a key belongs to the segment that
    // starts there.
    const Keyframe* upper = std::upper_bound(keys, keys + n, x, [](float time, const Keyframe& key) { return time < key.time; });
    const int u = static_cast<int>(upper - keys);
    // A time before the first key (which callers clamp away) still gets a
    // segment inside the keys.
    lhs = std::max(u - 1, 0);
    rhs = std::min(u, n - 1);
}

template<class T>
void AnimationCurveTpl<T>::FillCache(CurveCache<T>& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    cache.index = lhs;
    // Only the time range is shifted. The coefficients are relative to the left key and stay the
    // same in each repetition.
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;

    float dx = right.time - left.time;
    // Keeps the divisions below finite when both keys share a time or are the same key. The
    // negation also replaces a NaN length.
    if (!(dx >= kMinSegmentLength))
        dx = kMinSegmentLength;
    const T dv = right.value - left.value;
    const float oneOverDx2 = 1.0f / (dx * dx);
    const T m0 = left.outSlope * dx;
    const T m1 = right.inSlope * dx;
    // The Hermite form rewritten as powers of seconds since the left key. Values 0 and 1 two
    // seconds apart with flat slopes give dv = 1, coeff[0] = -2/8 = -0.25 and coeff[1] = 3/4 =
    // 0.75; one second in, that is -0.25 + 0.75 = 0.5.
    cache.coeff[0] = ((m0 + m1 - dv - dv) * oneOverDx2) / dx;
    cache.coeff[1] = (dv + dv + dv - m0 - m0 - m1) * oneOverDx2;
    cache.coeff[2] = left.outSlope;
    cache.coeff[3] = left.value;

    // An infinite slope has made the coefficients of its component infinite or NaN. They are
    // overwritten so that the component holds the left key's value up to the right key.
    if (const unsigned steps = StepMask(left.outSlope, right.inSlope))
    {
        for (int i = 0; i < kComponentCount<T>; ++i)
        {
            if ((steps & (1u << i)) == 0)
                continue;
            SetComponent(cache.coeff[0], i, 0.0f);
            SetComponent(cache.coeff[1], i, 0.0f);
            SetComponent(cache.coeff[2], i, 0.0f);
            SetComponent(cache.coeff[3], i, GetComponent(left.value, i));
        }
    }
}

template<class T>
T AnimationCurveTpl<T>::EvaluateAndFillCache(float x)
{
    // With no key or one key the infinity modes don't matter and the cache is left alone.
    const int n = GetKeyCount();
    if (n == 0)
        return EmptyCurveValue<T>();
    if (n == 1)
        return m_Curve[0].value;

    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    // Comes before the segment case, so the last key's own time already follows the post mode. The
    // constant then serves all finite times from there on.
    if (x >= last && m_PostInfinity == kInternalClamp)
        SetConstantCache(m_Cache, n - 1, last, kCurveInfinity, m_Curve[n - 1].value);
    else if (x < first && m_PreInfinity == kInternalClamp)
        SetConstantCache(m_Cache, 0, x - kPreClampCacheReach, first, m_Curve[0].value);
    else if (x >= first && x < last)
    {
        // The cache being refilled is also the search hint, so its index must be read before
        // FillCache replaces it.
        int lhs, rhs;
        FindSegment(m_Cache, x, lhs, rhs);
        FillCache(m_Cache, lhs, rhs, 0.0f);
    }
    else if ((x < first ? m_PreInfinity : m_PostInfinity) == kInternalRepeat && last > first)
    {
        // The segment shifted into the repetition that holds x, so that the
        // next times of this repetition hit the cache.
        const float wrapped = ClampIntoKeys(first + RepeatTime(x - first, last - first), first, last);
        int lhs, rhs;
        FindSegment(m_Cache, wrapped, lhs, rhs);
        // With keys from 0 to 2 and x = 5, wrapped is 1 and the offset 4: a segment 0 to 2 is
        // cached as 4 to 6, and 5.5 then hits it. Ping-pong can't be cached this way, since its
        // backward runs mirror the segment instead of shifting it.
        FillCache(m_Cache, lhs, rhs, x - wrapped);
    }
    else
        return EvaluateUncached(x);
    return m_Cache.Evaluate(x);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float x) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return EmptyCurveValue<T>();
    if (n == 1)
        return m_Curve[0].value;

    // The infinity modes are applied first; the clamp then only absorbs rounding.
    const float wrapped = ClampIntoKeys(WrapTime(x), m_Curve[0].time, m_Curve[n - 1].time);

    int lhs, rhs;
    FindSegment(m_Cache, wrapped, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    const float dx = right.time - left.time;
    float t = 0.0f;
    T m0 = AllZeroCurveValue<T>();
    T m1 = AllZeroCurveValue<T>();
    // On the last key, as after a post clamp, both indices are equal and dx is 0. t and the slopes
    // then stay 0, and the interpolation gives the left key's value.
    if (dx != 0.0f)
    {
        t = (wrapped - left.time) / dx;
        m0 = left.outSlope * dx;
        m1 = right.inSlope * dx;
    }
    T value = HermiteInterpolate(t, left.value, m0, m1, right.value);
    // Infinite slopes have spoiled these components of the result, so the left value replaces
    // them, as FillCache does for the cached form.
    if (const unsigned steps = StepMask(left.outSlope, right.inSlope))
    {
        for (int i = 0; i < kComponentCount<T>; ++i)
        {
            if (steps & (1u << i))
                SetComponent(value, i, GetComponent(left.value, i));
        }
    }
    return value;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamped(float x)
{
    if (m_ClampCache.Holds(x))
        return m_ClampCache.Evaluate(x);

    const int n = GetKeyCount();
    if (n == 0)
        return EmptyCurveValue<T>();
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    // Strictly later, unlike in EvaluateAndFillCache: the last key's own time goes through the
    // segment search. That yields the key's value but a cache range of no length, so the next call
    // fills it anew.
    if (x > last)
        SetConstantCache(m_ClampCache, n - 1, last, kCurveInfinity, m_Curve[n - 1].value);
    else if (x < first)
        SetConstantCache(m_ClampCache, 0, x - kPreClampCacheReach, first, m_Curve[0].value);
    else
    {
        int lhs, rhs;
        FindSegment(m_ClampCache, x, lhs, rhs);
        FillCache(m_ClampCache, lhs, rhs, 0.0f);
    }
    return m_ClampCache.Evaluate(x);
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float x) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return x;
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    // The last key's time already counts as beyond the keys, as in Evaluate:
    // repeating from there starts over at the first key.
    int mode;
    // With keys from 1 to 3, x = 3.5 becomes 1.5 when repeating and 2.5 in ping-pong. At x = 3
    // exactly, repeating gives 1 and ping-pong 3.
    if (x < first)
        mode = m_PreInfinity;
    else if (x >= last)
        mode = m_PostInfinity;
    else
        return x;
    if (mode == kInternalClamp)
        return x < first ? first : last;
    // Keys all at one time have no range to run over: the curve holds that
    // time's value everywhere.
    const float length = last - first;
    if (!(length > 0.0f))
        return first;
    if (mode == kInternalPingPong)
        return first + PingPongTime(x - first, length);
    return first + RepeatTime(x - first, length);
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted range has no effect when ranges of several curves are merged by minimum and
    // maximum.
    if (m_Curve.empty())
        return { kCurveInfinity, -kCurveInfinity };
    return { m_Curve[0].time, m_Curve[m_Curve.size() - 1].time };
}

// ---- Editing ----

template<class T>
void AnimationCurveTpl<T>::OwnKeys()
{
    // Has to run before any write to the keys. The copy is finished before the owner is released,
    // because the source bytes may live only as long as the owner does.
    if (!m_Curve.owns_data())
    {
        KeyframeContainer copy(m_Curve);
        m_Curve.swap(copy);
    }
    m_BorrowedKeysOwner.reset();
}

template<class T>
void AnimationCurveTpl<T>::BorrowKeys(Keyframe* keys, int count, std::shared_ptr<const void> owner)
{
    // The keys are taken in the order given, so they must already ascend in time. The previous
    // owner is replaced only once m_Curve no longer points into its bytes.
    m_Curve.assign_external(keys, static_cast<size_t>(std::max(count, 0)));
    m_BorrowedKeysOwner = std::move(owner);
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    // key may refer to an element of this very curve, which the steps below move or reallocate.
    const Keyframe added = key;
    const Keyframe* keys = m_Curve.data();
    const int n = GetKeyCount();
    const Keyframe* at = std::lower_bound(keys, keys + n, added.time, [](const Keyframe& k, float time) { return k.time < time; });
    const int index = static_cast<int>(at - keys);
    if (index < n && at->time == added.time)
        return -1;
    // Done only after the duplicate test, so a refused key leaves borrowed keys where they are.
    OwnKeys();
    // Grows to exactly one more key.
    m_Curve.resize(static_cast<size_t>(n) + 1);
    // Fetched again because the copy or the resize may have moved the storage; the earlier pointer
    // must not be used from here on.
    Keyframe* data = m_Curve.data();
    // Opens a gap at index: with 3 keys and index 1, keys 1 and 2 move to 2 and 3.
    memmove(static_cast<void*>(data + index + 1), data + index, static_cast<size_t>(n - index) * sizeof(Keyframe));
    data[index] = added;
    return index;
}

template<class T>
int AnimationCurveTpl<T>::AddSmoothedKey(float time, const T& value)
{
    const int index = AddKey(Keyframe(time, value));
    if (index == -1)
        return -1;
    // The new key changes the secants on both sides, so the neighbours are smoothed too. This
    // overwrites their slopes, stepped ones included.
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    InvalidateCache();
    const int n = GetKeyCount();
    // Out-of-range bounds are cut to the keys: with 5 keys, (3, 9) removes keys 3 and 4. A last
    // below first removes nothing, and nothing is copied either.
    first = std::clamp(first, 0, n);
    last = std::clamp(last, first, n);
    if (first == last)
        return;
    OwnKeys();
    Keyframe* data = m_Curve.data();
    memmove(static_cast<void*>(data + first), data + last, static_cast<size_t>(n - last) * sizeof(Keyframe));
    m_Curve.resize(static_cast<size_t>(n - (last - first)));
}

template<class T>
int AnimationCurveTpl<T>::FindKeyIndex(float time) const
{
    const int n = GetKeyCount();
    // The negated test also turns away NaN, and a curve with a single key, which has no segment.
    if (n == 0 || !(m_Curve[0].time < time && time < m_Curve[n - 1].time))
        return -1;
    const Keyframe* keys = m_Curve.data();
    // A time exactly on a key gives the segment ending there, whereas FindSegment gives the one
    // starting there. For keys at 0, 1, 2, time 1 answers 0 and time 1.5 answers 1.
    const Keyframe* at = std::lower_bound(keys, keys + n, time, [](const Keyframe& k, float t) { return k.time < t; });
    const int b = static_cast<int>(at - keys);
    return std::max(0, std::min(b - 1, n - 2));
}

template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    const Keyframe old = m_Curve[index];
    // Copied before RemoveKeys, since key may refer into this curve.
    Keyframe moved = key;
    RemoveKeys(index, index + 1);

    const int n = GetKeyCount();
    if (n > 0)
    {
        // -1 when the new time lies on or outside the end keys. The clamp in near then turns the
        // three neighbour tests into tests of the first key, and the separate test of n - 1 covers
        // the last one. Moving key 0 of 0, 1, 2 to time 2 is caught that way and keeps time 0, but
        // still takes the new value and slopes.
        const int b = FindKeyIndex(moved.time);
        auto near = [&](int i) {
            i = std::clamp(i, 0, n - 1);
            return std::fabs(moved.time - m_Curve[i].time) < kTimeEpsilon;
        };
        if (near(b - 1) || near(b) || near(b + 1) || near(n - 1))
            moved.time = old.time;
    }
    const int result = AddKey(moved);
    // Only keys that already shared a time (given together as one array) can
    // refuse the key back; the curve then keeps the key as it was.
    if (result == -1)
    {
        // Writing directly is allowed here: RemoveKeys has already given the curve its own
        // storage, and both caches are invalid.
        const int n2 = GetKeyCount();
        m_Curve.resize(static_cast<size_t>(n2) + 1);
        Keyframe* data = m_Curve.data();
        const int at = std::min(index, n2);
        memmove(static_cast<void*>(data + at + 1), data + at, static_cast<size_t>(n2 - at) * sizeof(Keyframe));
        data[at] = old;
    }
    return result;
}

template<class T>
void AnimationCurveTpl<T>::SmoothTangents(int index, float bias)
{
    const int n = GetKeyCount();
    if (n < 2 || index < 0 || index >= n)
        return;
    OwnKeys();
    Keyframe* keys = m_Curve.data();
    T slope;
    // An end key has one neighbour, so its only secant is used and bias has no effect.
    if (index == 0)
        slope = (keys[1].value - keys[0].value) / (keys[1].time - keys[0].time);
    else if (index == n - 1)
        slope = (keys[n - 1].value - keys[n - 2].value) / (keys[n - 1].time - keys[n - 2].time);
    else
    {
        const Keyframe& prev = keys[index - 1];
        const Keyframe& key = keys[index];
        const Keyframe& next = keys[index + 1];
        T s1 = AllZeroCurveValue<T>();
        T s2 = AllZeroCurveValue<T>();
        // A neighbour 0.00001 s away or closer contributes a slope of 0, which keeps the division
        // from giving huge or infinite values.
        if (std::fabs(key.time - prev.time) > kTimeEpsilon)
            s1 = (key.value - prev.value) / (key.time - prev.time);
        if (std::fabs(next.time - key.time) > kTimeEpsilon)
            s2 = (next.value - key.value) / (next.time - key.time);
        // The weights add up to 1: secants 2 and 4 give 3 with bias 0, 2 with bias 1 and 4 with
        // bias -1.
        slope = s1 * (1.0f + bias) * 0.5f + s2 * (1.0f - bias) * 0.5f;
    }
    keys[index].inSlope = slope;
    keys[index].outSlope = slope;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SortKeys()
{
    // Sorting writes in place, so borrowed keys must be copied first. Keys with equal times may
    // end up in either order, as std::sort is not stable.
    OwnKeys();
    std::sort(m_Curve.begin(), m_Curve.end(), KeyTimeLess<Keyframe>);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* keys, int count)
{
    // A negative count is taken as no keys. Keys sharing a time are all kept here, unlike in
    // AddKey.
    count = std::max(count, 0);
    m_Curve.assign(keys, keys + count);
    m_BorrowedKeysOwner.reset();
    InvalidateCache();
    SortKeys();
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int wrapMode)
{
    SetPreInfinityInternal(WrapModeToInternal(wrapMode));
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int wrapMode)
{
    SetPostInfinityInternal(WrapModeToInternal(wrapMode));
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinityInternal(int mode)
{
    // The caches must go with the old mode: they may hold a constant stretch or a shifted
    // repetition outside the keys that the new mode would not produce.
    m_PreInfinity = mode;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinityInternal(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::TransferKeys(BinaryReadTransfer& transfer)
{
    // Chosen over the template overload for binary reads: the keys may then stay in the bytes
    // being read, with m_BorrowedKeysOwner keeping those alive. Transfer invalidates the caches
    // afterwards.
    transfer.TransferBorrowableArray(m_Curve, m_BorrowedKeysOwner);
}

// The member definitions are visible only here, so each value type needs its instantiation here to
// match the extern declaration in the header.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
