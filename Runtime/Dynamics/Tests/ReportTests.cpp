// What the kit reports during a step reaching game objects as messages after
// it: collisions told to both sides in pair order, triggers told to the
// trigger and to the other side's body, broken joints, and what scripts may
// not do meanwhile.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Misc/CloneObject.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

// Compared with the log as text, so it has to match the engine's message exactly.
const char* const kRefusal = "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.";

// The probes write to one static list shared by all objects, which is what lets these tests check
// the order of messages between objects.
class ReportTest : public PhysicsTest
{
protected:
    // Steps until some probe hears something (at most limit steps); the
    // events of that step.
    std::vector<PhysicsMessageProbe::Event> StepUntilHeard(int limit = 100)
    {
        for (int i = 0; i < limit; ++i)
        {
            Step();
            // Stops at the first step with events, so the result never mixes the messages of two
            // steps. Taking them also empties the list for the next check.
            if (!PhysicsMessageProbe::s_Events.empty())
                return PhysicsMessageProbe::Take();
        }
        // Records the failure without leaving the test, and the caller then gets an empty list.
        ADD_FAILURE() << "nothing was heard in " << limit << " steps";
        return {};
    }

    static Names NamesOf(const std::vector<PhysicsMessageProbe::Event>& events)
    {
        // Joins receiver and message, as in "Floor OnCollisionEnter", so one comparison covers who
        // was told, what and in which order.
        Names names;
        for (const PhysicsMessageProbe::Event& event : events)
            names.push_back(event.receiver + " " + event.message);
        return names;
    }
};

// Forwards the kit's trigger events to the manager's recorder after running
// a test's action, inside the kit's report phase.
class TriggerReportSpy : public NxUserTriggerReport
{
public:
    // The scene's current report is read in the initialiser list, before the body installs the
    // spy; the other way round the spy would forward to itself.
    TriggerReportSpy(NxScene& scene, std::function<void()> action)
        : m_Scene(scene), m_Inner(scene.getUserTriggerReport()), m_Action(std::move(action))
    {
        m_Scene.setUserTriggerReport(this);
    }
    // Puts the earlier report back, since the scene would otherwise keep a pointer to a dead spy.
    // The scene therefore has to outlive it.
    ~TriggerReportSpy() override { m_Scene.setUserTriggerReport(m_Inner); }
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override
    {
        if (m_Action)
        {
            // The action is swapped out before it runs, so it runs once, however many trigger
            // events follow, and a nested event finds none.
            std::function<void()> action;
            action.swap(m_Action);
            action();
        }
        // Forwarded after the action, so an action must leave these two shapes alive.
        m_Inner->onTrigger(triggerShape, otherShape, status);
    }

private:
    NxScene& m_Scene;
    NxUserTriggerReport* m_Inner;
    std::function<void()> m_Action;
};
} // namespace

TEST_F(ReportTest, AFallingBoxTellsBothSidesInPairOrderWithTheImpactVelocity)
{
    // The falling body's actor comes first, so it is side A of the pair.
    Quarn::GameObject& falling = MakeObject("Falling", Vector3f(0, 2, 0), { "Rigidbody", "BoxCollider" });
    Quarn::GameObject& floor = MakeObject("Floor", Vector3f(0, 0, 0), { "BoxCollider" });
    // With 2 the probe takes enter and exit but not stay, which keeps stay messages out of the
    // exact list below.
    AddProbe(falling, 2);
    AddProbe(floor);
    Rigidbody& body = Get<Rigidbody>(falling);

    Vector3f impact;
    std::vector<PhysicsMessageProbe::Event> events;
    for (int i = 0; i < 100 && events.empty(); ++i)
    {
        // Read before the step, so when the loop ends it holds the velocity with which the box
        // went into the touching step.
        impact = body.GetVelocity();
        Step();
        events = PhysicsMessageProbe::Take();
    }
    ASSERT_EQ(NamesOf(events), (Names{ "Falling OnCollisionEnter", "Floor OnCollisionEnter" }));
    // The faces meet once the centre has dropped from 2 to 1. A fall of 1 at 9.81 gives sqrt(2 *
    // 9.81), about 4.4, so -4 leaves room for the step size.
    ASSERT_LT(impact.y, -4.0f);
    for (int side = 0; side < 2; ++side)
    {
        // Both sides get the same pair with the same A and B; the receiver's side is what tells
        // the two records apart.
        const ContactRecord& record = events[side].record;
        SCOPED_TRACE(side);
        EXPECT_EQ(record.receiverSide, side);
        EXPECT_EQ(record.events, static_cast<UInt32>(NX_NOTIFY_ON_START_TOUCH));
        EXPECT_EQ(record.rigidbodyA, &body);
        EXPECT_EQ(record.rigidbodyB, nullptr) << "a static collider has no body";
        EXPECT_EQ(record.colliderA, &Get<BoxCollider>(falling));
        EXPECT_EQ(record.colliderB, &Get<BoxCollider>(floor));
        // A's velocity minus the floor's: the speed the box came in with, not
        // the rest the solver left it at.
        EXPECT_NEAR(record.relativeVelocity.y, impact.y, 1e-4f);
        EXPECT_GT(record.normalForce.y, 0.0f) << "the floor pushes the box up";
        // An empty contact list would let the loop below pass without checking anything.
        ASSERT_FALSE(events[side].contacts.empty());
        for (const ContactPointRecord& point : events[side].contacts)
        {
            EXPECT_EQ(point.colliderA, &Get<BoxCollider>(falling));
            EXPECT_EQ(point.colliderB, &Get<BoxCollider>(floor));
            EXPECT_NEAR(point.normal.y, 1.0f, 1e-3f) << "from the floor towards the box";
            EXPECT_NEAR(point.point.y, 0.5f, 0.05f) << "on the floor's top face";
        }
    }
    // Confirms that the reported velocity differs from the one after the step, so the check above
    // can tell the two apart.
    EXPECT_NEAR(body.GetVelocity().y, 0.0f, 0.1f) << "the solver stopped the box in that step";
}

TEST_F(ReportTest, StayIsToldEveryTouchingStepOnlyToThoseWhoHandleIt)
{
    struct Case
    {
        const char* name;
        UInt32 supported;
        Names whileTouching;   // the events of each of the next steps
    };
    // The floor's probe is the same in both cases, yet it is told of stay just when the box
    // handles it.
    const Case cases[] = {
        { "enter and exit handlers", 2, {} },
        { "a stay handler", 1, { "Box OnCollisionStay", "Floor OnCollisionStay" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The box's lower face starts at 0.7, a gap of 0.2 above the floor, so the touch begins
        // within a few steps.
        Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 1.2f, 0), { "Rigidbody", "BoxCollider" });
        Quarn::GameObject& floor = MakeObject("Floor", Vector3f(0, 0, 0), { "BoxCollider" });
        AddProbe(box, c.supported);
        AddProbe(floor);

        const Names entered = NamesOf(StepUntilHeard());
        EXPECT_EQ(entered.front(), "Box OnCollisionEnter");
        if (c.supported == 1)
        {
            // Both sides hear enter before either hears stay.
            EXPECT_EQ(entered, (Names{ "Box OnCollisionEnter", "Floor OnCollisionEnter", "Box OnCollisionStay", "Floor OnCollisionStay" }))
                << "a start of touch is a touch too";
        }
        for (int i = 0; i < 5; ++i)
        {
            Step();
            EXPECT_EQ(PhysicsMessageProbe::TakeNames(), c.whileTouching);
        }

        // Lifted off the floor: the touch ends.
        Get<Rigidbody>(box).SetPosition(Vector3f(0, 5, 0));
        // The jump itself tells nothing; the exit comes with the step that finds the pair apart.
        Step();
        EXPECT_EQ(PhysicsMessageProbe::TakeNames(), (Names{ "Box OnCollisionExit", "Floor OnCollisionExit" }));
        // Both objects go, so the next case starts from a fresh pair with no touch carried over.
        DestroyObjectImmediately(&box);
        DestroyObjectImmediately(&floor);
    }
}

TEST_F(ReportTest, ATriggerOnAChildOfABodyTellsItsOwnObjectAndTheOtherSidesBody)
{
    // A kinematic body holds a trigger on its child; a body whose box sits on
    // its own child falls through it.
    Quarn::GameObject& holder = MakeObject("Holder", Vector3f(0, 0, 0), { "Rigidbody" });
    // Kinematic, so gravity does not carry the trigger away from the faller.
    Get<Rigidbody>(holder).SetIsKinematic(true);
    Quarn::GameObject& sensor = MakeObject("Sensor", Vector3f(0, 0, 0), {}, &Get<Transform>(holder));
    std::string error;
    BoxCollider* trigger = static_cast<BoxCollider*>(AddComponentByName(sensor, "BoxCollider", error));
    ASSERT_NE(trigger, nullptr) << error;
    trigger->SetIsTrigger(true);
    Quarn::GameObject& faller = MakeObject("Faller", Vector3f(0, 1.5f, 0), { "Rigidbody" });
    Quarn::GameObject& shell = MakeObject("Shell", Vector3f(0, 0, 0), { "BoxCollider" }, &Get<Transform>(faller));
    // The shell's half height becomes 0.25, so it meets the trigger's top at 0.5 when the faller
    // reaches y 0.75, well below its start at 1.5.
    Get<Transform>(shell).SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // All four are probed so that the exact lists below also prove the silence of Holder and
    // Shell.
    for (Quarn::GameObject* gameObject : { &holder, &sensor, &faller, &shell })
        AddProbe(*gameObject);
    // The trigger belongs to the holder's body, yet the messages below go to Sensor, the object
    // that carries the trigger.
    ASSERT_EQ(trigger->GetRigidbody(), &Get<Rigidbody>(holder));

    const std::vector<PhysicsMessageProbe::Event> entered = StepUntilHeard();
    ASSERT_EQ(NamesOf(entered), (Names{ "Sensor OnTriggerEnter", "Faller OnTriggerEnter" }));
    EXPECT_EQ(entered[0].collider, &Get<BoxCollider>(shell)) << "the trigger hears of the other collider";
    EXPECT_EQ(entered[1].collider, trigger) << "the other side's body hears of the trigger";

    Step();
    EXPECT_EQ(PhysicsMessageProbe::TakeNames(), (Names{ "Sensor OnTriggerStay", "Faller OnTriggerStay" })) << "stay from the next step on";

    Names left;
    for (int i = 0; i < 100 && left.empty(); ++i)
    {
        Step();
        // Stay messages go on while the boxes overlap, so they are dropped and the loop runs until
        // something else is heard.
        for (const std::string& name : PhysicsMessageProbe::TakeNames())
            if (name.find("Stay") == std::string::npos)
                left.push_back(name);
    }
    EXPECT_EQ(left, (Names{ "Sensor OnTriggerExit", "Faller OnTriggerExit" }));
    EXPECT_LT(Get<Transform>(faller).GetPosition().y, -0.5f) << "a trigger stops nothing";
}

TEST_F(ReportTest, HandlersMayNotDestroyAtOnceButMayDestroyLater)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 1.2f, 0), { "Rigidbody", "BoxCollider" });
    Quarn::GameObject& floor = MakeObject("Floor", Vector3f(0, 0, 0), { "BoxCollider" });
    AddProbe(box, 2);
    // Kept because looking up the ID shows whether an object still exists without touching the
    // object.
    const int floorID = floor.GetInstanceID();
    LogRecorder log;
    // Only the box has a probe, so the handler runs once for the first touch, which is why the
    // refusal is counted as exactly one.
    PhysicsMessageProbe::s_OnEvent = [&](PhysicsMessageProbe&, const PhysicsMessageProbe::Event&) {
        DestroyObjectImmediately(&floor);
        DestroyObjectDelayed(&box, 0.0f);
    };
    StepUntilHeard();
    // The handler is static and captures this test's locals by reference, so it has to be cleared
    // before they go out of scope.
    PhysicsMessageProbe::s_OnEvent = nullptr;
    EXPECT_EQ(log.Count(kRefusal), 1);
    EXPECT_EQ(Object::IDToPointer(floorID), &floor) << "refused";
    EXPECT_FALSE(GetDisallowDestroyImmediate()) << "allowed again after the delivery";

    // The box can still be read here: the delayed destruction waits for the frame below, even with
    // a delay of zero.
    const int boxID = box.GetInstanceID();
    Frame(0.02);
    EXPECT_EQ(Object::IDToPointer(boxID), nullptr) << "the delayed destruction went ahead";
}

TEST_F(ReportTest, ABodyReleasedWhileItsPairIsQueuedIsToldAsNobody)
{
    // Resting lies on the floor, which hears every touching step. A trigger
    // event earlier in the same report phase destroys Resting outright, so
    // the kit tells its pair with the actor and shape marked as released.
    Quarn::GameObject& resting = MakeObject("Resting", Vector3f(0, 1.0f, 0), { "Rigidbody", "BoxCollider" });
    Quarn::GameObject& floor = MakeObject("Floor", Vector3f(0, 0, 0), { "BoxCollider" });
    // Both probes handle stay, so if Resting could still be told, its message would appear in the
    // list below.
    AddProbe(resting, 1);
    AddProbe(floor, 1);
    Step(10);
    // Proves that the pair is touching and reporting, and empties the list before the step that
    // matters.
    ASSERT_FALSE(PhysicsMessageProbe::TakeNames().empty());

    // Placed at x 10 to keep its events apart from the pair at the origin.
    Quarn::GameObject& sensor = MakeObject("Sensor", Vector3f(10, 0, 0), { "BoxCollider" });
    Get<BoxCollider>(sensor).SetIsTrigger(true);
    // Starts inside the sensor, so the very next step brings a trigger event, and without gravity
    // it stays there.
    Quarn::GameObject& visitor = MakeObject("Visitor", Vector3f(10, 0, 0), { "Rigidbody", "BoxCollider" });
    Get<Rigidbody>(visitor).SetUseGravity(false);
    const int restingID = resting.GetInstanceID();
    // Installed only now, so the action waits for the next step, when the resting pair is touching
    // as well.
    TriggerReportSpy spy(*GetMainPhysicsScene(), [&] { DestroyObjectImmediately(&resting); });
    Step();

    // Shows that the action ran and that destruction inside the kit's report phase is not refused,
    // unlike in a message handler.
    ASSERT_EQ(Object::IDToPointer(restingID), nullptr);
    const std::vector<PhysicsMessageProbe::Event> events = PhysicsMessageProbe::Take();
    ASSERT_EQ(NamesOf(events), (Names{ "Floor OnCollisionStay" })) << "the released side has no receiver";
    const ContactRecord& record = events[0].record;
    // The floor remains side B although side A is gone; the sides do not close up.
    EXPECT_EQ(record.receiverSide, 1);
    EXPECT_EQ(record.rigidbodyA, nullptr);
    EXPECT_EQ(record.colliderA, nullptr);
    EXPECT_EQ(record.colliderB, &Get<BoxCollider>(floor));
    ASSERT_FALSE(events[0].contacts.empty());
    for (const ContactPointRecord& point : events[0].contacts)
    {
        EXPECT_EQ(point.colliderA, nullptr);
        EXPECT_EQ(point.colliderB, &Get<BoxCollider>(floor));
    }
    EXPECT_EQ(record.relativeVelocity, Vector3f::zero);
}

TEST_F(ReportTest, ABrokenJointIsToldWithItsForceAndThenDestroyed)
{
    // The kit joint's user data is the joint component that owns it.
    Quarn::GameObject& weight = MakeObject("Weight", Vector3f(0, 5, 0), { "BoxCollider", "HingeJoint" });
    // The object was made with a collider and a joint only, so the body came with the joint.
    Get<Rigidbody>(weight).SetMass(3.0f);
    AddProbe(weight);
    HingeJoint& joint = Get<HingeJoint>(weight);
    joint.SetBreakForce(1.0f);
    // Makes the kit's joint again with the break force set; the count below shows that no earlier
    // one remains beside it.
    joint.CreateJoint();
    ASSERT_EQ(GetMainPhysicsScene()->getNbJoints(), 1u);
    const int jointID = joint.GetInstanceID();

    // The weight pulls with about 3 * 9.81 = 29 N against a limit of 1, so the joint gives way at
    // once.
    Step(2);
    const std::vector<PhysicsMessageProbe::Event> events = PhysicsMessageProbe::Take();
    ASSERT_EQ(NamesOf(events), (Names{ "Weight OnJointBreak" }));
    EXPECT_GT(events[0].force, 1.0f);
    // No frame has run since, so the step itself destroyed the component.
    EXPECT_EQ(Object::IDToPointer(jointID), nullptr) << "gone before the next frame";
    EXPECT_EQ(GetMainPhysicsScene()->getNbJoints(), 0u) << "the kit let go of it";
    EXPECT_NE(weight.QueryComponent<Rigidbody>(), nullptr);

    struct Case
    {
        const char* name;
        bool active;
        bool destroyed;
        Names heard;
    };
    // In both cases the joint is gone afterwards and nobody hears of it, but for different
    // reasons: the first is destroyed by the step, the second before it.
    const Case cases[] = {
        { "an inactive joint is destroyed unheard", false, false, {} },
        { "a destroyed joint is passed over", true, true, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& holder = MakeObject("Holder", Vector3f(20, 0, 0), { "HingeJoint" });
        AddProbe(holder);
        HingeJoint& hinge = Get<HingeJoint>(holder);
        const int id = hinge.GetInstanceID();
        if (!c.active)
            holder.Deactivate(kNormalDeactivate);
        if (c.destroyed)
            DestroyObjectImmediately(&hinge);
        // Queues a break by hand, with no force needed. The record holds an instance ID rather
        // than a pointer, so a joint destroyed in the meantime can be recognised.
        m_Physics->GetJointBreakRecords().push_back(JointBreakRecord{ 5.0f, id });
        Step();
        EXPECT_EQ(PhysicsMessageProbe::TakeNames(), c.heard);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        // The step has to consume the record, or the same break would be handled again in the next
        // one.
        EXPECT_TRUE(m_Physics->GetJointBreakRecords().empty());
        DestroyObjectImmediately(&holder);
    }
}
