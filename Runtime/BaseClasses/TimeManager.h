#pragma once

// Game time. Once per frame the player loop calls TimeManager::Update, which
// advances the frame clock from the real clock, scaled by the time scale and
// clamped to a maximum step; then it calls TimeManager::StepFixedTime until it
// answers false and runs one fixed update per true. While a fixed step runs,
// the time that readers see (the active time) is the fixed clock's; otherwise
// the frame clock's. Everything that reads the time, the frame delta or the
// frame number reads it here, through GetTimeManager; scripts read a copy
// the manager keeps current for them (ScriptClock).
//
// All times are seconds; clocks are doubles, deltas floats. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstddef>

class TimeManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
public:
    // The real clock: seconds as a double, never going back. The player's is
    // GetTimeSinceStartup; tests install a virtual one.
    typedef double (*RealClockFunction)();

    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    // Clamps the settings into their working ranges ("Fixed Timestep"
    // [0.0001, 10], "Maximum Allowed Timestep" [fixed step, 10]); a value
    // clamped, or replaced by its default for not being a finite number, is
    // reported with a warning that names it, as SetTimeScale reports the scale.
    void CheckConsistency() override;

    // ---- The frame ----

    // All clocks to 0 and the first-frame rules armed. Called on construction
    // and when the first level is loaded.
    void ResetTime();
    // Advances the frame clock; once per frame, by the player loop.
    virtual void Update();
    // True when one more fixed step is due; then the active time is the fixed
    // clock's until the call that answers false, which restores the frame's.
    // One frame's loop runs at most kMaximumFixedStepsPerFrame steps; the
    // fixed clock skips the steps past that.
    bool StepFixedTime();
    // Above the 1,667 steps that the default settings allow a stalled frame
    // at the largest time scale; reached only with extreme or damaged
    // settings (a fixed step of 0.0001 s at scale 100 would ask 333,000).
    static constexpr int kMaximumFixedStepsPerFrame = 2000;
    // The next Update advances by 0.02 s times the time scale instead of the
    // measured time (so a pause is not counted as game time).
    void UseDefaultDeltaNextFrame() { m_DefaultDeltaNextFrame = true; }
    // Starts the time since level load at 0; when a level load completes.
    void SetLevelLoadOffset()
    {
        m_LevelLoadOffset = -m_FrameTime.m_CurrentTime;
        PublishScriptClock();
    }
    // Advanced by the player loop after each Update; never reset.
    void AdvancePlayerLoopFrameCount() { ++m_PlayerLoopFrameCount; }

    // ---- What readers see ----

    // The active clock: the frame's, or the fixed clock's inside a fixed step.
    double GetCurTime() const { return m_ActiveTime.m_CurrentTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    // 1 / delta, or 1 when the delta is 1e-5 or less.
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurrentTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurrentTime + m_LevelLoadOffset; }
    // Real seconds since the last reset.
    double GetRealtime() const { return m_RealClock() - m_RealZeroTime; }
    // Frames since the last reset, counting the frame of the reset's first Update.
    int GetFrameCount() const { return m_FrameCount; }
    // The same count kept apart for the text-mesh cache.
    int GetSecondFrameCount() const { return m_SecondFrameCount; }
    int GetPlayerLoopFrameCount() const { return m_PlayerLoopFrameCount; }
    // True between a StepFixedTime that answered true and the next that answers false.
    bool IsInFixedStep() const { return m_InFixedStep; }

    // ---- Settings ----

    // The fixed-step loop runs fewer than (maximum step x scale + fixed delta)
    // / fixed delta steps per frame, so the scale is kept within
    // [-kMaximumTimeScale, kMaximumTimeScale]: a larger value (a damaged
    // settings file, a script) is clamped to the bound and a value that is
    // not finite becomes 1, each with a warning that names the value.
    static constexpr float kMaximumTimeScale = 100.0f;
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale);
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float seconds) { m_MaximumTimestep = seconds; }
    // Also updates the fixed inverse delta.
    void SetFixedDeltaTime(float seconds);

    void SetRealClock(RealClockFunction clock) { m_RealClock = clock; }

    // Writes this manager's clock into the script clock (GetScriptClock).
    // Every change of a value it holds writes it; scripts that find another
    // manager in the table call it on that one.
    void PublishScriptClock() const;

protected:
    ~TimeManager() override = default;

private:
    struct TimeRecord
    {
        double m_CurrentTime = 0.0;
        float m_DeltaTime = 0.0f;
        float m_InvDeltaTime = 0.0f;
    };

    // The common step of the frame clock: time t, its delta from the previous
    // time, and the zero time moved so that the next measured step starts here.
    void SetTime(double t);
    // The fixed-step loop of this frame is over.
    void EndFixedSteps();

    TimeRecord m_FixedTime;
    TimeRecord m_FrameTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrame = true;
    bool m_DefaultDeltaNextFrame = true;
    bool m_FirstFixedFrame = true;
    int m_FrameCount = 0;
    int m_SecondFrameCount = 0;
    int m_PlayerLoopFrameCount = 0;
    // Real-clock reading at which the frame clock read 0 (at time scale 1).
    double m_ZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    bool m_InFixedStep = false;
    // Steps run so far by the current fixed-step loop.
    int m_FixedStepsThisFrame = 0;
    float m_TimeScale = 1.0f;
    // The largest frame step, in scaled seconds.
    float m_MaximumTimestep = 1.0f / 3.0f;
    RealClockFunction m_RealClock;
};

// The clock values that scripts read (Time.time and the rest), kept where
// the managed side reads them in place, without a call into the engine.
// Written by the time manager named in owner each time one of them changes:
// scripts that find another manager in the table's slot (or none) have the
// one there write them first, so they always read what the table's manager
// says. Seconds, as floats as the scripts get them. Main thread.
struct ScriptClock
{
    const GameManager* owner;
    float time;
    float deltaTime;
    float timeSinceLevelLoad;
    float fixedTime;
    float fixedDeltaTime;
};
// The managed side reads it in place, in Time.Clock's layout.
static_assert(sizeof(ScriptClock) == 32 && offsetof(ScriptClock, fixedDeltaTime) == 24, "Time.Clock's layout");
ScriptClock& GetScriptClock();
// Has the manager in the table's slot write the script clock; with the slot
// empty the clock reads 0 and names no owner.
void RefreshScriptClock();

// 1 / dt when dt > 1e-5, else 1.
float CalcInvDeltaTime(float dt);

// The manager in its manager-table slot; filled from start-up on.
TimeManager& GetTimeManager();
// The same, or null while the slot is empty.
TimeManager* GetTimeManagerPtr();
