#pragma once

// Vegetation components. A Tree marks its game object as a tree: it only asks
// for the "OnWillRenderObject" callback group, so a renderer beside it has
// its cull record want that callback. A WindZone describes wind and, while
// enabled on an active game object, sits in the global wind-zone list in the
// order of enabling; nothing reads the list yet. Both are built but not
// registered: no data holds one. Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/LinkedList.h"

class Tree : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Tree, Quarn::Component, 193)
public:
    Tree(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // The "OnWillRenderObject" group (bit 4).
    UInt32 GetSupportedMessages() override { return 16u; }

protected:
    ~Tree() override = default;
};

class WindZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(WindZone, Behaviour, 182)
public:
    WindZone(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_Node(this) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Appends the zone to the global list (moving it to the end when listed).
    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    ~WindZone() override;

private:
    int m_Mode = 0;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
    ListNode<WindZone> m_Node;
};

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Mode);
    TRANSFER(m_Radius);
    TRANSFER(m_WindMain);
    TRANSFER(m_WindTurbulence);
    TRANSFER(m_WindPulseMagnitude);
    TRANSFER(m_WindPulseFrequency);
}

// The enabled wind zones in the order they were enabled; made on first use.
List<WindZone>& GetWindZones();
