#pragma once

// Drives every Animation component that should advance: the global manager
// in slot 8 of the manager table. The player loop calls Update once after the
// update behaviours (the ordinary list) and once in every fixed step (the
// components that animate physics, told apart by the time manager's
// fixed-step state). It stores nothing.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LinkedList.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AnimationManager, GlobalGameManager, 71)
public:
    AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Updates the physics list inside a fixed step, else the ordinary list,
    // each component with the time manager's current time, in the order
    // they joined. A component that leaves during the pass is not updated
    // afterwards; one that joins waits for the next pass.
    virtual void Update();

    // Appends node (unlinked first) to the back of one list.
    void AddAnimation(ListNode<Animation>& node, bool animatesPhysics);

    // For tests and statistics.
    std::size_t GetAnimationCount() const { return m_Animations.size(); }
    std::size_t GetPhysicsAnimationCount() const { return m_PhysicsAnimations.size(); }

protected:
    // Unlinks every member of both lists.
    ~AnimationManager() override;

private:
    List<Animation> m_Animations;
    List<Animation> m_PhysicsAnimations;
};

// The manager in slot 8, or null.
AnimationManager* GetAnimationManagerPtr();
