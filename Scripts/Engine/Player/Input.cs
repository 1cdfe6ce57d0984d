using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // Numbered as the platform's touch phases.
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }

    // Numbered as the device's orientations.
    public enum DeviceOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        FaceUp = 5,
        FaceDown = 6,
    }

    // One finger on the screen during this frame; laid out as the native Touch.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        int m_FingerId;
        Vector2 m_Position;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        TouchPhase m_Phase;

        // The touch's slot, 0 to 15: a later touch may reuse it.
        public int fingerId { get { return m_FingerId; } }
        // Pixels from the bottom left of the screen.
        public Vector2 position { get { return m_Position; } }
        // Movement during this frame, in pixels.
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        // Seconds between this touch's events during this frame.
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }
    }

    // Keys, mouse buttons, touches and the device orientation.
    public sealed partial class Input
    {
        Input()
        {
        }

        // The engine's key state (ScriptKeyState in InputManager.h), read in
        // place: menus ask for any key every frame, and a call into the
        // engine costs many times the read. The input manager that wrote it
        // is its owner; when another (or none) sits in the table, that one
        // writes it first.
        [StructLayout(LayoutKind.Sequential)]
        unsafe struct KeyState
        {
            public void* owner;
            public int anyKey;
        }

        // Pointers, not IntPtr: its comparison and conversion are calls.
        static readonly unsafe KeyState* s_KeyState = (KeyState*)GetScriptKeyState();
        static readonly unsafe void** s_ManagerSlot = (void**)GetInputManagerSlot();

        // Any key or mouse button held or gone down this frame.
        public static unsafe bool anyKey
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                KeyState* state = s_KeyState;
                if (state->owner != *s_ManagerSlot)
                    RefreshScriptKeyState();
                return state->anyKey != 0;
            }
        }

        // Held, or went down this frame.
        public static bool GetKey(KeyCode key)
        {
            return GetKeyInt((int)key);
        }

        // Went down this frame.
        public static bool GetKeyDown(KeyCode key)
        {
            return GetKeyDownInt((int)key);
        }
    }
}
