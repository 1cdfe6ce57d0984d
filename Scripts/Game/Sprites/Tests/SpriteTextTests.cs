using QuarnEngine;
using QuarnTesting;

// A score that number displays bind to by path; global, since paths split at dots.
public class BoundScore : MonoBehaviour
{
    public int points;

    public int Points
    {
        get { return points; }
    }

    public static int total = 7;

    public static int Total()
    {
        return total;
    }

    public static string Name()
    {
        return "not a number";
    }
}

namespace SpriteTests
{
    public class SpriteTextTests
    {
        // Digit sprites 20 pixels wide whose heights tell them apart
        // (10 + the digit; the minus sign 5), over 7 slots with spacing 2.
        static SpriteText Display(float digitWidth = 20)
        {
            Sprites.Clear();
            SpriteSet.Sprite[] sprites = new SpriteSet.Sprite[11];
            string[] names = new string[10];
            for (int d = 0; d < 10; d++)
            {
                names[d] = "Digit" + d;
                sprites[d] = Sprites.Sprite(names[d], digitWidth, 10 + d);
            }
            sprites[10] = Sprites.Sprite("Minus", 20, 5);
            GameObject go = Sprites.Rendering("Score");
            SpriteText text = go.AddComponent<SpriteText>();
            text.digitSprites = names;
            text.minusSprite = "Minus";
            text.spriteSet = Sprites.Set(sprites);
            text.spacing = 2;
            return text;
        }

        // What each slot shows, slot 0 first: its digit, "-", or "" when empty.
        static string[] Slots(SpriteText text)
        {
            Vector3[] v = text.mesh.vertices;
            string[] slots = new string[v.Length / 4];
            for (int k = 0; k < slots.Length; k++)
            {
                float height = v[4 * k + 1].y - v[4 * k].y;
                slots[k] = height == 0 ? "" : height == 5 ? "-" : ((int)height - 10).ToString();
            }
            return slots;
        }

        static float[] Span(SpriteText text, int slot)
        {
            Vector3[] v = text.mesh.vertices;
            return new float[] { v[4 * slot].x, v[4 * slot + 2].x };
        }

        [Test]
        public void DigitsFillSlotsFromTheRight()
        {
            // value, leading zeros -> slots from 0
            object[][] cases =
            {
                new object[] { 1205, false, new string[] { "5", "0", "2", "1", "", "", "" } },
                new object[] { 1205, true, new string[] { "5", "0", "2", "1", "0", "0", "0" } },
                new object[] { 0, false, new string[] { "0", "", "", "", "", "", "" } },
                new object[] { 12345678, false, new string[] { "8", "7", "6", "5", "4", "3", "2" } },  // the highest digit is dropped
                new object[] { -42, false, new string[] { "2", "4", "-", "", "", "", "" } },
                new object[] { -42, true, new string[] { "2", "4", "0", "0", "0", "0", "0" } },       // no room for the sign
                new object[] { int.MinValue, false, new string[] { "8", "4", "6", "3", "8", "4", "7" } },
            };
            foreach (object[] c in cases)
            {
                SpriteText text = Display();
                text.showLeadingZeros = (bool)c[1];
                text.value = (int)c[0];
                Assert.AreEqual((string[])c[2], Slots(text), c[0] + " leading zeros " + c[1]);
            }
            Sprites.Clear();
        }

        [Test]
        public void LayoutWidthsAndAlignment()
        {
            SpriteText text = Display();
            text.value = 1205;
            Assert.AreEqual(86.0f, text.textWidth, "4 x 20 + 3 x 2");
            Assert.AreEqual(new float[] { -20, 0 }, Span(text, 0));
            Assert.AreEqual(new float[] { -86, -66 }, Span(text, 3), "right aligned: -86 to 0");
            text.alignment = HorizontalAnchor.Left;
            Assert.AreEqual(new float[] { 0, 20 }, Span(text, 3));
            text.alignment = HorizontalAnchor.Center;
            Assert.AreEqual(new float[] { -43, -23 }, Span(text, 3), "shift 43");

            SpriteText odd = Display(85);
            odd.alignment = HorizontalAnchor.Center;
            odd.value = 3;
            Assert.AreEqual(85.0f, odd.textWidth);
            Assert.AreEqual(new float[] { -43, 42 }, Span(odd, 0), "42.5 goes to the even 42");

            SpriteText cells = Display();
            cells.fixedWidth = true;
            cells.spacing = 30;
            cells.value = 1205;
            Assert.AreEqual(120.0f, cells.textWidth, "30 per digit");
            Assert.AreEqual(new float[] { -25, -5 }, Span(cells, 0), "centred in the cell from -30 to 0");
            Assert.AreEqual(new float[] { -55, -35 }, Span(cells, 1));
            Sprites.Clear();
        }

        [Test]
        public void AFollowerStandsAtTheChosenEnd()
        {
            SpriteText text = Display();
            GameObject icon = new GameObject("Icon");
            text.transform.position = new Vector3(100, 50, 0);
            text.follower = icon.transform;
            text.followerOffset = new Vector2(3, 4);
            text.value = 1205;
            Assert.AreEqual(new Vector3(103, 54, 0), icon.transform.position, "the right end");
            text.followerAnchor = HorizontalAnchor.Left;
            Assert.AreEqual(new Vector3(17, 54, 0), icon.transform.position, "86 further left");
            Sprites.Clear();
        }

        [Test]
        public void ABoundDisplayFollowsItsSourceUntilSetByCode()
        {
            SpriteText text = Display();
            GameObject source = new GameObject("Scorer");
            BoundScore score = source.AddComponent<BoundScore>();
            score.points = 12;
            text.bindingPath = " Scorer . BoundScore..Points ";
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(12, text.value, "bound at start");
            Assert.IsTrue(text.enabled, "polling");
            score.points = 345;
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(new string[] { "5", "4", "3", "", "", "", "" }, Slots(text));
            Assert.AreEqual(0, Sprites.Problems().Count);

            text.value = 9;
            Assert.AreEqual(1, Sprites.Problems().Count, "setting by code ends the binding with a warning");
            Assert.IsFalse(text.enabled);
            score.points = 1;
            EngineState.PlayerFrame(0.125f);
            Assert.AreEqual(new string[] { "9", "", "", "", "", "", "" }, Slots(text));
            Sprites.Clear();
        }

        [Test]
        public void BindingPathsThatNameNoIntWarn()
        {
            // path -> bound value, or -1 when it warns
            object[][] cases =
            {
                new object[] { "BoundScore.Total", 7 },
                new object[] { "BoundScore.Name", -1 },        // not an int
                new object[] { "NoSuchType.Total", -1 },
                new object[] { "BoundScore.Missing", -1 },
                new object[] { "Nobody.BoundScore.Points", -1 },
                new object[] { "Scorer.Camera.Points", -1 },
                new object[] { "One", -1 },
                new object[] { "Scorer. .BoundScore.Points", -1 },  // a blank part still counts
                new object[] { " BoundScore . Total ", 7 },
            };
            foreach (object[] c in cases)
            {
                SpriteText text = Display();
                new GameObject("Scorer").AddComponent<BoundScore>();
                text.bindingPath = (string)c[0];
                text.Bind();
                int expected = (int)c[1];
                Assert.AreEqual(expected >= 0, text.enabled, (string)c[0]);
                Assert.AreEqual(expected >= 0 ? 0 : 1, Sprites.Problems().Count, (string)c[0]);
                if (expected >= 0)
                    Assert.AreEqual(expected, text.value, (string)c[0]);
            }
            Sprites.Clear();
        }
    
        [Test]
        public void EachDigitShowsItsSpritesRectangle()
        {
            SpriteText text = Display();
            text.value = 7;
            Vector2[] uv = text.mesh.uv;
            // Sprites.Sprite places every digit at (0.25, 0.5) of a 1024 atlas: 20 wide, 10 + digit high.
            float u0 = 0.25f, u1 = 0.25f + 20 / 1024f, v0 = 0.5f, v1 = 0.5f + 17 / 1024f;
            Vector2[] expected = { new Vector2(u0, v0), new Vector2(u0, v1), new Vector2(u1, v1), new Vector2(u1, v0) };
            for (int k = 0; k < 4; k++)
            {
                Assert.AreEqual(expected[k].x, uv[k].x, 1e-6, "u of corner " + k);
                Assert.AreEqual(expected[k].y, uv[k].y, 1e-6, "v of corner " + k);
            }
            Sprites.Clear();
        }
}
}
