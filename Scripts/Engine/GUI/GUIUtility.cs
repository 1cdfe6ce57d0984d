using System;
using System.Reflection;

namespace QuarnEngine
{
    // Leaves a GUI pass early: the engine ends the pass quietly when a GUI
    // method throws it.
    public sealed class GUIExitException : Exception
    {
    }

    // The managed side of every GUI pass. The engine calls BeginGUI before a
    // behaviour's OnGUI and EndGUI after it (EndGUIFromException when it
    // threw), with the behaviour's control-ID list. Main thread.
    public sealed partial class GUIUtility
    {
        static IDList s_CurrentIDList;
        static int s_InstanceID;
        static int s_KeyboardControl;
        static int s_HotControl;

        // The control that owns the mouse; 0 for none.
        public static int hotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        // The control that owns the keyboard; 0 for none.
        public static int keyboardControl
        {
            get { return s_KeyboardControl; }
            set { Internal_SetKeyboardControl(value); }
        }

        // The next control ID of the running pass: the same hints in the same
        // order get the same IDs every pass. 0 outside a pass.
        public static int GetControlID(int hint)
        {
            return s_CurrentIDList != null ? s_CurrentIDList.GetNextControlID(hint) : 0;
        }

        // Leaves the running GUI pass at once.
        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new GUIExitException();
        }

        internal static void BeginGUI(Event evt, int skinMode, int instanceID, bool useGUILayout, IDList ids)
        {
            Event.current = evt;
            s_InstanceID = instanceID;
            s_CurrentIDList = ids;
            if (ids != null)
                ids.BeginPass();
            GUIClip.Begin(evt, (int)evt.type);
        }

        internal static void EndGUI(bool useGUILayout, bool doWindows, IDList ids)
        {
            Event evt = Event.current;
            if (doWindows)
                GUI.EndWindows(GetInGameWindowsIDList());
            s_CurrentIDList = ids;
            GUIClip.End(evt != null ? (int)evt.type : (int)EventType.Ignore);
        }

        // Whether the exception only left the pass early (then it is not reported).
        internal static bool EndGUIFromException(Exception exception)
        {
            GUIClip.EndThroughException();
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is GUIExitException;
        }

        internal static void BeginTabControlSearch()
        {
        }

        internal static void EndTabControlSearch(int direction)
        {
        }

        internal static int Internal_GetKeyboardControl()
        {
            return s_KeyboardControl;
        }

        internal static void Internal_SetKeyboardControl(int id)
        {
            s_KeyboardControl = id;
            if (id != 0)
                SetKeyboardScriptInstanceID(s_InstanceID);
        }
    }
}
