#pragma once

// A behaviour that pushes its game object's Rigidbody in every fixed step,
// before the step is simulated: a force and a torque in world space and a
// force and a torque in the body's own space, each applied over the step. A
// kinematic body, a game object without a Rigidbody and a body without a kit
// actor are not pushed.
//
// Main thread only. Newtons and newton metres.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class ConstantForce : public Behaviour
{
    DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, 75)
public:
    ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const Vector3f& GetForce() const { return m_Force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    const Vector3f& GetTorque() const { return m_Torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetForce(const Vector3f& force) { m_Force = force; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

protected:
    ~ConstantForce() override = default;

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
