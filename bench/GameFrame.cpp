// One frame of the game as the player runs it: the play level loaded from the
// build's own data (ground, scenery, mascot, overlay and two balls on scripted
// moves) at 960 x 640, beside the same frame with the balls frozen and beside
// an empty level (one camera that clears) through the same player loop, in the
// same run and the same process. The player and
// its GL host are headless on llvmpipe; each frame ends with glFinish so the
// rasterising threads' work is in the time. Each reports the managed bytes
// allocated per frame over all frames, and per steady frame: one in which
// the score did not change (a bounce adds 5 and writes the score's text, the
// mascot starts its bounce flash, a combination pops its title up). A steady
// frame allocates nothing, or the benchmark fails.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "cmake/ScratchFolder.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

const std::string kGameBundle = std::string(QUARN_DATA_DIR) + "/..";

struct GameMethods
{
    MonoMethod* spawn = nullptr;
    MonoMethod* ballsInPlay = nullptr;
    MonoMethod* makeEmpty = nullptr;
    MonoMethod* setFrozen = nullptr;
    MonoMethod* allocatedBytes = nullptr;
    MonoMethod* score = nullptr;
};

enum class Shown
{
    kNothing,
    kPlay,
    kEmpty
};

HeadlessGfxWindow* gGameWindow = nullptr;
std::unique_ptr<ScratchFolder> gGameHome;
GameMethods gGame;
Shown gShown = Shown::kNothing;

void GameFrame()
{
    RunInProcessPlayerFrame();
    glFinish();
}

void Stop(const char* why)
{
    std::fprintf(stderr, "GameFrame: %s\n", why);
    for (const std::string& error : InProcessPlayerErrors())
        std::fprintf(stderr, "  logged: %s\n", error.c_str());
    std::exit(1);
}

void StartPlayerOnce()
{
    if (gGameWindow != nullptr)
        return;
    gGameHome = std::make_unique<ScratchFolder>();
    ::setenv("XDG_CONFIG_HOME", (*gGameHome / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*gGameHome / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (*gGameHome / "cache").c_str(), 1);
    // 480 x 320 points at scale 2: the phone held sideways.
    gGameWindow = new HeadlessGfxWindow(Size { 480.0f, 320.0f }, 2.0f);
    if (!gGameWindow->HasHost())
        Stop(gGameWindow->GetError().c_str());
    // Only the first frame is read back, as a window's present reads none.
    gGameWindow->GetSink().SetKeepEveryFrame(false);
    if (!IsFileCreated(kGameBundle + "/Data/mainData"))
        Stop("the build makes the game's data first");
    RunInProcessPlayer(kGameBundle, 2);
    if (!IsPlayerInitialized())
        Stop("the player did not start");
    MonoImage* image = OpenAssembly(QUARN_GAME_FRAME_BENCH_ASSEMBLY);
    gGame.spawn = FindMethod(image, "GameFrameBench:Spawn(int)");
    gGame.ballsInPlay = FindMethod(image, "GameFrameBench:BallsInPlay()");
    gGame.makeEmpty = FindMethod(image, "GameFrameBench:MakeEmpty()");
    gGame.setFrozen = FindMethod(image, "GameFrameBench:SetFrozen(bool)");
    gGame.allocatedBytes = FindMethod(image, "GameFrameBench:AllocatedBytes()");
    gGame.score = FindMethod(image, "GameFrameBench:Score()");
}

int Score()
{
    MonoObject* score = Invoke(gGame.score);
    return score != nullptr ? *static_cast<int*>(mono_object_unbox(score)) : 0;
}

int BallsInPlay()
{
    MonoObject* inPlay = Invoke(gGame.ballsInPlay);
    return inPlay != nullptr ? *static_cast<int*>(mono_object_unbox(inPlay)) : 0;
}

void SetFrozen(bool frozen)
{
    MonoBoolean flag = frozen ? 1 : 0;
    void* args[] = { &flag };
    Invoke(gGame.setFrozen, args);
}

void ShowPlay(bool frozen)
{
    StartPlayerOnce();
    if (gShown == Shown::kPlay)
    {
        SetFrozen(frozen);
        return;
    }
    std::string sceneFile, sharedAssetsFile;
    int index = -1;
    if (!GetLevelFilesToLoad("Play", -1, sceneFile, sharedAssetsFile, index))
        Stop("the data has no Play level");
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    if (operation == nullptr)
        Stop("the Play level did not start loading");
    operation->Release();
    SetFrozen(false);
    // The load, the level script's start with its stage, then the links.
    for (int frame = 0; frame < 10; ++frame)
        GameFrame();
    for (int slot = 0; slot < 2; ++slot)
    {
        void* args[] = { &slot };
        MonoObject* spawned = Invoke(gGame.spawn, args);
        if (spawned == nullptr || !*static_cast<MonoBoolean*>(mono_object_unbox(spawned)))
            Stop("the Play level has no session with two balls");
        for (int frame = 0; frame < 17; ++frame)
            GameFrame();
    }
    // Into steady play: both balls bouncing, every path of the frame taken once.
    for (int frame = 0; frame < 600; ++frame)
        GameFrame();
    SetFrozen(frozen);
    gShown = Shown::kPlay;
}

void ShowEmpty()
{
    StartPlayerOnce();
    if (gShown == Shown::kEmpty)
        return;
    Invoke(gGame.makeEmpty);
    for (int frame = 0; frame < 60; ++frame)
        GameFrame();
    gShown = Shown::kEmpty;
}

// The managed bytes of a number of frames after the timed ones, of the
// steady frames among them alone: a frame is measured by itself, the bytes
// of the measuring call itself taken off.
double SteadyFrameBytes()
{
    const long long first = ManagedBench::AllocatedBytes(gGame.allocatedBytes);
    const long long measuring = ManagedBench::AllocatedBytes(gGame.allocatedBytes) - first;
    long long bytes = 0;
    int steady = 0;
    for (int frame = 0; frame < 600; ++frame)
    {
        const int scoreBefore = Score();
        const long long before = ManagedBench::AllocatedBytes(gGame.allocatedBytes);
        GameFrame();
        const long long after = ManagedBench::AllocatedBytes(gGame.allocatedBytes);
        if (Score() != scoreBefore)
            continue;
        bytes += after - before - measuring;
        ++steady;
    }
    return steady > 0 ? static_cast<double>(bytes) / steady : 0.0;
}

void TimeGameFrames(benchmark::State& state)
{
    const long long before = ManagedBench::AllocatedBytes(gGame.allocatedBytes);
    for (auto _ : state)
        GameFrame();
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(gGame.allocatedBytes) - before) / static_cast<double>(state.iterations());
    const double steady = SteadyFrameBytes();
    state.counters["GCBytesPerSteadyFrame"] = steady;
    if (steady != 0.0)
        state.SkipWithError("a steady frame allocates managed memory");
}

void CheckPlay()
{
    if (BallsInPlay() != 2)
    {
        std::fprintf(stderr, "GameFrame: %d balls in play at the end, not 2\n", BallsInPlay());
        std::exit(1);
    }
    if (!InProcessPlayerErrors().empty())
        Stop("the play frames logged errors");
}

void BM_GameFramePlay(benchmark::State& state)
{
    ShowPlay(false);
    TimeGameFrames(state);
    CheckPlay();
}
BENCHMARK(BM_GameFramePlay)->Unit(benchmark::kMillisecond);

// The same drawn play frame with the balls frozen in the air: what the balls'
// own work (flight, bounces, their events and sounds) adds to a frame.
void BM_GameFramePlayFrozen(benchmark::State& state)
{
    ShowPlay(true);
    TimeGameFrames(state);
    CheckPlay();
}
BENCHMARK(BM_GameFramePlayFrozen)->Unit(benchmark::kMillisecond);

// The baseline: the same loop drawing a level with one camera that clears.
void BM_GameFrameEmptyLevel(benchmark::State& state)
{
    ShowEmpty();
    TimeGameFrames(state);
}
BENCHMARK(BM_GameFrameEmptyLevel)->Unit(benchmark::kMillisecond);
} // namespace
