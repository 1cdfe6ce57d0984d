using System;
using System.Reflection;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // Bone weights hash and compare by their eight fields.
    public class BoneWeightTests
    {
        // A weight with the fields given; scripts only read them, the mesh writes them.
        static BoneWeight Make(float w0, float w1, float w2, float w3, int i0, int i1, int i2, int i3)
        {
            object boxed = new BoneWeight();
            string[] names = { "m_Weight0", "m_Weight1", "m_Weight2", "m_Weight3", "m_BoneIndex0", "m_BoneIndex1", "m_BoneIndex2", "m_BoneIndex3" };
            object[] values = { w0, w1, w2, w3, i0, i1, i2, i3 };
            for (int i = 0; i < names.Length; i++)
                typeof(BoneWeight).GetField(names[i], BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, values[i]);
            return (BoneWeight)boxed;
        }

        [Test]
        public void TheHashMixesEveryFieldByItsShift()
        {
            BoneWeight[] weights = {
                Make(0, 0, 0, 0, 0, 0, 0, 0),
                Make(1, 0, 0, 0, 7, 0, 0, 0),
                Make(0.5f, 0.25f, 0.125f, 0.125f, 1, 2, 3, 4),
                Make(-1, 2, -3, 4, -5, 6, -7, int.MinValue),
                Make(float.NaN, float.MaxValue, -0.0f, float.Epsilon, int.MaxValue, -1, 255, 65536),
            };
            foreach (BoneWeight w in weights)
            {
                int expected = w.boneIndex0 ^ (w.boneIndex1 << 2) ^ (w.boneIndex2 >> 2) ^ (w.boneIndex3 >> 1) ^
                               (Check.Bits(w.weight0) << 5) ^ (Check.Bits(w.weight1) << 4) ^ (Check.Bits(w.weight2) >> 4) ^ (Check.Bits(w.weight3) >> 3);
                Assert.AreEqual(expected, w.GetHashCode());
            }
        }

        [Test]
        public void EqualityTakesTheWeightsAsVectors()
        {
            BoneWeight a = Make(0.5f, 0.25f, 0.125f, 0.125f, 1, 2, 3, 4);
            // (other, equal to a)
            object[][] cases = {
                new object[] { Make(0.5f, 0.25f, 0.125f, 0.125f, 1, 2, 3, 4), true },
                new object[] { Make(0.5f, 0.25f, 0.125f, 0.125f, 1, 2, 3, 5), false },
                new object[] { Make(0.5f, 0.25f, 0.125f, 0.1250001f, 1, 2, 3, 4), false },
                new object[] { new Vector4(0.5f, 0.25f, 0.125f, 0.125f), false },
                new object[] { null, false },
                new object[] { "a string", false },
            };
            foreach (object[] c in cases)
                Assert.AreEqual((bool)c[1], a.Equals(c[0]), c[0] == null ? "null" : c[0].ToString());

            // What Vector4 finds equal: signed zeros, and NaN to itself.
            Assert.IsTrue(Make(0, float.NaN, 0, 0, 0, 0, 0, 0).Equals(Make(-0.0f, float.NaN, 0, 0, 0, 0, 0, 0)));
        }
    }
}
