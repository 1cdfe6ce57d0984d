using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class VectorTests
    {
        [Test]
        public void NormalizationZeroesShortVectors()
        {
            Assert.AreEqual(Vector3.zero, Vector3.Normalize(new Vector3(0f, 0f, 0f)));
            Assert.AreEqual(Vector3.zero, new Vector3(Check.Run(1e-5f), 0f, 0f).normalized, "length 1e-5 is not more than 1e-5");
            Assert.AreEqual(new Vector3(1f, 0f, 0f), new Vector3(Check.Run(2e-5f), 0f, 0f).normalized);
            Assert.AreEqual(Vector3.zero, new Vector3(Check.Run(float.NaN), 0f, 0f).normalized, "NaN also normalises to zero");

            Vector3 v = new Vector3(0f, Check.Run(3f), 4f);
            v.Normalize();
            Assert.AreEqual(new Vector3(0f, 0.6f, 0.8f), v);

            Vector2 w = new Vector2(Check.Run(6f), 8f);
            Assert.AreEqual(new Vector2(0.6f, 0.8f), w.normalized);
            Assert.AreEqual(new Vector2(6f, 8f), w, "normalized leaves the vector alone");
            w.Normalize();
            Assert.AreEqual(new Vector2(0.6f, 0.8f), w);
            Vector2 tiny = new Vector2(Check.Run(1e-6f), 0f);
            tiny.Normalize();
            Assert.AreEqual(Vector2.zero, tiny);
        }

        [Test]
        public void AnglesAndProjection()
        {
            Assert.AreEqual(90f, Vector3.Angle(Vector3.zero, new Vector3(Check.Run(1f), 0f, 0f)));
            Assert.AreEqual(180f, Vector3.Angle(new Vector3(Check.Run(1f), 0f, 0f), new Vector3(-1f, 0f, 0f)));
            Assert.AreEqual(0f, Vector3.Angle(new Vector3(Check.Run(3f), 3f, 3f), new Vector3(1f, 1f, 1f)), 1e-3);
            // acos(1/sqrt(3)) in degrees.
            Assert.AreEqual(54.7356103f, Vector3.Angle(new Vector3(Check.Run(1f), 1f, 1f), Vector3.up), 1e-4);
            Assert.AreEqual(45f, Vector2.Angle(new Vector2(Check.Run(1f), 0f), new Vector2(1f, 1f)), 1e-4);
            Assert.AreEqual(90f, Vector2.Angle(Vector2.zero, Vector2.right));

            Assert.AreEqual(Vector3.zero, Vector3.Project(new Vector3(Check.Run(1f), 2f, 3f), Vector3.zero));
            Assert.AreEqual(new Vector3(0f, 2f, 0f), Vector3.Project(new Vector3(Check.Run(1f), 2f, 3f), new Vector3(0f, 5f, 0f)));
            Assert.AreEqual(5f, Vector3.Distance(new Vector3(Check.Run(1f), 1f, 1f), new Vector3(4f, 5f, 1f)));
        }

        [Test]
        public void ApproximateEqualityAndExactEquals()
        {
            Assert.IsTrue(Vector3.zero == new Vector3(Check.Run(1e-6f), 0f, 0f));
            Assert.IsFalse(Vector3.zero == new Vector3(Check.Run(1e-5f), 0f, 0f), "1e-5 squared equals the threshold");
            Assert.IsTrue(Vector3.zero != new Vector3(Check.Run(1e-5f), 0f, 0f));
            Assert.IsTrue(Vector2.zero == new Vector2(Check.Run(1e-6f), 0f));
            Assert.IsFalse(Vector2.zero == new Vector2(Check.Run(1e-5f), 0f));

            Vector3 nan = new Vector3(Check.Run(float.NaN), 0f, 0f);
            Vector3 sameNaN = nan;
            Assert.IsFalse(nan == sameNaN);
            Assert.IsFalse(nan != sameNaN);
            Assert.IsTrue(nan.Equals((object)nan), "Equals is exact and NaN equals NaN");

            Assert.IsFalse(new Vector3(1f, 2f, 3f).Equals(new Vector3(1f, 2f, 3.0000002f)));
            Assert.IsTrue(new Vector3(0f, 0f, 0f).Equals(new Vector3(Check.Run(-0f), 0f, 0f)));
            Assert.IsFalse(new Vector3(1f, 2f, 3f).Equals(new Vector4(1f, 2f, 3f, 0f)));
            Assert.IsFalse(new Vector2(1f, 2f).Equals(null));
            Assert.IsFalse(new Vector4(1f, 2f, 3f, 4f).Equals(new Quaternion(1f, 2f, 3f, 4f)));
            Assert.IsTrue(new Vector4(1f, 2f, 3f, 4f).Equals(new Vector4(1f, 2f, 3f, 4f)));
        }

        [Test]
        public void HashCodesCombineTheBits()
        {
            Assert.AreEqual(0x3F800000, new Vector2(Check.Run(1f), 0f).GetHashCode());
            int x = Check.Bits(1.5f), y = Check.Bits(-2f), z = Check.Bits(3.25f), w = Check.Bits(-0.125f);
            Assert.AreEqual(x ^ (y << 2), new Vector2(1.5f, -2f).GetHashCode());
            Assert.AreEqual(x ^ (y << 2) ^ (z >> 2), new Vector3(1.5f, -2f, 3.25f).GetHashCode());
            Assert.AreEqual(x ^ (y << 2) ^ (z >> 2) ^ (w >> 1), new Vector4(1.5f, -2f, 3.25f, -0.125f).GetHashCode());
            Assert.AreNotEqual(new Vector3(0f, 0f, 0f).GetHashCode(), new Vector3(Check.Run(-0f), 0f, 0f).GetHashCode());
        }

        [Test]
        public void LerpClampsAndSlerpGoesNative()
        {
            Vector3 a = new Vector3(1f, 2f, 3f), b = new Vector3(-4f, 0f, 8f);
            Assert.AreEqual(b, Vector3.Lerp(a, b, Check.Run(2f)));
            Assert.AreEqual(a, Vector3.Lerp(a, b, Check.Run(-1f)));
            Assert.AreEqual(new Vector2(2f, 1f), Vector2.Lerp(new Vector2(0f, 0f), new Vector2(4f, 2f), Check.Run(0.5f)));
            Assert.AreEqual(new Vector2(4f, 2f), Vector2.Lerp(new Vector2(0f, 0f), new Vector2(4f, 2f), Check.Run(7f)));

            // from, to, t, expected: computed independently in double precision.
            float[,] slerps = {
                { 1f, 0f, 0f, 0f, 2f, 0f, 0.5f, 1.06066017f, 1.06066017f, 0f },
                { 3f, 1f, -2f, -1f, 4f, 0.5f, 0.25f, 2.49363579f, 2.36623567f, -1.72146323f },
                { 3f, 1f, -2f, -1f, 4f, 0.5f, 2f, -1f, 4f, 0.5f },
                { 3f, 1f, -2f, -1f, 4f, 0.5f, -1f, 3f, 1f, -2f },
                { 0f, 0f, 5f, 0.1f, 0f, -1f, 0.7f, 1.86861392f, 0f, -1.16775679f },
            };
            for (int i = 0; i < slerps.GetLength(0); i++)
            {
                Vector3 from = new Vector3(slerps[i, 0], slerps[i, 1], slerps[i, 2]);
                Vector3 to = new Vector3(slerps[i, 3], slerps[i, 4], slerps[i, 5]);
                Vector3 expected = new Vector3(slerps[i, 7], slerps[i, 8], slerps[i, 9]);
                Check.Near(expected, Vector3.Slerp(from, to, Check.Run(slerps[i, 6])), 2e-6f, "Slerp row " + i);
            }
        }

        [Test]
        public void ArithmeticConstantsAndConversions()
        {
            Vector3 v = new Vector3(Check.Run(1f), 2f, 3f);
            Assert.AreEqual(new Vector3(2f, 4f, 6f), v * 2f);
            Assert.AreEqual(new Vector3(2f, 4f, 6f), 2f * v);
            Assert.AreEqual(new Vector3(0.5f, 1f, 1.5f), v / 2f);
            Assert.AreEqual(new Vector3(-1f, -2f, -3f), -v);
            Assert.AreEqual(new Vector3(0f, 0f, 0f), v - v);
            Assert.AreEqual(new Vector3(-4f, 10f, -4f), v + new Vector3(-5f, 8f, -7f));
            Assert.AreEqual(14f, v.sqrMagnitude);
            Assert.AreEqual(14f, Vector3.SqrMagnitude(v));
            Assert.AreEqual((float)Math.Sqrt(14.0), v.magnitude);
            Assert.AreEqual(v.magnitude, Vector3.Magnitude(v));
            Assert.AreEqual(new Vector3(-3f, 6f, -3f), Vector3.Cross(v, new Vector3(4f, 5f, 6f)));
            Assert.AreEqual(32f, Vector3.Dot(v, new Vector3(4f, 5f, 6f)));
            Assert.AreEqual(new Vector3(4f, 10f, 18f), Vector3.Scale(v, new Vector3(4f, 5f, 6f)));
            v.Scale(new Vector3(2f, 2f, 2f));
            Assert.AreEqual(new Vector3(2f, 4f, 6f), v);

            Assert.AreEqual(new Vector3(1f, -5f, 0f), Vector3.Min(new Vector3(1f, 2f, 0f), new Vector3(3f, -5f, 0f)));
            Assert.AreEqual(new Vector3(3f, 2f, 0f), Vector3.Max(new Vector3(1f, 2f, 0f), new Vector3(3f, -5f, 0f)));

            Assert.AreEqual(new Vector3(0f, 0f, 1f), Vector3.forward);
            Assert.AreEqual(new Vector3(0f, 0f, -1f), Vector3.back);
            Assert.AreEqual(new Vector3(0f, -1f, 0f), Vector3.down);
            Assert.AreEqual(new Vector3(1f, 1f, 1f), Vector3.one);
            Assert.AreEqual(new Vector3(1f, 0f, 0f), Vector3.right);
            Assert.AreEqual(new Vector2(1f, 1f), Vector2.one);
            Assert.AreEqual(new Vector2(0f, 1f), Vector2.up);

            Assert.AreEqual(new Vector3(1f, 2f, 0f), new Vector3(1f, 2f));
            Vector3 fromTwo = new Vector2(1f, 2f);
            Assert.AreEqual(new Vector3(1f, 2f, 0f), fromTwo);
            Vector2 dropped = new Vector3(1f, 2f, 3f);
            Assert.AreEqual(new Vector2(1f, 2f), dropped);

            Vector2 u = new Vector2(Check.Run(3f), 4f);
            Assert.AreEqual(5f, u.magnitude);
            Assert.AreEqual(25f, u.sqrMagnitude);
            Assert.AreEqual(25f, Vector2.SqrMagnitude(u));
            Assert.AreEqual(11f, Vector2.Dot(u, new Vector2(1f, 2f)));
            Assert.AreEqual(new Vector2(1.5f, 2f), u / 2f);
            Assert.AreEqual(new Vector2(-3f, -4f), -u);
            Assert.AreEqual(new Vector2(4f, 6f), u + new Vector2(1f, 2f));
            Assert.AreEqual(new Vector2(2f, 2f), u - new Vector2(1f, 2f));
            Assert.AreEqual(new Vector2(6f, 8f), u * 2f);
            u.Scale(new Vector2(2f, -1f));
            Assert.AreEqual(new Vector2(6f, -4f), u);
        }

        [Test]
        public void ToStringFormatsEachComponent()
        {
            Assert.AreEqual(string.Format("({0:F1}, {1:F1})", 1.25f, -2f), new Vector2(1.25f, -2f).ToString());
            Assert.AreEqual(string.Format("({0:F1}, {1:F1}, {2:F1})", 1f, 2f, 3f), new Vector3(1f, 2f, 3f).ToString());
            Assert.AreEqual(string.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", 1f, 2f, 3f, 4f), new Vector4(1f, 2f, 3f, 4f).ToString());
        }
    }
}
