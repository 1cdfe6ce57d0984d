// Runs the [Test] methods of a managed test assembly inside this process's
// embedded runtime and exits non-zero when any fails, so CTest can drive
// managed tests the same way as native ones.
//
//   quarn-managed-tests <tests.dll> [--filter <substring>] [--managed-dir <dir>]
//
// The folder of the test assembly and the managed folder (the player's
// "Data/Managed", where the engine assembly lives) are searched for references.
// The runtime starts as in the player (internal calls registered, the engine
// assembly loaded by the MonoManager from the managed folder), plus the few
// calls of QuarnTesting.EngineState through which tests set engine state.

#include "Platform/Base/CommandLine.h"
#include "cmake/ScratchFolder.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Rand.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Platform/App/Touch.h"
#include "Runtime/Input/TouchInput.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
std::string ExceptionText(MonoObject* exception)
{
    MonoObject* inner = nullptr;
    MonoString* text = mono_object_to_string(exception, &inner);
    if (!text || inner)
        return "(exception that could not be formatted)";
    char* utf8 = mono_string_to_utf8(text);
    std::string result = utf8;
    mono_free(utf8);
    return result;
}

// The time manager that Time answers from runs on this clock, which moves only
// when a test sets the frame time.
double gTestClock = 0.0;

double TestClock()
{
    return gTestClock;
}

// The engine's log since the last TakeLog: one "<type> <message>" line each
// (type: error, assert, warning, log, exception).
std::vector<std::string> gLog;

void RecordLog(const std::string& message, const std::string& /*stackTrace*/, LogType type)
{
    static const char* const kTypes[] = { "error", "assert", "warning", "log", "exception" };
    gLog.push_back(std::string(type >= 0 && type < 5 ? kTypes[type] : "other") + " " + message);
}

void SetUpManagers()
{
    SetMainThreadID(CurrentThreadID());
    // Every engine class, as the player registers them (without graphics),
    // so that tests can make game objects, components and script behaviours.
    InstallRuntimeHooks();
    InitializeEngine();
    Object::CallPostInitializeClasses();
    Quarn::GameObject::InitializeMessageHandlers();
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
    time->SetRealClock(&TestClock);
    time->ResetTime();
    GetManagerTable().managers[kTimeManager] = time;
    GetManagerTable().managers[kDelayedCallManager] = static_cast<GameManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic()));
    GetManagerTable().managers[kResourceManager] = static_cast<GameManager*>(Object::Produce(ResourceManager::GetClassIDStatic()));
    GetManagerTable().managers[kScriptMapperManager] = static_cast<GameManager*>(Object::Produce(ScriptMapper::GetClassIDStatic()));
    // The physics settings as a new project has them.
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::GetClassIDStatic()));
    GetManagerTable().managers[kPhysicsManager] = physics;
    physics->SetDefaults();
    physics->Awake(kAwakeCreatedAtRunTime);
    // Keys, mouse and touches at rest, as the player starts its input.
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic()));
    GetManagerTable().managers[kInputManager] = input;
    InputInitialize();
    SetLogCallback(&RecordLog, false);
    // Past the two frames after a reset that are not measured.
    time->Update();
    time->Update();
}

// One frame that lasted the given time: measured at time scale 1, or, for 0,
// a frame at time scale 0 (where the delta is 0). Frames shorter than 1e-5 s
// read as 1e-5 s.
void EngineState_SetDeltaTime(float seconds)
{
    TimeManager& time = GetTimeManager();
    if (seconds > 0.0f)
    {
        time.SetTimeScale(1.0f);
        time.SetMaximumTimestep(std::max(seconds, time.GetMaximumTimestep()));
        gTestClock += seconds;
    }
    else
    {
        time.SetTimeScale(0.0f);
        gTestClock += 1.0;
    }
    time.Update();
}

// Seconds between fixed steps from now on, as the time settings give them.
void EngineState_SetFixedTimestep(float seconds)
{
    GetTimeManager().SetFixedDeltaTime(seconds);
}

// An audio manager in its slot whose mix goes offline into the WAV file at
// path, one block of `block` frames at rate per player-loop audio update.
void EngineState_StartAudioRender(MonoString* path, int rate, int block)
{
    if (GetManagerTable().managers[kAudioManager] != nullptr)
        return;
    AudioOutputSettings settings;
    settings.output = FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    settings.wavPath = ScriptStringToStdString(path);
    settings.sampleRate = rate;
    settings.dspBufferLength = static_cast<unsigned>(block);
    SetAudioOutputSettings(settings);
    AudioManager* audio = static_cast<AudioManager*>(Object::Produce(AudioManager::GetClassIDStatic()));
    GetManagerTable().managers[kAudioManager] = audio;
    audio->SetDefaults();
    audio->Awake(kAwakeCreatedAtRunTime);
}

// Closes the render file and removes the audio manager (with what it made).
void EngineState_FinishAudioRender()
{
    GameManager* audio = GetManagerTable().managers[kAudioManager];
    if (audio == nullptr)
        return;
    static_cast<AudioManager*>(audio)->CloseFMOD();
    GetManagerTable().managers[kAudioManager] = nullptr;
    DestroyObjectImmediately(audio);
    SetAudioOutputSettings(AudioOutputSettings());
}

// A 2D clip, decompressed on load, from the bytes of a sound file.
MonoObject* EngineState_MakeAudioClip(MonoString* name, MonoArray* bytes)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::GetClassIDStatic()));
    clip->SetName(ScriptStringToStdString(name).c_str());
    clip->Set3D(false);
    clip->SetLoadType(AudioClip::kDecompressOnLoad);
    const size_t size = bytes != nullptr ? mono_array_length(bytes) : 0;
    std::vector<UInt8> data(size);
    if (size != 0)
        std::memcpy(data.data(), mono_array_addr(bytes, UInt8, 0), size);
    clip->SetAudioData(std::move(data));
    clip->Awake(kAwakeCreatedAtRunTime);
    return ObjectToScriptObject(clip);
}

void EngineState_SeedScriptRandom(uint32_t seed)
{
    GetScriptingRand().SetSeed(seed);
}

// One frame of the player loop, without presentation or rendering, that
// lasted the given time (which is how delayed destruction and coroutines go on).
void EngineState_PlayerFrame(float seconds)
{
    gTestClock += seconds;
    PlayerLoop(true, false);
}

// The fingers a test has put down, by the test's number for them, as the
// platform's touch objects that the touch layer is handed.
struct TestFingers
{
    std::map<int, std::unique_ptr<PlatformTouch>> touches;
    std::vector<const PlatformTouch*> down;
    uint64_t nextId = 1;
};

TestFingers& Fingers()
{
    static TestFingers s_Fingers;
    return s_Fingers;
}

// One platform touch callback for finger: a phase of 0 puts it down (as a new
// platform touch), 1 moves it, 3 lifts it, 4 cancels it; a finger that is not
// down only goes down. Positions are window points (origin at the top left).
void EngineState_SetTouch(int finger, int phase, float x, float y)
{
    TestFingers& fingers = Fingers();
    auto found = fingers.touches.find(finger);
    const Point location { x, y };
    if (phase == 0 || found == fingers.touches.end())
    {
        if (found != fingers.touches.end())
            std::erase(fingers.down, found->second.get());
        auto touch = std::make_unique<PlatformTouch>(fingers.nextId++, TouchPhase::Began, location, location, 1, gTestClock);
        fingers.down.push_back(touch.get());
        found = fingers.touches.insert_or_assign(finger, std::move(touch)).first;
    }
    else
    {
        const PlatformTouch& previous = *found->second;
        const TouchPhase next = phase == 3 ? TouchPhase::Ended : phase == 4 ? TouchPhase::Cancelled : TouchPhase::Moved;
        *found->second = PlatformTouch(previous.GetId(), next, location, previous.GetLocation(), previous.GetTapCount(), gTestClock);
    }
    const PlatformTouch* changed = found->second.get();
    ProcessTouches(TouchSet(&changed, 1), TouchSet(fingers.down.data(), fingers.down.size()));
    if (changed->GetPhase() == TouchPhase::Ended || changed->GetPhase() == TouchPhase::Cancelled)
    {
        std::erase(fingers.down, changed);
        // The slot keeps the ended touch's identity until it is reused; the
        // object itself may go once it is off the down list.
        fingers.touches.erase(found);
    }
}

// A key (an engine key code, mouse button 0 being 323) goes down or up, as
// the platform layer reports keys to the input manager.
void EngineState_SetKey(int key, ScriptingBool down)
{
    if (key > 0 && key < kKeyCodeCount)
        GetInputManager().SetKeyState(key, down != 0);
}

// Where the mouse is, in screen pixels from the bottom left.
void EngineState_SetMousePosition(float x, float y)
{
    GetInputManager().SetMousePosition(Vector2f(x, y));
}

// What an input method is composing, as a platform's would set it (UTF-8).
void EngineState_SetCompositionString(MonoString* composition)
{
    GetInputManager().SetCompositionString(composition != nullptr ? ScriptStringToStdString(composition) : std::string());
}

// One frame as the shell runs it: the touches age (and make the mouse), then
// the player loop runs a frame that lasted the given time.
void EngineState_InputFrame(float seconds)
{
    gTestClock += seconds;
    UpdateTouchPhases();
    PlayerLoop(true, false);
}

// Lifts every finger and lets go of every key and the mouse, for the next test.
void EngineState_ResetInput()
{
    TestFingers& fingers = Fingers();
    fingers.touches.clear();
    fingers.down.clear();
    InputShutdown();
    InputInitialize();
    GetInputManager().ResetInputAxes();
}

// Makes an engine object loadable at the resource path (stored in lower
// case, as the data-building tool stores paths).
void EngineState_AddResource(MonoString* path, MonoObject* object)
{
    GetResourceManager()->GetContainerInternal().insert(std::make_pair(ToLower(ScriptStringToStdString(path)), PPtr<Object>(ScriptObjectToObject(object))));
}

// A shader made from source, listed in the shader name map under the name
// its source gives.
MonoObject* EngineState_MakeShader(MonoString* source)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
    shader->SetDefaults();
    shader->SetScript(ScriptStringToStdString(source));
    GetScriptMapper().GetShaders().Add(shader, shader->GetName());
    return ObjectToScriptObject(shader);
}

MonoArray* EngineState_TakeLog()
{
    MonoArray* lines = mono_array_new(mono_domain_get(), mono_get_string_class(), gLog.size());
    for (size_t i = 0; i < gLog.size(); ++i)
        mono_array_setref(lines, i, mono_string_new(mono_domain_get(), gLog[i].c_str()));
    gLog.clear();
    return lines;
}

// Destroys every game object and forgets every resource path, so that the
// next test starts from an empty scene.
void EngineState_DestroyAllGameObjects()
{
    std::vector<int> gameObjects;
    Object::FindAllDerivedObjectIDs(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (int instanceID : gameObjects)
        DestroyObjectImmediately(Object::IDToPointer(instanceID));
    GetResourceManager()->GetContainerInternal().clear();
}

// Makes a collider (a Collider's wrapper) a trigger or a solid again, as
// the data's "m_IsTrigger" would.
void EngineState_SetIsTrigger(MonoObject* collider, ScriptingBool trigger)
{
    Object* object = ScriptObjectToObject(collider);
    if (object != nullptr && object->IsDerivedFrom(Collider::GetClassIDStatic()))
        static_cast<Collider*>(object)->SetIsTrigger(trigger != 0);
}

// Gives a joint (a joint component's wrapper) the force that breaks it, as
// the data's "m_BreakForce" would, and remakes its kit joint.
void EngineState_SetBreakForce(MonoObject* joint, float force)
{
    Object* object = ScriptObjectToObject(joint);
    if (object == nullptr || !object->IsDerivedFrom(Joint::GetClassIDStatic()))
        return;
    static_cast<Joint*>(object)->SetBreakForce(force);
    static_cast<Joint*>(object)->CreateJoint();
}

// Gives a renderer (a Renderer's wrapper) that many material slots, as a
// renderer loaded with that many has them; new slots are empty.
void EngineState_SetMaterialCount(MonoObject* renderer, int count)
{
    Object* object = ScriptObjectToObject(renderer);
    if (object != nullptr && object->IsDerivedFrom(Renderer::GetClassIDStatic()))
        static_cast<Renderer*>(object)->SetMaterialCount(count);
}

// Gives a skinned renderer (a SkinnedMeshRenderer's wrapper) the mesh (a
// Mesh's wrapper, or null), as a renderer loaded with one has it.
void EngineState_SetSkinnedMesh(MonoObject* renderer, MonoObject* mesh)
{
    Object* object = ScriptObjectToObject(renderer);
    if (object != nullptr && object->IsDerivedFrom(SkinnedMeshRenderer::GetClassIDStatic()))
        static_cast<SkinnedMeshRenderer*>(object)->SetMesh(PPtr<Mesh>(dynamic_cast<Mesh*>(ScriptObjectToObject(mesh))));
}

// The texture of the material's property (a Material's wrapper and a
// property name), or null, for tests of what scripts set but cannot read.
MonoObject* EngineState_MaterialTexture(MonoObject* material, MonoString* propertyName)
{
    auto* target = dynamic_cast<Quarn::Material*>(ScriptObjectToObject(material));
    if (target == nullptr || propertyName == nullptr)
        return nullptr;
    return ObjectToScriptObject(target->GetTexture(FastPropertyName(ScriptStringToStdString(propertyName).c_str())));
}

// Runs the web requests' network work, waiting up to seconds for activity,
// as the player does between frames.
void EngineState_ServiceWeb(float seconds)
{
    ServiceURLConnections(seconds);
}

// What runs this test assembly again in another process: the runner's path,
// and its arguments (the assembly and the managed folder, quoted) to which a
// filter may be added.
std::string gRunnerArguments;

MonoString* EngineState_RunnerPath()
{
    std::error_code error;
    return mono_string_new(mono_domain_get(), std::filesystem::read_symlink("/proc/self/exe", error).c_str());
}

MonoString* EngineState_RunnerArguments()
{
    return mono_string_new(mono_domain_get(), gRunnerArguments.c_str());
}

// Has web requests trust the PEM authorities in the file beside the
// system's ("" for the system's alone), as QUARN_CA_BUNDLE does a player's.
ScriptingBool EngineState_TrustAuthorities(MonoString* pemFile)
{
    return SetExtraCertificateAuthorities(ScriptStringToStdString(pemFile)) ? 1 : 0;
}

// A build whose only level is named name, loaded as level 0; an empty name
// takes the build away again, so that the loaded level has no name.
void EngineState_SetLoadedLevel(MonoString* name)
{
    const std::string levelName = ScriptStringToStdString(name);
    GameManager*& slot = GetManagerTable().managers[kBuildSettingsManager];
    if (levelName.empty())
    {
        if (slot != nullptr)
            DestroyObjectImmediately(slot);
        slot = nullptr;
        GetLoadedLevelState().Reset(-1);
        return;
    }
    if (slot == nullptr)
        slot = static_cast<GameManager*>(Object::Produce(BuildSettings::GetClassIDStatic()));
    static_cast<BuildSettings*>(slot)->SetLevelPaths({ "Levels/" + levelName + ".level" });
    GetLoadedLevelState().Reset(0);
}

// A screen of that size, turned to the screen's orientation, and a render
// manager whose window it fills, so that
// cameras map between world and screen points as the player's would.
void EngineState_SetScreenSize(int width, int height)
{
    if (GetScreenManagerPtr() == nullptr)
        CreateScreenManager();
    GetScreenManager().SetSize(width, height);
    // The phone's screen keeps its own landscape size, which its width and
    // height are turned from.
    if (auto* phone = dynamic_cast<ScreenManagerIPhone*>(GetScreenManagerPtr()))
        phone->SetScreenSize(width, height);
    if (GetRenderManagerPtr() == nullptr)
        GetManagerTable().managers[kRenderManager] = static_cast<GameManager*>(Object::Produce(RenderManager::GetClassIDStatic()));
    // The screen turns the size to its orientation (portrait at first).
    const ScreenManager& screen = GetScreenManager();
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, static_cast<float>(screen.GetWidth()), static_cast<float>(screen.GetHeight())));
}

// A script for a class of the test's assemblies, as the data folder lists
// the game's scripts, so that data scripts of the class can be made with new.
void EngineState_AddScript(MonoReflectionType* type)
{
    MonoClass* klass = type != nullptr ? mono_class_from_mono_type(mono_reflection_type_get_type(type)) : nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (klass != nullptr && manager != nullptr && manager->FindScriptByClass(klass) == nullptr)
        CreateMonoScriptForClass(klass);
}

// A user tag of that name, as the game's tag settings would add it.
void EngineState_AddTag(MonoString* name)
{
    const std::string tag = ScriptStringToStdString(name);
    if (StringToTag(tag) != -1)
        return;
    UInt32 number = kFirstUserTag;
    while (!TagToString(number).empty())
        ++number;
    TagManager::RegisterTag(number, tag);
}

// The end of a replacing level load whose level holds nothing: what is not
// kept is destroyed and the kept objects hear "OnLevelWasLoaded".
void EngineState_LoadEmptyLevel(int index)
{
    // A load needs the persistent manager, which tests otherwise do without.
    // It stays for the rest of the run.
    if (GetPersistentManagerPtr() == nullptr)
        new PathNamePersistentManager(0, 2);
    PlayerCompleteLevelLoad(index, std::string(), std::vector<int>());
}

ScriptingBool EngineState_GetAutorotation(int orientation)
{
    return GetKeyboardAutorotation(orientation);
}

// Gives a text mesh (a TextMesh's wrapper) a font whose every printable
// glyph advances that many font units (ten make one unit of the mesh).
void EngineState_SetTextMeshFont(MonoObject* textMesh, float advance)
{
    Object* object = ScriptObjectToObject(textMesh);
    if (object == nullptr || !object->IsDerivedFrom(TextMesh::GetClassIDStatic()))
        return;
    TextMesh* text = static_cast<TextMesh*>(object);
    text->SetFont(NewTestFont(advance));
    text->RebuildMesh();
}

// What Application.platform answers from now on (8 the iPhone player).
void EngineState_SetPlatform(int platform)
{
    SetReportedRuntimePlatform(platform);
}

void EngineState_SetEditor(ScriptingBool editor)
{
    SetReportedEditor(editor != 0);
}

std::string gDataDir;

ScriptingBool EngineState_LoadBuiltinResources()
{
    static bool loaded = false;
    if (loaded)
        return true;
    const std::string path = gDataDir + "/quarn default resources";
    std::error_code error;
    if (gDataDir.empty() || !std::filesystem::exists(path, error))
        return false;
    if (GetPersistentManagerPtr() == nullptr)
        new PathNamePersistentManager(0, 2);
    GetPersistentManager().SetPathRemap(kResourcesLibraryPath, path);
    InitializeBuiltinResourceManager();
    loaded = true;
    return true;
}

void RegisterTestInternalCalls()
{
    mono_add_internal_call("QuarnTesting.EngineState::SetDeltaTime", reinterpret_cast<const void*>(&EngineState_SetDeltaTime));
    mono_add_internal_call("QuarnTesting.EngineState::SeedScriptRandom", reinterpret_cast<const void*>(&EngineState_SeedScriptRandom));
    mono_add_internal_call("QuarnTesting.EngineState::SetLoadedLevel", reinterpret_cast<const void*>(&EngineState_SetLoadedLevel));
    mono_add_internal_call("QuarnTesting.EngineState::SetFixedTimestep", reinterpret_cast<const void*>(&EngineState_SetFixedTimestep));
    mono_add_internal_call("QuarnTesting.EngineState::StartAudioRender", reinterpret_cast<const void*>(&EngineState_StartAudioRender));
    mono_add_internal_call("QuarnTesting.EngineState::FinishAudioRender", reinterpret_cast<const void*>(&EngineState_FinishAudioRender));
    mono_add_internal_call("QuarnTesting.EngineState::MakeAudioClip", reinterpret_cast<const void*>(&EngineState_MakeAudioClip));
    mono_add_internal_call("QuarnTesting.EngineState::TakeLog", reinterpret_cast<const void*>(&EngineState_TakeLog));
    mono_add_internal_call("QuarnTesting.EngineState::PlayerFrame", reinterpret_cast<const void*>(&EngineState_PlayerFrame));
    mono_add_internal_call("QuarnTesting.EngineState::AddResource", reinterpret_cast<const void*>(&EngineState_AddResource));
    mono_add_internal_call("QuarnTesting.EngineState::DestroyAllGameObjects", reinterpret_cast<const void*>(&EngineState_DestroyAllGameObjects));
    mono_add_internal_call("QuarnTesting.EngineState::MakeShader", reinterpret_cast<const void*>(&EngineState_MakeShader));
    mono_add_internal_call("QuarnTesting.EngineState::SetIsTrigger", reinterpret_cast<const void*>(&EngineState_SetIsTrigger));
    mono_add_internal_call("QuarnTesting.EngineState::SetBreakForce", reinterpret_cast<const void*>(&EngineState_SetBreakForce));
    mono_add_internal_call("QuarnTesting.EngineState::AddScript", reinterpret_cast<const void*>(&EngineState_AddScript));
    mono_add_internal_call("QuarnTesting.EngineState::AddTag", reinterpret_cast<const void*>(&EngineState_AddTag));
    mono_add_internal_call("QuarnTesting.EngineState::SetScreenSize", reinterpret_cast<const void*>(&EngineState_SetScreenSize));
    mono_add_internal_call("QuarnTesting.EngineState::SetMaterialCount", reinterpret_cast<const void*>(&EngineState_SetMaterialCount));
    mono_add_internal_call("QuarnTesting.EngineState::SetTextMeshFont", reinterpret_cast<const void*>(&EngineState_SetTextMeshFont));
    mono_add_internal_call("QuarnTesting.EngineState::LoadEmptyLevel", reinterpret_cast<const void*>(&EngineState_LoadEmptyLevel));
    mono_add_internal_call("QuarnTesting.EngineState::GetAutorotation", reinterpret_cast<const void*>(&EngineState_GetAutorotation));
    mono_add_internal_call("QuarnTesting.EngineState::ServiceWeb", reinterpret_cast<const void*>(&EngineState_ServiceWeb));
    mono_add_internal_call("QuarnTesting.EngineState::TrustAuthorities", reinterpret_cast<const void*>(&EngineState_TrustAuthorities));
    mono_add_internal_call("QuarnTesting.EngineState::RunnerPath", reinterpret_cast<const void*>(&EngineState_RunnerPath));
    mono_add_internal_call("QuarnTesting.EngineState::RunnerArguments", reinterpret_cast<const void*>(&EngineState_RunnerArguments));
    mono_add_internal_call("QuarnTesting.EngineState::MaterialTexture", reinterpret_cast<const void*>(&EngineState_MaterialTexture));
    mono_add_internal_call("QuarnTesting.EngineState::SetSkinnedMesh", reinterpret_cast<const void*>(&EngineState_SetSkinnedMesh));
    mono_add_internal_call("QuarnTesting.EngineState::SetTouch", reinterpret_cast<const void*>(&EngineState_SetTouch));
    mono_add_internal_call("QuarnTesting.EngineState::SetKey", reinterpret_cast<const void*>(&EngineState_SetKey));
    mono_add_internal_call("QuarnTesting.EngineState::SetMousePosition", reinterpret_cast<const void*>(&EngineState_SetMousePosition));
    mono_add_internal_call("QuarnTesting.EngineState::SetCompositionString", reinterpret_cast<const void*>(&EngineState_SetCompositionString));
    mono_add_internal_call("QuarnTesting.EngineState::InputFrame", reinterpret_cast<const void*>(&EngineState_InputFrame));
    mono_add_internal_call("QuarnTesting.EngineState::ResetInput", reinterpret_cast<const void*>(&EngineState_ResetInput));
    mono_add_internal_call("QuarnTesting.EngineState::SetPlatform", reinterpret_cast<const void*>(&EngineState_SetPlatform));
    mono_add_internal_call("QuarnTesting.EngineState::SetEditor", reinterpret_cast<const void*>(&EngineState_SetEditor));
    mono_add_internal_call("QuarnTesting.EngineState::LoadBuiltinResources", reinterpret_cast<const void*>(&EngineState_LoadBuiltinResources));
}

// "QuarnEngine.dll", the slot the player never loads, then each of the game's
// assemblies that the test assembly refers to, in the player's order.
std::vector<std::string> PlayerAssemblyNamesFor(const std::string& testAssembly)
{
    std::vector<std::string> names { "QuarnEngine.dll" };
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open(testAssembly.c_str(), &status);
    if (image == nullptr)
        return names;
    std::vector<std::string> referenced;
    const MonoTableInfo* references = mono_image_get_table_info(image, MONO_TABLE_ASSEMBLYREF);
    const int count = mono_table_info_get_rows(references);
    for (int i = 0; i < count; ++i)
    {
        uint32_t columns[MONO_ASSEMBLYREF_SIZE];
        mono_metadata_decode_row(references, i, columns, MONO_ASSEMBLYREF_SIZE);
        referenced.push_back(mono_metadata_string_heap(image, columns[MONO_ASSEMBLYREF_NAME]));
    }
    mono_image_close(image);
    for (const char* game : { "Assembly-CSharp-firstpass", "Assembly-CSharp" })
    {
        if (std::find(referenced.begin(), referenced.end(), game) == referenced.end())
            continue;
        if (names.size() == 1)
            names.push_back("");
        names.push_back(std::string(game) + ".dll");
    }
    return names;
}
}

#ifdef QUARN_TSAN
// cmake/ThreadCheckerStepAside.cpp, linked into this program in the thread
// checker's build.
void NoteThreadCheckerTemporaryFolder(const char* path);
#endif

// A scratch folder (cmake/ScratchFolder.h) for this process's preferences,
// documents and caches (the XDG folders the player's platform layer reads),
// so that no test writes into the user's own; removed, with what the tests
// wrote there, when the run ends. A test that runs tests in other processes
// as players of one device names a folder of its own in
// QUARN_MANAGED_TESTS_HOME: they share it, and whoever made it removes it.
// The files a test writes for itself go to its own folder (QuarnTesting's
// Scratch), removed as it ends.
class PrivateHome
{
public:
    PrivateHome()
    {
        const char* shared = std::getenv("QUARN_MANAGED_TESTS_HOME");
        if (shared != nullptr && shared[0] == '/')
            m_Path = shared;
        else
        {
            m_Owned.emplace("managed-tests");
            m_Path = m_Owned->Path();
#ifdef QUARN_TSAN
            // A step aside under the thread checker ends the process at once,
            // before this object can go; the step removes the folder instead.
            NoteThreadCheckerTemporaryFolder(m_Path.c_str());
#endif
        }
        std::error_code error;
        for (const auto& [variable, folder] : { std::pair<const char*, const char*>{ "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" },
                                                { "XDG_CACHE_HOME", "cache" } })
        {
            std::filesystem::create_directories(m_Path / folder, error);
            ::setenv(variable, (m_Path / folder).c_str(), 1);
        }
    }

private:
    std::filesystem::path m_Path;
    std::optional<ScratchFolder> m_Owned;
};

int main(int argc, char** argv)
{
    std::vector<std::string> operands;
    std::string filter;
    std::string managedDir = QUARN_MANAGED_DIR;
    CommandLine commandLine("quarn-managed-tests", { "<tests.dll> [--filter <substring>] [--managed-dir <dir>]" },
                            "Runs the [Test] methods of a managed test assembly in the embedded runtime; exit code 1 when any fails.");
    commandLine.AddText("--filter", "<substring>", filter, "runs only the tests whose full name holds it");
    commandLine.AddText("--managed-dir", "<dir>", managedDir, "the player's managed folder, with the engine's assembly (default: the build's)");
    commandLine.SetOperands(operands, 1, 1);
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    const std::string assemblyPath = operands[0];

    std::error_code error;
    const std::filesystem::path testPath = std::filesystem::absolute(assemblyPath, error);
    if (!std::filesystem::exists(testPath, error))
    {
        std::fprintf(stderr, "Test assembly not found: %s\n", assemblyPath.c_str());
        return 2;
    }
    const std::string testDir = testPath.parent_path().string();
    const PrivateHome home;
    gRunnerArguments = "\"" + testPath.string() + "\" --managed-dir \"" + managedDir + "\"";
    SetMainThreadID(CurrentThreadID());
    if (!InitializeMonoRuntime({ testDir, managedDir }, managedDir))
    {
        std::fprintf(stderr, "Could not start the managed runtime\n");
        return 2;
    }
    RegisterTestInternalCalls();
    SetUpManagers();
    MonoDomain* domain = mono_domain_get();
    // The engine assembly, as the player loads it from its data folder.
    SetBasePath(std::filesystem::path(managedDir).parent_path().string());
    gDataDir = std::filesystem::path(managedDir).parent_path().string();
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic()));
    GetManagerTable().managers[kMonoManager] = manager;
    // The player's list, with the game's assemblies that the test assembly
    // uses: their classes then serialize as the player's do (a game class
    // nested in a script's fields is stored only when its assembly is listed).
    manager->SetAssemblyNames(PlayerAssemblyNamesFor(testPath.string()));
    if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kAssembliesLoaded)
    {
        std::fprintf(stderr, "Could not load the engine assembly from %s\n", managedDir.c_str());
        return 2;
    }

    const std::string frameworkPath = testDir + "/QuarnTesting.dll";
    MonoAssembly* framework = mono_domain_assembly_open(domain, frameworkPath.c_str());
    if (!framework)
    {
        std::fprintf(stderr, "Could not load %s\n", frameworkPath.c_str());
        return 2;
    }
    MonoMethodDesc* desc = mono_method_desc_new("QuarnTesting.Runner:Run(string,string)", true);
    MonoMethod* run = mono_method_desc_search_in_image(desc, mono_assembly_get_image(framework));
    mono_method_desc_free(desc);
    if (!run)
    {
        std::fprintf(stderr, "QuarnTesting.Runner:Run not found\n");
        return 2;
    }

    void* args[] = { mono_string_new(domain, testPath.c_str()), mono_string_new(domain, filter.c_str()) };
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(run, nullptr, args, &exception);
    if (exception)
    {
        std::fprintf(stderr, "The test run itself failed: %s\n", ExceptionText(exception).c_str());
        return 2;
    }
    const int failures = *static_cast<int*>(mono_object_unbox(result));
    std::fflush(stdout);
    // What the tests let go of, and what their wrappers still hold (web
    // requests among them), is released now, as the player's shutdown
    // releases it: it would otherwise outlive the run, lost to the leak
    // checker, which does not look into the managed heap. The runtime itself
    // is not shut down: tests may leave managed threads behind, and the
    // process ends here anyway.
    ReleaseScriptOwnedObjectsBeforeExit();
    // Engine objects the tests made from script (meshes, materials, script
    // assets) go the way the player's shutdown takes them, or the leak
    // checker counts every one.
    DestroyAllObjects();
    return failures == 0 ? 0 : 1;
}
