using System;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The GUI's records outside a pass: key strings, event hashes and
    // equality, contents, layout options, edge offsets, the cursor blink, the
    // texture scale modes, the grid geometry and the skin's style table.
    public class GUIRecordTests
    {
        [Test]
        public void KeyStringsParseIntoKeyDownEvents()
        {
            const EventModifierFlags F = EventModifierFlags.FunctionKey;
            object[][] cases = {
                // key string, key code, character, modifiers
                new object[] { "[0", 256, 48, EventModifierFlags.None }, new object[] { "[5", 261, 53, EventModifierFlags.None },
                new object[] { "[9", 265, 57, EventModifierFlags.None }, new object[] { "[.", 266, 46, EventModifierFlags.None },
                new object[] { "[/", 267, 47, EventModifierFlags.None }, new object[] { "[-", 269, 45, EventModifierFlags.None },
                new object[] { "[+", 270, 43, EventModifierFlags.None }, new object[] { "[=", 272, 61, EventModifierFlags.None },
                new object[] { "equals", 272, 61, EventModifierFlags.None }, new object[] { "[enter", 271, 10, EventModifierFlags.None },
                new object[] { "up", 273, 0, F }, new object[] { "down", 274, 0, F }, new object[] { "left", 276, 0, F },
                new object[] { "right", 275, 0, F }, new object[] { "insert", 277, 0, F }, new object[] { "home", 278, 0, F },
                new object[] { "end", 279, 0, F }, new object[] { "pgdown", 281, 0, F }, new object[] { "page down", 281, 0, F },
                new object[] { "pgup", 280, 0, F }, new object[] { "page up", 280, 0, F }, new object[] { "backspace", 8, 0, F },
                new object[] { "delete", 127, 0, F }, new object[] { "tab", 9, 0, EventModifierFlags.None },
                new object[] { "f1", 282, 0, F }, new object[] { "F15", 296, 0, F }, new object[] { "escape", 27, 0, EventModifierFlags.None },
                new object[] { "return", 13, 10, EventModifierFlags.None }, new object[] { "space", 32, 32, EventModifierFlags.None },
                // Prefixes, repeated or not; "$" is none.
                new object[] { "#a", 97, 0, EventModifierFlags.Shift }, new object[] { "a", 97, 97, EventModifierFlags.None },
                new object[] { "A", 97, 97, EventModifierFlags.None },
                new object[] { "&^%#x", 120, 0, EventModifierFlags.Alt | EventModifierFlags.Control | EventModifierFlags.Command | EventModifierFlags.Shift },
                new object[] { "^^home", 278, 0, EventModifierFlags.Control | F }, new object[] { "#return", 13, 10, EventModifierFlags.Shift },
                new object[] { "$", 36, 36, EventModifierFlags.None },
                // Names of key codes, any case.
                new object[] { "Alpha5", 53, 0, EventModifierFlags.None }, new object[] { "#escape", 27, 0, EventModifierFlags.Shift },
                new object[] { "semicolon", 59, 0, EventModifierFlags.None },
                new object[] { "", 0, 0, EventModifierFlags.None }, new object[] { null, 0, 0, EventModifierFlags.None },
            };
            foreach (object[] c in cases)
            {
                string key = (string)c[0];
                Event e = Event.ParseKeyString(key);
                Assert.AreEqual(EventType.KeyDown, e.unfilteredType, key);
                Assert.AreEqual(c[1], (int)e.keyCode, "key code of " + key);
                Assert.AreEqual(c[2], (int)e.character, "character of " + key);
                Assert.AreEqual(c[3], e.modifiers, "modifiers of " + key);
            }
            EngineState.TakeLog();
            foreach (string bad in new[] { "nokey", "^", "#[x" })
            {
                Assert.AreEqual(KeyCode.None, Event.ParseKeyString(bad).keyCode, bad);
                string[] log = EngineState.TakeLog();
                Assert.AreEqual(1, log.Length, bad);
                Assert.IsTrue(log[0].StartsWith("error ") && log[0].Contains("'" + bad + "'"), log[0]);
            }
        }

        [Test]
        public void EventsHashAndCompareByKeyOrMousePosition()
        {
            Event plain = new Event();
            Assert.AreEqual(EventType.MouseDown, plain.unfilteredType, "a new event is all zero");
            Event a = Event.ParseKeyString("#a");
            Event b = Event.ParseKeyString("#a");
            b.character = 'z';
            Assert.IsTrue(a.Equals(b), "the character does not count");
            Assert.AreEqual(a.GetHashCode(), b.GetHashCode());
            Assert.AreEqual(97 * 37 | 1, a.GetHashCode());
            Assert.IsFalse(a.Equals(Event.ParseKeyString("a")), "modifiers count");
            Assert.IsFalse(a.Equals(Event.ParseKeyString("#b")));
            Assert.IsFalse(a.Equals(null));
            Assert.IsFalse(a.Equals("#a"));
            Assert.IsTrue(a.Equals(a));
            Event down = new Event();
            Assert.IsTrue(down.Equals(new Event()), "mouse events at the same position");
            Assert.AreEqual(new Vector2(0, 0).GetHashCode() * 37, down.GetHashCode());
            Event layout = new Event();
            layout.unfilteredType = EventType.Layout;
            Event layout2 = new Event();
            layout2.unfilteredType = EventType.Layout;
            Assert.IsFalse(layout.Equals(layout2), "other kinds are never equal");
            Assert.AreEqual(37, layout.GetHashCode());
            Assert.AreEqual("Layout", layout.ToString());
            a.Use();
            Assert.AreEqual(EventType.Used, a.unfilteredType);
        }

        [Test]
        public void ContentsHashTheirTextAndShareTheirTemporaries()
        {
            GUIControlContent first = GUIControlContent.Temp("one");
            GUIControlContent second = GUIControlContent.Temp("two");
            Assert.AreSame(first, second);
            Assert.AreEqual("two", second.text);
            Assert.IsNull(second.image);
            Assert.AreEqual("", second.tooltip);
            Assert.AreEqual("two".GetHashCode() * 37, second.GetHashCode());
            Texture2D texture = new Texture2D(2, 2);
            GUIControlContent image = new GUIControlContent(texture);
            Assert.AreEqual("", image.text, "an image content has an empty text");
            Assert.AreEqual(0, image.GetHashCode());
            Assert.AreEqual(0, new GUIControlContent("").GetHashCode());
            Assert.AreEqual(0, new GUIControlContent((string)null).GetHashCode());
            Assert.AreEqual("", GUIControlContent.Temp(texture).text);
            GUIControlContent both = GUIControlContent.Temp("both", texture);
            Assert.AreSame(both, GUIControlContent.Temp("again", texture));
            Assert.AreNotEqual(first, both);
            GUIControlContent[] many = GUIControlContent.Temp(new[] { "x", "y" });
            Assert.AreEqual(2, many.Length);
            Assert.AreEqual("y", many[1].text);
            Assert.AreNotEqual(many[0], GUIControlContent.Temp(new[] { "x" })[0]);
            Assert.AreSame(many, GUIControlContent.Temp(new[] { "p", "q" }), "an array as long is shared");
            Assert.AreEqual("q", many[1].text);
            Assert.AreSame(many, GUIControlContent.Temp(new Texture[] { texture, null }));
            Assert.AreEqual("", many[0].text, "the images take the texts' place");
            Assert.AreSame(texture, many[0].image);
            GUIControlContent.Temp(new[] { "r", "s" });
            Assert.IsNull(many[0].image, "and the texts the images'");
            Assert.Throws<NullReferenceException>(() => GUIControlContent.Temp((string[])null));

            GUILayoutConstraint width = GUILayoutOptions.FixedWidth(200);
            Assert.AreEqual(GUILayoutConstraint.Kind.fixedWidth, width.kind);
            Assert.AreEqual(200f, width.value);
            Assert.AreEqual(GUILayoutConstraint.Kind.fixedHeight, GUILayoutOptions.FixedHeight(3).kind);
        }

        [Test]
        public void EdgeOffsetsGrowAndShrinkRectangles()
        {
            GUIEdgeOffsets offsets = new GUIEdgeOffsets(1, 2, 3, 4);
            Rect r = new Rect(10, 20, 30, 40);
            Assert.AreEqual(new Rect(9, 17, 33, 47), offsets.Grow(r));
            Assert.AreEqual(new Rect(11, 23, 27, 33), offsets.Shrink(r));
            Assert.AreEqual(r, offsets.Shrink(offsets.Grow(r)));
            Assert.AreEqual(3, offsets.horizontal);
            Assert.AreEqual(7, offsets.vertical);
            Assert.IsTrue(offsets.ToString().Contains("1") && offsets.ToString().IndexOf("2") < offsets.ToString().IndexOf("3"));
        }

        [Test]
        public void TheCursorShowsForTheFirstHalfOfEveryPeriod()
        {
            Color white = new Color(1, 1, 1, 1);
            Color clear = new Color(0, 0, 0, 0);
            object[][] cases = {
                // period, seconds since input, visible
                new object[] { 2f, 0.0, true }, new object[] { 2f, 0.99, true }, new object[] { 2f, 1.0, false },
                new object[] { 2f, 1.99, false }, new object[] { 2f, 2.0, true }, new object[] { 2f, 5.5, false },
                new object[] { 0f, 1.5, true }, new object[] { 0f, 7.0, true },
            };
            foreach (object[] c in cases)
            {
                Color got = GUIStyle.CursorColorAt((float)c[0], (double)c[1], white);
                Assert.AreEqual((bool)c[2] ? white : clear, got, "period " + c[0] + " at " + c[1]);
            }
            GUISettings settings = new GUISettings();
            Assert.AreEqual(2f, settings.cursorFlashSpeed, "the platform's period");
            settings.cursorFlashSpeed = 0;
            Assert.AreEqual(0f, settings.cursorFlashSpeed);
        }

        [Test]
        public void ScaleModesPickScreenAndSourceRectangles()
        {
            object[][] cases = {
                // mode, image aspect, screen, source
                new object[] { ImageScaleMode.Stretch, 2f, new Rect(0, 0, 100, 100), new Rect(0, 0, 1, 1) },
                new object[] { ImageScaleMode.CropToFill, 2f, new Rect(0, 0, 100, 100), new Rect(0.25f, 0, 0.5f, 1) },
                new object[] { ImageScaleMode.CropToFill, 0.5f, new Rect(0, 0, 100, 100), new Rect(0, 0.25f, 1, 0.5f) },
                new object[] { ImageScaleMode.FitInside, 0.5f, new Rect(25, 0, 50, 100), new Rect(0, 0, 1, 1) },
                new object[] { ImageScaleMode.FitInside, 2f, new Rect(0, 25, 100, 50), new Rect(0, 0, 1, 1) },
            };
            foreach (object[] c in cases)
            {
                Rect screen, source;
                Assert.IsTrue(GUI.CalcScaledRects(new Rect(0, 0, 100, 100), (ImageScaleMode)c[0], (float)c[1], out screen, out source));
                Assert.AreEqual(c[2], screen, c[0] + " screen");
                Assert.AreEqual(c[3], source, c[0] + " source");
            }
            Rect unused1, unused2;
            Assert.IsFalse(GUI.CalcScaledRects(new Rect(0, 0, 1, 1), (ImageScaleMode)3, 1, out unused1, out unused2));
        }

        static GUIStyle WithMargins(int left, int right, int top, int bottom)
        {
            GUIStyle style = new GUIStyle();
            style.margin.left = left;
            style.margin.right = right;
            style.margin.top = top;
            style.margin.bottom = bottom;
            return style;
        }

        [Test]
        public void GridsSpaceAndPlaceTheirButtons()
        {
            GUIStyle first = WithMargins(0, 3, 0, 0);
            GUIStyle middle = WithMargins(2, 4, 0, 0);
            GUIStyle last = WithMargins(5, 0, 0, 0);
            Assert.AreEqual(0f, GUI.CalcGridSpacing(1, first, middle, last));
            Assert.AreEqual(5f, GUI.CalcGridSpacing(2, first, middle, last), "the larger of first right and last left");
            Assert.AreEqual(3f + 5f + 4f * 2, GUI.CalcGridSpacing(5, first, middle, last));

            // 5 contents in 2 columns: 3 rows, the last holding one button.
            GUIStyle style = WithMargins(4, 4, 2, 6);
            // Twelve buttons first, so that the five below leave rectangles
            // of theirs beyond the fifth in the grids' one array.
            GUI.CalcButtonRects(new Rect(0, 0, 1200, 30), 12, 12, 100, 30, style, style, style, style);
            Rect[] rects = GUI.CalcButtonRects(new Rect(10, 10, 104, 100), 5, 2, 50, 28, style, style, style, style);
            Assert.AreEqual(new Rect(10, 10, 50, 28), rects[0]);
            Assert.AreEqual(new Rect(64, 10, 50, 28), rects[1]);
            Assert.AreEqual(new Rect(10, 44, 50, 28), rects[2]);
            Assert.AreEqual(new Rect(10, 78, 50, 28), rects[4]);
            Assert.AreEqual(1, GUI.FindButtonAt(rects, 5, new Vector2(64, 10), false));
            Assert.AreEqual(-1, GUI.FindButtonAt(rects, 5, new Vector2(62, 12), false));
            Assert.AreEqual(0, GUI.FindButtonAt(rects, 5, new Vector2(62, 12), true), "ties keep the lower index");
            Assert.AreEqual(4, GUI.FindButtonAt(rects, 5, new Vector2(100, 200), true));
            Assert.AreEqual(-1, GUI.FindButtonAt(rects, 5, new Vector2(650, 15), false), "a button of the longer grid before");
            Assert.AreEqual(-1, GUI.FindButtonAt(rects, 5, new Vector2(5000, 5000), true), "beyond the search distance");

            // Edges land on whole pixels, halves to even.
            Rect[] halves = GUI.CalcButtonRects(new Rect(0.5f, 0, 10, 10), 2, 2, 2.5f, 10, first, first, first, first);
            Assert.AreEqual(new Rect(0, 0, 3, 10), halves[0]);
            Assert.AreEqual(new Rect(6, 0, 2, 10), halves[1]);
        }

        [Test]
        public void SkinsFindStylesByNameInAnyCase()
        {
            EngineState.AddScript(typeof(GUISkin));
            GUISkin skin = new GUISkin();
            EngineState.TakeLog();
            GUIStyle custom = new GUIStyle();
            custom.name = "Button";
            GUIStyle extra = new GUIStyle();
            extra.name = "Panel";
            GUIStyle later = new GUIStyle();
            later.name = "panel";
            skin.extraStyles = new[] { custom, null, extra, later };
            Assert.AreSame(skin.LookupStyle("box"), skin.boxStyle, "built-in styles exist after the first lookup");
            Assert.AreSame(skin.boxStyle, skin.LookupStyle("BOX"));
            Assert.AreEqual("textfield", skin.textFieldStyle.name);
            Assert.AreSame(custom, skin.LookupStyle("button"), "a custom style overrides a built-in one in the table");
            Assert.AreNotEqual(custom, skin.buttonStyle, "but not in the field");
            Assert.AreSame(later, skin.LookupStyle("PANEL"), "the last of one name wins");

            GUIStyle late = new GUIStyle();
            late.name = "late";
            skin.extraStyles = new[] { late };
            EngineState.TakeLog();
            Assert.IsNull(skin.LookupStyle("late"), "the table is not rebuilt");
            Assert.AreSame(GUISkin.missingStyle, skin.StyleOrMissing("late"));
            string[] log = EngineState.TakeLog();
            Assert.AreEqual(1, log.Length);
            Assert.IsTrue(log[0].StartsWith("warning ") && log[0].Contains("late"), log[0]);
            Assert.AreEqual(new Color(1, 0, 0, 1), GUISkin.missingStyle.normal.textColor);
            Assert.IsTrue(GUISkin.missingStyle.stretchHeight);
        }
    }
}
