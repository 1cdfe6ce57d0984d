// Contact, trigger and sleep reports: which events come in which step, what they
// carry, and what happens when actors go away while they are delivered.
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

namespace kittest::ReportTests
{

namespace
{

// Records what the scene reports during each step and compares it with the events worked out
// beforehand. ReportTest installs the contact and trigger recorders after the base has made the
// scene; the sleep recorder is set by the one test that needs it. stepCounted raises the
// recorders' step counters and then runs a step, in which the callbacks store their events under
// that number. Contact events arrive just for group pairs whose flags ask for them, so those tests
// set the flags before stepping. The recorders copy the values they need, since a report's data is
// meant for the duration of the callback.
struct ContactEvent
{
    int step;
    NxActor* actors[2];
    NxU32 events;
    NxVec3 normalForce;
    int points;
    NxVec3 normal;
    bool deleted[2];
};

class ContactRecorder : public NxUserContactReport
{
public:
    void onContactNotify(NxContactPair& pair, NxU32 events) override
    {
        ContactEvent e{step, {pair.actors[0], pair.actors[1]}, events, pair.sumNormalForce, 0, NxVec3(), {pair.isDeletedActor[0], pair.isDeletedActor[1]}};
        // The iterator goes from pair to patch to point, and each level must be advanced before
        // the next is read. points sums over all patches, while normal keeps that of the last one.
        NxContactStreamIterator i(pair.stream);
        while (i.goNextPair())
            while (i.goNextPatch()) {
                e.normal = i.getPatchNormal();
                while (i.goNextPoint())
                    ++e.points;
            }
        received.push_back(e);
        // Runs after the event is stored, so the first event still shows the actor as present. The
        // size check makes the release happen once, though later reports pass here too.
        if (releaseOnFirst && received.size() == 1)
            pair.actors[0]->getScene().releaseActor(*releaseOnFirst);
    }

    int step = 0;
    std::vector<ContactEvent> received;
    NxActor* releaseOnFirst = nullptr;
};

struct TriggerEvent
{
    int step;
    NxShape* trigger;
    NxShape* other;
    NxTriggerFlag status;
};

class TriggerRecorder : public NxUserTriggerReport
{
public:
    void onTrigger(NxShape& trigger, NxShape& other, NxTriggerFlag status) override { received.push_back({step, &trigger, &other, status}); }

    int step = 0;
    std::vector<TriggerEvent> received;
};

class SleepRecorder : public NxUserNotify
{
public:
    bool onJointBreak(NxReal, NxJoint&) override { return true; }
    // One call may carry several actors, so the whole array is appended.
    void onWake(NxActor** actors, NxU32 count) override { woken.insert(woken.end(), actors, actors + count); }
    void onSleep(NxActor** actors, NxU32 count) override { slept.insert(slept.end(), actors, actors + count); }

    std::vector<NxActor*> woken, slept;
};

class ReportTest : public KitTest
{
protected:
    void SetUp() override
    {
        // Must come first: the scene that takes the reports is created there.
        KitTest::SetUp();
        scene->setUserContactReport(&contacts);
        scene->setUserTriggerReport(&triggers);
    }

    void stepCounted(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // Raised before the step because the callbacks arrive inside it; the first step is
            // therefore number 1.
            ++contacts.step;
            ++triggers.step;
            step();
        }
    }

    // A dynamic box that cannot move, for other bodies to touch.
    NxActor* anchoredBox(const NxVec3& where, NxActorGroup group)
    {
        // Given a mass so that it is dynamic: the kinematic mover would get no contacts with a
        // static actor.
        NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(where), 100);
        body->raiseBodyFlag(NX_BF_FROZEN);
        body->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        body->setGroup(group);
        return body;
    }

    ContactRecorder contacts;
    TriggerRecorder triggers;
};

TEST_F(ReportTest, ContactStartStayAndEndComeInTheirSteps)
{
    struct Case
    {
        const char* name;
        NxU32 pairFlags;
        // Events expected in steps 1..7; the mover touches in steps 3 to 5.
        NxU32 expected[7];
    };
    const NxU32 start = NX_NOTIFY_ON_START_TOUCH, end = NX_NOTIFY_ON_END_TOUCH, touch = NX_NOTIFY_ON_TOUCH;
    const Case cases[] = {
        {"start, touch and end", start | end | touch, {0, 0, start | touch, touch, touch, end, 0}},
        {"start and end only", start | end, {0, 0, start, 0, 0, end, 0}},
        {"nothing asked", 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    // Both boxes have half extent 0.5, so they touch when the centres are less than 1 apart: 0.9
    // overlaps by 0.1, 1.5 leaves a gap of 0.5. Each target takes effect in its own step, so the
    // third entry gives the start in step 3 and the sixth the end in step 6.
    const float moverX[7] = {2, 1.5f, 0.9f, 0.9f, 0.9f, 2, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new world, so no touch carries over. The recorders belong to the
        // fixture and survive this, hence the clearing by hand.
        TearDown();
        SetUp();
        contacts.received.clear();
        contacts.step = 0;
        NxActor* still = anchoredBox(NxVec3(0, 0, 0), 1);
        NxActor* mover = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(3, 0, 0)), 1, true);
        mover->setGroup(2);
        scene->setActorGroupPairFlags(1, 2, c.pairFlags);
        // Read with the groups swapped, as the flags belong to the pair whatever its order.
        EXPECT_EQ(scene->getActorGroupPairFlags(2, 1), c.pairFlags);
        for (int s = 0; s < 7; ++s) {
            mover->moveGlobalPosition(NxVec3(moverX[s], 0, 0));
            stepCounted();
        }
        std::vector<std::pair<int, NxU32>> got, want;
        for (const ContactEvent& e : contacts.received)
            got.emplace_back(e.step, e.events);
        // Steps without events are left out, since they bring no report at all; s + 1 matches the
        // counter, which starts at 1.
        for (int s = 0; s < 7; ++s)
            if (c.expected[s])
                want.emplace_back(s + 1, c.expected[s]);
        EXPECT_EQ(got, want);
        for (const ContactEvent& e : contacts.received) {
            // Actors in creation order; the patch normal points from the second to the first.
            EXPECT_EQ(e.actors[0], still);
            EXPECT_EQ(e.actors[1], mover);
            // The end event comes when the boxes are apart and has no contact points to check.
            if (e.events & touch) {
                EXPECT_GT(e.points, 0);
                EXPECT_NEAR(e.normal.x, -1, 1e-3f);
            }
        }
    }
}

TEST_F(ReportTest, RestingBodyKeepsTouchingWithItsWeightAsNormalForce)
{
    NxActor* floor = ground();
    // The bottom starts exactly on the floor's surface, so the touch begins in step 1 and 30 steps
    // give 30 reports.
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 2);
    floor->setGroup(1);
    block->setGroup(2);
    scene->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
    stepCounted(30);
    ASSERT_EQ(contacts.received.size(), 30u);
    EXPECT_EQ(contacts.received.front().events, NxU32(NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH));
    for (size_t i = 1; i < contacts.received.size(); ++i)
        EXPECT_EQ(contacts.received[i].events, NxU32(NX_NOTIFY_ON_TOUCH));
    // The floor (first) carries the block: the force on the floor is the weight, downwards.
    const ContactEvent& last = contacts.received.back();
    EXPECT_EQ(last.actors[0], floor);
    // The weight is 2 * -9.81 = -19.62, with 5 percent allowed; the minus before kGravity makes
    // the tolerance positive.
    EXPECT_NEAR(last.normalForce.y, 2 * kGravity, 0.05f * 2 * -kGravity);
    EXPECT_NEAR(last.normal.y, -1, 1e-3f);
}

TEST_F(ReportTest, TriggerEnterStayAndLeaveFollowTheFallAndDoNotStopIt)
{
    // Trigger spans y 4.5 .. 5.5; the ball (radius 0.5) overlaps it while 4 < y < 6.
    NxBoxShapeDesc zone;
    zone.dimensions.set(1, 0.5f, 1);
    zone.shapeFlags = NX_TRIGGER_ENABLE;
    NxActor* trigger = actor(zone, pose(NxVec3(0, 5, 0)), 0);
    NxActor* ball = sphere(0.5f, pose(NxVec3(0, 10, 0)), 1);
    const float dt = 0.02f;
    // The solver updates the velocity first and then moves with it, so step k drops g * dt * dt *
    // k and n steps add up to n * (n + 1) / 2 such parts of 0.003924. After 45 steps the ball is
    // at 5.939.
    auto heightAfter = [&](int n) { return 10 + kGravity * dt * dt * n * (n + 1) / 2; };
    // Reports describe the collision phase of a step, which sees the pose the step starts from.
    int enter = 1, leave = 1;
    // Hence the enter - 1: the pose after 45 steps is the first below 6, and step 46 reports it.
    // Likewise the pose after 55 steps, 3.957, gives the leave in step 56.
    while (heightAfter(enter - 1) >= 6)
        ++enter;
    while (heightAfter(leave - 1) > 4)
        ++leave;
    // The two further steps would show any report that came after the leave.
    stepCounted(leave + 2);

    ASSERT_FALSE(triggers.received.empty());
    EXPECT_EQ(triggers.received.front().step, enter);
    EXPECT_EQ(triggers.received.front().status, NX_TRIGGER_STATUS_ENTER);
    EXPECT_EQ(triggers.received.front().trigger, trigger->getShapes()[0]);
    EXPECT_EQ(triggers.received.front().other, ball->getShapes()[0]);
    EXPECT_EQ(triggers.received.back().step, leave);
    EXPECT_EQ(triggers.received.back().status, NX_TRIGGER_STATUS_LEAVE);
    // One enter, one leave and a stay for each step between: 56 - 46 + 1 = 11.
    EXPECT_EQ(int(triggers.received.size()), leave - enter + 1);
    for (size_t i = 1; i + 1 < triggers.received.size(); ++i)
        EXPECT_EQ(triggers.received[i].status, NX_TRIGGER_STATUS_STAY);
    // Still on the free fall curve, so the trigger has not slowed the ball.
    EXPECT_NEAR(ball->getGlobalPosition().y, heightAfter(leave + 2), 1e-3f);
    EXPECT_TRUE(contacts.received.empty());
}

TEST_F(ReportTest, BodyAsleepInsideATriggerStaysInside)
{
    ground();
    NxBoxShapeDesc zone;
    zone.dimensions.set(2, 2, 2);
    zone.shapeFlags = NX_TRIGGER_ENABLE;
    actor(zone, pose(NxVec3(0, 2, 0)), 0);
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    // 100 steps are 2 seconds, long enough for the resting block to fall asleep inside the zone.
    stepCounted(100);
    EXPECT_TRUE(block->isSleeping());
    ASSERT_FALSE(triggers.received.empty());
    EXPECT_EQ(triggers.received.front().status, NX_TRIGGER_STATUS_ENTER);
    for (const TriggerEvent& e : triggers.received)
        EXPECT_NE(e.status, NX_TRIGGER_STATUS_LEAVE);
}

TEST_F(ReportTest, TriggerReportsOnlyTheEventsItsFlagsAskFor)
{
    NxBoxShapeDesc zone;
    zone.dimensions.set(1, 0.5f, 1);
    zone.shapeFlags = NX_TRIGGER_ON_LEAVE;
    actor(zone, pose(NxVec3(0, 5, 0)), 0);
    sphere(0.5f, pose(NxVec3(0, 7, 0)), 1);
    // The ball has to fall from 7 to 4 to be out, which takes 39 steps, so 60 leave room. It
    // enters and stays on the way, but those events were not asked for.
    stepCounted(60);
    ASSERT_EQ(triggers.received.size(), 1u);
    EXPECT_EQ(triggers.received[0].status, NX_TRIGGER_STATUS_LEAVE);
}

TEST_F(ReportTest, ActorReleasedDuringTheReportsIsMarkedForTheRest)
{
    NxActor* floor = ground();
    NxActor* a = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(-2, 0.5f, 0)), 1);
    NxActor* b = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(2, 0.5f, 0)), 1);
    // All three actors are in the default group 0, so this pair covers both contacts with the
    // floor. The boxes stand 4 apart and do not touch each other.
    scene->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_TOUCH);
    contacts.releaseOnFirst = floor;
    stepCounted();
    ASSERT_EQ(contacts.received.size(), 2u);
    EXPECT_FALSE(contacts.received[0].deleted[0]);
    // The release does not drop the second report; it comes with the floor, created first and so
    // at index 0, marked as deleted.
    EXPECT_TRUE(contacts.received[1].deleted[0]);
    EXPECT_EQ(scene->getNbActors(), 2u);
    // Without the floor both fall.
    stepCounted(10);
    // Ten steps of free fall drop 55 * 0.003924 = 0.216, from 0.5 to about 0.28.
    EXPECT_LT(a->getGlobalPosition().y, 0.4f);
    EXPECT_LT(b->getGlobalPosition().y, 0.4f);
}

TEST_F(ReportTest, SleepAndWakeAreNotified)
{
    SleepRecorder notify;
    scene->setUserNotify(&notify);
    ground();
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    stepCounted(100);
    ASSERT_EQ(notify.slept.size(), 1u);
    EXPECT_EQ(notify.slept[0], block);
    // An impulse of 10 on mass 1 gives 10 units of speed upwards; the wake is reported in the step
    // that follows.
    block->addForce(NxVec3(0, 10, 0), NX_IMPULSE);
    stepCounted();
    // The count covers the whole test, so it also shows that creating the block was not reported
    // as a wake.
    ASSERT_EQ(notify.woken.size(), 1u);
    EXPECT_EQ(notify.woken[0], block);
}

}  // namespace
} // namespace kittest::ReportTests
