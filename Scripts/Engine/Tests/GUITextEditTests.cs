using System;
using System.Collections;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    // The text editing state: every operation on small texts, the key maps,
    // word and paragraph drags and the scroll offsets that keep the cursor
    // in view.
    public class GUITextEditTests
    {
        static GUITextEditState EditState(string text, int pos, int selectPos)
        {
            GUITextEditState state = new GUITextEditState();
            state.content.text = text;
            state.pos = pos;
            state.selectPos = selectPos;
            state.position = new Rect(0, 0, 2000, 100);
            return state;
        }

        static string Describe(GUITextEditState state, bool changed)
        {
            return state.content.text.Replace("\n", "\\n").Replace("\t", "\\t") + " " + state.pos + "," + state.selectPos + " " + changed;
        }

        [Test]
        public void EveryOperationMovesSelectsAndEditsAsTabled()
        {
            const string Dog = "it's a dog";
            const string Paras = "ab\ncd\nef";
            object[][] cases = {
                // text, pos, selectPos, operation, expected "text pos,selectPos changed"
                new object[] { "abc", 2, 2, GUITextEditOp.MoveLeft, "abc 1,1 False" },
                new object[] { "abc", 0, 0, GUITextEditOp.MoveLeft, "abc 0,0 False" },
                new object[] { "abc", 1, 3, GUITextEditOp.MoveLeft, "abc 1,1 False" },
                new object[] { "abc", 3, 1, GUITextEditOp.MoveLeft, "abc 1,1 False" },
                new object[] { "abc", 1, 1, GUITextEditOp.MoveRight, "abc 2,2 False" },
                new object[] { "abc", 3, 3, GUITextEditOp.MoveRight, "abc 3,3 False" },
                new object[] { "abc", 3, 1, GUITextEditOp.MoveRight, "abc 3,3 False" },
                new object[] { "ab\ncd", 4, 4, GUITextEditOp.MoveLineStart, "ab\\ncd 3,3 False" },
                new object[] { "ab\ncd", 3, 3, GUITextEditOp.MoveLineStart, "ab\\ncd 3,3 False" },
                new object[] { "ab\ncd", 1, 4, GUITextEditOp.MoveLineStart, "ab\\ncd 0,0 False" },
                new object[] { "ab\ncd", 0, 0, GUITextEditOp.MoveLineEnd, "ab\\ncd 2,2 False" },
                new object[] { "ab\ncd", 1, 4, GUITextEditOp.MoveLineEnd, "ab\\ncd 5,5 False" },
                new object[] { "abc", 2, 1, GUITextEditOp.MoveTextStart, "abc 0,0 False" },
                new object[] { "abc", 0, 1, GUITextEditOp.MoveTextEnd, "abc 3,3 False" },
                // "it's" is one word.
                new object[] { Dog, 10, 10, GUITextEditOp.MoveWordLeft, "it's a dog 7,7 False" },
                new object[] { Dog, 7, 7, GUITextEditOp.MoveWordLeft, "it's a dog 5,5 False" },
                new object[] { Dog, 4, 4, GUITextEditOp.MoveWordLeft, "it's a dog 0,0 False" },
                new object[] { Dog, 0, 0, GUITextEditOp.MoveWordRight, "it's a dog 4,4 False" },
                new object[] { Dog, 1, 5, GUITextEditOp.MoveWordRight, "it's a dog 6,6 False" },
                new object[] { Paras, 0, 0, GUITextEditOp.MoveParagraphForward, "ab\\ncd\\nef 2,2 False" },
                new object[] { Paras, 2, 2, GUITextEditOp.MoveParagraphForward, "ab\\ncd\\nef 5,5 False" },
                new object[] { Paras, 8, 8, GUITextEditOp.MoveParagraphForward, "ab\\ncd\\nef 8,8 False" },
                new object[] { Paras, 7, 7, GUITextEditOp.MoveParagraphBackward, "ab\\ncd\\nef 6,6 False" },
                new object[] { Paras, 6, 6, GUITextEditOp.MoveParagraphBackward, "ab\\ncd\\nef 3,3 False" },
                new object[] { Paras, 1, 1, GUITextEditOp.MoveParagraphBackward, "ab\\ncd\\nef 0,0 False" },
                // A tab or line feed stops the next-word-start move just after it.
                new object[] { "foo bar", 0, 0, GUITextEditOp.MoveNextWordStart, "foo bar 4,4 False" },
                new object[] { "a\tb", 1, 1, GUITextEditOp.MoveNextWordStart, "a\\tb 2,2 False" },
                new object[] { "a\nb", 1, 1, GUITextEditOp.MoveNextWordStart, "a\\nb 2,2 False" },
                new object[] { "a\nb", 0, 0, GUITextEditOp.MoveNextWordStart, "a\\nb 1,1 False" },
                new object[] { "foo, bar", 0, 0, GUITextEditOp.MoveNextWordStart, "foo, bar 3,3 False" },
                new object[] { "foo bar", 0, 3, GUITextEditOp.MoveNextWordStart, "foo bar 3,3 False" },
                new object[] { "foo bar", 7, 7, GUITextEditOp.MovePreviousWordStart, "foo bar 4,4 False" },
                new object[] { "foo bar", 4, 4, GUITextEditOp.MovePreviousWordStart, "foo bar 0,0 False" },
                new object[] { "foo bar", 2, 5, GUITextEditOp.MovePreviousWordStart, "foo bar 2,2 False" },
                new object[] { "abc", 2, 2, GUITextEditOp.SelectLeft, "abc 1,2 False" },
                new object[] { "abc", 0, 0, GUITextEditOp.SelectLeft, "abc 0,0 False" },
                new object[] { "abc", 1, 1, GUITextEditOp.SelectRight, "abc 2,1 False" },
                new object[] { "abc", 3, 1, GUITextEditOp.SelectRight, "abc 3,1 False" },
                new object[] { "abc", 2, 1, GUITextEditOp.SelectTextStart, "abc 0,1 False" },
                new object[] { "abc", 2, 1, GUITextEditOp.SelectTextEnd, "abc 3,1 False" },
                new object[] { Dog, 10, 10, GUITextEditOp.SelectWordLeft, "it's a dog 7,10 False" },
                new object[] { Dog, 10, 8, GUITextEditOp.SelectWordLeft, "it's a dog 8,8 False" },
                new object[] { Dog, 5, 10, GUITextEditOp.SelectWordLeft, "it's a dog 0,10 False" },
                new object[] { Dog, 0, 0, GUITextEditOp.SelectWordRight, "it's a dog 4,0 False" },
                new object[] { Dog, 0, 2, GUITextEditOp.SelectWordRight, "it's a dog 2,2 False" },
                new object[] { "foo bar", 7, 7, GUITextEditOp.SelectPreviousWordStart, "foo bar 4,7 False" },
                new object[] { "foo bar", 0, 0, GUITextEditOp.SelectNextWordStart, "foo bar 4,0 False" },
                new object[] { Paras, 7, 7, GUITextEditOp.SelectParagraphBackward, "ab\\ncd\\nef 6,7 False" },
                new object[] { Paras, 7, 4, GUITextEditOp.SelectParagraphBackward, "ab\\ncd\\nef 6,4 False" },
                new object[] { Paras, 4, 3, GUITextEditOp.SelectParagraphBackward, "ab\\ncd\\nef 3,3 False" },
                new object[] { Paras, 1, 5, GUITextEditOp.SelectParagraphBackward, "ab\\ncd\\nef 0,0 False" },
                new object[] { Paras, 0, 0, GUITextEditOp.SelectParagraphForward, "ab\\ncd\\nef 2,0 False" },
                new object[] { Paras, 0, 1, GUITextEditOp.SelectParagraphForward, "ab\\ncd\\nef 1,1 False" },
                new object[] { "abc", 1, 1, GUITextEditOp.DeleteForward, "ac 1,1 True" },
                new object[] { "abc", 3, 3, GUITextEditOp.DeleteForward, "abc 3,3 False" },
                new object[] { "abc", 0, 2, GUITextEditOp.DeleteForward, "c 0,0 True" },
                new object[] { "abc", 1, 1, GUITextEditOp.DeleteBackward, "bc 0,0 True" },
                new object[] { "abc", 0, 0, GUITextEditOp.DeleteBackward, "abc 0,0 False" },
                new object[] { "abc", 3, 1, GUITextEditOp.DeleteBackward, "a 1,1 True" },
                new object[] { "foo bar", 7, 7, GUITextEditOp.DeleteWordBackward, "foo  4,4 True" },
                new object[] { "foo bar", 0, 0, GUITextEditOp.DeleteWordBackward, "foo bar 0,0 False" },
                new object[] { "foo bar", 0, 0, GUITextEditOp.DeleteWordForward, "bar 0,0 True" },
                new object[] { "foo", 3, 3, GUITextEditOp.DeleteWordForward, "foo 3,3 False" },
                new object[] { "foo bar", 1, 2, GUITextEditOp.DeleteWordForward, "fo bar 1,1 True" },
                new object[] { "abc", 1, 1, GUITextEditOp.SelectAll, "abc 0,3 False" },
                new object[] { "abc", 0, 3, GUITextEditOp.SelectNone, "abc 0,0 False" },
                // Reserved values change nothing.
                new object[] { "abc", 1, 2, (GUITextEditOp)8, "abc 1,2 False" },
                new object[] { "abc", 1, 2, (GUITextEditOp)25, "abc 1,2 False" },
            };
            foreach (object[] c in cases)
            {
                GUITextEditState state = EditState((string)c[0], (int)c[1], (int)c[2]);
                GUITextEditOp op = (GUITextEditOp)c[3];
                bool changed = state.ApplyOperation(op);
                Assert.AreEqual((string)c[4], Describe(state, changed), op + " on '" + c[0] + "' " + c[1] + "," + c[2]);
            }
            EngineState.TakeLog();
        }

        [Test]
        public void CutCopyAndPasteGoThroughTheCopyBufferButNotForPasswords()
        {
            GUITextEditState state = EditState("abcd", 3, 1);
            Assert.IsFalse(state.ApplyOperation(GUITextEditOp.Copy));
            Assert.AreEqual("bc", GUIUtility.systemCopyBuffer, "a reversed selection copies the same");
            state = EditState("abcd", 1, 3);
            GUIUtility.systemCopyBuffer = "";
            Assert.IsTrue(state.ApplyOperation(GUITextEditOp.Cut));
            Assert.AreEqual("ad 1,1 True", Describe(state, true));
            Assert.AreEqual("bc", GUIUtility.systemCopyBuffer);
            state = EditState("xyz", 1, 2);
            Assert.IsTrue(state.ApplyOperation(GUITextEditOp.Paste));
            Assert.AreEqual("xbcz 3,3 True", Describe(state, true));

            GUIUtility.systemCopyBuffer = "kept";
            GUITextEditState password = EditState("secret", 0, 6);
            password.isPasswordField = true;
            Assert.IsFalse(password.ApplyOperation(GUITextEditOp.Cut));
            password.ApplyOperation(GUITextEditOp.Copy);
            Assert.AreEqual("kept", GUIUtility.systemCopyBuffer);
            Assert.AreEqual("secret", password.content.text);

            GUIUtility.systemCopyBuffer = "";
            state = EditState("xyz", 1, 2);
            Assert.IsFalse(state.ApplyOperation(GUITextEditOp.Paste), "nothing to paste");
            Assert.AreEqual("xyz", state.content.text);
        }

        [Test]
        public void KeysMapToOperationsPerPlatform()
        {
            object[][] cases = {
                // key, operation on this platform (8), operation on platforms 2, 5 and 7 (null: none)
                new object[] { "left", GUITextEditOp.MoveLeft, GUITextEditOp.MoveLeft },
                new object[] { "#right", GUITextEditOp.SelectRight, GUITextEditOp.SelectRight },
                new object[] { "#backspace", GUITextEditOp.DeleteBackward, GUITextEditOp.DeleteBackward },
                new object[] { "home", GUITextEditOp.MoveVisualLineStart, null },
                new object[] { "^left", GUITextEditOp.MoveWordLeft, GUITextEditOp.MoveVisualLineStart },
                new object[] { "^up", GUITextEditOp.MoveParagraphBackward, GUITextEditOp.MoveTextStart },
                new object[] { "%left", GUITextEditOp.MovePreviousWordStart, GUITextEditOp.MoveVisualLineStart },
                new object[] { "&left", null, GUITextEditOp.MoveWordLeft },
                new object[] { "^#left", GUITextEditOp.SelectPreviousWordStart, GUITextEditOp.ExtendToVisualLineStart },
                new object[] { "#home", GUITextEditOp.SelectVisualLineStart, GUITextEditOp.SelectTextStart },
                new object[] { "^a", GUITextEditOp.SelectAll, GUITextEditOp.MoveLineStart },
                new object[] { "%a", null, GUITextEditOp.SelectAll },
                new object[] { "^x", GUITextEditOp.Cut, null },
                new object[] { "#delete", GUITextEditOp.Cut, null },
                new object[] { "#insert", GUITextEditOp.Paste, null },
                new object[] { "^backspace", GUITextEditOp.DeleteWordBackward, null },
                new object[] { "&backspace", null, GUITextEditOp.DeleteWordBackward },
                new object[] { "a", null, null },
            };
            Hashtable here = GUITextEditState.BuildKeyMap(8);
            Hashtable command = GUITextEditState.BuildKeyMap(5);
            foreach (object[] c in cases)
            {
                Event key = Event.ParseKeyString((string)c[0]);
                Assert.AreEqual(c[1], here[key], c[0] + " on platform 8");
                Assert.AreEqual(c[2], command[key], c[0] + " on platform 5");
            }
            Assert.AreEqual(GUITextEditState.BuildKeyMap(2).Count, command.Count);
            Assert.AreEqual(GUITextEditState.BuildKeyMap(7).Count, command.Count);
            // Every binding's key string names a key of its own within its list.
            foreach (object[] list in new[] { GUITextEditState.kCommonKeys, GUITextEditState.kCommandKeys, GUITextEditState.kControlKeys })
            {
                Hashtable seen = new Hashtable();
                for (int i = 0; i < list.Length; i += 2)
                {
                    Event key = Event.ParseKeyString((string)list[i]);
                    Assert.IsFalse(seen.ContainsKey(key), "bound twice: " + list[i]);
                    Assert.AreNotEqual(KeyCode.None, key.keyCode, (string)list[i]);
                    seen[key] = true;
                }
            }
        }

        [Test]
        public void HandledKeysIgnoreModifierBit32AndKeepTheEvent()
        {
            GUITextEditState state = EditState("foo bar", 7, 7);
            Event key = Event.ParseKeyString("^left");
            key.modifiers |= (EventModifierFlags)32;
            Assert.IsTrue(state.HandleKeyEvent(key));
            Assert.AreEqual("foo bar 4,4 True", Describe(state, true), "a word left on this platform");
            Assert.AreEqual(EventModifierFlags.Control | EventModifierFlags.FunctionKey | (EventModifierFlags)32, key.modifiers);
            Assert.IsFalse(state.HandleKeyEvent(Event.ParseKeyString("q")));
        }

        [Test]
        public void DragsByWordsAndParagraphsSnapToWholeUnits()
        {
            object[][] cases = {
                // text, start index, snapping, dragged to, expected pos,selectPos
                new object[] { "alpha beta gamma", 8, GUITextEditState.DragSnapping.Words, 2, "0,10" },
                new object[] { "alpha beta gamma", 8, GUITextEditState.DragSnapping.Words, 13, "16,6" },
                new object[] { "alpha beta gamma", 8, GUITextEditState.DragSnapping.Words, 40, "16,6" },
                new object[] { "ab\ncd\nef", 4, GUITextEditState.DragSnapping.Paragraphs, 7, "8,3" },
                new object[] { "ab\ncd\nef", 4, GUITextEditState.DragSnapping.Paragraphs, 4, "6,3" },
            };
            foreach (object[] c in cases)
            {
                GUITextEditState state = EditState((string)c[0], (int)c[1], (int)c[1]);
                state.SetDragSelectsWords(true);
                state.SetDragSnapping((GUITextEditState.DragSnapping)c[2]);
                state.ExtendSelectionToIndex((int)c[3]);
                Assert.AreEqual((string)c[4], state.pos + "," + state.selectPos, c[0] + " to " + c[3]);
            }
            GUITextEditState plain = EditState("alpha", 1, 1);
            plain.ExtendSelectionToIndex(3);
            Assert.AreEqual("3,1", plain.pos + "," + plain.selectPos, "not by words: the index itself");

            GUITextEditState word = EditState("it's a dog", 2, 2);
            word.SelectCurrentWord();
            Assert.AreEqual("4,0", word.pos + "," + word.selectPos);
            word.ApplyOperation(GUITextEditOp.SelectLeft);
            Assert.AreEqual("0,4", word.pos + "," + word.selectPos, "after a word selection the step turns the selection round");
            GUITextEditState paragraph = EditState("ab\ncd\nef", 4, 4);
            paragraph.SelectCurrentParagraph();
            Assert.AreEqual("6,3", paragraph.pos + "," + paragraph.selectPos);
        }

        [Test]
        public void TheScrollOffsetKeepsTheCursorInView()
        {
            GUIEdgeOffsets padding = new GUIEdgeOffsets(4, 4, 2, 3);
            object[][] cases = {
                // content size, inner size, cursor, old offset, expected offset
                new object[] { new Vector2(300, 10), new Vector2(100, 40), new Vector2(250, 0), new Vector2(0, 0), new Vector2(150, 0) },
                new object[] { new Vector2(300, 10), new Vector2(100, 40), new Vector2(20, 0), new Vector2(150, 0), new Vector2(16, 0) },
                new object[] { new Vector2(50, 10), new Vector2(100, 40), new Vector2(40, 0), new Vector2(30, 7), new Vector2(0, 0) },
                new object[] { new Vector2(50, 200), new Vector2(100, 40), new Vector2(0, 100), new Vector2(0, 0), new Vector2(0, 74) },
                new object[] { new Vector2(50, 60), new Vector2(100, 40), new Vector2(0, 50), new Vector2(0, 0), new Vector2(0, 15) },
                new object[] { new Vector2(50, 200), new Vector2(100, 40), new Vector2(0, 10), new Vector2(0, 74), new Vector2(0, 8) },
            };
            foreach (object[] c in cases)
            {
                GUITextEditState state = new GUITextEditState();
                Vector2 size = (Vector2)c[0];
                Vector2 inner = (Vector2)c[1];
                state.cursorPixelPos = (Vector2)c[2];
                state.scrollOffset = (Vector2)c[3];
                state.UpdateScrollOffset(size, new Rect(0, 0, inner.x, inner.y), padding, 16);
                Check.Near((Vector2)c[4], state.scrollOffset, 0, "size " + size.x + "x" + size.y + " cursor " + state.cursorPixelPos.x + "," + state.cursorPixelPos.y);
            }
        }

        // With the built-in font: up and down keep the cursor's column on
        // the line above or below (lines of the same letters, so the same
        // index), and stop at the text's ends; on a field too narrow for
        // its words, the visual line operations go to the ends of the
        // wrapped line the cursor is on (its end before the space the wrap
        // takes), not of the text's line.
        [Test]
        public void UpDownAndVisualLinesFollowTheLaidOutText()
        {
            Assert.IsTrue(EngineState.LoadBuiltinResources(), "the built data folder has the built-in resources");
            GUIStyle style = new GUIStyle();
            const string Lines = "ab\nab\nab";
            object[][] cases = {
                // text, pos, selectPos, operation, expected "text pos,selectPos changed"
                new object[] { Lines, 4, 4, GUITextEditOp.MoveUp, Lines.Replace("\n", "\\n") + " 1,1 False" },
                new object[] { Lines, 1, 1, GUITextEditOp.MoveDown, Lines.Replace("\n", "\\n") + " 4,4 False" },
                new object[] { Lines, 8, 8, GUITextEditOp.MoveUp, Lines.Replace("\n", "\\n") + " 5,5 False" },
                new object[] { Lines, 7, 8, GUITextEditOp.MoveDown, Lines.Replace("\n", "\\n") + " 8,8 False" },
                new object[] { Lines, 5, 1, GUITextEditOp.MoveUp, Lines.Replace("\n", "\\n") + " 2,2 False" },
                new object[] { Lines, 2, 2, GUITextEditOp.MoveUp, Lines.Replace("\n", "\\n") + " 0,0 False" },
                new object[] { Lines, 7, 7, GUITextEditOp.MoveDown, Lines.Replace("\n", "\\n") + " 8,8 False" },
                new object[] { Lines, 4, 4, GUITextEditOp.SelectUp, Lines.Replace("\n", "\\n") + " 1,4 False" },
                new object[] { Lines, 4, 4, GUITextEditOp.SelectDown, Lines.Replace("\n", "\\n") + " 7,4 False" },
            };
            foreach (object[] c in cases)
            {
                GUITextEditState state = EditState((string)c[0], (int)c[1], (int)c[2]);
                state.style = style;
                bool changed = state.ApplyOperation((GUITextEditOp)c[3]);
                Assert.AreEqual((string)c[4], Describe(state, changed), c[3] + " from " + c[1] + "," + c[2]);
            }

            // "aaaa bbbb cccc" wraps after each word in a field two words can not share.
            GUIStyle wrapped = new GUIStyle();
            wrapped.wordWrap = true;
            const string Words = "aaaa bbbb cccc";
            object[][] visual = {
                new object[] { 7, GUITextEditOp.MoveVisualLineStart, "5,5" },
                new object[] { 7, GUITextEditOp.MoveVisualLineEnd, "9,9" },
                new object[] { 7, GUITextEditOp.MoveLineStart, "0,0" },
                new object[] { 7, GUITextEditOp.MoveLineEnd, "14,14" },
                new object[] { 7, GUITextEditOp.SelectVisualLineStart, "5,7" },
                new object[] { 12, GUITextEditOp.MoveVisualLineStart, "10,10" },
                new object[] { 2, GUITextEditOp.MoveVisualLineEnd, "4,4" },
            };
            foreach (object[] c in visual)
            {
                GUITextEditState state = EditState(Words, (int)c[0], (int)c[0]);
                state.style = wrapped;
                state.position = new Rect(0, 0, 60, 100);
                state.ApplyOperation((GUITextEditOp)c[1]);
                Assert.AreEqual((string)c[2], state.pos + "," + state.selectPos, c[1] + " from " + c[0]);
            }
        }

        // DrawText lays the field out over the text with an input method's
        // composition string in place of the selection: the composed text
        // decides whether the field scrolls, the cursor stays at the
        // composition's start, and the field's own text and the style's
        // offsets are as they were afterwards.
        [Test]
        public void DrawTextScrollsOverTheComposedText()
        {
            Assert.IsTrue(EngineState.LoadBuiltinResources(), "the built data folder has the built-in resources");
            GUIStyle style = new GUIStyle();
            style.padding.left = 4;
            style.padding.right = 4;
            style.padding.top = 2;
            style.padding.bottom = 2;
            Event repaint = new Event();
            repaint.unfilteredType = EventType.Repaint;
            GUIUtility.BeginGUI(repaint, 0, 0, false, null);
            try
            {
                string[] compositions = { null, "wwwwwwwwwwwwwwww" };
                foreach (string composition in compositions)
                {
                    EngineState.SetCompositionString(composition);
                    // "abc" fits the field alone; with the composition after it, it does not.
                    GUITextEditState state = EditState("abc", 3, 3);
                    state.style = style;
                    state.position = new Rect(10, 20, 100, 24);
                    state.scrollOffset = new Vector2(30, 0);
                    state.DrawText("abc");
                    string name = composition == null ? "without a composition" : "composing";
                    float expected = composition == null ? 0.0f : state.cursorPixelPos.x - style.padding.left;
                    Assert.IsTrue(state.cursorPixelPos.x > 20.0f, name + ": the cursor after three letters, at " + state.cursorPixelPos.x);
                    Check.Near(new Vector2(expected, 0), state.scrollOffset, 0, name);
                    Check.Near(new Vector2(10, 20 + style.lineHeight) + state.cursorPixelPos, GUIUtility.textFieldCursorPos, 0, name + ": the input window's place");
                    Assert.AreEqual("abc", state.content.text, name);
                    Check.Near(Vector2.zero, style.contentOffset, 0, name);
                    Check.Near(Vector2.zero, style.clipOffset, 0, name);
                }

                // The composition replaces the selected "world" and the
                // cursor stays where the selection starts.
                EngineState.SetCompositionString("xy");
                GUITextEditState selected = EditState("hello world", 6, 11);
                selected.style = style;
                selected.position = new Rect(0, 0, 400, 24);
                selected.DrawText("hello world");
                Vector2 atSix = style.GetCursorPixelPosition(new Rect(0, 0, 400, 24), new GUIControlContent("hello xy"), 6);
                Check.Near(atSix, selected.cursorPixelPos, 0, "the cursor at the composition's start");
                Assert.AreEqual("hello world", selected.content.text);
            }
            finally
            {
                EngineState.SetCompositionString(null);
                GUIUtility.EndGUI(false, false, null);
            }
            EngineState.TakeLog();
        }
    }
}
