/*
 * Plays one clip for an Animation component: it advances the time, wraps it into the clip's range,
 * fires the events passed on the way and moves the weight along its fade. Update does this in that
 * order and ends with UpdateFading, which may stop the state. The event cursor ties them together:
 * FireEvents moves it, and SetTime resets it so that a running walk notices the jump. Handlers may
 * delete the state in the middle of an update, which the destructor reports through a flag on
 * Update's stack. Curve tables may be shared between states, but only the one flagged as owner
 * frees them.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

#include <cmath>
#include <limits>

namespace
{
// As a stop time this is never passed, so the state does not fade out by itself.
const float kStateInfinity = std::numeric_limits<float>::infinity();
// A fade this short (seconds) completes within about a millisecond.
const float kStateShortestFade = 0.001f;
// A fade target this close to the running one is the same fade.
const float kSameFadeTarget = 1e-4f;
// A fade slower than this (weight per second) would never arrive.
const float kSlowestFade = 1e-4f;
// The weight a stopped state shows its last pose with: just above the
// threshold under which a state does not contribute.
const float kFinalSampleWeight = 0.0001001f;

double StateCurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Whether a cycle number (a whole double, maybe negative) is odd.
bool IsOddCycle(double cycle)
{
    // The bit test also works for negative cycles: -1 & 1 is 1, whereas -1 % 2 would give -1.
    return (static_cast<long long>(cycle) & 1) != 0;
}
} // namespace

float WrapTime(float t, float begin, float end, int mode)
{
    // The end is not part of the range, so a time exactly at the end goes on to the mode's own
    // rule.
    if (t >= begin && t < end)
        return t;
    const float length = end - begin;
    switch (mode)
    {
    case kWrapModeLoop:
        // A range of no length has one time to show.
        return length > 0.0f ? begin + RepeatTime(t - begin, length) : begin;
    case kWrapModeOnce:
    case kWrapModeClampForever:
        // Only times outside the range get here: for a range of 0 to 2, a time of 2 or more shows
        // 2 and a negative one shows 0.
        return t >= end ? end : begin;
    case kWrapModePingPong:
        return length > 0.0f ? begin + PingPongTime(t - begin, length) : begin;
    default:
        return t;
    }
}

AnimationState::AnimationState()
    : m_ScriptHandle(0)
    , m_Curves(nullptr)
    , m_Weight(0.0f)
    , m_WrappedTime(0.0f)
    , m_Time(0.0)
    , m_LastUpdateTime(0.0)
    , m_Layer(0)
    , m_StopTime(kStateInfinity)
    , m_FadeOutLength(0.0f)
    , m_FadeTarget(0.0f)
    , m_Flags(0)
    , m_EventCursor(kEventCursorSearch)
    , m_DirtyBits(0)
    , m_WrapMode(kWrapModeDefault)
    , m_FadeSpeed(0.0f)
    , m_SavedStopTime(0.0f)
    , m_SavedWeight(0.0f)
    , m_RangeBegin(0.0f)
    , m_RangeEnd(0.0f)
    , m_Clip(nullptr)
    , m_ClipNode(this)
    , m_DeletedDuringUpdate(nullptr)
{
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    // Leaves the clip's list, or a later OnClipChanged would reach a freed state.
    m_ClipNode.RemoveFromList();
    FreeCurves();
    ReleaseNativeRecordWrapper(m_ScriptHandle);
    // Tells an Update still running on this state, further up the stack, to touch no more members.
    if (m_DeletedDuringUpdate != nullptr)
        *m_DeletedDuringUpdate = true;
}

// Needs a clip. The events flag lets Update skip the event walk for clips that have none.
void AnimationState::ReadClipRange()
{
    const std::pair<float, float> range = m_Clip->GetRange();
    m_RangeBegin = range.first;
    m_RangeEnd = range.second;
    if (m_Clip->GetEvents().empty())
        m_Flags &= ~kHasEvents;
    else
        m_Flags |= kHasEvents;
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double now, int wrapMode)
{
    m_Clip = clip;
    m_Flags &= ~kHasEvents;
    if (clip != nullptr)
    {
        ReadClipRange();
        clip->GetAnimationStateList().push_back(m_ClipNode);
        m_Name = name;
    }
    m_EventCursor = kEventCursorSearch;
    m_Time = 0.0;
    m_LastUpdateTime = now;
    m_Layer = 0;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    // Curve ownership survives, or the table held so far would never be freed, and so does the
    // events flag that ReadClipRange has just set. The rest starts cleared.
    m_Flags &= kOwnsCurves | kHasEvents;
    // Must follow the reading of the range, since both the wrapped time and the stop time come
    // from it.
    SetWrapMode(wrapMode);
    SetTime(0.0);
    m_DirtyBits = kRebindDirty | kResortDirty;
}

// Jumps without firing the events in between. The cursor is looked up afresh on the next walk,
// from the new position.
void AnimationState::SetTime(double seconds)
{
    m_Time = seconds;
    m_WrappedTime = WrapTime(static_cast<float>(seconds), m_RangeBegin, m_RangeEnd, m_WrapMode);
    m_EventCursor = kEventCursorSearch;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time), m_RangeBegin, m_RangeEnd, m_WrapMode);
    UpdateStopTime();
}

void AnimationState::UpdateStopTime()
{
    // The cast turns a negative mode into a large number, so it too never stops by itself.
    m_StopTime = static_cast<unsigned>(m_WrapMode) > kWrapModeOnce ? kStateInfinity : m_RangeEnd;
}

void AnimationState::SetEnabled(bool enabled)
{
    if (enabled)
    {
        // Restarts the clock, so the first update does not count the time spent disabled. A state
        // that is already enabled keeps its clock and loses no time.
        if (!IsEnabled())
            m_LastUpdateTime = StateCurrentTime();
        m_Flags |= kEnabled;
    }
    else
        m_Flags &= ~kEnabled;
}

void AnimationState::SetupFade(float target, float length, bool stopWhenFaded)
{
    // Speed is weight per second: from 0 to 1 in 0.5 seconds gives 2. At or below the shortest
    // length the difference is covered in a millisecond.
    const float candidate = length > kStateShortestFade ? (target - m_Weight) / length : (target - m_Weight) * 1000.0f;
    const bool sameFade = IsFading() && std::fabs(m_FadeTarget - target) < kSameFadeTarget;
    // Asking for the same fade again must not slow it down. Halfway through a 0.5 second fade to 1
    // the candidate is only 1, so the running speed of 2 stays and the fade arrives on time.
    if (!sameFade || std::fabs(m_FadeSpeed) <= std::fabs(candidate))
        m_FadeSpeed = candidate;
    m_FadeTarget = target;
    m_Flags |= kFading;
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= ~kStopWhenFaded;
    m_Flags &= ~kAutomaticFadeOutStarted;
    // Mostly the case of a weight already at its target. A clear upward speed makes the next
    // update overshoot, and UpdateFading then completes the fade and sets the exact target.
    if (std::fabs(m_FadeSpeed) < kSlowestFade)
        m_FadeSpeed = 1000.0f;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= ~kStopWhenFaded;
    m_Flags &= ~(kFading | kAutomaticFadeOutStarted);
}

void AnimationState::Stop()
{
    // Checked before the enabled bit is cleared, so stopping a state that is already stopped
    // requests no destruction.
    if (IsEnabled() && (m_Flags & kDestroyWhenStopped) != 0)
        m_Flags |= kDestructionRequested;
    m_Flags &= ~kEnabled;
    SetTime(0.0);
    m_Flags &= ~(kFading | kStopWhenFaded);
}

// Fires the events from the cursor up to and including target, in the given direction. True means
// the walk ended normally, also when there is no clip. False means a handler deleted the state or
// moved its cursor, and the caller must not continue the walk.
bool AnimationState::FireEvents(float target, bool forward, Animation& animation, bool& deleted)
{
    if (m_Clip == nullptr)
        return true;
    if (m_EventCursor == kEventCursorSearch)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int count = static_cast<int>(events.size());
        m_EventCursor = kEventCursorNone;
        if (forward)
        {
            // Forward takes the first event at or after the current time, backward the last one at
            // or before it. With events at 0.2, 0.5 and 0.9 and a time of 0.5, both begin at index
            // 1.
            for (int i = 0; i < count; ++i)
            {
                if (events[i].time >= m_WrappedTime)
                {
                    m_EventCursor = i;
                    break;
                }
            }
        }
        else
        {
            for (int i = count - 1; i >= 0; --i)
            {
                if (events[i].time <= m_WrappedTime)
                {
                    m_EventCursor = i;
                    break;
                }
            }
        }
    }

    // The clip may go, or the state or its component, in any handler.
    while (m_Clip != nullptr && m_EventCursor >= 0 && m_EventCursor < static_cast<int>(m_Clip->GetEvents().size()))
    {
        const int cursor = m_EventCursor;
        const AnimationEvent& stored = m_Clip->GetEvents()[cursor];
        if (forward ? stored.time > target : stored.time < target)
            return true;
        // A copy: a handler that destroys the clip must not pull the event
        // from under the dispatch.
        AnimationEvent event = stored;
        // The result is not used: events passed while the game object is inactive are stepped over
        // and do not fire later.
        FireAnimationEvent(event, this, animation);
        // Comes first because the flag lives on Update's stack, while the cursor below belongs to
        // a state that may be freed.
        if (deleted)
            return false;
        // A handler that called SetTime or Stop has reset the cursor, and going on from the old
        // position would undo its jump.
        if (m_EventCursor != cursor)
            return false;
        m_EventCursor = forward ? cursor + 1 : cursor - 1;
    }
    return true;
}

AnimationState::UpdateResult AnimationState::Update(double now, Animation& animation)
{
    const float deltaTime = static_cast<float>(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    if (deltaTime != 0.0f)
    {
        bool deleted = false;
        // A handler may cause another Update of this same state. The outer flag is kept so that a
        // deletion seen by the inner call can be passed on.
        bool* const outerDeleted = m_DeletedDuringUpdate;
        m_DeletedDuringUpdate = &deleted;

        const double oldTime = m_Time;
        // This time runs on without wrapping; only the wrapped time stays within the clip's range.
        m_Time += deltaTime;
        const float oldWrapped = m_WrappedTime;
        const float candidate = oldWrapped + deltaTime;
        const double begin = m_RangeBegin;
        const double length = static_cast<double>(m_RangeEnd) - begin;
        const bool events = (m_Flags & kHasEvents) != 0 && m_Clip != nullptr;
        bool walked = true;
        float newWrapped = candidate;

        switch (m_WrapMode)
        {
        case kWrapModeLoop:
        {
            if (candidate >= m_RangeBegin && candidate < m_RangeEnd)
            {
                if (events)
                    walked = FireEvents(candidate, true, animation, deleted);
                break;
            }
            const double offset = m_Time - begin;
            // For a range of 1 to 3 and a time of 5.5 the offset is 4.5, which holds 2 whole
            // cycles, giving 1 + 4.5 - 4 = 1.5. Rounding down serves negative offsets too: a time
            // of 0.5 gives 2.5.
            newWrapped = length > 0.0 ? static_cast<float>(begin + offset - std::floor(offset / length) * length) : m_RangeBegin;
            if (!events)
                break;
            if (candidate >= m_RangeEnd)
            {
                // Fires the rest of this cycle, then the start of the one landed in. Whole cycles
                // skipped by a very long step are not fired.
                walked = FireEvents(m_RangeEnd, true, animation, deleted);
                if (walked)
                {
                    // Set directly instead of searched for, because the wrapped time still holds
                    // the position before the step.
                    m_EventCursor = 0;
                    walked = FireEvents(newWrapped, true, animation, deleted);
                }
            }
            else
            {
                walked = FireEvents(m_RangeBegin, false, animation, deleted);
                if (walked && m_Clip != nullptr)
                {
                    m_EventCursor = static_cast<int>(m_Clip->GetEvents().size()) - 1;
                    walked = FireEvents(newWrapped, false, animation, deleted);
                }
            }
            break;
        }
        case kWrapModeOnce:
        case kWrapModeClampForever:
            newWrapped = static_cast<float>(std::min(std::max(m_Time, begin), static_cast<double>(m_RangeEnd)));
            // The cursor stays behind the events already fired, so a time resting past the end
            // does not repeat them.
            if (events)
                walked = FireEvents(static_cast<float>(m_Time), true, animation, deleted);
            break;
        case kWrapModePingPong:
        {
            newWrapped = WrapTime(static_cast<float>(m_Time), m_RangeBegin, m_RangeEnd, m_WrapMode);
            if (!events || length <= 0.0)
                break;
            // Even cycles run forwards, odd ones backwards. With a range of 0 to 2, time 1 is in
            // cycle 0, time 3 in cycle 1 and time 5 in cycle 2.
            const double oldCycle = std::floor((oldTime - begin) / length);
            const double newCycle = std::floor((m_Time - begin) / length);
            const bool backwards = IsOddCycle(newCycle);
            if (oldCycle == newCycle)
            {
                walked = FireEvents(newWrapped, !backwards, animation, deleted);
                break;
            }
            // Turning at an end fires the events up to it, then those on the
            // way back; an event exactly at the end fires once.
            if (backwards)
            {
                walked = FireEvents(m_RangeEnd, true, animation, deleted);
                if (walked && m_Clip != nullptr)
                {
                    const AnimationClip::Events& list = m_Clip->GetEvents();
                    const int last = static_cast<int>(list.size()) - 1;
                    // With events at 0.5 and 2 and a range end of 2, the last one has just fired
                    // on the way up, so the way back begins at index 0.
                    m_EventCursor = last >= 0 && list[last].time == m_RangeEnd ? last - 1 : last;
                    walked = FireEvents(newWrapped, false, animation, deleted);
                }
            }
            else
            {
                walked = FireEvents(m_RangeBegin, false, animation, deleted);
                if (walked && m_Clip != nullptr)
                {
                    const AnimationClip::Events& list = m_Clip->GetEvents();
                    m_EventCursor = !list.empty() && list.front().time == m_RangeBegin ? 1 : 0;
                    walked = FireEvents(newWrapped, true, animation, deleted);
                }
            }
            break;
        }
        default:
            if (events)
                walked = FireEvents(candidate, true, animation, deleted);
            break;
        }

        // The state is freed here, so only locals may be used before returning.
        if (deleted)
        {
            if (outerDeleted != nullptr)
                *outerDeleted = true;
            return kStateDeleted;
        }
        m_DeletedDuringUpdate = outerDeleted;
        // A handler that set the time (or stopped the state) keeps its time.
        if (walked && m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }
    // Also runs when no time has passed, so a weight already beyond its fade target still
    // completes.
    return UpdateFading(deltaTime) ? kStoppedByItself : kKeepsPlaying;
}

// Answers true only when a finished fade has stopped the state.
bool AnimationState::UpdateFading(float deltaTime)
{
    // With a stop time of 2 and a fade-out of 0.5 the fade begins once the time passes 1.5 and
    // ends near 2.
    if ((m_Flags & kAutomaticFadeOutStarted) == 0 && (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce) &&
        m_Time > static_cast<double>(m_StopTime - m_FadeOutLength))
    {
        SetupFade(0.0f, m_FadeOutLength, true);
        // Set after SetupFade, which clears it. Without it the fade would be set up again on every
        // update.
        m_Flags |= kAutomaticFadeOutStarted;
    }
    if (!IsFading())
        return false;
    m_Weight += deltaTime * m_FadeSpeed;
    // The direction of the speed tells which side of the target counts as arrived; the overshoot
    // is then cut back to the target.
    const bool complete = m_FadeSpeed > 0.0f ? m_Weight > m_FadeTarget : m_Weight < m_FadeTarget;
    if (!complete)
        return false;
    m_Flags &= ~(kFading | kAutomaticFadeOutStarted);
    m_Weight = m_FadeTarget;
    if ((m_Flags & kStopWhenFaded) == 0)
        return false;
    // Stop rewinds to 0, so the last position is saved first for SetupFinalSample to show.
    m_SavedStopTime = m_WrappedTime;
    Stop();
    return true;
}

// Makes a stopped state show its last position for one more sample. When it alone animates a curve
// its tiny weight counts in full; beside a state of normal weight it hardly matters.
// RestoreAfterFinalSample must follow, since the saved fields are swapped and not copied.
void AnimationState::SetupFinalSample()
{
    std::swap(m_WrappedTime, m_SavedStopTime);
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    m_Flags |= kEnabled;
}

void AnimationState::RestoreAfterFinalSample()
{
    std::swap(m_WrappedTime, m_SavedStopTime);
    m_Weight = m_SavedWeight;
    // Clears the bit directly, because Stop would rewind and could request destruction.
    m_Flags &= ~kEnabled;
}

// The table is only borrowed: it must not be used after its owner frees it, unless HandOverCurves
// has passed the ownership on.
void AnimationState::ShareCurvesOf(const AnimationState& source)
{
    FreeCurves();
    m_Flags &= ~kOwnsCurves;
    m_Curves = source.m_Curves;
}

void AnimationState::AllocateCurves(int count)
{
    FreeCurves();
    // At least one slot, so the pointer is not null even without curves, and all slots start out
    // null.
    m_Curves = new void*[count > 0 ? count : 1]();
    m_Flags |= kOwnsCurves;
}

void AnimationState::FreeCurves()
{
    if ((m_Flags & kOwnsCurves) != 0)
        delete[] m_Curves;
    m_Flags &= ~kOwnsCurves;
    m_Curves = nullptr;
}

// Passes the duty to free the table to a state that shares it, so it can outlive this one. Nothing
// happens unless this state owns the table and heir uses the same one.
void AnimationState::HandOverCurves(AnimationState& heir)
{
    if ((m_Flags & kOwnsCurves) == 0 || heir.m_Curves != m_Curves || &heir == this)
        return;
    heir.m_Flags |= kOwnsCurves;
    m_Flags &= ~kOwnsCurves;
}

// A null clip means the clip is going away, and its users then lose their pointer to it. Either
// way they must rebind, since their tables point at the clip's curves.
void AnimationState::OnClipChanged(AnimationClip* clip, List<AnimationState>& users)
{
    for (List<AnimationState>::iterator it = users.begin(); it != users.end(); ++it)
    {
        AnimationState& state = *it->GetData();
        if (clip != nullptr)
        {
            state.ReadClipRange();
            // The range end is where a state that does not repeat stops.
            state.UpdateStopTime();
        }
        else
        {
            state.m_Clip = nullptr;
            state.m_Flags &= ~kHasEvents;
        }
        state.m_DirtyBits |= kRebindDirty;
    }
    // Emptied only after the walk, because unlinking nodes during it would break the iteration.
    if (clip == nullptr)
        users.clear();
}
