using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The sequences below come from an independent model of the generator (xorshift128,
    // seeded as documented, with single-precision arithmetic emulated step by step).
    public class RandomTests
    {
        [Test]
        public void ReproducesTheSequenceOfASeed()
        {
            EngineState.SeedScriptRandom(12345);
            Assert.AreEqual(0.413149297f, Random.Range(0f, 1f));
            Assert.AreEqual(0.100439429f, Random.Range(0f, 1f));
            Assert.AreEqual(0.46748358f, Random.Range(0f, 1f));
            Assert.AreEqual(-4.15485764f, Random.Range(-5f, 5f));
            Assert.AreEqual(4.06187153f, Random.Range(10f, 2f), "swapped bounds work the same way");
            Assert.AreEqual(1, Random.Range(0, 10));
            Assert.AreEqual(9, Random.Range(0, 10));
            Assert.AreEqual(0, Random.Range(0, 10));
            Assert.AreEqual(5, Random.Range(5, 5), "equal bounds do not draw");
            Assert.AreEqual(2, Random.Range(3, 0));
            Assert.AreEqual(-334708682, Random.Range(int.MinValue, int.MaxValue), "the full span is 0xFFFFFFFF");
            Check.Near(new Vector2(-0.597022567f, 0.313249658f), Random.insideUnitCircle, 1e-6f, "insideUnitCircle draws an angle, then a radius");
            Assert.AreEqual(0.843496323f, Random.Range(0f, 1f), "the circle took exactly two draws");
        }

        [Test]
        public void RangesStayInsideTheirBounds()
        {
            EngineState.SeedScriptRandom(7);
            for (int i = 0; i < 2000; i++)
            {
                float f = Random.Range(-2f, 3f);
                Assert.IsTrue(f >= -2f && f <= 3f, "float range " + f);
                Assert.AreEqual(0, Random.Range(0, 1));
                int down = Random.Range(3, 0);
                Assert.IsTrue(down >= 1 && down <= 3, "reversed int range " + down);
                int up = Random.Range(-4, 4);
                Assert.IsTrue(up >= -4 && up < 4, "int range " + up);
                Vector2 p = Random.insideUnitCircle;
                Assert.IsTrue(p.sqrMagnitude <= 1.000001f, "inside the unit circle");
            }
        }
    }
}
