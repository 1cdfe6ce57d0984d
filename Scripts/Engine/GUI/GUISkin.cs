using System;
using System.Collections;

namespace QuarnEngine
{
    // The look of every built-in control: a style each, custom styles found
    // by name, the default font and the cursor settings. A data asset.
    [Serializable, SerializePrivateVariables]
    public sealed class GUISkin : ScriptableObject
    {
        internal Font m_Font;
        internal GUIStyle m_box;
        internal GUIStyle m_button;
        internal GUIStyle m_toggle;
        internal GUIStyle m_label;
        internal GUIStyle m_textField;
        internal GUIStyle m_textArea;
        internal GUIStyle m_window;
        internal GUIStyle m_horizontalSlider;
        internal GUIStyle m_horizontalSliderThumb;
        internal GUIStyle m_verticalSlider;
        internal GUIStyle m_verticalSliderThumb;
        internal GUIStyle m_horizontalScrollbar;
        internal GUIStyle m_horizontalScrollbarThumb;
        internal GUIStyle m_horizontalScrollbarLeftButton;
        internal GUIStyle m_horizontalScrollbarRightButton;
        internal GUIStyle m_verticalScrollbar;
        internal GUIStyle m_verticalScrollbarThumb;
        internal GUIStyle m_verticalScrollbarUpButton;
        internal GUIStyle m_verticalScrollbarDownButton;
        internal GUIStyle m_ScrollView;
        internal GUIStyle[] m_CustomStyles;
        internal GUISettings m_Settings = new GUISettings();
        [NonSerialized] Hashtable m_Styles;

        static readonly GUIStyle s_MissingStyle = new GUIStyle();
        static GUISkin s_Current;
        // The default font as the engine was last told it.
        static bool s_FontSent;
        static Font s_SentFont;
        static bool s_SentFontBound;

        // Called with no arguments whenever a skin becomes current.
        internal delegate void SkinChangedDelegate();
        internal static SkinChangedDelegate m_SkinChanged;

        // The keys of the built-in styles, in field order; also their names.
        internal static readonly string[] kBuiltinKeys = {
            "box", "button", "toggle", "label", "textfield", "textarea", "window",
            "horizontalslider", "horizontalsliderthumb", "verticalslider", "verticalsliderthumb",
            "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
            "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
            "scrollview",
        };

        public GUISkin()
        {
            m_CustomStyles = new GUIStyle[1];
        }

        public Font font { get { return m_Font; } }
        public GUIStyle boxStyle { get { return m_box; } }
        public GUIStyle buttonStyle { get { return m_button; } }
        public GUIStyle toggleStyle { get { return m_toggle; } }
        public GUIStyle labelStyle { get { return m_label; } }
        public GUIStyle textFieldStyle { get { return m_textField; } }
        public GUIStyle textAreaStyle { get { return m_textArea; } }
        public GUIStyle windowStyle { get { return m_window; } }
        public GUIStyle hSliderStyle { get { return m_horizontalSlider; } }
        public GUIStyle hSliderThumbStyle { get { return m_horizontalSliderThumb; } }
        public GUIStyle vSliderStyle { get { return m_verticalSlider; } }
        public GUIStyle vSliderThumbStyle { get { return m_verticalSliderThumb; } }
        public GUIStyle hScrollbarStyle { get { return m_horizontalScrollbar; } }
        public GUIStyle hScrollbarThumbStyle { get { return m_horizontalScrollbarThumb; } }
        public GUIStyle hScrollbarLeftStyle { get { return m_horizontalScrollbarLeftButton; } }
        public GUIStyle hScrollbarRightStyle { get { return m_horizontalScrollbarRightButton; } }
        public GUIStyle vScrollbarStyle { get { return m_verticalScrollbar; } }
        public GUIStyle vScrollbarThumbStyle { get { return m_verticalScrollbarThumb; } }
        public GUIStyle vScrollbarUpStyle { get { return m_verticalScrollbarUpButton; } }
        public GUIStyle vScrollbarDownStyle { get { return m_verticalScrollbarDownButton; } }
        public GUIStyle scrollViewStyle { get { return m_ScrollView; } }
        public GUIStyle[] extraStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; } }
        public GUISettings skinSettings { get { return m_Settings; } }

        // The style of missing names: red text, stretching in height.
        public static GUIStyle missingStyle { get { return s_MissingStyle; } }

        internal static GUISkin current { get { return s_Current; } }

        GUIStyle[] BuiltinStyles()
        {
            m_box = m_box ?? new GUIStyle();
            m_button = m_button ?? new GUIStyle();
            m_toggle = m_toggle ?? new GUIStyle();
            m_label = m_label ?? new GUIStyle();
            m_textField = m_textField ?? new GUIStyle();
            m_textArea = m_textArea ?? new GUIStyle();
            m_window = m_window ?? new GUIStyle();
            m_horizontalSlider = m_horizontalSlider ?? new GUIStyle();
            m_horizontalSliderThumb = m_horizontalSliderThumb ?? new GUIStyle();
            m_verticalSlider = m_verticalSlider ?? new GUIStyle();
            m_verticalSliderThumb = m_verticalSliderThumb ?? new GUIStyle();
            m_horizontalScrollbar = m_horizontalScrollbar ?? new GUIStyle();
            m_horizontalScrollbarThumb = m_horizontalScrollbarThumb ?? new GUIStyle();
            m_horizontalScrollbarLeftButton = m_horizontalScrollbarLeftButton ?? new GUIStyle();
            m_horizontalScrollbarRightButton = m_horizontalScrollbarRightButton ?? new GUIStyle();
            m_verticalScrollbar = m_verticalScrollbar ?? new GUIStyle();
            m_verticalScrollbarThumb = m_verticalScrollbarThumb ?? new GUIStyle();
            m_verticalScrollbarUpButton = m_verticalScrollbarUpButton ?? new GUIStyle();
            m_verticalScrollbarDownButton = m_verticalScrollbarDownButton ?? new GUIStyle();
            m_ScrollView = m_ScrollView ?? new GUIStyle();
            return new[] {
                m_box, m_button, m_toggle, m_label, m_textField, m_textArea, m_window,
                m_horizontalSlider, m_horizontalSliderThumb, m_verticalSlider, m_verticalSliderThumb,
                m_horizontalScrollbar, m_horizontalScrollbarThumb, m_horizontalScrollbarLeftButton, m_horizontalScrollbarRightButton,
                m_verticalScrollbar, m_verticalScrollbarThumb, m_verticalScrollbarUpButton, m_verticalScrollbarDownButton,
                m_ScrollView,
            };
        }

        // Builds the name table: the built-in styles under their keys, then
        // the custom styles under their names (a later one of the same name,
        // in any case, wins).
        internal void RebuildStyleTable()
        {
            GUIStyle[] builtins = BuiltinStyles();
            m_Styles = new Hashtable(StringComparer.OrdinalIgnoreCase);
            for (int i = 0; i < builtins.Length; ++i)
            {
                m_Styles[kBuiltinKeys[i]] = builtins[i];
                builtins[i].name = kBuiltinKeys[i];
            }
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    if (style != null)
                        m_Styles[style.name] = style;
                }
            }
            s_MissingStyle.stretchHeight = true;
            s_MissingStyle.normal.textColor = new Color(1, 0, 0, 1);
        }

        // The style of that name (any case), or null. The table is built on
        // the first lookup and kept.
        public GUIStyle LookupStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("GUISkin is NULL");
                return null;
            }
            if (m_Styles == null)
                RebuildStyleTable();
            return m_Styles[styleName] as GUIStyle;
        }

        // The style of that name, or missingStyle with a warning.
        public GUIStyle StyleOrMissing(string styleName)
        {
            GUIStyle style = LookupStyle(styleName);
            if (style != null)
                return style;
            Event evt = Event.current;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " + (evt != null ? evt.type.ToString() : "<called outside OnGUI>"));
            return s_MissingStyle;
        }

        internal void Activate()
        {
            // The built-in styles take their names from the table: scrollbars
            // find their thumb and arrow styles by name.
            if (m_Styles == null)
                RebuildStyleTable();
            s_Current = this;
            // Every behaviour's every pass activates the pass skin: the
            // engine hears of the font only when it changed, or when the
            // font it was told of has since been destroyed.
            if (!s_FontSent || !ReferenceEquals(s_SentFont, m_Font) || s_SentFontBound != Object.IsBound(m_Font))
            {
                GUIStyle.SetDefaultFont(m_Font);
                s_FontSent = true;
                s_SentFont = m_Font;
                s_SentFontBound = Object.IsBound(m_Font);
            }
            if (m_SkinChanged != null)
                m_SkinChanged();
        }
    }
}
