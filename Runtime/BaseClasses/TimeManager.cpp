#include "Runtime/BaseClasses/TimeManager.h"

#include "Platform/App/Clock.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
// The delta of a frame that is not measured: the first after a reset or a pause.
const float kDefaultDeltaTime = 0.02f;
const float kDefaultFixedDeltaTime = 0.02f;
const float kDefaultMaximumTimestep = 1.0f / 3.0f;
// Frames closer together than this advance by exactly this much.
const double kMinimumStep = static_cast<double>(1e-5f);
const float kMinimumFixedDeltaTime = 0.0001f;
const float kMaximumFixedDeltaTime = 10.0f;
// The largest frame step a settings file may ask for.
const float kMaximumTimestepBound = 10.0f;
// The settings' meta flags: shown as plain fields in the settings editor.
const int kSettingMetaFlags = 0x800;
} // namespace

float CalcInvDeltaTime(float dt)
{
    return dt > 1e-5f ? 1.0f / dt : 1.0f;
}

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_RealClock(&GetTimeSinceStartup)
{
    m_FixedTime.m_DeltaTime = kDefaultFixedDeltaTime;
    ResetTime();
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kSettingMetaFlags);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSettingMetaFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSettingMetaFlags);
    PublishScriptClock();
}

IMPLEMENT_OBJECT_CLASS(TimeManager)

void TimeManager::Awake(int mode)
{
    Super::Awake(mode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    PublishScriptClock();
}

namespace
{
// A stored setting outside [low, high] is put back in range, and one that is
// not a finite number is replaced by its default, with a warning that names
// the stored value: a damaged settings file should be noticed, not run. The
// result is then raised to floor, silently: a bound that another setting
// sets is that setting's business.
float CheckedSetting(const char* name, float value, float low, float high, float fallback, float floor = -HUGE_VALF)
{
    if (!std::isfinite(value))
    {
        const float result = std::max(fallback, floor);
        WarningString(Format("%s %g is not a finite number; it is set to %g.", name, value, result));
        return result;
    }
    const float clamped = std::clamp(value, low, high);
    const float result = std::max(clamped, floor);
    if (clamped != value)
        WarningString(Format("%s %g is out of range; it is clamped to %g.", name, value, result));
    return result;
}
} // namespace

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN would pass through the clamps and make the fixed-step loop or the
    // frame clock run away (the loop would never see the fixed clock catch up).
    m_FixedTime.m_DeltaTime = CheckedSetting("Fixed Timestep", m_FixedTime.m_DeltaTime, kMinimumFixedDeltaTime, kMaximumFixedDeltaTime,
                                             kDefaultFixedDeltaTime);
    // An unbounded largest step lets each slow frame ask for more fixed steps
    // in the next, which is then slower still. The step is checked against its
    // own range, then raised to the fixed step without a word: a sound value
    // beside a damaged (or merely long) fixed step is no fault of its own.
    m_MaximumTimestep = CheckedSetting("Maximum Allowed Timestep", m_MaximumTimestep, kMinimumFixedDeltaTime, kMaximumTimestepBound,
                                       kDefaultMaximumTimestep, m_FixedTime.m_DeltaTime);
    SetTimeScale(m_TimeScale);
    PublishScriptClock();
}

void TimeManager::SetTimeScale(float scale)
{
    // At the defaults the bound allows fewer than 1,700 fixed steps in a
    // frame; an unbounded scale would spin the fixed-step loop for good.
    if (!std::isfinite(scale))
    {
        WarningString(Format("Time scale %g is not a finite number; it is set to 1.", scale));
        scale = 1.0f;
    }
    else if (std::fabs(scale) > kMaximumTimeScale)
    {
        const float clamped = std::copysign(kMaximumTimeScale, scale);
        WarningString(Format("Time scale %g is out of range; it is clamped to %g.", scale, clamped));
        scale = clamped;
    }
    m_TimeScale = scale;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    m_FixedTime.m_DeltaTime = seconds;
    m_FixedTime.m_InvDeltaTime = 1.0f / seconds;
    PublishScriptClock();
}

void TimeManager::ResetTime()
{
    m_FrameTime.m_CurrentTime = 0.0;
    m_FixedTime.m_CurrentTime = 0.0;
    m_FrameCount = 0;
    m_SecondFrameCount = 0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    if (IsWorldPlaying())
    {
        m_FrameTime.m_DeltaTime = kDefaultDeltaTime;
        m_FrameTime.m_InvDeltaTime = 1.0f / kDefaultDeltaTime;
    }
    else
    {
        m_FrameTime.m_DeltaTime = 0.0f;
        m_FrameTime.m_InvDeltaTime = 0.0f;
    }
    m_ActiveTime = m_FrameTime;
    m_FirstFrame = true;
    m_DefaultDeltaNextFrame = true;
    m_FirstFixedFrame = true;
    m_LevelLoadOffset = 0.0;
    m_ZeroTime = m_RealZeroTime = m_RealClock();
    PublishScriptClock();
}

void TimeManager::SetTime(double t)
{
    m_FrameTime.m_DeltaTime = t == 0.0 ? kDefaultDeltaTime : static_cast<float>(t - m_FrameTime.m_CurrentTime);
    m_FrameTime.m_CurrentTime = t;
    m_FrameTime.m_InvDeltaTime = CalcInvDeltaTime(m_FrameTime.m_DeltaTime);
    m_ActiveTime = m_FrameTime;
    m_ZeroTime = m_RealClock() - t;
    PublishScriptClock();
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_SecondFrameCount;

    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }

    const double current = m_FrameTime.m_CurrentTime;
    if (m_DefaultDeltaNextFrame)
    {
        m_DefaultDeltaNextFrame = false;
        SetTime(current + m_TimeScale * kDefaultDeltaTime);
        return;
    }

    const double elapsed = m_RealClock() - m_ZeroTime;
    const double step = elapsed - current;
    if (step > m_MaximumTimestep)
    {
        SetTime(current + m_TimeScale * m_MaximumTimestep);
    }
    else if (step < kMinimumStep)
    {
        // Unscaled: two frames never share a time, whatever the scale.
        SetTime(current + kMinimumStep);
    }
    else if (std::fabs(m_TimeScale - 1.0f) < 1e-6f)
    {
        // The clock follows the real time exactly; the zero time stays.
        m_FrameTime.m_CurrentTime = elapsed;
        m_FrameTime.m_DeltaTime = static_cast<float>(step);
        m_FrameTime.m_InvDeltaTime = CalcInvDeltaTime(static_cast<float>(step));
        m_ActiveTime = m_FrameTime;
        PublishScriptClock();
    }
    else
    {
        SetTime(current + m_TimeScale * static_cast<float>(step));
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurrentTime + m_FixedTime.m_DeltaTime;
    if (next > m_FrameTime.m_CurrentTime && !m_FirstFixedFrame)
    {
        EndFixedSteps();
        return false;
    }
    if (m_FixedStepsThisFrame >= kMaximumFixedStepsPerFrame)
    {
        // The steps beyond the cap are dropped, not owed: carried into the
        // next frame they would make it slower and leave it further behind.
        // The fixed clock keeps its phase and ends within one step of the
        // frame clock.
        const double behind = m_FrameTime.m_CurrentTime - m_FixedTime.m_CurrentTime;
        m_FixedTime.m_CurrentTime += std::floor(behind / m_FixedTime.m_DeltaTime) * m_FixedTime.m_DeltaTime;
        EndFixedSteps();
        return false;
    }
    ++m_FixedStepsThisFrame;
    // After a reset the first step runs at the fixed clock's 0.
    if (!m_FirstFixedFrame)
        m_FixedTime.m_CurrentTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrame = false;
    m_InFixedStep = true;
    PublishScriptClock();
    return true;
}

void TimeManager::EndFixedSteps()
{
    m_ActiveTime = m_FrameTime;
    m_InFixedStep = false;
    m_FixedStepsThisFrame = 0;
    PublishScriptClock();
}

void TimeManager::PublishScriptClock() const
{
    ScriptClock& clock = GetScriptClock();
    clock.owner = this;
    clock.time = static_cast<float>(m_ActiveTime.m_CurrentTime);
    clock.deltaTime = m_ActiveTime.m_DeltaTime;
    clock.timeSinceLevelLoad = static_cast<float>(GetTimeSinceLevelLoad());
    clock.fixedTime = static_cast<float>(m_FixedTime.m_CurrentTime);
    clock.fixedDeltaTime = m_FixedTime.m_DeltaTime;
}

ScriptClock& GetScriptClock()
{
    static ScriptClock clock {};
    return clock;
}

void RefreshScriptClock()
{
    if (const TimeManager* time = GetTimeManagerPtr())
        time->PublishScriptClock();
    else
        GetScriptClock() = ScriptClock {};
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerFromTable(kTimeManager));
}
