using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // How DrawTexture fits an image into its rectangle.
    public enum ImageScaleMode
    {
        // The whole image fills the rectangle, distorted to its aspect.
        Stretch = 0,
        // The image fills the rectangle, cropped to its aspect.
        CropToFill = 1,
        // The whole image inside the rectangle, undistorted.
        FitInside = 2,
    }

    // The immediate-mode GUI: its state (skin, tints, enabled, changed,
    // tooltip, matrix, depth) and the basic controls, each called once per
    // event of a GUI pass.
    public sealed partial class GUI
    {
        // The value step of one scrollbar arrow repeat.
        public static float scrollStep = 10;
        static bool s_Changed;
        static Color s_Color = new Color(1, 1, 1, 1);
        static Color s_BackgroundColor = new Color(1, 1, 1, 1);
        static Color s_ContentColor = new Color(1, 1, 1, 1);
        static bool s_Enabled = true;
        static string s_ExplicitTooltip = "";
        static string s_MouseTooltip = "";
        static string s_CurrentTooltip = "";
        static Rect s_TooltipRect;
        static GUISkin s_Skin;
        // A pass begins without its built-in skin and finds it the first time
        // something needs it (a control's style, the skin itself, a style
        // drawing or measuring text with the skin's font): a pass that draws
        // nothing or only textures never loads the skin, which on the first
        // frame costs more than the rest of the pass. Until found, s_Skin is
        // the skin before the pass.
        static bool s_SkinPending;
        static int s_PendingSkinMode;
        static int s_PendingPassSerial;

        // Control-ID hints, one per family.
        internal const int kBoxHint = 0x426F7831;
        internal const int kButtonHint = 0x42746E31;
        internal const int kRepeatButtonHint = 0x52707431;
        internal const int kToggleHint = 0x54676C31;
        internal const int kButtonGridHint = 0x47726431;
        internal const int kSliderHint = 0x536C6431;
        internal const int kGroupHint = 0x47727031;
        internal const int kScrollViewHint = 0x53637631;

        // A style's name joined with one suffix ("button" and "left"), the
        // name of a part style that a skin may hold; joined once per name, so
        // that a control looking its parts up every pass allocates nothing.
        // Main thread only.
        internal sealed class StyleNameSuffix
        {
            readonly string m_Suffix;
            readonly System.Collections.Generic.Dictionary<string, string> m_Joined = new System.Collections.Generic.Dictionary<string, string>();

            public StyleNameSuffix(string suffix)
            {
                m_Suffix = suffix;
            }

            public string JoinedTo(string name)
            {
                if (name == null)
                    name = "";
                string joined;
                if (!m_Joined.TryGetValue(name, out joined))
                {
                    joined = name + m_Suffix;
                    m_Joined.Add(name, joined);
                }
                return joined;
            }
        }

        // The suffixes of a toolbar's first, middle and last segment styles.
        internal static readonly StyleNameSuffix s_FirstSegmentNames = new StyleNameSuffix("left");
        internal static readonly StyleNameSuffix s_MiddleSegmentNames = new StyleNameSuffix("mid");
        internal static readonly StyleNameSuffix s_LastSegmentNames = new StyleNameSuffix("right");

        public static GUISkin skin
        {
            get
            {
                GUIUtility.CheckInsideGUIPass();
                return currentSkin;
            }
            set
            {
                GUIUtility.CheckInsideGUIPass();
                if (value == null)
                    value = GUIUtility.PassSkin();
                s_SkinPending = false;
                s_Skin = value;
                if (value != null)
                    value.Activate();
            }
        }

        // What skin = null does, for the start of a pass, which is inside it.
        // Every behaviour's pass starts here: a bound skin needs no engine
        // lookup to be known alive.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void UsePassSkin(GUISkin value)
        {
            s_SkinPending = false;
            if ((object)s_Skin != (object)value)
                s_Skin = value;
            if (Object.IsBound(value) || ((object)value != null && value != null))
                value.Activate();
        }

        // The pass will use the built-in skin of skinMode, found when first
        // needed; passSerial as BuiltinSkinForMode takes it.
        internal static void UsePassSkinWhenNeeded(int skinMode, int passSerial)
        {
            s_PendingSkinMode = skinMode;
            s_PendingPassSerial = passSerial;
            s_SkinPending = true;
        }

        // The running pass's skin, found now if the pass has not needed it yet.
        internal static GUISkin currentSkin
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                if (s_SkinPending)
                    TakePendingSkin();
                return s_Skin;
            }
        }

        // Makes the skin and its font current before a style draws or
        // measures: a style without a font of its own uses the skin's.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void EnsurePassSkin()
        {
            if (s_SkinPending)
                TakePendingSkin();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static void TakePendingSkin()
        {
            s_SkinPending = false;
            UsePassSkin(GUIUtility.FindPassSkin(s_PendingSkinMode, s_PendingPassSerial));
        }

        // Tints everything drawn: backgrounds and content alike.
        public static Color color
        {
            get { return s_Color; }
            set { s_Color = value; SendColors(); }
        }

        public static Color backgroundColor
        {
            get { return s_BackgroundColor; }
            set { s_BackgroundColor = value; SendColors(); }
        }

        public static Color contentColor
        {
            get { return s_ContentColor; }
            set { s_ContentColor = value; SendColors(); }
        }

        // Disabled controls ignore input and draw at half alpha.
        public static bool enabled
        {
            get { return s_Enabled; }
            set { s_Enabled = value; SendEnabled(); }
        }

        // Whether a control changed its value in this pass.
        public static bool changed
        {
            get { return s_Changed; }
            set { s_Changed = value; }
        }

        // The tooltip of the control under the mouse.
        public static string tooltip
        {
            get
            {
                if (s_CurrentTooltip.Length != 0)
                    return s_CurrentTooltip;
                if (s_ExplicitTooltip.Length != 0)
                    return s_ExplicitTooltip;
                return s_MouseTooltip;
            }
            set { s_ExplicitTooltip = s_MouseTooltip = s_CurrentTooltip = value; }
        }

        internal static string currentTooltip
        {
            get { return s_CurrentTooltip; }
        }

        public static Rect tooltipRect
        {
            get { return s_TooltipRect; }
            set { s_TooltipRect = value; }
        }

        // The transform of the whole GUI; must be invertible.
        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set
            {
                Event evt = Event.current;
                GUIClip.SetMatrix(evt, evt != null ? (int)evt.type : (int)EventType.Ignore, value);
            }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void ClearMouseTooltip()
        {
            // Every pass of every behaviour clears the tooltips, which are
            // mostly clear: a compare costs less than a store's write barrier.
            if ((object)s_MouseTooltip != (object)"")
                s_MouseTooltip = "";
        }

        // Whether the tints, or the enabled flag, may differ from what every
        // pass starts from, here or in the engine's copy: set by the setters
        // (which tell the engine) and at start-up, when the engine's copy is
        // not known yet. Every pass of every behaviour resets them, and most
        // never change them.
        static bool s_ColorsChanged = true;
        static bool s_EnabledChanged = true;

        static void SendColors()
        {
            s_ColorsChanged = true;
            Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
        }

        static void SendEnabled()
        {
            s_EnabledChanged = true;
            Internal_SetEnabled(s_Enabled);
        }

        // The state every pass starts from.
        // Inlined into every pass's start; what runs only after a setter
        // stays out of line (the runtime inlines no method that makes a value).
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal static void ResetState()
        {
            if ((object)s_ExplicitTooltip != (object)"")
                s_ExplicitTooltip = "";
            if ((object)s_CurrentTooltip != (object)"")
                s_CurrentTooltip = "";
            if (s_EnabledChanged || s_ColorsChanged)
                ResetChangedState();
        }

        static void ResetChangedState()
        {
            if (s_EnabledChanged)
            {
                s_Enabled = true;
                Internal_SetEnabled(true);
                s_EnabledChanged = false;
            }
            if (s_ColorsChanged)
            {
                s_Color = s_BackgroundColor = s_ContentColor = new Color(1, 1, 1, 1);
                Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor);
                s_ColorsChanged = false;
            }
        }

        // ---- Label ----

        public static void Label(Rect position, string text) { Label(position, GUIControlContent.Temp(text), currentSkin.labelStyle); }
        public static void Label(Rect position, Texture image) { Label(position, GUIControlContent.Temp(image), currentSkin.labelStyle); }
        public static void Label(Rect position, GUIControlContent content) { Label(position, content, currentSkin.labelStyle); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIControlContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIControlContent.Temp(image), style); }

        public static void Label(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckInsideGUIPass();
            Event evt = Event.current;
            if (evt.type != EventType.Repaint)
                return;
            style.Draw(position, content, false, false, false, false);
            if (!string.IsNullOrEmpty(content.tooltip) && position.Contains(evt.mousePosition))
            {
                s_CurrentTooltip = s_MouseTooltip = content.tooltip;
                Vector2 corner = GUIUtility.GUIPointToScreen(new Vector2(position.x, position.y));
                s_TooltipRect = new Rect(corner.x, corner.y, position.width, position.height);
            }
        }

        // ---- DrawTexture ----

        public static void DrawTexture(Rect position, Texture image)
        {
            DrawTexture(position, image, ImageScaleMode.Stretch, true, 0);
        }

        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode)
        {
            DrawTexture(position, image, scaleMode, true, 0);
        }

        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend)
        {
            DrawTexture(position, image, scaleMode, alphaBlend, 0);
        }

        // Draws the image into position (GUI pixels, y down), tinted by color.
        public static void DrawTexture(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (imageAspect == 0)
                imageAspect = (float)image.width / image.height;
            InternalDrawTextureArguments arguments = new InternalDrawTextureArguments();
            if (!CalcScaledRects(position, scaleMode, imageAspect, out arguments.screenRect, out arguments.sourceRect))
                return;
            arguments.texture = image;
            arguments.color = ToColor32(s_Color);
            arguments.mat = alphaBlend ? blendMaterial : blitMaterial;
            Graphics.DrawTexture(ref arguments);
        }

        // The screen and source rectangles of a scale mode; false for a mode
        // that draws nothing.
        internal static bool CalcScaledRects(Rect position, ImageScaleMode scaleMode, float imageAspect, out Rect screenRect, out Rect sourceRect)
        {
            float destAspect = position.width / position.height;
            screenRect = position;
            sourceRect = new Rect(0, 0, 1, 1);
            switch (scaleMode)
            {
            case ImageScaleMode.Stretch:
                return true;
            case ImageScaleMode.CropToFill:
                if (imageAspect < destAspect)
                {
                    float s = imageAspect / destAspect;
                    sourceRect = new Rect(0, (1 - s) * 0.5f, 1, s);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    sourceRect = new Rect(0.5f - s * 0.5f, 0, s, 1);
                }
                return true;
            case ImageScaleMode.FitInside:
                if (imageAspect < destAspect)
                {
                    float s = imageAspect / destAspect;
                    screenRect = new Rect(position.x + position.width * (1 - s) * 0.5f, position.y, s * position.width, position.height);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    screenRect = new Rect(position.x, position.y + position.height * (1 - s) * 0.5f, position.width, s * position.height);
                }
                return true;
            default:
                return false;
            }
        }

        // Rounded to the nearest byte as the engine packs every other GUI
        // colour (styles, GUI textures), not truncated as Color32's own
        // conversion is: GUI.color 0.5 is byte 128 on every drawing path.
        static Color32 ToColor32(Color c)
        {
            return new Color32(Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
        }

        static byte Channel(float v)
        {
            float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
            return (byte)(clamped * 255f + 0.5f);
        }

        // ---- Box ----

        public static void Box(Rect position, string text) { Box(position, GUIControlContent.Temp(text), currentSkin.boxStyle); }
        public static void Box(Rect position, Texture image) { Box(position, GUIControlContent.Temp(image), currentSkin.boxStyle); }
        public static void Box(Rect position, GUIControlContent content) { Box(position, content, currentSkin.boxStyle); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIControlContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIControlContent.Temp(image), style); }

        public static void Box(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kBoxHint, GUIFocusKind.NoFocus);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // ---- Button ----

        public static bool Button(Rect position, string text) { return Button(position, GUIControlContent.Temp(text), currentSkin.buttonStyle); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIControlContent.Temp(image), currentSkin.buttonStyle); }
        public static bool Button(Rect position, GUIControlContent content) { return Button(position, content, currentSkin.buttonStyle); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIControlContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIControlContent.Temp(image), style); }

        // True once, in the release inside the button that was pressed.
        public static bool Button(Rect position, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kButtonHint, GUIFocusKind.Plain, position);
            Event evt = Event.current;
            switch (evt.TypeSeenBy(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                evt.Use();
                return position.Contains(evt.mousePosition);
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    evt.Use();
                return false;
            case EventType.Repaint:
                style.Draw(position, content, id);
                return false;
            default:
                return false;
            }
        }

        // ---- RepeatButton ----

        public static bool RepeatButton(Rect position, string text) { return DoRepeatButton(position, GUIControlContent.Temp(text), currentSkin.buttonStyle, GUIFocusKind.Plain); }
        public static bool RepeatButton(Rect position, Texture image) { return DoRepeatButton(position, GUIControlContent.Temp(image), currentSkin.buttonStyle, GUIFocusKind.Plain); }
        public static bool RepeatButton(Rect position, GUIControlContent content) { return DoRepeatButton(position, content, currentSkin.buttonStyle, GUIFocusKind.Plain); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return DoRepeatButton(position, GUIControlContent.Temp(text), style, GUIFocusKind.Plain); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return DoRepeatButton(position, GUIControlContent.Temp(image), style, GUIFocusKind.Plain); }
        public static bool RepeatButton(Rect position, GUIControlContent content, GUIStyle style) { return DoRepeatButton(position, content, style, GUIFocusKind.Plain); }

        // True in every repaint while held inside, and in the release inside.
        internal static bool DoRepeatButton(Rect position, GUIControlContent content, GUIStyle style, GUIFocusKind focus)
        {
            GUIUtility.CheckInsideGUIPass();
            int id = GUIUtility.GetControlID(kRepeatButtonHint, focus, position);
            Event evt = Event.current;
            switch (evt.TypeSeenBy(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl != id)
                    return false;
                GUIUtility.hotControl = 0;
                evt.Use();
                return position.Contains(evt.mousePosition);
            case EventType.Repaint:
                style.Draw(position, content, id);
                return id == GUIUtility.hotControl && position.Contains(evt.mousePosition);
            default:
                return false;
            }
        }

        // ---- Toggle ----

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIControlContent.Temp(text), currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIControlContent.Temp(image), currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, GUIControlContent content) { return Toggle(position, value, content, currentSkin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIControlContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIControlContent.Temp(image), style); }

        public static bool Toggle(Rect position, bool value, GUIControlContent content, GUIStyle style)
        {
            GUIUtility.CheckInsideGUIPass();
            return ToggleCore(position, GUIUtility.GetControlID(kToggleHint, GUIFocusKind.Plain, position), value, content, style);
        }

        // The value, negated by a release inside after a press on it.
        internal static bool ToggleCore(Rect position, int id, bool value, GUIControlContent content, GUIStyle style)
        {
            Event evt = Event.current;
            switch (evt.TypeSeenBy(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                    if (position.Contains(evt.mousePosition))
                    {
                        s_Changed = true;
                        return !value;
                    }
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    evt.Use();
                break;
            case EventType.Repaint:
                style.Draw(position, content, id, value);
                break;
            }
            return value;
        }

        // ---- Toolbar and ButtonGrid ----

        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIControlContent.Temp(texts), currentSkin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, GUIControlContent.Temp(images), currentSkin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, GUIControlContent[] contents) { return Toolbar(position, selected, contents, currentSkin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIControlContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, GUIControlContent.Temp(images), style); }

        // One row of buttons, one of them selected.
        public static int Toolbar(Rect position, int selected, GUIControlContent[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            PickSegmentStyles(ref style, out first, out middle, out last);
            return ButtonGridCore(position, selected, contents, contents.Length, style, first, middle, last);
        }

        // The skin's styles for the first, middle and last segment of a row
        // drawn with style, falling back to style itself.
        internal static void PickSegmentStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle, out GUIStyle last)
        {
            if (style == null)
                style = currentSkin.buttonStyle;
            string name = style.name;
            GUISkin skin = currentSkin;
            middle = (skin != null ? skin.LookupStyle(s_MiddleSegmentNames.JoinedTo(name)) : null) ?? style;
            first = (skin != null ? skin.LookupStyle(s_FirstSegmentNames.JoinedTo(name)) : null) ?? middle;
            last = (skin != null ? skin.LookupStyle(s_LastSegmentNames.JoinedTo(name)) : null) ?? middle;
        }

        public static int ButtonGrid(Rect position, int selected, string[] texts, int xCount) { return ButtonGrid(position, selected, GUIControlContent.Temp(texts), xCount, null); }
        public static int ButtonGrid(Rect position, int selected, Texture[] images, int xCount) { return ButtonGrid(position, selected, GUIControlContent.Temp(images), xCount, null); }
        public static int ButtonGrid(Rect position, int selected, GUIControlContent[] contents, int xCount) { return ButtonGrid(position, selected, contents, xCount, null); }
        public static int ButtonGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return ButtonGrid(position, selected, GUIControlContent.Temp(texts), xCount, style); }
        public static int ButtonGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return ButtonGrid(position, selected, GUIControlContent.Temp(images), xCount, style); }

        // Rows of xCount buttons, one of them selected.
        public static int ButtonGrid(Rect position, int selected, GUIControlContent[] contents, int xCount, GUIStyle style)
        {
            if (style == null)
                style = currentSkin.buttonStyle;
            return ButtonGridCore(position, selected, contents, xCount, style, style, style, style);
        }

        internal static int ButtonGridCore(Rect position, int selected, GUIControlContent[] contents, int xCount, GUIStyle style, GUIStyle first,
                                           GUIStyle middle, GUIStyle last)
        {
            GUIUtility.CheckInsideGUIPass();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.GetControlID(kButtonGridHint, GUIFocusKind.Plain, position);
            int rows = count / xCount + (count % xCount != 0 ? 1 : 0);
            float hSpacing = CalcGridSpacing(xCount, first, middle, last);
            float vSpacing = System.Math.Max(style.margin.top, style.margin.bottom) * (rows - 1);
            float width = (position.width - hSpacing) / xCount;
            float height = (position.height - vSpacing) / rows;
            if (style.fixedWidth != 0)
                width = style.fixedWidth;
            if (style.fixedHeight != 0)
                height = style.fixedHeight;
            Event evt = Event.current;
            switch (evt.TypeSeenBy(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition))
                {
                    Rect[] rects = CalcButtonRects(position, count, xCount, width, height, style, first, middle, last);
                    if (FindButtonAt(rects, count, evt.mousePosition, true) != -1)
                    {
                        GUIUtility.hotControl = id;
                        evt.Use();
                    }
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    evt.Use();
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                    Rect[] rects = CalcButtonRects(position, count, xCount, width, height, style, first, middle, last);
                    // A release that finds no button keeps the selection.
                    int found = FindButtonAt(rects, count, evt.mousePosition, true);
                    if (found != -1)
                    {
                        s_Changed = true;
                        return found;
                    }
                }
                break;
            case EventType.Repaint:
                DrawGrid(position, id, selected, contents, xCount, width, height, style, first, middle, last);
                break;
            }
            return selected;
        }

        static void DrawGrid(Rect position, int id, int selected, GUIControlContent[] contents, int xCount, float width, float height, GUIStyle style,
                             GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            int count = contents.Length;
            bool inside = position.Contains(Event.current.mousePosition);
            GUIClip.Push(position);
            try
            {
                Rect[] rects = CalcButtonRects(new Rect(0, 0, position.width, position.height), count, xCount, width, height, style, first, middle, last);
                int hot = GUIUtility.hotControl;
                bool gridHot = hot == id;
                Vector2 mouse = Event.current.mousePosition;
                int hovered = FindButtonAt(rects, count, mouse, gridHot);
                GUIUtility.mouseUsed = GUIUtility.mouseUsed || inside;
                bool hoverPossible = (GUIClip.enabled || gridHot) && (gridHot || hot == 0);
                for (int i = 0; i < count; ++i)
                {
                    if (i == selected)
                        continue;
                    GUIStyle segment = SegmentStyle(i, count, style, first, middle, last);
                    segment.Draw(rects[i], contents[i], i == hovered && hoverPossible, gridHot && enabled, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    GUIStyle segment = SegmentStyle(selected, count, style, first, middle, last);
                    bool active = gridHot || (selected == hovered && hot == 0);
                    segment.Draw(rects[selected], contents[selected], selected == hovered && hoverPossible, active, true, false);
                }
            }
            finally
            {
                GUIClip.Pop();
            }
        }

        static GUIStyle SegmentStyle(int index, int count, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (count == 1)
                return style;
            if (index == 0)
                return first;
            if (index == count - 1)
                return last;
            return middle;
        }

        // The horizontal space the gaps of one row take.
        internal static float CalcGridSpacing(int xCount, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return System.Math.Max(first.margin.right, last.margin.left);
            int inner = System.Math.Max(middle.margin.left, middle.margin.right);
            return System.Math.Max(first.margin.right, middle.margin.left) + System.Math.Max(middle.margin.right, last.margin.left) + inner * (xCount - 3);
        }

        // Where the grids' buttons go: one array for every grid, grown when a
        // grid has more buttons than any before, so that a repaint allocates
        // nothing. Main thread only, like every GUI pass.
        static Rect[] s_ButtonRects = new Rect[8];

        // The buttons row by row from the position's corner, their edges on
        // whole pixels: the first count entries of an array that the next
        // call overwrites.
        internal static Rect[] CalcButtonRects(Rect position, int count, int xCount, float width, float height, GUIStyle style, GUIStyle first,
                                               GUIStyle middle, GUIStyle last)
        {
            if (s_ButtonRects.Length < count)
                s_ButtonRects = new Rect[System.Math.Max(count, 2 * s_ButtonRects.Length)];
            Rect[] rects = s_ButtonRects;
            float x = position.x;
            float y = position.y;
            GUIStyle gapLeft = count == 1 ? style : first;
            int column = 0;
            float rowStep = height + System.Math.Max(style.margin.top, style.margin.bottom);
            for (int i = 0; i < count; ++i)
            {
                float left = (float)System.Math.Round(x, System.MidpointRounding.ToEven);
                float right = (float)System.Math.Round(x + width, System.MidpointRounding.ToEven);
                rects[i] = new Rect(left, y, right - left, height);
                GUIStyle next = i + 2 == count ? last : middle;
                x += width + System.Math.Max(gapLeft.margin.right, next.margin.left);
                if (++column >= xCount)
                {
                    column = 0;
                    x = position.x;
                    y += rowStep;
                }
            }
            return rects;
        }

        // The button under point among the first count rectangles; with
        // findNearest, else the nearest one (ties keep the lower index), or
        // -1 when none is near.
        internal static int FindButtonAt(Rect[] rects, int count, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < count; ++i)
            {
                if (rects[i].Contains(point))
                    return i;
            }
            if (!findNearest)
                return -1;
            int best = -1;
            float bestDistance = 10000000;
            for (int i = 0; i < count; ++i)
            {
                Rect r = rects[i];
                float cx = point.x < r.xMin ? r.xMin : (point.x > r.xMax ? r.xMax : point.x);
                float cy = point.y < r.yMin ? r.yMin : (point.y > r.yMax ? r.yMax : point.y);
                float dx = point.x - cx;
                float dy = point.y - cy;
                float distance = dx * dx + dy * dy;
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = i;
                }
            }
            return best;
        }
    }
}
