namespace QuarnEngine
{
    // Text fields, areas and password fields. A press opens the on-screen
    // keyboard with the field's text; while it is open every repaint takes
    // its text into the field, and when the user is done the field reports
    // a change. Keys are not handled by the field on this platform.
    public sealed partial class GUI
    {
        // A maximum length of -1 means none.
        public static string TextField(Rect position, string text) { return DoTextField(position, text, false, -1, currentSkin.textFieldStyle); }
        public static string TextField(Rect position, string text, int maxLength) { return DoTextField(position, text, false, maxLength, currentSkin.textFieldStyle); }
        public static string TextField(Rect position, string text, GUIStyle style) { return DoTextField(position, text, false, -1, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style) { return DoTextField(position, text, false, maxLength, style); }

        public static string TextArea(Rect position, string text) { return DoTextField(position, text, true, -1, currentSkin.textAreaStyle); }
        public static string TextArea(Rect position, string text, int maxLength) { return DoTextField(position, text, true, maxLength, currentSkin.textAreaStyle); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return DoTextField(position, text, true, -1, style); }
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style) { return DoTextField(position, text, true, maxLength, style); }

        public static string TextField(Rect position, GUIControlContent content, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(GUIFocusKind.TabStop, position);
            GUIControlContent shared = GUIControlContent.Temp(content.text, content.image);
            TextFieldCore(position, id, shared, false, maxLength, style, null);
            return shared.text;
        }

        static string DoTextField(Rect position, string text, bool multiline, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(GUIFocusKind.TabStop, position);
            GUIControlContent content = GUIControlContent.Temp(text);
            TextFieldCore(position, id, content, multiline, maxLength, style, null);
            return content.text;
        }

        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, currentSkin.textFieldStyle); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, currentSkin.textFieldStyle); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }

        // Shows the mask in place of every character; the keyboard gets the
        // real password in secure mode.
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIControlContent content = GUIControlContent.Temp(PasswordShownText(password, maskChar));
            bool wasChanged = s_Changed;
            s_Changed = false;
            int id = GUIUtility.GetControlID(GUIFocusKind.TabStop);
            TextFieldCore(position, id, content, false, maxLength, style, password, maskChar);
            if (s_Changed)
                password = content.text;
            s_Changed = wasChanged || s_Changed;
            return password;
        }

        internal static string PasswordShownText(string password, char maskChar)
        {
            EventType type = Event.current.type;
            if (type == EventType.Repaint || type == EventType.MouseDown)
                return "".PadRight(password.Length, maskChar);
            return password;
        }

        // The text of the field is content's; the caller reads it back.
        public static void TextFieldCore(Rect position, int id, GUIControlContent content, bool multiline, int maxLength, GUIStyle style, string secureText)
        {
            TextFieldCore(position, id, content, multiline, maxLength, style, secureText, '\0');
        }

        // With a mask character, what the keyboard types into a secure field
        // is drawn masked too.
        static void TextFieldCore(Rect position, int id, GUIControlContent content, bool multiline, int maxLength, GUIStyle style, string secureText,
                                  char maskChar)
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.CheckInsideGUIPass();
            GUITextEditState state = (GUITextEditState)GUIUtility.FetchControlState(typeof(GUITextEditState), id);
            state.content.text = content.text;
            state.StoreUndoCopy();
            state.position = position;
            state.style = style;
            state.multiline = multiline;
            state.controlID = id;
            state.ClampPositions();
            Event evt = Event.current;
            switch (evt.type)
            {
            case EventType.MouseDown:
                if (!position.Contains(evt.mousePosition))
                    break;
                GUIUtility.hotControl = id;
                if (GUIUtility.keyboardControl != id)
                    GUIUtility.keyboardControl = id;
                state.keyboard = iPhoneKeyboard.Open(secureText ?? content.text, iPhoneKeyboardType.Default, true, multiline, secureText != null);
                evt.Use();
                break;
            case EventType.MouseUp:
                // The press took the mouse; the release gives it back so that
                // other controls show hover and windows can be dragged.
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                }
                break;
            case EventType.Repaint:
                if (state.keyboard != null)
                {
                    content.text = state.keyboard.text;
                    if (maxLength >= 0 && content.text.Length > maxLength)
                        content.text = content.text.Substring(0, maxLength);
                    if (state.keyboard.done)
                    {
                        state.keyboard = null;
                        s_Changed = true;
                    }
                }
                if (secureText != null && maskChar != '\0')
                {
                    string typed = content.text;
                    content.text = "".PadRight(typed.Length, maskChar);
                    style.Draw(position, content, id, false);
                    content.text = typed;
                }
                else
                    style.Draw(position, content, id, false);
                break;
            }
        }

        // The next control that takes an ID goes by this name.
        public static void NameNextControl(string name)
        {
            GUIUtility.NameNextControl(name);
        }

        public static string FocusedControlName()
        {
            return GUIUtility.FocusedControlName();
        }

        public static void FocusNamedControl(string name)
        {
            GUIUtility.FocusNamedControl(name);
        }
    }
}
