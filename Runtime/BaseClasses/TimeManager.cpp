#include "Runtime/BaseClasses/TimeManager.h"

#include "PlatformDependent/iPhonePlayer/TouchInput.h"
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
}

IMPLEMENT_OBJECT_CLASS(TimeManager)

void TimeManager::Awake(int mode)
{
    Super::Awake(mode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN would pass through the clamps and make the fixed-step loop or the
    // frame clock run away (the loop would never see the fixed clock catch up).
    if (std::isnan(m_FixedTime.m_DeltaTime))
        m_FixedTime.m_DeltaTime = kDefaultFixedDeltaTime;
    if (std::isnan(m_MaximumTimestep))
        m_MaximumTimestep = kDefaultMaximumTimestep;
    SetTimeScale(m_TimeScale);

    m_FixedTime.m_DeltaTime = std::clamp(m_FixedTime.m_DeltaTime, kMinimumFixedDeltaTime, kMaximumFixedDeltaTime);
    if (m_MaximumTimestep < m_FixedTime.m_DeltaTime)
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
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
}

void TimeManager::SetTime(double t)
{
    m_FrameTime.m_DeltaTime = t == 0.0 ? kDefaultDeltaTime : static_cast<float>(t - m_FrameTime.m_CurrentTime);
    m_FrameTime.m_CurrentTime = t;
    m_FrameTime.m_InvDeltaTime = CalcInvDeltaTime(m_FrameTime.m_DeltaTime);
    m_ActiveTime = m_FrameTime;
    m_ZeroTime = m_RealClock() - t;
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
        m_ActiveTime = m_FrameTime;
        m_InFixedStep = false;
        return false;
    }
    // After a reset the first step runs at the fixed clock's 0.
    if (!m_FirstFixedFrame)
        m_FixedTime.m_CurrentTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrame = false;
    m_InFixedStep = true;
    return true;
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerFromTable(kTimeManager));
}
