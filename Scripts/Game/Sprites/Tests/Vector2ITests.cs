using System.Collections.Generic;
using QuarnTesting;

namespace SpriteTests
{
    public class Vector2ITests
    {
        [Test]
        public void EqualMembersAreEqualAndHashAlike()
        {
            // a, b, equal
            object[][] cases =
            {
                new object[] { new Vector2I(0, 0), new Vector2I(), true },
                new object[] { new Vector2I(-1, 1), new Vector2I(-1, 1), true },
                new object[] { new Vector2I(int.MinValue, int.MaxValue), new Vector2I(int.MinValue, int.MaxValue), true },
                new object[] { new Vector2I(1, 0), new Vector2I(0, 1), false },
                new object[] { new Vector2I(-1, 1), new Vector2I(1, 1), false },
                new object[] { new Vector2I(3, 65536), new Vector2I(3, 1), false },
            };
            foreach (object[] c in cases)
            {
                Vector2I a = (Vector2I)c[0];
                Vector2I b = (Vector2I)c[1];
                bool equal = (bool)c[2];
                string name = a + " vs " + b;
                Assert.AreEqual(equal, a == b, name + " ==");
                Assert.AreEqual(!equal, a != b, name + " !=");
                Assert.AreEqual(equal, a.Equals(b), name + " Equals");
                Assert.AreEqual(equal, a.Equals((object)b), name + " Equals(object)");
                if (equal)
                    Assert.AreEqual(a.GetHashCode(), b.GetHashCode(), name + " hash");
            }
            Assert.IsFalse(new Vector2I(1, 2).Equals("1,2"), "another type");
        }

        [Test]
        public void WorksAsAKeyAndInLists()
        {
            var seen = new HashSet<Vector2I>();
            for (int x = -2; x <= 2; x++)
                for (int y = -2; y <= 2; y++)
                    Assert.IsTrue(seen.Add(new Vector2I(x, y)), x + "," + y + " added once");
            Assert.IsFalse(seen.Add(new Vector2I(0, -1)), "a repeat");
            Assert.AreEqual(25, seen.Count);
            var moves = new List<Vector2I> { new Vector2I(1, 0), new Vector2I(0, 1) };
            Assert.AreEqual(1, moves.IndexOf(new Vector2I(0, 1)));
            Assert.AreEqual(-1, moves.IndexOf(new Vector2I(0, 0)));
        }

        [Test]
        public void TextIsBothNumbersAroundTheSeparator()
        {
            Assert.AreEqual("0,0", new Vector2I().ToString());
            Assert.AreEqual("-1,1", new Vector2I(-1, 1).ToString());
            Assert.AreEqual("12,-340", new Vector2I(12, -340).ToString());
            Assert.AreEqual("-2147483648,2147483647", new Vector2I(int.MinValue, int.MaxValue).ToString());
        }
    }
}
