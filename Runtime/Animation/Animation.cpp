/*
 * Holds the playback side of the animation component: it builds one state per clip, turns play,
 * cross-fade and queue requests into enabled states and weights, and advances those states once
 * per update. The state list owns its states, while the queue, the active-state cache and the set
 * of stopped states only point into it, so deletions must keep them all in step. Play calls merely
 * change states or mark them for destruction; UpdateAnimation later advances them, deletes the
 * marked ones, starts queued clones and has the pose sampled. Culling decides through the
 * visibility flag whether the component sits in the manager's list at all.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// A fade this short or shorter happens at once.
const float kShortestFade = 0.001f;
// Weights at or below this do not show.
const float kWeightThreshold = 1e-4f;
// How many states stopping by themselves in one update are remembered
// without the heap.
const int kStoppedOnStack = 8;

// Falls back to 0 when there is no time manager, so states can still be built then.
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// The states that stopped by themselves in one update, for their final sample.
class StoppedStates
{
public:
    // The first eight states go into the array and later ones into the vector: with ten stopped
    // states, eight are in the array and two in the vector.
    void Add(AnimationState* state)
    {
        if (m_Count < kStoppedOnStack)
            m_OnStack[m_Count++] = state;
        else
            m_Overflow.push_back(state);
    }
    // Checking the array alone is enough, because the vector is used only once the array is full.
    bool Empty() const { return m_Count == 0; }
    template<class Function>
    void ForEach(Function&& function)
    {
        for (int i = 0; i < m_Count; ++i)
            function(m_OnStack[i]);
        for (AnimationState* state : m_Overflow)
            function(state);
    }

private:
    // Left uninitialised; only the first m_Count entries may be read. The pointers are not owned
    // and may go stale, so users check them with HasState first.
    AnimationState* m_OnStack[kStoppedOnStack];
    int m_Count = 0;
    std::vector<AnimationState*> m_Overflow;
};

std::string CouldNotBeFoundMessage(const std::string& name)
{
    return Format("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this function only for existing animations.",
                  name.c_str(), name.c_str());
}

std::string NotAttachedMessage(const std::string& name)
{
    return Format("The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation state that is attached to the same animation component.",
                  name.c_str());
}
} // namespace

Animation::Animation(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_WrapMode(kWrapModeDefault)
    , m_PlayAutomatically(true)
    , m_AnimatePhysics(false)
    , m_AnimateOnlyIfVisible(false)
    , m_Visible(false)
    , m_TransformChangedMask(0)
    , m_ActiveStateCache()
    , m_ActiveStateCacheCount(0)
    , m_DirtyMask(0)
    , m_AnimationManagerNode(this)
    , m_ObservingTargets(false)
{
}

// The renderers are released first because each holds a pointer back to this component.
Animation::~Animation()
{
    ClearCullingRenderers();
    ReleaseAnimationStates();
    ClearBindings();
    m_AnimationManagerNode.RemoveFromList();
}

void Animation::ReportError(const std::string& message) const
{
    LogDebugMessageString(message, 0, __FILE__, __LINE__, kError, GetInstanceID());
}

// ---- Behaviour ----

void Animation::Awake(int mode)
{
    Super::Awake(mode);
    if (!m_AnimationStates.empty())
        SetupCulling();
    // Without this test any other awake mode would restart the default clip. PlayDefault builds
    // the states if none exist, and that also sets up culling, which is why an empty list needed
    // no set-up above.
    const int playModes = kAwakeLoadedFromFile | kAwakeCreatedAtRunTime | kAwakeActivated;
    if (m_PlayAutomatically && (mode & playModes) != 0 && IsActive() && IsWorldPlaying())
        PlayDefault(kPlayStopAll);
}

void Animation::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    // A game object that survives a level load plays on afterwards.
    if (mode == kDeactivateForLevelLoad)
        return;
    Stop();
    ClearBindings();
}

// Leaving the list first makes this usable as a general refresh: calling it again after a
// condition changed moves the component to the right list or leaves it out, and it is never
// entered twice.
void Animation::AddToManager()
{
    m_AnimationManagerNode.RemoveFromList();
    if (!GetEnabled() || (m_AnimateOnlyIfVisible && !m_Visible) || !IsActive() || m_AnimationStates.empty())
        return;
    if (AnimationManager* manager = GetAnimationManagerPtr())
        manager->AddAnimation(m_AnimationManagerNode, m_AnimatePhysics);
}

void Animation::RemoveFromManager()
{
    m_AnimationManagerNode.RemoveFromList();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    // A component outside the list stays out; the stored flag picks its list when it next joins.
    if (m_AnimationManagerNode.IsInList())
        AddToManager();
}

void Animation::SetAnimateOnlyIfVisible(bool onlyIfVisible)
{
    m_AnimateOnlyIfVisible = onlyIfVisible;
    if (m_AnimationStates.empty())
        return;
    // With the flag now off this only releases the renderers.
    SetupCulling();
    if (IsAddedToManager())
        AddToManager();
}

// ---- States ----

void Animation::ReleaseAnimationStates()
{
    // The queue points at states of the list and the cache may too, so both are emptied before
    // anything is deleted.
    m_Queued.clear();
    m_ActiveStateCacheCount = 0;
    AnimationStates states;
    // The member list is already empty while the states are being deleted, so nothing can reach a
    // half-deleted list through it.
    states.swap(m_AnimationStates);
    for (AnimationState* state : states)
        delete state;
}

void Animation::BuildAnimationStates()
{
    // Existing states are never rebuilt. If every clip reference resolves to null the list stays
    // empty, and the next lookup tries again.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    ReleaseAnimationStates();
    m_AnimationStates.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference.Resolve();
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        // The clip's own wrap mode wins; a clip left at the default takes the component's mode as
        // it is now, so a later SetWrapMode does not reach this state.
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != kWrapModeDefault ? clip->GetWrapMode() : m_WrapMode);
        m_AnimationStates.push_back(state);
    }
    // Culling comes before joining the manager, since AddToManager reads the visibility flag and
    // the flag that a conflict switches off.
    SetupCulling();
    m_DirtyMask |= AnimationState::kRebindDirty;
    AddToManager();
}

// When several states carry the same name, the first in the current list order is returned.
AnimationState* Animation::FindStateByName(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetName() == name)
            return state;
    }
    return nullptr;
}

AnimationState* Animation::FindStateByClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetClip() == clip)
            return state;
    }
    return nullptr;
}

// Compares addresses only and never looks inside the state, so it may be asked about a pointer
// whose state has already been deleted.
bool Animation::HasState(const AnimationState* state) const
{
    return std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int>(m_AnimationStates.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    if (index < 0 || index >= static_cast<int>(m_AnimationStates.size()))
        return nullptr;
    return m_AnimationStates[index];
}

// The index must be valid. Every reference to the state has to go with it: its queue entries, its
// place in the list and the cached pointers.
void Animation::DeleteStateAtIndex(std::size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    // A clone may share the table of the state that goes.
    for (AnimationState* other : m_AnimationStates)
    {
        if (other != state && other->GetCurves() == state->GetCurves())
        {
            // The table must find its new holder before the state is deleted below; the first
            // state found sharing it takes it over.
            state->HandOverCurves(*other);
            break;
        }
    }
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(), [state](const AnimationQueueEntry& entry) { return entry.state == state; }),
                   m_Queued.end());
    m_AnimationStates.erase(m_AnimationStates.begin() + static_cast<std::ptrdiff_t>(index));
    delete state;
    m_DirtyMask |= AnimationState::kResortDirty;
    m_ActiveStateCacheCount = 0;
}

// ---- Playback ----

void Animation::CrossFade(AnimationState& target, float fadeLength, int playMode, bool stopQueued)
{
    // Only the stop-all bit widens the reach: mode 4 touches every layer, while modes 0 and 1 stay
    // within the target's layer.
    const bool allLayers = (playMode & kPlayStopAll) != 0;
    const int layer = target.GetLayer();
    bool found = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!allLayers && state->GetLayer() != layer)
            continue;
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            // A length of 0.3 ramps the weight over 0.3 s; 0.001 or 0 sets it to 1 at once, and
            // the other states are then stopped instead of faded.
            if (fadeLength > kShortestFade)
                state->SetupFade(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            // A clip that does not repeat fades out over the same length at its end.
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > kShortestFade)
            state->SetupFade(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }

    if (stopQueued)
    {
        for (std::size_t i = 0; i < m_Queued.size();)
        {
            AnimationState* clone = m_Queued[i].state;
            if (!allLayers && clone->GetLayer() != layer)
            {
                ++i;
                continue;
            }
            clone->Stop();
            // The clone stays in the state list, only marked; the next UpdateAnimation deletes it.
            // Its queue entry goes now so that it cannot start in between.
            clone->RequestDestruction();
            m_Queued.erase(m_Queued.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    if (!found)
        ReportError(NotAttachedMessage(target.GetName()));
}

void Animation::CrossFadeByName(const std::string& name, float fadeLength, int playMode)
{
    if (AnimationState* state = FindStateByName(name))
        CrossFade(*state, fadeLength, playMode, true);
    else
        ReportError(CouldNotBeFoundMessage(name));
}

// A fade length of 0 makes this an immediate switch. An unknown name is reported in the log, not
// through the result.
bool Animation::PlayByName(const std::string& name, int playMode)
{
    if (playMode == kPlayQueued)
        QueueCrossFadeByName(name);
    else
        CrossFadeByName(name, 0.0f, playMode);
    return true;
}

void Animation::PlayState(AnimationState& state, int playMode)
{
    if (playMode == kPlayQueued)
        QueueCrossFade(state);
    else
        CrossFade(state, 0.0f, playMode, true);
}

bool Animation::PlayDefault(int playMode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    // This lookup builds the states if needed, so it can fail only when the default clip is not
    // among the states' clips.
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        LogDebugMessageString("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLog, GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

AnimationState* Animation::QueueCrossFadeByName(const std::string& name)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        ReportError(CouldNotBeFoundMessage(name));
        return nullptr;
    }
    return QueueCrossFade(*state);
}

AnimationState* Animation::QueueCrossFade(AnimationState& state)
{
    AnimationState* clone = CloneState(state);
    if (clone == nullptr)
    {
        ReportError(NotAttachedMessage(state.GetName()));
        return nullptr;
    }
    // The clone exists for one playing only. The state list owns it from CloneState on; the queue
    // entry is a second pointer that UpdateAnimation removes when the clone starts.
    clone->SetDestroyWhenStopped();
    m_Queued.push_back(AnimationQueueEntry{ clone });
    return clone;
}

AnimationState* Animation::CloneState(AnimationState& state)
{
    if (!HasState(&state))
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), CurrentTime(), state.GetWrapMode());
    clone->SetLayer(state.GetLayer());
    // The clone plays the same clip, so it uses the original's curve table instead of needing one
    // of its own. DeleteStateAtIndex keeps that table alive if the original goes first.
    clone->ShareCurvesOf(state);
    // The clone's own dirty bits are dropped, so adding it asks only for the new sort requested
    // below and not for whatever its set-up had marked.
    clone->SetDirtyBits(0);
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= AnimationState::kResortDirty;
    return clone;
}

// Nothing is deleted here: the states stay for later play calls, and the marked clones go in the
// next update.
void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // The waiting clones were never enabled, so stopping them marked nothing:
    // without this they would stay in the list for good.
    for (const AnimationQueueEntry& entry : m_Queued)
        entry.state->RequestDestruction();
    m_Queued.clear();
}

// Being enabled is what counts, not weight: a state at weight 0 still plays, whereas a clone
// waiting in the queue does not.
bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_AnimationStates)
    {
        if (state->IsEnabled())
            return true;
    }
    return false;
}

bool Animation::IsLayerPlaying(int layer) const
{
    for (const AnimationState* state : m_AnimationStates)
    {
        if (state->IsEnabled() && state->GetLayer() == layer)
            return true;
    }
    return false;
}

// ---- The update ----

void Animation::UpdateAnimation(double now)
{
    // Event handlers may play, stop or delete states, and destroy this
    // component: the list is walked by index and the component looked up
    // again whenever a state went under its handlers.
    const int instanceID = GetInstanceID();
    bool needsSample = false;
    StoppedStates stopped;
    for (std::size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->IsEnabled())
        {
            const AnimationState::UpdateResult result = state->Update(now, *this);
            if (result == AnimationState::kStateDeleted)
            {
                // The state pointer is dead here and must not be touched. The ID lookup tells
                // whether the component itself survived; if so, the same index is tried again,
                // since another state may now stand there.
                if (Object::IDToPointer(instanceID) != this)
                    return;
                continue;
            }
            // A state marked for destruction is deleted further down in this pass, so it gets no
            // final sample.
            if (result == AnimationState::kStoppedByItself && !state->IsDestructionRequested())
                stopped.Add(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kWeightThreshold)
            needsSample = true;
        // Collected before a possible deletion, so that changes of a disappearing state still
        // reach the component's mask.
        m_DirtyMask |= state->TakeDirtyBits();
        if (state->IsDestructionRequested())
            DeleteStateAtIndex(i);
        else
            ++i;
    }

    for (std::size_t i = 0; i < m_Queued.size();)
    {
        AnimationState* clone = m_Queued[i].state;
        // Two clones waiting on one layer start one after the other: starting the first enables
        // it, so the second finds the layer busy and waits until it is free again. Clones on
        // different layers can start in the same update.
        if (IsLayerPlaying(clone->GetLayer()))
        {
            ++i;
            continue;
        }
        m_Queued.erase(m_Queued.begin() + static_cast<std::ptrdiff_t>(i));
        // Passing false leaves the other waiting clones in the queue; with true, starting one
        // would drop the rest of its layer.
        CrossFade(*clone, 0.0f, kPlayStopSameLayer, false);
        needsSample = true;
    }

    if (!stopped.Empty())
    {
        stopped.ForEach([this](AnimationState* state) {
            // A later state's event handler may have deleted this one since it was remembered.
            if (HasState(state))
                state->SetupFinalSample();
        });
        // This one sample serves both the stopped states and those still playing. It may also
        // destroy the component, hence the check before any member is used again.
        Sample();
        if (Object::IDToPointer(instanceID) != this)
            return;
        stopped.ForEach([this](AnimationState* state) {
            if (HasState(state))
                state->RestoreAfterFinalSample();
        });
    }
    else if (needsSample)
        Sample();
}

// ---- Culling ----

namespace
{
// Claims renderers from the top of the hierarchy down by pointing them at the animation. A
// renderer that is already claimed reports a conflict and ends the walk of its own branch, though
// sibling branches are still visited. The claimed ones are all in the list, so the caller can undo
// them.
void CollectCullingRenderers(Transform& transform, Animation& animation, std::vector<Renderer*>& renderers, bool& conflict)
{
    Quarn::GameObject* gameObject = transform.GetGameObjectPtr();
    if (Renderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<Renderer>() : nullptr)
    {
        if (renderer->GetCullingAnimation() != nullptr)
        {
            conflict = true;
            return;
        }
        renderers.push_back(renderer);
        renderer->SetCullingAnimation(&animation);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectCullingRenderers(*child, animation, renderers, conflict);
    }
}
} // namespace

void Animation::SetupCulling()
{
    // The component's own claims must go first, or a second set-up would take them for another
    // component's and report a conflict.
    ClearCullingRenderers();
    if (!m_AnimateOnlyIfVisible)
        return;
    bool conflict = false;
    if (Transform* root = QueryComponent<Transform>())
        CollectCullingRenderers(*root, *this, m_CullingRenderers, conflict);
    if (!conflict)
    {
        CheckRendererVisibility();
        return;
    }
    // Another component culls with a renderer of this hierarchy: this one
    // gives culling up for good.
    m_AnimateOnlyIfVisible = false;
    ClearCullingRenderers();
    LogDebugMessageString(Format("Multiple visibility culling animations in the same hierarchy, animation culling for animation component in %s will be turned off.", GetName()),
                          0, __FILE__, __LINE__, kLog, GetInstanceID());
    // Visibility no longer matters, so a component that was kept out for being invisible can join
    // now.
    AddToManager();
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetCullingAnimation(nullptr);
    m_CullingRenderers.clear();
}

// The last entry fills the gap, as the order of the renderers has no meaning. An unknown renderer
// is ignored.
void Animation::RemoveCullingRenderer(Renderer& renderer)
{
    auto it = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (it == m_CullingRenderers.end())
        return;
    *it = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}

// One visible renderer is enough, judged by its scene node having cull info. With no renderers at
// all the result is invisible, so a culling component then stays out of the manager's list.
void Animation::CheckRendererVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
    {
        if (renderer->GetSceneNode().m_CullInfo != nullptr)
        {
            visible = true;
            break;
        }
    }
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    // Outside play only the flag is kept; a later AddToManager takes it into account.
    if (!IsWorldPlaying())
        return;
    // Compared with the state after AddToManager, this limits the immediate update to a component
    // that has just joined; one that was already listed gets its update from the manager.
    const bool wasInList = m_AnimationManagerNode.IsInList();
    AddToManager();
    // The pose is current on the frame the component shows again.
    if (!wasInList && m_AnimationManagerNode.IsInList())
        UpdateAnimation(CurrentTime());
}

IMPLEMENT_OBJECT_CLASS(Animation)
