using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class AnimationCurveTests
    {
        [Test]
        public void GivenKeysAreSortedByTimeWithValuesAndSlopesKept()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(2, 20, 1, 2), new Keyframe(0, 0, 3, 4), new Keyframe(1, 10, 5, 6));
            Keyframe[] keys = curve.keys;
            Assert.AreEqual(3, keys.Length);
            Assert.AreEqual(new float[] { 0, 1, 2 }, new float[] { keys[0].time, keys[1].time, keys[2].time });
            Assert.AreEqual(10f, keys[1].value);
            Assert.AreEqual(5f, keys[1].inSlope);
            Assert.AreEqual(6f, keys[1].outSlope);
            Assert.AreEqual(new Keyframe(2, 20, 1, 2), curve[2], "the indexer copies one key");
            Assert.AreEqual(3, curve.length);

            // The array is a copy.
            keys[0].value = 99;
            Assert.AreEqual(0f, curve[0].value);

            // Two keys at one time both stay.
            curve.keys = new Keyframe[] { new Keyframe(1, 1, 0, 0), new Keyframe(1, 2, 0, 0) };
            Assert.AreEqual(2, curve.length);
        }

        [Test]
        public void NoKeysEvaluateToZero()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 5, 0, 0));
            curve.keys = null;
            Assert.AreEqual(0, curve.length);
            Assert.AreEqual(0f, curve.Evaluate(1.5f));
            curve.keys = new Keyframe[0];
            Assert.AreEqual(0f, new AnimationCurve().Evaluate(3f));
        }

        [Test]
        public void AddingAndMovingKeysKeepTheOrder()
        {
            AnimationCurve curve = new AnimationCurve();
            Assert.AreEqual(0, curve.AddKey(new Keyframe(1, 1, 0, 0)));
            Assert.AreEqual(0, curve.AddKey(0f, 0f), "a smoothed key at its sorted place");
            Assert.AreEqual(-1, curve.AddKey(1f, 7f), "a time already taken");
            Assert.AreEqual(-1, curve.AddKey(new Keyframe(0, 3, 0, 0)));
            Assert.AreEqual(2, curve.AddKey(new Keyframe(3, 1, 0, 0)));
            Assert.AreEqual(1, curve.MoveKey(0, new Keyframe(2, 4, 0, 0)));
            Assert.AreEqual(new float[] { 1, 2, 3 }, new float[] { curve[0].time, curve[1].time, curve[2].time });
            curve.RemoveKey(0);
            Assert.AreEqual(2, curve.length);
            curve.SmoothTangents(0, 0f);
            Assert.AreEqual(-3f, curve[0].outSlope);
        }

        [Test]
        public void IndexOutsideTheKeysRaisesWithAnEmptyMessage()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(1, 1, 0, 0));
            foreach (int index in new int[] { -1, 2 })
            {
                Assert.AreEqual("", Assert.Throws<IndexOutOfRangeException>(() => { Keyframe k = curve[index]; }).Message);
                Assert.Throws<IndexOutOfRangeException>(() => curve.RemoveKey(index), "RemoveKey " + index);
                Assert.Throws<IndexOutOfRangeException>(() => curve.MoveKey(index, new Keyframe(5, 5, 0, 0)), "MoveKey " + index);
                Assert.Throws<IndexOutOfRangeException>(() => curve.SmoothTangents(index, 0f), "SmoothTangents " + index);
            }
            Assert.AreEqual(2, curve.length, "nothing was touched");
            Assert.AreEqual(1f, curve[1].time);
        }

        [Test]
        public void WrapModesOutsideTheCurvesThreeReadBackAsClampForever()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0, 1, 1), new Keyframe(2, 2, 1, 1));
            Assert.AreEqual(WrapMode.ClampForever, curve.postWrapMode, "a new curve clamps");
            curve.postWrapMode = WrapMode.Once;
            Assert.AreEqual(WrapMode.ClampForever, curve.postWrapMode);
            curve.postWrapMode = WrapMode.Loop;
            Assert.AreEqual(WrapMode.Loop, curve.postWrapMode);
            Assert.AreEqual(1f, curve.Evaluate(5f), 1e-5, "time 5 repeats as time 1");
            curve.preWrapMode = WrapMode.PingPong;
            Assert.AreEqual(WrapMode.PingPong, curve.preWrapMode);
            Assert.AreEqual(0.5f, curve.Evaluate(-0.5f), 1e-5);
        }

        [Test]
        public void StraightLinesAndSmoothRamps()
        {
            AnimationCurve line = AnimationCurve.StraightLine(1f, 2f, 3f, 6f);
            Assert.AreEqual(2f, line[0].outSlope);
            Assert.AreEqual(0f, line[0].inSlope);
            Assert.AreEqual(4f, line.Evaluate(2f), 1e-5);
            AnimationCurve ramp = AnimationCurve.SmoothRamp(0f, 1f, 2f, 3f);
            // valueStart + (valueEnd - valueStart) (3t^2 - 2t^3) at t = 0.25.
            Assert.AreEqual(1f + 2f * (3f * 0.0625f - 2f * 0.015625f), ramp.Evaluate(0.5f), 1e-5);
            Assert.AreEqual(3f, ramp.Evaluate(10f));
        }

        // Held until the process ends, so their finalizers never run: the
        // native curves go at the end with what other wrappers still own, or
        // the leak checker of the sanitizer build finds them.
        static AnimationCurve[] s_KeptToTheEnd;

        [Test]
        public void CurvesHeldUntilTheEndStayUsable()
        {
            s_KeptToTheEnd = new AnimationCurve[] { new AnimationCurve(), AnimationCurve.StraightLine(0f, 0f, 1f, 1f),
                                                    new AnimationCurve(new Keyframe(0, 1, 0, 0)) };
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.AreEqual(0.5f, s_KeptToTheEnd[1].Evaluate(0.5f), 1e-5);
            Assert.AreEqual(1, s_KeptToTheEnd[2].length);
        }
    }
}
