namespace QuarnEngine
{
    // The in-game windows. No window exists yet, so the window passes find
    // nothing to do and every control lives outside a window.
    public sealed partial class GUI
    {
        // The window whose function runs; -1 outside windows.
        internal static int CurrentWindowID()
        {
            return -1;
        }

        // Brings the window to the front and gives it the keyboard.
        public static void FocusWindow(int windowID)
        {
            GUIUtility.CheckInsideGUIPass();
        }

        internal static void WindowPass(IDList ids)
        {
        }

        internal static void BeginWindows(Event evt, int skinMode, IDList ids, int editorWindowInstanceID)
        {
        }

        internal static void EndWindows(IDList ids)
        {
        }
    }
}
