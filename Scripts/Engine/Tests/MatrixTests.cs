using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class MatrixTests
    {
        [Test]
        public void ElementAccessIsColumnMajor()
        {
            Matrix4x4 m = Check.FromRows(new float[] { 0f, 4f, 8f, 12f, 1f, 5f, 9f, 13f, 2f, 6f, 10f, 14f, 3f, 7f, 11f, 15f });
            for (int i = 0; i < 16; i++)
                Assert.AreEqual((float)i, m[i], "memory order " + i);
            Assert.AreEqual(9f, m[1, 2], "row 1, column 2 is element 9 (m12)");
            Assert.AreEqual(5f, m[5, 0], "only row + 4 * column is checked");
            Assert.AreEqual(4f, m[4, 0]);
            Assert.AreEqual(new Vector4(8f, 9f, 10f, 11f), m.GetColumn(2));

            int minusOne = (int)Check.Run(-1f);
            int sixteen = (int)Check.Run(16f);
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[minusOne]; });
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[sixteen]; });
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[0, 4]; });
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[-1, 0]; });
        }

        [Test]
        public void InverseMatchesExactInverses()
        {
            // Rows of a matrix and of its exact inverse, computed with rational arithmetic.
            float[][] cases = {
                new float[] { 2f, 0f, 0f, 1f, 0f, 4f, 0f, 2f, 0f, 0f, 8f, 3f, 0f, 0f, 0f, 1f },
                new float[] { 0.5f, 0f, 0f, -0.5f, 0f, 0.25f, 0f, -0.5f, 0f, 0f, 0.125f, -0.375f, 0f, 0f, 0f, 1f },
                new float[] { 1f, 2f, 0f, 0f, 3f, 4f, 1f, 0f, 0f, 1f, 2f, 5f, 1f, 0f, 0f, 2f },
                new float[] { -0.7f, 0.4f, -0.2f, 0.5f, 0.85f, -0.2f, 0.1f, -0.25f, -1.3f, 0.6f, 0.2f, -0.5f, 0.35f, -0.2f, 0.1f, 0.25f },
                new float[] { 0f, 1f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 0f, 0f, 2f, 0f, 0f, 4f, 0f },
                new float[] { 0f, 1f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 0f, 0f, 0.25f, 0f, 0f, 0.5f, 0f },
            };
            for (int i = 0; i < cases.Length; i += 2)
            {
                Matrix4x4 m = Check.FromRows(cases[i]);
                Check.Near(cases[i + 1], Matrix4x4.Inverse(m), 2e-6f, "Inverse of case " + i / 2);
                Check.Near(cases[i + 1], m.inverse, 2e-6f, "inverse of case " + i / 2);
            }

            Matrix4x4 singular = Check.FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 1f, 2f, 3f, 4f, 0f, 0f, 0f, Check.Run(1f) });
            Check.Near(new float[16], Matrix4x4.Inverse(singular), 0f, "a singular matrix inverts to zeros");
        }

        [Test]
        public void TRSAndOrthoMatchTextbookMatrices()
        {
            // Computed independently: T * R * S with R from the axis and angle.
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(Check.Run(1f), 2f, 3f), new Quaternion(0f, 0.707106781f, 0f, 0.707106781f), new Vector3(2f, 3f, 4f));
            Check.Near(new float[] { 0f, 0f, 4f, 1f, 0f, 3f, 0f, 2f, -2f, 0f, 0f, 3f, 0f, 0f, 0f, 1f }, trs, 1e-6f, "TRS quarter turn about y");

            Matrix4x4 general = Matrix4x4.TRS(new Vector3(Check.Run(-1.5f), 0.25f, 10f), new Quaternion(0.339005049f, 0.339005049f, 0f, 0.877582562f), new Vector3(0.5f, -2f, 1f));
            Check.Near(new float[] {
                0.385075576f, -0.459697694f, 0.59500984f, -1.5f,
                0.114924424f, -1.54030231f, -0.59500984f, 0.25f,
                -0.29750492f, -1.19001968f, 0.540302306f, 10f,
                0f, 0f, 0f, 1f }, general, 1e-6f, "TRS general");

            Check.Near(new float[] { 0.5f, 0f, 0f, -0.5f, 0f, 0.5f, 0f, 0f, 0f, 0f, -0.210526316f, -1.10526316f, 0f, 0f, 0f, 1f },
                Matrix4x4.Ortho(Check.Run(-1f), 3f, -2f, 2f, 0.5f, 10f), 1e-6f, "Ortho");

            // A half-pixel-offset screen projection, bit for bit as single
            // precision gives it: the rasterised pixels follow every bit.
            Matrix4x4 pixels = Matrix4x4.Ortho(Check.Run(0.5f), Check.Run(480.5f), Check.Run(-0.5f), Check.Run(319.5f), Check.Run(0.3f), Check.Run(1000f));
            float[] entries = { pixels.m00, pixels.m03, pixels.m11, pixels.m13, pixels.m22, pixels.m23, pixels.m33, pixels.m01, pixels.m30 };
            int[] bits = { 0x3b888889, unchecked((int)0xbf804444), 0x3bcccccd, unchecked((int)0xbf7f3333), unchecked((int)0xbb031c80),
                           unchecked((int)0xbf8013aa), 0x3f800000, 0, 0 };
            for (int i = 0; i < bits.Length; i++)
                Assert.AreEqual(bits[i], BitConverter.ToInt32(BitConverter.GetBytes(entries[i]), 0), "Ortho entry " + i);

            // The matrix and its inverse undo each other.
            Matrix4x4 product = general * general.inverse;
            Check.Near(new float[] { 1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 1f }, product, 1e-5f, "M * M^-1");
        }

        [Test]
        public void ProductAndPointTransform()
        {
            Matrix4x4 a = Check.FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 9f, 10f, 11f, 12f, 13f, 14f, 15f, Check.Run(16f) });
            Matrix4x4 b = Check.FromRows(new float[] { 2f, 0f, 1f, 0f, 0f, 1f, 0f, 3f, 1f, 0f, 0f, 1f, 0f, 2f, 1f, 0f });
            // Row-by-column products worked out by hand.
            Check.Near(new float[] { 5f, 10f, 5f, 9f, 17f, 22f, 13f, 25f, 29f, 34f, 21f, 41f, 41f, 46f, 29f, 57f }, a * b, 0f, "a * b");
            Assert.AreEqual(a, Matrix4x4.identity * a);

            Vector3 p = new Vector3(Check.Run(1f), -2f, 3f);
            Assert.AreEqual(p, Matrix4x4.identity.MultiplyPoint(p));
            Matrix4x4 divide = Check.FromRows(new float[] { 1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 0f, 1f, 0f, 0f, 0f, 1f, 0f });
            Check.Near(new Vector3(1f / 3f, -2f / 3f, 1f), divide.MultiplyPoint(p), 1e-7f, "divides by z");
            Check.Near(new Vector3(4f, 4f, 5f), Matrix4x4.TRS(new Vector3(3f, 2f, 1f), Quaternion.identity, Vector3.one).MultiplyPoint(new Vector3(1f, 2f, 4f)), 0f, "translation");
        }

        [Test]
        public void ObjectMembers()
        {
            Matrix4x4 zero = new Matrix4x4();
            Matrix4x4 negativeZero = zero;
            negativeZero.m00 = Check.Run(-0f);
            Assert.IsTrue(zero.Equals(negativeZero), "-0 equals 0");
            Assert.AreNotEqual(zero.GetHashCode(), negativeZero.GetHashCode(), "the hash reads the sign bit");
            Assert.IsFalse(zero.Equals(new Vector4()));

            Matrix4x4 m = Check.FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 9f, 10f, 11f, 12f, 13f, 14f, 15f, 16f });
            int c0 = m.GetColumn(0).GetHashCode(), c1 = m.GetColumn(1).GetHashCode(), c2 = m.GetColumn(2).GetHashCode(), c3 = m.GetColumn(3).GetHashCode();
            Assert.AreEqual(c0 ^ (c1 << 2) ^ (c2 >> 2) ^ (c3 >> 1), m.GetHashCode());
            Matrix4x4 other = m;
            other.m33 = Check.Run(17f);
            Assert.IsFalse(m.Equals(other));
            Assert.IsTrue(m.Equals(Check.FromRows(new float[] { 1f, 2f, 3f, 4f, 5f, 6f, 7f, 8f, 9f, 10f, 11f, 12f, 13f, 14f, 15f, 16f })));

            string expected = string.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n", 1f, 0f, 0f, 0f) + string.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n", 0f, 1f, 0f, 0f) +
                              string.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n", 0f, 0f, 1f, 0f) + string.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n", 0f, 0f, 0f, 1f);
            Assert.AreEqual(expected, Matrix4x4.identity.ToString());
            Assert.IsTrue(m.ToString().StartsWith(string.Format("{0:F5}\t{1:F5}", 1f, 2f)), "rows first");
        }
    }
}
