using QuarnEngine;

public delegate void SwipeHandler(InputSwipe.Swipe swipe);

// Follows up to five touches from their Down and tells subscribers when one
// has travelled far enough to be a swipe: on every movement report from then
// on, and once when it lifts. Subscribers get the slot itself, which later
// touches reuse: copy what you keep.
public class InputSwipe : MonoBehaviour
{
    const int kSlotCount = 5;

    public class Swipe
    {
        // The touch the slot follows; -1 when the slot is free.
        public int TouchId = -1;
        // Screen pixels.
        public Vector2 StartPosition;
        public Vector2 Position;
        public Vector2 Delta;
        public float Length;
        // Engine time in seconds.
        public float StartTime;
        public float Time;
        public float Duration;
        // Pixels per second; 0 while the swipe has lasted 0.001 s or less.
        public float Speed;
        // A subscriber sets it to hear no more of this swipe.
        public bool Handled;
        // Set once the swipe passed MinSwipeLength; kept until the slot is taken again.
        public bool IsSwipe;
    }

    public event SwipeHandler SwipeEnded;
    public event SwipeHandler SwipeMoved;

    // Pixels from the start a touch must exceed to count as a swipe.
    public float MinSwipeLength = 5.0f;

    Swipe[] m_Slots;

    void OnEnable()
    {
        m_Slots = new Swipe[kSlotCount];
        for (int i = 0; i < m_Slots.Length; i++)
            m_Slots[i] = new Swipe();
        InputController.Instance.AddHandler(OnInput, transform.position.z);
    }

    void OnDisable()
    {
        InputController.Instance.RemoveHandler(OnInput);
    }

    // Never consumes a Down or an Up; consumes the movement of a swipe.
    public bool OnInput(InputEvent kind, Vector2 position)
    {
        int touchId = InputController.Instance.CurrentEvent.TouchId;
        switch (kind)
        {
            case InputEvent.Down:
            {
                // A handler in front may have consumed this identifier's Up:
                // its slot would otherwise stay taken and measure the next
                // touch of the same identifier from a stale start.
                FreeSlots(touchId);
                Swipe slot = TakeSlot(touchId);
                if (slot != null)
                {
                    slot.StartPosition = position;
                    slot.StartTime = QuarnEngine.Time.time;
                    slot.IsSwipe = false;
                }
                return false;
            }
            case InputEvent.Held:
            {
                Swipe slot = FindSlot(touchId);
                if (slot == null)
                    return false;
                Measure(slot, position);
                if (slot.IsSwipe && !slot.Handled && SwipeMoved != null)
                    SwipeMoved(slot);
                return slot.IsSwipe;
            }
            case InputEvent.Up:
            {
                Swipe slot = FindSlot(touchId);
                if (slot == null)
                    return false;
                Measure(slot, position);
                if (slot.IsSwipe && !slot.Handled && SwipeEnded != null)
                    SwipeEnded(slot);
                FreeSlots(touchId);
                return false;
            }
            default:
                return false;
        }
    }

    void Measure(Swipe slot, Vector2 position)
    {
        slot.Position = position;
        slot.Delta = slot.Position - slot.StartPosition;
        slot.Length = slot.Delta.magnitude;
        slot.Time = QuarnEngine.Time.time;
        if (slot.Length > MinSwipeLength)
            slot.IsSwipe = true;
        slot.Duration = slot.Time - slot.StartTime;
        slot.Speed = slot.Duration > 0.001f ? slot.Length / slot.Duration : 0.0f;
    }

    // The first free slot, now following touchId; null when all are in use.
    Swipe TakeSlot(int touchId)
    {
        for (int i = 0; i < m_Slots.Length; i++)
        {
            if (m_Slots[i].TouchId == -1)
            {
                m_Slots[i].TouchId = touchId;
                m_Slots[i].Handled = false;
                return m_Slots[i];
            }
        }
        return null;
    }

    Swipe FindSlot(int touchId)
    {
        for (int i = 0; i < m_Slots.Length; i++)
        {
            if (m_Slots[i].TouchId == touchId)
                return m_Slots[i];
        }
        return null;
    }

    void FreeSlots(int touchId)
    {
        for (int i = 0; i < m_Slots.Length; i++)
        {
            if (m_Slots[i].TouchId == touchId)
                m_Slots[i].TouchId = -1;
        }
    }
}
