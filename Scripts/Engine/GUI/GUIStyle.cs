using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // A background and a text colour for one interaction state of a style.
    [Serializable, SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class StyleState
    {
        internal Texture m_Background;
        internal Color m_TextColor = new Color(0, 0, 0, 1);
        [NonSerialized] internal GUIStyle m_Owner;

        public Texture background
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
    [Serializable, SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIEdgeOffsets
    {
        internal int m_Left;
        internal int m_Right;
        internal int m_Top;
        internal int m_Bottom;
        [NonSerialized] internal GUIStyle m_Owner;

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
        public int horizontal { get { return m_Left + m_Right; } }
        public int vertical { get { return m_Top + m_Bottom; } }

        public Rect Grow(Rect rect)
        {
            return new Rect(rect.x - m_Left, rect.y - m_Top, rect.width + m_Left + m_Right, rect.height + m_Top + m_Bottom);
        }

        public Rect Shrink(Rect rect)
        {
            return new Rect(rect.x + m_Left, rect.y + m_Top, rect.width - m_Left - m_Right, rect.height - m_Top - m_Bottom);
        }

        public override string ToString()
        {
            return string.Format("GUIEdgeOffsets (l:{0} r:{1} t:{2} b:{3})", m_Left, m_Right, m_Top, m_Bottom);
        }

        void Apply()
        {
            if (m_Owner != null)
                m_Owner.ApplyToCache();
        }
    }

    // Cursor and selection settings of a skin.
    [Serializable, SerializePrivateVariables]
    public sealed partial class GUISettings
    {
        internal bool m_FirstOption = true;
        internal bool m_SecondOption = true;
        internal Color m_CursorColor = new Color(1, 1, 1, 1);
        // Below 0: the platform's blink period.
        internal float m_CursorFlashSpeed = -1;
        internal Color m_SelectionColor = new Color(0.5f, 0.5f, 1, 1);

        public Color cursorColor { get { return m_CursorColor; } }
        public Color selectionColor { get { return m_SelectionColor; } }

        // Seconds of one cursor blink; 0 never blinks.
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }
    }

    // How a control looks: the native style draws and measures it; the values
    // below reach it through ApplyToCache. The address of the native style is
    // the first field.
    [Serializable, SerializePrivateVariables]
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
#pragma warning disable 0414
        [NonSerialized] internal IntPtr m_Ptr;
        internal string m_Name = "";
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
        internal bool m_StretchWidth = true;
        internal bool m_StretchHeight;
#pragma warning restore 0414

        // Lets the focused look show on the keyboard control.
        public static bool drawKeyboardFocus = true;
        static GUIStyle s_Blank;

        public GUIStyle()
        {
            Init();
            LinkOwners();
            ApplyToCache();
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        // A style that draws nothing.
        public static GUIStyle blank
        {
            get
            {
                if (s_Blank == null)
                    s_Blank = new GUIStyle();
                return s_Blank;
            }
        }

        void LinkOwners()
        {
            m_Normal.m_Owner = m_Hover.m_Owner = m_Active.m_Owner = m_Focused.m_Owner = this;
            m_OnNormal.m_Owner = m_OnHover.m_Owner = m_OnActive.m_Owner = m_OnFocused.m_Owner = this;
            m_Border.m_Owner = m_Padding.m_Owner = m_Margin.m_Owner = m_Overflow.m_Owner = this;
        }

        // After the style's fields were read from data: the read records get
        // their owner and the native style the values.
        void Apply()
        {
            LinkOwners();
            ApplyToCache();
        }

        public string name { get { return m_Name; } set { m_Name = value; } }
        public StyleState normal { get { return m_Normal; } }
        public StyleState hover { get { return m_Hover; } }
        public StyleState active { get { return m_Active; } }
        public StyleState focused { get { return m_Focused; } }
        public StyleState onNormal { get { return m_OnNormal; } }
        public StyleState onHover { get { return m_OnHover; } }
        public StyleState onActive { get { return m_OnActive; } }
        public StyleState onFocused { get { return m_OnFocused; } }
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
        public bool stretchWidth { get { return m_StretchWidth; } set { m_StretchWidth = value; ApplyToCache(); } }
        public bool stretchHeight { get { return m_StretchHeight; } set { m_StretchHeight = value; ApplyToCache(); } }

        // The height of one line of the style's font, rounded.
        public float lineHeight
        {
            get
            {
                GUI.EnsurePassSkin();
                return Mathf.Round(Internal_GetLineHeight(m_Ptr));
            }
        }

        // Copies every value into the native style.
        public void ApplyToCache()
        {
            Internal_ApplyToCache();
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, null, null, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIControlContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIControlContent content, int controlID)
        {
            Draw(position, content, controlID, false);
        }

        // Draws with the look the control's state asks for: hovered when the
        // mouse is over it inside the clip and no other control holds the
        // mouse, active while it holds the mouse over itself, focused while it
        // has the keyboard.
        public void Draw(Rect position, GUIControlContent content, int controlID, bool on)
        {
            Vector2 mouse = Event.current.mousePosition;
            bool over = position.Contains(mouse);
            bool inside = over && GUIClip.enabled;
            int hot = GUIUtility.hotControl;
            bool isHover = inside && (hot == controlID || hot == 0);
            if (inside)
                GUIUtility.mouseUsed = true;
            bool isActive = controlID == hot && GUI.enabled && over;
            bool hasKeyboardFocus = controlID == GUIUtility.keyboardControl && GUI.enabled && drawKeyboardFocus;
            Draw(position, content.text, content.image, isHover, isActive, on, hasKeyboardFocus);
        }

        void Draw(Rect position, string text, Texture image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            GUI.EnsurePassSkin();
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.text = text;
            arguments.image = image;
            arguments.target = m_Ptr;
            arguments.position = position;
            Internal_Draw(ref arguments, isHover, isActive, on, hasKeyboardFocus);
        }

        // The cursor colour of the current skin, transparent in the second
        // half of every blink period (which restarts with input).
        internal static Color BlinkingCursorColor()
        {
            GUISettings settings = GUI.skin.skinSettings;
            return CursorColorAt(settings.cursorFlashSpeed, Time.realtimeSinceStartup - Internal_GetCursorFlashOffset(), settings.cursorColor);
        }

        internal static Color CursorColorAt(float period, double sinceInput, Color cursorColor)
        {
            if (period == 0)
                return cursorColor;
            double phase = (sinceInput % period) / period;
            return phase < 0.5 ? cursorColor : new Color(0, 0, 0, 0);
        }

        public void DrawCursor(Rect position, GUIControlContent content, int controlID, int characterIndex)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            ApplyToCache();
            Internal_DrawCursor(m_Ptr, position, content.text, content.image, characterIndex, BlinkingCursorColor());
        }

        public void DrawWithTextSelection(Rect position, GUIControlContent content, int controlID, int firstSelected, int lastSelected)
        {
            DrawWithTextSelection(position, content, controlID, firstSelected, lastSelected, false);
        }

        public void DrawWithTextSelection(Rect position, GUIControlContent content, int controlID, int firstSelected, int lastSelected,
                                          bool drawSelectionAsComposition)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.text = content.text;
            arguments.image = content.image;
            arguments.position = position;
            arguments.firstPos = firstSelected;
            arguments.lastPos = lastSelected;
            arguments.cursorColor = BlinkingCursorColor();
            arguments.selectionColor = GUI.skin.skinSettings.selectionColor;
            bool isHover = position.Contains(Event.current.mousePosition);
            bool isActive = controlID == GUIUtility.hotControl;
            bool hasKeyboardFocus = controlID == GUIUtility.keyboardControl && drawKeyboardFocus;
            Internal_DrawWithTextSelection(ref arguments, isHover, isActive, false, hasKeyboardFocus, drawSelectionAsComposition);
        }

        public Vector2 CalcSize(GUIControlContent content)
        {
            GUI.EnsurePassSkin();
            Vector2 size;
            Internal_CalcSize(m_Ptr, content.text, content.image, out size);
            return size;
        }

        // Text measuring without a content object.
        public Vector2 CalcSize(string text, Texture image)
        {
            GUI.EnsurePassSkin();
            Vector2 size;
            Internal_CalcSize(m_Ptr, text, image, out size);
            return size;
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIControlContent content, int cursorStringIndex)
        {
            GUI.EnsurePassSkin();
            ApplyToCache();
            Vector2 point;
            Internal_GetCursorPixelPosition(m_Ptr, position, content.text, content.image, cursorStringIndex, out point);
            return point;
        }

        public int GetCursorStringIndex(Rect position, GUIControlContent content, Vector2 cursorPixelPosition)
        {
            GUI.EnsurePassSkin();
            ApplyToCache();
            return Internal_GetCursorStringIndex(m_Ptr, position, content.text, content.image, cursorPixelPosition);
        }

        public override string ToString()
        {
            return "GUIStyle '" + m_Name + "'";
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
