using System.Collections.Generic;
using QuarnEngine;

// The kinds of input event; the mouse acts as one more touch.
public enum InputEvent
{
    // A touch began; mouse button 0 went down this frame.
    Down = 0,
    // A touch moved or stayed; mouse button 0 is held.
    Held = 1,
    // A touch ended or was cancelled; mouse button 0 went up this frame.
    Up = 2,
    // Never dispatched: the controller's current event when none is offered.
    None = 3,
}

// A handler returns true when it consumes the event: later handlers do not
// receive it.
public delegate bool InputCallback(InputEvent kind, Vector2 position);

// Turns the engine's touches and mouse into input events once per frame and
// offers each event to the registered handlers in ascending priority,
// stopping at the first that consumes it. Main thread only.
public class InputController
{
    public const int MouseTouchId = 100;
    const int kMaxEventsPerPoll = 10;

    public struct InputEventData
    {
        public InputEvent Kind;
        // Screen pixels, as the engine reports touches and the mouse.
        public Vector2 Position;
        // The engine's finger id, MouseTouchId for the mouse, -1 when empty.
        public int TouchId;

        public InputEventData(InputEvent kind, Vector2 position, int touchId)
        {
            Kind = kind;
            Position = position;
            TouchId = touchId;
        }
    }

    public class InputHandler
    {
        public InputCallback Callback;
        public float Priority;
    }

    static InputController s_Instance;

    // Nothing in the game clears it; a cleared switch stops polling.
    public static bool InputEnabled = true;

    readonly List<InputHandler> m_Handlers = new List<InputHandler>();
    readonly InputEventData[] m_Events = new InputEventData[kMaxEventsPerPoll];
    int m_EventCount;
    bool m_Consumed;
    InputEventData m_CurrentEvent = Empty;
    int m_PollCount;

    static readonly InputEventData Empty = new InputEventData(InputEvent.None, Vector2.zero, -1);

    public static InputController Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new InputController();
            return s_Instance;
        }
    }

    // The event being offered, read by handlers for its touch id; empty
    // outside a handler call.
    public InputEventData CurrentEvent
    {
        get { return m_CurrentEvent; }
    }

    // Whether the last handler called consumed its event.
    public bool Consumed
    {
        get { return m_Consumed; }
    }

    // Grows by one at the start of every poll, so handlers can cache per-poll work.
    public int PollCount
    {
        get { return m_PollCount; }
    }

    public static int TouchCount
    {
        get { return Input.touchCount; }
    }

    // No duplicate check: a callback added twice is offered events twice.
    public void AddHandler(InputCallback handler, float priority)
    {
        InputDriver.EnsureDriver();
        InputHandler entry = new InputHandler();
        entry.Callback = handler;
        entry.Priority = priority;
        m_Handlers.Add(entry);
        // Stable, so handlers of equal priority keep the order they were added in.
        InsertionSort(m_Handlers);
    }

    // Removes the first registration of an equal delegate (same target, same method).
    public void RemoveHandler(InputCallback handler)
    {
        for (int i = 0; i < m_Handlers.Count; i++)
        {
            if (m_Handlers[i].Callback == handler)
            {
                m_Handlers.RemoveAt(i);
                return;
            }
        }
    }

    public static int CompareHandlers(InputHandler a, InputHandler b)
    {
        return a.Priority.CompareTo(b.Priority);
    }

    static void InsertionSort(List<InputHandler> handlers)
    {
        for (int i = 1; i < handlers.Count; i++)
        {
            InputHandler moving = handlers[i];
            int j = i - 1;
            while (j >= 0 && CompareHandlers(handlers[j], moving) > 0)
            {
                handlers[j + 1] = handlers[j];
                j--;
            }
            handlers[j + 1] = moving;
        }
    }

    // One polling pass: gathers this frame's events and offers them. Allocates nothing.
    public void Poll()
    {
        if (!InputEnabled)
            return;
        m_PollCount++;
        m_EventCount = 0;
        if (Input.touchCount > 0)
        {
            // The count is asked again at every step; touches beyond the
            // buffer are not read at all this poll.
            for (int i = 0; i < Input.touchCount && m_EventCount < m_Events.Length; i++)
            {
                Touch touch = Input.GetTouch(i);
                m_Events[m_EventCount++] = new InputEventData(KindOfPhase(touch.phase), touch.position, touch.fingerId);
            }
        }
        else
        {
            Vector3 mouse = Input.mousePosition;
            Vector2 position = new Vector2(mouse.x, mouse.y);
            if (Input.GetMouseButtonDown(0))
                m_Events[m_EventCount++] = new InputEventData(InputEvent.Down, position, MouseTouchId);
            else if (Input.GetMouseButton(0))
                m_Events[m_EventCount++] = new InputEventData(InputEvent.Held, position, MouseTouchId);
            else if (Input.GetMouseButtonUp(0))
                m_Events[m_EventCount++] = new InputEventData(InputEvent.Up, position, MouseTouchId);
        }
        Dispatch();
    }

    // A poll of the given events instead of the engine's, for tests and
    // benchmarks; beyond the tenth they are dropped as touches are.
    internal void PollEvents(InputEventData[] events)
    {
        if (!InputEnabled)
            return;
        m_PollCount++;
        m_EventCount = 0;
        for (int i = 0; i < events.Length && m_EventCount < m_Events.Length; i++)
            m_Events[m_EventCount++] = events[i];
        Dispatch();
    }

    static InputEvent KindOfPhase(TouchPhase phase)
    {
        switch (phase)
        {
            case TouchPhase.Began: return InputEvent.Down;
            case TouchPhase.Moved:
            case TouchPhase.Stationary: return InputEvent.Held;
            default: return InputEvent.Up;
        }
    }

    // The handler list is re-read at every step, so a handler removed during
    // dispatch shifts the ones after it, and one added takes its sorted place.
    void Dispatch()
    {
        m_Consumed = false;
        for (int e = 0; e < m_EventCount; e++)
        {
            for (int h = 0; h < m_Handlers.Count; h++)
            {
                m_CurrentEvent = m_Events[e];
                m_Consumed = m_Handlers[h].Callback(m_Events[e].Kind, m_Events[e].Position);
                m_CurrentEvent = Empty;
                if (m_Consumed)
                    break;
            }
        }
    }

    // Forgets every handler, for tests that start from nothing.
    internal void ClearHandlers()
    {
        m_Handlers.Clear();
    }
}

// Makes the input controller poll once per frame; created by the first
// AddHandler, and again when it was destroyed (with its level, say).
public class InputDriver : MonoBehaviour
{
    static InputDriver s_Driver;

    public static void EnsureDriver()
    {
        if (s_Driver != null)
            return;
        GameObject go = new GameObject("InputDriver");
        s_Driver = go.AddComponent<InputDriver>();
    }

    void Update()
    {
        PumpInput();
    }

    public void PumpInput()
    {
        InputController.Instance.Poll();
    }
}
