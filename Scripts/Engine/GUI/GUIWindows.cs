using System;
using System.Collections;
using System.Collections.Generic;

namespace QuarnEngine
{
    // Runs a window's contents; called with the window's ID.
    public delegate void GUIWindowCallback(int id);

    // One declared window of a window list.
    public sealed class GUIWindowRecord : IComparable
    {
        // Each window's own control ID comes from this text and its ID.
        const string kHintPrefix = "QuarnWindow";

        public GUIStyle style;
        public GUIControlContent title = new GUIControlContent();
        public GUIWindowCallback function;
        public GUISkin skin;
        // Screen GUI coordinates of the window's matrix.
        public Rect rect;
        // Lower is nearer the front.
        public int depth;
        public int id;
        // Declared in this pass.
        public bool used;
        // A drag or the automatic layout changed rect since the last
        // declaration, which then keeps it once.
        public bool moved;
        public bool forceRect;
        public Color color;
        public Color backgroundColor;
        public Color contentColor;
        public Matrix4x4 matrix;
        public int hint;
        public bool enabled;

        // The window whose function runs; null otherwise.
        public static GUIWindowRecord current;

        public GUIWindowRecord(int id, int depth)
        {
            this.id = id;
            this.depth = depth;
            hint = (kHintPrefix + id).GetHashCode();
        }

        public int CompareTo(object other)
        {
            return depth - ((GUIWindowRecord)other).depth;
        }

        public void Run()
        {
            GUIUtility.GetControlID(hint, GUIFocusKind.NoFocus);
            current = this;
            GUIClip.Push(rect);
            GUIStyle.drawKeyboardFocus = GUI.focusedWindow == id;
            try
            {
                function(id);
            }
            finally
            {
                GUIStyle.drawKeyboardFocus = true;
                GUIClip.Pop();
                current = null;
            }
        }

        public void RestoreGUIState()
        {
            GUI.color = color;
            GUI.backgroundColor = backgroundColor;
            GUI.contentColor = contentColor;
            GUI.matrix = matrix;
            GUI.skin = skin;
            GUI.enabled = enabled;
        }
    }

    // The windows of one owner, by window ID.
    public sealed class GUIWindowList
    {
        public Hashtable windows = new Hashtable();

        // The list the window operations act on.
        internal static GUIWindowList s_Current;
        // Lists of owners other than 0, by owner instance ID.
        internal static readonly Hashtable s_ByOwner = new Hashtable();

        static GUIWindowList()
        {
            s_Current = new GUIWindowList();
        }

        public static GUIWindowRecord Get(int id)
        {
            GUIWindowRecord record = s_Current.windows[id] as GUIWindowRecord;
            if (record == null)
                Debug.LogError("No window with ID " + id + " is declared");
            return record;
        }
    }

    // A window drag's start, kept per window.
    public sealed class GUIWindowDragState
    {
        public Vector2 dragStartOffset;
        public Rect dragStartRect;
    }

    // The in-game windows: declared by scripts, run and drawn by the window
    // passes, front-most first for input and back to front for drawing.
    public sealed partial class GUI
    {
        static GUIWindowList s_GameWindows;
        internal static int focusedWindow = -1;
        internal static bool windowOrderChanged;

        // The state objects of window drags live beside the drag's own ID.
        const int kDragStateOffset = 100;

        internal static GUIWindowList gameWindows
        {
            get
            {
                if (s_GameWindows == null)
                    s_GameWindows = new GUIWindowList();
                return s_GameWindows;
            }
        }

        // The window whose function runs; -1 outside windows.
        internal static int CurrentWindowID()
        {
            return GUIWindowRecord.current != null ? GUIWindowRecord.current.id : -1;
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, string text)
        {
            return RunWindowControl(id, clientRect, func, GUIControlContent.Temp(text), currentSkin.windowStyle, true);
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, Texture image)
        {
            return RunWindowControl(id, clientRect, func, GUIControlContent.Temp(image), currentSkin.windowStyle, true);
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent content)
        {
            return RunWindowControl(id, clientRect, func, content, currentSkin.windowStyle, true);
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, string text, GUIStyle style)
        {
            return RunWindowControl(id, clientRect, func, GUIControlContent.Temp(text), style, true);
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, Texture image, GUIStyle style)
        {
            return RunWindowControl(id, clientRect, func, GUIControlContent.Temp(image), style, true);
        }

        public static Rect Window(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent title, GUIStyle style)
        {
            return RunWindowControl(id, clientRect, func, title, style, true);
        }

        // Declares the window for this pass; returns its rectangle (the
        // dragged one after a drag).
        internal static Rect RunWindowControl(int id, Rect clientRect, GUIWindowCallback func, GUIControlContent title, GUIStyle style, bool forceRect)
        {
            GUIUtility.CheckInsideGUIPass();
            Hashtable windows = GUIWindowList.s_Current.windows;
            GUIWindowRecord record = windows[id] as GUIWindowRecord;
            if (record == null)
            {
                // A new window starts behind the others.
                record = new GUIWindowRecord(id, windows.Count);
                windows[id] = record;
                windowOrderChanged = true;
            }
            if (!record.moved)
                record.rect = clientRect;
            record.moved = false;
            record.style = style;
            record.title.text = title.text;
            record.title.image = title.image;
            record.title.tooltip = title.tooltip;
            record.function = func;
            record.used = true;
            record.enabled = enabled;
            record.color = s_Color;
            record.backgroundColor = s_BackgroundColor;
            record.matrix = matrix;
            record.skin = currentSkin;
            record.contentColor = s_ContentColor;
            record.forceRect = forceRect;
            return record.rect;
        }

        public static void DragWindow()
        {
            DragWindow(new Rect(0, 0, 10000, 10000));
        }

        // Lets the mouse drag the running window by position (in the
        // window's coordinates).
        public static void DragWindow(Rect position)
        {
            GUIUtility.CheckInsideGUIPass();
            GUIWindowRecord window = GUIWindowRecord.current;
            if (window == null)
            {
                Debug.LogError("DragWindow works only inside a window function");
                return;
            }
            int id = GUIUtility.GetControlID(GUIFocusKind.NoFocus);
            GUIWindowDragState drag = (GUIWindowDragState)GUIUtility.FetchControlState(typeof(GUIWindowDragState), id + kDragStateOffset);
            Event evt = Event.current;
            switch (evt.TypeSeenBy(id))
            {
            case EventType.MouseDown:
                if (position.Contains(evt.mousePosition) && GUIUtility.hotControl == 0)
                {
                    GUIUtility.hotControl = id;
                    evt.Use();
                    Vector3 corner = window.matrix.MultiplyPoint(new Vector3(window.rect.x, window.rect.y, 0));
                    drag.dragStartOffset = GUIClip.GetAbsoluteMousePosition() - new Vector2(corner.x, corner.y);
                    drag.dragStartRect = window.rect;
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    Vector2 at = GUIClip.GetAbsoluteMousePosition() - drag.dragStartOffset;
                    Vector3 topLeft = window.matrix.inverse.MultiplyPoint(new Vector3(at.x, at.y, 0));
                    window.rect = new Rect(topLeft.x, topLeft.y, drag.dragStartRect.width, drag.dragStartRect.height);
                    window.moved = true;
                    evt.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    evt.Use();
                }
                break;
            }
        }

        public static void BringWindowToFront(int windowID)
        {
            GUIWindowRecord record = GUIWindowList.Get(windowID);
            if (record == null)
                return;
            record.depth = -1;
            windowOrderChanged = true;
        }

        public static void BringWindowToBack(int windowID)
        {
            GUIWindowRecord record = GUIWindowList.Get(windowID);
            if (record == null)
                return;
            record.depth = 10000;
            windowOrderChanged = true;
        }

        // Gives the window the focus (and its on look).
        public static void FocusWindow(int windowID)
        {
            GUIUtility.CheckInsideGUIPass();
            focusedWindow = windowID;
        }

        public static void UnfocusWindow()
        {
            GUIUtility.CheckInsideGUIPass();
            focusedWindow = -1;
        }

        // The current list's windows, front-most first.
        internal static List<GUIWindowRecord> SortedWindows()
        {
            if (GUIWindowList.s_Current.windows.Count == 0)
                return s_NoWindows;
            List<GUIWindowRecord> sorted = new List<GUIWindowRecord>(GUIWindowList.s_Current.windows.Count);
            foreach (DictionaryEntry entry in GUIWindowList.s_Current.windows)
                sorted.Add((GUIWindowRecord)entry.Value);
            sorted.Sort(CompareDepths);
            return sorted;
        }

        static int CompareDepths(GUIWindowRecord a, GUIWindowRecord b)
        {
            int order = a.CompareTo(b);
            // Equal depths keep a stable order by ID.
            return order != 0 ? order : a.id - b.id;
        }

        internal static GUIWindowRecord WindowAtMouse()
        {
            List<GUIWindowRecord> sorted = SortedWindows();
            for (int i = 0; i < sorted.Count; ++i)
            {
                GUIWindowRecord record = sorted[i];
                matrix = record.matrix;
                if (record.rect.Contains(Event.current.mousePosition))
                    return record;
            }
            return null;
        }

        // Where the window passes save the current layout cache; they do not
        // nest, and a steady frame allocates nothing.
        static readonly GUILayoutRecord s_BeginWindowsLayout = new GUILayoutRecord(true);
        static readonly GUILayoutRecord s_WindowPassLayout = new GUILayoutRecord(true);
        static readonly List<GUIWindowRecord> s_NoWindows = new List<GUIWindowRecord>();

        static void SaveLayout(GUILayoutRecord into)
        {
            into.CopyFrom(GUILayoutState.current);
        }

        // Called by the engine before a behaviour's GUI pass: the focused
        // window (or the one under the mouse) takes the event first.
        internal static void BeginWindows(Event evt, int skinMode, IDList ids, int ownerInstanceID)
        {
            GUILayoutRecord savedLayout = s_BeginWindowsLayout;
            SaveLayout(savedLayout);
            if (ownerInstanceID == 0)
                GUIWindowList.s_Current = gameWindows;
            else
            {
                GUIWindowList list = GUIWindowList.s_ByOwner[ownerInstanceID] as GUIWindowList;
                if (list == null)
                {
                    list = new GUIWindowList();
                    GUIWindowList.s_ByOwner[ownerInstanceID] = list;
                }
                GUIWindowList.s_Current = list;
            }
            Matrix4x4 savedMatrix = matrix;
            GUIWindowRecord run = null;
            Event current = Event.current;
            EventType type = current.type;
            try
            {
                switch (type)
                {
                case EventType.MouseDown:
                {
                    focusedWindow = -1;
                    List<GUIWindowRecord> sorted = SortedWindows();
                    bool hit = false;
                    for (int i = 0; i < sorted.Count; ++i)
                    {
                        GUIWindowRecord record = sorted[i];
                        matrix = record.matrix;
                        if (record.rect.Contains(current.mousePosition))
                        {
                            focusedWindow = record.id;
                            record.depth = -1;
                            hit = true;
                            break;
                        }
                    }
                    if (hit || windowOrderChanged)
                    {
                        sorted = SortedWindows();
                        for (int i = 0; i < sorted.Count; ++i)
                            sorted[i].depth = i;
                        windowOrderChanged = false;
                    }
                    run = GUIWindowList.s_Current.windows[focusedWindow] as GUIWindowRecord;
                    break;
                }
                case EventType.MouseUp:
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == 0)
                        run = WindowAtMouse();
                    else
                        run = GUIWindowList.s_Current.windows[focusedWindow] as GUIWindowRecord;
                    break;
                case EventType.DragUpdate:
                case EventType.DragPerform:
                case (EventType)15:
                    run = WindowAtMouse();
                    break;
                case EventType.Layout:
                    foreach (DictionaryEntry entry in GUIWindowList.s_Current.windows)
                        ((GUIWindowRecord)entry.Value).used = false;
                    break;
                case EventType.Repaint:
                    return;
                default:
                    run = GUIWindowList.s_Current.windows[focusedWindow] as GUIWindowRecord;
                    break;
                }
                if (run != null)
                {
                    run.RestoreGUIState();
                    IDList previous = GUIUtility.currentIDList;
                    bool layout = current.type == EventType.Layout;
                    GUIUtility.UseIDList(ids, run.id, true, layout, true);
                    try
                    {
                        run.Run();
                    }
                    finally
                    {
                        GUIUtility.UseIDList(previous, 0, false, layout, false);
                    }
                    GUIUtility.SetDidGUIWindowsEatLastEvent(true);
                }
            }
            finally
            {
                matrix = savedMatrix;
                GUILayoutState.current.CopyFrom(savedLayout);
            }
        }

        internal static void EndWindows(IDList ids)
        {
            WindowPass(ids);
        }

        // Lays the windows out in the Layout event and runs and draws them
        // back to front in the Repaint event.
        internal static void WindowPass(IDList ids)
        {
            GUILayoutRecord savedLayout = s_WindowPassLayout;
            SaveLayout(savedLayout);
            IDList savedIDs = GUIUtility.currentIDList;
            ResetState();
            Event evt = Event.current;
            try
            {
                if (evt.type == EventType.Layout && GUIWindowList.s_Current.windows.Count != 0)
                {
                    Hashtable kept = new Hashtable();
                    foreach (DictionaryEntry entry in GUIWindowList.s_Current.windows)
                    {
                        GUIWindowRecord record = (GUIWindowRecord)entry.Value;
                        if (!record.used)
                            continue;
                        GUILayoutConstraint[] options = record.forceRect
                                                            ? new[] { GUILayoutOptions.FixedWidth(record.rect.width), GUILayoutOptions.FixedHeight(record.rect.height) }
                                                            : null;
                        GUILayoutState.BeginWindow(record.id, record.style, options);
                        record.RestoreGUIState();
                        GUIUtility.UseIDList(ids, record.id, true, true, true);
                        record.Run();
                        GUILayoutState.ArrangeRootBlock();
                        kept[record.id] = record;
                    }
                    GUIUtility.UseIDList(savedIDs, 0, false, true, false);
                    // Windows not declared in this pass are forgotten.
                    GUIWindowList.s_Current.windows = kept;
                }
                else if (evt.type == EventType.Repaint)
                {
                    List<GUIWindowRecord> sorted = SortedWindows();
                    for (int i = sorted.Count - 1; i >= 0; --i)
                    {
                        GUIWindowRecord record = sorted[i];
                        record.RestoreGUIState();
                        bool inside = record.rect.Contains(evt.mousePosition);
                        if (record.style != GUIStyle.blank)
                            record.style.Draw(record.rect, record.title, inside, false, record.id == focusedWindow, false);
                        if (inside)
                            GUIUtility.mouseUsed = true;
                        GUIUtility.UseIDList(ids, record.id, true, false, true);
                        record.Run();
                    }
                    GUIUtility.UseIDList(savedIDs, 0, false, false, false);
                }
            }
            finally
            {
                GUILayoutState.current.CopyFrom(savedLayout);
            }
        }
    }
}
