// Internal calls of the managed Application, AsyncOperation, Time, Screen,
// QualitySettings, SystemInfo, Debug, PlayerPrefs and QuarnLogWriter classes.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Export/ApplicationBindings.h"

#include "Platform/App/OpenURL.h"
#include "Platform/App/PlatformSettings.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Misc/Player/SystemInfo.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/PlayerLevels.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/VersionNumber.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/threads.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace
{
// Goes with the messages logged from these calls as their source file. It is a fixed label, not
// the path of this source.
const char* const kBindingsFile = "Runtime/Export/Generated/BaseClass";
const char* const kQuarnVersion = "3.3.0f4";
const int kPhonePlatform = 8;
// What Application.platform answers; tests of off-device behaviour change it.
int gReportedPlatform = kPhonePlatform;
// Changes only what Application_get_isEditor answers; no other branch here depends on it.
bool gReportedEditor = false;

// The managed AsyncOperation's native-pointer field. Looked up on the main
// thread and by finalizers on the runtime's own thread: whichever comes
// first finds the same field.
MonoClassField* AsyncOperationPointerField(MonoClass* klass)
{
    // One field serves the whole process, whichever class asks first, and a null klass can only
    // read what is already cached. Two threads may both see null and look the field up, but they
    // store the same pointer, so no lock is needed. A failed lookup stores null, so a later call
    // tries again.
    static std::atomic<MonoClassField*> field{nullptr};
    MonoClassField* known = field.load(std::memory_order_acquire);
    if (!known && klass)
    {
        known = mono_class_get_field_from_name(klass, "m_Ptr");
        field.store(known, std::memory_order_release);
    }
    return known;
}

// Has the void* signature that both AdoptScriptOwnedObject and ReleaseOnMainThread take. It drops
// one reference and does not delete, since others may still hold the operation.
void ReleaseAsyncOperation(void* operation)
{
    static_cast<AsyncOperation*>(operation)->Release();
}

// Hands each logged message to the script's log callback. On a thread the
// runtime does not know, the thread is attached for the call and detached
// afterwards.
void ForwardLogToScripts(const std::string& message, const std::string& stackTrace, LogType type)
{
    // Messages can be logged while there is no manager or no running runtime. Those are not passed
    // to scripts, because making the managed strings below needs both.
    MonoManager* manager = GetMonoManagerPtr();
    if (!manager || !IsMonoRuntimeInitialized())
        return;
    MonoMethod* callback = manager->GetCommonClasses().callLogCallback;
    if (!callback)
        return;
    // A null current domain marks a thread the runtime does not know. Attaching has to come before
    // the strings are made, as they are allocated on the managed heap. The pointer stays null for
    // a thread that was already attached, so the detach below leaves such a thread alone.
    MonoThread* attached = mono_domain_get() == nullptr ? mono_thread_attach(mono_get_root_domain()) : nullptr;
    int managedType = static_cast<int>(type);
    // Managed strings are passed as object pointers, the integer by its address, so managedType
    // must stay alive until the call returns.
    void* args[] = { StdStringToScriptString(message), StdStringToScriptString(stackTrace), &managedType };
    CallStaticScriptMethod(callback, args);
    if (attached)
        mono_thread_detach(attached);
}
} // namespace

// ---- AsyncOperation ----

void AsyncOperation_InternalDestroy(MonoObject* self)
{
    // The finalizer's half of Application_LoadLevelAsync: it takes the pointer out of the wrapper
    // and gives the creator's reference back.
    MonoClassField* field = self ? AsyncOperationPointerField(mono_object_get_class(self)) : nullptr;
    if (!field)
        return;
    AsyncOperation* operation = nullptr;
    mono_field_get_value(self, field, &operation);
    // Clearing the field makes a second call on the same wrapper read null and release nothing.
    AsyncOperation* none = nullptr;
    mono_field_set_value(self, field, &none);
    // GiveUpScriptOwnedObject fails for an operation that was already released with the
    // script-owned leftovers, which prevents a second release. The release itself is queued
    // because finalizers run on the runtime's own thread.
    if (operation != nullptr && GiveUpScriptOwnedObject(operation))
        ReleaseOnMainThread(&ReleaseAsyncOperation, operation);
}

// ---- Application: quitting and levels ----

void Application_Quit()
{
    // Only raises a flag on the input manager, so the call returns and the script carries on.
    // Until the flag is acted on, Application_CancelQuit can lower it again.
    if (InputManager* input = GetInputManagerPtr())
        input->SetShouldQuit(true);
}

void Application_CancelQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetShouldQuit(false);
}

int Application_get_loadedLevel()
{
    return GetLoadedLevelIndex();
}

MonoString* Application_get_loadedLevelName()
{
    return StdStringToScriptString(GetLoadedLevelName());
}

int Application_get_levelCount()
{
    return GetLevelCount();
}

ScriptingBool Application_get_isLoadingLevel()
{
    return PlayerIsLoadingLevel();
}

// Turns a level name or index into scene files, starts the load and wraps the operation for the
// script. A null result means that the level was not found, the load gave no operation, or no
// wrapper could be made.
MonoObject* Application_LoadLevelAsync(MonoString* monoLevelName, int index, ScriptingBool additive, ScriptingBool mustCompleteNextFrame)
{
    // A null name becomes an empty one, and the index is passed along with it for
    // GetLevelFilesToLoad to resolve.
    const std::string levelName = monoLevelName ? ScriptStringToStdString(monoLevelName) : std::string();
    std::string sceneFile;
    std::string sharedAssetsFile;
    int resolvedIndex = -1;
    if (!GetLevelFilesToLoad(levelName, index, sceneFile, sharedAssetsFile, resolvedIndex))
        return nullptr;
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, resolvedIndex, additive ? kLoadLevelAdditive : kLoadLevelReplace, mustCompleteNextFrame);
    if (!operation)
        return nullptr;

    MonoClass* klass = GetMonoManager().GetCommonClasses().asyncOperation;
    MonoObject* wrapper = klass ? NewScriptObjectOfClass(klass) : nullptr;
    MonoClassField* field = AsyncOperationPointerField(klass);
    if (!wrapper || !field)
    {
        // With no wrapper, or no field to keep the pointer in, no finalizer would ever give the
        // reference back, so it is dropped here.
        operation->Release();
        return nullptr;
    }
    // The wrapper holds the creator's reference until its finalizer.
    mono_field_set_value(wrapper, field, &operation);
    // Pairs with GiveUpScriptOwnedObject in AsyncOperation_InternalDestroy. It covers a wrapper
    // still held at shutdown, whose finalizer never runs.
    AdoptScriptOwnedObject(&ReleaseAsyncOperation, operation);
    return wrapper;
}

// There is no partial progress: an index in the build gives 1, any other gives 0. With three
// levels, index 2 gives 1, while 3 and -1 give 0.
float Application_GetStreamProgressForLevel(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount() ? 1.0f : 0.0f;
}

float Application_GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

int Application_get_streamedBytes()
{
    return 0;
}

ScriptingBool Application_CanStreamedLevelBeLoaded(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount();
}

// A name counts as loadable if the build settings list it or if a level file of that name exists.
// Without build settings only the file is tried.
ScriptingBool Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = ScriptStringToStdString(levelName);
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (buildSettings && buildSettings->GetLevelIndexByName(name) != -1)
        return true;
    return HasBuildPlayerLevelFile(name);
}

void Application_DontDestroyOnLoad(MonoObject* target)
{
    // A target with no native object behind it is ignored without an error.
    if (Object* object = ScriptObjectToObject(target))
        MarkDontDestroyOnLoad(object);
}

int Application_get_backgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void Application_set_backgroundLoadingPriority(int value)
{
    GetPreloadManager().SetThreadPriority(value);
}

// ---- Application: the player and the platform ----

ScriptingBool Application_get_isPlaying()
{
    return IsWorldPlaying();
}

ScriptingBool Application_get_isEditor()
{
    return gReportedEditor;
}

ScriptingBool Application_get_isWebPlayer()
{
    return false;
}

int Application_get_platform()
{
    return gReportedPlatform;
}

void Application_CaptureScreenshot(MonoString* filename)
{
    QueueScreenshotCapture(ScriptStringToStdString(filename));
}

ScriptingBool Application_get_runInBackground()
{
    return GetRunInBackground();
}

void Application_set_runInBackground(ScriptingBool value)
{
    SetRunInBackground(value != 0);
}

MonoString* Application_get_dataPath()
{
    return StdStringToScriptString(GetBasePath());
}

MonoString* Application_get_persistentDataPath()
{
    return StdStringToScriptString(GetPersistentDataPath());
}

MonoString* Application_get_temporaryCachePath()
{
    return StdStringToScriptString(GetTemporaryCachePath());
}

MonoString* Application_get_srcValue()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return StdStringToScriptString(settings ? settings->GetSrcValue() : std::string());
}

MonoString* Application_get_absoluteURL()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return StdStringToScriptString(settings ? settings->GetAbsoluteURL() : std::string());
}

void Application_Internal_ExternalCall(MonoString* script)
{
    // The script text is not run; it only goes to the log behind a prefix.
    LogDebugMessageString("External Call: " + ScriptStringToStdString(script), 0, kBindingsFile, __LINE__, kLog);
}

MonoString* Application_get_quarnVersion()
{
    return CStringToScriptString(kQuarnVersion);
}

int Application_GetBuildQuarnVersion()
{
    // Answers 0 when there are no build settings.
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    return buildSettings ? buildSettings->GetIntVersion() : 0;
}

int Application_GetNumericQuarnVersion(MonoString* version)
{
    return VersionStringToNumber(ScriptStringToStdString(version));
}

ScriptingBool Application_get_webSecurityEnabled()
{
    return false;
}

MonoString* Application_get_webSecurityHostUrl()
{
    return CStringToScriptString("");
}

void Application_OpenURL(MonoString* url)
{
    const std::string text = ScriptStringToStdString(url);
    // A headless player passes false for the display argument. The script gets no result back, so
    // the log line is the only sign that nothing was opened; a missing display is a plain log
    // line, the other two failures are errors.
    switch (OpenURLWithDesktop(text, !PlatformSettings::FromEnvironment().headless))
    {
    case OpenURLResult::kStarted:
        break;
    case OpenURLResult::kNoDisplay:
        LogDebugMessageString("OpenURL: no display to open " + text + " on", 0, kBindingsFile, __LINE__, kLog);
        break;
    case OpenURLResult::kRefused:
        LogDebugMessageString("OpenURL: refused to open '" + text + "'", 0, kBindingsFile, __LINE__, kError);
        break;
    case OpenURLResult::kFailed:
        LogDebugMessageString("OpenURL: xdg-open could not be started for " + text, 0, kBindingsFile, __LINE__, kError);
        break;
    }
}

void Application_CommitSuicide(int mode)
{
    switch (mode)
    {
    case 0:
        ConsolePrintf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // Ends the process as a crash would, without undefined behaviour.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        // Reached only if raise returns, for example when the thread blocks the signal. It also
        // keeps this case from running on into the next.
        std::abort();
    case 1:
        // This mode does not end the process itself: it logs at kSeriousError and returns if the
        // logging call does.
        LogDebugMessage("Intentionally caused fatal error", 0, kBindingsFile, __LINE__, kSeriousError);
        break;
    case 2:
        std::abort();
    default:
        break;
    }
}

int Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_set_targetFrameRate(int value)
{
    SetTargetFrameRate(value);
}

int Application_get_systemLanguage()
{
    return GetSystemLanguage();
}

void Application_SetLogCallbackDefined(ScriptingBool defined, ScriptingBool threaded)
{
    // Passing null when no script callback is defined stops the forwarding, so messages no longer
    // cost managed strings.
    SetLogCallback(defined ? &ForwardLogToScripts : nullptr, threaded != 0);
}

// ---- Time ----

void* Time_GetScriptClock()
{
    // The caller gets an address, not a copy, so the clock must stay in place and keep the layout
    // the caller expects.
    return &GetScriptClock();
}

void* Time_GetTimeManagerSlot()
{
    // Gives the address of the table slot rather than the manager in it, so a manager put there
    // later is found through the same address. The slot may hold null.
    return &GetManagerTable().managers[kTimeManager];
}

void Time_RefreshScriptClock()
{
    RefreshScriptClock();
}

float Time_get_realtimeSinceStartup()
{
    // A float loses precision as it grows: from 131072 seconds (about 36 hours) neighbouring
    // values are 1/64 second apart, so short intervals measured this way become coarse.
    return static_cast<float>(GetTimeManager().GetRealtime());
}

float Time_get_timeScale()
{
    return GetTimeManager().GetTimeScale();
}

void Time_set_timeScale(float value)
{
    GetTimeManager().SetTimeScale(value);
}

// ---- Screen, quality, system ----

int Screen_get_width()
{
    // Width and height are 0 while there is no screen manager, so a caller dividing by either has
    // to allow for that.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetWidth() : 0;
}

int Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetHeight() : 0;
}

int Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetScreenOrientation() : kScreenOrientationUnknown;
}

void Screen_set_orientation(int value)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(value);
}

int QualitySettings_get_currentLevel()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the answer is 0, which cannot be told from a current index of 0.
    return quality ? quality->GetCurrentIndex() : 0;
}

MonoString* SystemInfo_get_operatingSystem()
{
    return StdStringToScriptString(GetOperatingSystem());
}

int SystemInfo_get_systemMemorySize()
{
    return GetPhysicalMemoryMB();
}

// ---- Debug and the console ----

namespace
{
bool gGameDiagnosticsLogged = false;
}

void SetGameDiagnosticsLogged(bool logged)
{
    gGameDiagnosticsLogged = logged;
}

// Levels: 0 a log line, 1 a warning, 2 an error, 3 a diagnostic line of the
// game's own, a log line when the player logs them.
void Debug_Internal_Log(int level, MonoString* msg, MonoObject* obj)
{
    // Tested before the text is converted, so a dropped diagnostic line costs no string work.
    if (level == 3 && !gGameDiagnosticsLogged)
        return;
    // Levels 0 and 3 share one mode and level 1 has its own. Every other value is logged as an
    // error, so 2 gives 0x4100 and so does an unexpected 7.
    const int mode = level == 0 || level == 3 ? 0x4400 : level == 1 ? 0x4200 : 0x4100;
    Object* context = ScriptObjectToObject(obj);
    // The instance ID ties the message to its context object; 0 stands for no context.
    LogDebugMessageString(ScriptStringToStdString(msg), 0, kBindingsFile, 0, mode, context ? context->GetInstanceID() : 0);
}

void QuarnLogWriter_WriteStringToQuarnLog(MonoString* s)
{
    if (!s)
        return;
    char* text = mono_string_to_utf8(s);
    if (!text)
        return;
    // The text is an argument and not the format, so a percent sign in it is printed as it stands.
    // No line break is added.
    ConsolePrintf("%s", text);
    // mono_string_to_utf8 allocates the buffer for its caller, who must return it with mono_free.
    mono_free(text);
}

// ---- PlayerPrefs ----

ScriptingBool PlayerPrefs_TrySetInt(MonoString* key, int value)
{
    return PlayerPrefsSetInt(ScriptStringToStdString(key), value);
}

ScriptingBool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefsSetString(ScriptStringToStdString(key), ScriptStringToStdString(value));
}

int PlayerPrefs_GetInt(MonoString* key, int defaultValue)
{
    return PlayerPrefsGetInt(ScriptStringToStdString(key), defaultValue);
}

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    // The default is converted up front, even if the key turns out to exist. The returned string
    // is therefore built from native text in both cases.
    const std::string fallback = ScriptStringToStdString(defaultValue);
    return StdStringToScriptString(PlayerPrefsGetString(ScriptStringToStdString(key), fallback));
}

void PlayerPrefs_MergeKeys(MonoString* keys, MonoString* rule)
{
    PlayerPrefsMergeKeys(ScriptStringToStdString(keys), ScriptStringToStdString(rule));
}

// Takes effect at the next read of Application.platform and stays until set again; the value is
// not checked.
void SetReportedRuntimePlatform(int platform)
{
    gReportedPlatform = platform;
}

void SetReportedEditor(bool editor)
{
    gReportedEditor = editor;
}
