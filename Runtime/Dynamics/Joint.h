#pragma once

// The base of every joint kind. A joint ties the Rigidbody of its game object
// to m_ConnectedBody or, without one, to a fixed point in the world, and owns
// at most one kit joint in the main scene whose user data is the component.
// The anchor and axis are in the game object's local space; the frames handed
// to the kit are taken without scale (a scaled Transform does not stretch the
// anchor distances). The local frames are computed once per kit joint: later
// CreateJoint calls keep the frames read back from the live joint, and only
// the axis and anchor setters recompute them.
//
// A kind fills its kit description in CreateJoint through CreateJointFrom and
// refreshes frames through RefreshFrames.
//
// Main thread only.

#include "External/PhysicsKit/NxJoint.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

#include <limits>


// Degrees to the kit's radians.
inline float JointRadians(float degrees)
{
    return (degrees / 360.0f) * 2.0f * 3.1415927f;
}

class Joint : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Joint, Quarn::Component, 57)
public:
    // Which parts ComputeLocalFrames recomputes.
    enum FrameParts
    {
        kFrameAxis = 1,
        kFrameAnchor = 2,
        kFrameBoth = 3,
    };

    Joint(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    // A body cannot be jointed to itself: a connection to the own Rigidbody is cleared.
    void CheckConsistency() override;
    // Anchor at the top of the local bounds (the origin without bounds), axis X.
    void SetDefaults() override;
    void Deactivate(DeactivateMode mode) override;

    virtual void SetAxis(const Vector3f& axis) = 0;
    virtual void SetAnchor(const Vector3f& anchor) = 0;
    // World anchor, axis and normal; the axis falls back to X when too short and
    // the normal to any vector orthogonal to it.
    virtual void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal);
    // Makes or refreshes the kit joint from the fields.
    virtual void CreateJoint() = 0;

    // Fills the local frames of desc (own body in slot 0, or in slot 1 when swapped).
    void ComputeLocalFrames(NxJointDesc& desc, int parts, bool swapped = false);
    // Break limits, user data and the body slots; releases the kit joint when a
    // slot changed. False (and an error naming the game object) when the game
    // object has no Rigidbody: no kit joint is then made.
    bool SetupJointDesc(NxJointDesc& desc, bool swapped);
    void ReleaseJoint();
    // The kit released the joint (it broke): forget it without releasing it again.
    void ForgetKitJoint() { m_Joint = nullptr; }

    NxJoint* GetKitJoint() const { return m_Joint; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    Rigidbody* GetConnectedBody() const;
    // Takes effect on the next CreateJoint.
    void SetConnectedBody(Rigidbody* body);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    // Both take effect on the next CreateJoint.
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }

protected:
    ~Joint() override;

    // The shared parts of the transfer, around the kind's own fields.
    template<class TransferFunction>
    void TransferFirstHalf(TransferFunction& transfer, bool withAnchor, bool withAxis);
    template<class TransferFunction>
    void TransferSecondHalf(TransferFunction& transfer);

    // Whether the own body takes the second slot (a world-space configuration).
    virtual bool IsSlotSwapped() const { return false; }

    // The kind's CreateJoint: desc starts as the kit's default (plus whatever the
    // kind set before the read-back), takes the live description back when the
    // kit joint is active, then fill writes the kind's fields.
    template<class Desc, class Fill>
    void CreateJointFrom(Desc& desc, Fill fill);
    // Stores nothing: reads the live description back, recomputes parts and loads it.
    template<class Desc>
    void RefreshFrames(int parts)
    {
        RefreshFrames<Desc>(parts, [](Desc&) {});
    }
    // The same, with adjust run on the read-back description before the frames.
    template<class Desc, class Adjust>
    void RefreshFrames(int parts, Adjust adjust);

    // createJoint in the main scene; null without one or on failure.
    static NxJoint* CreateKitJoint(const NxJointDesc& desc);

    NxJoint* m_Joint;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    UInt8 m_FramesComputed;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;

private:
    static bool ReadBack(NxJoint& joint, NxRevoluteJointDesc& desc);
    static bool ReadBack(NxJoint& joint, NxD6JointDesc& desc);
    static bool ReadBack(NxJoint& joint, NxDistanceJointDesc& desc);
    static void Load(NxJoint& joint, const NxRevoluteJointDesc& desc);
    static void Load(NxJoint& joint, const NxD6JointDesc& desc);
    static void Load(NxJoint& joint, const NxDistanceJointDesc& desc);
};

template<class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, true, true);
    TransferSecondHalf(transfer);
}

template<class TransferFunction>
void Joint::TransferFirstHalf(TransferFunction& transfer, bool withAnchor, bool withAxis)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    if (withAnchor)
        transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis", 0x800);
}

template<class TransferFunction>
void Joint::TransferSecondHalf(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

template<class Desc, class Fill>
void Joint::CreateJointFrom(Desc& desc, Fill fill)
{
    if (m_Joint != nullptr && m_Joint->getState() == NX_JS_SIMULATING)
        ReadBack(*m_Joint, desc);
    fill(desc);
    if (!SetupJointDesc(desc, IsSlotSwapped()))
        return;
    if (m_Joint != nullptr)
        Load(*m_Joint, desc);
    else
        m_Joint = CreateKitJoint(desc);
}

template<class Desc, class Adjust>
void Joint::RefreshFrames(int parts, Adjust adjust)
{
    if (!IsActive() || m_Joint == nullptr)
        return;
    Desc desc;
    if (!ReadBack(*m_Joint, desc))
        return;
    adjust(desc);
    ComputeLocalFrames(desc, parts, IsSlotSwapped());
    Load(*m_Joint, desc);
}
