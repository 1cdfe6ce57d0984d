// The SDK and the kit's bookkeeping: versions, parameters, the caller's allocator,
// materials, masses of several shapes, shapes changed while alive, filtering inside
// compounds, moving a body between scenes, and wheels.
#include <algorithm>
#include <map>
#include <vector>

#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

namespace kittest::SdkTests
{

namespace
{

// These tests run the SDK through its public calls and check returned values, reports sent to the
// output stream, and body states after stepping. Those that need only an SDK create and release
// their own, while the rest use the scene and SDK of the KitTest fixture. The allocator here keeps
// a ledger for the leak test: each block it hands out is entered in a map and struck out when
// freed, so an empty map at the end means everything came back. Physical tests set up a small
// scene, step it until it settles or something happens, and compare the result with a value worked
// out by hand.
class CountingAllocator : public NxUserAllocator
{
public:
    void* mallocDEBUG(size_t size, const char*, int) override { return take(size); }
    void* mallocDEBUG(size_t size, const char*, int, const char*, NxMemoryType) override { return take(size); }
    void* malloc(size_t size) override { return take(size); }
    void* malloc(size_t size, NxMemoryType) override { return take(size); }
    void* realloc(void* memory, size_t size) override
    {
        void* moved = std::realloc(memory, size);
        // A failed realloc returns null and leaves the old block allocated, so its entry stays as
        // it was.
        if (memory && moved) {
            // Erase comes before insert because a block may be resized in place: moved then equals
            // memory, and the opposite order would strike out a block that is still live.
            live.erase(memory);
            live[moved] = size;
        }
        return moved;
    }
    void free(void* memory) override
    {
        if (memory)
            live.erase(memory);
        // The std:: prefix matters: a plain free here would find this member function and recurse
        // without end.
        std::free(memory);
    }

    size_t taken = 0;
    std::map<void*, size_t> live;

private:
    void* take(size_t size)
    {
        void* memory = std::malloc(size);
        // Counts allocations over the allocator's whole life and never goes down, unlike the map.
        // Resizing a block does not add to it.
        ++taken;
        live[memory] = size;
        return memory;
    }
};

TEST(SdkTest, VersionsOfAnotherMajorOrMinorAreRefused)
{
    RecordingOutput output;
    NxSDKCreateError error = NXCE_NO_ERROR;
    // The refused number and the accepted one below differ in their second byte, 07 against 08.
    // The accepted one also has nonzero low bytes, which do not stand in its way.
    EXPECT_EQ(NxCreatePhysicsSDK(0x02070000, nullptr, &output, NxPhysicsSDKDesc(), &error), nullptr);
    EXPECT_EQ(error, NXCE_WRONG_VERSION);
    EXPECT_EQ(output.codes.size(), 1u);
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(0x02080301, nullptr, &output, NxPhysicsSDKDesc(), &error);
    ASSERT_NE(sdk, nullptr);
    // The variable still held NXCE_WRONG_VERSION from the refused call, so this also shows that
    // success overwrites an earlier error.
    EXPECT_EQ(error, NXCE_NO_ERROR);
    sdk->release();
}

TEST(SdkTest, EveryObjectTakenFromTheAllocatorIsGivenBack)
{
    // Declared before the SDK and alive until the end of the test, since sdk->release() still
    // gives blocks back through it.
    CountingAllocator allocator;
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator);
    ASSERT_NE(sdk, nullptr);
    NxSceneDesc sceneDesc;
    NxScene* scene = sdk->createScene(sceneDesc);
    NxBoxShapeDesc shape;
    shape.dimensions.set(1, 1, 1);
    NxBodyDesc body;
    body.mass = 1;
    NxActorDesc desc;
    desc.shapes.push_back(&shape);
    desc.body = &body;
    NxActor* actor = scene->createActor(desc);
    NxRevoluteJointDesc joint;
    joint.actor[0] = actor;
    scene->createJoint(joint);
    scene->createMaterial(NxMaterialDesc());
    NxControllerManager* manager = NxCreateControllerManager(&allocator);
    NxCapsuleControllerDesc controller;
    controller.radius = 0.5f;
    controller.height = 1;
    controller.position.set(5, 5, 5);
    manager->createController(scene, controller);
    // Without this the final check would prove nothing: an SDK that ignored the allocator would
    // leave the map empty too.
    EXPECT_GE(allocator.taken, 8u);
    // The manager goes first, while the scene its controller was created in still exists. The
    // actor, joint, material and scene are not released one by one, so releasing the SDK has to
    // free them.
    NxReleaseControllerManager(manager);
    sdk->release();
    EXPECT_TRUE(allocator.live.empty());
}

TEST(SdkTest, ParametersAreKeptAndRefusedWhenOutOfRange)
{
    RecordingOutput output;
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &output);
    ASSERT_NE(sdk, nullptr);
    struct Case
    {
        const char* name;
        NxParameter parameter;
        float value;
        bool accepted;
    };
    // The cases share one SDK and run in order, so a refusal is checked against a value set
    // earlier. The bounce threshold is set to -2, then 2 is refused and -2 must still be read;
    // likewise the skin width stays 0.01 after -1 is refused. Doubling NX_MAX_F32 overflows to
    // infinity.
    const Case cases[] = {
        {"skin width", NX_SKIN_WIDTH, 0.01f, true},
        {"sleep velocity squared", NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.0225f, true},
        {"bounce threshold", NX_BOUNCE_THRESHOLD, -2, true},
        {"positive bounce threshold", NX_BOUNCE_THRESHOLD, 2, false},
        {"negative skin width", NX_SKIN_WIDTH, -1, false},
        {"parameter 98", NX_PARAM_98, 0, true},
        {"out of range", NxParameter(NX_PARAMS_NUM_VALUES), 1, false},
        {"not finite", NX_MAX_ANGULAR_VELOCITY, NX_MAX_F32 * 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also read for the parameter number past the end, where the getter must give the same
        // answer before and after the refused set.
        float before = sdk->getParameter(c.parameter);
        EXPECT_EQ(sdk->setParameter(c.parameter, c.value), c.accepted);
        EXPECT_EQ(sdk->getParameter(c.parameter), c.accepted ? c.value : before);
    }
    sdk->release();
}

class KitBehaviourTest : public KitTest
{
};

TEST_F(KitBehaviourTest, MaterialsCombineByTheStrongerMode)
{
    struct Case
    {
        const char* name;
        NxCombineMode mode;
        float expected;
    };
    // The ball has restitution 0.8 and the floor 0.2: average (0.8 + 0.2) / 2 = 0.5, minimum 0.2,
    // product 0.16, maximum 0.8. The floor stays on average, so in the last three cases the ball's
    // mode has to win over it.
    const Case cases[] = {
        {"average", NX_CM_AVERAGE, 0.5f}, {"minimum", NX_CM_MIN, 0.2f}, {"multiply", NX_CM_MULTIPLY, 0.16f}, {"maximum", NX_CM_MAX, 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case in a fresh scene. Materials left from an earlier case would otherwise
        // push the new one past index 1, and the old floor and ball would be in the way.
        TearDown();
        SetUp();
        NxMaterialDesc lively;
        lively.restitution = 0.8f;
        lively.restitutionCombineMode = c.mode;
        NxMaterial* material = scene->createMaterial(lively);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->getMaterialIndex(), 1);
        setDefaultMaterial(0.5f, 0.5f, 0.2f);    // the floor's, combine mode average
        ground();
        NxSphereShapeDesc ball;
        ball.radius = 0.5f;
        ball.materialIndex = material->getMaterialIndex();
        // The lowest point of the ball is 3 m above the floor. Falling takes about 0.78 s, or some
        // 156 steps of 0.005 s, which fits within the loop's 200.
        NxActor* body = actor(ball, pose(NxVec3(0, 3.5f, 0)), 1);
        float impact = 0, rebound = 0;
        for (int i = 0; i < 200 && rebound == 0; ++i) {
            float before = body->getLinearVelocity().y;
            step(1, 0.005f);
            // Gravity only lowers the velocity, so a jump of more than 1 m/s upward within one
            // step can only come from the contact. The speed before that step is taken as the
            // impact speed.
            if (before < -1 && body->getLinearVelocity().y > before + 1) {
                impact = -before;
                rebound = body->getLinearVelocity().y;
            }
        }
        // The tolerance is 3% of the impact speed, narrower than the gap between the two closest
        // modes, minimum at 0.2 and multiply at 0.16.
        EXPECT_NEAR(rebound, c.expected * impact, 0.03f * impact);
    }
}

TEST_F(KitBehaviourTest, ReleasedMaterialIndexFallsBackToTheDefault)
{
    NxMaterial* slippery = scene->createMaterial(NxMaterialDesc());
    // Read before the release, because the material must not be touched afterwards.
    NxMaterialIndex index = slippery->getMaterialIndex();
    scene->releaseMaterial(*slippery);
    EXPECT_EQ(scene->getMaterialFromIndex(index), nullptr);
    scene->releaseMaterial(*scene->getMaterialFromIndex(0));    // refused
    EXPECT_NE(scene->getMaterialFromIndex(0), nullptr);
    EXPECT_EQ(scene->createMaterial(NxMaterialDesc())->getMaterialIndex(), index);    // reused
    NxMaterialDesc invalid;
    invalid.restitution = 2;
    EXPECT_EQ(scene->createMaterial(invalid), nullptr);
}

TEST_F(KitBehaviourTest, MassOfTwoSpheresHasTheirCentreAndInertia)
{
    // Two unit-density spheres of radius 0.5 at x = -1 and x = 3 (the second twice as dense).
    NxSphereShapeDesc left, right;
    left.radius = right.radius = 0.5f;
    left.localPose.t.set(-1, 0, 0);
    right.localPose.t.set(3, 0, 0);
    right.density = 2;
    NxBodyDesc body;
    body.mass = 1;
    NxActorDesc desc;
    desc.body = &body;
    desc.shapes = {&left, &right};
    NxActor* dumbbell = scene->createActor(desc);
    ASSERT_NE(dumbbell, nullptr);
    // Density 0 with a total of 6 shares the total out by density times volume. The volumes are
    // equal and the densities 1 and 2, which gives 2 and 4. The mass of 1 from the descriptor is
    // replaced.
    ASSERT_TRUE(dumbbell->updateMassFromShapes(0, 6));
    // Masses 2 and 4: centre at (2 * -1 + 4 * 3) / 6 = 5/3.
    EXPECT_NEAR(dumbbell->getMass(), 6, 1e-4f);
    EXPECT_NEAR(dumbbell->getCMassLocalPosition().x, 5.0f / 3, 1e-4f);
    float own = 0.4f * 0.25f;    // 2/5 r^2 per unit mass
    // Parallel axis theorem: the spheres lie 5/3 + 1 = 8/3 and 3 - 5/3 = 4/3 from the common
    // centre. That makes 0.6 + 14.22 + 7.11, about 21.93, for both axes across the bar; along the
    // bar only the spheres' own 0.6 remains.
    float across = 6 * own + 2 * (8.0f / 3) * (8.0f / 3) + 4 * (4.0f / 3) * (4.0f / 3);
    NxVec3 inertia = dumbbell->getMassSpaceInertiaTensor();
    float sorted[3] = {inertia.x, inertia.y, inertia.z};
    // Sorted so the test does not depend on which principal axis the kit puts first.
    std::sort(sorted, sorted + 3);
    EXPECT_NEAR(sorted[0], 6 * own, 1e-3f);
    EXPECT_NEAR(sorted[1], across, 1e-2f);
    EXPECT_NEAR(sorted[2], across, 1e-2f);
    // The actor's frame stays where it was.
    EXPECT_NEAR(dumbbell->getGlobalPosition().distance(NxVec3()), 0, 1e-5f);

    // A trigger counts for nothing; with density instead of a total, masses are density x volume.
    NxBoxShapeDesc sensor;
    sensor.dimensions.set(5, 5, 5);
    sensor.shapeFlags = NX_TRIGGER_ENABLE;
    dumbbell->createShape(sensor);
    ASSERT_TRUE(dumbbell->updateMassFromShapes(1, 0));
    EXPECT_NEAR(dumbbell->getMass(), 2 * 4.0f / 3 * kPi * 0.125f, 1e-4f);
    // With neither a density nor a total there is nothing to compute a mass from, so the call must
    // report failure.
    EXPECT_FALSE(dumbbell->updateMassFromShapes(0, 0));
}

TEST_F(KitBehaviourTest, ResizedShapeCollidesWithItsNewSize)
{
    ground();
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    step(20);
    // The block already rests on the ground with its centre at 0.5. Doubling its size puts its
    // lower half metre inside the floor, and the contact has to lift it to 1.
    block->getShapes()[0]->isBox()->setDimensions(NxVec3(1, 1, 1));
    step(60);
    EXPECT_NEAR(block->getGlobalPosition().y, 1, 0.02f);
    NxRaycastHit hit;
    // Queries must see the new size too: from x = 5 the near face is now at x = 1, a distance of
    // 4, where the old box would have had its face at 0.5.
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(5, 1, 0), NxVec3(-1, 0, 0)), NX_DYNAMIC_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 4, 0.02f);
}

TEST_F(KitBehaviourTest, ShapeTurnedIntoATriggerStopsCarrying)
{
    ground();
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 2.5f, 0)), 1);
    NxActor* shelf = box(NxVec3(2, 0.5f, 2), pose(NxVec3(0, 1, 0)));
    step(60);
    EXPECT_NEAR(block->getGlobalPosition().y, 2, 0.02f);
    // The shelf spans 0.5 to 1.5 and carries the block at 2. Turning it into a trigger must end a
    // contact already in use, so the block drops through it to rest on the ground at 0.5.
    shelf->getShapes()[0]->setFlag(NX_TRIGGER_ENABLE, true);
    step(60);
    EXPECT_NEAR(block->getGlobalPosition().y, 0.5f, 0.02f);
}

TEST_F(KitBehaviourTest, ShapesInsideOneBodyFollowTheirOwnGroups)
{
    // A body of two boxes, one on group 1 and one on group 2; only group 2 meets the floor's group 3.
    NxBoxShapeDesc floor;
    floor.dimensions.set(10, 0.5f, 10);
    floor.group = 3;
    actor(floor, pose(NxVec3(0, -0.5f, 0)), 0);
    // Switches off the pair 1 and 3 only; groups 2 and 3 still collide. If the filter judged the
    // body as a whole, the stack would either stop on its low box at 0.5 or fall through
    // altogether.
    scene->setGroupCollisionFlag(1, 3, false);
    NxBoxShapeDesc high, low;
    high.dimensions = low.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    high.group = 2;
    low.group = 1;
    high.localPose.t.set(0, 1, 0);
    NxBodyDesc body;
    body.mass = 2;
    NxActorDesc desc;
    desc.body = &body;
    desc.shapes = {&high, &low};
    desc.globalPose = pose(NxVec3(0, 1, 0));
    NxActor* stack = scene->createActor(desc);
    ASSERT_NE(stack, nullptr);
    step(100);
    // The low box sinks into the floor until the high one rests on it.
    EXPECT_NEAR(stack->getGlobalPosition().y, -0.5f, 0.03f);
}

TEST_F(KitBehaviourTest, BodyStateTravelsToAnotherScene)
{
    NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(1, 2, 3)), 3);
    body->setLinearVelocity(NxVec3(4, 0, 0));
    body->setAngularDamping(0.7f);
    NxBodyDesc saved;
    // State has to be saved before the release below, after which the body pointer is no longer
    // valid.
    ASSERT_TRUE(body->saveBodyToDesc(saved));
    NxMat34 where = body->getGlobalPose();
    scene->releaseActor(*body);

    NxSceneDesc parkingDesc;
    NxScene* parking = sdk->createScene(parkingDesc);
    NxActorDesc desc;
    desc.body = &saved;
    // The pose belongs to the actor descriptor, not the body's, so it is carried over separately.
    desc.globalPose = where;
    // This actor has no shapes to take a mass from, so creation succeeds only if the saved
    // descriptor brings its own mass properties. The new scene is never stepped, so the velocity
    // can be compared directly with the one set.
    NxActor* parked = parking->createActor(desc);
    ASSERT_NE(parked, nullptr);
    EXPECT_NEAR(parked->getLinearVelocity().x, 4, 1e-5f);
    EXPECT_FLOAT_EQ(parked->getMass(), 3);
    EXPECT_FLOAT_EQ(parked->getAngularDamping(), 0.7f);
    EXPECT_NEAR(parked->getGlobalPosition().z, 3, 1e-5f);
    EXPECT_EQ(parking->getNbStaticShapes(), 0u);
}

TEST_F(KitBehaviourTest, WheelsCarryTheirBodyOnTheirSprings)
{
    ground();
    // A 40 kg chassis on four wheels of radius 0.3, travel 0.4, spring 2000: each carries a quarter.
    NxBoxShapeDesc chassis;
    chassis.dimensions.set(1, 0.2f, 0.5f);
    // Sized up front because the actor descriptor stores pointers to the elements; growing the
    // vector later could move them.
    std::vector<NxWheelShapeDesc> wheels(4);
    NxBodyDesc body;
    body.mass = 40;
    body.massSpaceInertia.set(10, 10, 10);
    NxActorDesc desc;
    desc.body = &body;
    desc.shapes.push_back(&chassis);
    for (int i = 0; i < 4; ++i) {
        wheels[i].radius = 0.3f;
        wheels[i].suspensionTravel = 0.4f;
        wheels[i].suspension = NxSpringDesc(2000, 200, 0);
        // Bit 0 of i picks the side in x and bit 1 the end in z, so 0 to 3 give (-0.8, -0.5),
        // (0.8, -0.5), (-0.8, 0.5) and (0.8, 0.5).
        wheels[i].localPose.t.set((i & 1) ? 0.8f : -0.8f, -0.2f, (i & 2) ? 0.5f : -0.5f);
        desc.shapes.push_back(&wheels[i]);
    }
    desc.globalPose = pose(NxVec3(0, 1, 0));
    NxActor* car = scene->createActor(desc);
    ASSERT_NE(car, nullptr);
    step(300);
    // Compression = m g / (4 k); the wheel's origin hangs travel + radius - compression above the ground.
    float compression = 40 * -kGravity / (4 * 2000);
    EXPECT_NEAR(car->getGlobalPosition().y - 0.2f, 0.7f - compression, 0.01f);
    NxWheelContactData contact;
    NxShape* under = car->getShapes()[1]->isWheel()->getContact(contact);
    ASSERT_NE(under, nullptr);
    EXPECT_NEAR(contact.contactForce, 40 * -kGravity / 4, 1);

    // The motor drives it forward (+z); the tires keep it from sliding sideways.
    for (NxU32 i = 1; i < 5; ++i)
        car->getShapes()[i]->isWheel()->setMotorTorque(30);
    step(50);
    EXPECT_GT(car->getLinearVelocity().z, 1);
    EXPECT_NEAR(car->getLinearVelocity().x, 0, 0.05f);
    // Rolling at 1 m/s on a radius of 0.3 means about 3.3 rad/s, so this bound fits the speed
    // asked for above.
    EXPECT_GT(car->getShapes()[1]->isWheel()->getAxleSpeed(), 3);
}

TEST_F(KitBehaviourTest, WheelSettingsRefuseInvalidValuesAndKeepTheirOwn)
{
    NxBodyDesc body;
    body.mass = 1;
    body.massSpaceInertia.set(1, 1, 1);
    NxWheelShapeDesc wheelDesc;    // radius 1, travel 1, inverse mass 1, no spring
    NxActorDesc desc;
    desc.body = &body;
    desc.shapes.push_back(&wheelDesc);
    NxActor* car = scene->createActor(desc);
    ASSERT_NE(car, nullptr);
    NxWheelShape* wheel = car->getShapes()[0]->isWheel();
    ASSERT_NE(wheel, nullptr);

    struct Case
    {
        const char* name;
        void (*refuse)(NxWheelShape&);           // tries an invalid value
        bool (*kept)(const NxWheelShape&);       // the setting is as it was
    };
    // Each check compares with the descriptor's default, which the wheel was created with and no
    // accepted call has changed. Lambdas without captures convert to the plain function pointers
    // of Case.
    const Case cases[] = {
        {"zero radius", [](NxWheelShape& w) { w.setRadius(0); }, [](const NxWheelShape& w) { return w.getRadius() == 1; }},
        {"infinite radius", [](NxWheelShape& w) { w.setRadius(INFINITY); }, [](const NxWheelShape& w) { return w.getRadius() == 1; }},
        {"negative travel", [](NxWheelShape& w) { w.setSuspensionTravel(-1); },
         [](const NxWheelShape& w) { return w.getSuspensionTravel() == 1; }},
        {"negative spring", [](NxWheelShape& w) { w.setSuspension(NxSpringDesc(-1, 0, 0)); },
         [](const NxWheelShape& w) { return w.getSuspension().spring == 0; }},
        {"longitudinal function without a fall", [](NxWheelShape& w) {
             NxTireFunctionDesc f;
             // A tire curve needs its asymptote at a larger slip than its peak; making the two
             // equal leaves no falling part.
             f.asymptoteSlip = f.extremumSlip;
             w.setLongitudalTireForceFunction(f);
         },
         [](const NxWheelShape& w) { return w.getLongitudalTireForceFunction().asymptoteSlip == 2; }},
        {"lateral function without a fall", [](NxWheelShape& w) {
             NxTireFunctionDesc f;
             f.asymptoteSlip = f.extremumSlip;
             // Same invalid curve as above, but through the lateral setter, so each direction is
             // shown to check for itself.
             w.setLateralTireForceFunction(f);
         },
         [](const NxWheelShape& w) { return w.getLateralTireForceFunction().asymptoteSlip == 2; }},
        {"zero inverse mass", [](NxWheelShape& w) { w.setInverseWheelMass(0); },
         [](const NxWheelShape& w) { return w.getInverseWheelMass() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t reports = output.codes.size();
        c.refuse(*wheel);
        EXPECT_TRUE(c.kept(*wheel));
        // Asserted rather than expected: only with exactly one new report is the last code known
        // to belong to this case.
        ASSERT_EQ(output.codes.size(), reports + 1);
        EXPECT_EQ(output.codes.back(), NXE_INVALID_PARAMETER);
    }
}

TEST_F(KitBehaviourTest, ActorsReleasedInAnyOrderLeaveTheRestListedAndReleasable)
{
    // Releases from the front, the back and the middle: after each the
    // scene lists exactly the actors still alive, and every one of them can
    // still be released (one the scene lost track of would be refused).
    std::vector<NxActor*> alive;
    // Even numbers have mass 0 and are static, odd ones are dynamic, so both kinds are released.
    // At 3 m apart the unit boxes do not touch.
    for (int i = 0; i < 6; ++i)
        alive.push_back(box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(3.0f * i, 0, 0)), i % 2 == 0 ? 0.0f : 1.0f));
    // Each pick indexes the shrinking vector, not the original numbering: the actors go in the
    // order 0, 5, 2, 4, 3, 1. A changed list must keep every pick below the number still alive.
    for (size_t pick : {0u, 4u, 1u, 2u, 1u, 0u}) {
        size_t reports = output.codes.size();
        scene->releaseActor(*alive[pick]);
        alive.erase(alive.begin() + pick);
        EXPECT_EQ(output.codes.size(), reports);
        ASSERT_EQ(scene->getNbActors(), alive.size());
        std::vector<NxActor*> listed(scene->getActors(), scene->getActors() + scene->getNbActors());
        std::vector<NxActor*> expected = alive;
        // The scene may list its actors in any order, so both lists are sorted by address.
        // Comparing whole vectors still catches a missing, stale or doubled entry.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(KitBehaviourTest, InvalidActorsAndShapesAreRefused)
{
    NxActorDesc noMass;
    NxBodyDesc body;
    noMass.body = &body;    // mass 0 and no shapes to take it from
    EXPECT_EQ(scene->createActor(noMass), nullptr);
    NxBoxShapeDesc negative;
    negative.dimensions.set(-1, 1, 1);
    NxActorDesc withBadShape;
    withBadShape.shapes.push_back(&negative);
    EXPECT_EQ(scene->createActor(withBadShape), nullptr);
    NxActor* wall = box(NxVec3(1, 1, 1), pose(NxVec3()));
    NxWheelShapeDesc wheel;
    EXPECT_EQ(wall->createShape(wheel), nullptr);    // wheels need a body
    wall->setMass(3);                                  // a static actor has no mass
    EXPECT_EQ(wall->getMass(), 0);
    // Only the wall counts: a refused descriptor must not leave a half-made actor in the scene.
    EXPECT_EQ(scene->getNbActors(), 1u);
    // One report at least for each of the four refusals: the massless body, the negative box, the
    // wheel on a static actor and the mass set on it.
    EXPECT_GE(output.codes.size(), 4u);
}

}  // namespace
} // namespace kittest::SdkTests
