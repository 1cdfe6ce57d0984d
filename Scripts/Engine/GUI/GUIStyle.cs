using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A background and a text colour for one interaction state of a style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class StyleState
    {
        internal Texture2D m_Background;
        internal Color m_TextColor = new Color(0, 0, 0, 1);
        internal GUIStyle m_Owner;

        public Texture2D background
        {
            get { return m_Background; }
            set { m_Background = value; Apply(); }
        }

        public Color textColor
        {
            get { return m_TextColor; }
            set { m_TextColor = value; Apply(); }
        }

        void Apply()
        {
            if (m_Owner != null)
                m_Owner.ApplyToCache();
        }
    }

    // Left, right, top and bottom offsets in pixels.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIEdgeOffsets
    {
        internal int m_Left;
        internal int m_Right;
        internal int m_Top;
        internal int m_Bottom;
        internal GUIStyle m_Owner;

        public GUIEdgeOffsets()
        {
        }

        public GUIEdgeOffsets(int left, int right, int top, int bottom)
        {
            m_Left = left;
            m_Right = right;
            m_Top = top;
            m_Bottom = bottom;
        }

        public int left { get { return m_Left; } set { m_Left = value; Apply(); } }
        public int right { get { return m_Right; } set { m_Right = value; Apply(); } }
        public int top { get { return m_Top; } set { m_Top = value; Apply(); } }
        public int bottom { get { return m_Bottom; } set { m_Bottom = value; Apply(); } }

        void Apply()
        {
            if (m_Owner != null)
                m_Owner.ApplyToCache();
        }
    }

    // How a control looks: the native style draws and measures it; the values
    // below reach it through ApplyToCache. The address of the native style is
    // the first field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
#pragma warning disable 0414
        [NonSerialized] internal IntPtr m_Ptr;
        internal StyleState m_Normal = new StyleState();
        internal StyleState m_Hover = new StyleState();
        internal StyleState m_Active = new StyleState();
        internal StyleState m_Focused = new StyleState();
        internal StyleState m_OnNormal = new StyleState();
        internal StyleState m_OnHover = new StyleState();
        internal StyleState m_OnActive = new StyleState();
        internal StyleState m_OnFocused = new StyleState();
        internal GUIEdgeOffsets m_Border = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Padding = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Margin = new GUIEdgeOffsets();
        internal GUIEdgeOffsets m_Overflow = new GUIEdgeOffsets();
        internal Font m_Font;
        internal int m_ImagePosition;
        internal int m_Alignment;
        internal bool m_WordWrap;
        internal int m_Clipping = 1;
        internal Vector2 m_ContentOffset;
        internal Vector2 m_ClipOffset;
        internal float m_FixedWidth;
        internal float m_FixedHeight;
        internal int m_FontSize;
        internal int m_FontStyle;
#pragma warning restore 0414

        public GUIStyle()
        {
            Init();
            foreach (StyleState state in States())
                state.m_Owner = this;
            foreach (GUIEdgeOffsets offsets in new[] { m_Border, m_Padding, m_Margin, m_Overflow })
                offsets.m_Owner = this;
            ApplyToCache();
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        StyleState[] States()
        {
            return new[] { m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused };
        }

        public StyleState normal { get { return m_Normal; } }
        public StyleState hover { get { return m_Hover; } }
        public StyleState active { get { return m_Active; } }
        public StyleState focused { get { return m_Focused; } }
        public StyleState onNormal { get { return m_OnNormal; } }
        public GUIEdgeOffsets border { get { return m_Border; } }
        public GUIEdgeOffsets padding { get { return m_Padding; } }
        public GUIEdgeOffsets margin { get { return m_Margin; } }
        public GUIEdgeOffsets overflow { get { return m_Overflow; } }
        public Font font { get { return m_Font; } set { m_Font = value; ApplyToCache(); } }
        public int imagePosition { get { return m_ImagePosition; } set { m_ImagePosition = value; ApplyToCache(); } }
        public int alignment { get { return m_Alignment; } set { m_Alignment = value; ApplyToCache(); } }
        public bool wordWrap { get { return m_WordWrap; } set { m_WordWrap = value; ApplyToCache(); } }
        public int clipping { get { return m_Clipping; } set { m_Clipping = value; ApplyToCache(); } }
        public Vector2 contentOffset { get { return m_ContentOffset; } set { m_ContentOffset = value; ApplyToCache(); } }
        public Vector2 clipOffset { get { return m_ClipOffset; } set { m_ClipOffset = value; ApplyToCache(); } }
        public float fixedWidth { get { return m_FixedWidth; } set { m_FixedWidth = value; ApplyToCache(); } }
        public float fixedHeight { get { return m_FixedHeight; } set { m_FixedHeight = value; ApplyToCache(); } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; ApplyToCache(); } }
        public int fontStyle { get { return m_FontStyle; } set { m_FontStyle = value; ApplyToCache(); } }

        // The height of one line of the style's font, rounded.
        public float lineHeight
        {
            get { return Mathf.Round(Internal_GetLineHeight(m_Ptr)); }
        }

        // Copies every value into the native style.
        public void ApplyToCache()
        {
            Internal_ApplyToCache();
        }

        public void Draw(Rect position, string text, Texture image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.text = text;
            arguments.image = image;
            arguments.target = m_Ptr;
            arguments.position = position;
            Internal_Draw(ref arguments, isHover, isActive, on, hasKeyboardFocus);
        }

        public void DrawWithTextSelection(Rect position, string text, int firstSelected, int lastSelected, Color cursorColor, Color selectionColor,
                                          bool drawSelectionAsComposition)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.text = text;
            arguments.position = position;
            arguments.firstPos = firstSelected;
            arguments.lastPos = lastSelected;
            arguments.cursorColor = cursorColor;
            arguments.selectionColor = selectionColor;
            Internal_DrawWithTextSelection(ref arguments, true, true, false, true, drawSelectionAsComposition);
        }

        public void DrawCursor(Rect position, string text, int characterIndex, Color cursorColor)
        {
            Internal_DrawCursor(m_Ptr, position, text, null, characterIndex, cursorColor);
        }

        public Vector2 CalcSize(string text, Texture image)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, text, image, out size);
            return size;
        }

        public Vector2 GetCursorPixelPosition(Rect position, string text, int cursorStringIndex)
        {
            Vector2 point;
            Internal_GetCursorPixelPosition(m_Ptr, position, text, null, cursorStringIndex, out point);
            return point;
        }

        public int GetCursorStringIndex(Rect position, string text, Vector2 cursorPixelPosition)
        {
            return Internal_GetCursorStringIndex(m_Ptr, position, text, null, cursorPixelPosition);
        }
    }

    // The record Internal_Draw reads: text, image, native style, position.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawArguments
    {
        public string text;
        public Texture image;
        public IntPtr target;
        public Rect position;
    }

    // The record Internal_DrawWithTextSelection reads.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawWithTextSelectionArguments
    {
        public IntPtr target;
        public string text;
        public Texture image;
        public Rect position;
        public int firstPos;
        public int lastPos;
        public Color cursorColor;
        public Color selectionColor;
    }
}
