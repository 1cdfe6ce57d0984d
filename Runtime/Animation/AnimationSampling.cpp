// Animation's sampling: binding the clips' curves to the hierarchy, weighing
// the playing states per layer and writing the blended pose.

#include "Runtime/Animation/Animation.h"

#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <algorithm>
#include <vector>

namespace
{
// Weights at or below this do not show.
const float kSamplingWeightThreshold = 1e-4f;
// Per-state buffers smaller than this live on the stack.
const std::size_t kStackBufferBytes = 2000;
// With a four-byte float this is 2000 / 4 = 500 weights, so BlendGeneral turns to the heap from
// 501 states on.
const std::size_t kStackWeights = kStackBufferBytes / sizeof(float);

bool Contributes(const AnimationState& state)
{
    // The comparison is strict, so a weight equal to the threshold does not count. A state without
    // a clip has no curves to offer, whatever its weight.
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > kSamplingWeightThreshold;
}

// Layer weights of count states (in sorted order) for one curve: out[i] is
// the share of state i, 0 when it does not animate the curve (animates[i]
// false). Higher layers take their weight first; what they leave goes to
// the layers below; the result is normalised.
template<class Animates>
void CalculateLayerWeights(AnimationState* const* states, int count, Animates&& animates, float* out)
{
    // The share of the whole that the layers above have left over. It starts at 1 and shrinks
    // after each layer group.
    float remaining = 1.0f;
    int i = 0;
    while (i < count)
    {
        if (!animates(i))
        {
            out[i] = 0.0f;
            ++i;
            continue;
        }
        const int layer = states[i]->GetLayer();
        float sum = 0.0f;
        // The group runs from i to the next animating state of another layer. States that do not
        // animate the curve are stepped over whatever their layer, and the loop below gives them
        // 0. State i belongs to its own group, so end always moves past i and the outer loop ends.
        int end = i;
        for (; end < count; ++end)
        {
            if (!animates(end))
                continue;
            if (states[end]->GetLayer() != layer)
                break;
            sum += states[end]->GetWeight();
        }
        // A layer whose weights sum to less than 1 keeps them as they are; a fuller one is scaled
        // down to fit. Weights 1 and 1 in one layer get 0.5 each and leave nothing below. A top
        // layer of 0.25 over a lower layer of 1 gives 0.25 and 0.75.
        const float scale = remaining / std::max(sum, 1.0f);
        for (int k = i; k < end; ++k)
            out[k] = animates(k) ? states[k]->GetWeight() * scale : 0.0f;
        // A sum above 1 would make this negative, and the layers below would then be subtracted,
        // hence the floor at 0.
        remaining = std::max(remaining - remaining * sum, 0.0f);
        i = end;
    }

    // A lone state with weight 0.5 totals 0.5 and ends with a share of 1, so a partial weight does
    // not pull the pose towards zero. Totals at or below the threshold become all zeros instead of
    // being divided by almost nothing.
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
        total += out[k];
    if (total > kSamplingWeightThreshold)
    {
        for (int k = 0; k < count; ++k)
            out[k] /= total;
    }
    else
    {
        for (int k = 0; k < count; ++k)
            out[k] = 0.0f;
    }
}

// Sums the values of one bound curve over the contributing states and
// writes them. contributes(i) picks the states; weights are per state.
class CurveMixer
{
public:
    // Expects the type already masked with kBindTypeMask, as both blend methods pass it. It
    // decides what class the untyped curve pointers are cast to, so it must match the curve.
    explicit CurveMixer(UInt32 type) : m_Type(type) {}

    // The value of one state that alone animates the curve: its weight is 1
    // whatever it is, so the mix is its value.
    void Set(void* curve, float time)
    {
        switch (m_Type)
        {
        case kBindTransformRotation:
            m_Rotation = static_cast<AnimationCurveQuat*>(curve)->EvaluateClamped(time);
            break;
        case kBindTransformPosition:
        case kBindTransformScale:
            m_Vector = static_cast<AnimationCurveVec3*>(curve)->EvaluateClamped(time);
            break;
        default:
            m_Float = static_cast<AnimationCurve*>(curve)->EvaluateClamped(time);
            break;
        }
    }

    void Add(void* curve, float time, float weight)
    {
        switch (m_Type)
        {
        case kBindTransformRotation:
        {
            // On the first call the running sum is all zeros, so the dot product is 0 and q is
            // taken with the sign it has.
            Quaternionf q = static_cast<AnimationCurveQuat*>(curve)->EvaluateClamped(time);
            // q and -q are one rotation: the one nearer the running sum is added.
            if (Dot(q, m_Rotation) < 0.0f)
                q = -q;
            // The weighted sum is not of unit length; Write normalises it once at the end.
            m_Rotation = m_Rotation + q * weight;
            break;
        }
        case kBindTransformPosition:
        case kBindTransformScale:
            m_Vector = m_Vector + static_cast<AnimationCurveVec3*>(curve)->EvaluateClamped(time) * weight;
            break;
        default:
            m_Float += static_cast<AnimationCurve*>(curve)->EvaluateClamped(time) * weight;
            break;
        }
    }

    // Writes the mix; for float and bool fields answers the object whose
    // Awake hook is due.
    Object* Write(const BoundCurve& bound, const BoundMaterials& materials) const
    {
        switch (m_Type)
        {
        case kBindTransformRotation:
            *static_cast<Quaternionf*>(bound.targetPtr) = NormalizeSafe(m_Rotation);
            return nullptr;
        case kBindTransformPosition:
            *static_cast<Vector3f*>(bound.targetPtr) = m_Vector;
            return nullptr;
        case kBindTransformScale:
            *static_cast<Vector3f*>(bound.targetPtr) = m_Vector;
            // The scale was stored straight through the pointer, behind the transform's back, so
            // what it derives from the scale has to be worked out again.
            static_cast<Transform*>(bound.targetObject)->RecalculateScaleKind();
            return nullptr;
        case kBindFloat:
        case kBindFloatToBool:
            // The target is answered only when WriteBoundFloat returns true; otherwise the caller
            // gets null and no Awake run begins or grows.
            return WriteBoundFloat(bound, materials, m_Float) ? bound.targetObject : nullptr;
        default:
            // For the remaining types the result is dropped, so they never lead to an Awake call.
            WriteBoundFloat(bound, materials, m_Float);
            return nullptr;
        }
    }

private:
    UInt32 m_Type;
    // Starts at zero, not at the identity rotation, because Add sums into it and an identity would
    // count as one more state.
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f m_Vector = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Float = 0.0f;
};

// Calls the Awake hook of a target once after its run of written curves.
class AwakeRuns
{
public:
    // The ID is stored beside the reference so that Flush can ask whether the component still
    // exists without reading its memory.
    explicit AwakeRuns(Animation& animation) : m_Animation(animation), m_InstanceID(animation.GetInstanceID()) {}

    // Before the curve of target: the previous run ends when the target
    // changes. False when the hook destroyed the component.
    bool Next(Object* target)
    {
        if (!Due(target))
            return true;
        return Flush();
    }
    // Whether the curve of target ends the pending run.
    bool Due(Object* target) const { return m_Pending != nullptr && m_Pending != target; }
    void Written(Object* target)
    {
        // Null means the write needs no hook. A pending run of an earlier target then stays
        // pending until a different target comes up or Flush is called.
        if (target != nullptr)
            m_Pending = target;
    }
    // Ends the pending run, if there is one. The blend methods also call it after their loop,
    // since no later curve would end the last run. After a false answer the caller must return
    // without touching a member of the component.
    bool Flush()
    {
        Object* pending = m_Pending;
        m_Pending = nullptr;
        if (pending == nullptr)
            return true;
        // The hook may run script code that destroys anything.
        pending->Awake(kAwakeDefault);
        // Only the address is compared, so this holds up when the component has been freed.
        return Object::IDToPointer(m_InstanceID) == &m_Animation;
    }

private:
    Animation& m_Animation;
    int m_InstanceID;
    Object* m_Pending = nullptr;
};
} // namespace

void Animation::OnBoundTargetDestroyed(Object* target, void* userData)
{
    (void)target;
    // The bound curves hold raw pointers into their targets, so the loss of one target drops all
    // bindings, and the next Sample builds them again. userData is the component given to
    // AddObserver in RebuildBindings.
    static_cast<Animation*>(userData)->ClearBindings();
}

void Animation::StopObservingTargets()
{
    if (!m_ObservingTargets)
        return;
    m_ObservingTargets = false;
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->RemoveObserver(kDestroyedComponent, this);
}

// Drops everything that points into bound objects and asks for a rebuild. The states keep their
// curve tables until RebuildBindings replaces them, so a table must not be indexed by bound curve
// in between. With nothing bound and nothing observed it returns without marking a rebind.
void Animation::ClearBindings()
{
    if (m_BoundCurves.empty() && !m_ObservingTargets)
        return;
    StopObservingTargets();
    m_BoundCurves.clear();
    m_BoundMaterials.clear();
    m_AffectedTransforms.clear();
    m_ActiveStateCacheCount = 0;
    m_DirtyMask |= AnimationState::kRebindDirty;
}

// Collects the curve IDs of all states' clips into one set, binds them to the hierarchy, then
// gives each state a table with one slot per bound curve. The set's index for an ID is used as the
// index into both the bound curves and the tables, so the three must stay in step.
void Animation::RebuildBindings()
{
    // Has to come before the new targets are observed, or the registrations for the old ones would
    // stay behind.
    StopObservingTargets();
    CurveIDSet set;
    Transform* root = QueryComponent<Transform>();
    if (root != nullptr)
    {
        for (AnimationState* state : m_AnimationStates)
        {
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(*clip, [&set](void*, const CurveID& id, int) { set.Insert(id); });
        }
        BindCurves(set, *root, m_BoundCurves, m_BoundMaterials, m_AffectedTransforms, m_TransformChangedMask);

        // A target appears once for each of its curves: a transform with position, rotation and
        // scale has three. Sorting and removing duplicates leaves one observer per target.
        std::vector<Object*> targets;
        targets.reserve(m_BoundCurves.size());
        for (const BoundCurve& bound : m_BoundCurves)
            targets.push_back(bound.targetObject);
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        NotificationManager* notifications = GetNotificationManager();
        for (Object* target : targets)
        {
            if (target != nullptr && notifications != nullptr)
            {
                notifications->AddObserver(kDestroyedComponent, &Animation::OnBoundTargetDestroyed, this, target);
                m_ObservingTargets = true;
            }
        }
    }
    else
    {
        // Without a transform there is nothing to bind to. The count below is then 0 and the
        // states get empty tables in place of their old ones.
        m_BoundCurves.clear();
        m_BoundMaterials.clear();
        m_AffectedTransforms.clear();
        m_TransformChangedMask = 0;
    }

    const int count = static_cast<int>(m_BoundCurves.size());
    for (AnimationState* state : m_AnimationStates)
    {
        // The new table is zeroed, and a slot left null means that the state does not animate that
        // curve.
        state->AllocateCurves(count);
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || count == 0)
            continue;
        void** curves = state->GetCurves();
        ForEachClipCurve(*clip, [&set, curves](void* curve, const CurveID& id, int keyCount) {
            // A curve with fewer than two keys leaves its slot null, so this state has no part in
            // the blend of that target, although the ID is in the set and was bound.
            if (keyCount < 2)
                return;
            const int index = set.Find(id);
            if (index >= 0)
                curves[index] = curve;
        });
    }
    // The state masks of the new bound curves are not filled in yet. A count of 0 makes
    // UpdateActiveStateCache compute them as soon as a state contributes.
    m_ActiveStateCacheCount = 0;
    m_DirtyMask &= ~AnimationState::kRebindDirty;
}

void Animation::SortStates()
{
    // CalculateLayerWeights needs higher layers first and states of one layer side by side. Within
    // a layer names run in descending order, so "b" comes before "a".
    std::sort(m_AnimationStates.begin(), m_AnimationStates.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName().compare(b->GetName()) > 0;
    });
    m_DirtyMask &= ~AnimationState::kResortDirty;
    m_ActiveStateCacheCount = 0;
}

// Collects the contributing states in sorted order and notes for each bound curve which of them
// animate it. False sends Sample to BlendGeneral, which needs neither the cache nor the masks.
bool Animation::UpdateActiveStateCache()
{
    AnimationState* cache[kMaxActiveStateCache];
    int count = 0;
    const std::size_t stateCount = m_AnimationStates.size();
    for (std::size_t i = 0; i < stateCount; ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (!Contributes(*state))
            continue;
        cache[count++] = state;
        // The check is only for a full cache with states left over; whether those contribute is
        // not looked at. It also keeps count from running past the array.
        if (count == kMaxActiveStateCache && i + 1 < stateCount)
        {
            m_ActiveStateCacheCount = 0;
            return false;
        }
    }
    // The same states in the same order mean the masks still hold, which spares a walk over all
    // curves on most frames. Whatever changes the tables or the order must therefore reset the
    // cached count, as RebuildBindings, SortStates and ClearBindings do.
    if (count == m_ActiveStateCacheCount && std::equal(cache, cache + count, m_ActiveStateCache))
        return true;

    std::copy(cache, cache + count, m_ActiveStateCache);
    m_ActiveStateCacheCount = count;
    const std::size_t curveCount = m_BoundCurves.size();
    for (std::size_t c = 0; c < curveCount; ++c)
    {
        UInt32 mask = 0;
        for (int i = 0; i < count; ++i)
        {
            // Bit i stands for cache[i]: if states 0 and 2 animate the curve the mask is 1 + 4 =
            // 5. With 32 bits, the cache may hold 32 states at most.
            if (cache[i]->GetCurves() != nullptr && cache[i]->GetCurves()[c] != nullptr)
                mask |= 1u << i;
        }
        m_BoundCurves[c].stateMask = mask;
    }
    return true;
}

void Animation::BlendCached()
{
    AnimationState* const* states = m_ActiveStateCache;
    const int count = m_ActiveStateCacheCount;
    float weights[kMaxActiveStateCache];
    // Curves with a mask of 0 are skipped, so this start value matches none and the first mixed
    // curve computes the weights.
    UInt32 previousMask = 0;
    AwakeRuns awake(*this);
    // Awake hooks may change or clear the bindings: the list is read by
    // index, and looked up again after each.
    const BoundCurve* bounds = m_BoundCurves.data();
    std::size_t size = m_BoundCurves.size();
    for (std::size_t c = 0; c < size; ++c)
    {
        const UInt32 mask = bounds[c].stateMask;
        // No contributing state animates this curve, so the target keeps its present value.
        if (mask == 0)
            continue;
        if (awake.Due(bounds[c].targetObject))
        {
            // The component is gone: its members, and the transform notice at the end, are off
            // limits.
            if (!awake.Flush())
                return;
            bounds = m_BoundCurves.data();
            size = m_BoundCurves.size();
            if (c >= size)
                break;
        }
        const BoundCurve& bound = bounds[c];
        // Clearing the lowest set bit leaves 0 only if there was a single one: 4 & 3 is 0, while 6
        // & 5 is 4. For mask 4, counting trailing zeros then gives state 2.
        if ((mask & (mask - 1)) == 0)
        {
            // One state alone: its value is the mix. A transform's curves
            // (most of what is sampled) are written here directly, as the
            // mixer would write them.
            const AnimationState& state = *states[__builtin_ctz(mask)];
            void* curve = state.GetCurves()[c];
            const float time = state.GetWrappedTime();
            switch (bound.targetType & kBindTypeMask)
            {
            case kBindTransformRotation:
                *static_cast<Quaternionf*>(bound.targetPtr) = NormalizeSafe(static_cast<AnimationCurveQuat*>(curve)->EvaluateClamped(time));
                break;
            case kBindTransformPosition:
                *static_cast<Vector3f*>(bound.targetPtr) = static_cast<AnimationCurveVec3*>(curve)->EvaluateClamped(time);
                break;
            case kBindTransformScale:
                *static_cast<Vector3f*>(bound.targetPtr) = static_cast<AnimationCurveVec3*>(curve)->EvaluateClamped(time);
                static_cast<Transform*>(bound.targetObject)->RecalculateScaleKind();
                break;
            default:
            {
                CurveMixer mixer(bound.targetType & kBindTypeMask);
                mixer.Set(curve, time);
                awake.Written(mixer.Write(bound, m_BoundMaterials));
                break;
            }
            }
            continue;
        }
        // The weights depend on which states take part, not on the curve, so neighbouring curves
        // with the same mask share one calculation.
        if (mask != previousMask)
        {
            CalculateLayerWeights(states, count, [mask](int i) { return (mask & (1u << i)) != 0; }, weights);
            previousMask = mask;
        }
        CurveMixer mixer(bound.targetType & kBindTypeMask);
        // Visits the set bits from lowest to highest: mask 5 gives state 0, then state 2.
        for (UInt32 bits = mask; bits != 0; bits &= bits - 1)
        {
            const int i = __builtin_ctz(bits);
            mixer.Add(states[i]->GetCurves()[c], states[i]->GetWrappedTime(), weights[i]);
        }
        awake.Written(mixer.Write(bound, m_BoundMaterials));
    }
    if (!awake.Flush())
        return;
    // Sent once after all curves are written, so listeners see the finished pose and not a
    // half-written one.
    SendTransformChanged();
}

// Blends with any number of states, testing each one for every curve. It also runs when no state
// contributes: nothing is written then, but the affected transforms are still notified.
void Animation::BlendGeneral()
{
    const int count = static_cast<int>(m_AnimationStates.size());
    float stackWeights[kStackWeights];
    std::vector<float> heapWeights;
    float* weights = stackWeights;
    if (static_cast<std::size_t>(count) > kStackWeights)
    {
        heapWeights.resize(count);
        weights = heapWeights.data();
    }
    AnimationState* const* states = m_AnimationStates.data();
    AwakeRuns awake(*this);
    for (std::size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        if (!awake.Next(m_BoundCurves[c].targetObject))
            return;
        // The hook may have cleared or shortened the list, so the index is checked again before
        // use.
        if (c >= m_BoundCurves.size())
            break;
        CalculateLayerWeights(
            states, count,
            [states, c](int i) { return Contributes(*states[i]) && states[i]->GetCurves() != nullptr && states[i]->GetCurves()[c] != nullptr; },
            weights);
        const BoundCurve& bound = m_BoundCurves[c];
        CurveMixer mixer(bound.targetType & kBindTypeMask);
        bool any = false;
        for (int i = 0; i < count; ++i)
        {
            // States that do not animate the curve have weight 0, so this test also keeps their
            // null curve slots from being evaluated.
            if (weights[i] <= kSamplingWeightThreshold)
                continue;
            mixer.Add(states[i]->GetCurves()[c], states[i]->GetWrappedTime(), weights[i]);
            any = true;
        }
        if (any)
            awake.Written(mixer.Write(bound, m_BoundMaterials));
    }
    if (!awake.Flush())
        return;
    SendTransformChanged();
}

void Animation::Sample()
{
    if ((m_DirtyMask & AnimationState::kRebindDirty) != 0)
        RebuildBindings();
    if ((m_DirtyMask & AnimationState::kResortDirty) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    // Both dirty bits are dealt with by now, so the cache is built from current tables in sorted
    // order.
    if (UpdateActiveStateCache() && m_ActiveStateCacheCount > 0)
        BlendCached();
    else
        BlendGeneral();
}

void Animation::SendTransformChanged()
{
    const int mask = m_TransformChangedMask | (m_AnimatePhysics ? kAnimatedWithPhysics : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}
