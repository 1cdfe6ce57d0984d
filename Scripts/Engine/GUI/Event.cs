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
        Ignore = 11,
        Used = 12,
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
        System.IntPtr m_CommandName;
#pragma warning restore 0169, 0414, 0649

        static Event s_Current;

        public Event()
        {
            m_Type = (int)EventType.Ignore;
        }

        // The event of the running GUI pass; null outside a pass.
        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value; }
        }

        public EventType type
        {
            get { return (EventType)m_Type; }
            set { m_Type = (int)value; }
        }

        public Vector2 mousePosition
        {
            get { return m_MousePosition; }
            set { m_MousePosition = value; }
        }

        public Vector2 delta
        {
            get { return m_Delta; }
            set { m_Delta = value; }
        }

        public int button { get { return m_Button; } }
        public int modifiers { get { return m_Modifiers; } set { m_Modifiers = value; } }
        public bool shift { get { return (m_Modifiers & 1) != 0; } }
        public float pressure { get { return m_Pressure; } }
        public int clickCount { get { return m_ClickCount; } }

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

        // Marks the event consumed: later controls and behaviours see Used.
        public void Use()
        {
            m_Type = (int)EventType.Used;
        }
    }
}
