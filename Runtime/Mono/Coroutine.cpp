#include "Runtime/Mono/Coroutine.h"

#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Player/WWW.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>

#include <cstdint>
#include <cstring>

namespace
{
// Continuations that run in the first per-frame pass of the next frame, right
// after the update behaviours.
const int kNextFrameFlags = kDelayedCallAfterUpdate | kDelayedCallNotThisFrame;

// Every record that exists: a record whose last holder is a managed object
// is reachable from here until that object's finalizer releases it.
List<Coroutine>& AllRecords()
{
    static List<Coroutine>* records = new List<Coroutine>();
    return *records;
}
const Coroutine::KeyboardHooks* gKeyboardHooks = nullptr;
std::uint64_t gNextSerial = 1;

DelayedCallManager* GetDelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTableOrNull(kDelayedCallManager));
}

const CommonScriptingClasses* GetCommonClassesPtr()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The exact class is by far the usual case (a wait object yielded as it is),
// and the runtime's subclass test costs several times the comparison.
bool IsOfClass(MonoClass* objectClass, MonoClass* klass)
{
    return klass != nullptr && (objectClass == klass || mono_class_is_subclass_of(objectClass, klass, false));
}

// The seconds of a yielded wait: its first field, whose offset is looked up
// once per class rather than by walking the class's fields on every step of
// every waiting coroutine. A class is only ever asked about here as the wait
// class, so the same class pointer means the same layout.
float WaitSeconds(MonoObject* wait, MonoClass* waitClass)
{
    static MonoClass* cachedClass = nullptr;
    static std::int32_t cachedOffset = -1;
    if (waitClass != cachedClass)
    {
        cachedClass = waitClass;
        cachedOffset = -1;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(waitClass, &iterator))
        {
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
            {
                cachedOffset = static_cast<std::int32_t>(mono_field_get_offset(field));
                break;
            }
        }
    }
    if (cachedOffset <= 0)
        return 0.0f;
    float seconds;
    std::memcpy(&seconds, reinterpret_cast<const char*>(wait) + cachedOffset, sizeof(seconds));
    return seconds;
}

int OwnerID(const Coroutine* coroutine)
{
    return coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0;
}

void LogCoroutineMessage(const std::string& message, int mode, int instanceID)
{
    LogDebugMessageString(message, 0, __FILE__, __LINE__, mode, instanceID);
}

void DeleteRecord(Coroutine* coroutine)
{
    if (coroutine->m_CoroutineEnumeratorGCHandle != 0)
        mono_gchandle_free(coroutine->m_CoroutineEnumeratorGCHandle);
    delete coroutine;
}

// Schedules the coroutine's next step through the delayed calls of its owner;
// the continuation holds one reference until it has run or is cancelled.
void ScheduleContinuation(Coroutine* coroutine, float delay, int flags)
{
    DelayedCallManager* calls = GetDelayedCalls();
    if (calls == nullptr)
        return;
    // A step run by its own continuation hands that entry, and the reference
    // it holds, to the next one.
    if (calls->CallAgain(&Coroutine::ContinueCallback, coroutine, delay, flags))
        return;
    ++coroutine->m_RefCount;
    calls->CallDelayed(&Coroutine::ContinueCallback, PPtr<Object>(coroutine->m_Behaviour), delay, coroutine, 0.0f, &Coroutine::Release, flags);
}

// ScheduleContinuation for the next frame, the wait after nearly every step,
// with its usual case in the step itself.
inline void ScheduleNextFrame(Coroutine* coroutine)
{
    DelayedCallManager* calls = GetDelayedCalls();
    if (calls == nullptr || !calls->CallAgain(&Coroutine::ContinueCallback, coroutine, 0.0f, kNextFrameFlags))
        ScheduleContinuation(coroutine, 0.0f, kNextFrameFlags);
}

// The completion callback of an awaited operation: the wait is over, so the
// operation is let go before the coroutine steps on (and perhaps waits for
// another one).
void ContinueAfterOperation(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        operation->Release();
    }
    Coroutine::ContinueCallback(object, coroutine);
}

void WaitForOperation(Coroutine* coroutine, AsyncOperation& operation)
{
    if (operation.IsDone())
    {
        ScheduleContinuation(coroutine, 0.0f, kNextFrameFlags);
        return;
    }
    if (operation.HasCompletionCallback())
    {
        ErrorStringWithID("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                          OwnerID(coroutine));
        ScheduleContinuation(coroutine, 0.0f, kNextFrameFlags);
        return;
    }
    ++coroutine->m_RefCount;
    operation.Retain();
    coroutine->m_AsyncOperation = &operation;
    operation.SetCompletionCallback(&ContinueAfterOperation, coroutine->m_Behaviour, coroutine, &Coroutine::Release);
}

void WaitForCoroutine(Coroutine* coroutine, Coroutine& other)
{
    if (other.m_DoneRunning)
    {
        Coroutine::ContinueCallback(coroutine->m_Behaviour, coroutine);
        return;
    }
    if (other.m_ContinueWhenFinished != nullptr)
    {
        LogCoroutineMessage("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!", kLog,
                            OwnerID(coroutine));
        return;
    }
    other.m_ContinueWhenFinished = coroutine;
    coroutine->m_WaitingFor = &other;
    ++coroutine->m_RefCount;
}

// The continuation that the yielded value asks for.
void ScheduleNextStep(Coroutine* coroutine, MonoObject* current)
{
    // Null, the most common by far, first.
    const CommonScriptingClasses* common = current != nullptr ? GetCommonClassesPtr() : nullptr;
    if (common == nullptr)
    {
        ScheduleContinuation(coroutine, 0.0f, kNextFrameFlags);
        return;
    }
    MonoClass* currentClass = mono_object_get_class(current);
    if (IsOfClass(currentClass, common->waitForSeconds))
    {
        ScheduleContinuation(coroutine, WaitSeconds(current, common->waitForSeconds), kNextFrameFlags);
        return;
    }
    if (IsOfClass(currentClass, common->waitForFixedUpdate))
    {
        ScheduleContinuation(coroutine, 0.0f, kDelayedCallFixedStep);
        return;
    }
    if (IsOfClass(currentClass, common->waitForEndOfFrame))
    {
        ScheduleContinuation(coroutine, 0.0f, kDelayedCallEndOfFrame);
        return;
    }
    if (IsOfClass(currentClass, common->coroutine))
    {
        if (Coroutine* other = static_cast<Coroutine*>(GetFirstFieldPointer(current, common->coroutine)))
        {
            WaitForCoroutine(coroutine, *other);
            return;
        }
    }
    if (IsOfClass(currentClass, common->www))
    {
        if (WWW* www = static_cast<WWW*>(GetFirstFieldPointer(current, common->www)))
        {
            // The wait's clean-up drops this reference.
            ++coroutine->m_RefCount;
            WaitForWWW(www, &Coroutine::ContinueCallback, coroutine->m_Behaviour, coroutine, &Coroutine::Release);
            return;
        }
    }
    if (IsOfClass(currentClass, common->asyncOperation))
    {
        if (AsyncOperation* operation = static_cast<AsyncOperation*>(GetFirstFieldPointer(current, common->asyncOperation)))
        {
            WaitForOperation(coroutine, *operation);
            return;
        }
    }
    if (gKeyboardHooks != nullptr && IsOfClass(currentClass, common->iPhoneKeyboard))
    {
        if (void* keyboard = GetFirstFieldPointer(current, common->iPhoneKeyboard))
        {
            Coroutine::WaitForKeyboard(keyboard, gKeyboardHooks->isActive, coroutine);
            return;
        }
    }
    ScheduleContinuation(coroutine, 0.0f, kNextFrameFlags);
}

// Drops one reference; true when that ended the record (it may be freed).
bool ReleaseReference(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return false;
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        // The waiter's wait ends without resuming it.
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        if (waiter != coroutine)
            Coroutine::Release(waiter);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        // Still waiting: the operation's callback is this coroutine's and must not run.
        if (operation->HasCompletionCallback())
            operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    if (!coroutine->m_IsReferencedByMono)
        DeleteRecord(coroutine);
    return true;
}

// The on-screen keyboard's wait, checked once per frame.
struct KeyboardWait
{
    Coroutine* coroutine;
    void* keyboard;
    Coroutine::KeyboardIsActive* isActive;
};

bool IsThisKeyboardWait(void* userData, void* wait)
{
    return userData == wait;
}

void CheckKeyboard(Object* object, void* userData)
{
    KeyboardWait* wait = static_cast<KeyboardWait*>(userData);
    if (!wait->isActive(wait->keyboard))
        return;
    // The step may destroy the owner.
    const PPtr<Object> owner(object);
    Coroutine::ContinueCallback(object, wait->coroutine);
    // Ending the check frees the wait and drops its reference.
    if (DelayedCallManager* calls = GetDelayedCalls())
        calls->CancelCallDelayed(owner, &CheckKeyboard, &IsThisKeyboardWait, wait);
}

void EndKeyboardWait(void* userData)
{
    KeyboardWait* wait = static_cast<KeyboardWait*>(userData);
    Coroutine* coroutine = wait->coroutine;
    delete wait;
    Coroutine::Release(coroutine);
}

// The rest of a step that Run does not finish itself: the exception, the end
// of the coroutine, or a wait other than for the next frame. Kept out of Run,
// whose usual step then saves fewer registers.
[[gnu::noinline]] void EndStep(Coroutine* coroutine, bool stepped, MonoObject* exception)
{
    if (exception != nullptr)
    {
        LogScriptException(exception, OwnerID(coroutine));
        return;
    }
    if (!stepped)
    {
        if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
        {
            waiter->m_WaitingFor = nullptr;
            coroutine->m_ContinueWhenFinished = nullptr;
            if (waiter->m_Behaviour != nullptr)
                Coroutine::Run(waiter);
            Coroutine::Release(waiter);
        }
        return;
    }
    if (coroutine->m_Behaviour == nullptr)
        return;

    // The enumerator is pinned by its handle, so its field stays where it was.
    MonoObject* current = coroutine->m_CurrentFieldOffset >= 0
        ? *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(coroutine->m_CoroutineEnumerator) + coroutine->m_CurrentFieldOffset)
        : InvokeObjectMethodFast(coroutine->m_Current, coroutine->m_CompiledCurrent, coroutine->m_CoroutineEnumerator, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, OwnerID(coroutine));
        return;
    }
    // Current may have stopped it as well.
    if (coroutine->m_Behaviour != nullptr)
        ScheduleNextStep(coroutine, current);
}

void ReleaseFromScriptQueued(void* coroutine)
{
    Coroutine::ReleaseFromScript(static_cast<Coroutine*>(coroutine));
}
} // namespace

// ---- The record ----

void Coroutine::Run(Coroutine* coroutine)
{
    ++coroutine->m_RefCount;
    MonoObject* exception = nullptr;
    const bool stepped = InvokeBoolMethodFast(coroutine->m_MoveNext, coroutine->m_CompiledMoveNext, coroutine->m_CoroutineEnumerator, &exception);
    // The step may have stopped the coroutine and dropped every other reference.
    if (ReleaseReference(coroutine))
        return;
    // The usual step: it yielded null from a compiler-made enumerator, whose
    // Current is its field, and the coroutine goes on in the next frame.
    if (exception == nullptr && stepped && coroutine->m_Behaviour != nullptr && coroutine->m_CurrentFieldOffset >= 0 &&
        *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(coroutine->m_CoroutineEnumerator) + coroutine->m_CurrentFieldOffset) == nullptr)
    {
        ScheduleNextFrame(coroutine);
        return;
    }
    EndStep(coroutine, stepped, exception);
}

void Coroutine::ContinueCallback(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object == nullptr || static_cast<Object*>(coroutine->m_Behaviour) != object)
    {
        ErrorStringWithID("Coroutine continue failure", object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    Run(coroutine);
}

void Coroutine::Release(void* userData)
{
    ReleaseReference(static_cast<Coroutine*>(userData));
}

void Coroutine::ReleaseFromScript(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->m_IsReferencedByMono)
        return;
    if (coroutine->m_RefCount != 0)
    {
        // Still running: the last engine reference frees it.
        coroutine->m_IsReferencedByMono = false;
        return;
    }
    if (coroutine->m_Node.IsInList())
    {
        ErrorString("coroutine->m_Node.is_attached()");
        coroutine->m_Node.RemoveFromList();
    }
    DeleteRecord(coroutine);
}

void Coroutine::ScheduleReleaseFromScript(Coroutine* coroutine)
{
    if (coroutine != nullptr)
        ReleaseOnMainThread(&ReleaseFromScriptQueued, coroutine);
}

void Coroutine::SetKeyboardHooks(const KeyboardHooks* hooks)
{
    gKeyboardHooks = hooks;
}

void Coroutine::WaitForKeyboard(void* keyboard, KeyboardIsActive* isActive, Coroutine* coroutine)
{
    DelayedCallManager* calls = GetDelayedCalls();
    if (calls == nullptr || isActive == nullptr)
        return;
    ++coroutine->m_RefCount;
    KeyboardWait* wait = new KeyboardWait{ coroutine, keyboard, isActive };
    calls->CallDelayed(&CheckKeyboard, PPtr<Object>(coroutine->m_Behaviour), 0.0f, wait, -1.0f, &EndKeyboardWait, kNextFrameFlags);
}

size_t Coroutine::GetRecordCount()
{
    return AllRecords().size();
}

std::uint64_t Coroutine::GetNextSerial()
{
    return gNextSerial;
}

void Coroutine::VisitRecords(RecordVisitor* visit, void* userData)
{
    for (ListNode<Coroutine>& node : AllRecords())
        visit(*node.GetData(), userData);
}

// ---- The script behaviour's coroutines ----

namespace
{
bool IsEnumeratorMethod(MonoMethod* method)
{
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    if (method == nullptr || common == nullptr || common->iEnumerator == nullptr)
        return false;
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    return returnType != nullptr && mono_class_from_mono_type(returnType) == common->iEnumerator;
}

bool HasMethodNamed(void* userData, void* name)
{
    MonoMethod* method = static_cast<Coroutine*>(userData)->m_CoroutineMethod;
    return method != nullptr && std::strcmp(mono_method_get_name(method), static_cast<const char*>(name)) == 0;
}
} // namespace

Coroutine* MonoBehaviour::StartCoroutineRecord(MonoObject* enumerator, MonoMethod* method, int failureMode)
{
    MonoClass* klass = mono_object_get_class(enumerator);
    MonoMethod* moveNext = FindMethodInClassHierarchy(klass, "MoveNext", false);
    MonoMethod* current = FindMethodWithNameSuffix(klass, "get_Current");
    if (moveNext == nullptr || current == nullptr)
    {
        const std::string message = method != nullptr ? Format("Coroutine '%s' couldn't be started!", mono_method_get_name(method)) : "Coroutine couldn't be started!";
        LogDebugMessageString(message, 0, __FILE__, __LINE__, failureMode, GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    AllRecords().push_back(coroutine->m_RecordNode);
    coroutine->m_Serial = gNextSerial++;
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineEnumeratorGCHandle = mono_gchandle_new(enumerator, 1);
    coroutine->m_CoroutineMethod = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_CompiledMethod = GetCompiledMethodCode(method);
    coroutine->m_CompiledMoveNext = GetCompiledMethodCode(moveNext);
    coroutine->m_CompiledCurrent = GetCompiledObjectMethodCode(current);
    coroutine->m_CurrentFieldOffset = GetReturnedFieldOffset(current);
    coroutine->m_Behaviour = this;
    coroutine->m_RefCount = 1;
    m_ActiveCoroutines.push_back(coroutine->m_Node);

    // The first step runs now; it may destroy this behaviour, so nothing of
    // it is touched afterwards. The creation reference keeps the record.
    Coroutine::Run(coroutine);
    if (coroutine->m_RefCount > 1)
    {
        Coroutine::Release(coroutine);
        return coroutine;
    }
    Coroutine::Release(coroutine);
    return nullptr;
}

Coroutine* MonoBehaviour::CreateCoroutine(MonoObject* returnedObject, MonoMethod* method)
{
    if (returnedObject == nullptr || !IsEnumeratorMethod(method))
        return nullptr;
    return StartCoroutineRecord(returnedObject, method, kLog);
}

namespace
{
// The managed Coroutine that scripts get for a record still running; the
// record then waits for that object's finalizer.
MonoObject* NewManagedCoroutine(Coroutine* coroutine)
{
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    if (coroutine == nullptr || common == nullptr || common->coroutine == nullptr)
        return nullptr;
    MonoObject* managed = mono_object_new(mono_domain_get(), common->coroutine);
    if (managed == nullptr)
        return nullptr;
    SetFirstFieldPointer(managed, common->coroutine, coroutine);
    coroutine->m_IsReferencedByMono = true;
    return managed;
}
} // namespace

MonoObject* MonoBehaviour::StartCoroutineFromEnumerator(MonoObject* enumerator)
{
    if (!IsActive())
    {
        ErrorStringWithID(Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()), GetInstanceID());
        return nullptr;
    }
    return NewManagedCoroutine(StartCoroutineRecord(enumerator, nullptr, kLog));
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* methodName, MonoObject* argument)
{
    if (!IsActive())
    {
        ErrorStringWithID(Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName, GetName()), GetInstanceID());
        return nullptr;
    }
    MonoMethod* method = FindMethod(methodName);
    if (method == nullptr)
    {
        ErrorStringWithID(Format("Coroutine '%s' couldn't be started!", methodName), GetInstanceID());
        return nullptr;
    }
    return InvokeMethodOrCoroutine(method, GetCompiledMethodCode(method), argument);
}

MonoObject* MonoBehaviour::StartCoroutineByNameManaged(const char* methodName, MonoObject* argument)
{
    return NewManagedCoroutine(StartCoroutineByName(methodName, argument));
}

void MonoBehaviour::StopCoroutineByName(const char* methodName)
{
    if (DelayedCallManager* calls = GetDelayedCalls())
        calls->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCallback, &HasMethodNamed, const_cast<char*>(methodName));
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    // The cancelled continuations' and web-request waits' clean-ups drop
    // their references; a record that only they held is freed here.
    if (DelayedCallManager* calls = GetDelayedCalls())
        calls->CancelCallDelayedEither(PPtr<Object>(this), &Coroutine::ContinueCallback, &CheckWWWWait);
    while (!m_ActiveCoroutines.empty())
    {
        Coroutine* coroutine = m_ActiveCoroutines.front().GetData();
        coroutine->m_Node.RemoveFromList();
        coroutine->m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine->m_WaitingFor)
        {
            awaited->m_ContinueWhenFinished = nullptr;
            coroutine->m_WaitingFor = nullptr;
            Coroutine::Release(coroutine);
        }
        else if (coroutine->m_AsyncOperation != nullptr)
        {
            Coroutine::Release(coroutine);
        }
    }
}
