/*
 * Turns key, mouse, joystick and window state into axis values and keeps the table that maps key
 * codes to names and back. Reports from outside arrive through the setters, ProcessInput then lets
 * each axis read them through the manager, and InputEndFrame drops what belonged to that frame
 * alone, so it has to run after ProcessInput. Changes to the key sets are also copied into one
 * process-wide ScriptKeyState, which names the manager that wrote it. Default axes are written
 * with key names and resolved to codes through the same name tables.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/TimeManager.h"

#include <map>

namespace
{
bool gKeyNamesBuilt = false;
std::map<int, std::string> gKeyToName;
std::map<std::string, int> gNameToKey;

void AddKeyName(int key, const std::string& name)
{
    // Assignment replaces an earlier name for the same code. Only the code-to-name map is filled
    // here; the reverse one is derived from it once it is complete.
    gKeyToName[key] = name;
}
} // namespace

void BuildKeyNameTables()
{
    if (gKeyNamesBuilt)
        return;
    gKeyNamesBuilt = true;

    static const struct
    {
        int key;
        const char* name;
    } kNamed[] = {
        { 8, "backspace" }, { 9, "tab" }, { 12, "clear" }, { 13, "return" }, { 19, "pause" },
        { 27, "escape" }, { 32, "space" }, { 127, "delete" },
        { 271, "enter" }, { 272, "equals" },
        { 273, "up" }, { 274, "down" }, { 275, "right" }, { 276, "left" }, { 277, "insert" },
        { 278, "home" }, { 279, "end" }, { 280, "page up" }, { 281, "page down" },
        { 300, "numlock" }, { 301, "caps lock" }, { 302, "scroll lock" }, { 303, "right shift" },
        { 304, "left shift" }, { 305, "right ctrl" }, { 306, "left ctrl" }, { 307, "right alt" },
        { 308, "left alt" }, { 309, "right cmd" }, { 310, "left cmd" }, { 311, "left super" },
        { 312, "right super" }, { 313, "alt gr" }, { 314, "compose" }, { 315, "help" },
        { 316, "print screen" }, { 317, "sys req" }, { 318, "break" }, { 319, "menu" },
        { 320, "power" }, { 321, "euro" }, { 322, "undo" },
    };
    for (const auto& named : kNamed)
        AddKeyName(named.key, named.name);

    // The printable characters name themselves; the capitals, '%' and '{'
    // to '~' have no key of their own.
    for (int c = 33; c <= 122; ++c)
    {
        if (c == 37 || (c >= 65 && c <= 90))
            continue;
        AddKeyName(c, std::string(1, static_cast<char>(c)));
    }
    // Codes 160 to 255, "world 0" to "world 95", ending just below the keypad digits, which start
    // at 256.
    for (int i = 0; i <= 95; ++i)
        AddKeyName(160 + i, "world " + std::to_string(i));
    for (int i = 0; i <= 9; ++i)
        AddKeyName(256 + i, "[" + std::to_string(i) + "]");
    AddKeyName(266, "[.]");
    AddKeyName(267, "[/]");
    AddKeyName(268, "[*]");
    AddKeyName(269, "[-]");
    AddKeyName(270, "[+]");
    // Starts at i = 1, so "f1" is 282 and "f15" is 296.
    for (int i = 1; i <= 15; ++i)
        AddKeyName(281 + i, "f" + std::to_string(i));
    for (int i = 0; i <= 6; ++i)
        AddKeyName(kMouseButton0 + i, "mouse " + std::to_string(i));
    for (int joystick = 0; joystick < kJoystickCount; ++joystick)
    {
        for (int button = 0; button < 20; ++button)
        {
            // Joystick 0 gets names without a number: code 333 is "joystick button 3", while
            // joystick 3 button 7 is 330 + 60 + 7 = 397. The last one, joystick 9 button 19, is
            // 529, the highest valid code.
            const std::string name = joystick == 0 ? "joystick button " + std::to_string(button)
                                                   : "joystick " + std::to_string(joystick) + " button " + std::to_string(button);
            AddKeyName(kJoystickButton0 + 20 * joystick + button, name);
        }
    }

    // Runs in ascending code order and emplace keeps an existing entry, so if two codes shared a
    // name, the lower code would answer for it.
    for (const auto& [key, name] : gKeyToName)
        gNameToKey.emplace(name, key);
}

std::string KeyToString(int key)
{
    // Building on demand lets names be looked up before an input manager exists.
    BuildKeyNameTables();
    auto found = gKeyToName.find(key);
    return found != gKeyToName.end() ? found->second : std::string();
}

int StringToKey(const std::string& name)
{
    BuildKeyNameTables();
    auto found = gNameToKey.find(name);
    // 0 cannot be confused with a real key, since the lowest named code is 8.
    return found != gNameToKey.end() ? found->second : 0;
}

bool KeySet::Any() const
{
    for (uint32_t word : m_Words)
    {
        if (word != 0)
            return true;
    }
    return false;
}

// ---- Axes ----

void InputAxis::ApplyGravity(float deltaTime)
{
    // With no gravity the value stays where the keys left it.
    if (m_Gravity == 0.0f)
        return;
    // At gravity 3 and 0.02 s the step is 0.06: a value of 0.5 becomes 0.44, and 0.05 becomes 0
    // rather than -0.01, so the axis never swings past rest.
    const float step = m_Gravity * deltaTime;
    if (m_Value > 0.0f)
        m_Value = m_Value - step > 0.0f ? m_Value - step : 0.0f;
    else if (m_Value < 0.0f)
        m_Value = m_Value + step < 0.0f ? m_Value + step : 0.0f;
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value is the inverted one, so it is turned back first; the steps below then work
    // in the direction of the keys. The second negation at the end restores the stored form.
    if (m_Invert)
        m_Value = -m_Value;

    switch (m_Type)
    {
    case kKeyOrMouseButton:
    {
        const bool positive = input.GetKey(m_PositiveButton) || input.GetKey(m_AltPositiveButton);
        const bool negative = input.GetKey(m_NegativeButton) || input.GetKey(m_AltNegativeButton);
        // Opposite keys cancel in the raw value only. m_Value gets neither sensitivity nor gravity
        // and stays where it was.
        if (positive && negative)
        {
            m_RawValue = 0.0f;
        }
        else if (negative)
        {
            m_RawValue = -1.0f;
            // Snapping spends this frame on reaching 0; the move toward the held direction starts
            // with the next update.
            if (m_Snap && m_Value > 0.0f)
            {
                m_Value = 0.0f;
            }
            else
            {
                // While the value is still on the opposite side, gravity helps it back. From 0.5
                // with sensitivity and gravity 3 and 0.02 s, it drops by 0.06 to 0.44 and by
                // another 0.06 to 0.38. Once below 0, sensitivity alone drives it, down to -1.
                float v = m_Value - deltaTime * m_Sensitivity;
                if (v > 0.0f)
                    v -= deltaTime * m_Gravity;
                m_Value = v <= -1.0f ? -1.0f : v;
            }
        }
        else if (positive)
        {
            m_RawValue = 1.0f;
            if (m_Snap && m_Value < 0.0f)
            {
                m_Value = 0.0f;
            }
            else
            {
                // Mirror of the negative case. From rest at sensitivity 3 and 0.02 s a frame, the
                // value grows by 0.06 a frame and reaches 1 on the 17th.
                float v = m_Value + deltaTime * m_Sensitivity;
                if (v < 0.0f)
                    v += deltaTime * m_Gravity;
                m_Value = v >= 1.0f ? 1.0f : v;
            }
        }
        else
        {
            m_RawValue = 0.0f;
            ApplyGravity(deltaTime);
        }
        break;
    }
    case kMouseMovement:
    {
        const Vector3f& delta = input.GetMouseDelta();
        const float d = m_Axis == 0 ? delta.x : m_Axis == 1 ? delta.y : delta.z;
        m_RawValue = d;
        // The delta already covers one frame, so it is not scaled by deltaTime. Nothing clamps it:
        // a movement of 20 at sensitivity 0.1 gives 2.
        m_Value = d * m_Sensitivity;
        break;
    }
    case kJoystickAxis:
    {
        // A negative joystick or axis number becomes a very large unsigned one, which
        // GetJoystickPosition answers with 0.
        const float d = input.GetJoystickPosition(static_cast<unsigned>(m_JoyNum), static_cast<unsigned>(m_Axis));
        m_RawValue = d;
        const float v = d * m_Sensitivity;
        // Outside the dead zone the remaining range is stretched to start at 0, so the value
        // doesn't jump at the edge. With m_Dead 0.19, v = 0.1 gives 0, v = 0.595 gives 0.405 /
        // 0.81 = 0.5, and v = 1 gives 1.
        if (v > 1.0f)
            m_Value = 1.0f;
        else if (v < -1.0f)
            m_Value = -1.0f;
        else if (v > -m_Dead && v < m_Dead)
            m_Value = 0.0f;
        else if (v > 0.0f)
            m_Value = (v - m_Dead) / (1.0f - m_Dead);
        else
            m_Value = -((-v - m_Dead) / (1.0f - m_Dead));
        break;
    }
    case kWindowMovement:
    {
        const Vector2f& movement = input.GetWindowMovement();
        const float d = m_Axis != 0 ? movement.y : movement.x;
        m_RawValue = d;
        m_Value = d * m_Sensitivity;
        break;
    }
    default:
        break;
    }

    if (m_Invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

// ---- The manager ----

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    BuildKeyNameTables();
    MakeDefaultAxes();
    PublishScriptKeyState();
}

IMPLEMENT_OBJECT_CLASS(InputManager)

void InputManager::SetDefaults()
{
    // MakeDefaultAxes appends, so without this the defaults would follow the configured axes.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    // Axis values are not among the transferred fields, so loaded axes are put at rest here,
    // together with the keys.
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::MakeDefaultAxes()
{
    struct Row
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity;
        float dead;
        float sensitivity;
        int axis;
        bool snap;
        bool invert;
    };
    // Horizontal, Vertical, Fire1 to Fire3 and Jump each have two rows, one for keyboard or mouse
    // and one for a joystick, and each row becomes an axis with its own value. Gravity and
    // sensitivity of 1000 make a button act at once: a 0.016 s frame allows a step of 16, clamped
    // to 1.
    static const Row kDefaults[] = {
        { "Horizontal", InputAxis::kKeyOrMouseButton, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, 0, true, false },
        { "Vertical", InputAxis::kKeyOrMouseButton, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, 0, true, false },
        { "Fire1", InputAxis::kKeyOrMouseButton, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Fire2", InputAxis::kKeyOrMouseButton, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Fire3", InputAxis::kKeyOrMouseButton, "left cmd", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Jump", InputAxis::kKeyOrMouseButton, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Mouse X", InputAxis::kMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, 0, false, false },
        { "Mouse Y", InputAxis::kMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, 1, false, false },
        { "Mouse ScrollWheel", InputAxis::kMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, 2, false, false },
        { "Window Shake X", InputAxis::kWindowMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, 0, false, false },
        { "Window Shake Y", InputAxis::kWindowMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, 1, false, false },
        { "Horizontal", InputAxis::kJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, 0, false, false },
        { "Vertical", InputAxis::kJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, 1, false, true },
        { "Fire1", InputAxis::kKeyOrMouseButton, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Fire2", InputAxis::kKeyOrMouseButton, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Fire3", InputAxis::kKeyOrMouseButton, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
        { "Jump", InputAxis::kKeyOrMouseButton, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, 0, false, false },
    };
    for (const Row& row : kDefaults)
    {
        // Fields without a column keep their initializers; m_JoyNum stays 0, so the joystick rows
        // read joystick 0.
        InputAxis axis(row.name);
        axis.m_Type = row.type;
        axis.m_PositiveButton = StringToKey(row.positive);
        axis.m_NegativeButton = StringToKey(row.negative);
        axis.m_AltPositiveButton = StringToKey(row.altPositive);
        axis.m_AltNegativeButton = StringToKey(row.altNegative);
        axis.m_Gravity = row.gravity;
        axis.m_Dead = row.dead;
        axis.m_Sensitivity = row.sensitivity;
        axis.m_Axis = row.axis;
        axis.m_Snap = row.snap;
        axis.m_Invert = row.invert;
        m_Axes.push_back(axis);
    }
}

void InputManager::ProcessInput()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0: key axes stop ramping, while mouse, joystick and
    // window axes still follow their input.
    const float deltaTime = time ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::InputEndFrame()
{
    m_KeysDown.Clear();
    m_KeysUp.Clear();
    m_MouseDelta = Vector3f();
    m_WindowMovement = Vector2f();
    m_InputString.clear();
    // Clearing the down set can change the any-key answer, as for a key pressed and released
    // within the frame, so the scripts' copy is rewritten.
    PublishScriptKeyState();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.m_Value = 0.0f;
        axis.m_RawValue = 0.0f;
    }
    // Held keys are dropped without joining the up set. A later release of such a key reports no
    // key up, and another down report counts as a new press.
    m_CurrentKeys.Clear();
    m_KeysDown.Clear();
    m_KeysUp.Clear();
    for (auto& joystick : m_JoystickPositions)
        joystick.fill(0.0f);
    m_MouseDelta = Vector3f();
    m_WindowMovement = Vector2f();
    PublishScriptKeyState();
}

void InputManager::SetKeyState(int key, bool down)
{
    if (down)
    {
        // The test has to precede the Set below, or no press would look new. Repeated down reports
        // for a held key therefore don't enter the down set again.
        if (!m_CurrentKeys.Test(key))
            m_KeysDown.Set(key);
        m_CurrentKeys.Set(key);
    }
    else
    {
        if (m_CurrentKeys.Test(key))
            m_KeysUp.Set(key);
        m_CurrentKeys.Reset(key);
    }
    PublishScriptKeyState();
}

void InputManager::PublishScriptKeyState() const
{
    ScriptKeyState& state = GetScriptKeyState();
    state.owner = this;
    state.anyKey = GetAnyKey() ? 1 : 0;
}

ScriptKeyState& GetScriptKeyState()
{
    // A function-local static keeps one address for the whole process, which reading it in place
    // depends on.
    static ScriptKeyState state {};
    return state;
}

void RefreshScriptKeyState()
{
    if (const InputManager* input = GetInputManagerPtr())
        input->PublishScriptKeyState();
    else
        GetScriptKeyState() = ScriptKeyState {};
}

float InputManager::GetJoystickPosition(unsigned joystick, unsigned axis) const
{
    // The parameters are unsigned, so the upper bounds are the only checks needed.
    if (joystick >= kJoystickCount || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickPositions[joystick][axis];
}

void InputManager::SetJoystickPosition(unsigned joystick, unsigned axis, float position)
{
    if (joystick < kJoystickCount && axis < kJoystickAxisCount)
        m_JoystickPositions[joystick][axis] = position;
}

InputManager& GetInputManager()
{
    // Requires a filled table slot; callers that may run without a manager use GetInputManagerPtr
    // and test for null.
    return *GetInputManagerPtr();
}

InputManager* GetInputManagerPtr()
{
    // The cast is unchecked and relies on the kInputManager slot holding nothing but an
    // InputManager.
    return static_cast<InputManager*>(GetManagerFromTableOrNull(kInputManager));
}
