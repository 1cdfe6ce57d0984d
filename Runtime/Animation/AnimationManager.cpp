#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/TimeManager.h"

AnimationManager::~AnimationManager()
{
    m_Animations.clear();
    m_PhysicsAnimations.clear();
}

void AnimationManager::AddAnimation(ListNode<Animation>& node, bool animatesPhysics)
{
    (animatesPhysics ? m_PhysicsAnimations : m_Animations).push_back(node);
}

void AnimationManager::Update()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const double now = time->GetCurTime();
    List<Animation>& list = time->IsInFixedStep() ? m_PhysicsAnimations : m_Animations;

    // Each component goes back before it runs: one that leaves during its own
    // update (or another's) is simply gone, one that joins waits its turn.
    List<Animation> pending;
    pending.swap(list);
    while (!pending.empty())
    {
        ListNode<Animation>& node = pending.front();
        list.push_back(node);
        node->UpdateAnimation(now);
    }
}

AnimationManager* GetAnimationManagerPtr()
{
    return static_cast<AnimationManager*>(GetManagerFromTableOrNull(kAnimationManager));
}

IMPLEMENT_OBJECT_CLASS(AnimationManager)
