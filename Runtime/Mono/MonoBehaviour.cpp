#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ScriptComponentHooks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsReports.h"
#include "Runtime/Dynamics/PhysicsScripting.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Mono/GUIScriptCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/reflection.h>

namespace
{
// The delayed calls of script behaviours may run at the frame start, after
// each fixed step and after the updates: whichever comes first.
const int kScriptCallFlags = kDelayedCallFixedStep | kDelayedCallAfterUpdate | kDelayedCallFrameStart;
// Awake calls deferred from loading run before Start calls, both before
// ordinary calls of the same pass.
const float kDelayedAwakeTime = -1000.0f;
const float kDelayedStartTime = -10.0f;

const char* const kScriptMissing = "The referenced script on this Behaviour is missing!";

// The behaviour with that ID when it still exists and its instance is still
// bound to it; null once a script call destroyed either.
MonoBehaviour* StillAlive(int instanceID)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(Object::IDToPointer(instanceID));
    return behaviour != nullptr && behaviour->IsInstanceAlive() ? behaviour : nullptr;
}

bool IsDataScriptKind(int kind)
{
    return kind == kScriptIsScriptableObject || kind == kScriptIsEditorScriptableObject;
}

DelayedCallManager* BehaviourDelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTableOrNull(kDelayedCallManager));
}

void LogScriptWarning(const std::string& message, int instanceID)
{
    LogDebugMessageString(message, 0, __FILE__, __LINE__, kScriptingWarning, instanceID);
}

void RenderImageFilterOfBehaviour(Object* object, RenderTexture* source, RenderTexture* destination)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    if (behaviour == nullptr)
        return;
    if (gGfxDevice == nullptr)
    {
        behaviour->CallOnRenderImage(source, destination);
        return;
    }
    // Scripts cannot choose the target and matrices they draw with: a filter
    // draws into its destination, as a blit does, in its pixels with the
    // origin at the top left, as the GUI does.
    RenderTexture::SetActive(destination);
    DeviceMatrixGuard matrices;
    float width = 0.0f, height = 0.0f;
    if (destination != nullptr)
    {
        width = static_cast<float>(destination->GetDataWidth());
        height = static_cast<float>(destination->GetDataHeight());
    }
    else if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
        SetDeviceViewport(Rectf(0.0f, 0.0f, width, height));
    }
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, width, height, 0.0f, -1.0f, 100.0f);
    gGfxDevice->SetProjectionMatrix(projection.GetPtr());
    gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
    gGfxDevice->SetWorldMatrix(Matrix4x4f::identity.GetPtr());
    behaviour->CallOnRenderImage(source, destination);
}

// Filters of one camera run in the order of their components on its game object.
int ImageFilterOrderOfBehaviour(Object* object)
{
    MonoBehaviour* behaviour = AsMonoBehaviour(object);
    Quarn::GameObject* gameObject = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(behaviour) : 0;
}

ImageFilterEntry BehaviourImageFilter(MonoBehaviour* behaviour)
{
    return ImageFilterEntry { behaviour, &RenderImageFilterOfBehaviour, &ImageFilterOrderOfBehaviour };
}
} // namespace

MonoBehaviour* AsMonoBehaviour(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
        return nullptr;
    return static_cast<MonoBehaviour*>(object);
}

MonoBehaviour::MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_ScriptClass(nullptr)
    , m_Methods(nullptr)
    , m_CompiledEntries(nullptr)
    , m_MethodMap(nullptr)
    , m_ScriptKind(kScriptNotCompiledYet)
    , m_AwakeCalled(false)
    , m_StartCalled(false)
    , m_UseGUILayout(true)
    , m_BeingDestroyed(false)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_RenderObjectNode(this)
    , m_GUINode(this)
{
}

IMPLEMENT_OBJECT_CLASS(MonoBehaviour)

struct MonoBehaviour::GUIState
{
    IDList list;
    // A pinning handle: the managed list never moves, so every GUI event
    // reads it through object instead of asking the runtime for the target.
    std::uint32_t handle = 0;
    MonoObject* object = nullptr;
    // Whether the managed list has been told this instance's GUI method,
    // which lets one call into the runtime run the whole pass: not yet
    // tried, bound, or not bindable (then each step is a call of its own).
    enum MethodBinding : std::uint8_t
    {
        kNotTried,
        kBound,
        kUnbindable
    };
    MethodBinding methodBinding = kNotTried;
    // The managed GUI's number for the bound pass, of batchSlotGeneration's
    // domain; 0 for none.
    std::int32_t batchSlot = 0;
    std::uint32_t batchSlotGeneration = 0;
};

MonoBehaviour::~MonoBehaviour()
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->ForgetGUIBehaviour(m_GUINode);
    // Destruction already holds the object-creation lock, which binding takes too.
    ReleaseScriptInstance();
    StopAllCoroutines();
}

// ---- Script and instance ----

bool MonoBehaviour::IsInstanceAlive() const
{
    MonoObject* instance = GetInstance();
    return instance != nullptr && GetScriptObjectCachedPtr(instance) == this;
}

MonoMethod* MonoBehaviour::GetMethod(int slot) const
{
    if (m_Methods == nullptr || static_cast<size_t>(slot) >= m_Methods->size())
        return nullptr;
    return (*m_Methods)[static_cast<size_t>(slot)];
}

bool MonoBehaviour::HasMessageMethod(int messageIndex) const
{
    return messageIndex >= 0 && GetMethod(kScriptMessageBase + messageIndex) != nullptr;
}

MonoMethod* MonoBehaviour::FindMethod(const char* name) const
{
    if (m_MethodMap == nullptr || GetInstance() == nullptr)
        return nullptr;
    return FindInMethodMap(*m_MethodMap, name);
}

MonoScript* MonoBehaviour::GetScriptPtr() const
{
    Object* script = InstanceIDToObjectThreadSafe(m_Script.GetInstanceID());
    return script != nullptr && script->IsDerivedFrom(MonoScript::GetClassIDStatic()) ? static_cast<MonoScript*>(script) : nullptr;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = GetScriptPtr();
    return script != nullptr ? script->GetScriptClassName() : std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    MonoScript* script = GetScriptPtr();
    return script != nullptr ? script->GetFullClassName() : std::string();
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, MonoObject* instance)
{
    if (script == m_Script)
    {
        if (script.IsNull() && IsWorldPlaying())
            LogScriptWarning(kScriptMissing, GetInstanceID());
        return;
    }
    m_Script = script;
    const int instanceID = GetInstanceID();
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
    {
        RemoveFromManager();
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    if (MonoManager* manager = GetMonoManagerPtr())
        RebuildScriptInstance(instance, *manager);
    else
        ReleaseScriptInstance();
    if (wasAdded && Object::IDToPointer(instanceID) == this)
        AddToManager();
}

void MonoBehaviour::ReleaseScriptInstance()
{
    if (MonoObject* instance = GetInstance())
    {
        ClearScriptObjectFields(instance);
        SetScriptObject(nullptr);
    }
    // The managed list must not outlive the native one it points at.
    if (m_GUIState)
    {
        ReleaseNativeRecordWrapper(m_GUIState->handle);
        m_GUIState->object = nullptr;
        ReleaseGUIBatchSlot(m_GUIState->batchSlot, m_GUIState->batchSlotGeneration);
        m_GUIState->batchSlot = 0;
        m_GUIBatchSlot = 0;
    }
    m_ScriptClass = nullptr;
    m_Methods = nullptr;
    m_CompiledEntries = nullptr;
    m_MethodMap = nullptr;
    m_UpdateGuards = nullptr;
    ArmSkipTests();
    SetScriptReadOffset(0);
    m_ScriptKind = kScriptNotCompiledYet;
}

void MonoBehaviour::RebuildScriptInstance(MonoObject* instance, MonoManager& /*manager*/)
{
    ReleaseScriptInstance();
    MonoScript* script = GetScriptPtr();
    const int kind = script != nullptr ? script->GetScriptKind() : kScriptNotCompiledYet;
    const int instanceID = GetInstanceID();
    if (IsWorldPlaying())
    {
        if (script == nullptr)
            LogScriptWarning(kScriptMissing, instanceID);
        else if (kind == kScriptClassNotFound)
            LogScriptWarning(Format("The class defined in script file named '%s' does not match the file name!", script->GetName()), instanceID);
        else if (kind == kScriptIsOtherClass)
            LogScriptWarning("The class defined in the script is not derived from MonoBehaviour or ScriptableObject!", instanceID);
        else if (kind == kScriptIsAbstract)
            LogScriptWarning(Format("The class in script file named '%s' is abstract. Change script to be not abstract!", script->GetScriptClassName().c_str()), instanceID);
        else if (kind == kScriptNotCompiledYet)
            LogScriptWarning(Format("The class in script file named '%s' is not yet initialized!", script->GetScriptClassName().c_str()), instanceID);
    }
    if (script == nullptr || (kind != kScriptIsBehaviour && !IsDataScriptKind(kind)) || script->GetClass() == nullptr)
    {
        m_ScriptKind = kind;
        return;
    }

    MonoClass* klass = script->GetClass();
    if (instance != nullptr)
    {
        BindScriptObject(instance, this);
    }
    else
    {
        MonoObject* created = NewScriptObjectOfClass(klass);
        if (created == nullptr)
            return;
        // Bound before its constructor runs: a data script's constructor
        // accepts only an instance that the engine already bound.
        BindScriptObject(created, this);
        MonoObject* exception = nullptr;
        InvokeDefaultConstructor(created, &exception);
        if (exception != nullptr)
            LogScriptException(exception, instanceID);
        // The constructor may have destroyed the behaviour. One that is being
        // read on the loading thread is not in the instance-ID map yet (and
        // the map is the main thread's): its binding tells instead.
        const bool alive = IsMainThread() ? StillAlive(instanceID) == this : IsInstanceAlive();
        if (!alive)
            return;
    }
    m_ScriptClass = klass;
    m_ScriptKind = kind;
    m_Methods = &script->GetMethods();
    m_CompiledEntries = &script->GetCompiledEntries();
    m_MethodMap = &script->GetMethodMap();
    m_UpdateGuards = script->GetUpdateGuards();
    // A guard field is the first thing an update slot reads of the instance.
    int readOffset = 0;
    if (m_UpdateGuards != nullptr)
    {
        for (const EarlyReturnGuard& guard : *m_UpdateGuards)
            readOffset = std::max(readOffset, guard.fieldOffset);
    }
    SetScriptReadOffset(readOffset);
    ArmSkipTests();
}

// ---- Calls into the script ----

void MonoBehaviour::CallMethodNoArgs(MonoMethod* method)
{
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    const int instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, nullptr, &exception);
    if (exception != nullptr)
        LogScriptException(exception, instanceID);
}

void MonoBehaviour::CallOnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    MonoMethod* method = GetMethod(kScriptRenderImage);
    if (method == nullptr || !IsInstanceAlive())
        return;
    const int instanceID = GetInstanceID();
    CallStartIfNeeded();
    if (StillAlive(instanceID) != this)
        return;
    void* args[2] = { ObjectToScriptObject(source), ObjectToScriptObject(destination) };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, GetInstance(), args, &exception);
    if (exception != nullptr)
        LogScriptException(exception, instanceID);
}

void MonoBehaviour::CallRenderObject()
{
    if (IsInstanceAlive())
        CallMethodNoArgs(GetMethod(kScriptRenderObject));
}

void MonoBehaviour::CallMethodInActiveGameObject(int slot)
{
    MonoMethod* method = GetMethod(slot);
    if (method == nullptr || !IsActive())
        return;
    const int instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    InvokeMethodFast(method, CompiledEntryOf(*m_CompiledEntries, *m_Methods, static_cast<size_t>(slot)), GetInstance(), &exception);
    if (exception != nullptr)
        LogScriptException(exception, instanceID);
}

MonoObject* MonoBehaviour::CallMethodWithOptionalArgument(MonoMethod* method, void* compiledCode, MonoObject* argument)
{
    MonoObject* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    const int instanceID = GetInstanceID();
    if (GetMethodParameterCount(method) != 0)
        return CallScriptMethodConvertingNumbers(instance, method, argument, instanceID, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* result = InvokeMethodFast(method, compiledCode, instance, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, instanceID);
        return nullptr;
    }
    return result;
}

Coroutine* MonoBehaviour::InvokeMethodOrCoroutine(MonoMethod* method, void* compiledCode, MonoObject* argument)
{
    const int instanceID = GetInstanceID();
    MonoObject* result = CallMethodWithOptionalArgument(method, compiledCode, argument);
    if (result == nullptr || StillAlive(instanceID) != this)
        return nullptr;
    return CreateCoroutine(result, method);
}

void MonoBehaviour::CallAwakeIfNeeded()
{
    if (m_AwakeCalled || GetInstance() == nullptr || !IsActive())
        return;
    m_AwakeCalled = true;
    CallMethodInActiveGameObject(kScriptAwake);
}

void MonoBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    ArmSkipTests();
    const int instanceID = GetInstanceID();
    if (MonoMethod* main = GetMethod(kScriptMain))
    {
        InvokeMethodOrCoroutine(main, CompiledEntryOf(*m_CompiledEntries, *m_Methods, kScriptMain), nullptr);
        if (StillAlive(instanceID) != this)
            return;
    }
    if (MonoMethod* start = GetMethod(kScriptStart))
        InvokeMethodOrCoroutine(start, CompiledEntryOf(*m_CompiledEntries, *m_Methods, kScriptStart), nullptr);
}

void MonoBehaviour::CallAwakeDelayed(Object* object, void* /*userData*/)
{
    static_cast<MonoBehaviour*>(object)->CallAwakeIfNeeded();
}

void MonoBehaviour::CallStartDelayed(Object* object, void* /*userData*/)
{
    static_cast<MonoBehaviour*>(object)->CallStartIfNeeded();
}

void MonoBehaviour::InvokeMessage(int messageIndex, MessageData& data)
{
    MonoMethod* method = GetMethod(kScriptMessageBase + messageIndex);
    if (method == nullptr || !IsInstanceAlive())
        return;
    const MessageIdentifier& message = GetMessageHandler().GetMessageIdentifier(messageIndex);
    if (message.HasOption(MessageIdentifier::kDontSendToDisabled) && !GetEnabled())
        return;

    const int instanceID = GetInstanceID();
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    if (GetMethodParameterCount(method) == 0)
    {
        result = mono_runtime_invoke(method, GetInstance(), nullptr, &exception);
    }
    else
    {
        void* iterator = nullptr;
        MonoType* parameter = mono_signature_get_params(mono_method_signature(method), &iterator);
        const int typeCode = mono_type_get_type(parameter);
        void* argument = nullptr;
        if ((typeCode >= MONO_TYPE_BOOLEAN && typeCode <= MONO_TYPE_R8) || data.type == kMessageDataInt)
        {
            // The payload word holds the value in its first bytes.
            argument = &data.data;
        }
        else if (data.type == kMessageDataCollision)
        {
            // A new managed collision for every call: scripts may keep it.
            argument = CreateManagedCollision(*data.GetData<const ContactRecord*>());
        }
        else if (data.type == kMessageDataManagedObject || data.type == kMessageDataControllerHit)
        {
            // A controller's hit becomes one managed hit, which every script that takes it shares.
            MonoObject* object = data.type == kMessageDataControllerHit ? GetManagedControllerHit(*data.GetData<ControllerHitMessage*>())
                                                                         : data.GetData<MonoObject*>();
            MonoClass* parameterClass = mono_class_from_mono_type(parameter);
            if (object != nullptr && !mono_class_is_subclass_of(mono_object_get_class(object), parameterClass, true))
            {
                ErrorStringWithID(Format("%s couldn't be called because the expected parameter %s doesn't match %s.", mono_method_get_name(method),
                                         mono_class_get_name(mono_object_get_class(object)), mono_class_get_name(parameterClass)),
                                  instanceID);
                return;
            }
            argument = object;
        }
        else
        {
            argument = ObjectToScriptObject(data.GetData<Object*>());
        }
        void* args[] = { argument };
        result = mono_runtime_invoke(method, GetInstance(), args, &exception);
    }
    if (exception != nullptr)
        LogScriptException(exception, instanceID);
    else if (result != nullptr && StillAlive(instanceID) == this)
        CreateCoroutine(result, method);
}

bool MonoBehaviour::WillUnloadScriptableObject()
{
    if (GetInstance() == nullptr || m_Script.IsNull())
        return true;
    const int instanceID = GetInstanceID();
    if (IsDataScriptKind(m_ScriptKind))
    {
        CallMethodNoArgs(GetMethod(kScriptOnDisable));
        if (StillAlive(instanceID) == nullptr)
            return false;
        CallMethodNoArgs(GetMethod(kScriptOnDisableInternal));
    }
    return StillAlive(instanceID) != nullptr;
}

bool MonoBehaviour::PrepareForUnload()
{
    if (m_ScriptClass == nullptr || GetInstance() == nullptr)
        return true;
    const int instanceID = GetInstanceID();
    // A behaviour without game object is live while it is enabled.
    if (GetEnabled())
    {
        CallMethodNoArgs(GetMethod(kScriptOnDisable));
        if (StillAlive(instanceID) == nullptr)
            return false;
        CallMethodNoArgs(GetMethod(kScriptOnDisableInternal));
    }
    return StillAlive(instanceID) != nullptr;
}

// ---- The virtual interface ----

void MonoBehaviour::Awake(int mode)
{
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateSupportedMessages();
    const int instanceID = GetInstanceID();
    Super::Awake(mode);
    if (StillAlive(instanceID) != this)
        return;

    if (!m_AwakeCalled)
    {
        if (IsActive())
        {
            if ((mode & (kAwakeCreatedAtRunTime | kAwakeActivated)) != 0)
                CallAwakeIfNeeded();
            else if (DelayedCallManager* calls = BehaviourDelayedCalls())
                calls->CallDelayed(&CallAwakeDelayed, PPtr<Object>(this), kDelayedAwakeTime, nullptr, 0.0f, nullptr, kScriptCallFlags);
        }
        else if (IsDataScriptKind(m_ScriptKind))
        {
            // A data script has no game object: OnEnable, then Awake.
            m_AwakeCalled = true;
            CallMethodNoArgs(GetMethod(kScriptOnEnable));
            if (StillAlive(instanceID) != this)
                return;
            CallMethodNoArgs(GetMethod(kScriptAwake));
        }
        if (StillAlive(instanceID) != this)
            return;
    }

    if ((mode & kAwakeLoadedFromFile) == 0 && GetMethod(kScriptValidate) != nullptr && (GetGameObjectPtr() != nullptr || m_ScriptKind != kScriptIsBehaviour))
        CallMethodNoArgs(GetMethod(kScriptValidate));
}

void MonoBehaviour::FitDefaultsToGameObject()
{
    if (IsWorldPlaying() || GetInstance() == nullptr)
        return;
    CallMethodNoArgs(FindParameterlessInstanceMethod(m_ScriptClass, "Reset"));
}

const char* MonoBehaviour::GetName() const
{
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

UInt32 MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    UInt32 mask = 0;
    if (HasMessageMethod(kCollisionEnter.messageID) || HasMessageMethod(kCollisionExit.messageID))
        mask |= 2;
    if (HasMessageMethod(kCollisionStay.messageID))
        mask |= 1;
    if (HasMessageMethod(kWillRenderObject.messageID))
        mask |= 16;
    return mask;
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_BeingDestroyed)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", this);
        return;
    }
    m_BeingDestroyed = true;
    if (GetInstance() == nullptr || !m_AwakeCalled)
        return;
    const int instanceID = GetInstanceID();
    if (IsDataScriptKind(m_ScriptKind))
    {
        CallMethodNoArgs(GetMethod(kScriptOnDisable));
        if (StillAlive(instanceID) != this)
            return;
        CallMethodNoArgs(GetMethod(kScriptOnDisableInternal));
    }
    if (StillAlive(instanceID) != this)
        return;
    CallMethodNoArgs(GetMethod(kScriptOnDestroy));
}

void MonoBehaviour::Deactivate(DeactivateMode mode)
{
    // A level load deactivates the survivors only for a moment.
    if (mode != kDeactivateForLevelLoad)
        StopAllCoroutines();
    Super::Deactivate(mode);
}

void MonoBehaviour::RunUpdateSlot(int slot)
{
    MonoObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (!m_StartCalled)
    {
        const int instanceID = GetInstanceID();
        CallStartIfNeeded();
        if (StillAlive(instanceID) != this)
            return;
        CallMethodInActiveGameObject(slot);
        return;
    }
    // The per-frame messages of a started behaviour on a resolved, active
    // game object whose class has its direct entry made: called here, in a
    // few loads, rather than through the general path, which every tween and
    // menu script otherwise takes three times a frame. A direct entry is only
    // ever made from a method, so the method is there.
    const ScriptCompiledEntries* entries = m_CompiledEntries;
    // A built cache has every fixed slot, the update slots among them; one
    // without a class is empty.
    const std::uintptr_t entry = entries != nullptr && !entries->empty() ? reinterpret_cast<std::uintptr_t>((*entries)[static_cast<size_t>(slot)]) : 0;
    const CachedPPtr& owner = GetGameObjectReference();
    const Quarn::GameObject* gameObject = reinterpret_cast<const Quarn::GameObject*>(reinterpret_cast<Object*>(owner.GetWord()));
    if (entry > kCallsBeforeCompiledEntry + 1 && owner.IsResolved() && gameObject != nullptr)
    {
        if (!gameObject->IsActive())
            return;
        const int instanceID = GetInstanceID();
        MonoException* exception = nullptr;
        reinterpret_cast<void (*)(MonoObject*, MonoException**)>(entry)(instance, &exception);
        if (exception != nullptr)
            LogScriptException(reinterpret_cast<MonoObject*>(exception), instanceID);
        return;
    }
    CallMethodInActiveGameObject(slot);
}

// A message that begins by returning on a bool field of its instance is not
// entered while the field says it would return: the way into managed code
// costs more than most such messages do when they run. The test is armed
// once the behaviour has started (one not started yet goes on to its Start
// first) and cleared with the instance; the walks make it before they call,
// and the slots again for any other caller.
void MonoBehaviour::ArmSkipTests()
{
    const int scriptSlots[kWalkSlotCount] = { kScriptUpdate, kScriptFixedUpdate, kScriptLateUpdate };
    for (int slot = 0; slot < kWalkSlotCount; ++slot)
    {
        if (m_UpdateGuards != nullptr && m_StartCalled)
        {
            const EarlyReturnGuard& guard = (*m_UpdateGuards)[static_cast<size_t>(scriptSlots[slot])];
            SetSkipTest(slot, guard.fieldOffset, guard.returnsWhenSet);
        }
        else
            SetSkipTest(slot, -1, false);
    }
}

void MonoBehaviour::Update()
{
    if (!SkipsSlot(kUpdateSlot))
        RunUpdateSlot(kScriptUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    if (!SkipsSlot(kFixedUpdateSlot))
        RunUpdateSlot(kScriptFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    if (!SkipsSlot(kLateUpdateSlot))
        RunUpdateSlot(kScriptLateUpdate);
}

void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr)
        return;
    const int instanceID = GetInstanceID();
    DelayedCallManager* calls = BehaviourDelayedCalls();
    if (IsInstanceAlive() && (GetMethod(kScriptStart) != nullptr || GetMethod(kScriptMain) != nullptr) && calls != nullptr)
        calls->CallDelayed(&CallStartDelayed, PPtr<Object>(this), kDelayedStartTime, nullptr, 0.0f, nullptr, kScriptCallFlags);
    if (!IsInstanceAlive())
        return;

    MonoScript* script = GetScriptPtr();
    const int order = script != nullptr ? script->GetExecutionOrder() : 0;
    if (GetMethod(kScriptUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kScriptRenderObject) != nullptr)
    {
        if (RenderManager* renderManager = GetRenderManagerPtr())
            renderManager->GetOnRenderObjectList().push_back(m_RenderObjectNode);
    }
    if (GetMethod(kScriptOnEnable) != nullptr)
    {
        CallAwakeIfNeeded();
        if (StillAlive(instanceID) != this || !GetEnabled())
            return;
        CallMethodInActiveGameObject(kScriptOnEnable);
        if (StillAlive(instanceID) != this || !IsInstanceAlive())
            return;
    }
    if (GetMethod(kScriptRenderImage) != nullptr)
    {
        if (Camera* camera = QueryComponent<Camera>())
            camera->GetImageFilters().AddFilter(BehaviourImageFilter(this));
    }
    if (GetMethod(kScriptGUI) != nullptr)
    {
        if (GUIManager* gui = GetGUIManagerState())
            gui->AddGUIBehaviour(m_GUINode);
    }
}

void MonoBehaviour::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    if (GUIManager* gui = GetGUIManagerState())
        gui->ForgetGUIBehaviour(m_GUINode);
    if (GetInstance() == nullptr)
        return;
    const int instanceID = GetInstanceID();
    const bool hasStart = GetMethod(kScriptStart) != nullptr || GetMethod(kScriptMain) != nullptr;
    if (GetMethod(kScriptRenderImage) != nullptr)
    {
        if (Camera* camera = QueryComponent<Camera>())
            camera->GetImageFilters().RemoveFilter(BehaviourImageFilter(this));
    }
    if (IsInstanceAlive() && m_AwakeCalled)
    {
        CallMethodNoArgs(GetMethod(kScriptOnDisable));
        if (StillAlive(instanceID) == this)
            CallMethodNoArgs(GetMethod(kScriptOnDisableInternal));
    }
    if (hasStart && Object::IDToPointer(instanceID) == this)
    {
        if (DelayedCallManager* calls = BehaviourDelayedCalls())
            calls->CancelCallDelayed(PPtr<Object>(this), &CallStartDelayed);
    }
}

// ---- Immediate-mode GUI ----

MonoObject* MonoBehaviour::GetGUIIDList()
{
    if (!m_GUIState)
        m_GUIState = std::make_unique<GUIState>();
    GUIState& state = *m_GUIState;
    if (state.handle != 0)
    {
        MonoObject* list = state.object;
        // The list's address is the wrapper's first field, cleared when detached.
        if (list != nullptr && *reinterpret_cast<void**>(reinterpret_cast<char*>(list) + sizeof(MonoObject)) != nullptr)
            return list;
        mono_gchandle_free(state.handle);
        state.handle = 0;
        state.object = nullptr;
        const std::string message = std::string("GUI ID List is invalid. Recreating GUI ID List: ") + GetName() + " class: " + GetScriptClassName();
        ErrorStringObject(message, this);
    }
    MonoManager* mono = GetMonoManagerPtr();
    if (mono == nullptr || mono->GetCommonClasses().idList == nullptr)
        return nullptr;
    const std::uint32_t made = NewScriptObjectWithCtor(&state.list, mono->GetCommonClasses().idList);
    if (made == 0)
        return nullptr;
    state.object = mono_gchandle_get_target(made);
    state.handle = mono_gchandle_new(state.object, 1);
    state.methodBinding = GUIState::kNotTried;
    m_GUIBatchSlot = 0;
    mono_gchandle_free(made);
    return state.object;
}

bool MonoBehaviour::DoGUI(GUIEvent& event, int useLayout, int endLayout, int doWindows, int skinMode)
{
    MonoMethod* onGUI = GetMethod(kScriptGUI);
    if (GetInstance() == nullptr || onGUI == nullptr)
        return false;
    // Only a Start that runs now can destroy the behaviour before its GUI
    // method: once it has run, no lookup per GUI event.
    if (!m_StartCalled)
    {
        const int instanceID = GetInstanceID();
        CallStartIfNeeded();
        if (StillAlive(instanceID) != this || !IsInstanceAlive())
            return false;
    }
    return CallGUIMethod(onGUI, event, skinMode, useLayout, endLayout, doWindows);
}

namespace
{
// The native signatures of the pass's managed calls as direct entries: the
// arguments in order, then the exception slot.
typedef void (*BeginGUIEntry)(MonoObject* event, int32_t skinMode, int32_t instanceID, MonoBoolean useLayout, MonoObject* ids,
                              MonoException** exception);
typedef void (*EndGUIEntry)(MonoBoolean useLayout, MonoBoolean doWindows, MonoObject* ids, MonoException** exception);
// What the one-call pass reads beside the event and writes back, in the
// layout of GUIUtility.PassArguments, which reads it in place.
struct GUIPassArguments
{
    int32_t skinMode;
    int32_t instanceID;
    int32_t passSerial;
    int32_t stage;
    // Set when the pass ran to the end: the type the clip stack ends with.
    int32_t clipEndType;
    uint8_t useLayout;
    uint8_t endLayout;
    uint8_t doWindows;
};
typedef MonoObject* (*GUIPassEntry)(const GUIEvent* event, GUIPassArguments* arguments, MonoObject* ids, MonoObject* target, MonoObject** thrown,
                                    MonoException** exception);

} // namespace

namespace
{
// The GUI method as an Action on its behaviour, made here rather than through
// the runtime's reflection (a method object, a search for the delegate's
// Invoke and the signature checks, whose internal calls were all compiled at
// run time in the first GUI frame). Null when the method cannot be one: it
// takes parameters, returns something or is static, as the reflection would
// have refused it.
MonoObject* MakeGUIAction(MonoObject* target, MonoMethod* method)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr || mono_signature_get_param_count(signature) != 0 ||
        mono_type_get_type(mono_signature_get_return_type(signature)) != MONO_TYPE_VOID ||
        !mono_signature_is_instance(signature))
        return nullptr;
    // A virtual method is bound to the target's own override, as a delegate
    // made from the method's description would be.
    MonoMethod* bound = mono_object_get_virtual_method(target, method);
    MonoClass* actionClass = mono_class_from_name(mono_get_corlib(), "System", "Action");
    MonoMethod* constructor = actionClass != nullptr ? mono_class_get_method_from_name(actionClass, ".ctor", 2) : nullptr;
    void* code = bound != nullptr && constructor != nullptr ? mono_compile_method(bound) : nullptr;
    if (code == nullptr)
        return nullptr;
    MonoObject* action = mono_object_new(mono_domain_get(), actionClass);
    if (action == nullptr)
        return nullptr;
    void* args[] = { target, &code };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(constructor, action, args, &exception);
    return exception == nullptr ? action : nullptr;
}
} // namespace

bool MonoBehaviour::BindGUIMethod(MonoMethod* method, MonoObject* ids)
{
    MonoManager* mono = GetMonoManagerPtr();
    MonoMethod* bind = mono != nullptr ? mono->GetBindGUIMethod() : nullptr;
    if (bind == nullptr || ids == nullptr)
        return false;
    MonoObject* target = GetInstance();
    MonoObject* action = target != nullptr ? MakeGUIAction(target, method) : nullptr;
    if (action == nullptr)
        return false;
    GUIState& state = *m_GUIState;
    if (state.batchSlot == 0 || state.batchSlotGeneration != GetGUIBatchSlotGeneration())
        state.batchSlot = AcquireGUIBatchSlot(state.batchSlotGeneration);
    int32_t slot = state.batchSlot;
    int32_t instanceID = GetInstanceID();
    void* args[] = { ids, target, action, &slot, &instanceID };
    MonoObject* exception = nullptr;
    MonoObject* bound = mono_runtime_invoke(bind, nullptr, args, &exception);
    return exception == nullptr && bound != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(bound)) != 0;
}

void MonoBehaviour::SetUseGUILayout(bool use)
{
    m_UseGUILayout = use;
    if (GUIManager* gui = GetGUIManagerState())
        gui->GUILayoutChanged(m_GUINode, use);
}

bool MonoBehaviour::CallGUIMethod(MonoMethod* method, GUIEvent& event, int skinMode, int useLayout, int endLayout, int doWindows)
{
    // A direct entry is only made for a method without parameters.
    void* compiled = m_CompiledEntries != nullptr && method == GetMethod(kScriptGUI) ? CompiledEntryOf(*m_CompiledEntries, *m_Methods, kScriptGUI) : nullptr;
    if (compiled == nullptr && GetMethodParameterCount(method) != 0)
    {
        ErrorStringObject("Trying to call input method with no parameters but method requires parameters", this);
        return false;
    }
    MonoManager* mono = GetMonoManagerPtr();
    if (mono == nullptr)
        return false;
    const int instanceID = GetInstanceID();
    MonoObject* ids = GetGUIIDList();

    // Every behaviour's every GUI event passes here: with a direct entry for
    // the GUI method (which returns nothing), the whole pass is one call into
    // the runtime; otherwise, or from where that call stopped at a throw, the
    // steps go through direct entries of their own.
    MonoObject* managedEvent = nullptr;
    MonoObject* thrown = nullptr;
    int32_t reached = kGUIPassUnbound;
    void* pass = compiled != nullptr && ids != nullptr ? mono->GetGUIPassEntry() : nullptr;
    if (pass != nullptr && m_GUIState->methodBinding == GUIState::kNotTried)
    {
        m_GUIState->methodBinding = BindGUIMethod(method, ids) ? GUIState::kBound : GUIState::kUnbindable;
        const bool bound = m_GUIState->methodBinding == GUIState::kBound;
        m_GUIBatchSlot = bound ? m_GUIState->batchSlot : 0;
        m_GUIBatchSlotGeneration = m_GUIState->batchSlotGeneration;
    }
    if (pass != nullptr && m_GUIState->methodBinding == GUIState::kBound)
    {
        MonoException* failed = nullptr;
        // The pass's number, which the managed side would otherwise ask for.
        const GUIManager* gui = GetGUIManagerState();
        GUIPassArguments arguments { skinMode, instanceID, gui != nullptr ? gui->GetPassSerial() : 0, kGUIPassUnbound, 0,
                                     static_cast<uint8_t>(useLayout != 0), static_cast<uint8_t>(endLayout != 0), static_cast<uint8_t>(doWindows != 0) };
        // The clip stack begins here, on the copy the managed event is made
        // from, rather than through one more call from the runtime: nothing
        // BeginGUI does before it touches the clip. The type controls would
        // see there differs from the stored one only for presses, releases
        // and drags outside the clip, which begin the clip as the stored type
        // does. The pass's own event stays as it is for the next behaviour.
        // It ends here too, with the type the managed side saw last.
        GUIEvent clipped(event);
        GUIClip::Begin(clipped, event.type);
        managedEvent = reinterpret_cast<GUIPassEntry>(pass)(&clipped, &arguments, ids, GetInstance(), &thrown, &failed);
        reached = arguments.stage;
        // Only the runtime itself throws past the pass's own handlers.
        if (failed != nullptr)
            LogScriptException(reinterpret_cast<MonoObject*>(failed));
        if (managedEvent == nullptr)
            return false;
        if (failed == nullptr && reached == kGUIPassDone)
            GUIClip::End(arguments.clipEndType);
        if (failed != nullptr || reached == kGUIPassDone)
            return GUIEventOf(managedEvent)->type == GUIEvent::kUsed;
        // The GUI method may have destroyed its own behaviour before it threw.
        if (reached == kGUIPassMethodThrew || reached == kGUIPassEndThrew)
            return FinishThrownGUIPass(managedEvent, reached, thrown, instanceID);
    }
    return FinishGUIPass(event, managedEvent, reached, thrown, skinMode, useLayout, endLayout, doWindows);
}

bool MonoBehaviour::FinishGUIPass(GUIEvent& event, MonoObject* managedEvent, int reached, MonoObject* thrown, int skinMode, int useLayout,
                                  int endLayout, int doWindows)
{
    MonoManager* mono = GetMonoManagerPtr();
    if (mono == nullptr)
        return false;
    const CommonScriptingClasses& common = mono->GetCommonClasses();
    const int instanceID = GetInstanceID();
    MonoMethod* method = GetMethod(kScriptGUI);
    void* compiled = m_CompiledEntries != nullptr && method != nullptr ? CompiledEntryOf(*m_CompiledEntries, *m_Methods, kScriptGUI) : nullptr;
    MonoObject* ids = m_GUIState ? m_GUIState->object : nullptr;
    bool beginDone = false;
    bool methodDone = false;
    MonoObject* exception = nullptr;
    switch (reached)
    {
    case kGUIPassEndThrew:
    case kGUIPassMethodThrew:
        return FinishThrownGUIPass(managedEvent, reached, thrown, instanceID);
    case kGUIPassBeginThrew:
        LogScriptException(thrown);
        beginDone = true;
        break;
    default:
        // Nothing ran: the separate calls start over from the pass's own
        // event, which the clip stack has not touched.
        managedEvent = nullptr;
        break;
    }

    if (managedEvent == nullptr)
        managedEvent = GUIEventToScriptObject(event);
    if (managedEvent == nullptr)
        return false;
    if (!beginDone)
    {
        if (void* begin = mono->GetBeginGUIEntry())
        {
            MonoException* thrown = nullptr;
            reinterpret_cast<BeginGUIEntry>(begin)(managedEvent, skinMode, instanceID, useLayout != 0, ids, &thrown);
            if (thrown != nullptr)
                LogScriptException(reinterpret_cast<MonoObject*>(thrown));
        }
        else if (common.beginGUI != nullptr)
        {
            int id = instanceID;
            MonoBoolean layout = useLayout != 0;
            void* args[] = { managedEvent, &skinMode, &id, &layout, ids };
            CallStaticScriptMethod(common.beginGUI, args);
        }
    }
    if (!methodDone)
    {
        InvokeMethodFast(method, compiled, GetInstance(), &exception);
        if (exception == nullptr)
        {
            if (void* end = mono->GetEndGUIEntry())
            {
                MonoException* thrown = nullptr;
                reinterpret_cast<EndGUIEntry>(end)(endLayout != 0, doWindows != 0, ids, &thrown);
                if (thrown != nullptr)
                    LogScriptException(reinterpret_cast<MonoObject*>(thrown));
            }
            else if (common.endGUI != nullptr)
            {
                MonoBoolean layout = endLayout != 0;
                MonoBoolean windows = doWindows != 0;
                void* args[] = { &layout, &windows, ids };
                CallStaticScriptMethod(common.endGUI, args);
            }
        }
    }
    if (exception != nullptr)
    {
        void* args[] = { exception };
        MonoObject* swallowed = CallStaticEngineMethod("GUIUtility", "EndGUIFromException", args);
        if (swallowed == nullptr || !*static_cast<MonoBoolean*>(mono_object_unbox(swallowed)))
        {
            LogScriptException(exception, instanceID);
            return false;
        }
    }
    return GUIEventOf(managedEvent)->type == GUIEvent::kUsed;
}

// ---- Messages and the object model's script hooks ----

namespace
{
void HandleScriptMessage(Object* receiver, int messageIndex, MessageData& data)
{
    static_cast<MonoBehaviour*>(receiver)->InvokeMessage(messageIndex, data);
}

bool ScriptHandlesMessage(Object* receiver, int messageIndex, MessageData&)
{
    const MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    return behaviour.GetInstance() != nullptr && behaviour.HasMessageMethod(messageIndex);
}

MonoBehaviour& AsBehaviour(Quarn::Component& component)
{
    return static_cast<MonoBehaviour&>(component);
}

void DescribeScript(Object& object, ScriptDescription& out)
{
    out = ScriptDescription();
    if (!object.IsDerivedFrom(MonoScript::GetClassIDStatic()))
    {
        out.kind = kScriptClassNotFound;
        return;
    }
    const MonoScript& script = static_cast<const MonoScript&>(object);
    out.kind = script.GetScriptKind();
    out.isEditorScript = script.IsEditorScript();
    out.scriptClass = script.GetClass();
    // ECMA-335 type attribute 0x20: an interface.
    out.isInterface = out.kind == kScriptIsAbstract && out.scriptClass != nullptr && (mono_class_get_flags(out.scriptClass) & 0x20) != 0;
    out.fullClassName = script.GetFullClassName();
}

Object* GetBehaviourScript(Quarn::Component& behaviour)
{
    return AsBehaviour(behaviour).GetScriptPtr();
}

MonoClass* GetBehaviourScriptClass(Quarn::Component& behaviour)
{
    MonoScript* script = AsBehaviour(behaviour).GetScriptPtr();
    return script != nullptr ? script->GetClass() : nullptr;
}

MonoClass* GetInstanceClass(Quarn::Component& behaviour)
{
    MonoObject* instance = AsBehaviour(behaviour).GetInstance();
    return instance != nullptr ? mono_object_get_class(instance) : nullptr;
}

bool IsBehaviourBeingDestroyed(Quarn::Component& behaviour)
{
    return AsBehaviour(behaviour).IsBeingDestroyed();
}

void SetBehaviourScript(Quarn::Component& behaviour, Object* script)
{
    MonoScript* monoScript = script != nullptr && script->IsDerivedFrom(MonoScript::GetClassIDStatic()) ? static_cast<MonoScript*>(script) : nullptr;
    AsBehaviour(behaviour).SetScript(PPtr<MonoScript>(monoScript));
}

// Whether klass or one of its bases below the behaviour class carries the
// attribute, as the metadata says: most scripts require nothing, and the
// managed call that lists what a script requires goes through reflection,
// whose first use alone costs a start about a millisecond.
bool MayRequireComponents(MonoClass* klass, MonoClass* behaviourClass, MonoClass* attributeClass)
{
    for (MonoClass* current = klass; current != nullptr && current != behaviourClass; current = mono_class_get_parent(current))
    {
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(current);
        if (attributes == nullptr)
            continue;
        const bool found = mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
        mono_custom_attrs_free(attributes);
        if (found)
            return true;
    }
    return false;
}

void GetRequiredComponentClasses(MonoClass* klass, std::vector<MonoClass*>& out)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* method = manager != nullptr ? manager->GetCommonClasses().getRequiredComponents : nullptr;
    if (method == nullptr || klass == nullptr)
        return;
    // Without the attribute's class to look for, the managed call decides.
    MonoClass* attributeClass = mono_class_from_name(mono_class_get_image(mono_method_get_class(method)), "QuarnEngine", "RequireComponent");
    if (attributeClass != nullptr && !MayRequireComponents(klass, manager->GetCommonClasses().monoBehaviour, attributeClass))
        return;
    MonoObject* type = reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
    MonoArray* types = reinterpret_cast<MonoArray*>(CallScriptMethod(mono_method_get_class(method), nullptr, method, type));
    const int count = ScriptArrayLengthOrZero(types);
    for (int i = 0; i < count; ++i)
    {
        if (MonoClass* required = ScriptTypeToClass(mono_array_get(types, MonoReflectionType*, i)))
            out.push_back(required);
    }
}

bool IsSubclassOf(MonoClass* klass, MonoClass* parent)
{
    return klass != nullptr && parent != nullptr && mono_class_is_subclass_of(klass, parent, true);
}

const char* GetClassNamespace(MonoClass* klass)
{
    return mono_class_get_namespace(klass);
}

const char* GetClassName(MonoClass* klass)
{
    return mono_class_get_name(klass);
}

MonoClass* ClassIDToScriptClass(int classID)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->ClassIDToScriptClass(classID) : nullptr;
}

Object* FindScriptByClass(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
}

Object* FindScriptByName(const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && name != nullptr ? manager->FindScriptByName(name) : nullptr;
}

const ScriptComponentHooks kScriptComponentHooks = {
    &DescribeScript,
    &GetBehaviourScript,
    &GetBehaviourScriptClass,
    &GetInstanceClass,
    &IsBehaviourBeingDestroyed,
    &SetBehaviourScript,
    &GetRequiredComponentClasses,
    &IsSubclassOf,
    &GetClassNamespace,
    &GetClassName,
    &ClassIDToScriptClass,
    &FindScriptByClass,
    &FindScriptByName,
};
} // namespace

void MonoBehaviour::InitializeClass()
{
    Quarn::GameObject::RegisterScriptMessageHandler(GetClassIDStatic(), &HandleScriptMessage, &ScriptHandlesMessage);
    SetScriptComponentHooks(&kScriptComponentHooks);
}

void MonoBehaviour::CleanupClass()
{
    SetScriptComponentHooks(nullptr);
}
