using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using QuarnEngine;

// Script behaviours of the GUI tests: each writes "<name> <event type>"
// through Trace.Write for every GUI pass it runs in.
namespace ScriptingTests
{
    public class GUITracer : MonoBehaviour
    {
        // Set during the layout pass: smaller is in front.
        public int guiDepth;
        // Uses every mouse down it sees.
        public bool useMouseDown;
        // Throws from every OnGUI.
        public bool fail;
        // Records the mouse position of mouse events.
        public bool traceMouse;
        // Control IDs asked with these hints in each repaint.
        public int[] hints = new int[0];

        void OnGUI()
        {
            Event e = Event.current;
            if (e.type == EventType.Layout)
                GUI.depth = guiDepth;
            string line = name + " " + e.type;
            if (traceMouse && (e.type == EventType.MouseDown || e.type == EventType.MouseUp))
                line += " " + e.mousePosition.x + "," + e.mousePosition.y;
            if (hints.Length > 0 && e.type == EventType.Repaint)
            {
                foreach (int hint in hints)
                    line += " " + GUIUtility.GetControlID(hint, GUIFocusKind.Plain);
            }
            Trace.Write(line);
            if (fail)
                throw new InvalidOperationException(name + " failed");
            if (useMouseDown && e.type == EventType.MouseDown)
                e.Use();
        }
    }

    // An empty OnGUI outside the GUI layout, as a fade overlay's.
    public class EmptyGUIWithoutLayout : MonoBehaviour
    {
        void Awake()
        {
            useGUILayout = false;
        }

        void OnGUI()
        {
        }
    }

    // Outside the GUI layout (unless the test turns it on), writes
    // "<name> <event type>" and does its action to target in every pass.
    public class BatchedGUI : MonoBehaviour
    {
        public const int kNone = 0;
        public const int kDisable = 1;
        public const int kDestroy = 2;
        public const int kThrow = 3;
        public const int kLayoutOn = 4;
        public const int kEnable = 5;
        // Runs a repaint from inside its own, once.
        public const int kNestedRepaint = 6;
        public const int kDestroySelfAndThrow = 7;
        // Takes target's script instance away, enables late and runs a
        // repaint from inside its own, once.
        public const int kReleaseAndNestedRepaint = 8;

        public int action;
        public MonoBehaviour target;
        public MonoBehaviour late;

        void Awake()
        {
            useGUILayout = false;
        }

        void OnGUI()
        {
            Trace.Write(name + " " + Event.current.type);
            switch (action)
            {
            case kDisable:
                target.enabled = false;
                break;
            case kDestroy:
                DestroyImmediate(target, false);
                break;
            case kThrow:
                throw new InvalidOperationException(name + " failed");
            case kLayoutOn:
                target.useGUILayout = true;
                break;
            case kEnable:
                target.enabled = true;
                break;
            case kNestedRepaint:
                action = kNone;
                Event outer = Event.current;
                GUIProbe.Repaint();
                Event.current = outer;
                break;
            case kReleaseAndNestedRepaint:
                action = kNone;
                GUIProbe.ReleaseInstance(target.GetInstanceID());
                late.enabled = true;
                Event before = Event.current;
                GUIProbe.Repaint();
                Event.current = before;
                break;
            case kDestroySelfAndThrow:
                string text = name + " failed";
                DestroyImmediate(this, false);
                throw new InvalidOperationException(text);
            }
        }
    }

    // A GUI method declared virtual in a base script, and the derived script
    // that overrides it: the override is the one every pass runs.
    public class VirtualGUIBase : MonoBehaviour
    {
        void Awake()
        {
            useGUILayout = false;
        }

        protected virtual void OnGUI()
        {
            Trace.Write(name + " base " + Event.current.type);
        }
    }

    public class VirtualGUIOverride : VirtualGUIBase
    {
        protected override void OnGUI()
        {
            Trace.Write(name + " override " + Event.current.type);
        }
    }

    // A GUI method that returns a value cannot be bound as an action: its
    // passes go one call at a time and still run.
    public class ValueReturningGUI : MonoBehaviour
    {
        void Awake()
        {
            useGUILayout = false;
        }

        int OnGUI()
        {
            Trace.Write(name + " value " + Event.current.type);
            return 1;
        }
    }

    public static class GUIProbe
    {
        // The GUI manager's repaint, from a test.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Repaint();

        // The behaviour's script instance dropped, as a script's cache going
        // drops it, while the behaviour stays in the GUI list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReleaseInstance(int instanceID);
    }

    // Outside the GUI layout, writes the tint and enabled flag its pass
    // starts with; with tint set, leaves both changed.
    public class TintingGUI : MonoBehaviour
    {
        public bool tint;

        void Awake()
        {
            useGUILayout = false;
        }

        void OnGUI()
        {
            Trace.Write(name + " " + GUI.color.r + "," + GUI.color.g + " " + GUI.backgroundColor.g + " " + GUI.enabled);
            if (tint)
            {
                GUI.backgroundColor = new Color(1, 0, 0, 1);
                GUI.color = new Color(1, 0.5f, 0, 1);
                GUI.enabled = false;
            }
        }
    }

    // Without automatic layout: writes the widths of the cells it finds in
    // the layout record current in its repaint, then leaves a cell of its
    // own width there.
    public class LayoutRecordMarker : MonoBehaviour
    {
        public int width;

        void Awake()
        {
            useGUILayout = false;
        }

        void OnGUI()
        {
            if (Event.current.type != EventType.Repaint)
                return;
            System.Collections.Generic.List<GUILayoutCell> entries = GUILayoutState.current.rootBlock.entries;
            string line = name;
            for (int i = 0; i < entries.Count; i++)
                line += " " + entries[i].minWidth;
            Trace.Write(line);
            entries.Add(new GUILayoutCell(width, width, 10, 10, null));
        }
    }

    // Marks the mouse used in every pass it runs in.
    public class MouseClaimer : MonoBehaviour
    {
        void OnGUI()
        {
            GUIUtility.SetMouseUsed(true);
        }
    }

    // The managed GUI style, measured through the native style.
    public static class GUIStyleChecks
    {
        public static Vector2 SizeWithPadding(int left, int right, int top, int bottom, float fixedWidth)
        {
            GUIStyle style = new GUIStyle();
            style.padding.left = left;
            style.padding.right = right;
            style.padding.top = top;
            style.padding.bottom = bottom;
            style.fixedWidth = fixedWidth;
            style.imagePosition = 3;
            return style.CalcSize("", null);
        }

        // "released" when a second release is harmless and a measurement
        // after the release raises.
        public static string UseAfterRelease()
        {
            GUIStyle style = new GUIStyle();
            MethodInfo cleanup = typeof(GUIStyle).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance);
            cleanup.Invoke(style, null);
            cleanup.Invoke(style, null);
            try
            {
                style.CalcSize("x", null);
            }
            catch (NullReferenceException)
            {
                return "released";
            }
            return "measured";
        }
    }
}
