#include "Runtime/Misc/Player/PlayerLoop.h"

#include "Platform/App/Clock.h"
#include "Platform/App/ScriptedRun.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <cmath>

namespace
{
const char* const kPhaseNames[kPlayerLoopPhaseCount] = {
    "Cursor",
    "Present",
    "BeginFrame",
    "Time",
    "Loading",
    "FrameCount",
    "CollectCaches",
    "Input",
    "DelayedCalls.FrameStart",
    "Physics.PausedFixedStep",
    "Physics.BeforeFixedStep",
    "Audio.FixedUpdate",
    "FixedUpdate",
    "Animation.FixedStep",
    "Physics.FixedStep",
    "DelayedCalls.FixedStep",
    "Physics.AfterFixedSteps",
    "GUI.Events",
    "Update",
    "DelayedCalls.AfterUpdate",
    "Animation",
    "Physics.AfterUpdate",
    "Network",
    "LateUpdate",
    "DelayedCalls.AfterLateUpdate",
    "Audio",
    "Particles",
    "Physics.BeforeRendering",
    "SceneUpdates",
    "Skinning",
    "ScriptMessages",
    "UpdateManager",
    "RenderCameras",
    "GUI.Repaint",
    "DelayedCalls.EndOfFrame",
    "IntermediateRenderers",
    "Screenshot",
    "EndFrame",
    "Resolution",
    "Input.EndFrame",
    "TemporaryMemory",
};

// Below this the time scale counts as 0: time stands still.
const float kFrozenTimeScale = 1e-6f;

bool gInPlayerLoop = false;
bool gFirstFrame = true;
PlayerLoopPhaseCallback gPhaseCallback = nullptr;
// The frame being timed, and the last completed one that readers see.
PlayerLoopTimings gFrameTimings;
PlayerLoopTimings gLastTimings;

// Times one phase from construction to destruction.
class PhaseScope
{
public:
    explicit PhaseScope(PlayerLoopPhase phase) : m_Phase(phase)
    {
        if (gPhaseCallback)
            gPhaseCallback(phase);
        m_Start = GetTimeSinceStartup();
    }
    ~PhaseScope()
    {
        gFrameTimings.seconds[m_Phase] += GetTimeSinceStartup() - m_Start;
        ++gFrameTimings.runs[m_Phase];
    }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

private:
    PlayerLoopPhase m_Phase;
    double m_Start;
};

// The game managers whose hooks the loop calls; each may be missing.
GameManager* GetPhysicsManagerPtr()
{
    return GetManagerFromTableOrNull(kPhysicsManager);
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTableOrNull(kDelayedCallManager));
}

void RunDelayedCalls(PlayerLoopPhase phase, int mask)
{
    PhaseScope scope(phase);
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->Update(mask);
}

void RunPhysicsHook(PlayerLoopPhase phase, void (GameManager::*hook)())
{
    PhaseScope scope(phase);
    if (GameManager* physics = GetPhysicsManagerPtr())
        (physics->*hook)();
}

// Whether the device can render this frame. Without a device at all (a loop
// run outside the player) there is nothing to render and nothing is lost.
bool IsDeviceValid()
{
    return gGfxDevice != nullptr && gGfxDevice->IsValidState();
}
} // namespace

const char* GetPlayerLoopPhaseName(int phase)
{
    return phase >= 0 && phase < kPlayerLoopPhaseCount ? kPhaseNames[phase] : "";
}

void UpdateCursorInsideScreen()
{
    ScreenManager* screen = GetScreenManagerPtr();
    InputManager* input = GetInputManagerPtr();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f& cursor = input->GetMousePosition();
    const bool inside = cursor.x >= 0.0f && cursor.x <= static_cast<float>(screen->GetWidth()) &&
                        cursor.y >= 0.0f && cursor.y <= static_cast<float>(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

bool PlayerLoop(bool suppressPresentation, bool render)
{
    if (gInPlayerLoop)
    {
        LogDebugMessage("PlayerLoop called recursively!", 0, "Runtime/Misc/Player", __LINE__, kError);
        return true;
    }
    gInPlayerLoop = true;
    gFrameTimings = PlayerLoopTimings();

    if (!suppressPresentation)
    {
        PhaseScope scope(kPlayerLoopCursor);
        UpdateCursorInsideScreen();
    }

    // What the previous frame drew is shown now; the first frame has none.
    if (!gFirstFrame && !suppressPresentation)
    {
        PhaseScope scope(kPlayerLoopPresent);
        if (gGfxDevice)
            gGfxDevice->PresentFrame();
    }
    gFirstFrame = false;

    {
        PhaseScope scope(kPlayerLoopBeginFrame);
        if (gGfxDevice)
            gGfxDevice->BeginFrame();
    }

    const bool playing = IsWorldPlaying();

    {
        PhaseScope scope(kPlayerLoopTime);
        if (TimeManager* time = GetTimeManagerPtr())
            time->Update();
    }

    {
        // A level load that completes in the preload manager's step is
        // integrated during it, so the new level's scripts see the rest of
        // this frame.
        PhaseScope scope(kPlayerLoopLoading);
        UpdateAllWebStreams();
        GetPreloadManager().UpdatePreloading();
    }

    {
        PhaseScope scope(kPlayerLoopFrameCount);
        if (TimeManager* time = GetTimeManagerPtr())
        {
            if (Quarn::Scene* scene = GetScene())
                scene->ReleaseUnusedCullInfo(static_cast<UInt16>(static_cast<SInt16>(time->GetPlayerLoopFrameCount())));
            time->AdvancePlayerLoopFrameCount();
        }
    }

    {
        PhaseScope scope(kPlayerLoopCollectCaches);
        if (RenderBufferManager* renderBuffers = GetRenderBufferManager())
            renderBuffers->GarbageCollect();
        TextMeshGenerator2::PurgeUnused();
    }

    if (playing)
    {
        PhaseScope scope(kPlayerLoopInput);
        if (InputManager* input = GetInputManagerPtr())
            input->ProcessInput();
    }

    RunDelayedCalls(kPlayerLoopDelayedFrameStart, kDelayedCallFrameStart);

    TimeManager* time = GetTimeManagerPtr();
    if (time && std::fabs(time->GetTimeScale()) < kFrozenTimeScale)
        RunPhysicsHook(kPlayerLoopPausedFixedStep, &GameManager::PausedFixedStep);

    // Fixed steps are counted even when the world is not playing; they then
    // run nothing.
    for (int step = 0; time && time->StepFixedTime(); ++step)
    {
        if (!playing)
            continue;
        if (step == 0)
            RunPhysicsHook(kPlayerLoopBeforeFixedStep, &GameManager::BeforeFixedStep);
        {
            PhaseScope scope(kPlayerLoopFixedAudio);
            if (AudioManager* audio = GetAudioManagerPtr())
                audio->FixedUpdate();
        }
        {
            PhaseScope scope(kPlayerLoopFixedBehaviours);
            GetFixedBehaviourManager().Update();
        }
        {
            // The animation manager tells a fixed step from a frame by the
            // time manager's state.
            PhaseScope scope(kPlayerLoopFixedAnimation);
            if (AnimationManager* animation = GetAnimationManagerPtr())
                animation->Update();
        }
        RunPhysicsHook(kPlayerLoopFixedPhysics, &GameManager::FixedStep);
        RunDelayedCalls(kPlayerLoopDelayedFixedStep, kDelayedCallFixedStep);
        // Re-read: a fixed step may have replaced the managers (a level load).
        time = GetTimeManagerPtr();
    }

    if (playing)
        RunPhysicsHook(kPlayerLoopAfterFixedSteps, &GameManager::AfterFixedSteps);

    // Remembered to tell at the end of the frame whether a text field took
    // the keyboard during it.
    const InputManager* inputBeforeGUI = GetInputManagerPtr();
    const bool textFieldInputBefore = inputBeforeGUI && inputBeforeGUI->GetTextFieldInput();

    {
        PhaseScope scope(kPlayerLoopGUIEvents);
        if (GUIManager* gui = GetGUIManagerState())
            gui->ProcessQueuedEvents();
    }

    {
        PhaseScope scope(kPlayerLoopBehaviours);
        GetBehaviourManager().Update();
    }

    RunDelayedCalls(kPlayerLoopDelayedAfterUpdate, kDelayedCallAfterUpdate);

    if (playing)
    {
        {
            PhaseScope scope(kPlayerLoopAnimation);
            if (AnimationManager* animation = GetAnimationManagerPtr())
                animation->Update();
        }
        RunPhysicsHook(kPlayerLoopPhysicsAfterUpdate, &GameManager::AfterUpdate);
        {
            PhaseScope scope(kPlayerLoopNetwork);
            if (GameManager* network = GetManagerFromTableOrNull(kNetworkManager))
                network->NetworkUpdate();
            if (GameManager* masterServer = GetManagerFromTableOrNull(kMasterServerInterfaceManager))
                masterServer->NetworkUpdate();
        }
    }

    {
        PhaseScope scope(kPlayerLoopLateBehaviours);
        GetLateBehaviourManager().Update();
    }

    RunDelayedCalls(kPlayerLoopDelayedAfterLate, kDelayedCallAfterUpdate);

    {
        PhaseScope scope(kPlayerLoopAudio);
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->Update();
    }
    {
        PhaseScope scope(kPlayerLoopParticles);
        ParticleEmitter::UpdateAll();
    }

    if (playing && render && IsDeviceValid())
        RunPhysicsHook(kPlayerLoopBeforeRendering, &GameManager::BeforeRendering);

    {
        PhaseScope scope(kPlayerLoopSceneUpdates);
        Renderer::ApplyAllQueuedSceneUpdates();
    }

    if (render && IsDeviceValid())
    {
        PhaseScope scope(kPlayerLoopSkinning);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    }

    {
        // Messages queued by native code since the last frame arrive after
        // every update and before rendering.
        PhaseScope scope(kPlayerLoopScriptMessages);
        WaitForScriptedFrameWork();
        SendMessage(GetScriptMessageQueue());
    }

    {
        PhaseScope scope(kPlayerLoopUpdateManager);
        GetUpdateManager().Update();
    }

    if (!IsDeviceValid())
    {
        if (gGfxDevice)
            LogDebugMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "Runtime/Misc/Player", __LINE__, kLog);
    }
    else if (!suppressPresentation && render)
    {
        {
            PhaseScope scope(kPlayerLoopRenderCameras);
            if (RenderManager* renderManager = GetRenderManagerPtr())
            {
                renderManager->RenderOffscreenCameras();
                renderManager->RenderCameras();
            }
        }
        {
            PhaseScope scope(kPlayerLoopGUIRepaint);
            if (GUIManager* gui = GetGUIManagerState())
                gui->Repaint();
        }
        RunDelayedCalls(kPlayerLoopDelayedEndOfFrame, kDelayedCallEndOfFrame);
        {
            PhaseScope scope(kPlayerLoopIntermediateRenderers);
            if (Quarn::Scene* scene = GetScene())
                scene->ClearIntermediateRenderers();
        }
    }

    {
        // A screenshot asked for by a script is taken from this frame.
        PhaseScope scope(kPlayerLoopScreenshot);
        CaptureScreenshotIfRequested();
    }

    {
        PhaseScope scope(kPlayerLoopEndFrame);
        if (gGfxDevice)
            gGfxDevice->EndFrame();
    }

    {
        // Resolution and orientation requests apply after the frame was drawn.
        PhaseScope scope(kPlayerLoopResolution);
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ApplyRequestedResolution();
    }

    {
        PhaseScope scope(kPlayerLoopInputEndFrame);
        if (InputManager* input = GetInputManagerPtr())
        {
            input->InputEndFrame();
            // A text field that took the keyboard during this frame: what the
            // keys did before belongs to no axis.
            if (input->GetTextFieldInput() && !textFieldInputBefore)
                input->ResetInputAxes();
        }
    }

    {
        PhaseScope scope(kPlayerLoopTemporaryMemory);
        GetTemporaryArena().Reset();
        ProcessMainThreadReleases();
        // Preferences changed during the frame reach the disk now, in one
        // write, so that a process killed later keeps them; so do the other
        // files of the settings folder whose save found it held by another
        // player.
        PlayerPrefsSync();
        SaveDeferredUserFiles(SaveUrgency::kDuringPlay);
    }

    gLastTimings = gFrameTimings;
    gInPlayerLoop = false;
    return true;
}

const PlayerLoopTimings& GetPlayerLoopTimings()
{
    return gLastTimings;
}

void SetPlayerLoopPhaseCallback(PlayerLoopPhaseCallback callback)
{
    gPhaseCallback = callback;
}

void ResetPlayerLoopForTests()
{
    gInPlayerLoop = false;
    gFirstFrame = true;
    gFrameTimings = PlayerLoopTimings();
    gLastTimings = PlayerLoopTimings();
}
