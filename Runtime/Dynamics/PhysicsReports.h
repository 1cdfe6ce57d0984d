#pragma once

// What the physics kit reports during a step (contacts, triggers, broken
// joints) and the three adapters through which it reports it. The kit calls
// the adapters inside the main scene's simulate/fetchResults; they only append
// records to vectors that the physics manager owns, and the manager turns the
// records into messages after the step, once the poses are written back, so
// that no script runs inside a kit callback.
//
// A side of a contact pair that the kit reports as released during its
// reports is recorded as null (body, first collider and the colliders of its
// points): nothing of a released actor or shape is read, and delivery passes
// over a side without receiver.
//
// Main thread only (the kit calls back on the thread that steps it).

#include "External/PhysicsKit/NxScene.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <span>
#include <vector>

class Collider;
class Rigidbody;

// One trigger event: status is the kit's flag (1 enter, 2 leave, 4 stay).
struct TriggerRecord
{
    UInt32 status = 0;
    Collider* triggerCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// One contact point of a contact pair; a collider is null when the kit marks
// its shape as released during the reports.
struct ContactPointRecord
{
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point;
    Vector3f normal;
};

typedef std::vector<ContactPointRecord> ContactPoints;

// One touching pair of actors. A rigid body is null for the static actor of a
// collider without one.
struct ContactRecord
{
    UInt32 events = 0;          // the kit's pair events: 2 start, 4 end, 8 touch
    SInt32 receiverSide = 0;    // 0 while side A is told, 1 while side B is
    Rigidbody* rigidbodyA = nullptr;
    Rigidbody* rigidbodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f normalForce;
    Vector3f frictionForce;
    Vector3f relativeVelocity;  // A's velocity minus B's
    // The pair's contact points: a run of the step's point storage, which
    // the physics manager keeps (and empties with the records), so that a
    // steady step allocates nothing.
    const ContactPoints* pointStorage = nullptr;
    UInt32 firstContact = 0;
    UInt32 contactCount = 0;

    std::span<const ContactPointRecord> Contacts() const
    {
        if (pointStorage == nullptr || contactCount == 0)
            return {};
        return std::span<const ContactPointRecord>(pointStorage->data() + firstContact, contactCount);
    }
};

// One joint that broke: the force that broke it and the engine joint's ID.
struct JointBreakRecord
{
    float breakingForce = 0.0f;
    SInt32 jointInstanceID = 0;
};

typedef std::vector<TriggerRecord> TriggerRecords;
typedef std::vector<ContactRecord> ContactRecords;
typedef std::vector<JointBreakRecord> JointBreakRecords;

class ContactMessage : public NxUserContactReport
{
public:
    ContactMessage(ContactRecords& records, ContactPoints& points) : m_Records(records), m_Points(points) {}
    ~ContactMessage() override = default;
    void onContactNotify(NxContactPair& pair, NxU32 events) override { OnContactNotify(pair, events); }
    void OnContactNotify(NxContactPair& pair, NxU32 events);
    ContactRecords& GetRecords() const { return m_Records; }

private:
    ContactRecords& m_Records;
    ContactPoints& m_Points;
};

class TriggerMessage : public NxUserTriggerReport
{
public:
    explicit TriggerMessage(TriggerRecords& records) : m_Records(records) {}
    ~TriggerMessage() override = default;
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override { OnTrigger(triggerShape, otherShape, status); }
    void OnTrigger(NxShape& triggerShape, NxShape& otherShape, UInt32 status);
    TriggerRecords& GetRecords() const { return m_Records; }

private:
    TriggerRecords& m_Records;
};

class BrokenJointMessage : public NxUserNotify
{
public:
    explicit BrokenJointMessage(JointBreakRecords& records) : m_Records(records) {}
    ~BrokenJointMessage() override = default;
    // True: the kit releases the joint right after the call.
    bool onJointBreak(NxReal breakingForce, NxJoint& joint) override { return OnJointBreak(breakingForce, joint); }
    void onWake(NxActor**, NxU32) override {}
    void onSleep(NxActor**, NxU32) override {}
    bool OnJointBreak(float breakingForce, NxJoint& joint);
    JointBreakRecords& GetRecords() const { return m_Records; }

private:
    JointBreakRecords& m_Records;
};
