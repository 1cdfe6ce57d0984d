/*
 * Gives physics tests a fresh engine state for each test and ways to drive and observe it. SetUp
 * registers the classes once, then resets the clock and the message log and installs new managers;
 * TearDown destroys the objects before the managers. Messages reach the probe's handlers, which
 * pass them through Record into one shared log that Take empties. Step runs the physics directly
 * without moving the clock, while Frame moves the clock and runs the whole player loop. The clock,
 * the log and the recorded messages are process-wide, so tests cannot overlap.
 */
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/Tests/HierarchyTestUtility.h"
#include "Runtime/Misc/Tests/PlacedGameObject.h"

namespace
{
// Seconds. Only Frame moves it on and only SetUp sets it back, so a test's timing does not depend
// on the machine.
double gRealClock = 0.0;

double VirtualRealClock()
{
    return gRealClock;
}

std::vector<std::string> gMessages;

// The log type is dropped, so errors, warnings and plain messages land in the same list.
void RecordMessage(const std::string& message, const std::string&, LogType)
{
    gMessages.push_back(message);
}

void EnsurePhysicsTestEngine()
{
    // Static, so the registration below is done once for the process and not for each test.
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterObjectClass<PhysicMaterial>();
        RegisterObjectClass<SphereCollider>();
        RegisterObjectClass<CapsuleCollider>();
        RegisterObjectClass<MeshCollider>();
        RegisterObjectClass<RaycastCollider>();
        RegisterObjectClass<WheelCollider>();
        RegisterObjectClass<FixedJoint>();
        RegisterObjectClass<SpringJoint>();
        RegisterObjectClass<CharacterJoint>();
        RegisterObjectClass<ConfigurableJoint>();
        // Hands over RegisterMessages as well, which connects the probe's handlers.
        RegisterObjectClass<PhysicsMessageProbe>(&PhysicsMessageProbe::RegisterMessages);
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
}
} // namespace

// ---- PhysicsMessageProbe ----

std::vector<PhysicsMessageProbe::Event> PhysicsMessageProbe::s_Events;
std::function<void(PhysicsMessageProbe&, const PhysicsMessageProbe::Event&)> PhysicsMessageProbe::s_OnEvent;

IMPLEMENT_OBJECT_CLASS(PhysicsMessageProbe)

void PhysicsMessageProbe::RegisterMessages()
{
    REGISTER_MESSAGE(PhysicsMessageProbe, kTriggerEnter, TriggerEnter, Collider*);
    REGISTER_MESSAGE(PhysicsMessageProbe, kTriggerStay, TriggerStay, Collider*);
    REGISTER_MESSAGE(PhysicsMessageProbe, kTriggerExit, TriggerExit, Collider*);
    REGISTER_MESSAGE(PhysicsMessageProbe, kJointBreak, JointBreak, float);
    // The collision record and the controller's hit are no engine objects.
    const MessagePtr collision = [](Object* receiver, int messageIndex, MessageData& data) {
        const ContactRecord& record = *data.GetData<ContactRecord*>();
        // The name is looked up from the index, which lets one handler serve all three collision
        // messages. The receiver stays empty until Record fills it in.
        Event event{ "", GetMessageHandler().GetMessageName(messageIndex), nullptr, record };
        // The event gets its own vector of points, so a test can read them after the message is
        // over.
        event.contacts.assign(record.Contacts().begin(), record.Contacts().end());
        static_cast<PhysicsMessageProbe*>(receiver)->Record(event);
    };
    for (const MessageIdentifier* message : { &kCollisionEnter, &kCollisionStay, &kCollisionExit })
        Quarn::GameObject::RegisterMessageHandler(GetClassIDStatic(), *message, collision, kMessageDataCollision);
    Quarn::GameObject::RegisterMessageHandler(GetClassIDStatic(), kControllerColliderHit, [](Object* receiver, int, MessageData&) {
        static_cast<PhysicsMessageProbe*>(receiver)->Record(Event{ "", "OnControllerColliderHit" });
    }, kMessageDataControllerHit);
    REGISTER_MESSAGE(PhysicsMessageProbe, kTransformChanged, TransformChanged, int);
}

std::vector<PhysicsMessageProbe::Event> PhysicsMessageProbe::Take()
{
    std::vector<Event> events;
    // The swap empties the log without copying, so a second call returns only what came in
    // between.
    events.swap(s_Events);
    return events;
}

std::vector<std::string> PhysicsMessageProbe::TakeNames()
{
    std::vector<std::string> names;
    // Goes through Take and so empties the log too; a test that needs colliders or forces must
    // call Take instead.
    for (const Event& event : Take())
        names.push_back(event.receiver + " " + event.message);
    return names;
}

void PhysicsMessageProbe::SetSupported(UInt32 mask)
{
    // Stored before the update, because GetSupportedMessages answers from this member.
    m_Supported = mask;
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateSupportedMessages();
}

void PhysicsMessageProbe::Record(Event event)
{
    event.receiver = GetName();
    // Written down before the hook runs, which gets a reference into the log. That reference holds
    // only until the log grows, so a hook that causes further messages must copy what it needs
    // first.
    s_Events.push_back(event);
    if (s_OnEvent)
        s_OnEvent(*this, s_Events.back());
}

void PhysicsMessageProbe::TriggerEnter(Collider* other)
{
    Record(Event{ "", "OnTriggerEnter", other });
}

void PhysicsMessageProbe::TriggerStay(Collider* other)
{
    Record(Event{ "", "OnTriggerStay", other });
}

void PhysicsMessageProbe::TriggerExit(Collider* other)
{
    Record(Event{ "", "OnTriggerExit", other });
}

void PhysicsMessageProbe::JointBreak(float force)
{
    // The empty values stand for the collider, the record and the contacts, since force is the
    // sixth member.
    Record(Event{ "", "OnJointBreak", nullptr, ContactRecord(), {}, force });
}

void PhysicsMessageProbe::TransformChanged(int mask)
{
    if (m_RecordTransformChanges)
        Record(Event{ "", "OnTransformChanged", nullptr, ContactRecord(), {}, 0.0f, mask });
}

LogRecorder::LogRecorder()
{
    // Clears on construction, not destruction. All recorders share this list and the one callback,
    // so only one should live at a time.
    gMessages.clear();
    SetLogCallback(&RecordMessage, false);
}

LogRecorder::~LogRecorder()
{
    SetLogCallback(nullptr, false);
}

const std::vector<std::string>& LogRecorder::Messages() const
{
    return gMessages;
}

int LogRecorder::Count(const std::string& text) const
{
    int count = 0;
    // Counts messages, not occurrences: "a a" counts once for "a". An empty text matches every
    // message.
    for (const std::string& message : gMessages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

PhysicsManager& InstallPhysicsManager()
{
    return InstallTestManager<PhysicsManager>(kPhysicsManager);
}

void PhysicsTest::SetUp()
{
    EnsurePhysicsTestEngine();
    PhysicsMessageProbe::s_Events.clear();
    // Drops a hook left by an earlier test, which may refer to that test's local variables.
    PhysicsMessageProbe::s_OnEvent = nullptr;
    ResetPlayerLoopForTests();
    gRealClock = 0.0;
    m_Time = &InstallTestManager<TimeManager>(kTimeManager);
    m_Time->SetRealClock(&VirtualRealClock);
    m_Time->SetFixedDeltaTime(kTestFixedDeltaTime);
    m_Time->SetMaximumTimestep(1.0f);
    // Comes after the clock is zeroed and installed, so that time starts from the virtual 0.
    m_Time->ResetTime();
    m_Physics = &InstallPhysicsManager();
    // For destruction that waits for the end of the frame.
    InstallTestManager<DelayedCallManager>(kDelayedCallManager);
}

void PhysicsTest::TearDown()
{
    // Must come before the managers go, so that the actor count below shows whether each body and
    // collider gave up its actor.
    DestroyAllGameObjectHierarchies();
    if (NxScene* scene = GetMainPhysicsScene())
    {
        EXPECT_EQ(scene->getNbActors(), 0u) << "an actor outlived its body or collider";
    }
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerTable().managers[slot])
            DeleteObjectLowLevel(manager);
    }
}

Quarn::GameObject& PhysicsTest::MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                                           Transform* parent)
{
    return MakePlacedGameObject(name, position, components, parent);
}

PhysicsMessageProbe& PhysicsTest::AddProbe(Quarn::GameObject& gameObject, UInt32 supported)
{
    std::string error;
    PhysicsMessageProbe* probe = static_cast<PhysicsMessageProbe*>(AddComponentByName(gameObject, "PhysicsMessageProbe", error));
    EXPECT_NE(probe, nullptr) << error;
    probe->SetSupported(supported);
    return *probe;
}

void PhysicsTest::SetRaycastsHitTriggers(bool hit)
{
    // The switch is the byte after the gravity, the material reference, five
    // floats and the solver iterations.
    std::vector<UInt8> settings = WriteObjectBytes(*m_Physics);
    // 12 bytes of gravity + 8 of reference + 5 * 4 of floats + 4 of iterations = 44. A field added
    // or widened before the switch moves this index.
    settings[44] = hit ? 1 : 0;
    ASSERT_TRUE(ReadObjectBytes(*m_Physics, settings));
    ASSERT_EQ(m_Physics->GetRaycastsHitTriggers(), hit);
}

void PhysicsTest::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Runs first so that a constant force acts in the same step.
        GetFixedBehaviourManager().Update();
        m_Physics->FixedStep();
    }
}

float PhysicsTest::MeasuredPeriod(const std::function<float()>& offset, int maxSteps)
{
    std::vector<float> crossings;
    float previous = offset();
    for (int i = 1; i <= maxSteps && crossings.size() < 5; ++i)
    {
        Step();
        const float now = offset();
        // Zero counts as not positive. The signs differ here, so the division is never by zero.
        // With i = 10, previous = 0.3 and now = -0.1, the change lies at 9 + 0.3 / 0.4 = 9.75
        // steps, or 0.195 s.
        if ((previous > 0) != (now > 0))
            crossings.push_back((static_cast<float>(i - 1) + previous / (previous - now)) * kTestFixedDeltaTime);
        previous = now;
    }
    // Five changes enclose four half periods, hence the division by 2.
    return crossings.size() == 5 ? (crossings[4] - crossings[0]) / 2.0f : -1.0f;
}

void PhysicsTest::Frame(double seconds)
{
    // The clock moves before the loop runs, so this frame already sees the elapsed time.
    gRealClock += seconds;
    PlayerLoop(true, false);
}
