#pragma once

// The input manager: the configured input axes, the state of every key and
// mouse button, the mouse position and movement, joystick positions, and the
// flags it shares with the player loop and the GUI (text-field input, quit
// requested). A global settings manager, in the manager table at
// kInputManager; its axes come from the global settings or from the defaults.
//
// Per frame: the touch layer sets the mouse buttons, position and delta before
// the frame; the player loop updates the axes (ProcessInput) and clears the
// frame's key sets at its end (InputEndFrame). On the phone only the mouse
// buttons ever change; in a desktop window the shell also reports the
// keyboard's keys (AppController::KeyChanged). Joysticks stay at rest.
//
// Key codes are 0 to 529: the named keys, the mouse buttons 323 to 329 and the
// joystick buttons 330 to 529. Codes outside that range are the caller's to
// refuse: the key-set functions do not check them.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class InputManager;

enum
{
    kKeyCodeCount = 530,
    kMouseButton0 = 323,     // mouse buttons 0 to 6 are 323 to 329
    kJoystickButton0 = 330,  // joystick j, button b: 330 + 20 * j + b
    kJoystickCount = 10,
    kJoystickAxisCount = 20,
};

// The name of a key code ("space", "mouse 0", "joystick 3 button 7"), "" for a
// code without one.
std::string KeyToString(int key);
// The code of a name, exactly as KeyToString spells it; 0 for any other text.
int StringToKey(const std::string& name);
// Fills the two name tables; once per process (later calls do nothing). The
// first input manager and the first name lookup call it.
void BuildKeyNameTables();

// One set of key states: a bit per key code, 32 to a word.
class KeySet
{
public:
    bool Test(int key) const { return (m_Words[key >> 5] >> (key & 31)) & 1u; }
    void Set(int key) { m_Words[key >> 5] |= 1u << (key & 31); }
    void Reset(int key) { m_Words[key >> 5] &= ~(1u << (key & 31)); }
    void Clear() { m_Words.fill(0u); }
    bool Any() const;

private:
    std::array<uint32_t, (kKeyCodeCount + 31) / 32> m_Words {};
};

// One configured axis: a value between -1 and 1 driven by two pairs of keys,
// by the mouse, by a joystick axis or by the window's movement.
struct InputAxis
{
    DECLARE_SERIALIZE_NO_PPTR(InputAxis)

    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3,
    };

    explicit InputAxis(const std::string& name = std::string()) : m_Name(name) {}

    // Moves the value for one frame of deltaTime seconds from the manager's
    // keys, mouse, joysticks or window movement.
    void Update(const InputManager& input, float deltaTime);
    // Keys released: back toward 0 at the gravity rate, stopping at 0.
    void ApplyGravity(float deltaTime);

    std::string m_Name;
    std::string m_DescriptiveName;
    std::string m_DescriptiveNegativeName;
    // Key codes; stored as key names.
    int m_PositiveButton = 0;
    int m_NegativeButton = 0;
    int m_AltPositiveButton = 0;
    int m_AltNegativeButton = 0;
    int m_JoyNum = 0;
    int m_Type = kKeyOrMouseButton;
    // While m_Invert is set the stored value is the negated one.
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;
    // Which mouse, joystick or window component.
    int m_Axis = 0;
    // Per second: back to 0 with no key held; toward a held direction.
    float m_Gravity = 0.0f;
    float m_Dead = 0.001f;
    float m_Sensitivity = 0.1f;
    bool m_Snap = false;
    bool m_Invert = false;
};

// The key names of a button, as stored.
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int& key, const char* name, int metaFlags)
{
    std::string keyName;
    if (!transfer.IsReading())
        keyName = KeyToString(key);
    transfer.Transfer(keyName, name, metaFlags);
    if (transfer.IsReading())
        key = StringToKey(keyName);
}

// Shown as plain settings fields.
constexpr int kInputMetaFlags = 0x800;

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DescriptiveName, "descriptiveName");
    transfer.Transfer(m_DescriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, m_NegativeButton, "negativeButton", kInputMetaFlags);
    TransferKeyName(transfer, m_PositiveButton, "positiveButton", kInputMetaFlags);
    TransferKeyName(transfer, m_AltNegativeButton, "altNegativeButton", 0);
    TransferKeyName(transfer, m_AltPositiveButton, "altPositiveButton", 0);
    transfer.Transfer(m_Gravity, "gravity");
    transfer.Transfer(m_Dead, "dead");
    transfer.Transfer(m_Sensitivity, "sensitivity", kInputMetaFlags);
    transfer.Transfer(m_Snap, "snap");
    transfer.Transfer(m_Invert, "invert");
    transfer.Align();
    transfer.Transfer(m_Type, "type", kInputMetaFlags);
    transfer.Transfer(m_Axis, "axis");
    transfer.Transfer(m_JoyNum, "joyNum");
}

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, 13)
public:
    // The default axes, every key up, the mouse at (0, 0).
    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The default axes in place of the configured ones.
    void SetDefaults() override;
    // After loading: ResetInputAxes.
    void CheckConsistency() override;

    // Appends the 17 default axes.
    void MakeDefaultAxes();

    // Every axis's Update with this frame's delta time, in list order.
    void ProcessInput();
    // The frame's end: keys down and up, the mouse delta, the window movement
    // and the typed string are cleared. Held keys, the mouse position and the
    // axis values stay.
    void InputEndFrame();
    // Every axis value, key set, joystick position, the mouse delta and the
    // window movement to 0; the mouse position stays.
    void ResetInputAxes();

    // ---- Keys (codes 0 to 529, not checked) ----

    // A key going down joins keys down when it was not held; going up joins
    // keys up when it was held.
    void SetKeyState(int key, bool down);
    // Held, or went down this frame (so a key that went down and up within
    // one frame counts as held for that frame).
    bool GetKey(int key) const { return m_CurrentKeys.Test(key) || m_KeysDown.Test(key); }
    bool GetKeyDown(int key) const { return m_KeysDown.Test(key); }
    bool GetKeyUp(int key) const { return m_KeysUp.Test(key); }
    bool GetAnyKey() const { return m_CurrentKeys.Any() || m_KeysDown.Any(); }

    // Writes this manager's answer into the scripts' key state
    // (GetScriptKeyState). Every change of its key sets writes it; scripts
    // that find another manager in the table call it on that one.
    void PublishScriptKeyState() const;

    // ---- Mouse, joysticks, window ----

    // Pixels, origin at the bottom-left of the screen.
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    // This frame's movement (x, y) and scroll wheel (z).
    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetWindowMovement() const { return m_WindowMovement; }
    void SetWindowMovement(const Vector2f& movement) { m_WindowMovement = movement; }
    // 0 for a joystick or axis out of range.
    float GetJoystickPosition(unsigned joystick, unsigned axis) const;
    // Ignored out of range.
    void SetJoystickPosition(unsigned joystick, unsigned axis, float position);

    // ---- Axes ----

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // ---- Flags shared with the player loop, the GUI and the shell ----

    // Whether a GUI text field takes keyboard input.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) { m_TextFieldInput = input; }
    const Vector2f& GetTextFieldCursorPosition() const { return m_TextFieldCursorPosition; }
    void SetTextFieldCursorPosition(const Vector2f& position) { m_TextFieldCursorPosition = position; }
    const std::string& GetInputString() const { return m_InputString; }
    // What an input method is composing, shown in the focused text field
    // until it is committed; a platform with an input method sets it.
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& composition) { m_CompositionString = composition; }
    // Set by a script's quit, cleared by its cancel; the shell ends the
    // process after a frame that ends with it set.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

protected:
    ~InputManager() override = default;

private:
    std::vector<InputAxis> m_Axes;
    KeySet m_CurrentKeys;
    KeySet m_KeysDown;
    KeySet m_KeysUp;
    Vector3f m_MouseDelta;
    Vector2f m_MousePosition;
    Vector2f m_WindowMovement;
    std::array<std::array<float, kJoystickAxisCount>, kJoystickCount> m_JoystickPositions {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_TextFieldCursorPosition;
    bool m_TextFieldInput = false;
    bool m_ShouldQuit = false;
};

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Axes, "m_Axes", kInputMetaFlags);
}

// What scripts read of the keys (Input.anyKey), kept where the managed side
// reads it in place, without a call into the engine. Written by the input
// manager named in owner each time its keys change: scripts that find
// another manager in the table's slot (or none) have the one there write it
// first. Main thread.
struct ScriptKeyState
{
    const GameManager* owner;
    // GetAnyKey as 0 or 1; 0 with no manager.
    int anyKey;
};
// The managed side reads it in place, in Input.KeyState's layout.
static_assert(sizeof(ScriptKeyState) == 16 && offsetof(ScriptKeyState, anyKey) == 8, "Input.KeyState's layout");
ScriptKeyState& GetScriptKeyState();
// Has the manager in the table's slot write the key state; with the slot
// empty no key reads as held and the state names no owner.
void RefreshScriptKeyState();

// The manager in its table slot; null while there is none.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
