using System;
using System.Collections;

namespace QuarnEngine
{
    // The editing operations of a text control; values are stable.
    public enum GUITextEditOp
    {
        MoveLeft = 0,
        MoveRight = 1,
        MoveUp = 2,
        MoveDown = 3,
        MoveLineStart = 4,
        MoveLineEnd = 5,
        MoveTextStart = 6,
        MoveTextEnd = 7,
        MoveVisualLineStart = 10,
        MoveVisualLineEnd = 11,
        MoveWordLeft = 12,
        MoveWordRight = 13,
        MoveParagraphForward = 14,
        MoveParagraphBackward = 15,
        MoveNextWordStart = 16,
        MovePreviousWordStart = 17,
        SelectLeft = 18,
        SelectRight = 19,
        SelectUp = 20,
        SelectDown = 21,
        SelectTextStart = 22,
        SelectTextEnd = 23,
        ExtendToVisualLineStart = 26,
        ExtendToVisualLineEnd = 27,
        SelectVisualLineStart = 28,
        SelectVisualLineEnd = 29,
        SelectWordLeft = 30,
        SelectWordRight = 31,
        SelectPreviousWordStart = 32,
        SelectNextWordStart = 33,
        SelectParagraphBackward = 34,
        SelectParagraphForward = 35,
        DeleteForward = 36,
        DeleteBackward = 37,
        DeleteWordBackward = 38,
        DeleteWordForward = 39,
        Cut = 40,
        Copy = 41,
        Paste = 42,
        SelectAll = 43,
        SelectNone = 44,
    }

    // The per-control state of a text field: the text, the cursor (pos) and
    // the selection anchor (selectPos), the scroll offset inside the field,
    // an undo copy, the editing operations, their keys and the drawing.
    public sealed class GUITextEditState : GUIKeyboardFocusTarget
    {
        public enum DragSnapping : byte
        {
            Words = 0,
            Paragraphs = 1,
        }

        // The on-screen keyboard opened for the field, or null.
        public iPhoneKeyboard keyboard;
        public GUIControlContent content = new GUIControlContent();
        public GUIStyle style = GUIStyle.blank;
        public string oldText;
        // 0 to the text's length; the end of the selection that moves.
        public int pos;
        public int selectPos;
        public int controlID;
        public Rect position;
        public bool multiline;
        public bool pixelPositionsValid;
        // Copy and cut do nothing while set.
        public bool isPasswordField;
        public Vector2 scrollOffset;
        public Vector2 cursorPixelPos;
        public Vector2 selectPixelPos;
        public bool dragSelectsWords;
        public int dragStartIndex;
        public DragSnapping dragSnapping;
        public bool wordJustSelected;
        // A second cursor while a selection is dragged; -1 for none.
        public int dropPos = -1;
        public int oldPos;
        public int oldSelectPos;

        // Keys to operations; built on first use.
        static Hashtable s_KeyMap;

        // Modifier bit that key lookups ignore.
        const int kIgnoredModifier = 32;

        string text
        {
            get { return content.text; }
            set { content.text = value; }
        }

        public void FocusGained()
        {
            if (multiline)
                pos = selectPos = 0;
            else
                SelectAll();
        }

        public void FocusLost()
        {
            scrollOffset = Vector2.zero;
        }

        // ---- Selection and editing ----

        public bool hasSelection
        {
            get { return pos != selectPos; }
        }

        public string selectedText
        {
            get
            {
                int length = text.Length;
                int a = Math.Min(Math.Min(pos, selectPos), length);
                int b = Math.Min(Math.Max(pos, selectPos), length);
                return text.Substring(a, b - a);
            }
        }

        public void ClearCursor()
        {
            pixelPositionsValid = false;
            dropPos = -1;
        }

        public void SelectAll()
        {
            pos = 0;
            selectPos = text.Length;
            ClearCursor();
        }

        public void SelectNone()
        {
            selectPos = pos;
            ClearCursor();
        }

        public bool DeleteSelection()
        {
            int length = text.Length;
            if (pos > length)
                pos = length;
            if (selectPos > length)
                selectPos = length;
            if (pos == selectPos)
                return false;
            int a = Math.Min(pos, selectPos);
            text = text.Remove(a, Math.Abs(pos - selectPos));
            pos = selectPos = a;
            ClearCursor();
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            DeleteSelection();
            text = text.Insert(pos, replacement);
            pos = selectPos = pos + replacement.Length;
            ClearCursor();
        }

        public void InsertCharacter(char c)
        {
            ReplaceSelection(c.ToString());
        }

        public bool CanPaste()
        {
            return GUIUtility.systemCopyBuffer.Length != 0;
        }

        public void ClampPositions()
        {
            int length = text.Length;
            pos = Math.Max(0, Math.Min(pos, length));
            selectPos = Math.Max(0, Math.Min(selectPos, length));
            if (dropPos > length)
                dropPos = length;
        }

        public void StoreUndoCopy()
        {
            oldText = text;
            oldPos = pos;
            oldSelectPos = selectPos;
        }

        public void Undo()
        {
            text = oldText;
            pos = oldPos;
            selectPos = oldSelectPos;
        }

        public void MoveSelectionToDropPos()
        {
            if (dropPos == -1)
                return;
            string moved = selectedText;
            text = text.Insert(dropPos, moved);
            if (dropPos < pos)
            {
                pos += moved.Length;
                selectPos += moved.Length;
            }
            DeleteSelection();
            pos = selectPos = dropPos;
            ClearCursor();
        }

        // ---- Character classes and index searches ----

        enum CharClass
        {
            Word,
            White,
            Other,
        }

        static bool IsWordChar(char c)
        {
            return char.IsLetterOrDigit(c) || c == '\'';
        }

        static CharClass ClassOf(char c)
        {
            if (IsWordChar(c))
                return CharClass.Word;
            return char.IsWhiteSpace(c) ? CharClass.White : CharClass.Other;
        }

        int WordEndAfter(int i)
        {
            string t = text;
            int length = t.Length;
            while (i < length && !IsWordChar(t[i]))
                ++i;
            while (i < length && IsWordChar(t[i]))
                ++i;
            return Math.Min(i, length);
        }

        int WordStartBefore(int i)
        {
            string t = text;
            int j = i - 1;
            while (j > 0 && !IsWordChar(t[j]))
                --j;
            while (j >= 0 && IsWordChar(t[j]))
                --j;
            return j + 1;
        }

        internal int NextWordStart(int i)
        {
            string t = text;
            int length = t.Length;
            if (i >= length)
                return length;
            char c = t[i];
            if (c == '\t' || c == '\n')
                return i + 1;
            CharClass cls = ClassOf(c);
            if (cls != CharClass.White)
            {
                while (i < length && ClassOf(t[i]) == cls)
                    ++i;
            }
            if (i < length && t[i] == ' ')
            {
                while (i < length && char.IsWhiteSpace(t[i]))
                    ++i;
            }
            return i;
        }

        internal int PreviousWordStart(int i)
        {
            string t = text;
            if (i <= 0)
                return 0;
            int j = i - 1;
            while (j > 0 && t[j] == ' ')
                --j;
            if (!char.IsWhiteSpace(t[j]))
            {
                CharClass cls = ClassOf(t[j]);
                while (j > 0 && ClassOf(t[j - 1]) == cls)
                    --j;
            }
            return j;
        }

        internal int EndOfClass(int i, int direction)
        {
            string t = text;
            int length = t.Length;
            if (i < 0 || i >= length)
                return i;
            CharClass cls = ClassOf(t[i]);
            int j = i;
            while (true)
            {
                j += direction;
                if (j < 0)
                    return 0;
                if (j >= length)
                    return length;
                if (ClassOf(t[j]) != cls)
                    return direction == 1 ? j : j + 1;
            }
        }

        // The last line feed at or before i; -1 for none.
        int LastLineFeedAtOrBefore(int i)
        {
            string t = text;
            if (i < 0 || t.Length == 0)
                return -1;
            return t.LastIndexOf('\n', Math.Min(i, t.Length - 1));
        }

        // The first line feed at or after i; the length for none.
        int NextLineFeedFrom(int i)
        {
            string t = text;
            if (i >= t.Length)
                return t.Length;
            int found = t.IndexOf('\n', i);
            return found == -1 ? t.Length : found;
        }

        // ---- Visual positions ----

        void UpdateVisualPositions()
        {
            if (pixelPositionsValid)
                return;
            cursorPixelPos = style.GetCursorPixelPosition(position, content, pos);
            selectPixelPos = style.GetCursorPixelPosition(position, content, selectPos);
        }

        int IndexAt(Vector2 point)
        {
            return style.GetCursorStringIndex(position, content, point);
        }

        int VisualLineStart(int i)
        {
            Vector2 p = style.GetCursorPixelPosition(position, content, i);
            return IndexAt(new Vector2(0, p.y));
        }

        int VisualLineEnd(int i)
        {
            Vector2 p = style.GetCursorPixelPosition(position, content, i);
            return IndexAt(new Vector2(p.x + 5000, p.y));
        }

        // ---- Operations ----

        // True when the operation changed the text.
        public bool ApplyOperation(GUITextEditOp operation)
        {
            int length = text.Length;
            switch (operation)
            {
            case GUITextEditOp.MoveLeft:
                if (hasSelection)
                    pos = selectPos = Math.Min(pos, selectPos);
                else
                    selectPos = pos = Math.Max(pos - 1, 0);
                ClearCursor();
                return false;
            case GUITextEditOp.MoveRight:
                ClearCursor();
                if (hasSelection)
                    pos = selectPos = Math.Max(pos, selectPos);
                else
                    selectPos = pos = Math.Min(pos + 1, length);
                return false;
            case GUITextEditOp.MoveUp:
                pos = selectPos = Math.Max(pos, selectPos);
                UpdateVisualPositions();
                pos = selectPos = IndexAt(cursorPixelPos - new Vector2(0, 1));
                if (pos == 0)
                    ClearCursor();
                return false;
            case GUITextEditOp.MoveDown:
                pos = selectPos = Math.Min(pos, selectPos);
                UpdateVisualPositions();
                pos = selectPos = IndexAt(cursorPixelPos + new Vector2(0, style.lineHeight + 5));
                if (pos == length)
                    ClearCursor();
                return false;
            case GUITextEditOp.MoveLineStart:
                pos = selectPos = LastLineFeedAtOrBefore(Math.Min(pos, selectPos) - 1) + 1;
                return false;
            case GUITextEditOp.MoveLineEnd:
                pos = selectPos = NextLineFeedFrom(Math.Max(pos, selectPos));
                return false;
            case GUITextEditOp.MoveTextStart:
                pos = selectPos = 0;
                return false;
            case GUITextEditOp.MoveTextEnd:
                pos = selectPos = length;
                return false;
            case GUITextEditOp.MoveVisualLineStart:
                pos = selectPos = VisualLineStart(Math.Min(pos, selectPos));
                return false;
            case GUITextEditOp.MoveVisualLineEnd:
                pos = selectPos = VisualLineEnd(Math.Max(pos, selectPos));
                return false;
            case GUITextEditOp.MoveWordLeft:
                pos = Math.Min(pos, selectPos);
                pos = selectPos = WordStartBefore(pos);
                return false;
            case GUITextEditOp.MoveWordRight:
                pos = Math.Max(pos, selectPos);
                pos = selectPos = WordEndAfter(pos);
                ClearCursor();
                return false;
            case GUITextEditOp.MoveParagraphForward:
                pos = Math.Max(pos, selectPos);
                if (pos < length)
                    pos = selectPos = NextLineFeedFrom(pos + 1);
                return false;
            case GUITextEditOp.MoveParagraphBackward:
                pos = Math.Min(pos, selectPos);
                pos = selectPos = pos > 1 ? LastLineFeedAtOrBefore(pos - 2) + 1 : 0;
                return false;
            case GUITextEditOp.MoveNextWordStart:
                ClearCursor();
                if (hasSelection)
                    return ApplyOperation(GUITextEditOp.MoveRight);
                pos = selectPos = NextWordStart(pos);
                return false;
            case GUITextEditOp.MovePreviousWordStart:
                ClearCursor();
                if (hasSelection)
                    return ApplyOperation(GUITextEditOp.MoveLeft);
                pos = selectPos = PreviousWordStart(pos);
                return false;
            case GUITextEditOp.SelectLeft:
                if (wordJustSelected && pos > selectPos)
                    Swap();
                wordJustSelected = false;
                pos = Math.Max(pos - 1, 0);
                return false;
            case GUITextEditOp.SelectRight:
                if (wordJustSelected && pos < selectPos)
                    Swap();
                wordJustSelected = false;
                pos = Math.Min(pos + 1, length);
                return false;
            case GUITextEditOp.SelectUp:
                UpdateVisualPositions();
                pos = IndexAt(cursorPixelPos - new Vector2(0, 1));
                return false;
            case GUITextEditOp.SelectDown:
                UpdateVisualPositions();
                pos = IndexAt(cursorPixelPos + new Vector2(0, style.lineHeight + 5));
                return false;
            case GUITextEditOp.SelectTextStart:
                pos = 0;
                return false;
            case GUITextEditOp.SelectTextEnd:
                pos = length;
                return false;
            case GUITextEditOp.ExtendToVisualLineStart:
                ClearCursor();
                if (pos < selectPos)
                    pos = VisualLineStart(pos);
                else
                {
                    int old = pos;
                    pos = VisualLineStart(selectPos);
                    selectPos = old;
                }
                return false;
            case GUITextEditOp.ExtendToVisualLineEnd:
                ClearCursor();
                if (pos > selectPos)
                    pos = VisualLineEnd(pos);
                else
                {
                    int old = pos;
                    pos = VisualLineEnd(selectPos);
                    selectPos = old;
                }
                return false;
            case GUITextEditOp.SelectVisualLineStart:
                ClearCursor();
                pos = VisualLineStart(pos);
                return false;
            case GUITextEditOp.SelectVisualLineEnd:
                ClearCursor();
                pos = VisualLineEnd(pos);
                return false;
            case GUITextEditOp.SelectWordLeft:
                ClearCursor();
                if (pos > selectPos)
                    pos = Math.Max(WordStartBefore(pos), selectPos);
                else
                    pos = WordStartBefore(pos);
                return false;
            case GUITextEditOp.SelectWordRight:
                ClearCursor();
                if (pos < selectPos)
                    pos = Math.Min(WordEndAfter(pos), selectPos);
                else
                    pos = WordEndAfter(pos);
                return false;
            case GUITextEditOp.SelectPreviousWordStart:
                ClearCursor();
                pos = PreviousWordStart(pos);
                return false;
            case GUITextEditOp.SelectNextWordStart:
                ClearCursor();
                pos = NextWordStart(pos);
                return false;
            case GUITextEditOp.SelectParagraphBackward:
                ClearCursor();
                if (pos > 1)
                {
                    bool after = pos > selectPos;
                    pos = LastLineFeedAtOrBefore(pos - 2) + 1;
                    if (after && pos < selectPos)
                        pos = selectPos;
                }
                else
                    pos = selectPos = 0;
                return false;
            case GUITextEditOp.SelectParagraphForward:
                ClearCursor();
                if (pos < length)
                {
                    bool before = pos < selectPos;
                    pos = NextLineFeedFrom(pos + 1);
                    if (before && pos > selectPos)
                        pos = selectPos;
                }
                return false;
            case GUITextEditOp.DeleteForward:
                if (hasSelection)
                    return DeleteSelection();
                if (pos >= length)
                    return false;
                text = text.Remove(pos, 1);
                return true;
            case GUITextEditOp.DeleteBackward:
                if (hasSelection)
                    return DeleteSelection();
                if (pos <= 0)
                    return false;
                text = text.Remove(pos - 1, 1);
                pos = selectPos = pos - 1;
                ClearCursor();
                return true;
            case GUITextEditOp.DeleteWordBackward:
            {
                if (hasSelection)
                    return DeleteSelection();
                int from = PreviousWordStart(pos);
                if (from == pos)
                    return false;
                text = text.Remove(from, pos - from);
                pos = selectPos = from;
                return true;
            }
            case GUITextEditOp.DeleteWordForward:
            {
                if (hasSelection)
                    return DeleteSelection();
                if (pos >= length)
                    return false;
                int to = NextWordStart(pos);
                text = text.Remove(pos, to - pos);
                return to > pos;
            }
            case GUITextEditOp.Cut:
                if (isPasswordField)
                    return false;
                ApplyOperation(GUITextEditOp.Copy);
                return DeleteSelection();
            case GUITextEditOp.Copy:
                if (hasSelection && !isPasswordField)
                    GUIUtility.systemCopyBuffer = selectedText;
                return false;
            case GUITextEditOp.Paste:
                if (!CanPaste())
                    return false;
                ReplaceSelection(GUIUtility.systemCopyBuffer);
                return true;
            case GUITextEditOp.SelectAll:
                SelectAll();
                return false;
            case GUITextEditOp.SelectNone:
                SelectNone();
                return false;
            default:
                Debug.Log("Text edit operation " + (int)operation + " (" + operation + ") is not supported");
                return false;
            }
        }

        void Swap()
        {
            int t = pos;
            pos = selectPos;
            selectPos = t;
        }

        // ---- Keys ----

        // True when the key has an operation, which was applied.
        public bool HandleKeyEvent(Event evt)
        {
            if (s_KeyMap == null)
                s_KeyMap = BuildKeyMap((int)Application.platform);
            EventModifierFlags modifiers = evt.modifiers;
            evt.modifiers = modifiers & ~(EventModifierFlags)kIgnoredModifier;
            try
            {
                object operation = s_KeyMap[evt];
                if (operation == null)
                    return false;
                ApplyOperation((GUITextEditOp)operation);
                return true;
            }
            finally
            {
                evt.modifiers = modifiers;
            }
        }

        // The bindings every platform has, in order; a later one of the same
        // key replaces an earlier one.
        internal static readonly object[] kCommonKeys = {
            "left", GUITextEditOp.MoveLeft, "right", GUITextEditOp.MoveRight, "up", GUITextEditOp.MoveUp, "down", GUITextEditOp.MoveDown,
            "#left", GUITextEditOp.SelectLeft, "#right", GUITextEditOp.SelectRight, "#up", GUITextEditOp.SelectUp, "#down", GUITextEditOp.SelectDown,
            "delete", GUITextEditOp.DeleteForward, "backspace", GUITextEditOp.DeleteBackward, "#backspace", GUITextEditOp.DeleteBackward,
        };

        // Platforms 2, 5 and 7: Command moves by lines, Alt by words.
        internal static readonly object[] kCommandKeys = {
            "%left", GUITextEditOp.MoveVisualLineStart, "%right", GUITextEditOp.MoveVisualLineEnd,
            "&left", GUITextEditOp.MoveWordLeft, "&right", GUITextEditOp.MoveWordRight,
            "&up", GUITextEditOp.MoveParagraphBackward, "&down", GUITextEditOp.MoveParagraphForward,
            "^left", GUITextEditOp.MoveVisualLineStart, "^right", GUITextEditOp.MoveVisualLineEnd,
            "^up", GUITextEditOp.MoveTextStart, "^down", GUITextEditOp.MoveTextEnd,
            "#home", GUITextEditOp.SelectTextStart, "#end", GUITextEditOp.SelectTextEnd,
            "^#left", GUITextEditOp.ExtendToVisualLineStart, "^#right", GUITextEditOp.ExtendToVisualLineEnd,
            "^#up", GUITextEditOp.SelectParagraphBackward, "^#down", GUITextEditOp.SelectParagraphForward,
            "&#left", GUITextEditOp.SelectWordLeft, "&#right", GUITextEditOp.SelectWordRight,
            "&#up", GUITextEditOp.SelectParagraphBackward, "&#down", GUITextEditOp.SelectParagraphForward,
            "%#left", GUITextEditOp.ExtendToVisualLineStart, "%#right", GUITextEditOp.ExtendToVisualLineEnd,
            "%#up", GUITextEditOp.SelectTextStart, "%#down", GUITextEditOp.SelectTextEnd,
            "%a", GUITextEditOp.SelectAll, "%x", GUITextEditOp.Cut, "%c", GUITextEditOp.Copy, "%v", GUITextEditOp.Paste,
            "^d", GUITextEditOp.DeleteForward, "^h", GUITextEditOp.DeleteBackward, "^b", GUITextEditOp.MoveLeft, "^f", GUITextEditOp.MoveRight,
            "^a", GUITextEditOp.MoveLineStart, "^e", GUITextEditOp.MoveLineEnd,
            "&delete", GUITextEditOp.DeleteWordForward, "&backspace", GUITextEditOp.DeleteWordBackward,
        };

        // Every other platform: Control moves by words.
        internal static readonly object[] kControlKeys = {
            "home", GUITextEditOp.MoveVisualLineStart, "end", GUITextEditOp.MoveVisualLineEnd,
            "^left", GUITextEditOp.MoveWordLeft, "^right", GUITextEditOp.MoveWordRight,
            "^up", GUITextEditOp.MoveParagraphBackward, "^down", GUITextEditOp.MoveParagraphForward,
            "%left", GUITextEditOp.MovePreviousWordStart, "%right", GUITextEditOp.MoveNextWordStart,
            "%up", GUITextEditOp.MoveParagraphBackward, "%down", GUITextEditOp.MoveParagraphForward,
            "^#left", GUITextEditOp.SelectPreviousWordStart, "^#right", GUITextEditOp.SelectNextWordStart,
            "^#up", GUITextEditOp.SelectParagraphBackward, "^#down", GUITextEditOp.SelectParagraphForward,
            "#home", GUITextEditOp.SelectVisualLineStart, "#end", GUITextEditOp.SelectVisualLineEnd,
            "^delete", GUITextEditOp.DeleteWordForward, "^backspace", GUITextEditOp.DeleteWordBackward,
            "^a", GUITextEditOp.SelectAll, "^x", GUITextEditOp.Cut, "^c", GUITextEditOp.Copy, "^v", GUITextEditOp.Paste,
            "#delete", GUITextEditOp.Cut, "^insert", GUITextEditOp.Copy, "#insert", GUITextEditOp.Paste,
        };

        internal static Hashtable BuildKeyMap(int platform)
        {
            Hashtable map = new Hashtable();
            AddKeys(map, kCommonKeys);
            AddKeys(map, platform == 2 || platform == 5 || platform == 7 ? kCommandKeys : kControlKeys);
            return map;
        }

        static void AddKeys(Hashtable map, object[] bindings)
        {
            for (int i = 0; i < bindings.Length; i += 2)
                map[Event.ParseKeyString((string)bindings[i])] = bindings[i + 1];
        }

        // ---- Mouse selection ----

        public void PlaceCursorAtPoint(Vector2 point)
        {
            selectPos = IndexAt(point + scrollOffset);
            if (!Event.current.shift)
                pos = selectPos;
            ClampPositions();
        }

        public void PlaceDropPosAtPoint(Vector2 point)
        {
            dropPos = IndexAt(point + scrollOffset);
            ClampPositions();
        }

        public bool PointIsInSelection(Vector2 point)
        {
            int i = IndexAt(point + scrollOffset);
            return i > Math.Min(pos, selectPos) && i < Math.Max(pos, selectPos);
        }

        public void SetDragSelectsWords(bool on)
        {
            dragSelectsWords = on;
            dragStartIndex = pos;
        }

        public void SetDragSnapping(DragSnapping snapping)
        {
            dragSnapping = snapping;
        }

        public void ExtendSelectionToPoint(Vector2 point)
        {
            ExtendSelectionToIndex(IndexAt(point + scrollOffset));
        }

        internal void ExtendSelectionToIndex(int i)
        {
            int length = text.Length;
            if (!dragSelectsWords)
            {
                pos = i;
                return;
            }
            if (dragSnapping == DragSnapping.Words)
            {
                if (i < dragStartIndex)
                {
                    pos = EndOfClass(i, -1);
                    selectPos = EndOfClass(dragStartIndex, 1);
                }
                else
                {
                    i = Math.Min(i, length - 1);
                    pos = EndOfClass(i, 1);
                    selectPos = EndOfClass(dragStartIndex - 1, -1);
                }
                return;
            }
            if (i < dragStartIndex)
            {
                pos = i > 0 ? LastLineFeedAtOrBefore(i - 2) + 1 : 0;
                selectPos = Math.Max(LastLineFeedAtOrBefore(dragStartIndex), 0);
            }
            else
            {
                int next = i + 1 < length ? text.IndexOf('\n', i + 1) : -1;
                pos = next == -1 ? length : next + 1;
                selectPos = LastLineFeedAtOrBefore(dragStartIndex - 2) + 1;
            }
        }

        public void SelectCurrentWord()
        {
            ClearCursor();
            selectPos = pos;
            int length = text.Length;
            if (length == 0)
                return;
            pos = Math.Min(pos, length - 1);
            selectPos = Math.Min(selectPos, length - 1);
            pos = EndOfClass(pos, 1);
            selectPos = EndOfClass(selectPos, -1);
            wordJustSelected = true;
        }

        public void SelectCurrentParagraph()
        {
            ClearCursor();
            int length = text.Length;
            if (pos < length)
            {
                int next = text.IndexOf('\n', pos);
                pos = next == -1 ? length : next + 1;
            }
            if (selectPos != 0)
                selectPos = LastLineFeedAtOrBefore(selectPos - 1) + 1;
        }

        // ---- Drawing ----

        // Draws newText with the selection and cursor, scrolled so that the
        // cursor shows. An input method's composition string is drawn in
        // place of the selection.
        public void DrawText(string newText)
        {
            string kept = text;
            string composition = GUIUtility.compositionString;
            bool composing = !string.IsNullOrEmpty(composition);
            if (!composing)
                text = newText;
            else
                text = newText.Substring(0, Math.Min(pos, newText.Length)) + composition + newText.Substring(Math.Min(selectPos, newText.Length));
            float lineHeight = style.lineHeight;
            cursorPixelPos = style.GetCursorPixelPosition(new Rect(0, 0, position.width, position.height), content, pos);
            GUIUtility.textFieldCursorPos = new Vector2(position.x, position.y + lineHeight) + cursorPixelPos;
            GUIEdgeOffsets padding = style.padding;
            Rect inner = padding.Shrink(position);
            Vector2 size = style.CalcSize(content);
            UpdateScrollOffset(size, inner, padding, lineHeight);
            style.contentOffset = -scrollOffset;
            style.clipOffset = scrollOffset;
            if (!composing)
                style.DrawWithTextSelection(position, content, controlID, pos, selectPos);
            else
                style.DrawWithTextSelection(position, content, controlID, pos, pos + composition.Length, true);
            if (dropPos != -1)
                style.DrawCursor(position, content, controlID, dropPos);
            style.contentOffset = Vector2.zero;
            style.clipOffset = Vector2.zero;
            text = kept;
        }

        // Keeps the cursor inside the field's inner rectangle.
        internal void UpdateScrollOffset(Vector2 size, Rect inner, GUIEdgeOffsets padding, float lineHeight)
        {
            if (size.x > inner.width)
            {
                if (scrollOffset.x + inner.width < cursorPixelPos.x + 1)
                    scrollOffset.x = cursorPixelPos.x - inner.width;
                if (cursorPixelPos.x < scrollOffset.x + padding.left)
                    scrollOffset.x = cursorPixelPos.x - padding.left;
            }
            else
                scrollOffset.x = 0;
            if (size.y > inner.height)
            {
                if (scrollOffset.y + inner.height + padding.top < cursorPixelPos.y + lineHeight)
                    scrollOffset.y = cursorPixelPos.y - inner.height - padding.top + lineHeight;
                if (cursorPixelPos.y < scrollOffset.y + padding.top)
                    scrollOffset.y = cursorPixelPos.y - padding.top;
            }
            else
                scrollOffset.y = 0;
            if (scrollOffset.y > 0 && size.y - scrollOffset.y < inner.height)
                scrollOffset.y = size.y - inner.height - padding.top - padding.bottom;
            if (scrollOffset.y < 0)
                scrollOffset.y = 0;
        }
    }
}
