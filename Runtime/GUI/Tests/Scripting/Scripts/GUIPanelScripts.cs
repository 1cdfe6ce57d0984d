using System;
using System.Collections.Generic;
using QuarnEngine;

// Behaviours of the tests of sliders, scroll views, windows and text fields:
// each writes one trace line per pass it runs in.
namespace ScriptingTests
{
    public class PanelProbe : MonoBehaviour
    {
        // slider, thinslider, scrollbar, scroll, windows, text, password, layout.
        public string scenario = "";
        // Milliseconds after a fixed start: what the GUI's clock reads.
        public int clockMs;
        public float value;
        // Scrollbars: the thumb's span and the two ends.
        public float size = 20;
        public float left;
        public float right = 100;
        // Scroll views.
        public float viewWidth = 50;
        public float viewHeight = 50;
        public float scrollX;
        public float scrollY;
        public bool scrollTo;
        // Windows.
        public bool declare1 = true;
        public bool declare2 = true;
        public int throwIn;
        // The window functions trace their layout passes too.
        public bool traceWindowLayout;
        // Text fields.
        public string text = "";
        public int maxLength = -1;
        public bool multiline;
        // Written by the text field scenario: its control ID.
        public int fieldID;

        static readonly DateTime s_Start = new DateTime(2026, 1, 1, 12, 0, 0);

        static GUIStyle Sized(float fixedWidth, float fixedHeight, string name)
        {
            GUIStyle style = new GUIStyle();
            style.name = name;
            style.fixedWidth = fixedWidth;
            style.fixedHeight = fixedHeight;
            return style;
        }

        void OnGUI()
        {
            Clock.Pin(s_Start.AddMilliseconds(clockMs));
            Event e = Event.current;
            EventType type = e.type;
            string line = scenario + " " + type;
            switch (scenario)
            {
            case "slider":
            case "thinslider":
                value = GUI.HorizontalSlider(new Rect(0, 0, 110, 20), value, 0, 100, new GUIStyle(), Sized(scenario == "slider" ? 10 : 4, 0, "thumb"));
                line += " " + value.ToString("0.##");
                break;
            case "scrollbar":
                value = GUI.ScrollbarCore(new Rect(0, 0, 130, 20), value, size, left, right, new GUIStyle(), Sized(10, 0, "thumb"), Sized(10, 0, "l"),
                                          Sized(10, 0, "r"), true);
                line += " " + value.ToString("0.##") + " owner:" + (GUI.scrollRepeatOwner != 0);
                break;
            case "scroll":
                line += " " + ScrollView(e);
                break;
            case "windows":
                line += " " + Windows();
                break;
            case "layout":
                // A top-level cell value wide, laid out at the end of the
                // layout pass; the repaint reads where it went.
                if (type == EventType.Layout)
                    GUILayoutState.current.rootBlock.entries.Add(new GUILayoutCell(10, value, 10, 20, null));
                else
                    line += " " + GUILayoutState.current.rootBlock.rect.width + " of " + Screen.width;
                break;
            case "text":
            case "password":
                fieldID = GUIUtility.GetControlID(0x5445, GUIFocusKind.Plain) + 1;
                GUI.changed = false;
                if (scenario == "text")
                    text = multiline ? GUI.TextArea(new Rect(0, 0, 100, 20), text, maxLength, new GUIStyle())
                                     : GUI.TextField(new Rect(0, 0, 100, 20), text, maxLength, new GUIStyle());
                else
                    text = GUI.PasswordField(new Rect(0, 0, 100, 20), text, '*', maxLength, new GUIStyle());
                line += " " + text + " changed:" + GUI.changed;
                break;
            }
            line += " hot:" + (GUIUtility.hotControl != 0);
            if (type != EventType.Layout || scenario == "scroll" || scenario == "windows")
                Trace.Write(line);
            Clock.Unpin();
        }

        string ScrollView(Event e)
        {
            int before = GUIUtility.GetControlID(0x1111, GUIFocusKind.NoFocus);
            Vector2 s = GUI.BeginScrollView(new Rect(0, 0, 100, 100), new Vector2(scrollX, scrollY), new Rect(0, 0, viewWidth, viewHeight), false, false,
                                            Sized(0, 10, "panelh"), Sized(10, 0, "panelv"), null);
            if (scrollTo && e.type == EventType.Repaint)
            {
                GUI.ScrollTo(new Rect(0, 300, 10, 20));
                scrollTo = false;
            }
            GUI.EndScrollView();
            int after = GUIUtility.GetControlID(0x2222, GUIFocusKind.NoFocus);
            scrollX = s.x;
            scrollY = s.y;
            // A used event hands out no more IDs.
            bool used = e.type == EventType.Used;
            return s.x + "," + s.y + " ids:" + (used ? "-" : (after - before).ToString()) + " used:" + used;
        }

        string Windows()
        {
            string rects = "";
            if (declare1)
                rects += " rect1:" + GUI.Window(1, new Rect(10, 10, 100, 100), Window, "one", new GUIStyle()).x;
            if (declare2)
                rects += " rect2:" + GUI.Window(2, new Rect(60, 60, 100, 100), Window, "two", new GUIStyle()).x;
            List<string> order = new List<string>();
            foreach (GUIWindowRecord record in GUI.SortedWindows())
                order.Add(record.id.ToString());
            return "order:" + string.Join(",", order.ToArray()) + " focus:" + GUI.focusedWindow + rects;
        }

        void Window(int id)
        {
            EventType type = Event.current.type;
            if (type != EventType.Layout || traceWindowLayout)
                Trace.Write("win" + id + " " + type);
            if (throwIn == id && type == EventType.Repaint)
                throw new InvalidOperationException("window " + id + " failed");
            GUI.DragWindow(new Rect(0, 0, 100, 20));
        }
    }

    public static class PanelChecks
    {
        // What a throwing window function leaves behind.
        public static string WindowState()
        {
            return "current:" + (GUIWindowRecord.current != null) + " focusLook:" + GUIStyle.drawKeyboardFocus;
        }

        // The text field state's selection of the control.
        public static string Selection(int id)
        {
            GUITextEditState state = (GUITextEditState)GUIUtility.PeekControlState(typeof(GUITextEditState), id);
            return state == null ? "none" : state.pos + "," + state.selectPos;
        }

        public static void SetSelectPos(int id, int selectPos)
        {
            ((GUITextEditState)GUIUtility.PeekControlState(typeof(GUITextEditState), id)).selectPos = selectPos;
        }

        // The windows, the shared repeat state and the controls that own the
        // mouse and the keyboard start afresh: a test that ends with a press
        // held leaves its control hot for whichever test runs next.
        public static void ResetPanels()
        {
            GUIUtility.hotControl = 0;
            GUIUtility.keyboardControl = 0;
            GUI.gameWindows.windows.Clear();
            GUI.focusedWindow = -1;
            GUI.scrollRepeatOwner = 0;
            GUI.sliderTroughSide = 0;
        }
    }
}
