#pragma once

// The ears of the scene: each audio update gives the kit the place, velocity
// and orientation of its game object as kit listener 0, and it hangs the
// DSPs of its game object's audio filters on the manager's effects group.
// With several listeners the one enabled last wins: it sets the kit's
// listener last and it is the one the sources measure their distances to.
//
// Main thread only. Velocities in world units per second.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, 81)
public:
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode);

    // Joins the manager's listener list (at its back) from the current
    // position, and puts the filters' DSPs on the effects group.
    void AddToManager() override;
    // Leaves the list; the filters' DSPs stay where they are.
    void RemoveFromManager() override;
    // Each runs only in the step the listener was found to belong to (the
    // fixed step when physics moves its game object or an ancestor).
    void Update() override;
    void FixedUpdate() override;

    // Place, velocity (from the last step's movement) and orientation to the kit.
    void Update3DAttributes();
    // Puts the DSPs of the game object's audio filters on the effects group.
    void ApplyFilters();
    // Releases the filters' DSPs; the audio shutdown runs it for every listener.
    void ReleaseFilterDSPs();

    ListNode<AudioListener>& GetListNode() { return m_Node; }
    // The world position at the last update.
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    // 0 undecided, 1 fixed step, 2 per frame.
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

    static void InitializeClass();

protected:
    ~AudioListener() override;

private:
    void DecideVelocityUpdateMode();

    Vector3f m_LastPosition;
    int m_VelocityUpdateMode;
    ListNode<AudioListener> m_Node;
};
