using System;
using System.Runtime.InteropServices;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class MathfTests
    {
        // Every input goes through Check.Run: the JIT folds some of these functions on
        // literals differently from what they do on values computed at run time.

        [Test]
        public void RoundingGoesToTheEvenNeighbour()
        {
            float[,] rounds = { { 2.5f, 2f }, { 3.5f, 4f }, { -2.5f, -2f }, { 0.5f, 0f }, { 1.5f, 2f }, { 2.4f, 2f }, { -0.6f, -1f } };
            for (int i = 0; i < rounds.GetLength(0); i++)
                Assert.AreEqual(rounds[i, 1], Mathf.Round(Check.Run(rounds[i, 0])), "Round(" + rounds[i, 0] + ")");

            // Half of an odd width, as the mark trail centres its sprites: the
            // half is computed, never folded from a literal.
            float[,] halves = { { 5f, 2f }, { 7f, 4f }, { 9f, 4f }, { 11f, 6f } };
            for (int i = 0; i < halves.GetLength(0); i++)
                Assert.AreEqual(halves[i, 1], Mathf.Round(Check.Run(halves[i, 0]) / 2f), "Round(" + halves[i, 0] + " / 2)");

            float[,] toInt = { { 0.5f, 0f }, { 1.5f, 2f }, { 2.5f, 2f }, { -1.5f, -2f }, { 7.49f, 7f } };
            for (int i = 0; i < toInt.GetLength(0); i++)
                Assert.AreEqual((int)toInt[i, 1], Mathf.RoundToInt(Check.Run(toInt[i, 0])), "RoundToInt(" + toInt[i, 0] + ")");

            Assert.AreEqual(-2, Mathf.FloorToInt(Check.Run(-1.5f)));
            Assert.AreEqual(-1, Mathf.CeilToInt(Check.Run(-1.5f)));
            Assert.AreEqual(3, Mathf.CeilToInt(Check.Run(2.0001f)));
            Assert.AreEqual(-3f, Mathf.Floor(Check.Run(-2.5f)));
        }

        [Test]
        public void FloorIsTheDoubleFloorBitForBit()
        {
            float[] inputs = { -2.5f, -0.5f, -0f, 0f, 0.5f, 1e-45f, -1e-45f, 0.99999994f, -0.99999994f, 3f, -3f,
                               8388607.5f, -8388607.5f, 8388608f, -8388608f, -8388609f, 16777217f, 1e30f, -1e30f,
                               float.MaxValue, float.MinValue, float.PositiveInfinity, float.NegativeInfinity };
            for (int i = 0; i < inputs.Length; i++)
            {
                float x = Check.Run(inputs[i]);
                int expected = BitConverter.ToInt32(BitConverter.GetBytes((float)Math.Floor(x)), 0);
                Assert.AreEqual(expected, BitConverter.ToInt32(BitConverter.GetBytes(Mathf.Floor(x)), 0), "Floor(" + inputs[i] + ")");
            }
            Assert.IsTrue(float.IsNaN(Mathf.Floor(Check.Run(float.NaN))));
        }

        [Test]
        public void SignMinMaxAndAbs()
        {
            float nan = Check.Run(float.NaN);
            Assert.AreEqual(1f, Mathf.Sign(Check.Run(0f)));
            Assert.AreEqual(1f, Mathf.Sign(Check.Run(-0f)));
            Assert.AreEqual(-1f, Mathf.Sign(nan));
            Assert.AreEqual(-1f, Mathf.Sign(Check.Run(-3f)));

            // The second argument whenever the comparison fails.
            Assert.AreEqual(1f, Mathf.Min(nan, 1f));
            Assert.IsTrue(float.IsNaN(Mathf.Min(1f, nan)));
            Assert.AreEqual(1f, Mathf.Max(nan, 1f));
            Assert.IsTrue(float.IsNaN(Mathf.Max(1f, nan)));
            Assert.AreEqual(-4, Mathf.Min(-4, 3));
            Assert.AreEqual(3, Mathf.Max(-4, 3));

            Assert.AreEqual(2.5f, Mathf.Abs(Check.Run(-2.5f)));
            // Negative zero comes out as positive zero, bit for bit; NaN stays NaN.
            Assert.AreEqual(0, BitConverter.ToInt32(BitConverter.GetBytes(Mathf.Abs(Check.Run(-0f))), 0));
            Assert.AreEqual(float.PositiveInfinity, Mathf.Abs(Check.Run(float.NegativeInfinity)));
            Assert.IsTrue(float.IsNaN(Mathf.Abs(nan)));
            Assert.AreEqual(7, Mathf.Abs(-7));
            int smallest = int.MinValue;
            Assert.Throws<OverflowException>(() => Mathf.Abs(smallest));
        }

        [Test]
        public void ClampingTestsMinFirst()
        {
            Assert.AreEqual(10f, Mathf.Clamp(Check.Run(5f), 10f, 0f), "below min ends the clamp");
            Assert.AreEqual(0f, Mathf.Clamp(Check.Run(20f), 10f, 0f));
            Assert.AreEqual(3f, Mathf.Clamp(Check.Run(3f), 0f, 10f));
            Assert.IsTrue(float.IsNaN(Mathf.Clamp(Check.Run(float.NaN), 0f, 1f)));
            Assert.AreEqual(10, Mathf.Clamp(5, 10, 0));
            Assert.AreEqual(0, Mathf.Clamp(20, 10, 0));
            Assert.AreEqual(-1, Mathf.Clamp(-1, -5, 5));

            float[,] clamp01 = { { -0.5f, 0f }, { 0.5f, 0.5f }, { 7f, 1f } };
            for (int i = 0; i < clamp01.GetLength(0); i++)
                Assert.AreEqual(clamp01[i, 1], Mathf.Clamp01(Check.Run(clamp01[i, 0])));
            Assert.IsTrue(float.IsNaN(Mathf.Clamp01(Check.Run(float.NaN))));
        }

        [Test]
        public void InterpolationRepeatAndAngles()
        {
            Assert.AreEqual(10f, Mathf.Lerp(0f, 10f, Check.Run(1.5f)));
            Assert.AreEqual(0f, Mathf.Lerp(0f, 10f, Check.Run(-1f)));
            Assert.AreEqual(2.5f, Mathf.Lerp(0f, 10f, Check.Run(0.25f)));

            // from, to, value, expected
            float[,] inverse = {
                { 5f, 5f, 123f, 0f }, { 10f, 0f, 2.5f, 0.75f }, { 0f, 10f, -3f, 0f }, { 10f, 0f, 12f, 0f },
                { 0f, 10f, 12f, 1f }, { 10f, 0f, -1f, 1f }, { 2f, 6f, 3f, 0.25f },
            };
            for (int i = 0; i < inverse.GetLength(0); i++)
                Assert.AreEqual(inverse[i, 3], Mathf.InverseLerp(inverse[i, 0], inverse[i, 1], Check.Run(inverse[i, 2])), "InverseLerp row " + i);
            Assert.AreEqual(0f, Mathf.InverseLerp(Check.Run(float.NaN), 1f, 0.5f), "a NaN end gives 0");

            Assert.AreEqual(359f, Mathf.Repeat(Check.Run(-1f), 360f));
            Assert.AreEqual(5f, Mathf.Repeat(Check.Run(725f), 360f));

            Assert.AreEqual(-170f, Mathf.DeltaAngle(0f, Check.Run(190f)));
            Assert.AreEqual(180f, Mathf.DeltaAngle(0f, Check.Run(180f)));
            Assert.AreEqual(20f, Mathf.DeltaAngle(350f, Check.Run(10f)));
            Assert.AreEqual(-20f, Mathf.DeltaAngle(10f, Check.Run(-10f)));
        }

        [Test]
        public void TrigonometryGoesThroughDoublePrecision()
        {
            // The double result rounded once to single precision.
            float[] inputs = { 0.5f, -1.25f, 3f };
            for (int i = 0; i < inputs.Length; i++)
            {
                float x = Check.Run(inputs[i]);
                Assert.AreEqual((float)Math.Sin(x), Mathf.Sin(x));
                Assert.AreEqual((float)Math.Cos(x), Mathf.Cos(x));
                Assert.AreEqual((float)Math.Tan(x), Mathf.Tan(x));
            }
            Assert.AreEqual(0.5235988f, Mathf.Asin(Check.Run(0.5f)), 1e-7);
            Assert.AreEqual(1.0471976f, Mathf.Acos(Check.Run(0.5f)), 1e-7);
            Assert.IsTrue(float.IsNaN(Mathf.Acos(Check.Run(1.5f))));
            Assert.IsTrue(float.IsNaN(Mathf.Sqrt(Check.Run(-1f))));
            Assert.AreEqual(8f, Mathf.Pow(Check.Run(2f), 3f));
        }

        // The C library's double-precision sine and cosine: the reference
        // the single-precision ones must round exactly as.
        [DllImport("libm.so.6", EntryPoint = "sin")] static extern double LibrarySin(double x);
        [DllImport("libm.so.6", EntryPoint = "cos")] static extern double LibraryCos(double x);

        static void ExpectLibraryTrigonometry(float x, string what)
        {
            x = Check.Run(x);
            Assert.AreEqual(Check.Bits((float)LibrarySin(x)), Check.Bits(Mathf.Sin(x)), "Sin(" + x.ToString("R") + ") " + what);
            Assert.AreEqual(Check.Bits((float)LibraryCos(x)), Check.Bits(Mathf.Cos(x)), "Cos(" + x.ToString("R") + ") " + what);
        }

        [Test]
        public void SineAndCosineRoundAsTheLibrarysDoubleResults()
        {
            var cases = new[]
            {
                new { x = 0f, what = "zero" },
                new { x = -0f, what = "negative zero keeps its sign" },
                new { x = float.Epsilon, what = "the smallest float" },
                new { x = 1e-30f, what = "tiny" },
                new { x = 1f / 4096f, what = "where the sine stops being the argument" },
                new { x = 0.99f / 4096f, what = "just below it" },
                new { x = 0.78539819f, what = "about pi/4" },
                new { x = 1.57079637f, what = "about pi/2" },
                new { x = -1.57079637f, what = "about -pi/2" },
                new { x = 3.14159274f, what = "about pi" },
                new { x = 6.28318548f, what = "about 2 pi" },
                new { x = 267058.938f, what = "nearest an odd multiple of pi/2 below 2^20" },
                new { x = 534117.875f, what = "nearest an even multiple of pi/2 below 2^20" },
                new { x = 9830.39844f, what = "a double sine exactly between two floats" },
                new { x = 49.8914108f, what = "a double cosine nearest between two floats" },
                new { x = 2.48638916f, what = "a sine a shorter series rounds wrong" },
                new { x = 456.280914f, what = "a sine a shorter series rounds wrong" },
                new { x = -7281.42871f, what = "a sine a shorter series rounds wrong, negated" },
                new { x = 1048575.94f, what = "the largest argument reduced here" },
                new { x = -1048575.94f, what = "its negation" },
            };
            foreach (var c in cases)
                ExpectLibraryTrigonometry(c.x, c.what);

            // A sweep over the floats below 2^20 of either sign, a bit pattern
            // apart from the next by an odd stride, so every exponent and many
            // mantissas are met.
            for (int sign = 0; sign < 2; sign++)
            {
                for (long bits = 0; bits < 0x49800000; bits += 1999)
                    ExpectLibraryTrigonometry(Check.FromBits((int)bits | (sign << 31)), "in the sweep");
            }

            // Past the reduced range, and for infinities and NaN, the class
            // library's answer.
            float[] beyond = { 1048576f, -3e7f, float.PositiveInfinity, float.NegativeInfinity, float.NaN };
            foreach (float b in beyond)
            {
                float x = Check.Run(b);
                Assert.AreEqual(Check.Bits((float)Math.Sin(x)), Check.Bits(Mathf.Sin(x)), "Sin(" + x.ToString("R") + ")");
                Assert.AreEqual(Check.Bits((float)Math.Cos(x)), Check.Bits(Mathf.Cos(x)), "Cos(" + x.ToString("R") + ")");
            }
            Assert.IsTrue(float.IsNaN(Mathf.Sin(Check.Run(float.PositiveInfinity))));
            Assert.IsTrue(float.IsNaN(Mathf.Cos(Check.Run(float.NaN))));
        }

        [Test]
        public void SmoothDampFollowsTheDampedSpring()
        {
            // current, target, velocity, smoothTime, maxSpeed, deltaTime -> output, velocity,
            // computed independently in double precision.
            float inf = float.PositiveInfinity;
            float[,] cases = {
                { 0f, 10f, 0f, 1f, inf, 0.1f, 0.172634062f, 3.27578865f },
                { 0f, 100f, 0f, 1f, 1f, 0.1f, 0.0172634062f, 0.327578865f },
                { 9.99f, 10f, 5f, 1f, inf, 0.1f, 10f, 0f },
                { 5f, -3f, 2f, 0.3f, inf, 0.02f, 4.97135654f, -4.70734086f },
                { 5f, -3f, 2f, 0f, inf, 0.02f, -2.99978779f, -4.23364074f },
                { 5f, -3f, 2f, -4f, inf, 0.02f, -2.99978779f, -4.23364074f },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                float velocity = Check.Run(cases[i, 2]);
                float output = Mathf.SmoothDamp(Check.Run(cases[i, 0]), cases[i, 1], ref velocity, cases[i, 3], cases[i, 4], cases[i, 5]);
                Assert.AreEqual(cases[i, 6], output, 2e-6 * Math.Max(1.0, Math.Abs(cases[i, 6])), "output of case " + i);
                Assert.AreEqual(cases[i, 7], velocity, 2e-5 * Math.Max(1.0, Math.Abs(cases[i, 7])), "velocity of case " + i);
            }

            // Passing the goal lands exactly on it with zero velocity.
            float v = 5f;
            Assert.AreEqual(10f, Mathf.SmoothDamp(Check.Run(9.99f), 10f, ref v, 1f, inf, 0.1f));
            Assert.AreEqual(0f, v);
        }

        [Test]
        public void SmoothDampAngleTakesTheShortWayAndDoesNotWrap()
        {
            float velocity = 0f;
            float output = Mathf.SmoothDampAngle(Check.Run(350f), 10f, ref velocity, 0.5f, float.PositiveInfinity, 0.05f);
            Assert.AreEqual(350.345268f, output, 2e-4, "moves up towards 370");
            Assert.AreEqual(13.1031546f, velocity, 1e-4);
        }

        [Test]
        public void ShortSmoothingFormsReadTheFrameTime()
        {
            EngineState.SetDeltaTime(0.1f);
            try
            {
                Assert.AreEqual(0.1f, Time.deltaTime);
                float velocity = 0f;
                Assert.AreEqual(0.172634062f, Mathf.SmoothDamp(Check.Run(0f), 10f, ref velocity, 1f), 2e-6);
                Assert.AreEqual(3.27578865f, velocity, 2e-5);

                float angleVelocity = 0f;
                float expectedVelocity = 0f;
                float expected = Mathf.SmoothDampAngle(350f, 10f, ref expectedVelocity, 0.5f, float.PositiveInfinity, 0.1f);
                Assert.AreEqual(expected, Mathf.SmoothDampAngle(Check.Run(350f), 10f, ref angleVelocity, 0.5f));
                Assert.AreEqual(expectedVelocity, angleVelocity);
            }
            finally
            {
                EngineState.SetDeltaTime(0f);
            }
        }
    }
}
