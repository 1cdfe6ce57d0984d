// Box colliders: their size from the Transform's scale, a live shape kept in
// step with the Transform and the fields, triggers, layers and materials.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/PhysicsMath.h"

#include <cmath>
#include <string>

namespace
{
using ColliderTest = PhysicsTest;

// Changes a box collider's size, centre, scale, parent, trigger state, layer or material and reads
// the result back from the kit's shape, actor or material. No test here steps the simulation, so a
// change must reach the kit during the call that makes it. The helpers compare vectors to within
// 1e-5 and read the half size the kit holds, which lets a test tell the collider's own arithmetic
// from what was really handed over. Objects are built by the shared fixture, and tests that loop
// over cases destroy theirs before the next case.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    ::ExpectNear(actual, expected, 1e-5f, what);
}

// The kit stores half sizes, so a unit box reads 0.5 on each axis. The collider must have a live
// shape when this is called.
Vector3f Dimensions(const BoxCollider& collider)
{
    return FromNx(collider.GetShape()->isBox()->getDimensions());
}
} // namespace

// Half the size times the scales of object and parent, made positive per axis. In the third case
// (2, 3, 4) * (1, -1, 0.5) * (1, 2, -2) = (2, -6, -4), which gives (1, 3, 2). A zero scale is
// legal too: it gives a flat box that still has a shape.
TEST_F(ColliderTest, ExtentsAreTheAbsoluteScaledHalfSize)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f scale;
        Vector3f size;
        Vector3f extents;
    };
    const Case cases[] = {
        { Vector3f::one, Vector3f(-2, 1, 1), Vector3f::one, Vector3f(1, 0.5f, 0.5f) },
        { Vector3f::one, Vector3f(1, 1, 1), Vector3f(2, 4, 6), Vector3f(1, 2, 3) },
        { Vector3f(2, 3, 4), Vector3f(1, -1, 0.5f), Vector3f(1, 2, -2), Vector3f(1, 3, 2) },
        { Vector3f::one, Vector3f(0, 1, 1), Vector3f::one, Vector3f(0, 0.5f, 0.5f) },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject& parent = MakeObject("Parent", Vector3f::zero, {});
        Get<Transform>(parent).SetLocalScale(c.parentScale);
        Quarn::GameObject& child = MakeObject("Child", Vector3f::zero, {}, &Get<Transform>(parent));
        Get<Transform>(child).SetLocalScale(c.scale);
        std::string error;
        // Added after both scales are set, so this covers the size a shape is created with;
        // resizing a live shape is covered by the tests below.
        BoxCollider& collider = static_cast<BoxCollider&>(*AddComponentByName(child, "BoxCollider", error));
        collider.SetSize(c.size);
        ExpectNear(collider.GetScaledExtents(), c.extents, "computed");
        ASSERT_NE(collider.GetShape(), nullptr);
        ExpectNear(Dimensions(collider), c.extents, "kit box");
        DestroyObjectImmediately(&parent);
    }
}

TEST_F(ColliderTest, AStaticBoxFollowsItsTransform)
{
    Quarn::GameObject& wall = MakeObject("Wall", Vector3f(1, 2, 3), { "BoxCollider" });
    BoxCollider& collider = Get<BoxCollider>(wall);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    collider.SetCenter(Vector3f(0, 1, 0));
    // The centre is an offset in the object's space, added here to the position (1, 2, 3).
    ExpectNear(collider.GetWorldBounds().m_Center, Vector3f(1, 3, 3), "centre");

    Transform& transform = Get<Transform>(wall);
    transform.SetPosition(Vector3f(-1, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    const AABB bounds = collider.GetWorldBounds();
    // The scale stretches the offset as well as the box: (-1, 0, 0) + 2 * (0, 1, 0) = (-1, 2, 0).
    ExpectNear(bounds.m_Center, Vector3f(-1, 2, 0), "moved centre");
    ExpectNear(bounds.m_Extent, Vector3f(1, 1, 1), "scaled extent");

    // Without a shape: the Transform's position and no extent.
    wall.Deactivate(kNormalDeactivate);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The collider's centre offset is left out here: the answer is the bare position, not (-1, 2,
    // 0).
    EXPECT_EQ(collider.GetWorldBounds().m_Center, Vector3f(-1, 0, 0));
    EXPECT_EQ(collider.GetWorldBounds().m_Extent, Vector3f::zero);
}

// Mass is set once and must stay at 3 kg, while inertia and centre of mass have to be worked out
// again whenever the box changes.
TEST_F(ColliderTest, ResizingABodysBoxMovesItsMassWithIt)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody", "BoxCollider" });
    Rigidbody& body = Get<Rigidbody>(box);
    BoxCollider& collider = Get<BoxCollider>(box);
    body.SetMass(3.0f);
    // Held to the end of the test, so the body must keep this same actor through the changes of
    // scale, size and centre.
    NxActor& actor = *body.GetActor();
    // A cube of edge e and 3 kg: 3 (e^2 + e^2) / 12 about each axis.
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f(0.5f, 0.5f, 0.5f), "unit cube");

    Get<Transform>(box).SetLocalScale(Vector3f(2, 2, 2));
    ExpectNear(Dimensions(collider), Vector3f::one, "scaled box");
    // Edge 2 gives 3 * (4 + 4) / 12 = 2, four times the unit cube's value.
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f(2, 2, 2), "scaled cube");

    // Half the size under a scale of 2 is an edge of 1 again, so the extents and inertia return to
    // those of the unit cube.
    collider.SetSize(Vector3f(0.5f, 0.5f, 0.5f));
    ExpectNear(Dimensions(collider), Vector3f(0.5f, 0.5f, 0.5f), "resized box");
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f(0.5f, 0.5f, 0.5f), "resized cube");

    collider.SetCenter(Vector3f(0, 0, 1));
    // The centre is scaled like the size, so 1 along z becomes 2. The box is the body's sole
    // shape, so the centre of mass moves to the same point.
    ExpectNear(FromNx(collider.GetShape()->getLocalPose().t), Vector3f(0, 0, 2), "scaled centre");
    ExpectNear(FromNx(actor.getCMassLocalPosition()), Vector3f(0, 0, 2), "centre of mass");
    EXPECT_FLOAT_EQ(actor.getMass(), 3.0f);
}

// Setters must write to the kit even when the value equals the one stored. A shortcut that
// returned early on equal values would fail here.
TEST_F(ColliderTest, UnchangedValuesStillRefreshTheLiveShape)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody" });
    Quarn::GameObject& part = MakeObject("Part", Vector3f(0, 2, 0), { "BoxCollider" }, &Get<Transform>(box));
    BoxCollider& collider = Get<BoxCollider>(part);
    NxShape& shape = *collider.GetShape();
    // Written straight to the kit, past the collider, so the shape no longer agrees with the
    // collider's fields.
    shape.setLocalPose(NxMat34(NxMat33(), NxVec3(7, 7, 7)));
    shape.isBox()->setDimensions(NxVec3(9, 9, 9));

    collider.SetCenter(collider.GetCenter());
    // The part sits 2 above its body, and the pose is relative to the body, so the refresh must
    // bring back (0, 2, 0) in place of the sevens.
    ExpectNear(FromNx(shape.getLocalPose().t), Vector3f(0, 2, 0), "pose");
    collider.SetSize(collider.GetSize());
    ExpectNear(Dimensions(collider), Vector3f(0.5f, 0.5f, 0.5f), "extents");
}

// The body a collider belongs to is the one found on its parents, so a change of parent has to
// take the shape off one actor and put it on another.
TEST_F(ColliderTest, ANewParentRebuildsTheShapeWhereItNowBelongs)
{
    Quarn::GameObject& first = MakeObject("First", Vector3f::zero, { "Rigidbody" });
    Quarn::GameObject& second = MakeObject("Second", Vector3f(5, 0, 0), { "Rigidbody" });
    Quarn::GameObject& part = MakeObject("Part", Vector3f(0, 1, 0), { "BoxCollider" }, &Get<Transform>(first));
    BoxCollider& collider = Get<BoxCollider>(part);
    EXPECT_EQ(collider.GetRigidbody(), &Get<Rigidbody>(first));

    // The true keeps the part at world (0, 1, 0). Seen from the second body at (5, 0, 0) that is
    // (-5, 1, 0).
    Get<Transform>(part).SetParent(&Get<Transform>(second), true);
    EXPECT_EQ(collider.GetRigidbody(), &Get<Rigidbody>(second));
    ExpectNear(FromNx(collider.GetShape()->getLocalPose().t), Vector3f(-5, 1, 0), "pose on the new body");
    // A shape left behind would go on colliding and weighing on the first body.
    EXPECT_EQ(Get<Rigidbody>(first).GetActor()->getNbShapes(), 0u);

    // With no parent there is no Rigidbody to join, so the box becomes static at the world
    // position it already had.
    Get<Transform>(part).SetParent(nullptr, true);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    ExpectNear(collider.GetWorldBounds().m_Center, Vector3f(0, 1, 0), "standing alone");
}

TEST_F(ColliderTest, AStaticBoxUnderANewParentTakesItsNewWorldPoseAndSize)
{
    // Without a body on either side the box keeps its actor; what it must
    // not keep is its old place or size when the new parent moves or scales it.
    struct Case
    {
        bool keepWorldPose;
        Vector3f centre, extents;
    };
    // Carried along, the local (0, 1, 0) becomes (3, 0, 0) + 2 * (0, 1, 0) = (3, 2, 0) and the
    // half size doubles to 1. Kept in place, position and size stay as they were despite the
    // holder's scale.
    const Case cases[] = {
        { false, Vector3f(3, 2, 0), Vector3f(1, 1, 1) },
        { true, Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f) },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject& holder = MakeObject("Holder", Vector3f(3, 0, 0), {});
        Get<Transform>(holder).SetLocalScale(Vector3f(2, 2, 2));
        Quarn::GameObject& wall = MakeObject("Wall", Vector3f(0, 1, 0), { "BoxCollider" });
        BoxCollider& collider = Get<BoxCollider>(wall);
        ASSERT_NE(collider.GetShape(), nullptr);
        // Taken before the change of parent, to show that the scene neither gains nor loses an
        // actor by it.
        const NxU32 actors = GetMainPhysicsScene()->getNbActors();

        Get<Transform>(wall).SetParent(&Get<Transform>(holder), c.keepWorldPose);
        EXPECT_EQ(collider.GetRigidbody(), nullptr);
        EXPECT_EQ(GetMainPhysicsScene()->getNbActors(), actors);
        ExpectNear(collider.GetWorldBounds().m_Center, c.centre, c.keepWorldPose ? "kept in place" : "carried along");
        ExpectNear(Dimensions(collider), c.extents, "extents");
        DestroyObjectImmediately(&wall);
        DestroyObjectImmediately(&holder);
    }
}

TEST_F(ColliderTest, TriggersAndLayersReachTheShape)
{
    struct Case
    {
        bool raycastsHitTriggers;
        bool trigger;
        NxU32 flags;
    };
    // Rays are switched off just for triggers, and just when the setting says so; the last case
    // shows that a solid box stays visible to rays with the setting off.
    const Case cases[] = {
        { true, true, NX_TRIGGER_ENABLE },
        { false, true, NX_TRIGGER_ENABLE | NX_SF_DISABLE_RAYCASTING },
        { false, false, 0 },
    };
    for (const Case& c : cases)
    {
        // Set before the collider is made, so that its shape is built under this setting.
        SetRaycastsHitTriggers(c.raycastsHitTriggers);

        Quarn::GameObject& zone = MakeObject("Zone", Vector3f::zero, { "BoxCollider" });
        BoxCollider& collider = Get<BoxCollider>(zone);
        // Made as a trigger from the start, and switched on a live shape.
        collider.SetIsTrigger(c.trigger);
        collider.RecreateShape();
        // Limits the comparison to the two bits under test, since a shape may carry other flags.
        const NxU32 mask = NX_TRIGGER_ENABLE | NX_SF_DISABLE_RAYCASTING;
        EXPECT_EQ(collider.GetShape()->getFlags() & mask, c.flags);
        // Going to the opposite state and back checks that both bits are set and cleared on a live
        // shape.
        collider.SetIsTrigger(!c.trigger);
        collider.SetIsTrigger(c.trigger);
        EXPECT_EQ(collider.GetShape()->getFlags() & mask, c.flags);
        collider.SetIsTrigger(false);
        EXPECT_EQ(collider.GetShape()->getFlags() & mask, 0u);

        // The layer becomes the shape's collision group, at once on the live shape and again when
        // the shape is rebuilt.
        zone.SetLayer(9);
        EXPECT_EQ(collider.GetShape()->getGroup(), 9);
        collider.RecreateShape();
        EXPECT_EQ(collider.GetShape()->getGroup(), 9);
        DestroyObjectImmediately(&zone);
    }
}

TEST_F(ColliderTest, WithoutBoundsTheDefaultsAreAUnitBox)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "BoxCollider" });
    BoxCollider& collider = Get<BoxCollider>(box);
    // Size and centre are first moved off their defaults, so that the reset can be seen.
    collider.SetSize(Vector3f(3, 3, 3));
    collider.SetCenter(Vector3f(1, 1, 1));
    collider.FitDefaultsToGameObject();
    EXPECT_EQ(collider.GetSize(), Vector3f::one);
    EXPECT_EQ(collider.GetCenter(), Vector3f::zero);
    // The live shape must follow the reset, not just the fields.
    ExpectNear(Dimensions(collider), Vector3f(0.5f, 0.5f, 0.5f), "kit box");
}

// A NaN in one component is enough to refuse the shape, even though the other two are fine.
TEST_F(ColliderTest, IllegalSizesAreReportedAndLeaveNoShape)
{
    LogRecorder log;
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody", "BoxCollider" });
    BoxCollider& collider = Get<BoxCollider>(box);
    collider.SetSize(Vector3f(1, std::nanf(""), 1));
    collider.RecreateShape();
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The count covers SetSize and RecreateShape together, so the message must come exactly once.
    EXPECT_EQ(log.Count("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."), 1);
    collider.SetSize(Vector3f::one);
    // Once the size is legal again, waking the collider brings its shape back.
    collider.Awake(kAwakeDefault);
    EXPECT_NE(collider.GetShape(), nullptr);
}

TEST_F(ColliderTest, PhysicMaterialsGiveTheirKitValuesAndIndex)
{
    struct Case
    {
        float bounciness;
        Vector3f direction;
        float restitution;
        bool anisotropic;
        Vector3f kitDirection;
    };
    // Bounciness is held to 0..1, so 1.5 gives 1 and -0.2 gives 0. The direction is made unit
    // length, (3, 4, 0) / 5 = (0.6, 0.8, 0), but one as short as 0.05 counts as none and leaves
    // the material isotropic.
    const Case cases[] = {
        { 1.5f, Vector3f(0, 0, 0.05f), 1.0f, false, Vector3f::zero },
        { -0.2f, Vector3f(0, 0, 2), 0.0f, true, Vector3f(0, 0, 1) },
        { 0.5f, Vector3f(3, 4, 0), 0.5f, true, Vector3f(0.6f, 0.8f, 0) },
    };
    PhysicMaterial& material = *NewObject<PhysicMaterial>();
    material.SetDefaults();
    material.Awake(kAwakeCreatedAtRunTime);
    NxMaterial* kitMaterial = material.GetKitMaterial();
    ASSERT_NE(kitMaterial, nullptr);
    const SInt32 index = material.GetMaterialIndex();
    EXPECT_GT(index, 2);
    for (const Case& c : cases)
    {
        material.bounciness = c.bounciness;
        material.frictionDirection2 = c.direction;
        // The fields are assigned directly, so it is Awake that carries them to the kit. It must
        // update the existing kit material: shapes refer to materials by index, and a new index
        // would leave them on the old one.
        material.Awake(kAwakeDefault);
        EXPECT_EQ(material.GetKitMaterial(), kitMaterial);
        EXPECT_EQ(material.GetMaterialIndex(), index);
        EXPECT_FLOAT_EQ(kitMaterial->getRestitution(), c.restitution);
        EXPECT_EQ((kitMaterial->getFlags() & NX_MF_ANISOTROPIC) != 0, c.anisotropic);
        ExpectNear(FromNx(kitMaterial->getDirOfAnisotropy()), c.kitDirection, "direction");
    }

    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "BoxCollider" });
    BoxCollider& collider = Get<BoxCollider>(box);
    // Index 0 is the scene's default material, used while none is assigned.
    EXPECT_EQ(collider.GetShape()->getMaterial(), 0);
    collider.SetMaterial(&material);
    EXPECT_EQ(collider.GetShape()->getMaterial(), index);
    // A rebuilt shape has to be given the material again, or it would fall back to index 0.
    collider.RecreateShape();
    EXPECT_EQ(collider.GetShape()->getMaterial(), index);
    DeleteObjectLowLevel(&material);
    // A material that is gone leaves the scene's default.
    collider.SetMaterial(collider.GetMaterial());
    EXPECT_EQ(collider.GetShape()->getMaterial(), 0);
}
