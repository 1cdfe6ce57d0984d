using System;
using QuarnTesting;

namespace TweenTests
{
    // The curves against an independent double-precision transcription of
    // the published easing equations (Reference/make_goldens.py), and the
    // sample values of the curves where this engine departs from them.
    public class EasingTests
    {
        static readonly EasingFunction[] kCurves = {
            TweenEngine.EaseQuadraticIn, TweenEngine.EaseQuadraticOut, TweenEngine.EaseQuadraticInOut,
            TweenEngine.EaseCubicIn, TweenEngine.EaseCubicOut, TweenEngine.EaseCubicInOut,
            TweenEngine.EaseQuarticIn, TweenEngine.EaseQuarticOut, TweenEngine.EaseQuarticInOut,
            TweenEngine.EaseQuinticIn, TweenEngine.EaseQuinticOut, TweenEngine.EaseQuinticInOut,
            TweenEngine.EaseSineIn, TweenEngine.EaseSineOut, TweenEngine.EaseSineInOut,
            TweenEngine.EaseExponentialIn, TweenEngine.EaseExponentialOut, TweenEngine.EaseExponentialInOut,
            TweenEngine.EaseCircularIn, TweenEngine.EaseCircularOut, TweenEngine.EaseCircularInOut,
            TweenEngine.EaseLinear, TweenEngine.EaseSpring,
            TweenEngine.EaseBounceIn, TweenEngine.EaseBounceOut, TweenEngine.EaseBounceInOut,
            TweenEngine.EaseBackIn, TweenEngine.EaseBackOut, TweenEngine.EaseBackInOut,
            TweenEngine.EaseElasticIn, TweenEngine.EaseElasticOut, TweenEngine.EaseElasticInOut,
        };

        [Test]
        public void EveryCurveFollowsThePublishedEquationsBetweenItsEnds()
        {
            int checkedCurves = 0;
            bool[] seen = new bool[kCurves.Length];
            foreach (float[] row in ReferenceGoldens.easing)
            {
                int curve = (int)row[0];
                float start = row[1], end = row[2], t = row[3], expected = row[4];
                float actual = kCurves[curve](start, end, t);
                // Relative to the size of the values, so that a crossing of zero is no special case.
                double scale = Math.Max(Math.Max(Math.Abs(start), Math.Abs(end)), Math.Abs(expected));
                Assert.AreEqual(expected, actual, 1e-5 * scale, (EaseType)curve + " from " + start + " to " + end + " at " + t);
                if (!seen[curve])
                {
                    seen[curve] = true;
                    checkedCurves++;
                }
            }
            Assert.AreEqual(kCurves.Length - 1, checkedCurves, "every curve but Spring has a reference");
        }

        [Test]
        public void SampleValuesFromTwoToFiveAtTheMiddle()
        {
            object[][] cases = {
                new object[] { EaseType.QuadraticIn, 2.75f },
                new object[] { EaseType.CubicInOut, 3.5f },
                new object[] { EaseType.SineIn, 2.8787f },
                new object[] { EaseType.BounceOut, 4.2969f },
                new object[] { EaseType.BackIn, 1.7369f },
                new object[] { EaseType.ElasticOut, 5.0469f },
                new object[] { EaseType.Spring, 5.153f },
                // Each half of ElasticInOut swings with the one-sided period 0.3.
                new object[] { EaseType.ElasticInOut, 3.5f },
            };
            foreach (object[] c in cases)
            {
                EaseType curve = (EaseType)c[0];
                Assert.AreEqual((float)c[1], kCurves[(int)curve](2.0f, 5.0f, 0.5f), 1e-4, curve.ToString());
            }
            Assert.AreEqual(2.0f + 0.765625f * 3.0f, TweenEngine.EaseBounceOut(2.0f, 5.0f, 0.5f), 1e-6);
            // The period shows in the first half: with the published 0.45 this would be +0.0239.
            Assert.AreEqual(-0.015625f, TweenEngine.EaseElasticInOut(0.0f, 1.0f, 0.3f), 1e-5, "ElasticInOut period");
        }

        [Test]
        public void CurvesStartAtTheStartAndEndAtTheEndButTheExponentialOnes()
        {
            for (int curve = 0; curve < kCurves.Length; curve++)
            {
                EaseType name = (EaseType)curve;
                float atStart = kCurves[curve](2.0f, 5.0f, 0.0f);
                float atEnd = kCurves[curve](2.0f, 5.0f, 1.0f);
                if (name == EaseType.ExponentialIn)
                {
                    Assert.AreEqual(2.0f + 3.0f / 1024.0f, atStart, 1e-6, "ExponentialIn start");
                    Assert.AreEqual(5.0f, atEnd, 1e-6, "ExponentialIn end");
                }
                else if (name == EaseType.ExponentialOut)
                {
                    Assert.AreEqual(2.0f, atStart, 1e-6, "ExponentialOut start");
                    Assert.AreEqual(2.0f + 3.0f * 1023.0f / 1024.0f, atEnd, 1e-6, "ExponentialOut end");
                }
                else if (name == EaseType.ExponentialInOut)
                {
                    Assert.AreEqual(2.0f + 3.0f / 2048.0f, atStart, 1e-6, "ExponentialInOut start");
                    Assert.AreEqual(2.0f + 3.0f * 2047.0f / 2048.0f, atEnd, 1e-6, "ExponentialInOut end");
                }
                else
                {
                    Assert.AreEqual(2.0f, atStart, 1e-5, name + " start");
                    Assert.AreEqual(5.0f, atEnd, 1e-5, name + " end");
                }
            }
        }

        [Test]
        public void OnlyLinearAndSpringClampTheFraction()
        {
            Assert.AreEqual(5.0f, TweenEngine.EaseLinear(2.0f, 5.0f, 1.5f));
            Assert.AreEqual(2.0f, TweenEngine.EaseLinear(2.0f, 5.0f, -0.5f));
            Assert.AreEqual(5.0f, TweenEngine.EaseSpring(2.0f, 5.0f, 1.5f), 1e-6);
            Assert.AreEqual(2.0f + 2.25f * 3.0f, TweenEngine.EaseQuadraticIn(2.0f, 5.0f, 1.5f), 1e-6);
        }

        [Test]
        public void AnglesTurnTheShortWayAndDirectlyAtAHalfTurn()
        {
            // (start, end, t, result)
            float[][] cases = {
                new float[] { 10, 350, 0.5f, 0 },
                new float[] { 350, 10, 0.5f, 360 },
                new float[] { 0, 181, 0.5f, -89.5f },
                new float[] { 0, 180, 0.5f, 90 },
                new float[] { 180, 0, 0.5f, 90 },
                new float[] { 30, 90, 0.25f, 45 },
                new float[] { 270, 0, 1.0f, 360 },
            };
            foreach (float[] c in cases)
                Assert.AreEqual(c[3], TweenEngine.WrapAngleLerp(c[0], c[1], c[2]), 1e-4, c[0] + " to " + c[1] + " at " + c[2]);
        }

        [Test]
        public void APunchSwingsAndDiesAwayToZeroAtBothEnds()
        {
            // (amplitude, t, result)
            float[][] cases = {
                new float[] { 1, 0.5f, -0.02706f },
                new float[] { 2, 0.25f, -0.30619f },
                new float[] { 3, 0, 0 },
                new float[] { 3, 1, 0 },
                // Its first crest, a sixth of the period in.
                new float[] { 1, 0.075f, 0.59460f },
            };
            foreach (float[] c in cases)
                Assert.AreEqual(c[2], TweenEngine.PunchCurve(c[0], c[1]), 1e-5, c[0] + " at " + c[1]);
        }
    }
}
