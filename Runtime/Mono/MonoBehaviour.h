#pragma once

// The script behaviour (class 114): the component that carries one instance of
// a script class. It makes the managed instance from its script (MonoScript),
// calls the script's fixed methods in the engine's order (Awake, OnEnable,
// Start, then FixedUpdate, Update and LateUpdate each frame, OnDisable,
// OnDestroy), joins the behaviour managers only for the update methods its
// script defines, and delivers engine messages to the script's methods of the
// same name. Without a game object it stands for a data script (a class derived
// from the managed ScriptableObject).
//
// Every call into the script may destroy the behaviour itself; each step
// checks afterwards, through the instance-ID map, that the behaviour and its
// instance still live before it touches them again.
//
// Main thread only.

#include "Runtime/Camera/RenderObjectListener.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GUI/GUIListener.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/GUIScriptCalls.h"
#include "Runtime/Mono/MonoScript.h"

#include <mono/metadata/object.h>

#include <cstdint>
#include <memory>
#include <string>

class MonoManager;
class RenderTexture;
struct GUIEvent;
struct IDList;

class MonoBehaviour : public Behaviour, public RenderObjectListener, public GUIListener
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, 114)
public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    // ---- The virtual interface ----

    // Joins the managers when enabled on an active game object; runs Awake at
    // once when created or activated at run time, or from the first pass of
    // the delayed calls when loaded; a data script gets OnEnable then Awake.
    void Awake(int mode) override;
    // Outside play mode, the script's "Reset".
    void FitDefaultsToGameObject() override;
    // The game object's name, or the behaviour's own without one.
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptBehaviour() const override { return true; }
    // Bits of the collision (2 for enter and exit, 1 for stay) and
    // will-render (16) messages the script receives.
    UInt32 GetSupportedMessages() override;
    // OnDisable and OnDestroy of a behaviour whose Awake ran. A second call
    // while the first runs is refused with an error.
    void WillDestroyComponent() override;
    void Deactivate(DeactivateMode mode) override;
    // Start when it has not run yet, then the script's method.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    // Schedules Start, joins the managers of the script's update methods (key:
    // the script's execution order), then Awake when due and OnEnable.
    void AddToManager() override;
    // Leaves them; OnDisable after Awake; cancels a pending Start.
    void RemoveFromManager() override;

    // ---- Script and instance ----

    // Assigns the script and rebuilds the instance, leaving and rejoining the
    // managers around it. instance, when given, becomes the instance (an
    // object that managed code made); otherwise a new one is made. The same
    // script again changes nothing.
    void SetScript(const PPtr<MonoScript>& script, MonoObject* instance = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    // The script asset, loaded when needed. Any thread: a behaviour read on
    // the loading thread finds a script asset that waits for integration, or
    // reads it there.
    MonoScript* GetScriptPtr() const;
    // Releases the instance, then makes it anew from the script (binding
    // instance when given, else a new object whose constructor runs). Scripts
    // that cannot run leave the behaviour without instance, with a warning.
    void RebuildScriptInstance(MonoObject* instance, MonoManager& manager);
    // Unbinds the instance (its ID and native address cleared) and forgets the
    // script's class and cache.
    void ReleaseScriptInstance();
    // The managed instance, or null.
    MonoObject* GetInstance() const { return GetScriptObject(); }
    // The instance exists and is still bound to this behaviour.
    bool IsInstanceAlive() const;
    MonoClass* GetClass() const { return m_ScriptClass; }
    // A ScriptKind, copied from the script with the instance.
    int GetScriptKind() const { return m_ScriptKind; }
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    bool GetUseGUILayout() const override { return m_UseGUILayout; }
    void SetUseGUILayout(bool use);
    // The script's instance method of that name; null without an instance.
    MonoMethod* FindMethod(const char* name) const;
    // The script's class name; "" without a script.
    std::string GetScriptClassName() const;
    // Namespace, "." and class name (the class name alone without namespace).
    std::string GetScriptFullClassName() const;

    // ---- Calls into the script ----

    // Awake unless it ran, when there is an instance and the game object is active.
    void CallAwakeIfNeeded();
    // Main, then Start, once for the life of the instance.
    void CallStartIfNeeded();
    // Calls method without arguments; an exception is logged.
    void CallMethodNoArgs(MonoMethod* method);
    // Calls method with no argument (argument null) or one, converting between
    // Int32, Single and Double; a failure is logged and gives null. Otherwise
    // the method's result.
    MonoObject* CallMethodWithOptionalArgument(MonoMethod* method, void* compiledCode, MonoObject* argument);
    // The same call; a method that returns an enumerator runs as a coroutine
    // (CreateCoroutine). The coroutine when it still runs after its first step,
    // else null.
    Coroutine* InvokeMethodOrCoroutine(MonoMethod* method, void* compiledCode, MonoObject* argument);
    // The script's OnGUI for one GUI event, between the managed
    // GUIUtility.BeginGUI (event, skinMode, the instance ID, useLayout, the
    // behaviour's ID list) and EndGUI (endLayout, doWindows, the list); an
    // exception ends the GUI through EndGUIFromException and is logged unless
    // that swallows it. Whether the event was used (its type became 12).
    bool DoGUI(GUIEvent& event, int useLayout, int endLayout, int doWindows, int skinMode) override;
    // The managed GUI's number for the behaviour's bound pass, which a batch
    // may run for DoGUI: 0 unless the pass is bound to the instance's GUI
    // method under the numbers of the domain loaded (GetGUIBatchSlotGeneration)
    // and Start has run, so that the batch does what DoGUI would. A list
    // detached since is the managed side's to notice: it hands the turn
    // back, and DoGUI makes the list again.
    int GetGUIBatchSlot() const override
    {
        return m_StartCalled && m_GUIBatchSlotGeneration == GetGUIBatchSlotGeneration() ? m_GUIBatchSlot : 0;
    }
    // Finishes DoGUI's work for a pass the managed side stopped at reached
    // with thrown, on managedEvent: reports, ends the GUI from the exception
    // or runs the steps left, as DoGUI does. Whether the event was used.
    // Past the begin, only FinishThrownGUIPass (GUIScriptCalls.h) may finish it.
    bool FinishGUIPass(GUIEvent& event, MonoObject* managedEvent, int reached, MonoObject* thrown, int skinMode, int useLayout, int endLayout,
                       int doWindows) override;
    int GetGUIInstanceID() const override { return GetInstanceID(); }
    // The managed IDList of the behaviour's control IDs, made (again) when
    // missing or detached; null without the managed class.
    MonoObject* GetGUIIDList();

    // The script's "OnRenderImage" (source, destination) as its camera's image
    // filter; destination null is the window. Start runs first; an exception
    // is logged.
    void CallOnRenderImage(RenderTexture* source, RenderTexture* destination);
    // The script's "OnRenderObject" (the render manager calls it after each
    // camera while the behaviour is listed there); an exception is logged.
    void CallRenderObject() override;
    // Delivers engine message messageIndex with its data to the script.
    void InvokeMessage(int messageIndex, MessageData& data);
    // Whether the script has a method for the message.
    bool HasMessageMethod(int messageIndex) const;
    // Before the unused-asset collector destroys a data script: its OnDisable.
    // Whether the instance survived it.
    bool WillUnloadScriptableObject();
    // Before a behaviour without game object is deleted by the unused-asset
    // pass: OnDisable when active. Whether it may be deleted (its instance
    // still refers to it).
    bool PrepareForUnload();

    // ---- Coroutines (Coroutine.h; the code is in Coroutine.cpp) ----

    // Starts what method returned as a coroutine when the method's return
    // type is the enumerator interface (and logs when the object cannot be
    // stepped). The record while it still runs after its first step, else null.
    Coroutine* CreateCoroutine(MonoObject* returnedObject, MonoMethod* method);
    // Calls the script's method of that name (with the argument, which may
    // be null) and runs it as a coroutine when it returns an enumerator.
    // Refused with an error on an inactive game object and for an unknown name.
    Coroutine* StartCoroutineByName(const char* methodName, MonoObject* argument);
    // The same, answering a new managed Coroutine for a coroutine that still runs.
    MonoObject* StartCoroutineByNameManaged(const char* methodName, MonoObject* argument);
    // Runs a script's enumerator object as a coroutine; a managed Coroutine
    // while it still runs after its first step, else null.
    MonoObject* StartCoroutineFromEnumerator(MonoObject* enumerator);
    // Stops the coroutines started by that method name that wait for a frame,
    // seconds, a fixed step or the end of the frame.
    void StopCoroutineByName(const char* methodName);
    // Stops every coroutine of the behaviour; a keyboard wait stays scheduled
    // and finds no owner when it fires. Also on deactivation and destruction.
    void StopAllCoroutines();
    bool HasRunningCoroutines() { return !m_ActiveCoroutines.empty(); }

    // The behaviour's fields, then "m_Script" (meta flags 0x22) and "m_Name";
    // then, when there is an instance, the script's own fields
    // (MonoBehaviourSerialization.h). A read assigns the script (SetScript),
    // which rebuilds the instance unless the script is the same, before any
    // script field is read; so does a remap that applies its results.
    // Defined and instantiated for the four families in
    // MonoBehaviourSerialization.cpp.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The fields before the script's: "m_Script" goes through script, a copy
    // of the behaviour's reference.
    template<class TransferFunction>
    void TransferEngineFields(TransferFunction& transfer, PPtr<MonoScript>& script);
    // The script's fields, walked from the instance's script class.
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);

    // The class's post-initialize and cleanup steps: the general message
    // handler and the script hooks of the object model.
    static void InitializeClass();
    static void CleanupClass();

    // The cached method of slot (a ScriptMethodIndex); null without an instance.
    MonoMethod* GetMethod(int slot) const;

protected:
    // Releases the instance and unlinks every node, under the object-creation lock.
    ~MonoBehaviour() override;

private:
    // The slot's method through its direct entry, when the game object is
    // active; an exception is logged with the behaviour.
    void CallMethodInActiveGameObject(int slot);
    // Start when due, then the slot's update method.
    void RunUpdateSlot(int slot);
    // Hands Behaviour the skip test of each update slot whose script
    // method has a guard (GetEarlyReturnGuard), once the behaviour has
    // started; clears them otherwise.
    void ArmSkipTests();
    // A new record for enumerator, listed and stepped once; failureMode is
    // the log mode of the message for an object that cannot be stepped.
    Coroutine* StartCoroutineRecord(MonoObject* enumerator, MonoMethod* method, int failureMode);
    bool CallGUIMethod(MonoMethod* method, GUIEvent& event, int skinMode, int useLayout, int endLayout, int doWindows);
    // Hands the managed ID list the instance's GUI method; false when it
    // cannot be, and the pass then keeps a call per step.
    bool BindGUIMethod(MonoMethod* method, MonoObject* ids);
    static void CallAwakeDelayed(Object* object, void* userData);
    static void CallStartDelayed(Object* object, void* userData);

    PPtr<MonoScript> m_Script;
    std::string m_Name;
    MonoClass* m_ScriptClass;
    // The script's cache, while there is an instance.
    const ScriptMethodCache* m_Methods;
    ScriptCompiledEntries* m_CompiledEntries;
    const ScriptMethodMap* m_MethodMap;
    // The script's per-frame guards, null when its class has none.
    const ScriptUpdateGuards* m_UpdateGuards = nullptr;
    // Beside the guards and before the list nodes: an update slot's reads
    // share the object's first lines.
    int m_ScriptKind;
    bool m_AwakeCalled;
    bool m_StartCalled;
    bool m_UseGUILayout;
    bool m_BeingDestroyed;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    // In the render manager's "OnRenderObject" list while added, when the
    // script has the method.
    ListNode<RenderObjectListener> m_RenderObjectNode;
    // In the GUI manager's list while added, when the script has OnGUI.
    ListNode<GUIListener> m_GUINode;
    // The behaviour's control-ID list and its managed wrapper; made on first use.
    struct GUIState;
    std::unique_ptr<GUIState> m_GUIState;
    // The GUI state's number while its pass is bound, else 0.
    std::int32_t m_GUIBatchSlot = 0;
    std::uint32_t m_GUIBatchSlotGeneration = 0;
    List<Coroutine> m_ActiveCoroutines;
};

// The behaviour of an object that is one, else null.
MonoBehaviour* AsMonoBehaviour(Object* object);
