using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // The kinds of GUI and input events.
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdate = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
    }

    // The modifier bits of an event; other bits are carried unchanged.
    [Flags]
    public enum EventModifierFlags
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        FunctionKey = 64,
    }

    // One GUI or input event. Its fields are, in this order, those of the
    // native event record: the engine fills a new Event by copying the record
    // into the fields, and the native clip stack rewrites the mouse position
    // and delta in place. The command name stays native.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Event
    {
#pragma warning disable 0169, 0414, 0649
        int m_Type;
        Vector2 m_MousePosition;
        Vector2 m_Delta;
        int m_Button;
        int m_Modifiers;
        float m_Pressure;
        int m_ClickCount;
        char m_Character;
        short m_KeyCode;
        IntPtr m_CommandName;
#pragma warning restore 0169, 0414, 0649

        static Event s_Current;

        // The fields above the command name, as the native record has them.
        [StructLayout(LayoutKind.Sequential)]
        struct MirroredFields
        {
#pragma warning disable 0169
            int type;
            Vector2 mousePosition;
            Vector2 delta;
            int button;
            int modifiers;
            float pressure;
            int clickCount;
            char character;
            short keyCode;
#pragma warning restore 0169
        }

        // A new Event holding a copy of the native record at native: made
        // here, an Event costs the runtime's inline allocation, not a call
        // into its allocator from the engine.
        internal static unsafe Event FromNative(IntPtr native)
        {
            Event evt = new Event();
            fixed (int* fields = &evt.m_Type)
                *(MirroredFields*)fields = *(MirroredFields*)native;
            return evt;
        }
        static Dictionary<string, int> s_KeyNames;

        // Every field zero: a mouse down at the origin.
        public Event()
        {
        }

        // The event of the running GUI pass; null outside a pass.
        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value; }
        }

        public EventType unfilteredType
        {
            get { return (EventType)m_Type; }
            set { m_Type = (int)value; }
        }

        // The type controls see: the current event reads Ignore while the GUI
        // is disabled, and presses and releases outside the innermost clip
        // read Ignore too.
        public EventType type
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                EventType stored = (EventType)m_Type;
                if (this != s_Current)
                    return stored;
                if (!GUI.enabled)
                    return stored == EventType.Repaint || stored == EventType.Layout || stored == EventType.Used ? stored : EventType.Ignore;
                // Every control reads the type: the engine is asked about the
                // mouse only for the types the clip can hide.
                switch (stored)
                {
                case EventType.MouseDown:
                case EventType.MouseUp:
                case EventType.DragUpdate:
                case EventType.DragPerform:
                    return GUIClip.enabled ? stored : EventType.Ignore;
                default:
                    return stored;
                }
            }
        }

        // The type as the control with that ID sees it: while a control holds
        // the mouse, mouse events outside the clip reach only that control,
        // and key and scroll events also the keyboard control.
        public EventType TypeSeenBy(int controlID)
        {
            int hot = GUIUtility.hotControl;
            if (hot == 0)
                return type;
            EventType stored = (EventType)m_Type;
            switch (stored)
            {
            case EventType.MouseDown:
            case EventType.MouseUp:
            case EventType.MouseMove:
            case EventType.MouseDrag:
                if (!GUI.enabled)
                    return EventType.Ignore;
                if (GUIClip.enabled || controlID == hot)
                    return stored;
                return EventType.Ignore;
            case EventType.KeyDown:
            case EventType.KeyUp:
            case EventType.ScrollWheel:
                if (!GUI.enabled)
                    return EventType.Ignore;
                if (GUIClip.enabled || controlID == hot || controlID == GUIUtility.keyboardControl)
                    return stored;
                return EventType.Ignore;
            default:
                return stored;
            }
        }

        public Vector2 mousePosition
        {
            get { return m_MousePosition; }
        }

        public Vector2 delta
        {
            get { return m_Delta; }
        }

        public EventModifierFlags modifiers
        {
            get { return (EventModifierFlags)m_Modifiers; }
            set { m_Modifiers = (int)value; }
        }

        public bool shift
        {
            get { return (m_Modifiers & (int)EventModifierFlags.Shift) != 0; }
        }

        public char character
        {
            get { return m_Character; }
            set { m_Character = value; }
        }

        public KeyCode keyCode
        {
            get { return (KeyCode)m_KeyCode; }
            set { m_KeyCode = (short)value; }
        }

        public bool isKey
        {
            get
            {
                EventType t = type;
                return t == EventType.KeyDown || t == EventType.KeyUp;
            }
        }

        public bool isMouse
        {
            get
            {
                EventType t = type;
                return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove || t == EventType.MouseDrag;
            }
        }

        // Marks the event consumed: later controls and behaviours see Used.
        public void Use()
        {
            m_Type = (int)EventType.Used;
        }

        // The names of the special keys, by case of the table in ParseKey.
        static readonly string[] s_KeyNameTexts = {
            "[0", "[1", "[2", "[3", "[4", "[5", "[6", "[7", "[8", "[9",
            "[.", "[/", "[-", "[+", "[=", "equals", "[enter",
            "up", "down", "left", "right", "insert", "home", "end", "pgdown", "page up", "pgup", "page down",
            "backspace", "delete", "tab",
            "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13", "f14", "f15",
            "escape", "return", "space",
        };

        // A key-down event from modifier prefixes ("&" Alt, "^" Control,
        // "%" Command, "#" Shift) and a key name: a special key, one
        // character, or a KeyCode member.
        public static Event ParseKeyString(string key)
        {
            Event evt = new Event();
            evt.m_Type = (int)EventType.KeyDown;
            if (string.IsNullOrEmpty(key))
                return evt;
            int start = 0;
            for (; start < key.Length; ++start)
            {
                char c = key[start];
                if (c == '&')
                    evt.m_Modifiers |= (int)EventModifierFlags.Alt;
                else if (c == '^')
                    evt.m_Modifiers |= (int)EventModifierFlags.Control;
                else if (c == '%')
                    evt.m_Modifiers |= (int)EventModifierFlags.Command;
                else if (c == '#')
                    evt.m_Modifiers |= (int)EventModifierFlags.Shift;
                else
                    break;
            }
            string name = key.Substring(start).ToLowerInvariant();
            if (s_KeyNames == null)
            {
                s_KeyNames = new Dictionary<string, int>(49);
                for (int i = 0; i < s_KeyNameTexts.Length; ++i)
                    s_KeyNames[s_KeyNameTexts[i]] = i;
            }
            int number;
            if (s_KeyNames.TryGetValue(name, out number))
            {
                ApplyKeyCase(evt, number);
                return evt;
            }
            if (name.Length == 1)
            {
                evt.m_Character = name[0];
                evt.m_KeyCode = (short)name[0];
                if (evt.m_Modifiers != 0)
                    evt.m_Character = '\0';
                return evt;
            }
            try
            {
                evt.keyCode = (KeyCode)Enum.Parse(typeof(KeyCode), name, true);
            }
            catch (ArgumentException)
            {
                Debug.LogError("Unable to find key name that matches '" + key + "'");
            }
            return evt;
        }

        static void ApplyKeyCase(Event evt, int number)
        {
            const int functionKey = (int)EventModifierFlags.FunctionKey;
            if (number <= 9)
            {
                evt.Set(256 + number, (char)('0' + number));
                return;
            }
            if (number >= 31 && number <= 45)
            {
                evt.Set(282 + number - 31, '\0');
                evt.m_Modifiers |= functionKey;
                return;
            }
            switch (number)
            {
            case 10: evt.Set(266, '.'); break;
            case 11: evt.Set(267, '/'); break;
            case 12: evt.Set(269, '-'); break;
            case 13: evt.Set(270, '+'); break;
            case 14:
            case 15: evt.Set(272, '='); break;
            case 16: evt.Set(271, '\n'); break;
            case 17: evt.Set(273, '\0'); evt.m_Modifiers |= functionKey; break;
            case 18: evt.Set(274, '\0'); evt.m_Modifiers |= functionKey; break;
            case 19: evt.Set(276, '\0'); evt.m_Modifiers |= functionKey; break;
            case 20: evt.Set(275, '\0'); evt.m_Modifiers |= functionKey; break;
            case 21: evt.Set(277, '\0'); evt.m_Modifiers |= functionKey; break;
            case 22: evt.Set(278, '\0'); evt.m_Modifiers |= functionKey; break;
            case 23: evt.Set(279, '\0'); evt.m_Modifiers |= functionKey; break;
            case 24:
            case 27: evt.Set(281, '\0'); evt.m_Modifiers |= functionKey; break;
            case 25:
            case 26: evt.Set(280, '\0'); evt.m_Modifiers |= functionKey; break;
            case 28: evt.Set(8, '\0'); evt.m_Modifiers |= functionKey; break;
            case 29: evt.Set(127, '\0'); evt.m_Modifiers |= functionKey; break;
            case 30: evt.Set(9, '\0'); break;
            case 46: evt.Set(27, '\0'); break;
            case 47: evt.Set(13, '\n'); evt.m_Modifiers &= ~functionKey; break;
            case 48: evt.Set(32, ' '); evt.m_Modifiers &= ~functionKey; break;
            }
        }

        void Set(int keyCode, char character)
        {
            m_KeyCode = (short)keyCode;
            m_Character = character;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (m_Character == '\0')
                    return string.Format("Event:{0}   Modifiers:{1}   KeyCode:{2}", type, modifiers, keyCode);
                return string.Format("Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}", type, (int)m_Character, modifiers, keyCode);
            }
            if (isMouse)
                return string.Format("Event:{0}   Position:{1} Modifiers:{2}", type, m_MousePosition, modifiers);
            return type.ToString();
        }

        public override int GetHashCode()
        {
            int hash = 1;
            if (isKey)
                hash = (ushort)m_KeyCode;
            if (isMouse)
                hash = m_MousePosition.GetHashCode();
            return hash * 37 | m_Modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            if (obj.GetType() != GetType())
                return false;
            Event other = (Event)obj;
            if (type != other.type || m_Modifiers != other.m_Modifiers)
                return false;
            if (isKey)
                return m_KeyCode == other.m_KeyCode;
            if (isMouse)
                return m_MousePosition == other.m_MousePosition;
            return false;
        }
    }
}
