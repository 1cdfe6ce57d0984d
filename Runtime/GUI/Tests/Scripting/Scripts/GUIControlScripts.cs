using System;
using System.Collections.Generic;
using QuarnEngine;

// Behaviours and helpers of the GUI control tests: each probe writes one
// trace line per non-layout pass.
namespace ScriptingTests
{
    public class ControlProbe : MonoBehaviour
    {
        // Which control to run: button, repeat, toggle, grid, toolbar, tabs.
        public string scenario = "";
        // grid and toolbar: the selection they start from.
        public int selected = 1;
        public bool value;
        static GUIStyle s_Style;

        static GUIStyle Style()
        {
            if (s_Style == null)
            {
                s_Style = new GUIStyle();
                s_Style.margin.left = s_Style.margin.right = 4;
            }
            return s_Style;
        }

        void OnGUI()
        {
            Event e = Event.current;
            EventType seen = e.type;
            if (seen == EventType.Layout)
                return;
            string line = scenario + " " + seen;
            switch (scenario)
            {
            case "button":
                line += " " + GUI.Button(new Rect(10, 10, 100, 20), "B", Style());
                break;
            case "repeat":
                line += " " + GUI.RepeatButton(new Rect(10, 10, 100, 20), "R", Style());
                break;
            case "toggle":
                GUI.changed = false;
                value = GUI.Toggle(new Rect(10, 10, 100, 20), value, "T", Style());
                line += " " + value + " " + GUI.changed;
                break;
            case "grid":
                GUI.changed = false;
                selected = GUI.ButtonGrid(new Rect(0, 0, 104, 60), selected, new[] { "a", "b", "c", "d", "e" }, 2, Style());
                line += " " + selected + " " + GUI.changed;
                break;
            case "toolbar":
                GUI.changed = false;
                selected = GUI.Toolbar(new Rect(0, 0, 98, 20), selected, new[] { "a", "b", "c" }, Style());
                line += " " + selected + " " + GUI.changed;
                break;
            case "tabs":
                for (int hint = 1; hint <= 3; ++hint)
                    line += " " + GUIUtility.GetControlID(hint, GUIFocusKind.TabStop, new Rect(0, hint * 30, 100, 20));
                break;
            case "filter":
                line += " " + FilterTable(e);
                break;
            }
            line += " hot:" + (GUIUtility.hotControl != 0);
            Trace.Write(line);
        }

        // Filtered type and the type seen by the hot control (7777), the
        // keyboard control (8888) and another (1), over enabled x mouse
        // inside the innermost clip x hot control none or 7777.
        static string FilterTable(Event e)
        {
            List<string> cells = new List<string>();
            int keyboard = GUIUtility.keyboardControl;
            GUIUtility.keyboardControl = 8888;
            foreach (bool enabled in new[] { true, false })
            {
                foreach (bool inside in new[] { true, false })
                {
                    foreach (int hot in new[] { 0, 7777 })
                    {
                        GUI.enabled = enabled;
                        GUIUtility.hotControl = hot;
                        GUIClip.Push(inside ? new Rect(0, 0, 50, 50) : new Rect(100, 100, 50, 50));
                        cells.Add((int)e.type + "," + (int)e.TypeSeenBy(7777) + "," + (int)e.TypeSeenBy(8888) + "," + (int)e.TypeSeenBy(1));
                        GUIClip.Pop();
                    }
                }
            }
            GUI.enabled = false;
            Event other = new Event();
            other.unfilteredType = EventType.KeyDown;
            cells.Add("other:" + (int)other.type);
            GUI.enabled = true;
            GUIUtility.hotControl = 0;
            GUIUtility.keyboardControl = keyboard;
            return string.Join(" ", cells.ToArray());
        }
    }

    // Leaves its pass by an exception: 0 a GUIExitException, 1 another
    // exception wrapping one, 2 a subclass of it.
    public class ExitProbe : MonoBehaviour
    {
        public int mode;

        class Subclass : GUIExitException
        {
        }

        void OnGUI()
        {
            Trace.Write("exit " + Event.current.type);
            if (mode == 0)
                GUIUtility.ExitGUI();
            if (mode == 1)
                throw new InvalidOperationException("wrapped", new GUIExitException());
            throw new Subclass();
        }
    }

    public static class GUIPassChecks
    {
        public static int KeyboardControl()
        {
            return GUIUtility.Internal_GetKeyboardControl();
        }

        public static void SetKeyboardControl(int id)
        {
            GUIUtility.Internal_SetKeyboardControl(id);
        }

        // No control owns the mouse: a test that ended with a press held
        // leaves its control hot for whichever test runs next.
        public static void ReleaseHotControl()
        {
            GUIUtility.hotControl = 0;
        }

        // Outside a pass: controls refuse to run.
        public static string ControlOutsideAPass()
        {
            try
            {
                GUI.Box(new Rect(0, 0, 1, 1), "x", new GUIStyle());
            }
            catch (ArgumentException)
            {
                return "refused";
            }
            return "ran";
        }

        // A style whose every setter was used once.
        public static GUIStyle EditedStyle()
        {
            GUIStyle style = new GUIStyle();
            style.padding.left = 1;
            style.padding.right = 2;
            style.padding.top = 3;
            style.padding.bottom = 4;
            style.margin.left = 5;
            style.border.bottom = 6;
            style.overflow.top = 7;
            style.hover.textColor = new Color(0, 1, 0, 1);
            style.onFocused.textColor = new Color(0, 0, 1, 1);
            style.contentOffset = new Vector2(8, 9);
            style.stretchHeight = true;
            return style;
        }
    }
}

namespace ScriptingTests
{
    // One frame of controls for the GUI benchmark: a toolbar of three, then
    // labels, boxes, buttons and toggles in turn, all in one bordered style
    // over one background.
    public class ControlFrame : MonoBehaviour
    {
        public static int controlCount = 10;
        public static Texture2D background;
        public static GUIStyle style;
        public static readonly string[] texts = { "Label", "Box", "Button", "Toggle" };
        // The controls run inside a scroll view inside a window.
        public static bool nested;
        static readonly string[] s_Segments = { "One", "Two", "Three" };
        int m_Selected;
        bool m_On;
        Vector2 m_Scroll;
        GUIWindowCallback m_Window;

        // The background and the style, made once.
        public static void Prepare()
        {
            if (style != null)
                return;
            background = new Texture2D(16, 16);
            style = new GUIStyle();
            style.normal.background = background;
            style.normal.textColor = new Color(1, 1, 1, 1);
            style.border.left = style.border.right = style.border.top = style.border.bottom = 6;
            style.padding.left = style.padding.right = 4;
            style.alignment = 4;
        }

        // Where control i stands; the toolbar is control 0.
        public static Rect Position(int i)
        {
            return new Rect((i % 4) * 80, (i / 4) * 22 + 22, 76, 20);
        }

        void OnGUI()
        {
            if (!nested)
            {
                Controls(0);
                return;
            }
            if (m_Window == null)
                m_Window = InWindow;
            GUI.Window(1, new Rect(0, 0, 400, 400), m_Window, "", style);
        }

        void InWindow(int id)
        {
            m_Scroll = GUI.BeginScrollView(new Rect(0, 0, 400, 400), m_Scroll, new Rect(0, 0, 600, 600), false, false, style, style);
            Controls(id);
            GUI.EndScrollView();
        }

        void Controls(int id)
        {
            m_Selected = GUI.Toolbar(new Rect(0, 0, 240, 20), m_Selected, s_Segments, style);
            for (int i = 1; i < controlCount; ++i)
            {
                Rect r = Position(i);
                switch (i % 4)
                {
                case 0: GUI.Label(r, texts[0], style); break;
                case 1: GUI.Box(r, texts[1], style); break;
                case 2: GUI.Button(r, texts[2], style); break;
                default: m_On = GUI.Toggle(r, m_On, texts[3], style); break;
                }
            }
        }
    }
}
