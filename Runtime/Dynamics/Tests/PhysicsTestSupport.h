#pragma once

// The engine classes as the start-up registers them (physic materials and
// the collider kinds beyond the box and the fixed, spring, character and configurable joints too, which the start-up leaves out), a time manager on a virtual clock with a
// fixed step of 0.02 s, a physics manager and a delayed-call manager in their
// table slots, a probe that writes down the physics messages it hears, game
// objects built through the engine's component rules, and a log recorder.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class TimeManager;

// Hears every physics message its game object gets and writes it down, in
// the order they came, into one log shared by all probes. Its supported
// messages (which pick the contact-report group) are settable.
class PhysicsMessageProbe : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(PhysicsMessageProbe, Quarn::Component, 194)
public:
    struct Event
    {
        std::string receiver;       // the game object's name
        std::string message;        // "OnCollisionEnter", ...
        Collider* collider = nullptr;  // the trigger messages' parameter
        ContactRecord record {};    // a copy of the collision parameter, receiver side included
        std::vector<ContactPointRecord> contacts {};  // and of its points
        float force = 0.0f;         // "OnJointBreak"
        int transformChange = 0;    // "OnTransformChanged"
    };
    static std::vector<Event> s_Events;
    // Runs in every handler after the event is written down.
    static std::function<void(PhysicsMessageProbe&, const Event&)> s_OnEvent;
    // Takes and clears the log.
    static std::vector<Event> Take();
    // Names and messages only: "<receiver> <message>".
    static std::vector<std::string> TakeNames();

    PhysicsMessageProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    UInt32 GetSupportedMessages() override { return m_Supported; }
    // Bit value 1 "OnCollisionStay", 2 "OnCollisionEnter" or "OnCollisionExit".
    void SetSupported(UInt32 mask);
    // Whether "OnTransformChanged" is written down (off by default: noisy).
    bool m_RecordTransformChanges = false;

    static void RegisterMessages();

protected:
    ~PhysicsMessageProbe() override = default;

private:
    void Record(Event event);
    void TriggerEnter(Collider* other);
    void TriggerStay(Collider* other);
    void TriggerExit(Collider* other);
    void JointBreak(float force);
    void TransformChanged(int mask);

    UInt32 m_Supported = 0;
};

const float kTestFixedDeltaTime = 0.02f;
const float kGravity = 9.81f;

// Records every logged message while it lives.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    const std::vector<std::string>& Messages() const;
    // How many recorded messages contain text.
    int Count(const std::string& text) const;
};

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Destroys every game object, then the managers; the main scene must be
    // empty again.
    void TearDown() override;

    // A new active game object with a Transform at position (under parent,
    // keeping the local values, when given), then the named components.
    Quarn::GameObject& MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                                  Transform* parent = nullptr);
    // A probe on gameObject with the supported messages mask.
    PhysicsMessageProbe& AddProbe(Quarn::GameObject& gameObject, UInt32 supported = 0);
    template<class T>
    T& Get(Quarn::GameObject& gameObject)
    {
        T* component = gameObject.QueryComponent<T>();
        EXPECT_NE(component, nullptr) << gameObject.GetName();
        return *component;
    }
    // The stored switch, read into the manager as data would set it.
    void SetRaycastsHitTriggers(bool hit);
    // The fixed behaviours (constant forces), then one physics step, as the loop runs them.
    void Step(int count = 1);
    // One player-loop frame after the virtual clock moved on by seconds.
    void Frame(double seconds);
    // Steps until offset() has changed sign five times (at most maxSteps):
    // the mean period from the first change to the fifth (two whole
    // periods), each change placed within its step by linear interpolation;
    // -1 when fewer than five came.
    float MeasuredPeriod(const std::function<float()>& offset, int maxSteps);

    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
};

// Each component within tolerance, the failure naming what.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what);

// Installs a new physics manager in its slot (defaults, awoken).
PhysicsManager& InstallPhysicsManager();

// Free fall from rest after n fixed steps of dt, as a semi-implicit Euler
// integration takes it: the distance fallen.
inline float SemiImplicitDistance(float acceleration, float dt, int n)
{
    return acceleration * dt * dt * static_cast<float>(n * (n + 1)) * 0.5f;
}
