/*
 * Keeps a fixed table of touch slots that touch callbacks write and a once-per-frame step ages,
 * and derives mouse input from it. ProcessTouches stamps the slots it updates with the open frame,
 * gInputFrame. UpdateTouchPhases settles the slots without an event and advances the number, so
 * readers look for the stamp gInputFrame - 1. It then runs the mouse emulation, which sets the
 * input manager's state first and reads it back to queue GUI events. Acceleration samples are
 * grouped by the same frame number, and InputInitialize must run first because frame 0 means not
 * started.
 */
#include "Runtime/Input/TouchInput.h"

#include "Platform/App/Screen.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/LogAssert.h"


namespace
{
// ProcessTouches casts the platform's phase straight to these numbers, so they must agree with it.
// Since kBegan is 0, a pendingPhase of 0 cannot mean a pending begin; it means nothing is pending,
// and only the two end phases are ever stored there.
enum
{
    kBegan = 0,
    kMoved = 1,
    kStationary = 2,
    kEnded = 3,
    kCancelled = 4,
};

TouchSlot gTouches[kMaxTouchCount];
uint32_t gInputFrame = 0;
float gScreenScale = 1.0f;

// Mouse emulation.
int gPreviousTouchesDown = 0;
// Mean position of the touches when the mouse was last moved; the next mouse delta is measured
// from it.
Vector2f gLastMeanPosition;
// Button states last reported to the GUI. There are two, although the emulation sets three
// buttons, because only the first two produce GUI events.
bool gLastMouseButtonHeld[2] = { false, false };

// Acceleration.
std::vector<AccelerationEvent> gAccelerationEvents;
Vector3f gLastAcceleration;
// Not above 0 means there is no earlier sample to measure an interval from.
double gLastAccelerationTime = -1.0;
uint32_t gLastAccelerationFrame = 0;

bool IsFinished(int phase)
{
    return phase == kEnded || phase == kCancelled;
}

// A slot updated in frame 7 becomes visible once ageing has moved gInputFrame to 8. The owner
// check matters as well: in frame 1 a free slot's stamp of 0 equals gInputFrame - 1 and would
// otherwise count as a touch.
bool IsTouchOfCurrentFrame(const TouchSlot& slot)
{
    return slot.platformTouch != 0 && slot.frameStamp == gInputFrame - 1;
}

void ResetTouchState()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchSlot& slot = gTouches[i];
        slot = TouchSlot();
        // The finger id is the slot's index and is set only here; later touches in the slot
        // inherit it.
        slot.touch.fingerId = i;
        slot.touch.phase = kCancelled;
    }
}

// A slot starts over for a touch in phase.
void ResetSlot(TouchSlot& slot, int phase)
{
    // Owner, finger id, position and stamps are left to the caller. The deltas have to be zeroed
    // because ProcessTouches adds to them.
    slot.touch.tapCount = 0;
    slot.touch.positionDelta = Vector2f();
    slot.touch.timeDelta = 0.0f;
    slot.touch.phase = phase;
    slot.pendingPhase = 0;
}

// The slot that takes touch: the live one that holds it, else the first free
// one (now holding it), else null. At most one live slot holds a touch, so
// the search may start anywhere; it starts after the slot found last, as the
// platform tends to list touches in the order they took their slots.
TouchSlot* ChooseSlot(uint64_t touch, uint32_t frame, int& hint)
{
    for (int n = 0; n < kMaxTouchCount; ++n)
    {
        const int index = (hint + n) % kMaxTouchCount;
        TouchSlot& slot = gTouches[index];
        if (slot.platformTouch != touch)
            continue;
        // An identifier can come back while an ended touch still occupies its slot, and the new
        // touch must not continue the old one. For a slot from an earlier frame only the pending
        // end is checked, as ProcessTouches has already freed those whose own phase was finished.
        // A slot of this frame can be finished either way.
        const bool live = slot.frameStamp < frame ? !IsFinished(slot.pendingPhase)
                                                  : !IsFinished(slot.touch.phase) && !IsFinished(slot.pendingPhase);
        if (live)
        {
            hint = index + 1;
            return &slot;
        }
    }
    for (TouchSlot& slot : gTouches)
    {
        if (slot.platformTouch == 0)
        {
            // The stamp of the previous owner stays. It is older than the open frame, so
            // ProcessTouches treats the event as the slot's first in this frame and resets the
            // slot.
            slot.platformTouch = touch;
            return &slot;
        }
    }
    // All slots are owned; the caller drops the event.
    return nullptr;
}

// Window pixels to screen positions, from the screen manager's size and
// orientation, read once per batch of touches.
struct ScreenTransform
{
    ScreenTransform()
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            present = true;
            width = static_cast<float>(screen->GetWidth());
            height = static_cast<float>(screen->GetHeight());
            orientation = screen->GetScreenOrientation();
        }
    }

    // On a 320 by 480 portrait screen, (10, 20) becomes (10, 460). On a 480 by 320 screen,
    // landscape left gives (20, 10) and the default branch (460, 310). That branch takes every
    // orientation not listed, not just one.
    Vector2f Apply(float x, float y) const
    {
        if (!present)
            return Vector2f(x, y);
        switch (orientation)
        {
        case kPortrait:
            return Vector2f(x, height - y);
        case kPortraitUpsideDown:
            return Vector2f(width - x, y);
        case kLandscapeLeft:
            return Vector2f(y, x);
        default:
            return Vector2f(width - y, height - x);
        }
    }

    bool present = false;
    float width = 0.0f;
    float height = 0.0f;
    int orientation = kPortrait;
};

// The identifiers of a set of touches, gathered once for the stale check.
class TouchIds
{
public:
    explicit TouchIds(TouchSet touches) : m_Touches(touches)
    {
        // More identifiers than this would overrun m_Ids. Such a set stays ungathered, and
        // Contains walks it afresh for each question.
        if (touches.size() > kGathered)
            return;
        // A null entry becomes 0, which no question matches, because the caller skips slots
        // without an owner.
        for (const PlatformTouch* touch : touches)
            m_Ids[m_Count++] = touch != nullptr ? touch->GetId() : 0;
    }

    // Looks on from the last one found: asked in slot order, a set in the
    // same order is one step per question.
    bool Contains(uint64_t id)
    {
        if (m_Touches.size() > kGathered)
        {
            for (const PlatformTouch* touch : m_Touches)
            {
                if (touch != nullptr && touch->GetId() == id)
                    return true;
            }
            return false;
        }
        for (size_t n = 0; n < m_Count; ++n)
        {
            // Wraps around without a division: with three identifiers and m_Next at 2, the order
            // is 2, 0, 1. An empty set never enters the loop and contains nothing.
            const size_t index = m_Next + n < m_Count ? m_Next + n : m_Next + n - m_Count;
            if (m_Ids[index] == id)
            {
                m_Next = index + 1 < m_Count ? index + 1 : 0;
                return true;
            }
        }
        return false;
    }

private:
    static constexpr size_t kGathered = 32;
    TouchSet m_Touches;
    uint64_t m_Ids[kGathered];
    size_t m_Count = 0;
    size_t m_Next = 0;
};
} // namespace

void InputInitialize()
{
    // Starting at 1 makes the stamp 0 of a fresh slot older than the open frame.
    gInputFrame = 1;
    ResetTouchState();
    ResetAccelerationState();
    // A sample of an earlier run of the input is no previous sample: the
    // first interval of this run would measure to it (and be negative when
    // the clock started again).
    gLastAccelerationTime = -1.0;
    gLastAccelerationFrame = 0;
    gPreviousTouchesDown = 0;
    gLastMeanPosition = Vector2f();
    gLastMouseButtonHeld[0] = gLastMouseButtonHeld[1] = false;
}

void InputShutdown()
{
    ResetTouchState();
    ResetAccelerationState();
    EndDeviceOrientationUpdates();
}

// ---- Touch events ----

void SetScreenScaleFactor(float scale)
{
    gScreenScale = scale;
}

float GetScreenScaleFactor()
{
    return gScreenScale;
}

void ProcessTouches(TouchSet changed, TouchSet allTouches)
{
    const uint32_t frame = gInputFrame;
    // Frees the slots whose end belongs to an earlier frame. One that ended in the open frame
    // keeps its owner, since scripts have not seen that end yet. This has to come before slots are
    // chosen, or finished touches would block new ones.
    for (TouchSlot& slot : gTouches)
    {
        if (slot.frameStamp < frame && IsFinished(slot.touch.phase))
            slot.platformTouch = 0;
    }

    const ScreenTransform screen;
    const float scale = GetScreenScaleFactor();
    int hint = 0;
    for (const PlatformTouch* touch : changed)
    {
        if (touch == nullptr)
            continue;
        TouchSlot* chosen = ChooseSlot(touch->GetId(), frame, hint);
        if (chosen == nullptr)
            continue;
        TouchSlot& slot = *chosen;
        const int phase = static_cast<int>(touch->GetPhase());
        if (phase == kBegan)
        {
            // Starts the interval at the touch's own begin, so the time since the slot's previous
            // owner does not count.
            slot.lastTimestamp = static_cast<float>(touch->GetTimestamp());
            ResetSlot(slot, phase);
        }
        else if (slot.frameStamp >= frame)
        {
            // Already updated in this input frame: the script sees a begin
            // in this frame and its end in the next.
            if (IsFinished(phase))
            {
                // A begin and an end both in frame 7 leave kBegan in place with the end pending;
                // ageing applies it in frame 8. Without this a quick tap would never show its
                // begin. After any other phase the end takes effect at once.
                if (slot.touch.phase == kBegan)
                    slot.pendingPhase = phase;
                else
                    slot.touch.phase = phase;
            }
            else if (phase == kMoved && slot.touch.phase == kStationary)
            {
                // Only a stationary touch turns into a moved one; a touch that began in this frame
                // keeps kBegan even if it has moved since.
                slot.touch.phase = kMoved;
            }
        }
        else
        {
            // The first event of a touch already down in this frame: the movement and time of the
            // last frame are dropped before new ones are added.
            ResetSlot(slot, phase);
        }

        const Vector2f position = screen.Apply(scale * touch->GetLocation().x, scale * touch->GetLocation().y);
        const Vector2f previous = screen.Apply(scale * touch->GetPreviousLocation().x, scale * touch->GetPreviousLocation().y);
        slot.touch.position = position;
        // Several events in one frame add up: moves of 3 and 4 pixels give 7. Both ends went
        // through the same transform, so the delta follows the screen's orientation too.
        slot.touch.positionDelta.x += position.x - previous.x;
        slot.touch.positionDelta.y += position.y - previous.y;
        slot.touch.tapCount = touch->GetTapCount();
        const float interval = static_cast<float>(touch->GetTimestamp() - static_cast<double>(slot.lastTimestamp));
        // lastTimestamp is a float and the platform's time is not, so rounding alone can make the
        // difference slightly negative; such an interval adds nothing.
        if (interval >= 0.0f)
            slot.touch.timeDelta += interval;
        slot.frameStamp = frame;
        slot.lastTimestamp = static_cast<float>(touch->GetTimestamp());
        if (slot.touch.timeDelta < 0.0f)
            slot.touch.timeDelta = 0.0f;
        if (slot.lastTimestamp < 0.0f)
            slot.lastTimestamp = 0.0f;
    }

    // A live touch the platform no longer knows of will never end: end it.
    TouchIds down(allTouches);
    for (TouchSlot& slot : gTouches)
    {
        // Touches that ended in this very batch are rightly missing from allTouches; being
        // finished, they are passed over here.
        if (slot.platformTouch == 0 || IsFinished(slot.touch.phase) || IsFinished(slot.pendingPhase))
            continue;
        if (!down.Contains(slot.platformTouch))
        {
            slot.touch.phase = kCancelled;
            LogDebugMessage("Stale touch detected!", 0, "PlatformDependent/iPhonePlayer/iPhoneInputImpl", 237, kError);
        }
    }
}

void UpdateTouchPhases()
{
    const uint32_t frame = gInputFrame;
    // Pending ends go first. The loop below would stamp such a slot with the current frame, this
    // one would then find it up to date, and the end would be put off again every frame. The older
    // stamp is required so that the begin stays visible for one whole frame.
    for (TouchSlot& slot : gTouches)
    {
        if (slot.frameStamp < frame && slot.platformTouch != 0 && !IsFinished(slot.touch.phase) && IsFinished(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
            slot.touch.positionDelta = Vector2f();
            slot.frameStamp = frame;
        }
    }
    for (TouchSlot& slot : gTouches)
    {
        if (slot.frameStamp < frame && slot.platformTouch != 0 && !IsFinished(slot.touch.phase))
        {
            slot.touch.phase = kStationary;
            slot.touch.positionDelta = Vector2f();
            // Stamping a touch without events keeps it among the touches of the frame that scripts
            // are about to read.
            slot.frameStamp = frame;
        }
    }
    // Has to precede the emulation, which picks this frame's touches by gInputFrame - 1.
    gInputFrame = frame + 1;
    EmulateMouseFromTouches();
}

// ---- Reading touches ----

int GetActiveTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gTouches)
        count += IsTouchOfCurrentFrame(slot) ? 1 : 0;
    return count;
}

bool GetTouchByIndex(int index, Touch& touch)
{
    if (index < 0)
        return false;
    for (const TouchSlot& slot : gTouches)
    {
        if (!IsTouchOfCurrentFrame(slot))
            continue;
        // The index counts visible touches, not slots: with touches in slots 0 and 3, index 1
        // gives slot 3. When there is no such touch, the caller's struct is left as it was.
        if (index-- == 0)
        {
            touch = slot.touch;
            return true;
        }
    }
    return false;
}

int CountTouchesDown()
{
    int count = 0;
    for (const TouchSlot& slot : gTouches)
        count += slot.platformTouch != 0 && !IsFinished(slot.touch.phase) ? 1 : 0;
    return count;
}

Vector2f ConvertTouchPositionForOrientation(float x, float y)
{
    return ScreenTransform().Apply(x, y);
}

const TouchSlot& GetTouchSlot(int index)
{
    return gTouches[index];
}

uint32_t GetInputFrame()
{
    return gInputFrame;
}

// ---- Mouse emulation ----

void EmulateMouseFromTouches()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    // One pass: the touches down, and the count and sum of this frame's.
    int down = 0;
    int active = 0;
    Vector2f sum;
    for (const TouchSlot& slot : gTouches)
    {
        if (slot.platformTouch == 0)
            continue;
        // A touch that ended in this frame is no longer down but still counts as active below, so
        // the buttons are released at the place where the finger left.
        down += IsFinished(slot.touch.phase) ? 0 : 1;
        if (slot.frameStamp == gInputFrame - 1)
        {
            ++active;
            sum += slot.touch.position;
        }
    }
    // The number of touches decides the buttons: two touches hold 0 and 1. Going from two to one
    // releases button 1, whichever finger was lifted. Buttons that touches did not press are not
    // released here.
    for (int button = 0; button < 3; ++button)
    {
        if (down > button)
            input->SetKeyState(kMouseButton0 + button, true);
        else if (gPreviousTouchesDown > button)
            input->SetKeyState(kMouseButton0 + button, false);
    }
    gPreviousTouchesDown = down;

    // With no touches the mouse stays where it was, and the division by zero is avoided.
    if (active > 0)
    {
        const float inverse = 1.0f / static_cast<float>(active);
        const Vector2f mean(sum.x * inverse, sum.y * inverse);
        input->SetMousePosition(mean);
        // The last mean outlives its touches, so the first delta of a new touch is measured from
        // where the previous one left off.
        input->SetMouseDelta(Vector3f(mean.x - gLastMeanPosition.x, mean.y - gLastMeanPosition.y, 0.0f));
        gLastMeanPosition = mean;
    }
    SendEmulatedMouseEvents();
}

void SendEmulatedMouseEvents()
{
    InputManager* input = GetInputManagerPtr();
    // Returning without a GUI manager leaves the reported button states alone, so a button still
    // held is reported as pressed once there is one.
    GUIManager* gui = GetGUIManagerState();
    if (input == nullptr || gui == nullptr)
        return;

    const Vector3f& delta = input->GetMouseDelta();
    // Compares the squared length, so movement up to 0.001 pixels sends no event.
    if (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 1e-6f)
    {
        GUIEvent event;
        InitMouseEventFromTouches(event);
        event.type = GUIEvent::kMouseMove;
        event.button = 0;
        if (input->GetKey(kMouseButton0))
            event.type = GUIEvent::kMouseDrag;
        // Checked second, so with both buttons held the drag is reported for button 1.
        if (input->GetKey(kMouseButton0 + 1))
        {
            event.type = GUIEvent::kMouseDrag;
            event.button = 1;
        }
        gui->QueueEvent(event);
    }

    // Compares with the state last reported, so each change is queued once. It runs after the move
    // event, so the GUI learns the new position before the press or release.
    for (int button = 0; button < 2; ++button)
    {
        const bool held = input->GetKey(kMouseButton0 + button);
        if (held == gLastMouseButtonHeld[button])
            continue;
        GUIEvent event;
        InitMouseEventFromTouches(event);
        event.type = held ? GUIEvent::kMouseDown : GUIEvent::kMouseUp;
        event.button = button;
        gui->QueueEvent(event);
        gLastMouseButtonHeld[button] = held;
    }
}

void InitMouseEventFromTouches(GUIEvent& event)
{
    event = GUIEvent();
    const InputManager* input = GetInputManagerPtr();
    const Vector2f mouse = input ? input->GetMousePosition() : Vector2f();
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen ? static_cast<float>(screen->GetHeight()) : 0.0f;
    // Turns the origin from bottom left to top left: at height 480, a mouse y of 460 becomes 20.
    event.mousePosition = Vector2f(mouse.x, height - mouse.y);
    event.pressure = 1.0f;
    event.clickCount = 1;
    // The largest tap count among the first touches of the frame, as many as
    // are down.
    int remaining = CountTouchesDown();
    for (const TouchSlot& slot : gTouches)
    {
        if (remaining == 0)
            break;
        if (!IsTouchOfCurrentFrame(slot))
            continue;
        --remaining;
        if (slot.touch.tapCount > event.clickCount)
            event.clickCount = slot.touch.tapCount;
    }
}

// ---- Device orientation ----

int GetDeviceOrientation()
{
    if (gInputFrame == 0)
        return 0;
    Device& device = Device::GetCurrent();
    // The notifications are started by the first question, not by InputInitialize; InputShutdown
    // stops them.
    if (!device.IsGeneratingOrientationNotifications())
        device.BeginGeneratingOrientationNotifications();
    return static_cast<int>(device.GetOrientation());
}

void EndDeviceOrientationUpdates()
{
    Device& device = Device::GetCurrent();
    // Asking first keeps the end paired with a begin, since nothing may have asked for the
    // orientation.
    if (device.IsGeneratingOrientationNotifications())
        device.EndGeneratingOrientationNotifications();
}

// ---- Acceleration ----

void PushAccelerationSample(float x, float y, float z, double timestamp)
{
    // The list is emptied by the first sample of a later frame, not by the frame change itself, so
    // until then it keeps the older samples.
    if (gLastAccelerationFrame != gInputFrame)
        ResetAccelerationState();
    AccelerationEvent sample;
    sample.x = x;
    sample.y = y;
    sample.z = z;
    // The previous time survives the clearing of the list, so intervals run across frames: samples
    // at 5.00 and 5.02 give 0.02.
    sample.deltaTime = gLastAccelerationTime > 0.0 ? static_cast<float>(timestamp - gLastAccelerationTime) : 0.0f;
    gAccelerationEvents.push_back(sample);
    gLastAcceleration = Vector3f(x, y, z);
    gLastAccelerationTime = timestamp;
    gLastAccelerationFrame = gInputFrame;
}

void ResetAccelerationState()
{
    gAccelerationEvents.clear();
    gLastAcceleration = Vector3f();
}

const std::vector<AccelerationEvent>& GetAccelerationEvents()
{
    // This is the live list, not a copy; a later sample can change or clear it.
    return gAccelerationEvents;
}
