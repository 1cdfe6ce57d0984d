/*
 * Checks keyframe curves of floats, vectors and rotations: their values between and beyond the
 * keys, the editing of keys, and the stored form. The same times are put through Evaluate,
 * EvaluateUncached and EvaluateClamped, which have to agree within the keys although the first and
 * the last each fill a cache of their own. Expected values come from a file of reference samples,
 * a closed formula or small cases worked by hand. Editing, borrowing or reading keys must also
 * leave no stale cache or shared storage behind, which the later tests cover.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Used as a slope it turns a segment into a step, and it also bounds the range of a curve without
// keys.
const float kInf = std::numeric_limits<float>::infinity();

// Builds an owning curve from keys in any order, as Assign sorts them. Both sides clamp unless
// told otherwise, so times outside the keys give the value of the nearest end.
AnimationCurve MakeCurve(std::vector<Keyframe> keys, int preWrap = kWrapModeClampForever, int postWrap = kWrapModeClampForever)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), static_cast<int>(keys.size()));
    curve.SetPreInfinity(preWrap);
    curve.SetPostInfinity(postWrap);
    return curve;
}

// Returns the times in stored order without sorting, so a comparison also checks the order.
std::vector<float> KeyTimes(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// Times are floats because that is what the curve is given, while the values stay doubles so that
// the reference is not rounded before the comparison.
struct GoldenCase
{
    std::vector<Keyframe> keys;
    std::vector<std::pair<float, double>> samples;
};

// Reads a text file of cases line by line, going by the first word. A file that cannot be opened
// gives an empty list and no error, so the caller has to check the count.
std::vector<GoldenCase> LoadGoldens()
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Runtime/Animation/Tests/HermiteGoldens.txt");
    std::vector<GoldenCase> cases;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string word;
        // On a blank line nothing is read and the word stays empty, which the last branch tests
        // before looking at its first character.
        words >> word;
        if (word == "case")
            cases.emplace_back();
        else if (word == "key")
        {
            // Key and sample lines belong to the latest case, so a case line must come before
            // them; back() needs an entry to return.
            Keyframe key;
            words >> key.time >> key.value >> key.inSlope >> key.outSlope;
            cases.back().keys.push_back(key);
        }
        else if (!word.empty() && word[0] != '#' && word != "samples")
        {
            // What remains must begin with a number, since stof throws on anything else. Comments
            // and the word samples are filtered out above for that reason.
            float time = std::stof(word);
            double value;
            words >> value;
            cases.back().samples.emplace_back(time, value);
        }
    }
    return cases;
}

// Relative to the value, or to 1 for values near 0 where a relative error
// means nothing.
void ExpectNearRelative(double expected, float actual, const std::string& what)
{
    // An expected 200 may be off by 0.002, while an expected 0.01 may be off by 0.00001, as the
    // scale does not go below 1.
    const double scale = std::max(1.0, std::fabs(expected));
    EXPECT_LE(std::fabs(actual - expected), 1e-5 * scale) << what << ": expected " << expected << ", got " << actual;
}
} // namespace

TEST(AnimationCurve, EvaluationMatchesAnIndependentHermiteReference)
{
    const std::vector<GoldenCase> cases = LoadGoldens();
    // Stops here if the file is missing or incomplete. With no cases the loops below would pass
    // without checking anything.
    ASSERT_EQ(24u, cases.size());
    for (size_t c = 0; c < cases.size(); ++c)
    {
        AnimationCurve curve = MakeCurve(cases[c].keys);
        // A separate copy for the clamped path, so that the first curve's evaluations are not
        // mixed with it.
        AnimationCurve clamped = curve;
        for (const auto& [time, value] : cases[c].samples)
        {
            const std::string what = "case " + std::to_string(c) + " at " + std::to_string(time);
            // Samples run forwards here, so consecutive times mostly reuse or step on from the
            // segment found before.
            ExpectNearRelative(value, curve.Evaluate(time), what + " (cached)");
            ExpectNearRelative(value, curve.EvaluateUncached(time), what + " (uncached)");
            ExpectNearRelative(value, clamped.EvaluateClamped(time), what + " (clamped)");
        }
        // Backwards, so that the hinted search walks down.
        for (auto it = cases[c].samples.rbegin(); it != cases[c].samples.rend(); ++it)
            ExpectNearRelative(it->second, curve.Evaluate(it->first), "case " + std::to_string(c) + " backwards");
    }
}

TEST(AnimationCurve, InfinityModesWrapTheTime)
{
    // A smooth ramp from 1 at time 0 to 3 at time 2: v(t) = 1 + 2 (3s^2 - 2s^3), s = t / 2.
    auto ramp = [](float t) {
        // Both keys have flat slopes, which reduces the cubic to this formula. At t = 0.5, s is
        // 0.25 and the value is 1 + 2 * 0.15625 = 1.3125.
        const float s = t / 2.0f;
        return 1.0f + 2.0f * (3.0f * s * s - 2.0f * s * s * s);
    };
    struct Case
    {
        const char* name;
        int pre;
        int post;
        float time;
        // The time between the keys, from 0 to 2, at which the plain ramp has the value expected
        // for the wrapped time.
        float sameAsTime;
    };
    // Repeating takes 5 to 5 - 2 * 2 = 1 and -1.5 to -1.5 + 2 = 0.5. Ping-pong has a period of 4:
    // 3 is on the way back at 4 - 3 = 1, and 5 is on the way forth again at 5 - 4 = 1.
    const Case cases[] = {
        { "repeat after", kWrapModeLoop, kWrapModeLoop, 5.0f, 1.0f },
        { "repeat at the last key gives the first", kWrapModeLoop, kWrapModeLoop, 2.0f, 0.0f },
        { "repeat before", kWrapModeLoop, kWrapModeLoop, -1.5f, 0.5f },
        { "ping-pong after, going back", kWrapModePingPong, kWrapModePingPong, 3.0f, 1.0f },
        { "ping-pong after, going forth", kWrapModePingPong, kWrapModePingPong, 5.0f, 1.0f },
        { "ping-pong before", kWrapModePingPong, kWrapModePingPong, -0.5f, 0.5f },
        { "clamp after", kWrapModeClampForever, kWrapModeClampForever, 7.0f, 2.0f },
        { "clamp at the last key", kWrapModeClampForever, kWrapModeClampForever, 2.0f, 2.0f },
        { "clamp before", kWrapModeClampForever, kWrapModeClampForever, -3.0f, 0.0f },
        { "pre repeat does not touch the post side", kWrapModeLoop, kWrapModeClampForever, 5.0f, 2.0f },
        { "post ping-pong does not touch the pre side", kWrapModeClampForever, kWrapModePingPong, -1.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f), Keyframe(2.0f, 3.0f) }, c.pre, c.post);
        // The first call finds the cache of a new curve and has to fill it. The same time is asked
        // again at the end of the loop to be answered from it.
        EXPECT_NEAR(ramp(c.sameAsTime), curve.Evaluate(c.time), 1e-5f) << c.name << " (cached)";
        EXPECT_NEAR(ramp(c.sameAsTime), curve.EvaluateUncached(c.time), 1e-5f) << c.name << " (uncached)";
        // The cache filled for this repetition answers a neighbouring time of it.
        EXPECT_NEAR(ramp(c.sameAsTime), curve.Evaluate(c.time), 1e-5f) << c.name << " (cache hit)";
    }
}

TEST(AnimationCurve, CurvesWithoutKeysOrWithOneKey)
{
    for (int mode : { kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever })
    {
        AnimationCurve empty = MakeCurve({}, mode, mode);
        // The slopes are not 0, so a curve that ran on along them outside its key would not give 4
        // at the other times.
        AnimationCurve single = MakeCurve({ Keyframe(1.0f, 4.0f, 3.0f, -2.0f) }, mode, mode);
        for (float time : { -100.0f, 0.0f, 1.0f, 1.5f, 100.0f })
        {
            EXPECT_EQ(0.0f, empty.Evaluate(time));
            EXPECT_EQ(0.0f, empty.EvaluateUncached(time));
            EXPECT_EQ(0.0f, empty.EvaluateClamped(time));
            EXPECT_EQ(4.0f, single.Evaluate(time)) << "mode " << mode << " time " << time;
            EXPECT_EQ(4.0f, single.EvaluateUncached(time));
            EXPECT_FLOAT_EQ(4.0f, single.EvaluateClamped(time)) << "mode " << mode << " time " << time;
        }
    }
    EXPECT_EQ(Vector3f::zero, AnimationCurveVec3().EvaluateClamped(3.0f));
    // Without keys a rotation is the identity and not four zeros, which would not be a rotation.
    EXPECT_EQ(Quaternionf::identity, AnimationCurveQuat().EvaluateClamped(3.0f));
    const std::pair<float, float> range = AnimationCurve().GetRange();
    // The empty range has its start above its end, so no time lies in it, and the least and
    // greatest of it and another range give that other range.
    EXPECT_EQ(kInf, range.first);
    EXPECT_EQ(-kInf, range.second);
}

TEST(AnimationCurve, StraightLineAndCloseKeys)
{
    // Slopes equal to the secant make the cubic a straight line, so the value equals the time.
    AnimationCurve line = MakeCurve({ Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f) });
    EXPECT_FLOAT_EQ(0.5f, line.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(0.25f, line.EvaluateClamped(0.25f));

    // Keys 0.00005 s apart are interpolated as if 0.0001 apart: a quarter of
    // the way along the flat-ended cubic.
    AnimationCurve close = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(0.00005f, 1.0f) });
    // 0.000025 / 0.0001 = 0.25, and 3 * 0.0625 - 2 * 0.015625 = 0.15625. With the true distance
    // the time would be halfway and the value 0.5.
    EXPECT_NEAR(0.15625f, close.Evaluate(0.000025f), 1e-4f);
}

TEST(AnimationCurve, InfiniteSlopesMakeSteps)
{
    // The first segment steps because of the slope leaving its left key, the second because of the
    // slope arriving at its right key. The middle key has finite slopes on both sides.
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 1.0f, 0.0f, kInf), Keyframe(1.0f, 5.0f), Keyframe(2.0f, 0.0f, kInf, 0.0f) });
    struct Case
    {
        float time;
        float value;
    };
    // The step holds the left value up to the next key, whose value then applies;
    // an infinite arriving slope steps the segment before its key too.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.5f, 1.0f }, { 0.999f, 1.0f }, { 1.0f, 5.0f }, { 1.5f, 5.0f }, { 2.0f, 0.0f } };
    for (const Case& c : cases)
    {
        // Compared exactly, since a step hands out the key's value as it is and no interpolation
        // rounds it.
        EXPECT_EQ(c.value, curve.Evaluate(c.time)) << c.time;
        EXPECT_EQ(c.value, curve.EvaluateUncached(c.time)) << c.time;
        EXPECT_EQ(c.value, curve.EvaluateClamped(c.time)) << c.time;
    }

    // Vectors step per component ...
    AnimationCurveVec3 vectors;
    // Only x has an infinite slope, so x holds 1 while y runs smoothly from 0 to 2 and is at 1
    // halfway.
    vectors.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 0, 0), Vector3f::zero, Vector3f(kInf, 0, 0)));
    vectors.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 2, 0), Vector3f::zero, Vector3f::zero));
    const Vector3f v = vectors.EvaluateClamped(0.5f);
    EXPECT_EQ(1.0f, v.x);
    EXPECT_FLOAT_EQ(1.0f, v.y);
    EXPECT_EQ(v, vectors.EvaluateUncached(0.5f));

    // ... rotations all four together.
    AnimationCurveQuat rotations;
    // Four zeros stand for no slope here. The identity would not do, as its w of 1 would be a real
    // slope.
    const Quaternionf zero(0, 0, 0, 0);
    // A single infinite component, z, is enough to hold the whole rotation. Stepping z alone would
    // blend the other three into a mix of both keys.
    rotations.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), zero, Quaternionf(0, 0, kInf, 0)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 1, 0, 0), zero, zero));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotations.EvaluateClamped(0.5f));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotations.EvaluateUncached(0.5f));
}

TEST(AnimationCurve, CachedAndUncachedPathsAgreeInEveryMode)
{
    // The keys span -0.5 to 2.5, a length of 3, and start below 0, so a wrap that measured from 0
    // and not from the first key would show. The times from -7 to 9 cover more than two
    // repetitions on either side.
    const std::vector<Keyframe> keys = { Keyframe(-0.5f, 2.0f, 1.0f, -3.0f), Keyframe(0.25f, -1.0f, 0.5f, 0.5f),
                                         Keyframe(1.0f, 0.0f, 4.0f, 2.0f), Keyframe(1.75f, 3.0f, 0.0f, -1.0f),
                                         Keyframe(2.5f, 1.0f, -2.0f, 1.0f) };
    const int modes[] = { kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever };
    for (int pre : modes)
    {
        for (int post : modes)
        {
            // The step of 0.0625 is exact in binary, so the times do not drift and land exactly on
            // the keys.
            AnimationCurve curve = MakeCurve(keys, pre, post);
            // Forwards in small steps, then jumps both ways.
            for (float time = -7.0f; time < 9.0f; time += 0.0625f)
                EXPECT_NEAR(curve.EvaluateUncached(time), curve.Evaluate(time), 2e-5f) << pre << "/" << post << " at " << time;
            // Each jump leaves the segment or repetition of the time before, so an answer from a
            // cache that no longer applies would differ from the uncached one.
            for (float time : { 8.3f, -6.1f, 0.7f, 2.5f, -0.5f, 12.25f, 1.0f })
                EXPECT_NEAR(curve.EvaluateUncached(time), curve.Evaluate(time), 2e-5f) << pre << "/" << post << " at " << time;
        }
    }
}

TEST(AnimationCurve, PlainAndClampedEvaluationKeepTheirOwnCaches)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f), Keyframe(2.0f, 0.0f), Keyframe(3.0f, 2.0f) });
    curve.Evaluate(0.5f);
    curve.EvaluateClamped(2.5f);
    // 0.6 lies in the same segment as the 0.5 that filled the cache, and index 0 is the key at its
    // left. The clamped call at 2.5 filled the other cache with segment 2 and left this one alone.
    EXPECT_TRUE(curve.GetCache().Holds(0.6f));
    EXPECT_EQ(0, curve.GetCache().index);
    EXPECT_TRUE(curve.GetClampCache().Holds(2.6f));
    EXPECT_EQ(2, curve.GetClampCache().index);

    // Beyond the ends the constant caches reach far: before the first key
    // 1000 s below the time that filled it.
    curve.Evaluate(-5.0f);
    // The cache was filled at -5, so it reaches down to -1005: -1004 is inside and -1006 is not.
    EXPECT_TRUE(curve.GetCache().Holds(-1004.0f));
    EXPECT_FALSE(curve.GetCache().Holds(-1006.0f));
    curve.EvaluateClamped(50.0f);
    // After the last key the clamped value never changes again, so the cache has no practical
    // upper end.
    EXPECT_TRUE(curve.GetClampCache().Holds(1e30f));

    // Every change invalidates both.
    curve.SetPostInfinity(kWrapModeLoop);
    // Changing a mode leaves the keys alone but changes what times outside them mean, so cached
    // answers must go.
    EXPECT_FALSE(curve.GetCache().Holds(-5.0f));
    EXPECT_FALSE(curve.GetClampCache().Holds(50.0f));
}

TEST(AnimationCurve, WrappedTimesOutsideTheKeysAreClampedIntoThem)
{
    // Keys and times for which the wrap, rounded to floats, lands a little
    // before the first key.
    struct Case
    {
        int mode;
        float first;
        float last;
        float time;
    };
    const Case cases[] = {
        { kWrapModeLoop, 1.4893077611923218f, 2.823246479034424f, -29.1912841796875f },
        { kWrapModeLoop, 1.8445366621017456f, 4.207053184509277f, 42.0073127746582f },
        { kWrapModePingPong, 2.7712197303771973f, 2.958930015563965f, -29.139530181884766f },
        { kWrapModePingPong, 2.806187868118286f, 2.9477109909057617f, 38.18696594238281f },
    };
    for (const Case& c : cases)
    {
        // Makes sure that the wrap really lands before the first key with this arithmetic. Without
        // that the row would not reach the situation it is meant for.
        ASSERT_LT(c.mode == kWrapModeLoop ? c.first + RepeatTime(c.time - c.first, c.last - c.first)
                                          : c.first + PingPongTime(c.time - c.first, c.last - c.first),
                  c.first);
        // A third key with value 3 separates the two ends, so an answer from the wrong place
        // between the keys is unlikely to pass for either 1 or 2.
        const float middle = 0.5f * (c.first + c.last);
        AnimationCurve curve = MakeCurve({ Keyframe(c.first, 1.0f, 0.0f, 2.0f), Keyframe(middle, 3.0f), Keyframe(c.last, 2.0f) }, c.mode, c.mode);
        // Rounding a hair either way: the value at one end of the keys.
        const float cached = curve.Evaluate(c.time);
        const float uncached = curve.EvaluateUncached(c.time);
        EXPECT_TRUE(std::fabs(cached - 1.0f) < 1e-4f || std::fabs(cached - 2.0f) < 1e-4f) << c.time << " gives " << cached;
        EXPECT_TRUE(std::fabs(uncached - 1.0f) < 1e-4f || std::fabs(uncached - 2.0f) < 1e-4f) << c.time << " gives " << uncached;
    }
}

TEST(AnimationCurve, KeysAllAtOneTimeHoldTheirValueEverywhere)
{
    const int modes[] = { kWrapModeLoop, kWrapModePingPong, kWrapModeClampForever };
    for (int pre : modes)
    {
        for (int post : modes)
        {
            // The first and last key share a time, so the range to wrap over has length 0 and no
            // time can be repeated in it. The slopes differ between the keys so that using them
            // would move the value away from 3.
            AnimationCurve curve = MakeCurve({ Keyframe(1.0f, 3.0f, 1.0f, 1.0f), Keyframe(1.0f, 3.0f, -1.0f, 2.0f) }, pre, post);
            for (float time : { -5.0f, 0.0f, 1.0f, 2.0f, 10.0f })
            {
                EXPECT_FLOAT_EQ(3.0f, curve.Evaluate(time)) << pre << "/" << post << " at " << time;
                EXPECT_FLOAT_EQ(3.0f, curve.EvaluateUncached(time)) << pre << "/" << post << " at " << time;
                // The clamped path gets a wider tolerance than the two others.
                EXPECT_NEAR(3.0f, curve.EvaluateClamped(time), 1e-3f) << pre << "/" << post << " at " << time;
            }
        }
    }
}

TEST(AnimationCurve, EditingKeepsKeysInTimeOrder)
{
    // AddKey: the sorted position, or -1 at a time already taken.
    AnimationCurve curve = MakeCurve({ Keyframe(0.0f, 0.0f), Keyframe(2.0f, 2.0f) });
    EXPECT_EQ(1, curve.AddKey(Keyframe(1.0f, 5.0f)));
    // The refused key leaves the curve as it was: the value at time 2 is checked below to be 2
    // still, not 9.
    EXPECT_EQ(-1, curve.AddKey(Keyframe(2.0f, 9.0f)));
    EXPECT_EQ(3, curve.AddKey(Keyframe(3.0f, 1.0f)));
    EXPECT_EQ(0, curve.AddKey(Keyframe(-1.0f, 1.0f)));
    EXPECT_EQ((std::vector<float>{ -1, 0, 1, 2, 3 }), KeyTimes(curve));
    EXPECT_EQ(2.0f, curve.GetKey(3).value);

    // The end index is not included: keys 1 and 2, at times 0 and 1, go and key 3 stays.
    curve.RemoveKeys(1, 3);
    EXPECT_EQ((std::vector<float>{ -1, 2, 3 }), KeyTimes(curve));
    // Ranges past the keys are cut to them.
    curve.RemoveKeys(2, 10);
    EXPECT_EQ((std::vector<float>{ -1, 2 }), KeyTimes(curve));

    // Assigned keys come out sorted, with values and slopes unchanged.
    const std::vector<Keyframe> unsorted = { Keyframe(2.0f, 20.0f, 1.0f, 2.0f), Keyframe(0.0f, 0.0f, 3.0f, 4.0f), Keyframe(1.0f, 10.0f, 5.0f, 6.0f) };
    AnimationCurve sorted = MakeCurve(unsorted);
    EXPECT_EQ((std::vector<float>{ 0, 1, 2 }), KeyTimes(sorted));
    EXPECT_EQ(10.0f, sorted.GetKey(1).value);
    // The slopes must travel with their key when the keys are sorted, or the curve would change
    // shape.
    EXPECT_EQ(5.0f, sorted.GetKey(1).inSlope);
    EXPECT_EQ(6.0f, sorted.GetKey(1).outSlope);

    // NaN times sort last instead of breaking the sort.
    std::vector<Keyframe> withNaN;
    // Every comparison with NaN is false, which breaks the ordering a sort relies on. Each third
    // key from the first gets one, the last key among them.
    for (int i = 0; i < 40; ++i)
        withNaN.push_back(Keyframe(i % 3 == 0 ? std::nanf("") : static_cast<float>(40 - i), 0.0f));
    AnimationCurve nanCurve = MakeCurve(withNaN);
    ASSERT_EQ(40, nanCurve.GetKeyCount());
    // The smallest real time comes from i = 38, as 40 - 38 = 2; i = 39 is divisible by 3 and gives
    // a NaN.
    EXPECT_EQ(2.0f, nanCurve.GetKey(0).time);
    EXPECT_TRUE(std::isnan(nanCurve.GetKey(39).time));
}

TEST(AnimationCurve, MoveKeyNeverLandsOnAnotherKey)
{
    struct Case
    {
        const char* name;
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    // A move to 2.5 takes key 1 past the key at 2, so its index becomes 2. Where the new time is
    // taken or nearly taken, the key keeps both its old time and its index.
    const Case cases[] = {
        { "to a free time", 1, 2.5f, 2, { 0, 2, 2.5f, 3 } },
        { "onto a neighbour keeps its time", 1, 2.0f, 1, { 0, 1, 2, 3 } },
        { "within 0.00001 of a neighbour keeps its time", 1, 2.000005f, 1, { 0, 1, 2, 3 } },
        { "onto the first key keeps its time", 2, 0.0f, 2, { 0, 1, 2, 3 } },
        { "onto the last key keeps its time", 0, 3.0f, 0, { 0, 1, 2, 3 } },
        { "past the end", 0, 7.0f, 3, { 1, 2, 3, 7 } },
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2), Keyframe(3, 3) });
        // The returned index is where the key is now. Callers holding the old index must replace
        // it, as a move can shift the other keys too.
        EXPECT_EQ(c.expectedIndex, curve.MoveKey(c.index, Keyframe(c.newTime, 42.0f, 1.0f, -1.0f))) << c.name;
        EXPECT_EQ(c.expectedTimes, KeyTimes(curve)) << c.name;
        // The key takes the new value and slopes wherever it lands.
        EXPECT_EQ(42.0f, curve.GetKey(c.expectedIndex).value) << c.name;
        EXPECT_EQ(-1.0f, curve.GetKey(c.expectedIndex).outSlope) << c.name;
    }

    // The only key moves freely.
    AnimationCurve single = MakeCurve({ Keyframe(1, 1) });
    EXPECT_EQ(0, single.MoveKey(0, Keyframe(4, 2)));
    EXPECT_EQ(4.0f, single.GetKey(0).time);

    // Keys that were given at one time cannot take the key back: it stays as it was.
    AnimationCurve twins = MakeCurve({ Keyframe(1, 1), Keyframe(1, 2) });
    EXPECT_EQ(-1, twins.MoveKey(0, Keyframe(1, 5)));
    // The failed move must not lose the key it tried to place again.
    EXPECT_EQ(2, twins.GetKeyCount());
}

TEST(AnimationCurve, SmoothTangentsAveragesTheSecants)
{
    struct Case
    {
        int index;
        float bias;
        float slope;
    };
    // Keys (0,0), (1,1), (3,1): incoming secant 1, outgoing 0.
    const Case cases[] = { { 1, 0.0f, 0.5f }, { 1, 1.0f, 1.0f }, { 1, -1.0f, 0.0f }, { 0, 0.0f, 1.0f }, { 2, 0.0f, 0.0f } };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(3, 1) });
        curve.SmoothTangents(c.index, c.bias);
        // Both slopes get the same value, which is what makes the curve pass through the key
        // without a corner.
        EXPECT_FLOAT_EQ(c.slope, curve.GetKey(c.index).inSlope) << c.index << " bias " << c.bias;
        EXPECT_FLOAT_EQ(c.slope, curve.GetKey(c.index).outSlope) << c.index << " bias " << c.bias;
    }

    // A smoothed key smooths its neighbours too.
    AnimationCurve curve = MakeCurve({ Keyframe(0, 0), Keyframe(3, 1) });
    // Adding (1, 1) gives the same three keys as above, so the slopes expected are those of the
    // cases with bias 0, for the new key and for both neighbours.
    EXPECT_EQ(1, curve.AddSmoothedKey(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(0.5f, curve.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(2).inSlope);
    // A taken time is refused here just as by AddKey.
    EXPECT_EQ(-1, curve.AddSmoothedKey(3.0f, 7.0f));
}

TEST(AnimationCurve, WrapModesMapToInfinityModes)
{
    struct Case
    {
        int wrapMode;
        int internal;
        int readBack;
    };
    // Only 2 and 4 have a mode of their own. Everything else in the table, the negative value
    // included, becomes a clamp and reads back as 8, so setting and getting is not a round trip
    // for 0 or 1.
    const Case cases[] = { { 0, kInternalClamp, 8 }, { 1, kInternalClamp, 8 }, { 2, kInternalRepeat, 2 },
                           { 4, kInternalPingPong, 4 }, { 8, kInternalClamp, 8 }, { -3, kInternalClamp, 8 } };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.wrapMode);
        curve.SetPostInfinity(c.wrapMode);
        EXPECT_EQ(c.internal, curve.GetPreInfinityInternal()) << c.wrapMode;
        EXPECT_EQ(c.readBack, curve.GetPreInfinity()) << c.wrapMode;
        EXPECT_EQ(c.readBack, curve.GetPostInfinity()) << c.wrapMode;
    }
}

TEST(AnimationCurve, BorrowedKeysAreCopiedBeforeAnyChange)
{
    const std::array<Keyframe, 3> original = { Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2) };
    struct Case
    {
        const char* name;
        std::function<void(AnimationCurve&)> edit;
    };
    // Each way of changing the keys has a row, since each must copy them first. That includes
    // SortKeys on keys already in order and Assign, which replaces them all.
    const Case cases[] = {
        { "AddKey", [](AnimationCurve& c) { c.AddKey(Keyframe(5, 5)); } },
        { "AddSmoothedKey", [](AnimationCurve& c) { c.AddSmoothedKey(5, 5); } },
        { "RemoveKeys", [](AnimationCurve& c) { c.RemoveKeys(0, 1); } },
        { "MoveKey", [](AnimationCurve& c) { c.MoveKey(0, Keyframe(7, 7)); } },
        { "SmoothTangents", [](AnimationCurve& c) { c.SmoothTangents(1, 0.0f); } },
        { "SortKeys", [](AnimationCurve& c) { c.SortKeys(); } },
        { "Assign", [](AnimationCurve& c) { Keyframe k(3, 3); c.Assign(&k, 1); } },
    };
    for (const Case& c : cases)
    {
        // On the stack: freeing it, or writing it, would be caught.
        std::array<Keyframe, 3> storage = original;
        {
            // The inner scope destroys the curve while the array still lives, so the comparison
            // below also covers what the destructor does to it.
            AnimationCurve curve;
            curve.BorrowKeys(storage.data(), 3, nullptr);
            EXPECT_FALSE(curve.OwnsKeys());
            // Reading works directly on the borrowed keys. The time is past the last key, so its
            // value comes back.
            EXPECT_EQ(2.0f, curve.Evaluate(5.0f));
            c.edit(curve);
            EXPECT_TRUE(curve.OwnsKeys()) << c.name;
        }
        // The edits changed the curve's own copy, so the lender's keys must still be equal to the
        // originals.
        for (size_t i = 0; i < storage.size(); ++i)
        {
            EXPECT_EQ(original[i].time, storage[i].time) << c.name;
            EXPECT_EQ(original[i].inSlope, storage[i].inSlope) << c.name;
        }
    }

    // A copy owns its keys; the source keeps borrowing.
    std::array<Keyframe, 3> storage = original;
    AnimationCurve borrowing;
    borrowing.BorrowKeys(storage.data(), 3, nullptr);
    AnimationCurve copy = borrowing;
    EXPECT_TRUE(copy.OwnsKeys());
    EXPECT_FALSE(borrowing.OwnsKeys());
    // Different addresses show that the copy has storage of its own and does not depend on how
    // long the array lives.
    EXPECT_NE(borrowing.GetKeys().data(), copy.GetKeys().data());
}

TEST(AnimationCurve, StoredAsKeysThenModes)
{
    AnimationCurve curve = MakeCurve({ Keyframe(0, 1, 2, 3), Keyframe(4, 5, 6, 7) }, kWrapModeLoop, kWrapModePingPong);
    // Fills the cache before writing, so that cached data would show up in the size if it were
    // stored.
    curve.Evaluate(0.5f);
    std::vector<UInt8> bytes = WriteToBytes(curve);
    // A count of 4 bytes, two keys of four floats each and two modes: 4 + 32 + 8 = 44.
    ASSERT_EQ(4u + 2 * 16 + 4 + 4, bytes.size());
    std::vector<float> floats(8);
    SInt32 count;
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(floats.data(), bytes.data() + 4, 32);
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<float>{ 0, 1, 2, 3, 4, 5, 6, 7 }), floats);
    SInt32 modes[2];
    // The modes follow the count and the keys, at 4 + 32 = 36. They are stored as the internal
    // values, not as the wrap modes that were set.
    std::memcpy(modes, bytes.data() + 36, 8);
    EXPECT_EQ(kInternalRepeat, modes[0]);
    EXPECT_EQ(kInternalPingPong, modes[1]);

    AnimationCurve read;
    // Evaluated before reading so that anything remembered from the empty curve would still be
    // there if reading did not invalidate it.
    read.Evaluate(0.0f);
    ASSERT_TRUE(ReadFromBytes(read, bytes));
    EXPECT_EQ((std::vector<float>{ 0, 4 }), KeyTimes(read));
    EXPECT_EQ(kWrapModeLoop, read.GetPreInfinity());
    EXPECT_FALSE(read.GetCache().Holds(0.0f));
    // Writing the read curve again covers the fields not compared one by one, such as the slopes
    // and the second mode.
    EXPECT_EQ(bytes, WriteToBytes(read));

    // The other key types: 40 and 52 bytes a key.
    AnimationCurveVec3 vectors;
    vectors.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3)));
    // A key is one float for the time and three vectors of 12 bytes: 4 + 36 = 40. A rotation key
    // has three values of 16 bytes, 4 + 48 = 52. The last 8 bytes are the modes.
    EXPECT_EQ(4u + 40 + 8, WriteToBytes(vectors).size());
    AnimationCurveQuat rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    std::vector<UInt8> rotationBytes = WriteToBytes(rotations);
    EXPECT_EQ(4u + 52 + 8, rotationBytes.size());
    AnimationCurveQuat rotationsRead;
    ASSERT_TRUE(ReadFromBytes(rotationsRead, rotationBytes));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotationsRead.GetKey(0).value);
    // Slopes that were not given are four zeros, and reading must not turn them into the identity.
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), rotationsRead.GetKey(0).inSlope);
}

TEST(AnimationCurve, TypeTreeDescribesKeysAndModes)
{
    struct Case
    {
        std::function<void(TypeTree&)> describe;
        const char* valueType;
    };
    // Takes any of the three curve types. Transfer only adds the fields, so the root node has to
    // be opened and closed around it.
    auto describe = [](auto& curve, TypeTree& tree) {
        TypeTreeTransfer transfer(tree, 0, nullptr, 0);
        transfer.BeginTransfer("Base", "AnimationCurve", &curve, kNoTransferFlags);
        curve.Transfer(transfer);
        transfer.EndTransfer();
    };
    AnimationCurve floats;
    AnimationCurveVec3 vectors;
    AnimationCurveQuat rotations;
    const Case cases[] = {
        { [&](TypeTree& t) { describe(floats, t); }, "float" },
        { [&](TypeTree& t) { describe(vectors, t); }, "Vector3f" },
        { [&](TypeTree& t) { describe(rotations, t); }, "Quaternionf" },
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        c.describe(tree);
        EXPECT_EQ(2, tree.m_Version);
        // The keys and the two modes. Asserted because the lines below take the first, second and
        // last child without checking.
        ASSERT_EQ(3u, tree.m_Children.size());
        const TypeTree& keys = tree.m_Children.front();
        EXPECT_EQ("m_Curve", keys.m_Name);
        EXPECT_EQ("vector", keys.m_Type);
        EXPECT_EQ(1, keys.m_MetaFlag & 1);
        const TypeTree& array = keys.m_Children.front();
        EXPECT_EQ("Array", array.m_Type);
        // The array node lists its size first and the element last, so the last child describes a
        // key.
        const TypeTree& key = array.m_Children.back();
        EXPECT_EQ("Keyframe", key.m_Type);
        ASSERT_EQ(4u, key.m_Children.size());
        EXPECT_EQ("time", key.m_Children.front().m_Name);
        // The second field of a key is its value, the one place where the three curve types are
        // expected to differ.
        EXPECT_EQ(c.valueType, std::next(key.m_Children.begin())->m_Type);
        EXPECT_EQ("outSlope", key.m_Children.back().m_Name);
        EXPECT_EQ("m_PreInfinity", std::next(tree.m_Children.begin())->m_Name);
        EXPECT_EQ("int", tree.m_Children.back().m_Type);
    }
}
