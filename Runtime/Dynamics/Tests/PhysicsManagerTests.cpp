// The physics settings and the kit they live in: the stored form read into
// the kit and written back from it, the layer matrix, the default material,
// the scene rebuild after a level load, and a kit that does not start.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using PhysicsManagerTest = PhysicsTest;

// The settings' stored form, field by field, written apart from the class.
struct StoredSettings
{
    Vector3f gravity = Vector3f(0, -9.81f, 0);
    float bounceThreshold = 2;
    float sleepVelocity = 0.15f;
    float sleepAngularVelocity = 0.14f;
    float maxAngularVelocity = 7;
    float minPenetrationForPenalty = 0.01f;
    SInt32 solverIterationCount = 6;
    bool raycastsHitTriggers = true;
    // One row for each layer and one bit for each layer it meets; all bits set means that
    // everything collides.
    std::vector<UInt32> layerCollisionMatrix = std::vector<UInt32>(32, 0xFFFFFFFFu);

    // Writes the fields in the order the manager reads them, with a null default material after
    // the gravity. The method is const, so Transfer works on local copies. Gravity takes 12 bytes
    // and the material reference 8, which puts the first float at byte 20; two tests below rely on
    // these offsets.
    std::vector<UInt8> Bytes() const
    {
        std::vector<UInt8> bytes;
        MemoryCacher cache(bytes);
        BinaryWriteTransfer transfer;
        transfer.Begin(cache);
        Vector3f g = gravity;
        PPtr<PhysicMaterial> material;
        float floats[] = { bounceThreshold, sleepVelocity, sleepAngularVelocity, maxAngularVelocity, minPenetrationForPenalty };
        SInt32 solver = solverIterationCount;
        bool triggers = raycastsHitTriggers;
        std::vector<UInt32> matrix = layerCollisionMatrix;
        transfer.Transfer(g, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        // All five floats go under the same name, so it is their position in the stream that
        // counts. Changing the order of the array would swap settings without an error.
        for (float& value : floats)
            transfer.Transfer(value, "value");
        transfer.Transfer(solver, "m_SolverIterationCount");
        transfer.Transfer(triggers, "m_RaycastsHitTriggers");
        // The bool takes a single byte; the padding brings the matrix to the aligned offset at
        // which it is read.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
        transfer.End();
        return bytes;
    }
};

float KitParameter(NxParameter parameter)
{
    return GetPhysicsSDK()->getParameter(parameter);
}

NxSDKCreateError gRefusal = NXCE_NO_ERROR;
// Takes the place of the kit's create function and returns no SDK, which makes InitializePhysics
// fail on demand.
NxPhysicsSDK* RefuseSDK(NxU32, NxUserAllocator*, NxUserOutputStream*, const NxPhysicsSDKDesc&)
{
    gRefusal = NXCE_WRONG_VERSION;
    return nullptr;
}
} // namespace

TEST_F(PhysicsManagerTest, StoredSettingsReachTheKitAndComeBackFromIt)
{
    struct Case
    {
        const char* name;
        std::function<void(StoredSettings&)> change;
        std::function<void()> check;
    };
    // The first rows show how the kit's form differs from the stored one: 0.15 becomes 0.15 * 0.15
    // = 0.0225, 0.2 becomes 0.04, and a bounce threshold of 2 becomes -2. The solver count is held
    // between 1 and 100.
    const Case cases[] = {
        { "sleep velocity is squared", [](StoredSettings& s) { s.sleepVelocity = 0.15f; },
          [] { EXPECT_NEAR(KitParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED), 0.0225f, 1e-7f); } },
        { "angular sleep velocity is squared", [](StoredSettings& s) { s.sleepAngularVelocity = 0.2f; },
          [] { EXPECT_NEAR(KitParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED), 0.04f, 1e-7f); } },
        { "bounce threshold is negated", [](StoredSettings& s) { s.bounceThreshold = 2; },
          [] { EXPECT_EQ(KitParameter(NX_BOUNCE_THRESHOLD), -2.0f); } },
        { "maximum angular velocity", [](StoredSettings& s) { s.maxAngularVelocity = 12; },
          [] { EXPECT_EQ(KitParameter(NX_MAX_ANGULAR_VELOCITY), 12.0f); } },
        { "skin width", [](StoredSettings& s) { s.minPenetrationForPenalty = 0.05f; },
          [] { EXPECT_EQ(KitParameter(NX_SKIN_WIDTH), 0.05f); } },
        { "solver count 0 is raised", [](StoredSettings& s) { s.solverIterationCount = 0; },
          [] { EXPECT_EQ(GetPhysicsManager()->GetSolverIterationCount(), 1); } },
        { "solver count 250 is lowered", [](StoredSettings& s) { s.solverIterationCount = 250; },
          [] { EXPECT_EQ(GetPhysicsManager()->GetSolverIterationCount(), 100); } },
        { "gravity goes to the main scene", [](StoredSettings& s) { s.gravity = Vector3f(1, -2, 3); },
          [] {
              NxVec3 gravity;
              GetMainPhysicsScene()->getGravity(gravity);
              EXPECT_EQ(FromNx(gravity), Vector3f(1, -2, 3));
          } },
        { "the layer matrix goes to the main scene", [](StoredSettings& s) { s.layerCollisionMatrix[4] = ~(1u << 9); },
          [] {
              // Only row 4 lost its bit; row 9 still has bit 4 set, and the pair must not collide
              // all the same.
              EXPECT_FALSE(GetMainPhysicsScene()->getGroupCollisionFlag(4, 9));
              EXPECT_TRUE(GetMainPhysicsScene()->getGroupCollisionFlag(4, 8));
          } },
        { "a short matrix collides everywhere else", [](StoredSettings& s) { s.layerCollisionMatrix.assign(3, 0u); },
          [] {
              // Three rows of zeros were stored. The missing 29 are filled with all bits set, so
              // layers 1 and 2 ignore each other while 3 and 31 collide.
              ASSERT_EQ(GetPhysicsManager()->GetLayerCollisionMatrix().size(), 32u);
              EXPECT_EQ(GetPhysicsManager()->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
              EXPECT_FALSE(GetMainPhysicsScene()->getGroupCollisionFlag(1, 2));
              EXPECT_TRUE(GetMainPhysicsScene()->getGroupCollisionFlag(3, 31));
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh defaults, so one case's change does not carry over into the
        // next.
        StoredSettings settings;
        c.change(settings);
        std::vector<UInt8> bytes = settings.Bytes();
        PhysicsManager& manager = *m_Physics;
        ASSERT_TRUE(ReadObjectBytes(manager, bytes));
        manager.Awake(kAwakeLoadedFromFile);
        c.check();
        // Written back from the kit, the settings read the same (up to the
        // square root's rounding).
        const std::vector<UInt8> written = WriteObjectBytes(manager);
        std::vector<UInt8> again = written;
        ASSERT_TRUE(ReadObjectBytes(manager, again));
        // The first write may differ from the stored bytes by rounding, so it is compared with a
        // second write and not with the input. Reading its own output must change nothing more.
        EXPECT_EQ(WriteObjectBytes(manager), written);
    }
    // The last case left the sleep velocity at its default, so the kit holds 0.0225 and the getter
    // takes the root to return 0.15.
    EXPECT_NEAR(m_Physics->GetSleepVelocity(), 0.15f, 1e-6f);
}

TEST_F(PhysicsManagerTest, ARefusedSettingsObjectLeavesTheKitAsItWas)
{
    m_Physics->SetSleepVelocity(0.3f);
    StoredSettings settings;
    std::vector<UInt8> bytes = settings.Bytes();
    // Twenty bytes hold just the gravity and the material reference, so the read runs out at the
    // first float.
    bytes.resize(20);
    LogRecorder log;
    EXPECT_FALSE(ReadObjectBytes(*m_Physics, bytes));
    // The cut-off object would have carried the default 0.15, so finding 0.3 shows that none of it
    // reached the kit.
    EXPECT_NEAR(m_Physics->GetSleepVelocity(), 0.3f, 1e-6f);
}

TEST_F(PhysicsManagerTest, IgnoredLayersPassThroughEachOther)
{
    for (bool ignore : { true, false })
    {
        SCOPED_TRACE(ignore ? "ignored" : "restored");
        // The pair is ignored first in both rounds, so the second round shows that a real change
        // is undone and not merely that the default holds.
        m_Physics->IgnoreLayerCollision(3, 5, true);
        if (!ignore)
            m_Physics->IgnoreLayerCollision(3, 5, false);
        const std::vector<UInt32>& matrix = m_Physics->GetLayerCollisionMatrix();
        // One call has to clear both halves of the matrix: bit 5 of row 3 and bit 3 of row 5.
        EXPECT_EQ((matrix[3] >> 5) & 1u, ignore ? 0u : 1u);
        EXPECT_EQ((matrix[5] >> 3) & 1u, ignore ? 0u : 1u);
        EXPECT_EQ(matrix[4], 0xFFFFFFFFu);

        Quarn::GameObject& floor = MakeObject("Floor", Vector3f::zero, {});
        // The floor gets its layer before its collider exists and the box only afterwards, so both
        // orders are covered.
        floor.SetLayer(3);
        std::string error;
        ASSERT_NE(AddComponentByName(floor, "BoxCollider", error), nullptr);
        Get<Transform>(floor).SetLocalScale(Vector3f(4, 1, 4));
        Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 2, 0), { "Rigidbody", "BoxCollider" });
        // The layer changes after the shape exists.
        box.SetLayer(5);
        // The floor's top is at 0.5, so a box that is stopped rests with its centre at 1. One that
        // passes through is far below by the end of these steps.
        Step(100);
        const float y = Get<Transform>(box).GetPosition().y;
        if (ignore)
            EXPECT_LT(y, -5.0f);
        else
            EXPECT_NEAR(y, 1.0f, 0.02f);
        DestroyObjectImmediately(&box);
        DestroyObjectImmediately(&floor);
    }
}

TEST_F(PhysicsManagerTest, ASecondManagerThatGoesLeavesTheReportsToTheRunningOne)
{
    // The second manager is made and deleted without being installed. Its going must not unhook
    // the scene's reports, which belong to the running manager.
    PhysicsManager* second = NewObject<PhysicsManager>();
    DeleteObjectLowLevel(second);
    NxScene& scene = *GetMainPhysicsScene();
    TriggerMessage* trigger = dynamic_cast<TriggerMessage*>(scene.getUserTriggerReport());
    ContactMessage* contact = dynamic_cast<ContactMessage*>(scene.getUserContactReport());
    BrokenJointMessage* joints = dynamic_cast<BrokenJointMessage*>(scene.getUserNotify());
    ASSERT_TRUE(trigger != nullptr && contact != nullptr && joints != nullptr);
    // Addresses are compared, since two empty record lists would look equal whoever owned them.
    EXPECT_EQ(&trigger->GetRecords(), &m_Physics->GetTriggerRecords());
    EXPECT_EQ(&contact->GetRecords(), &m_Physics->GetContactRecords());
    EXPECT_EQ(&joints->GetRecords(), &m_Physics->GetJointBreakRecords());
}

TEST_F(PhysicsManagerTest, LayersOutsideTheMatrixAreRefused)
{
    LogRecorder log;
    // Valid layers are 0 to 31. Here 32 is tried as the first argument and -1 as the second, so
    // each argument is checked once; shifting a 32-bit row by either amount would be undefined.
    m_Physics->IgnoreLayerCollision(32, 0, true);
    m_Physics->IgnoreLayerCollision(0, -1, true);
    EXPECT_EQ(log.Count("layer numbers must be between 0 and 32"), 2);
    for (UInt32 row : m_Physics->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, TheDefaultMaterialFillsMaterialZero)
{
    // The reference is kept through the whole test: material 0 is changed in place, so later
    // values can be read through it. Without a default material it has friction 0.6.
    NxMaterial& zero = *GetMainPhysicsScene()->getMaterialFromIndex(0);
    EXPECT_FLOAT_EQ(zero.getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(zero.getStaticFriction(), 0.6f);

    PhysicMaterial& ice = *NewObject<PhysicMaterial>();
    ice.SetDefaults();
    ice.dynamicFriction = 0.05f;
    ice.staticFriction = 0.1f;
    ice.bounciness = 0.3f;
    ice.Awake(kAwakeCreatedAtRunTime);
    std::vector<UInt8> bytes = StoredSettings().Bytes();
    // The reference is the 8 bytes after the gravity.
    const SInt32 id = ice.GetInstanceID();
    // Gravity is three floats of 4 bytes, so the reference starts at byte 12. Only its first 4
    // bytes are overwritten with the id; the rest stay as the null reference left them.
    std::memcpy(&bytes[12], &id, sizeof(id));
    ASSERT_TRUE(ReadObjectBytes(*m_Physics, bytes));
    m_Physics->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(m_Physics->GetCachedDefaultMaterial(), &ice);
    EXPECT_FLOAT_EQ(zero.getDynamicFriction(), 0.05f);
    EXPECT_FLOAT_EQ(zero.getRestitution(), 0.3f);

    // A change to the default material reaches material 0 with its next awake.
    ice.staticFriction = 0.2f;
    // Changing the field alone does not touch the kit; it is the awake that passes the new value
    // on.
    ice.Awake(kAwakeDefault);
    EXPECT_FLOAT_EQ(zero.getStaticFriction(), 0.2f);
    DeleteObjectLowLevel(&ice);
}

TEST_F(PhysicsManagerTest, AnEmptyMainSceneIsReplacedAfterALevelLoad)
{
    PhysicMaterial& rubber = *NewObject<PhysicMaterial>();
    rubber.SetDefaults();
    rubber.bounciness = 0.8f;
    rubber.Awake(kAwakeCreatedAtRunTime);
    // Set before the scene is replaced, so the checks below can tell settings carried over from
    // plain defaults.
    m_Physics->IgnoreLayerCollision(2, 7, true);

    // A survivor keeps the scene.
    NxScene* before = GetMainPhysicsScene();
    Quarn::GameObject& survivor = MakeObject("Survivor", Vector3f::zero, { "BoxCollider" });
    // The survivor's collider still has its shape in the scene, and replacing the scene would
    // leave it without one.
    m_Physics->AfterSceneObjectsDestroyed();
    EXPECT_EQ(GetMainPhysicsScene(), before);
    DestroyObjectImmediately(&survivor);

    NxScene* inactive = GetInactivePhysicsScene();
    m_Physics->AfterSceneObjectsDestroyed();
    // Not compared with the earlier pointer, since a new scene may be given the old one's address.
    // The checks look at what the scene holds instead.
    NxScene* after = GetMainPhysicsScene();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(GetInactivePhysicsScene(), inactive);
    // The new scene has the settings, the reports and the material.
    EXPECT_FALSE(after->getGroupCollisionFlag(2, 7));
    EXPECT_TRUE(after->getGroupCollisionFlag(2, 6));
    EXPECT_NE(after->getUserContactReport(), nullptr);
    EXPECT_FLOAT_EQ(after->getMaterialFromIndex(0)->getDynamicFriction(), 0.6f);
    ASSERT_NE(rubber.GetKitMaterial(), nullptr);
    // Kit materials belong to a scene, so rubber needs a new one in the new scene. Its index must
    // be the new one as well, or colliders using it would get another material.
    EXPECT_EQ(&rubber.GetKitMaterial()->getScene(), after);
    EXPECT_FLOAT_EQ(rubber.GetKitMaterial()->getRestitution(), 0.8f);
    EXPECT_EQ(after->getMaterialFromIndex(static_cast<NxMaterialIndex>(rubber.GetMaterialIndex())), rubber.GetKitMaterial());

    // Bodies and colliders of the next level live in the new scene.
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 1, 0), { "Rigidbody", "BoxCollider" });
    EXPECT_EQ(&Get<Rigidbody>(box).GetActor()->getScene(), after);
    Step();
    EXPECT_LT(Get<Transform>(box).GetPosition().y, 1.0f);
    DeleteObjectLowLevel(&rubber);
}

TEST_F(PhysicsManagerTest, WithoutTheKitThePlayerRunsOnWithoutPhysics)
{
    // The kit refuses to start.
    DeleteObjectLowLevel(m_Physics);
    // The manager is deleted first, then the kit is shut down, and only then is the create
    // function replaced, so that the next start goes through RefuseSDK.
    CleanupPhysics();
    SetPhysicsSDKCreateFunction(&RefuseSDK);
    {
        // This recorder has its own scope, so the one expected message does not count against the
        // empty log demanded further down.
        LogRecorder log;
        InitializePhysics();
        EXPECT_EQ(log.Count("Couldn't load physics"), 1);
    }
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetMainPhysicsScene(), nullptr);
    // A manager is installed even without a kit, and the calls that follow go through it.
    m_Physics = &InstallPhysicsManager();

    {
        LogRecorder log;
        Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 3, 0), { "Rigidbody", "BoxCollider", "ConstantForce" });
        Quarn::GameObject& floor = MakeObject("Floor", Vector3f::zero, { "BoxCollider" });
        Rigidbody& body = Get<Rigidbody>(box);
        Get<ConstantForce>(box).SetForce(Vector3f(5, 0, 0));
        Get<Rigidbody>(box).SetInterpolation(kInterpolate);
        m_Physics->IgnoreLayerCollision(1, 2, true);
        m_Physics->SetSleepVelocity(1.0f);
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.03);
        // With time stopped the loop takes a different path, so one such frame is run without the
        // kit as well.
        m_Time->SetTimeScale(0.0f);
        Frame(0.03);
        m_Physics->AfterSceneObjectsDestroyed();

        EXPECT_EQ(body.GetActor(), nullptr);
        EXPECT_EQ(Get<BoxCollider>(box).GetShape(), nullptr);
        EXPECT_EQ(Get<BoxCollider>(floor).GetShape(), nullptr);
        EXPECT_EQ(Get<Transform>(box).GetPosition(), Vector3f(0, 3, 0));
        // The kit itself stores this setting, so without it the 1.0 set above is lost and the
        // getter gives its fallback, 0 here and 1 for the penetration.
        EXPECT_EQ(m_Physics->GetSleepVelocity(), 0.0f);
        EXPECT_EQ(m_Physics->GetMinPenetrationForPenalty(), 1.0f);
        // The streamed part is evaluated only if the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    }

    DeleteObjectLowLevel(m_Physics);
    // A null function brings back the kit's own create function. The kit has to be running again
    // before the fixture tears down, and m_Physics needs a new manager because the old one is
    // deleted.
    SetPhysicsSDKCreateFunction(nullptr);
    InitializePhysics();
    ASSERT_NE(GetMainPhysicsScene(), nullptr);
    m_Physics = &InstallPhysicsManager();
}

TEST_F(PhysicsManagerTest, ABodyTheKitRefusedKeepsItsFieldsAndIgnoresMotion)
{
    LogRecorder log;
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 3, 0), {});
    std::string error;
    Rigidbody& body = static_cast<Rigidbody&>(*AddComponentByName(box, "Rigidbody", error));
    // The kit wants a positive mass for a body without shapes.
    body.SetMass(0.0f);
    // The mass matters to the kit when an actor is made, so the present actor is released and a
    // new one is asked for, which is refused.
    body.ReleaseActor(false);
    body.CreateActor(true);
    ASSERT_EQ(body.GetActor(), nullptr);
    EXPECT_GE(log.Count("createActor"), 1);

    body.SetMass(0.0f);
    body.SetDrag(0.5f);
    body.SetAngularDrag(0.25f);
    body.SetUseGravity(false);
    // Bits 0 and 7 are masked off, so 0xFF reads back as 0x7E.
    body.SetConstraints(0xFF);
    body.SetIsKinematic(false);
    body.SetCollisionDetectionMode(kContinuousCollision);
    body.SetInterpolation(kExtrapolate);
    EXPECT_EQ(body.GetMass(), 0.0f);
    EXPECT_EQ(body.GetDrag(), 0.5f);
    EXPECT_EQ(body.GetAngularDrag(), 0.25f);
    EXPECT_FALSE(body.GetUseGravity());
    EXPECT_EQ(body.GetConstraints(), 0x7E);
    EXPECT_FALSE(body.GetIsKinematic());
    EXPECT_EQ(body.GetCollisionDetectionMode(), kContinuousCollision);
    // The mode was set to extrapolate, but with no actor to follow no interpolation node is made.
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);

    // From here on each call would act on the actor. None may crash, and none is remembered: the
    // getters below give zero and the identity rotation, not the values passed in.
    body.SetPosition(Vector3f(1, 1, 1));
    body.SetRotation(Quaternionf(0, 1, 0, 0));
    body.MovePosition(Vector3f(2, 2, 2));
    body.MoveRotation(Quaternionf(0, 1, 0, 0));
    body.SetVelocity(Vector3f(1, 0, 0));
    body.SetAngularVelocity(Vector3f(1, 0, 0));
    body.AddForce(Vector3f(1, 0, 0));
    body.AddRelativeForce(Vector3f(1, 0, 0));
    body.AddTorque(Vector3f(1, 0, 0));
    body.AddRelativeTorque(Vector3f(1, 0, 0));
    // The Transform moves on its own, while the body, having no actor, still reports a position of
    // zero.
    Get<Transform>(box).SetPosition(Vector3f(0, 4, 0));
    EXPECT_EQ(body.GetPosition(), Vector3f::zero);
    EXPECT_EQ(body.GetRotation(), Quaternionf());
    EXPECT_EQ(body.GetVelocity(), Vector3f::zero);
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f::zero);
    EXPECT_FALSE(body.IsSleeping());

    // Colliders and pushes find no actor to work on.
    ASSERT_NE(AddComponentByName(box, "ConstantForce", error), nullptr) << error;
    ASSERT_NE(AddComponentByName(box, "BoxCollider", error), nullptr) << error;
    EXPECT_GE(log.Count("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?"), 1);
    EXPECT_EQ(Get<BoxCollider>(box).GetShape(), nullptr);
    Step(3);
    // Neither gravity nor the constant force has moved the object, and the steps have not written
    // the body's zero position over the Transform.
    EXPECT_EQ(Get<Transform>(box).GetPosition(), Vector3f(0, 4, 0));
}
