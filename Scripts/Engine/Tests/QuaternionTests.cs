using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Expected rotations were computed independently in double precision from
    // rotation matrices (Ry * Rx * Rz for Euler angles, Rodrigues' formula for axes).
    public class QuaternionTests
    {
        [Test]
        public void EulerAnglesBecomeRotations()
        {
            // x, y, z in degrees -> quaternion
            float[,] cases = {
                { 0f, 90f, 0f, 0f, 0.707106781f, 0f, 0.707106781f },
                { 90f, 0f, 0f, 0.707106781f, 0f, 0f, 0.707106781f },
                { 30f, 45f, 60f, 0.391903837f, 0.200562121f, 0.360423406f, 0.822363172f },
                { -20f, 200f, 10f, -0.114566621f, -0.963527685f, -0.155454817f, 0.185263837f },
                { 10f, -30f, 135f, -0.205991123f, -0.176446568f, 0.89763566f, 0.347396731f },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Quaternion expected = new Quaternion(cases[i, 3], cases[i, 4], cases[i, 5], cases[i, 6]);
                Check.SameRotation(expected, Quaternion.Euler(Check.Run(cases[i, 0]), cases[i, 1], cases[i, 2]), 2e-6f, "Euler row " + i);
                Check.SameRotation(expected, Quaternion.Euler(new Vector3(Check.Run(cases[i, 0]), cases[i, 1], cases[i, 2])), 2e-6f, "Euler(Vector3) row " + i);
            }
        }

        [Test]
        public void RotationsGiveBackTheirEulerAngles()
        {
            // quaternion -> degrees in [0, 360)
            float[,] cases = {
                { 0.116249429f, 0.232498858f, 0.348748287f, 0.900447102f, 2.7045495f, 30.0229431f, 43.0687257f },
                { 0f, 0.841470985f, 0f, 0.540302306f, 0f, 114.591559f, 0f },
                { -0.532836919f, 0.26641846f, 0.106567384f, 0.796083799f, 295.15668f, 46.9450721f, 344.410417f },
                { 0f, 0f, 0f, 1f, 0f, 0f, 0f },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Quaternion q = new Quaternion(Check.Run(cases[i, 0]), cases[i, 1], cases[i, 2], cases[i, 3]);
                Check.Near(new Vector3(cases[i, 4], cases[i, 5], cases[i, 6]), q.eulerAngles, 2e-4f, "eulerAngles row " + i);
            }
            // And the round trip, away from x = +-90.
            Check.Near(new Vector3(340f, 200f, 10f), Quaternion.Euler(Check.Run(-20f), 200f, 10f).eulerAngles, 2e-4f, "round trip into [0, 360)");
            // The rotation is normalised before it is decomposed.
            Check.Near(new Vector3(0f, 114.591559f, 0f), new Quaternion(0f, Check.Run(1.68294197f), 0f, 1.08060461f).eulerAngles, 2e-4f, "scaled quaternion");
        }

        [Test]
        public void AngleAxisFromToAndLookRotation()
        {
            Check.SameRotation(new Quaternion(0f, 0f, 0.707106781f, 0.707106781f), Quaternion.AngleAxis(Check.Run(90f), new Vector3(0f, 0f, 1f)), 1e-6f, "AngleAxis z");
            Check.SameRotation(new Quaternion(0.105768219f, 0.211536438f, 0.211536438f, 0.948323655f), Quaternion.AngleAxis(Check.Run(37f), new Vector3(1f, 2f, 2f)), 1e-6f, "AngleAxis, axis of length 3");
            Check.SameRotation(new Quaternion(0f, -0.519615242f, -0.692820323f, 0.5f), Quaternion.AngleAxis(Check.Run(-120f), new Vector3(0f, 3f, 4f)), 1e-6f, "AngleAxis negative");
            Assert.AreEqual(Quaternion.identity, Quaternion.AngleAxis(Check.Run(30f), Vector3.zero));

            Check.SameRotation(new Quaternion(0f, 0f, 0.707106781f, 0.707106781f), Quaternion.FromToRotation(new Vector3(Check.Run(1f), 0f, 0f), new Vector3(0f, 1f, 0f)), 1e-6f, "FromTo x to y");
            Check.SameRotation(new Quaternion(0.0371346777f, -0.519885487f, 0.334212099f, 0.785265795f), Quaternion.FromToRotation(new Vector3(Check.Run(1f), 2f, 3f), new Vector3(-2f, 0.5f, 1f)), 2e-6f, "FromTo general");
            Check.SameRotation(new Quaternion(0f, 0.316227766f, 0f, 0.948683298f), Quaternion.FromToRotation(new Vector3(0f, 0f, Check.Run(2f)), new Vector3(3f, 0f, 4f)), 1e-6f, "FromTo any lengths");
            Assert.AreEqual(Quaternion.identity, Quaternion.FromToRotation(Vector3.zero, Vector3.up));

            float[,] looks = {
                { 0f, 0f, 1f, 0f, 0f, 0f, 1f },
                { 1f, 0f, 0f, 0f, 0.707106781f, 0f, 0.707106781f },
                { 1f, 2f, 3f, -0.274656748f, 0.153856452f, 0.0445706545f, 0.948106175f },
                { -4f, -1f, 0.5f, 0.0909218135f, -0.656917268f, 0.0802641602f, 0.7441442f },
            };
            for (int i = 0; i < looks.GetLength(0); i++)
            {
                Vector3 forward = new Vector3(Check.Run(looks[i, 0]), looks[i, 1], looks[i, 2]);
                Check.SameRotation(new Quaternion(looks[i, 3], looks[i, 4], looks[i, 5], looks[i, 6]), Quaternion.LookRotation(forward), 2e-6f, "LookRotation row " + i);
            }
            // Forward parallel to up: the shortest turn of +Z onto forward.
            Check.SameRotation(new Quaternion(-0.707106781f, 0f, 0f, 0.707106781f), Quaternion.LookRotation(new Vector3(0f, Check.Run(5f), 0f)), 1e-6f, "LookRotation straight up");
            // Zero forward: the identity (and a log message).
            Assert.AreEqual(Quaternion.identity, Quaternion.LookRotation(Vector3.zero));
        }

        [Test]
        public void ProductsInverseAndRotatingPoints()
        {
            Quaternion q = Quaternion.AngleAxis(Check.Run(40f), new Vector3(1f, 2f, 3f));
            Assert.AreEqual(q, Quaternion.identity * q);
            Assert.AreEqual(new Quaternion(-q.x, -q.y, -q.z, q.w), Quaternion.Inverse(q));
            Check.SameRotation(Quaternion.identity, q * Quaternion.Inverse(q), 1e-6f, "q * q^-1");
            Assert.AreEqual(Vector3.zero, q * Vector3.zero);

            Check.Near(new Vector3(0f, 1f, 0f), new Quaternion(0f, 0f, Check.Run(0.70710677f), 0.70710677f) * new Vector3(1f, 0f, 0f), 1e-6f, "quarter turn about z");

            // Composition: rotating by (a * b) is rotating by b, then by a.
            Quaternion a = Quaternion.Euler(Check.Run(10f), 20f, 30f);
            Quaternion b = Quaternion.Euler(Check.Run(-50f), 5f, 70f);
            Vector3 p = new Vector3(1f, -2f, 0.5f);
            Check.Near(a * (b * p), (a * b) * p, 1e-5f, "composition");

            // The Hamilton product, term by term, and no normalisation.
            Quaternion l = new Quaternion(Check.Run(1f), 2f, 3f, 4f), r = new Quaternion(5f, 6f, 7f, 8f);
            Assert.AreEqual(new Quaternion(24f, 48f, 48f, -6f), l * r);
        }

        [Test]
        public void ObjectMembers()
        {
            int x = Check.Bits(0.5f), y = Check.Bits(-1f), z = Check.Bits(2f), w = Check.Bits(0.25f);
            Assert.AreEqual(x ^ (y << 2) ^ (z >> 2) ^ (w >> 1), new Quaternion(Check.Run(0.5f), -1f, 2f, 0.25f).GetHashCode());
            Assert.IsTrue(new Quaternion(1f, 2f, 3f, 4f).Equals(new Quaternion(1f, 2f, 3f, 4f)));
            Assert.IsFalse(new Quaternion(1f, 2f, 3f, 4f).Equals(new Vector4(1f, 2f, 3f, 4f)));
            Assert.IsTrue(new Quaternion(Check.Run(float.NaN), 0f, 0f, 1f).Equals(new Quaternion(float.NaN, 0f, 0f, 1f)));
            Assert.AreEqual(string.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", 0f, 0f, 0f, 1f), Quaternion.identity.ToString());
        }
    }
}
