/*
 * Links a node into the fixed behaviour manager, and FixedUpdate passes the four stored vectors to
 * the Rigidbody on the same game object.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/Dynamics/Rigidbody.h"

ConstantForce::ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_FixedUpdateNode(this)
{
}

IMPLEMENT_OBJECT_CLASS(ConstantForce)

void ConstantForce::SetDefaults()
{
    Super::SetDefaults();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f::zero;
}

void ConstantForce::FixedUpdate()
{
    // Looked up on each call, so a Rigidbody added or removed between steps leaves no cached
    // pointer to update.
    Rigidbody* body = QueryComponent<Rigidbody>();
    if (body == nullptr)
        return;
    body->AddForce(m_Force);
    body->AddRelativeForce(m_RelativeForce);
    body->AddTorque(m_Torque);
    body->AddRelativeTorque(m_RelativeTorque);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, 0);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}
