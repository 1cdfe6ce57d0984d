// The stored form of the physics classes: field names and order as the data
// holds them, and write, read, write giving the same bytes.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/HingeJoint.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using PhysicsSerializationTest = PhysicsTest;
} // namespace

// One table row describes each class, and a single loop checks every row in the same way.
// DescribeStoredForm gets the class name and the row's fill, and reports the stored fields, the
// version and whether a second write matched the first. A field that is renamed, retyped, moved or
// added makes its row fail, so a deliberate change of the stored form has to change the row with
// it.
TEST_F(PhysicsSerializationTest, FieldsAreStoredInTheirOrderAndRoundTrip)
{
    struct Case
    {
        // Picks the class to describe and also labels the row in failure messages.
        const char* className;
        int version;
        // Each entry is "name:type" for a top-level field. The members of a nested struct such as
        // JointSpring are not listed, so only the byte comparison covers them.
        std::vector<std::string> fields;
        // Gives the object values other than the defaults.
        std::function<void(Object&)> fill;
    };
    // Each fill casts the Object to the row's class with static_cast, which checks nothing at run
    // time. The class name and the cast must therefore agree, above all when a row is copied to
    // start a new one.
    const Case cases[] = {
        { "PhysicsManager", 1,
          { "m_Gravity:Vector3f", "m_DefaultMaterial:PPtr<PhysicMaterial>", "m_BounceThreshold:float", "m_SleepVelocity:float",
            "m_SleepAngularVelocity:float", "m_MaxAngularVelocity:float", "m_MinPenetrationForPenalty:float",
            "m_SolverIterationCount:int", "m_RaycastsHitTriggers:bool", "m_LayerCollisionMatrix:vector" },
          [](Object& o) {
              PhysicsManager& manager = static_cast<PhysicsManager&>(o);
              manager.SetSolverIterationCount(12);
              manager.SetBounceThreshold(3);
              // Changes one layer pair, so that m_LayerCollisionMatrix, the one vector field in
              // the table, also carries a value of its own.
              manager.IgnoreLayerCollision(1, 30, true);
          } },
        { "Rigidbody", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Mass:float", "m_Drag:float", "m_AngularDrag:float", "m_UseGravity:bool",
            "m_IsKinematic:bool", "m_Interpolate:UInt8", "m_Constraints:int", "m_CollisionDetection:int" },
          [](Object& o) {
              Rigidbody& body = static_cast<Rigidbody&>(o);
              body.SetMass(4);
              body.SetDrag(0.5f);
              body.SetIsKinematic(true);
              // Stored as a single byte (UInt8), while the constraints and the collision detection
              // mode each take an int.
              body.SetInterpolation(kExtrapolate);
              // 0x12 is 16 + 2, so two separate bits are set.
              body.SetConstraints(0x12);
              body.SetCollisionDetectionMode(kContinuousCollision);
          } },
        { "BoxCollider", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Size:Vector3f", "m_Center:Vector3f" },
          [](Object& o) {
              BoxCollider& box = static_cast<BoxCollider&>(o);
              // Three different components make a mixed-up axis visible: if x and y were swapped
              // on reading, the second write would hold 2, 1, 3. Equal components would hide that.
              box.SetSize(Vector3f(1, 2, 3));
              box.SetCenter(Vector3f(0, 0.5f, 0));
              box.SetIsTrigger(true);
          } },
        { "SphereCollider", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Radius:float", "m_Center:Vector3f" },
          [](Object& o) {
              SphereCollider& sphere = static_cast<SphereCollider&>(o);
              sphere.SetRadius(2);
              sphere.SetCenter(Vector3f(1, 0, -1));
          } },
        { "CapsuleCollider", 1,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Radius:float", "m_Height:float",
            "m_Direction:int", "m_Center:Vector3f" },
          [](Object& o) {
              CapsuleCollider& capsule = static_cast<CapsuleCollider&>(o);
              capsule.SetRadius(0.25f);
              capsule.SetHeight(3);
              // The direction is stored as a plain int between the height and the centre.
              capsule.SetDirection(2);
              capsule.SetCenter(Vector3f(0, 1, 0));
          } },
        { "MeshCollider", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_SmoothSphereCollisions:bool",
            "m_Convex:bool", "m_Mesh:PPtr<Mesh>" },
          [](Object& o) {
              MeshCollider& collider = static_cast<MeshCollider&>(o);
              // Both flags get the same value, so it is the field list, not the byte comparison,
              // that settles which of the two comes first.
              collider.SetConvex(true);
              collider.SetSmoothSphereCollisions(true);
          } },
        { "RaycastCollider", 1,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Center:Vector3f", "m_Length:float" },
          [](Object& o) {
              RaycastCollider& ray = static_cast<RaycastCollider&>(o);
              // In this class the centre is stored before the length, whereas the box, sphere and
              // capsule rows end with the centre.
              ray.SetLength(4);
              ray.SetCenter(Vector3f(0, 2, 0));
          } },
        { "WheelCollider", 1,
          { "m_GameObject:PPtr<GameObject>", "m_Center:Vector3f", "m_Radius:float", "m_SuspensionDistance:float",
            "m_SuspensionSpring:JointSpring", "m_Mass:float", "m_ForwardFriction:WheelFrictionCurve", "m_SidewaysFriction:WheelFrictionCurve" },
          [](Object& o) {
              // The wheel's row has no m_Material or m_IsTrigger, and neither has the
              // CharacterController's; the other collider rows have both straight after the game
              // object.
              WheelCollider& wheel = static_cast<WheelCollider&>(o);
              wheel.SetRadius(0.4f);
              wheel.SetMass(20);
              // The spring is stored as one field, so its three numbers are covered by the round
              // trip alone.
              JointSpring spring;
              spring.spring = 3500;
              spring.damper = 45;
              spring.targetPosition = 0.5f;
              wheel.SetSuspensionSpring(spring);
              WheelFrictionCurve curve;
              curve.asymptoteValue = 5;
              // Only the sideways curve is set. The two friction fields share a type, and giving
              // them different contents lets the byte comparison notice if they are exchanged.
              wheel.SetSidewaysFriction(curve);
          } },
        { "CharacterController", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Height:float", "m_Radius:float", "m_SlopeLimit:float", "m_StepOffset:float",
            "m_SkinWidth:float", "m_MinMoveDistance:float", "m_Center:Vector3f" },
          [](Object& o) {
              CharacterController& controller = static_cast<CharacterController&>(o);
              // The height is stored before the radius here; CapsuleCollider has them the other
              // way round.
              controller.SetHeight(1.5f);
              controller.SetRadius(0.25f);
              controller.SetSlopeLimit(30);
              controller.SetStepOffset(0.2f);
              controller.SetSkinWidth(0.05f);
              controller.SetMinMoveDistance(0.001f);
              controller.SetCenter(Vector3f(0, 1, 0));
          } },
        { "ConstantForce", 1,
          { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Force:Vector3f", "m_RelativeForce:Vector3f", "m_Torque:Vector3f",
            "m_RelativeTorque:Vector3f" },
          [](Object& o) {
              ConstantForce& push = static_cast<ConstantForce&>(o);
              // Sets the first and the last of four neighbouring vectors to different values, so
              // exchanging those two would change the bytes.
              push.SetForce(Vector3f(1, 2, 3));
              push.SetRelativeTorque(Vector3f(0, -1, 0));
          } },
        { "HingeJoint", 1,
          { "m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_Axis:Vector3f",
            "m_UseSpring:UInt8", "m_Spring:JointSpring", "m_UseMotor:UInt8", "m_Motor:JointMotor", "m_UseLimits:UInt8",
            "m_Limits:JointLimits", "m_BreakForce:float", "m_BreakTorque:float" },
          [](Object& o) {
              HingeJoint& hinge = static_cast<HingeJoint&>(o);
              hinge.SetUseMotor(true);
              // The braces fill the members in the order the struct declares them, so reordering
              // JointMotor would silently give these numbers another meaning. The same holds for
              // the limits below.
              hinge.SetMotor(JointMotor{ 90, 5, 1 });
              // The limits are a field apart from m_UseLimits, and are set here without touching
              // that switch.
              hinge.SetLimits(JointLimits{ -10, 0.5f, 0, 20, 0.25f, 0 });
              hinge.SetBreakForce(100);
          } },
        { "FixedJoint", 1,
          { "m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_BreakForce:float", "m_BreakTorque:float" },
          [](Object& o) { static_cast<FixedJoint&>(o).SetBreakTorque(7); } },
        { "SpringJoint", 1,
          { "m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_Spring:float",
            "m_Damper:float", "m_MinDistance:float", "m_MaxDistance:float", "m_BreakForce:float", "m_BreakTorque:float" },
          [](Object& o) {
              SpringJoint& spring = static_cast<SpringJoint&>(o);
              // Four floats stand in a row from m_Spring to m_MaxDistance. Setting the outer two
              // to 40 and 2 keeps them distinguishable.
              spring.SetSpring(40);
              spring.SetMaxDistance(2);
          } },
        { "CharacterJoint", 1,
          { "m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_Axis:Vector3f",
            "m_SwingAxis:Vector3f", "m_LowTwistLimit:SoftJointLimit", "m_HighTwistLimit:SoftJointLimit",
            "m_Swing1Limit:SoftJointLimit", "m_Swing2Limit:SoftJointLimit", "m_BreakForce:float", "m_BreakTorque:float" },
          [](Object& o) {
              CharacterJoint& joint = static_cast<CharacterJoint&>(o);
              joint.SetSwingAxis(Vector3f(0, 0, 1));
              // The last of four neighbouring SoftJointLimit fields, given four different numbers
              // so that its members can be told apart too.
              joint.SetSwing2Limit(SoftJointLimit{ 15, 0.5f, 2, 3 });
          } },
        { "ConfigurableJoint", 1,
          { "m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_Axis:Vector3f",
            "m_SecondaryAxis:Vector3f", "m_XMotion:int", "m_YMotion:int", "m_ZMotion:int", "m_AngularXMotion:int",
            "m_AngularYMotion:int", "m_AngularZMotion:int", "m_LinearLimit:SoftJointLimit", "m_LowAngularXLimit:SoftJointLimit",
            "m_HighAngularXLimit:SoftJointLimit", "m_AngularYLimit:SoftJointLimit", "m_AngularZLimit:SoftJointLimit",
            "m_TargetPosition:Vector3f", "m_TargetVelocity:Vector3f", "m_XDrive:JointDrive", "m_YDrive:JointDrive",
            "m_ZDrive:JointDrive", "m_TargetRotation:Quaternionf", "m_TargetAngularVelocity:Vector3f", "m_RotationDriveMode:int",
            "m_AngularXDrive:JointDrive", "m_AngularYZDrive:JointDrive", "m_SlerpDrive:JointDrive", "m_ProjectionMode:int",
            "m_ProjectionDistance:float", "m_ProjectionAngle:float", "m_ConfiguredInWorldSpace:bool", "m_BreakForce:float",
            "m_BreakTorque:float" },
          [](Object& o) {
              ConfigurableJoint& joint = static_cast<ConfigurableJoint&>(o);
              // Motions and drives are set by index but stored as separate named fields, six of
              // each. The drives are not contiguous in the data: the three linear ones come before
              // m_TargetRotation and the other three after m_RotationDriveMode.
              joint.SetMotion(4, ConfigurableJoint::kLimited);
              joint.SetDrive(5, JointDrive{ 3, 10, 1, 50 });
              joint.SetConfiguredInWorldSpace(true);
              // A unit quaternion, as a rotation needs: 0.6 * 0.6 + 0.8 * 0.8 = 1.
              joint.SetTargetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
          } },
        { "PhysicMaterial", 1,
          { "m_Name:string", "dynamicFriction:float", "staticFriction:float", "bounciness:float", "frictionCombine:int",
            "bounceCombine:int", "frictionDirection2:Vector3f", "dynamicFriction2:float", "staticFriction2:float" },
          [](Object& o) {
              PhysicMaterial& material = static_cast<PhysicMaterial&>(o);
              material.SetName("Rubber");
              // The material's values are public members written directly, and their stored names
              // carry no "m_", except for m_Name.
              material.bounciness = 0.9f;
              material.bounceCombine = 3;
              material.frictionDirection2 = Vector3f(0, 1, 0);
          } },
    };
    for (const Case& c : cases)
    {
        // Adds the class name to any failure in this pass of the loop; without it a failure would
        // not say which row it belongs to.
        SCOPED_TRACE(c.className);
        StoredForm form;
        // Leaves the whole test on failure, since form would hold nothing worth comparing; the
        // rows after it are then not run. The checks below only record a failure, so one run can
        // report several differing classes.
        ASSERT_TRUE(DescribeStoredForm(c.className, c.fill, form));
        // Vector equality compares length and order as well as the strings.
        EXPECT_EQ(form.fields, c.fields);
        EXPECT_EQ(form.version, c.version);
        // This is where the fill matters. A field that was written but skipped on reading would
        // come back with its default; on an untouched object the bytes would still match, but with
        // a mass of 4, for instance, they differ.
        EXPECT_TRUE(form.roundTrips);
    }
}
