#pragma once

// The playback state of one clip inside one Animation component: its name,
// clip, layer, weight, time, wrap mode, the fade in progress, the cursor of
// the clip's events, and the table of the clip's curves bound to the
// component's targets. A plain record owned by its component (never an
// engine object, never stored); scripts reach it through a managed wrapper
// whose address is cleared when the state is deleted.
//
// Times are seconds: the unwrapped time is a double that runs on from the
// (re)start, the wrapped time the float at which the clip is sampled.
// Main thread only.

#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <string>
#include <utility>

class Animation;
class AnimationClip;

// WrapMode values; curves know only loop, ping-pong and clamp forever
// (AnimationCurve.h).
const int kWrapModeDefault = 0;
const int kWrapModeOnce = 1;

// The time at which a clip of range [begin, end) is sampled under mode.
// Times inside the range are returned unchanged whatever the mode.
float WrapTime(float t, float begin, float end, int mode);

class AnimationState
{
public:
    enum Flags
    {
        kFading = 0x01,
        kEnabled = 0x02,
        kStopWhenFaded = 0x04,
        // Queued clones: deleted by the component once they stop.
        kDestroyWhenStopped = 0x08,
        kOwnsCurves = 0x10,
        kAutomaticFadeOutStarted = 0x20,
        kDestructionRequested = 0x40,
        kHasEvents = 0x80,
    };
    // What the component must do before its next sample (collected and
    // cleared by Animation::UpdateAnimation).
    enum DirtyBits
    {
        kRebindDirty = 1,
        kResortDirty = 2,
    };
    // The event cursor before the next event to consider, or one of these.
    enum
    {
        kEventCursorSearch = -10,
        kEventCursorNone = -20,
    };
    // The result of Update.
    enum UpdateResult
    {
        kKeepsPlaying = 0,
        kStoppedByItself = 1,
        // An event handler deleted the state (or its whole component): the
        // caller must not touch it, nor the component before it checked that
        // the component still lives.
        kStateDeleted = 2,
    };

    AnimationState();
    // Leaves the clip's user list, frees an owned curve table and detaches
    // the managed wrapper.
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // A new disabled state of weight 0 at time 0 playing clip (may be null)
    // from now (the time manager's clock); dirty bits ask for a rebind and a
    // re-sort.
    void Init(const std::string& name, AnimationClip* clip, double now, int wrapMode);

    // Time and wrapped time; the event cursor is searched again.
    void SetTime(double seconds);
    void SetWrapMode(int mode);
    // +infinity for modes that repeat or hold, else the range end.
    void UpdateStopTime();
    // Enabling a disabled state makes it count its next frame from now.
    void SetEnabled(bool enabled);
    // Starts a fade of the weight towards target over length seconds (0.001 or
    // less: about a millisecond).
    void SetupFade(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float seconds) { m_FadeOutLength = seconds; }
    // Disabled, time 0, no fade; an enabled queued clone is marked for
    // destruction. The weight stays.
    void Stop();

    // Advances to the global time now, firing the clip's events with
    // animation as their context, then the fade.
    UpdateResult Update(double now, Animation& animation);
    // True when the fade completed and stopped the state.
    bool UpdateFading(float deltaTime);

    // Around the one sample that shows a state that stopped by itself at the
    // time it stopped.
    void SetupFinalSample();
    void RestoreAfterFinalSample();

    // ---- The bound-curve table (indexed by the component's bound curves) ----

    // Uses source's table without owning it.
    void ShareCurvesOf(const AnimationState& source);
    // A new owned table of count null entries.
    void AllocateCurves(int count);
    void FreeCurves();
    // When this state owns the table that heir shares, heir takes it over
    // (this state is about to be deleted).
    void HandOverCurves(AnimationState& heir);
    // Entries point at a curve of the clip (of the type the component's bound
    // curve says) or are null.
    void** GetCurves() const { return m_Curves; }

    // ---- Fields ----

    const std::string& GetName() const { return m_Name; }
    AnimationClip* GetClip() const { return m_Clip; }
    int GetLayer() const { return m_Layer; }
    // Asks the component to re-sort its states before the next sample.
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_DirtyBits |= kResortDirty;
    }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    int GetWrapMode() const { return m_WrapMode; }
    float GetStopTime() const { return m_StopTime; }
    float GetSavedStopTime() const { return m_SavedStopTime; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    int GetEventCursor() const { return m_EventCursor; }
    std::pair<float, float> GetRange() const { return std::make_pair(m_RangeBegin, m_RangeEnd); }

    int GetFlags() const { return m_Flags; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool IsDestructionRequested() const { return (m_Flags & kDestructionRequested) != 0; }
    void SetDestroyWhenStopped() { m_Flags |= kDestroyWhenStopped; }
    // Marks a state whose deletion the component's next update carries out.
    void RequestDestruction() { m_Flags |= kDestroyWhenStopped | kDestructionRequested; }

    int GetDirtyBits() const { return m_DirtyBits; }
    void SetDirtyBits(int bits) { m_DirtyBits = bits; }
    int TakeDirtyBits()
    {
        const int bits = m_DirtyBits;
        m_DirtyBits = 0;
        return bits;
    }

    // The word that holds the managed wrapper's handle (0: none).
    std::uint32_t& GetScriptHandle() { return m_ScriptHandle; }

    // Told by a clip, with the states that play it, after every Awake (clip
    // set: the states read its range again) and as it goes (clip null: they
    // drop it and its list ends empty).
    static void OnClipChanged(AnimationClip* clip, List<AnimationState>& users);

private:
    // Reads the clip's range and whether it has events.
    void ReadClipRange();
    // The event walk towards target; false when a handler interrupted it
    // (or deleted the state: then *deleted is set and nothing was touched).
    bool FireEvents(float target, bool forward, Animation& animation, bool& deleted);

    std::uint32_t m_ScriptHandle;
    void** m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastUpdateTime;
    int m_Layer;
    float m_StopTime;
    float m_FadeOutLength;
    float m_FadeTarget;
    std::uint8_t m_Flags;
    int m_EventCursor;
    int m_DirtyBits;
    int m_WrapMode;
    float m_FadeSpeed;
    float m_SavedStopTime;
    float m_SavedWeight;
    float m_RangeBegin;
    float m_RangeEnd;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipNode;
    std::string m_Name;
    // While Update runs: set when the state is deleted under it.
    bool* m_DeletedDuringUpdate;
};
