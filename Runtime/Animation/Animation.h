#pragma once

// The component that plays animation clips on its game object's hierarchy.
//
// It keeps a list of clips and makes one AnimationState per clip on first use
// (any lookup builds them). Play, cross-fade and queued play decide which
// states run and with which weights; once per frame (or per fixed step when
// it animates physics) the animation manager calls UpdateAnimation, which
// advances the playing states, starts queued clones, deletes finished clones
// and samples the blended pose onto the bound targets: transforms' local
// values, float and bool fields of components (script fields too) and
// properties of renderers' instance materials. With m_AnimateOnlyIfVisible
// the component runs only while a renderer of its hierarchy is visible.
//
// Times are seconds of the time manager's clock. Main thread only.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Camera/RendererVisibilityListener.h"
#include "Runtime/GameCode/Behaviour.h"

#include <string>
#include <vector>

class Renderer;
class Transform;

// How a play operation treats the other states (the managed PlayMode).
enum AnimationPlayMode
{
    // The other states of the played state's layer fade out or stop.
    kPlayStopSameLayer = 0,
    // Play operations queue a clone that starts once its layer is free.
    kPlayQueued = 1,
    // Every other state fades out or stops, and every queued clone is dropped.
    kPlayStopAll = 4,
};

class Animation : public Behaviour, public RendererVisibilityListener
{
    DECLARE_OBJECT_CLASS(Animation, Behaviour, 111)
public:
    typedef std::vector<PPtr<AnimationClip>> Animations;
    typedef std::vector<AnimationState*> AnimationStates;
    // Sampling looks at no more contributing states than this at once
    // through its cache (one bit each in a bound curve's state mask).
    static const int kMaxActiveStateCache = 32;

    Animation(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The Behaviour part, culling, then the default clip when playing
    // automatically (loaded, created or activated on an active game object).
    void Awake(int mode) override;
    // Stops everything and forgets the bindings, except for the deactivation
    // of a level load, which the states play through.
    void Deactivate(DeactivateMode mode) override;
    // Joins the manager's physics or ordinary list when enabled, active, with
    // states and (when it culls) visible; leaves it otherwise.
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- States ----

    // Builds one state per clip of m_Animations when there are none yet.
    void BuildAnimationStates();
    AnimationState* FindStateByName(const std::string& name);
    AnimationState* FindStateByClip(const AnimationClip* clip);
    bool HasState(const AnimationState* state) const;
    // Builds the states first.
    int GetStateCount();
    // Null outside 0 .. GetStateCount () - 1.
    AnimationState* GetStateAtIndex(int index);
    // The list as it stands (nothing is built).
    const AnimationStates& GetStates() const { return m_AnimationStates; }
    // How many clones wait in the queue.
    int GetQueuedCount() const { return static_cast<int>(m_Queued.size()); }

    // ---- Playback ----

    // Fades state in over fadeLength seconds (0.001 or less: at once) and the
    // other states of its layer (all, with kPlayStopAll) out; with stopQueued
    // drops the queued clones of that layer (or all).
    void CrossFade(AnimationState& state, float fadeLength, int playMode, bool stopQueued);
    void CrossFadeByName(const std::string& name, float fadeLength, int playMode);
    // Plays or queues the named state; true in every case.
    bool PlayByName(const std::string& name, int playMode);
    void PlayState(AnimationState& state, int playMode);
    // Plays the state of the default clip; false without a default clip or
    // when no state plays it.
    bool PlayDefault(int playMode);
    AnimationState* QueueCrossFadeByName(const std::string& name);
    // A clone of state that starts once no state of its layer plays; null for
    // a state of another component.
    AnimationState* QueueCrossFade(AnimationState& state);
    // A disabled copy named "<name> - Queued Clone"; null for a foreign state.
    AnimationState* CloneState(AnimationState& state);
    // Stops every state and drops every queued clone.
    void Stop();
    bool IsPlaying() const;
    bool IsLayerPlaying(int layer) const;

    // Advances the playing states to now, starts queued clones whose layer
    // is free, deletes finished clones and samples when anything shows.
    void UpdateAnimation(double now);

    // ---- Sampling (AnimationSampling.cpp) ----

    // Brings bindings and state order up to date and writes one blended pose.
    void Sample();
    void RebuildBindings();
    void ClearBindings();
    // By layer, highest first; within a layer by name, greatest first.
    void SortStates();
    // "OnTransformChanged" to every affected transform.
    void SendTransformChanged();
    const BoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }

    // ---- Culling ----

    // Collects the renderers of the hierarchy that drive culling.
    void SetupCulling();
    void ClearCullingRenderers();
    // From a renderer that goes away.
    void RemoveCullingRenderer(Renderer& renderer) override;
    // SetVisible (whether any culling renderer is visible).
    void CheckRendererVisibility() override;
    // Stores the flag; becoming visible puts the component back in the
    // manager's list and updates it at once.
    void SetVisible(bool visible) override;
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // ---- Stored fields ----

    AnimationClip* GetClip() const { return m_Animation; }
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    const Animations& GetClips() const { return m_Animations; }
    // Takes effect when no states exist yet (states are never rebuilt).
    void SetClips(const Animations& clips) { m_Animations = clips; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // Moves the component to the other list of the manager.
    void SetAnimatePhysics(bool animatePhysics);
    bool GetAnimateOnlyIfVisible() const { return m_AnimateOnlyIfVisible; }
    // Collects the culling renderers again.
    void SetAnimateOnlyIfVisible(bool onlyIfVisible);

    ListNode<Animation>& GetManagerNode() { return m_AnimationManagerNode; }

protected:
    // Releases the culling renderers, deletes the states, forgets the
    // bindings and leaves the manager.
    ~Animation() override;

private:
    struct AnimationQueueEntry
    {
        AnimationState* state;
    };

    // Deletes every state (and the queue with them).
    void ReleaseAnimationStates();
    // Deletes the state at index after it was marked for destruction.
    void DeleteStateAtIndex(std::size_t index);
    // Called by the notification manager when a bound target goes.
    static void OnBoundTargetDestroyed(Object* target, void* userData);
    void StopObservingTargets();
    // The states that contribute to the next sample; false when more than
    // the cache holds (the general path then blends).
    bool UpdateActiveStateCache();
    void BlendCached();
    void BlendGeneral();
    void ReportError(const std::string& message) const;

    PPtr<AnimationClip> m_Animation;
    Animations m_Animations;
    int m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_AnimateOnlyIfVisible;

    bool m_Visible;
    std::vector<Transform*> m_AffectedTransforms;
    int m_TransformChangedMask;
    std::vector<Renderer*> m_CullingRenderers;
    BoundCurves m_BoundCurves;
    BoundMaterials m_BoundMaterials;
    AnimationStates m_AnimationStates;
    AnimationState* m_ActiveStateCache[kMaxActiveStateCache];
    int m_ActiveStateCacheCount;
    int m_DirtyMask;
    ListNode<Animation> m_AnimationManagerNode;
    std::vector<AnimationQueueEntry> m_Queued;
    // Whether targets of the bound curves are observed for their destruction.
    bool m_ObservingTargets;
};

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    TRANSFER(m_WrapMode);
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    TRANSFER(m_AnimatePhysics);
    TRANSFER(m_AnimateOnlyIfVisible);
    transfer.Align();
}
