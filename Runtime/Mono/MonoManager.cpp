#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Mono/AssemblyDigest.h"

#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/GUIScriptCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/NativeCrashHandler.h"
#include "Runtime/Mono/StorePluginRegistration.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/profiler.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/threads.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

// Exported by the runtime's JIT but not declared in its public headers.
extern "C" int mono_parse_default_optimizations(const char* text);
extern "C" void mono_set_defaults(int verboseLevel, unsigned int optimizations);
// Exported by the runtime's thread layer, not declared in its public headers.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackdata);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);

namespace
{
bool gRuntimeInitialized = false;
// Set by the shutdown: the runtime cannot come back in this process.
bool gRuntimeEnded = false;
// SetMonoRuntimeKeptBetweenPlayers.
bool gRuntimeKept = false;
std::vector<std::string> gPlatformAssemblyFolders;

// Debug symbols handed to the runtime stay alive with the process, as do the
// images they describe. Mapped rather than read: a read first clears the
// memory it reads into.
std::vector<std::unique_ptr<ReadOnlyFileBytes>> gSymbolFiles;

// The player compares what it hands the runtime with the data tool's records.
bool gCheckAssemblyDigests = false;

// Records the calling thread as the runtime's main thread. Between calls the
// runtime keeps an embedding thread in its collector-safe state, and recording
// the main thread takes the collector's lock without leaving that state: when
// another runtime thread holds the lock at that moment, the runtime aborts.
// An explicit unsafe region makes the wait a legal one. Entering the region
// copies this frame's stack words, so the frame stays free of the address
// sanitizer's redzones.
__attribute__((noinline, no_sanitize_address)) void SetMainThread()
{
    void* stackdata = nullptr;
    void* cookie = mono_threads_enter_gc_unsafe_region(&stackdata);
    mono_thread_set_main(mono_thread_current());
    mono_threads_exit_gc_unsafe_region(cookie, &stackdata);
}

// ---- Scripts' console output ----
// Redirecting the runtime's console to the engine's starts the console, which
// opens its three standard streams and looks up their encoding: milliseconds
// of the start, paid whether or not a script ever writes to it. The runtime
// makes a class's statics in a domain before it runs the class's constructor,
// and so before anything can read or write the console there: the redirection
// is made at that moment, from the runtime's notice of it.
MonoClass* gConsoleClass = nullptr;
// The last domain in which the console's statics were made.
std::atomic<MonoDomain*> gConsoleDomain { nullptr };
// The redirection still to make, and the domain it is for.
std::atomic<MonoMethod*> gPendingRedirect { nullptr };
std::atomic<MonoDomain*> gPendingRedirectDomain { nullptr };

void RedirectConsole(MonoMethod* install)
{
    // Starting the console reads the character set once for its encoding. It
    // reads the environment's here, in this thread only: the process stays in
    // the C locale, which the window library relies on. In a UTF-8
    // environment the encoding is then UTF-8 at once rather than ASCII looked
    // up in a code-page table that the runtime builds (and compiles) for the
    // one entry. The locale is never freed: the runtime keeps the name it read
    // from it.
    static const locale_t s_Environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    const locale_t previous = s_Environment != nullptr ? uselocale(s_Environment) : nullptr;
    CallStaticScriptMethod(install, nullptr);
    if (previous != nullptr)
        uselocale(previous);
}

// Whichever of the notice and the arming comes second makes the redirection;
// the exchange lets only one of them make it.
void TakePendingRedirect()
{
    if (MonoMethod* install = gPendingRedirect.exchange(nullptr))
        RedirectConsole(install);
}

void OnVTableLoaded(MonoProfiler* /*profiler*/, MonoVTable* vtable)
{
    if (gConsoleClass == nullptr || mono_vtable_class(vtable) != gConsoleClass)
        return;
    MonoDomain* domain = mono_vtable_domain(vtable);
    gConsoleDomain.store(domain);
    if (gPendingRedirectDomain.load() == domain)
        TakePendingRedirect();
}

void WatchForTheConsole()
{
    gConsoleClass = mono_class_from_name(mono_get_corlib(), "System", "Console");
    MonoProfilerHandle handle = mono_profiler_create(nullptr);
    mono_profiler_set_vtable_loaded_callback(handle, &OnVTableLoaded);
}

void RedirectConsoleBeforeItsFirstUse(MonoMethod* install)
{
    MonoDomain* domain = mono_domain_get();
    if (gConsoleClass == nullptr)
    {
        RedirectConsole(install);
        return;
    }
    gPendingRedirect.store(nullptr);
    gPendingRedirectDomain.store(domain);
    gPendingRedirect.store(install);
    if (gConsoleDomain.load() == domain)
        TakePendingRedirect();
}

// Source lines in managed stack traces come from the symbol file that the
// compiler writes beside each assembly.
void LoadDebugSymbols(MonoImage* image, const std::string& assemblyPath)
{
    if (!mono_debug_enabled())
        return;
    const std::string path = assemblyPath + ".mdb";
    auto symbols = std::make_unique<ReadOnlyFileBytes>();
    if (!IsFileCreated(path))
        return;
    if (const FileReadResult read = symbols->Open(path); !read)
    {
        WarningString("The debug symbols " + path + " are not used (stack traces name no source lines): it " + read.problem);
        return;
    }
    if (symbols->Size() == 0 || symbols->Size() > INT_MAX)
        return;
    // The runtime's symbol reader trusts its input as its metadata reader does.
    std::string problem;
    if (gCheckAssemblyDigests && !CheckAssemblyDigest(path, symbols->Data(), symbols->Size(), problem))
    {
        WarningString("The debug symbols " + path + " are not used (stack traces name no source lines): " + problem);
        return;
    }
    mono_debug_open_image_from_memory(image, reinterpret_cast<const mono_byte*>(symbols->Data()), static_cast<int>(symbols->Size()));
    gSymbolFiles.push_back(std::move(symbols));
}

// ---- The managed side of unloading unused assets ----

void CollectAllGenerations()
{
    mono_gc_collect(mono_gc_max_generation());
}

bool PrepareBehaviourForUnload(Object& behaviour)
{
    MonoBehaviour* script = AsMonoBehaviour(&behaviour);
    return script == nullptr || script->PrepareForUnload();
}

void RebuildBehaviourInstance(Object& behaviour)
{
    MonoBehaviour* script = AsMonoBehaviour(&behaviour);
    MonoManager* manager = GetMonoManagerPtr();
    if (script != nullptr && manager != nullptr)
        script->RebuildScriptInstance(nullptr, *manager);
}

const UnusedAssetScriptHooks kUnusedAssetScriptHooks = { &CollectAllGenerations, &PrepareBehaviourForUnload, &RebuildBehaviourInstance };

// ---- The loading thread in the runtime ----
// The loading thread reads script behaviours: it joins the domain the main
// thread runs in, for as long as it runs.

// Taken on the main thread as the loading thread starts; the thread takes it over.
MonoDomain* gLoadingThreadDomain = nullptr;
thread_local MonoThread* gLoadingThreadAttachment = nullptr;

void LoadingThreadWillStart()
{
    gLoadingThreadDomain = mono_domain_get();
}

void LoadingThreadStarted()
{
    if (gLoadingThreadDomain != nullptr)
        gLoadingThreadAttachment = mono_thread_attach(gLoadingThreadDomain);
    gLoadingThreadDomain = nullptr;
}

void LoadingThreadEnding()
{
    if (gLoadingThreadAttachment != nullptr)
        mono_thread_detach(gLoadingThreadAttachment);
    gLoadingThreadAttachment = nullptr;
}

const LoadingThreadHooks kLoadingThreadHooks = { &LoadingThreadWillStart, &LoadingThreadStarted, &LoadingThreadEnding };
}

// ---- Runtime start-up and shutdown ----

namespace
{
// Writes the variable only when it holds another value: even a rewrite of
// the same value swaps the table's entry under a thread that reads it.
void SetEnvironmentUnlessSo(const char* name, const std::string& value)
{
    const char* current = std::getenv(name);
    if (current == nullptr || value != current)
        setenv(name, value.c_str(), 1);
}
} // namespace

void PrepareMonoRuntimeEnvironment()
{
    // Engine threads attached to the runtime (the loading thread) run native
    // code and wait for the main thread without ever reaching a safepoint. A
    // collection on the main thread must be able to stop them wherever they
    // are, as signal-based suspension does; the cooperative and hybrid kinds
    // would wait forever for a thread that waits for the main thread. The
    // internal calls marked leaf in the binding tables rely on it too.
    SetEnvironmentUnlessSo("MONO_THREADS_SUSPEND", "preemptive");
    // The engine's calls into managed code through the runtime's invoke
    // (class constructors, messages, the first call of each signature) go
    // through its one generic call, the path a fully precompiled runtime
    // always takes, rather than through a wrapper compiled at run time for
    // each signature and assembly: those compiles came before the first
    // frame. A call through the generic path costs a little more (about 17 ns
    // in the update dispatch bench's invoke case), which only the fallbacks
    // pay: the per-frame calls go through the methods' direct entries.
    // A crash the runtime still reports itself (a native stack overflow on
    // one of its threads) does not fork a debugger to print the stacks: the
    // fork can wait forever on a lock the crashed thread holds.
    // Options the environment already gives the runtime are kept.
    const char* debugOptions = std::getenv("MONO_DEBUG");
    std::string runtimeDebug = debugOptions != nullptr ? debugOptions : "";
    for (const char* option : { "dyn-runtime-invoke", "no-gdb-backtrace" })
    {
        if (runtimeDebug.find(option) == std::string::npos)
            runtimeDebug += (runtimeDebug.empty() ? "" : ",") + std::string(option);
    }
    SetEnvironmentUnlessSo("MONO_DEBUG", runtimeDebug);
}

bool InitializeMonoRuntime(const std::vector<std::string>& searchFolders, const std::string& configFolder)
{
    // The runtime starts once per process; a second start would take the
    // process down inside the runtime.
    if (gRuntimeInitialized)
        return true;
    if (gRuntimeEnded)
    {
        ErrorString("The managed runtime was shut down and cannot start again in this process");
        return false;
    }
    std::string joined;
    for (size_t i = 0; i < searchFolders.size(); ++i)
    {
        ConsolePrintf("Mono path[%d] = '%s'\n", static_cast<int>(i), searchFolders[i].c_str());
        if (i != 0)
            joined += ':';
        joined += searchFolders[i];
    }
    // The framework assemblies and their configuration are the installed
    // runtime's own; only a data folder that ships a configuration replaces it.
    if (!configFolder.empty() && IsFileCreated(AppendPathName(configFolder, "mono/config")))
        mono_set_config_dir(configFolder.c_str());
    mono_set_assemblies_path(joined.empty() ? nullptr : joined.c_str());
    gPlatformAssemblyFolders = searchFolders;
    mono_config_parse(nullptr);
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    // The default optimizations. Without linear-scan allocation, alias
    // analysis, conditional moves and the peephole pass the compiles before
    // the first frame (mostly internal-call wrappers) cost about 2M
    // instructions less, but what is compiled at run time, the per-frame
    // dispatch wrappers among it, then runs slower for the whole session.
    mono_set_defaults(0, static_cast<unsigned int>(mono_parse_default_optimizations(nullptr)));
    PrepareMonoRuntimeEnvironment();
    // Every crash outside managed code ends the process at once with a line
    // that names it (NativeCrashHandler.h); the runtime installs its handlers
    // as it starts and hands such signals on to the one installed before.
    InstallNativeCrashHandler();
    mono_set_signal_chaining(true);

    MonoDomain* domain = mono_jit_init_version("Quarn Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return false;
    SetMainThread();
    WatchForTheConsole();
    // Before any assembly is loaded, so every call is known when the runtime
    // resolves the first managed method that uses one.
    RegisterInternalCalls();
    RegisterStorePlugins();
    InstallScriptingObjectHooks();
    SetUnusedAssetScriptHooks(&kUnusedAssetScriptHooks);
    SetLoadingThreadHooks(&kLoadingThreadHooks);
    InstallGUIScriptHooks();
    gRuntimeInitialized = true;
    return true;
}

void SetMonoRuntimeKeptBetweenPlayers(bool kept)
{
    gRuntimeKept = kept;
}

void ShutdownMonoRuntime()
{
    if (!gRuntimeInitialized)
        return;
    SetLogCallback(nullptr, false);
    if (gRuntimeKept)
    {
        // What the ended player's objects let go of goes now, as at a real
        // shutdown. What managed wrappers still own stays theirs: statics
        // that hold them live on into the next player.
        CollectAndWaitForFinalizers();
        ProcessMainThreadReleases();
        return;
    }
    // Releases that finalizers hand to the main thread need the runtime: the
    // last of them run now, after one more collection.
    CollectAndWaitForFinalizers();
    ProcessMainThreadReleases();
    mono_runtime_set_shutting_down();
    mono_jit_cleanup(mono_get_root_domain());
    // What finalizers let go of during the cleanup, then what wrappers that
    // were never finalized still own.
    ProcessMainThreadReleases();
    ReleaseScriptOwnedObjects();
    SetUnusedAssetScriptHooks(nullptr);
    SetLoadingThreadHooks(nullptr);
    SetGUIScriptHooks(nullptr);
    RemoveScriptingObjectHooks();
    gRuntimeInitialized = false;
    gRuntimeEnded = true;
}

void CollectAndWaitForFinalizers()
{
    mono_gc_collect(mono_gc_max_generation());
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    MonoMethod* wait = gc != nullptr ? mono_class_get_method_from_name(gc, "WaitForPendingFinalizers", 0) : nullptr;
    if (wait != nullptr)
        CallStaticScriptMethod(wait, nullptr);
}

void ReleaseScriptOwnedObjectsBeforeExit()
{
    if (!gRuntimeInitialized)
        return;
    CollectAndWaitForFinalizers();
    ProcessMainThreadReleases();
    ReleaseScriptOwnedObjects();
}

bool IsMonoRuntimeInitialized()
{
    return gRuntimeInitialized;
}

const std::vector<std::string>& GetPlatformAssemblyFolders()
{
    return gPlatformAssemblyFolders;
}

void ConfigureMonoSecurity()
{
    mono_security_set_core_clr_platform_callback(&IsPlatformAssemblyCallback);
}

mono_bool IsPlatformAssemblyCallback(const char* path)
{
    std::string assembly = path != nullptr ? path : "";
    ConvertSeparatorsToSlash(assembly);
    const std::string folder = GetParentPathName(assembly);
    bool platform = false;
    for (std::string candidate : gPlatformAssemblyFolders)
    {
        ConvertSeparatorsToSlash(candidate);
        while (candidate.size() > 1 && candidate.back() == '/')
            candidate.pop_back();
        platform = platform || (!folder.empty() && candidate == folder);
    }
    ConsolePrintf(platform ? "Platform assembly: %s (this message is harmless)\n" : "Non platform assembly: %s (this message is harmless)\n",
                  path != nullptr ? path : "");
    return platform;
}

MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerFromTableOrNull(kMonoManager));
}

// ---- MonoManager ----

MonoManager::MonoManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
    std::memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
    BuildClassIDTables(nullptr);
}

IMPLEMENT_OBJECT_CLASS(MonoManager)

MonoManager::~MonoManager()
{
    // The script log handler calls into the assemblies this manager loaded.
    if (GetMonoManagerPtr() == this)
        SetLogCallback(nullptr, false);
}

void MonoManager::Awake(int /*mode*/)
{
    ReloadAssemblies(GetAvailableAssemblyMask());
}

AssemblyMask MonoManager::GetAvailableAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (i == 0)
            mask[i] = true;
        else if (i >= 2)
            mask[i] = IsFileCreated(PathToAbsolutePath(GetAssemblyPath(static_cast<int>(i))));
    }
    return mask;
}

std::string MonoManager::GetAssemblyPath(int index) const
{
    return AppendPathName("Managed", m_AssemblyNames[static_cast<size_t>(index)]);
}

int MonoManager::GetAssemblyIndexFromName(const std::string& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

int MonoManager::GetAssemblyIndex(MonoImage* image) const
{
    if (image == nullptr)
        return -1;
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == image)
            return static_cast<int>(i);
    }
    return -1;
}

MonoImage* MonoManager::GetAssemblyImage(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_AssemblyImages.size())
        return nullptr;
    return m_AssemblyImages[static_cast<size_t>(index)];
}

namespace
{
// Whether the precompiled code beside an assembly is there and matches its
// record. It is code the process runs, so a damaged one is refused as an
// assembly is; the game still runs, compiling those methods itself. Code
// compiled from another build of the assembly the runtime refuses itself
// (their module ids differ).
bool HasCheckedPrecompiledCode(const std::string& assemblyPath)
{
    const std::string path = PrecompiledCodePath(assemblyPath);
    if (!IsFileCreated(path))
        return false;
    // Only looked at: the runtime maps the file again itself, and touches
    // only the code it runs.
    std::string problem;
    if (CheckAssemblyDigestOfFile(path, problem))
        return true;
    WarningString("The precompiled code " + path + " is not used (the assembly's methods are compiled as they run): " + problem);
    return false;
}
} // namespace

void MonoManager::SetCheckAssemblyDigests(bool check)
{
    gCheckAssemblyDigests = check;
}

namespace
{
// Files that the data tool recorded (a ".digest" beside them in the Managed
// folder) but that are gone. A lost assembly is as damaged as a changed one;
// lost precompiled code or debug symbols only cost speed or source lines.
void CheckForLostRecordedFiles(const std::string& managedFolder, bool& damagedAssembly)
{
    const std::string suffix = AssemblyDigestPath("");
    std::error_code error;
    std::filesystem::directory_iterator entries(managedFolder, error);
    std::vector<std::string> lost;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        const std::string record = entries->path().string();
        if (record.size() <= suffix.size() || !record.ends_with(suffix))
            continue;
        const std::string file = record.substr(0, record.size() - suffix.size());
        // Something there that is not a file is named by RefuseEntriesTheRuntimeWouldWaitOn.
        if (!IsFileCreated(file) && DescribeUnreadableFile(file) == "is missing")
            lost.push_back(file);
    }
    std::sort(lost.begin(), lost.end());
    for (const std::string& file : lost)
    {
        if (file.ends_with(".dll"))
        {
            ErrorString("The managed assembly " + file + " is damaged and is not loaded: it is missing, but its record " + AssemblyDigestPath(file) +
                        " is there");
            damagedAssembly = true;
        }
        else
            WarningString("The file " + file + " is missing, but its record " + AssemblyDigestPath(file) + " is there");
    }
}
} // namespace

namespace
{
// The runtime resolves a reference by opening <name>.dll in the folders it
// searches, and the debug symbols and precompiled code beside an assembly it
// loads, with an open that waits for a FIFO's writer for ever. Each such
// entry of those folders that is not a regular file is named; true when one
// is there, and then no assembly may be loaded.
bool RefuseEntriesTheRuntimeWouldWaitOn()
{
    std::vector<std::string> refused;
    for (const std::string& folder : gPlatformAssemblyFolders)
    {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        {
            const std::string path = entries->path().string();
            if (!(path.ends_with(".dll") || path.ends_with(".exe") || path.ends_with(".mdb") || path.ends_with(".so")))
                continue;
            int descriptor = -1;
            const FileReadResult opened = OpenRegularFile(path, descriptor);
            if (descriptor >= 0)
                close(descriptor);
            if (opened.outcome == FileReadResult::kRefused)
                refused.push_back(opened.Describe(path));
        }
    }
    std::sort(refused.begin(), refused.end());
    for (const std::string& line : refused)
        ErrorString("The managed assembly file " + line + "; the runtime would wait on it for ever, so no assembly is loaded");
    return !refused.empty();
}
} // namespace

void MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    // Tools that load the player's data without the runtime get no assemblies.
    const bool runtime = IsMonoRuntimeInitialized();
    m_DamagedAssembly = false;
    if (runtime && RefuseEntriesTheRuntimeWouldWaitOn())
    {
        m_DamagedAssembly = gCheckAssemblyDigests;
        for (MonoImage*& image : m_AssemblyImages)
            image = nullptr;
        return;
    }
    if (gCheckAssemblyDigests)
        CheckForLostRecordedFiles(PathToAbsolutePath("Managed"), m_DamagedAssembly);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const std::string path = PathToAbsolutePath(GetAssemblyPath(static_cast<int>(i)));
        // Every assembly the settings name (entry 1 is never loaded) is part
        // of the game: one missing without its record is lost all the same.
        if (gCheckAssemblyDigests && i != 1 && !m_AssemblyNames[i].empty() && !IsFileCreated(path) &&
            !IsFileCreated(AssemblyDigestPath(path)))
        {
            ErrorString("The managed assembly " + path + " is damaged and is not loaded: the player's settings name it, but neither it nor its record " +
                        AssemblyDigestPath(path) + " is there");
            m_DamagedAssembly = true;
        }
        if (i >= mask.size() || !mask[i])
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        m_AssemblyImages[i] = nullptr;

        // The runtime copies the bytes, so they are only mapped until then.
        ReadOnlyFileBytes bytes;
        if (!runtime || !IsFileCreated(path))
            continue;
        // A FIFO or a device where an assembly belongs would hold the start
        // for ever, or hand the runtime bytes that are not an image.
        if (const FileReadResult read = bytes.Open(path); !read)
        {
            ErrorString("The managed assembly " + path + " is damaged and is not loaded: it " + read.problem);
            m_DamagedAssembly = m_DamagedAssembly || gCheckAssemblyDigests;
            continue;
        }
        if (bytes.Size() > INT_MAX)
            continue;
        std::string problem;
        if (gCheckAssemblyDigests && !CheckAssemblyDigest(path, bytes.Data(), bytes.Size(), problem))
        {
            ErrorString("The managed assembly " + path + " is damaged and is not loaded: " + problem);
            m_DamagedAssembly = true;
            continue;
        }
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        // The runtime looks for precompiled code under the image's name: an
        // image opened without one never gets any.
        char* const data = const_cast<char*>(bytes.Data());
        const uint32_t size = static_cast<uint32_t>(bytes.Size());
        MonoImage* image = gCheckAssemblyDigests && HasCheckedPrecompiledCode(path)
                               ? mono_image_open_from_data_with_name(data, size, 1, &status, 0, path.c_str())
                               : mono_image_open_from_data_full(data, size, 1, &status, 0);
        if (status != MONO_IMAGE_OK || image == nullptr)
        {
            ConsolePrintf("Failed loading assembly %s\n", path.c_str());
            continue;
        }
        LoadDebugSymbols(image, path);
        MonoAssembly* assembly = mono_assembly_load_from_full(image, path.c_str(), &status, 0);
        if (status != MONO_IMAGE_OK || assembly == nullptr)
        {
            ConsolePrintf("Failed loading assembly '%s'\n", path.c_str());
            continue;
        }
        m_AssemblyImages[i] = mono_assembly_get_image(assembly);
    }
}

int MonoManager::ReloadAssemblies(const AssemblyMask& mask)
{
    // The loading thread reads script behaviours through the classes and
    // method caches about to be replaced: its loads finish and it stops first.
    // Called from within a loading step (an object it integrates), the thread
    // already waits for the main thread and reads nothing meanwhile.
    PreloadManager* preload = GetPreloadManagerPtr();
    if (preload != nullptr && !preload->IsInMainThreadStep())
    {
        preload->WaitForAllAsyncOperationsToComplete();
        preload->Stop();
    }

    bool anyLoaded = false;
    for (MonoImage* image : m_AssemblyImages)
        anyLoaded |= image != nullptr;
    if (anyLoaded)
        ErrorString("Reload Assembly may not be called multiple times in the player");

    // Instances and wrappers made from the old classes go; script behaviours
    // get new instances below, other objects a new wrapper on their next use.
    std::vector<int> behaviours;
    Object::FindAllDerivedObjectIDs(MonoBehaviour::GetClassIDStatic(), &behaviours);
    for (int instanceID : behaviours)
    {
        if (Object* behaviour = Object::IDToPointer(instanceID))
            static_cast<MonoBehaviour*>(behaviour)->ReleaseScriptInstance();
    }
    // What a collection below could reclaim: the instances and wrappers let go
    // here, and whatever older assemblies made.
    bool released = anyLoaded || !behaviours.empty();
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(0, &objects);
    for (Object* object : objects)
    {
        if (object->GetScriptObject() != nullptr && !object->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
        {
            object->SetScriptObject(nullptr);
            released = true;
        }
    }

    ForgetScriptClassFacts();
    if (IsMonoRuntimeInitialized())
        ConfigureMonoSecurity();
    LoadAssemblies(mask);

    int result = kAssembliesLoaded;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (mask[i] && GetAssemblyImage(static_cast<int>(i)) == nullptr)
        {
            const std::string message = "Loading script assembly \"" + GetAssemblyPath(static_cast<int>(i)) + "\" failed!";
            LogDebugMessageString(message, 0, __FILE__, __LINE__, kAssemblyLoadError, 0, GetInstanceID());
            result = kSomeAssemblyFailed;
        }
    }

    // The first load of a start has nothing to reclaim, and a whole-heap
    // collection costs milliseconds of the start even on an empty heap.
    if (IsMonoRuntimeInitialized() && released)
        mono_gc_collect(mono_gc_max_generation());

    if (GetEngineImage() == nullptr)
    {
        std::fill(m_AssemblyImages.begin(), m_AssemblyImages.end(), nullptr);
        BuildClassIDTables(nullptr);
        std::memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
        m_ImagesWithoutRemoteProcedures.clear();
        m_BeginGUIEntry = m_EndGUIEntry = m_GUIPassEntry = m_GUIBatchEntry = nullptr;
        m_BeginGUIMethod = m_EndGUIMethod = m_GUIBatchMethod = m_GUIPassMethod = nullptr;
        m_BindGUIMethod = nullptr;
        m_GUIEventVTable = nullptr;
        SetScriptObjectClasses(nullptr, nullptr);
        return kEngineAssemblyMissing;
    }

    BuildClassIDTables(GetEngineImage());
    PopulateCommonClasses();

    // The in-game windows' control-ID list gets a managed list of the new classes.
    GUIGlobalState& gui = GetGUIGlobalState();
    ReleaseNativeRecordWrapper(gui.windowsIDListHandle);
    if (m_CommonClasses.idList != nullptr)
        gui.windowsIDListHandle = NewScriptObjectWithCtor(&gui.windowsIDList, m_CommonClasses.idList);

    std::vector<Object*> scripts;
    Object::FindAllDerivedObjects(MonoScript::GetClassIDStatic(), &scripts);
    for (Object* object : scripts)
    {
        MonoScript& script = *static_cast<MonoScript*>(object);
        script.BuildMethodCache(GetScriptClass(script.GetScriptClassName(), script.GetNameSpace(), script.GetAssemblyName()), *this);
    }

    for (int instanceID : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
        if (behaviour == nullptr)
            continue;
        behaviour->RebuildScriptInstance(nullptr, *this);
        // The constructor may have destroyed it.
        behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
        if (behaviour != nullptr && behaviour->GetGameObjectPtr() != nullptr)
            behaviour->GetGameObjectPtr()->UpdateSupportedMessages();
    }
    return result;
}

// ---- Classes and methods ----

MonoClass* MonoManager::FindClassInAssemblies(const char* name, const char* nameSpace) const
{
    for (MonoImage* image : m_AssemblyImages)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

MonoClass* MonoManager::GetEngineClass(const char* name, bool optional) const
{
    MonoImage* engine = GetEngineImage();
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, "QuarnEngine", name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

MonoMethod* MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    MonoClass* klass = FindClassInAssemblies(className, "QuarnEngine");
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoMethod* MonoManager::GetEngineMethod(const char* className, const char* methodName) const
{
    MonoMethod* method = FindEngineMethod(className, methodName);
    if (method == nullptr)
        ErrorString(Format("Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className, methodName));
    return method;
}

MonoClass* MonoManager::GetScriptClass(const std::string& className, const std::string& nameSpace, const std::string& assemblyName) const
{
    if (!IsMonoRuntimeInitialized())
        return nullptr;
    MonoImage* image = nullptr;
    const int index = GetAssemblyIndexFromName(assemblyName);
    if (index >= 0)
    {
        image = GetAssemblyImage(index);
    }
    else if (MonoAssemblyName* name = mono_assembly_name_new(assemblyName.c_str()))
    {
        if (MonoAssembly* assembly = mono_assembly_loaded(name))
            image = mono_assembly_get_image(assembly);
        mono_assembly_name_free(name);
        mono_free(name);
    }
    if (image == nullptr)
        return nullptr;
    return mono_class_from_name(image, nameSpace.c_str(), className.c_str());
}

// ---- Script registry ----

void MonoManager::RegisterScript(MonoScript* script)
{
    if (script != nullptr)
        m_Scripts.insert(PPtr<MonoScript>(script));
}

template<class Match>
MonoScript* MonoManager::FindScript(Match match)
{
    for (std::set<PPtr<MonoScript>>::iterator it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Resolve();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoManager::FindScriptByClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return FindScript([klass](MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* MonoManager::FindScriptByName(const std::string& className)
{
    return FindScript([&className](MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoClass* MonoManager::ClassIDToScriptClass(int classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDCount)
        return nullptr;
    ResolveClassID(classID);
    return m_ClassIDEntries[static_cast<size_t>(classID)].klass.load(std::memory_order_acquire);
}

MonoVTable* MonoManager::ClassIDToVTable(int classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDCount)
        return nullptr;
    ResolveClassID(classID);
    return m_ClassIDEntries[static_cast<size_t>(classID)].vtable.load(std::memory_order_acquire);
}

void MonoManager::ResolveClassID(int classID) const
{
    ClassIDEntry& entry = m_ClassIDEntries[static_cast<size_t>(classID)];
    if (entry.resolved.load(std::memory_order_acquire) || !entry.registered || m_ClassIDObjectClass == nullptr)
        return;
    // Two threads may find the same entry at once: they find the same class
    // and table, which the runtime makes once.
    MonoClass* klass = mono_class_from_name(m_ClassIDImage, "QuarnEngine", Object::ClassIDToString(classID).c_str());
    MonoVTable* vtable = nullptr;
    if (klass != nullptr && (klass == m_ClassIDObjectClass || mono_class_is_subclass_of(klass, m_ClassIDObjectClass, false)))
    {
        vtable = mono_class_vtable(m_ClassIDDomain, klass);
    }
    else
    {
        // A class without a managed class of its own takes that of its
        // nearest ancestor that has one.
        klass = nullptr;
        const int super = classID != 0 ? Object::GetSuperClassID(classID) : -1;
        if (super >= 0 && static_cast<size_t>(super) < m_ClassIDCount && super != classID)
        {
            ResolveClassID(super);
            klass = m_ClassIDEntries[static_cast<size_t>(super)].klass.load(std::memory_order_acquire);
            vtable = m_ClassIDEntries[static_cast<size_t>(super)].vtable.load(std::memory_order_acquire);
        }
    }
    entry.klass.store(klass, std::memory_order_relaxed);
    entry.vtable.store(vtable, std::memory_order_relaxed);
    entry.resolved.store(true, std::memory_order_release);
}

void MonoManager::BuildClassIDTables(MonoImage* engineImage)
{
    std::vector<int> classIDs;
    Object::FindAllDerivedClasses(0, &classIDs, false);
    int highest = -1;
    for (int classID : classIDs)
        highest = std::max(highest, classID);
    m_ClassIDCount = static_cast<size_t>(highest + 1);
    m_ClassIDEntries = std::make_unique<ClassIDEntry[]>(m_ClassIDCount);
    for (int classID : classIDs)
        m_ClassIDEntries[static_cast<size_t>(classID)].registered = true;
    m_ClassIDImage = engineImage;
    m_ClassIDObjectClass = engineImage != nullptr ? mono_class_from_name(engineImage, "QuarnEngine", "Object") : nullptr;
    m_ClassIDDomain = engineImage != nullptr ? mono_domain_get() : nullptr;
}

namespace
{
enum CommonLookup
{
    kClassOfClassID,    // the class-by-ID entry of the class ID in name
    kEngineClass,       // MonoManager::GetEngineClass
    kOptionalEngineClass,
    kEnumClass,         // the corlib enum base
    kCorlibClass,       // nameSpace.name of corlib
    kEngineMethod,      // MonoManager::GetEngineMethod (nameSpace holds the class)
    kFoundMethod,       // MonoManager::FindEngineMethod
};

struct CommonEntry
{
    size_t offset;
    CommonLookup lookup;
    const char* nameSpace;
    const char* name;
};

#define COMMON(field, lookup, nameSpace, name) { offsetof(CommonScriptingClasses, field), lookup, nameSpace, name }

// In lookup order, which is field order but for BeginWindows and Keyframe.
const CommonEntry kCommonEntries[] = {
    COMMON(monoBehaviour, kClassOfClassID, nullptr, "114"),
    COMMON(component, kEngineClass, nullptr, "Component"),
    COMMON(scriptableObject, kEngineClass, nullptr, "ScriptableObject"),
    COMMON(vector2, kEngineClass, nullptr, "Vector2"),
    COMMON(vector3, kEngineClass, nullptr, "Vector3"),
    COMMON(vector4, kEngineClass, nullptr, "Vector4"),
    COMMON(rect, kEngineClass, nullptr, "Rect"),
    COMMON(quaternion, kEngineClass, nullptr, "Quaternion"),
    COMMON(matrix4x4, kEngineClass, nullptr, "Matrix4x4"),
    COMMON(resolution, kEngineClass, nullptr, "Resolution"),
    COMMON(particle, kEngineClass, nullptr, "Particle"),
    COMMON(color, kEngineClass, nullptr, "Color"),
    COMMON(raycastHit, kOptionalEngineClass, nullptr, "RaycastHit"),
    COMMON(animationState, kOptionalEngineClass, nullptr, "AnimationState"),
    COMMON(collider, kOptionalEngineClass, nullptr, "Collider"),
    COMMON(camera, kEngineClass, nullptr, "Camera"),
    COMMON(renderTexture, kEngineClass, nullptr, "RenderTexture"),
    COMMON(layerMask, kEngineClass, nullptr, "LayerMask"),
    COMMON(serializeField, kEngineClass, nullptr, "SerializeField"),
    COMMON(enumClass, kEnumClass, nullptr, nullptr),
    COMMON(iEnumerator, kCorlibClass, "System.Collections", "IEnumerator"),
    COMMON(uInt16, kCorlibClass, "System", "UInt16"),
    COMMON(uInt32, kCorlibClass, "System", "UInt32"),
    COMMON(int16, kCorlibClass, "System", "Int16"),
    COMMON(int32, kCorlibClass, "System", "Int32"),
    COMMON(byte, kCorlibClass, "System", "Byte"),
    COMMON(string, kCorlibClass, "System", "String"),
    COMMON(floatSingle, kCorlibClass, "System", "Single"),
    COMMON(floatDouble, kCorlibClass, "System", "Double"),
    COMMON(waitForSeconds, kEngineClass, nullptr, "WaitForSeconds"),
    COMMON(waitForFixedUpdate, kEngineClass, nullptr, "WaitForFixedUpdate"),
    COMMON(waitForEndOfFrame, kEngineClass, nullptr, "WaitForEndOfFrame"),
    COMMON(www, kOptionalEngineClass, nullptr, "WWW"),
    COMMON(iPhoneKeyboard, kEngineClass, nullptr, "iPhoneKeyboard"),
    COMMON(mesh, kOptionalEngineClass, nullptr, "Mesh"),
    COMMON(coroutine, kEngineClass, nullptr, "Coroutine"),
    COMMON(collision, kOptionalEngineClass, nullptr, "Collision"),
    COMMON(contactPoint, kOptionalEngineClass, nullptr, "ContactPoint"),
    COMMON(controllerColliderHit, kOptionalEngineClass, nullptr, "ControllerColliderHit"),
    COMMON(event, kEngineClass, nullptr, "Event"),
    COMMON(object, kEngineClass, nullptr, "Object"),
    COMMON(hideInInspector, kEngineClass, nullptr, "HideInInspector"),
    COMMON(serializePrivateVariables, kEngineClass, nullptr, "SerializePrivateVariables"),
    COMMON(rpc, kOptionalEngineClass, nullptr, "RPC"),
    COMMON(hostData, kOptionalEngineClass, nullptr, "HostData"),
    COMMON(bitStream, kOptionalEngineClass, nullptr, "BitStream"),
    COMMON(networkPlayer, kOptionalEngineClass, nullptr, "NetworkPlayer"),
    COMMON(networkViewID, kOptionalEngineClass, nullptr, "NetworkViewID"),
    COMMON(networkMessageInfo, kOptionalEngineClass, nullptr, "NetworkMessageInfo"),
    COMMON(guiStyle, kEngineClass, nullptr, "GUIStyle"),
    COMMON(animationCurve, kEngineClass, nullptr, "AnimationCurve"),
    COMMON(boneWeight, kEngineClass, nullptr, "BoneWeight"),
    COMMON(invokeMember, kEngineMethod, "SetupCoroutine", "InvokeMember"),
    COMMON(invokeStatic, kEngineMethod, "SetupCoroutine", "InvokeStatic"),
    COMMON(getRequiredComponents, kEngineMethod, "AttributeHelperEngine", "GetRequiredComponents"),
    COMMON(checkIsEditorScript, kEngineMethod, "AttributeHelperEngine", "CheckIsEditorScript"),
    COMMON(extractStackTrace, kEngineMethod, "StackTraceUtility", "ExtractStackTrace"),
    COMMON(extractStringFromExceptionInternal, kEngineMethod, "StackTraceUtility", "ExtractStringFromExceptionInternal"),
    COMMON(postprocessStacktrace, kEngineMethod, "StackTraceUtility", "PostprocessStacktrace"),
    COMMON(beginGUI, kFoundMethod, "GUIUtility", "BeginGUI"),
    COMMON(endGUI, kFoundMethod, "GUIUtility", "EndGUI"),
    COMMON(beginWindows, kFoundMethod, "GUI", "BeginWindows"),
    COMMON(beginTabControlSearch, kFoundMethod, "GUIUtility", "BeginTabControlSearch"),
    COMMON(endTabControlSearch, kFoundMethod, "GUIUtility", "EndTabControlSearch"),
    COMMON(internalGetKeyboardControl, kEngineMethod, "GUIUtility", "Internal_GetKeyboardControl"),
    COMMON(internalSetKeyboardControl, kEngineMethod, "GUIUtility", "Internal_SetKeyboardControl"),
    COMMON(endWindows, kFoundMethod, "GUI", "EndWindows"),
    COMMON(cullAllTerrains, kFoundMethod, "Terrain", "CullAllTerrains"),
    COMMON(cullAllTerrainsShadowCaster, kFoundMethod, "Terrain", "CullAllTerrainsShadowCaster"),
    COMMON(callLogCallback, kEngineMethod, "Application", "CallLogCallback"),
    COMMON(animationEvent, kEngineClass, nullptr, "AnimationEvent"),
    COMMON(assetBundleRequest, kEngineClass, nullptr, "AssetBundleRequest"),
    COMMON(asyncOperation, kEngineClass, nullptr, "AsyncOperation"),
    COMMON(cacheIndex, kEngineClass, nullptr, "CacheIndex"),
    COMMON(cachedFile, kOptionalEngineClass, nullptr, "CachedFile"),
    COMMON(keyframe, kEngineClass, nullptr, "Keyframe"),
    COMMON(idList, kEngineClass, nullptr, "IDList"),
    COMMON(guiEvent, kEngineClass, nullptr, "Event"),
};

#undef COMMON

// Every field but the one that is never set has its entry.
static_assert(std::size(kCommonEntries) == 78, "one lookup per common entry");
}

namespace
{
// Whether image's type references name nameSpace.name: a type of another
// assembly that image uses, in a signature or as an attribute, is one.
bool RefersToType(MonoImage* image, const char* nameSpace, const char* name)
{
    const MonoTableInfo* references = mono_image_get_table_info(image, MONO_TABLE_TYPEREF);
    const int rows = references != nullptr ? mono_table_info_get_rows(references) : 0;
    for (int row = 0; row < rows; ++row)
    {
        if (std::strcmp(mono_metadata_string_heap(image, mono_metadata_decode_row_col(references, row, MONO_TYPEREF_NAME)), name) == 0 &&
            std::strcmp(mono_metadata_string_heap(image, mono_metadata_decode_row_col(references, row, MONO_TYPEREF_NAMESPACE)), nameSpace) == 0)
            return true;
    }
    return false;
}
} // namespace

bool MonoManager::MayMarkRemoteProcedures(MonoImage* image) const
{
    return std::find(m_ImagesWithoutRemoteProcedures.begin(), m_ImagesWithoutRemoteProcedures.end(), image) == m_ImagesWithoutRemoteProcedures.end();
}

void* MonoManager::DirectEntry(MonoMethod* method, void*& entry)
{
    if (entry == nullptr && method != nullptr)
        entry = mono_method_get_unmanaged_thunk(method);
    return entry;
}

void MonoManager::PopulateCommonClasses()
{
    std::memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
    for (const CommonEntry& entry : kCommonEntries)
    {
        void* found = nullptr;
        switch (entry.lookup)
        {
        case kClassOfClassID:
            found = ClassIDToScriptClass(std::atoi(entry.name));
            break;
        case kEngineClass:
        case kOptionalEngineClass:
            found = GetEngineClass(entry.name, entry.lookup == kOptionalEngineClass);
            break;
        case kEnumClass:
            found = mono_get_enum_class();
            break;
        case kCorlibClass:
            found = mono_class_from_name(mono_get_corlib(), entry.nameSpace, entry.name);
            break;
        case kEngineMethod:
            found = GetEngineMethod(entry.nameSpace, entry.name);
            break;
        case kFoundMethod:
            found = FindEngineMethod(entry.nameSpace, entry.name);
            break;
        }
        std::memcpy(reinterpret_cast<char*>(&m_CommonClasses) + entry.offset, &found, sizeof(found));
    }
    m_ImagesWithoutRemoteProcedures.clear();
    if (MonoClass* rpc = m_CommonClasses.rpc)
    {
        for (MonoImage* image : m_AssemblyImages)
        {
            if (image != nullptr && image != mono_class_get_image(rpc) && !RefersToType(image, mono_class_get_namespace(rpc), mono_class_get_name(rpc)))
                m_ImagesWithoutRemoteProcedures.push_back(image);
        }
    }
    SetScriptObjectClasses(m_CommonClasses.object, GetEngineClass("NativeRecordWrapper", true));
    // Entries of the old domain's methods are gone with it.
    m_BeginGUIEntry = m_EndGUIEntry = m_GUIPassEntry = m_GUIBatchEntry = nullptr;
    m_BeginGUIMethod = m_CommonClasses.beginGUI;
    m_EndGUIMethod = m_CommonClasses.endGUI;
    // The one-call pass stands in for both steps: only with both of them.
    MonoMethod* guiPass = m_BeginGUIMethod != nullptr && m_EndGUIMethod != nullptr ? FindEngineMethod("GUIUtility", "RunGUIPass") : nullptr;
    m_BindGUIMethod = guiPass != nullptr ? FindEngineMethod("GUIUtility", "BindGUIMethod") : nullptr;
    m_GUIPassMethod = m_BindGUIMethod != nullptr ? guiPass : nullptr;
    m_GUIBatchMethod = m_GUIPassMethod != nullptr ? FindEngineMethod("GUIUtility", "RunGUIBatch") : nullptr;
    // The numbers of the behaviours' bound passes were the old domain's.
    ResetGUIBatchSlots();
    m_GUIEventVTable = m_CommonClasses.guiEvent != nullptr ? mono_class_vtable(mono_domain_get(), m_CommonClasses.guiEvent) : nullptr;

    if (MonoMethod* setProjectFolder = GetEngineMethod("StackTraceUtility", "SetProjectFolder"))
    {
        std::string folder = GetBasePath();
        if (!folder.empty())
            folder += '/';
        ConvertSeparatorsToSlash(folder);
        void* args[] = { CStringToScriptString(folder.c_str()) };
        CallStaticScriptMethod(setProjectFolder, args);
    }
    // What scripts write to the console reaches the engine's console from
    // the first script on.
    if (MonoMethod* installLogWriter = FindEngineMethod("QuarnLogWriter", "Init"))
        RedirectConsoleBeforeItsFirstUse(installLogWriter);
}
