namespace QuarnEngine
{
    // The immediate-mode GUI's global state: its colours, whether controls are
    // enabled, the drawing depth of the running behaviour and the matrix of
    // the whole GUI.
    public sealed partial class GUI
    {
        static Color s_Color = new Color(1, 1, 1, 1);
        static Color s_BackgroundColor = new Color(1, 1, 1, 1);
        static Color s_ContentColor = new Color(1, 1, 1, 1);
        static bool s_Enabled = true;

        // Tints everything drawn: backgrounds and content alike.
        public static Color color
        {
            get { return s_Color; }
            set { s_Color = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        public static Color backgroundColor
        {
            get { return s_BackgroundColor; }
            set { s_BackgroundColor = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        public static Color contentColor
        {
            get { return s_ContentColor; }
            set { s_ContentColor = value; Internal_UpdateColors(s_Color, s_BackgroundColor, s_ContentColor); }
        }

        // Disabled controls draw at half alpha.
        public static bool enabled
        {
            get { return s_Enabled; }
            set { s_Enabled = value; Internal_SetEnabled(value); }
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

        // Draws texture into position (GUI pixels, y down), tinted by color.
        public static void DrawTexture(Rect position, Texture image)
        {
            Graphics.DrawTexture(position, image, 0, 0, 0, 0, s_Color, null);
        }

        internal static void BeginWindows(Event evt, int skinMode, IDList ids, int editorWindowInstanceID)
        {
        }

        internal static void EndWindows(IDList ids)
        {
        }
    }
}
