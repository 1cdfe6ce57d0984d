// Internal calls of the managed Input, iPhoneKeyboard and iPhoneSettings
// classes.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/SystemInfo.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

// Answers the scripts' questions about keys, mouse, touches and device, and ties each managed
// keyboard object to a native record. Input queries fetch the input manager on each call and
// answer false or a zero position while there is none. A keyboard's record is made by the
// constructor helper, which stores its pointer in the managed object's first field and registers
// it as script-owned; Destroy undoes both. The keyboard getters in between read that field and
// accept that it may be null. Touches cross to scripts by value, so the native layout has to keep
// the managed size.
static_assert(sizeof(Touch) == 8 * 4, "a touch is the eight words of the managed Touch");

namespace
{
// A key code that scripts may ask about: 0 (never held) to 529.
bool CheckKeyCode(int key)
{
    // The key count itself is already out of range. The caller gets false as well as the raised
    // exception, so it must not go on to use the key.
    if (key < 0 || key >= kKeyCodeCount)
    {
        RaiseQuarnException("Invalid KeyCode enum.");
        return false;
    }
    return true;
}

// Mouse button b is key code 323 + b; buttons past the last key code are
// never held (and neither are negative ones).
bool MouseButtonKey(int button, int& key)
{
    // With 530 key codes and the first button at 323, the limit is 207: button 206 becomes key
    // 529, the last one, and button 207 is refused. key is left untouched on refusal.
    if (button < 0 || button >= kKeyCodeCount - kMouseButton0)
        return false;
    key = kMouseButton0 + button;
    return true;
}

// The record that the constructor helper stored in the object's first field, or null once
// iPhoneKeyboard_Destroy has cleared it. self must not be null, so callers check it first.
NativeKeyboard* GetNativeKeyboard(MonoObject* self)
{
    return static_cast<NativeKeyboard*>(GetFirstFieldPointer(self, mono_object_get_class(self)));
}

// Takes a void pointer because both the script-owned registration and the main thread release
// queue are given this function together with an untyped record.
void DeleteNativeKeyboard(void* keyboard)
{
    delete static_cast<NativeKeyboard*>(keyboard);
}
} // namespace

// ---- Input ----

ScriptingBool Input_GetKeyInt(int key)
{
    // Key 0 passes the range check and is answered here without an exception; only codes outside
    // the range raise one.
    if (!CheckKeyCode(key) || key == 0)
        return false;
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetKey(key);
}

ScriptingBool Input_GetKeyDownInt(int key)
{
    if (!CheckKeyCode(key) || key == 0)
        return false;
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetKeyDown(key);
}

ScriptingBool Input_GetMouseButton(int button)
{
    int key = 0;
    const InputManager* input = GetInputManagerPtr();
    // MouseButtonKey has to stand first: it fills in key, and the && chain stops before GetKey
    // when the button has no key code. Unlike a bad key code, a bad button raises nothing.
    return MouseButtonKey(button, key) && input != nullptr && input->GetKey(key);
}

ScriptingBool Input_GetMouseButtonDown(int button)
{
    int key = 0;
    const InputManager* input = GetInputManagerPtr();
    return MouseButtonKey(button, key) && input != nullptr && input->GetKeyDown(key);
}

ScriptingBool Input_GetMouseButtonUp(int button)
{
    int key = 0;
    const InputManager* input = GetInputManagerPtr();
    return MouseButtonKey(button, key) && input != nullptr && input->GetKeyUp(key);
}

Vector3f Input_get_mousePosition()
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return Vector3f();
    // The position has two components; z is filled with 0 to fit the managed vector.
    const Vector2f& position = input->GetMousePosition();
    return Vector3f(position.x, position.y, 0.0f);
}

// Hands out the address of the state, not a copy, so the holder reads whatever the state contains
// at that moment.
void* Input_GetScriptKeyState()
{
    return &GetScriptKeyState();
}

// This is the address of the table slot, not of the manager in it. A holder of the address
// therefore sees a manager that is set, replaced or cleared later.
void* Input_GetInputManagerSlot()
{
    return &GetManagerTable().managers[kInputManager];
}

void Input_RefreshScriptKeyState()
{
    RefreshScriptKeyState();
}

int Input_get_touchCount()
{
    return GetActiveTouchCount();
}

Touch Input_GetTouch(int index)
{
    // On both failures below this touch is still returned along with the exception, since the call
    // has to return a value.
    Touch touch;
    if (index < 0 || index >= GetActiveTouchCount())
    {
        RaiseQuarnException("Index out of bounds.");
        return touch;
    }
    // The index was in range, so a failure here is reported with a different message from a
    // script's bad index.
    if (!GetTouchByIndex(index, touch))
        RaiseQuarnException("Internal error.");
    return touch;
}

int Input_get_deviceOrientation()
{
    return GetDeviceOrientation();
}

// ---- iPhoneKeyboard ----

void iPhoneKeyboard_iPhoneKeyboard_InternalConstructorHelper(MonoObject* self, const KeyboardConstructorArguments& arguments)
{
    if (self == nullptr)
    {
        RaiseNullExceptionEmpty();
        return;
    }
    // The native constructor takes the placeholder last, although it is the second field of the
    // arguments. Both strings are converted to native ones, and any nonzero flag counts as true.
    NativeKeyboard* keyboard = new NativeKeyboard(ScriptStringToStdString(arguments.text), arguments.keyboardType,
        arguments.autocorrection != 0, arguments.multiline != 0, arguments.secure != 0, arguments.alert != 0,
        ScriptStringToStdString(arguments.placeholder));
    SetFirstFieldPointer(self, mono_object_get_class(self), keyboard);
    // Pairs with GiveUpScriptOwnedObject in iPhoneKeyboard_Destroy, which releases the record only
    // if that call succeeds.
    AdoptScriptOwnedObject(&DeleteNativeKeyboard, keyboard);
}

void iPhoneKeyboard_Destroy(MonoObject* self)
{
    if (self == nullptr)
    {
        RaiseNullExceptionEmpty();
        return;
    }
    NativeKeyboard* keyboard = GetNativeKeyboard(self);
    // The field is cleared as soon as the pointer is read, so a second Destroy finds null and
    // releases nothing.
    SetFirstFieldPointer(self, mono_object_get_class(self), nullptr);
    // The finalizer calls this on the runtime's own thread: the record goes
    // on the main thread, where the keyboard is used.
    if (keyboard != nullptr && GiveUpScriptOwnedObject(keyboard))
        ReleaseOnMainThread(&DeleteNativeKeyboard, keyboard);
}

MonoString* iPhoneKeyboard_get_text(MonoObject* self)
{
    if (self == nullptr)
    {
        RaiseNullExceptionEmpty();
        return nullptr;
    }
    const NativeKeyboard* keyboard = GetNativeKeyboard(self);
    // A keyboard already destroyed reads as empty text rather than raising an exception.
    return StdStringToScriptString(keyboard != nullptr ? GetKeyboardText(*keyboard) : std::string());
}

ScriptingBool iPhoneKeyboard_get_done(MonoObject* self)
{
    if (self == nullptr)
    {
        RaiseNullExceptionEmpty();
        return false;
    }
    // The done state is not kept per keyboard: the object only decides whether the question is
    // asked, and without a record the answer is false.
    return GetNativeKeyboard(self) != nullptr && IsKeyboardDone();
}

void iPhoneKeyboard_set_autorotateToPortrait(ScriptingBool value)
{
    // The first argument selects the orientation: 1 here, then 2, 3 and 4 in the three setters
    // below.
    SetKeyboardAutorotation(1, value != 0);
}

void iPhoneKeyboard_set_autorotateToPortraitUpsideDown(ScriptingBool value)
{
    SetKeyboardAutorotation(2, value != 0);
}

void iPhoneKeyboard_set_autorotateToLandscapeLeft(ScriptingBool value)
{
    SetKeyboardAutorotation(3, value != 0);
}

void iPhoneKeyboard_set_autorotateToLandscapeRight(ScriptingBool value)
{
    SetKeyboardAutorotation(4, value != 0);
}

// ---- iPhoneSettings ----

MonoString* iPhoneSettings_get_uniqueIdentifier()
{
    return StdStringToScriptString(GetDeviceUniqueIdentifier());
}

MonoString* iPhoneSettings_get_model()
{
    return StdStringToScriptString(GetDeviceModel());
}

int iPhoneSettings_get_generation()
{
    return GetDeviceGeneration();
}
