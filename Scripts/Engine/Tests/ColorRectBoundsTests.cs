using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class ColorRectBoundsTests
    {
        [Test]
        public void ColorsAndBytes()
        {
            Assert.AreEqual(new Color(1f, 0f, 0f, 1f), Color.red);
            Assert.AreEqual(new Color(0f, 1f, 0f, 1f), Color.green);
            Assert.AreEqual(new Color(0f, 0f, 0f, 1f), Color.black);
            Assert.AreEqual(new Color(1f, 0f, 1f, 1f), Color.magenta);
            Assert.AreEqual(0x3F6BEBEC, Check.Bits(Color.yellow.g));
            Assert.AreEqual(0x3C808081, Check.Bits(Color.yellow.b));
            Assert.AreEqual(1f, new Color(0.1f, 0.2f, 0.3f).a);

            Assert.AreEqual(new Color(2f, 2f, 2f, 2f), Color.white + Color.white, "no clamping, alpha added");
            Assert.AreEqual(new Color(0.5f, 0.25f, 1f, 2f), new Color(Check.Run(1f), 0.5f, 2f, 4f) / 2f);
            Vector4 v = new Color(Check.Run(0.1f), 0.2f, 0.3f, 0.4f);
            Assert.AreEqual(new Vector4(0.1f, 0.2f, 0.3f, 0.4f), v);

            // r, g, b, a in -> bytes out: clamped, scaled by 255, truncated.
            float[,] cases = { { 1f, 0.5f, 0.999f, 2f, 255f, 127f, 254f, 255f }, { -1f, 0f, 0f, 0f, 0f, 0f, 0f, 0f }, { 0.2f, 0.00392f, 0.0039216f, 1f, 51f, 0f, 1f, 255f } };
            for (int i = 0; i < cases.GetLength(0); i++)
            {
                Color32 c = new Color(Check.Run(cases[i, 0]), Check.Run(cases[i, 1]), Check.Run(cases[i, 2]), Check.Run(cases[i, 3]));
                Assert.AreEqual(new byte[] { (byte)cases[i, 4], (byte)cases[i, 5], (byte)cases[i, 6], (byte)cases[i, 7] }, new byte[] { c.r, c.g, c.b, c.a }, "Color32 row " + i);
            }
            Color32 direct = new Color32(1, 2, 3, 4);
            Assert.AreEqual(new byte[] { 1, 2, 3, 4 }, new byte[] { direct.r, direct.g, direct.b, direct.a });

            Color h = new Color(Check.Run(0.5f), 1f, -2f, 0.25f);
            Assert.AreEqual(Check.Bits(0.5f) ^ (Check.Bits(1f) << 2) ^ (Check.Bits(-2f) >> 2) ^ (Check.Bits(0.25f) >> 1), h.GetHashCode());
            Assert.IsFalse(h.Equals(new Vector4(0.5f, 1f, -2f, 0.25f)));
            Assert.IsTrue(h.Equals(new Color(0.5f, 1f, -2f, 0.25f)));
            Assert.AreEqual(string.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", 0.5f, 1f, -2f, 0.25f), h.ToString());
        }

        [Test]
        public void RectanglesMoveEdgesAndContainHalfOpen()
        {
            Rect r = new Rect(Check.Run(0f), 0f, 10f, 10f);
            Assert.IsTrue(r.Contains(new Vector2(0f, 0f)));
            Assert.IsFalse(r.Contains(new Vector2(10f, 5f)));
            Assert.IsFalse(r.Contains(new Vector2(5f, 10f)));
            Assert.IsTrue(r.Contains(new Vector2(9.999f, 9.999f)));
            Assert.IsFalse(r.Contains(new Vector2(Check.Run(float.NaN), 5f)));
            Assert.IsFalse(new Rect(5f, 5f, -2f, 2f).Contains(new Vector2(4f, 6f)), "negative width contains nothing");

            Rect moved = new Rect(Check.Run(2f), 0f, 8f, 1f);
            moved.xMin = 4f;
            Assert.AreEqual(new Rect(4f, 0f, 6f, 1f), moved);
            Rect widened = new Rect(Check.Run(2f), 0f, 8f, 1f);
            widened.xMax = 4f;
            Assert.AreEqual(new Rect(2f, 0f, 2f, 1f), widened);
            Rect raised = new Rect(0f, Check.Run(3f), 1f, 5f);
            raised.yMin = 1f;
            Assert.AreEqual(new Rect(0f, 1f, 1f, 7f), raised);
            raised.yMax = 2f;
            Assert.AreEqual(new Rect(0f, 1f, 1f, 1f), raised);
            Assert.AreEqual(2f, raised.yMax);
            Assert.AreEqual(1f, raised.xMax);

            Rect copy = new Rect(raised);
            copy.x = 7f;
            copy.y = 8f;
            copy.width = 9f;
            copy.height = 10f;
            Assert.AreEqual(new Rect(7f, 8f, 9f, 10f), copy);
            Assert.AreEqual(new Rect(0f, 1f, 1f, 1f), raised, "the copy is separate");
            Assert.AreEqual(7f, copy.xMin);
            Assert.AreEqual(8f, copy.yMin);

            Rect nan = new Rect(Check.Run(float.NaN), 0f, 1f, 1f);
            Rect sameNaN = nan;
            Assert.IsTrue(nan != sameNaN, "a NaN field always differs");
            Assert.IsFalse(new Rect(1f, 2f, 3f, 4f) != new Rect(1f, 2f, 3f, 4f));
            Assert.IsTrue(nan.Equals(nan), "Equals treats NaN as equal");

            Rect h = new Rect(Check.Run(1f), 2f, 3f, 4f);
            Assert.AreEqual(Check.Bits(1f) ^ (Check.Bits(3f) << 2) ^ (Check.Bits(2f) >> 2) ^ (Check.Bits(4f) >> 1), h.GetHashCode(), "width before y");
            Assert.AreEqual(string.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", 1f, 2f, 3f, 4f), h.ToString());
        }

        [Test]
        public void BoundsGrowFromTheirCorners()
        {
            Bounds b = new Bounds();
            b.Encapsulate(new Vector3(Check.Run(3f), -1f, 2f));
            Assert.AreEqual(new Vector3(0f, -1f, 0f), b.min);
            Assert.AreEqual(new Vector3(3f, 0f, 2f), b.max);
            Assert.AreEqual(new Vector3(1.5f, -0.5f, 1f), b.center);
            Assert.AreEqual(new Vector3(1.5f, 0.5f, 1f), b.extents);
            Assert.AreEqual(new Vector3(3f, 1f, 2f), b.size);

            Bounds other = new Bounds();
            other.center = new Vector3(Check.Run(10f), 0f, 0f);
            other.extents = new Vector3(1f, 1f, 1f);
            b.Encapsulate(other);
            Assert.AreEqual(new Vector3(0f, -1f, -1f), b.min);
            Assert.AreEqual(new Vector3(11f, 1f, 2f), b.max);

            b.SetMinMax(new Vector3(Check.Run(-2f), -2f, -2f), new Vector3(2f, 4f, 6f));
            Assert.AreEqual(new Vector3(0f, 1f, 2f), b.center);
            Assert.AreEqual(new Vector3(2f, 3f, 4f), b.extents);

            Assert.AreEqual(b.center.GetHashCode() ^ (b.extents.GetHashCode() << 2), b.GetHashCode());
            Bounds same = new Bounds();
            same.SetMinMax(new Vector3(-2f, -2f, -2f), new Vector3(2f, 4f, 6f));
            Assert.IsTrue(b.Equals(same));
            same.extents = new Vector3(2f, 3f, Check.Run(4.5f));
            Assert.IsFalse(b.Equals(same));
            Assert.IsFalse(b.Equals(b.center));
            Assert.AreEqual(string.Format("Center: {0}, Extents: {1}", b.center, b.extents), b.ToString());
        }

        [Test]
        public void RaysNormaliseTheirDirection()
        {
            Vector3 origin = new Vector3(Check.Run(1f), 2f, 3f);
            Assert.AreEqual(new Vector3(0f, 0f, 1f), new Ray(origin, new Vector3(0f, 0f, Check.Run(5f))).direction);
            Assert.AreEqual(Vector3.zero, new Ray(origin, Vector3.zero).direction);
            Assert.AreEqual(Vector3.zero, new Ray(origin, new Vector3(0f, 0f, Check.Run(1e-6f))).direction);
            Ray ray = new Ray(origin, new Vector3(3f, 0f, 4f));
            Assert.AreEqual(origin, ray.origin);
            Assert.AreEqual(new Vector3(0.6f, 0f, 0.8f), ray.direction);
            Assert.AreEqual(string.Format("Origin: {0}, Dir: {1}", origin, ray.direction), ray.ToString());
        }
    }
}
