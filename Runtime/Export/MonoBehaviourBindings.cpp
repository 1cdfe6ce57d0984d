// Internal calls of the managed MonoBehaviour and Coroutine classes.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

// Forwards the scripts' coroutine calls and the GUI layout switch to the native MonoBehaviour
// behind the managed object. Each of those calls first looks up that native object and does
// nothing more when there is none. Coroutines start either from an enumerator or by method name,
// and only the named form carries an argument. The constructor call has no work to do.
void MonoBehaviour_ctor(MonoObject* /*self*/)
{
}

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour* behaviour = ScriptObjectToNative<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return nullptr;
    // A missing enumerator raises an exception, and nothing reaches the behaviour.
    if (routine == nullptr)
    {
        RaiseNullExceptionEmpty();
        return nullptr;
    }
    return behaviour->StartCoroutineFromEnumerator(routine);
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    MonoBehaviour* behaviour = ScriptObjectToNative<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return nullptr;
    // The converted name is a temporary that lives until this call returns, so the callee may use
    // the pointer only during the call. value is passed on unchanged, null included.
    return behaviour->StartCoroutineByNameManaged(ScriptStringToStdString(methodName).c_str(), value);
}

void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour* behaviour = ScriptObjectToNative<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    // Stops by name, with the name converted as for the start call.
    behaviour->StopCoroutineByName(ScriptStringToStdString(methodName).c_str());
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    MonoBehaviour* behaviour = ScriptObjectToNative<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    behaviour->StopAllCoroutines();
}

void MonoBehaviour_set_useGUILayout(MonoObject* self, ScriptingBool value)
{
    MonoBehaviour* behaviour = ScriptObjectToNative<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    behaviour->SetUseGUILayout(value != 0);
}

// The managed Coroutine's finalizer, on the runtime's finalizer thread: the
// record belongs to the main thread, which releases it later.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    // The pointer is handed over before the field is cleared, as the field is where it is read
    // from. Clearing it afterwards keeps the managed object from pointing at a record that the
    // main thread may already have released.
    Coroutine::ScheduleReleaseFromScript(static_cast<Coroutine*>(GetFirstFieldPointer(self, mono_object_get_class(self))));
    SetFirstFieldPointer(self, mono_object_get_class(self), nullptr);
}
