#pragma once

// The embedded managed runtime: its start-up and shutdown, and MonoManager,
// which owns what the engine keeps about it: the loaded script assemblies, the
// managed class of every native class ID, the classes and methods found by
// name (CommonScriptingClasses) and the registry of script assets.
//
// Everything here runs on the main thread; the class lookups may also run on
// the loading thread once the assemblies are loaded.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <mono/metadata/image.h>
#include <mono/metadata/object.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

// ---- Runtime start-up and shutdown (once per process) ----

// Starts the runtime, registers every internal call and installs the hooks
// through which the object model keeps managed wrappers and the unused-asset
// collection reaches the managed heap and script behaviours. searchFolders are
// where the runtime looks for the assemblies that the loaded ones reference
// (the player passes its "Data/Managed" folder); "mscorlib" and "System" come
// from the installed framework, whose configuration is used unless configFolder
// holds a "mono/config" of its own. False when the root domain cannot be made.
// A second call while the runtime runs changes nothing and answers true, so
// that a host may start it first and register calls of its own before the
// player's start-up (which starts it too) loads the first scripts.
// A call after ShutdownMonoRuntime logs an error and answers false.
bool InitializeMonoRuntime(const std::vector<std::string>& searchFolders, const std::string& configFolder);
// Sets the options the runtime takes only from the environment (how it
// stops threads, its debug options), keeping those the environment already
// gives. The environment may not change while another thread reads it: a
// setenv that grows its table frees the table being read (the GL driver's
// set-up thread reads it hundreds of times as the player starts). A process
// that starts threads before the runtime calls this first, before any
// thread; InitializeMonoRuntime calls it again, and a prepared environment
// is then left as it is.
void PrepareMonoRuntimeEnvironment();
// Stops the runtime; it cannot be started again in this process.
void ShutdownMonoRuntime();
// For a process that starts the player more than once (a test process): while
// kept, ShutdownMonoRuntime ends only the player's use of the runtime (a last
// collection, and the releases its finalizers hand over) and leaves it
// running, and the next start takes it as it is. That includes what the
// ended player's scripts left in it: the runtime holds on to every assembly
// it loaded, statics and all, and a later load of the same name gets that
// one. Only a player that loaded no scripts leaves it as it found it. The
// process stops the runtime itself once its players are done: not kept,
// then ShutdownMonoRuntime.
void SetMonoRuntimeKeptBetweenPlayers(bool kept);
bool IsMonoRuntimeInitialized();
// A full collection, then a wait until the finalizers of what it found have
// run (on the runtime's finalizer thread). Main thread.
void CollectAndWaitForFinalizers();
// For a process that ends with the runtime still up (a test process: its
// tests may leave managed threads behind, and the runtime's cleanup would
// free the domain under them): the releases that finalizers hand over after
// one more collection, then what managed wrappers still own, so nothing
// native outlives the process unaccounted. A wrapper finalized later finds
// its object already gone and leaves it. Main thread, after the last call
// into managed code that uses those objects.
void ReleaseScriptOwnedObjectsBeforeExit();
// The search folders given at start-up.
const std::vector<std::string>& GetPlatformAssemblyFolders();

// Runs before every assembly (re)load: security and verification stay off, and
// IsPlatformAssemblyCallback answers the runtime's question whether an image
// is one of the platform's. The installed runtime has no security or verifier
// mode of its own to set (both are off in it) and keeps the callback for a
// security mode it no longer enforces; the callback is installed all the same.
void ConfigureMonoSecurity();
// Whether the assembly at path (either separator) lies directly in one of the
// platform-assembly folders; prints "Platform assembly: <path> (this message
// is harmless)" or "Non platform assembly: ..." on the console.
mono_bool IsPlatformAssemblyCallback(const char* path);

// Which entries of MonoManager's assembly list to load, by index.
typedef std::vector<bool> AssemblyMask;

class MonoScript;

// The global manager of the managed runtime (class 116), one instance, loaded
// with the global settings and kept in the manager table (kMonoManager).
class MonoManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager, 116)
public:
    // Results of ReloadAssemblies.
    enum
    {
        kAssembliesLoaded = 0,
        kSomeAssemblyFailed = 1,
        kEngineAssemblyMissing = 2,
    };

    // Empty lists, class-ID tables sized for every registered class with null
    // entries, and a zeroed common table.
    MonoManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Loads the assemblies that are available (when "mainData" is loaded).
    void Awake(int mode) override;

    // ---- Assemblies ----

    // File names, entry 0 the engine assembly; entry 1 is never loaded by the player.
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    // Bit 0 always, bit 1 never, bits 2 on when "Managed/<name>" exists.
    AssemblyMask GetAvailableAssemblyMask() const;
    // "Managed/<name>", relative to the data folder (the base path, File.h).
    std::string GetAssemblyPath(int index) const;
    int GetAssemblyIndexFromName(const std::string& name) const;
    int GetAssemblyIndex(MonoImage* image) const;
    // The loaded image of entry index, or null.
    MonoImage* GetAssemblyImage(int index) const;
    MonoImage* GetEngineImage() const { return GetAssemblyImage(0); }

    // With digest checks on, an assembly whose bytes differ from the record
    // the data tool wrote beside it (AssemblyDigest.h) is never handed to the
    // runtime: an error names the file and HasDamagedAssembly turns true.
    // Code the data tool compiled ahead of time for an assembly
    // ("<assembly>.so" beside it, with its own record) is handed to the
    // runtime only when the checks are on and it matches its record; without
    // it, or refused, the methods are compiled as they first run.
    void LoadAssemblies(const AssemblyMask& mask);
    // The player turns the checks on before its data loads; tools and tests
    // that load assemblies built beside them leave them off.
    static void SetCheckAssemblyDigests(bool check);
    // Whether the last load refused an assembly for a failed digest check.
    bool HasDamagedAssembly() const { return m_DamagedAssembly; }
    // Releases every managed wrapper and script instance, loads the requested
    // assemblies and rebuilds every table from them, then every script's
    // method cache and every script behaviour's instance.
    // kEngineAssemblyMissing when the engine assembly did not load (all tables
    // are then empty; so without a running runtime); otherwise whether some
    // requested assembly failed.
    int ReloadAssemblies(const AssemblyMask& mask);

    // ---- Classes and methods ----

    // The first loaded image, in index order, that has the class.
    MonoClass* FindClassInAssemblies(const char* name, const char* nameSpace) const;
    // A class of namespace "QuarnEngine" of the engine assembly; a miss is
    // logged unless optional.
    MonoClass* GetEngineClass(const char* name, bool optional = false) const;
    // A method (any parameter count) of a "QuarnEngine" class of any loaded
    // assembly; GetEngineMethod logs a miss, FindEngineMethod does not.
    MonoMethod* GetEngineMethod(const char* className, const char* methodName) const;
    MonoMethod* FindEngineMethod(const char* className, const char* methodName) const;
    // The class of a script: in the assembly of that name when it is in the
    // list, otherwise in an assembly of that name the runtime already has.
    MonoClass* GetScriptClass(const std::string& className, const std::string& nameSpace, const std::string& assemblyName) const;

    // Whether methods of image may be marked with the remote-procedure
    // attribute: false only for an assembly of the list that neither defines
    // the attribute nor refers to it (it is sealed, so a mark needs one of
    // the two). Fixed from one load of the assemblies to the next.
    bool MayMarkRemoteProcedures(MonoImage* image) const;

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    // Direct entries of GUIUtility's BeginGUI and EndGUI, for the passes
    // that do not go in one call; null when the method is missing. Each is
    // made on first use: the runtime compiles a direct entry when it is made.
    void* GetBeginGUIEntry() const { return DirectEntry(m_BeginGUIMethod, m_BeginGUIEntry); }
    void* GetEndGUIEntry() const { return DirectEntry(m_EndGUIMethod, m_EndGUIEntry); }
    // GUIUtility's whole pass of one behaviour in one call, and the binding
    // of a behaviour's GUI method that it needs first; null when missing.
    // Made on the first GUI pass: its compile is some 7M instructions, and a
    // first level without GUI behaviours would pay it before its first frame.
    void* GetGUIPassEntry() const { return DirectEntry(m_GUIPassMethod, m_GUIPassEntry); }
    // GUIUtility.RunGUIBatch's direct entry; only beside the one-call pass.
    // Batches start with the second pass of bound behaviours, so the entry is
    // made then.
    bool HasGUIBatchEntry() const { return m_GUIBatchMethod != nullptr && GetGUIPassEntry() != nullptr; }
    void* GetGUIBatchEntry() const { return DirectEntry(m_GUIBatchMethod, m_GUIBatchEntry); }
    MonoMethod* GetBindGUIMethod() const { return m_BindGUIMethod; }
    // The managed Event's class table, for making one per GUI call.
    MonoVTable* GetGUIEventVTable() const { return m_GUIEventVTable; }
    void PopulateCommonClasses();
    // The managed class that stands for classID (that of its nearest ancestor
    // that has one), or null.
    MonoClass* ClassIDToScriptClass(int classID) const;
    MonoVTable* ClassIDToVTable(int classID) const;
    void BuildClassIDTables(MonoImage* engineImage);

    // ---- Script registry ----

    void RegisterScript(MonoScript* script);
    const std::set<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }
    // The first registered script, in instance-ID order, whose class is klass
    // (respectively whose class name is className); null when none. Entries
    // whose script no longer exists are dropped on the way.
    MonoScript* FindScriptByClass(MonoClass* klass);
    MonoScript* FindScriptByName(const std::string& className);

    // "m_Scripts" (version 2) and "m_AssemblyNames" after the manager's part.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~MonoManager() override;

private:
    template<class Match>
    MonoScript* FindScript(Match match);

    std::vector<MonoImage*> m_AssemblyImages;
    // The loaded images whose methods cannot be remote procedures.
    std::vector<MonoImage*> m_ImagesWithoutRemoteProcedures;
    std::vector<std::string> m_AssemblyNames;
    std::set<PPtr<MonoScript>> m_Scripts;
    // The class-ID table, each entry found when first asked for (any thread:
    // the loading thread makes wrappers of the objects that scripts' fields
    // refer to). Most engine classes have no object before the first frame,
    // and finding a managed class loads it.
    struct ClassIDEntry
    {
        std::atomic<MonoClass*> klass { nullptr };
        std::atomic<MonoVTable*> vtable { nullptr };
        std::atomic<bool> resolved { false };
        bool registered = false;
    };
    void ResolveClassID(int classID) const;
    std::unique_ptr<ClassIDEntry[]> m_ClassIDEntries;
    size_t m_ClassIDCount = 0;
    MonoImage* m_ClassIDImage = nullptr;
    MonoClass* m_ClassIDObjectClass = nullptr;
    MonoDomain* m_ClassIDDomain = nullptr;
    CommonScriptingClasses m_CommonClasses;
    static void* DirectEntry(MonoMethod* method, void*& entry);

    MonoMethod* m_BeginGUIMethod = nullptr;
    MonoMethod* m_EndGUIMethod = nullptr;
    MonoMethod* m_GUIBatchMethod = nullptr;
    mutable void* m_BeginGUIEntry = nullptr;
    mutable void* m_EndGUIEntry = nullptr;
    mutable void* m_GUIPassEntry = nullptr;
    mutable void* m_GUIBatchEntry = nullptr;
    MonoMethod* m_GUIPassMethod = nullptr;
    MonoMethod* m_BindGUIMethod = nullptr;
    MonoVTable* m_GUIEventVTable = nullptr;
    bool m_DamagedAssembly = false;
};

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Scripts);
    TRANSFER(m_AssemblyNames);
}

// The manager in its manager-table slot; GetMonoManagerPtr answers null when
// the slot is empty.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

