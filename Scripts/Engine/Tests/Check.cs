using System;
using System.Runtime.CompilerServices;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Helpers shared by the engine's managed tests.
    static class Check
    {
        static readonly float[] s_Cell = new float[1];

        // The value, read back from the heap: the compiler and the JIT cannot fold what
        // is done with it, so numeric rules are tested as they run on live values.
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static float Run(float value)
        {
            s_Cell[0] = value;
            return s_Cell[0];
        }

        public static int Bits(float f)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(f), 0);
        }

        public static float FromBits(int bits)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes(bits), 0);
        }

        public static void Near(Vector3 expected, Vector3 actual, float tolerance, string message)
        {
            if (!(Math.Abs(expected.x - actual.x) <= tolerance && Math.Abs(expected.y - actual.y) <= tolerance && Math.Abs(expected.z - actual.z) <= tolerance))
                Assert.Fail(message + ": expected " + Show(expected) + " but was " + Show(actual));
        }

        public static void Near(Vector2 expected, Vector2 actual, float tolerance, string message)
        {
            Near(new Vector3(expected.x, expected.y, 0.0f), new Vector3(actual.x, actual.y, 0.0f), tolerance, message);
        }

        // q and -q are the same rotation.
        public static void SameRotation(Quaternion expected, Quaternion actual, float tolerance, string message)
        {
            float sign = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0.0f ? -1.0f : 1.0f;
            if (!(Math.Abs(expected.x - sign * actual.x) <= tolerance && Math.Abs(expected.y - sign * actual.y) <= tolerance &&
                  Math.Abs(expected.z - sign * actual.z) <= tolerance && Math.Abs(expected.w - sign * actual.w) <= tolerance))
                Assert.Fail(message + ": expected +-" + Show(expected) + " but was " + Show(actual));
        }

        // Sixteen elements given row by row.
        public static Matrix4x4 FromRows(float[] e)
        {
            Matrix4x4 m;
            m.m00 = e[0]; m.m01 = e[1]; m.m02 = e[2]; m.m03 = e[3];
            m.m10 = e[4]; m.m11 = e[5]; m.m12 = e[6]; m.m13 = e[7];
            m.m20 = e[8]; m.m21 = e[9]; m.m22 = e[10]; m.m23 = e[11];
            m.m30 = e[12]; m.m31 = e[13]; m.m32 = e[14]; m.m33 = e[15];
            return m;
        }

        public static void Near(float[] expectedRows, Matrix4x4 actual, float tolerance, string message)
        {
            for (int r = 0; r < 4; r++)
            {
                for (int c = 0; c < 4; c++)
                {
                    float e = expectedRows[r * 4 + c];
                    if (!(Math.Abs(e - actual[r, c]) <= tolerance))
                        Assert.Fail(message + ": element [" + r + ", " + c + "] expected " + e.ToString("R") + " but was " + actual[r, c].ToString("R"));
                }
            }
        }

        static string Show(Vector3 v)
        {
            return "(" + v.x.ToString("R") + ", " + v.y.ToString("R") + ", " + v.z.ToString("R") + ")";
        }

        static string Show(Quaternion q)
        {
            return "(" + q.x.ToString("R") + ", " + q.y.ToString("R") + ", " + q.z.ToString("R") + ", " + q.w.ToString("R") + ")";
        }
    }
}
