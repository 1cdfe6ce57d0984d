#pragma once

// A script asset (class 115): names one managed class by class name, namespace
// and assembly, finds it once the assemblies are loaded, tells what kind of
// script it is and builds the method cache that every script behaviour of that
// class calls through: one method per fixed message name (Update, Awake, ...),
// one per engine message sent to scripts, and every instance method by name.
// The cache is where a method with a signature the engine cannot call is
// refused, with a "Script error" message.
//
// Main thread, except that a script read on the loading thread looks its class
// up and builds its cache there (Object::ThreadAwake) before anybody uses it.

#include "Runtime/BaseClasses/ScriptComponentHooks.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Mono/MonoScriptCalls.h"

#include <mono/metadata/class.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class MonoManager;

// The fixed slots of the method cache. Start and Main have two slots each: the
// first holds them only when they are plain methods, the second also when they
// return an enumerator (the slot through which they are run).
enum ScriptMethodIndex
{
    kScriptUpdate = 0,
    kScriptLateUpdate = 1,
    kScriptFixedUpdate = 2,
    kScriptAwake = 3,
    kScriptStartPlain = 4,
    kScriptMainPlain = 5,
    kScriptRenderObject = 6,
    kScriptOnEnable = 7,
    kScriptOnDisable = 8,
    kScriptOnDisableInternal = 9,
    kScriptStart = 10,
    kScriptMain = 11,
    kScriptRenderImage = 12,
    kScriptDrawGizmos = 13,
    kScriptGUI = 14,
    kScriptValidate = 15,
    kScriptSerializeNetworkView = 16,
    kScriptNetworkInstantiate = 17,
    kScriptOnDestroy = 18,
    // Slot kScriptMessageBase + i holds the method of engine message i.
    kScriptMessageBase = 19,
};

// The method names of the fixed slots, by slot.
extern const char* const kScriptMethodNames[kScriptMessageBase];

// Fixed slots, then one per registered engine message; null where the class
// has no acceptable method.
typedef std::vector<MonoMethod*> ScriptMethodCache;
// The direct entry of each cached method (GetCompiledMethodCode), same slots;
// kCompiledEntryNotMade until the slot is first called (CompiledEntryOf).
// The slots called once or seldom in an instance's life (Awake, Start, Main,
// OnEnable, OnDisable, OnDestroy) hold a count of calls left instead, up to
// kCallsBeforeCompiledEntry: a direct entry costs the runtime a compilation
// of its own, worth it only for a class with more than a few instances, so
// until then those calls go through the runtime's invoke, whose code is
// shared by every method without parameters.
typedef std::vector<void*> ScriptCompiledEntries;
inline void* const kCompiledEntryNotMade = reinterpret_cast<void*>(std::uintptr_t { 1 });
constexpr std::uintptr_t kCallsBeforeCompiledEntry = 8;
// The early-return guard (GetEarlyReturnGuard) of each per-frame message, by
// slot: kScriptUpdate, kScriptLateUpdate and kScriptFixedUpdate.
typedef std::array<EarlyReturnGuard, kScriptFixedUpdate + 1> ScriptUpdateGuards;
// A method of a script class's method map. The runtime makes the method when
// it is first looked up (ResolveScriptMethod): making every method of a class
// cost more than the rest of the class's cache, and most are never looked up.
struct ScriptMethodEntry
{
    ScriptMethodEntry(MonoClass* declaringClass, uint32_t definitionToken, MonoMethod* made)
        : klass(declaringClass), token(definitionToken), method(made)
    {
    }
    MonoClass* klass;   // the class that declares it
    uint32_t token;     // its method definition token in the class's image
    mutable std::atomic<MonoMethod*> method; // null until made
};
// Every instance method of the class and its bases below the managed
// MonoBehaviour, by name (the most derived of a name). Looked up by a
// character string without making a string of it: a class's cache is built
// with some fifty lookups.
typedef std::map<std::string, ScriptMethodEntry, std::less<>> ScriptMethodMap;
// The method of an entry, made on first use; null when the runtime cannot
// make it. Any thread.
MonoMethod* ResolveScriptMethod(const ScriptMethodEntry& entry);

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
public:
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode);

    // Finds the class and builds the cache, unless the loading thread did so
    // already (mode has kAwakeThreadAwakeDone).
    void Awake(int mode) override;
    void ThreadAwake() override;
    bool SkipsReferenceWalk() const override { return true; }
    // The class name.
    const std::string& GetScriptName() const override { return m_ClassName; }

    // Rebuilds the cache for klass (null: no class was found). False when the
    // script cannot back a script behaviour (kinds 2, 4 and 5).
    bool BuildMethodCache(MonoClass* klass, MonoManager& manager);
    // The instance method of that name, null when none or without a class.
    MonoMethod* FindMethod(const char* name) const;
    // Takes class name, namespace and assembly display name from klass.
    void SetClassIdentity(MonoClass* klass);

    // A ScriptKind; kScriptNotCompiledYet until the cache is built.
    int GetScriptKind() const { return m_ScriptKind; }
    MonoClass* GetClass() const { return m_ScriptClass; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    // The cache lives as long as the script; a rebuild changes its contents in
    // place, so behaviours may keep pointers to these three containers.
    const ScriptMethodCache& GetMethods() const { return m_Methods; }
    ScriptCompiledEntries& GetCompiledEntries() { return m_CompiledEntries; }
    const ScriptMethodMap& GetMethodMap() const { return m_MethodMap; }
    // The guards of the per-frame messages, null when none of them has one,
    // so that a behaviour of an unguarded class pays one test a message.
    // Changed in place by a rebuild, like the three above.
    const ScriptUpdateGuards* GetUpdateGuards() const { return m_HasUpdateGuards ? &m_UpdateGuards : nullptr; }

    const std::string& GetScriptClassName() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    // The namespace, "." and the class name, or the class name alone.
    std::string GetFullClassName() const;
    void SetScriptClassName(const std::string& name) { m_ClassName = name; }
    void SetNameSpace(const std::string& nameSpace) { m_Namespace = nameSpace; }
    void SetAssemblyName(const std::string& name) { m_AssemblyName = name; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetEditorScript(bool editor) { m_IsEditorScript = editor; }

    // The name part of the asset ("m_Name"; not the text), then "m_ClassName",
    // "m_Namespace", "m_AssemblyName" and "m_IsEditorScript" (version 3).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // Releases the instance of every script behaviour that runs this script.
    ~MonoScript() override;

private:
    void FindClassAndBuildCache();
    void FillMethodMap(MonoClass* klass, MonoClass* stopClass);
    MonoMethod* CheckFixedMethod(int slot, MonoMethod* method, MonoManager& manager);
    MonoMethod* CheckMessageMethod(int messageIndex, MonoMethod* method, MonoManager& manager);

    int m_ExecutionOrder;
    MonoClass* m_ScriptClass;
    ScriptMethodCache m_Methods;
    ScriptCompiledEntries m_CompiledEntries;
    ScriptMethodMap m_MethodMap;
    ScriptUpdateGuards m_UpdateGuards;
    bool m_HasUpdateGuards = false;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    int m_ScriptKind;
    bool m_IsEditorScript;
};

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of a script asset stays out of the player's data.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(3);
    // Strings align themselves to 4 bytes.
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Transfer(m_Namespace, "m_Namespace", 16);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
}

// The method of that name in map, or null; null too when the runtime cannot
// read the method's signature (a parameter's type in a missing assembly). The
// map holds the methods unread: reading every method's signature as a class's
// cache is built cost more than the rest of the cache.
MonoMethod* FindInMethodMap(const ScriptMethodMap& map, const char* name);

// A new script asset for klass, registered with the MonoManager and awoken as
// created at run time (which builds its cache). For a script behaviour added
// by managed type when no registered script has that class.
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

// The direct entry of slot, made on the slot's first call: making one compiles
// a wrapper, and most slots of most scripts are never called, least of all
// while the first level loads. Main thread.
void* CompiledEntryOf(ScriptCompiledEntries& entries, const ScriptMethodCache& methods, size_t slot);
