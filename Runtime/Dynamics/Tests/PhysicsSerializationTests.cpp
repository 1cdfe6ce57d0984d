// The stored form of the physics classes: field names and order as the data
// holds them, and write, read, write giving the same bytes.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using PhysicsSerializationTest = PhysicsTest;

std::vector<std::string> FieldNames(Object& object, int& version)
{
    TypeTree tree;
    GenerateObjectTypeTree(object, tree);
    version = tree.m_Version;
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    return names;
}
} // namespace

TEST_F(PhysicsSerializationTest, FieldsAreStoredInTheirOrderAndRoundTrip)
{
    struct Case
    {
        const char* className;
        int version;
        std::vector<std::string> fields;
        // Gives the object values other than the defaults.
        std::function<void(Object&)> fill;
    };
    const Case cases[] = {
        { "PhysicsManager", 1,
          { "m_Gravity:Vector3f", "m_DefaultMaterial:PPtr<PhysicMaterial>", "m_BounceThreshold:float", "m_SleepVelocity:float",
            "m_SleepAngularVelocity:float", "m_MaxAngularVelocity:float", "m_MinPenetrationForPenalty:float",
            "m_SolverIterationCount:int", "m_RaycastsHitTriggers:bool", "m_LayerCollisionMatrix:vector" },
          [](Object& o) {
              PhysicsManager& manager = static_cast<PhysicsManager&>(o);
              manager.SetSolverIterationCount(12);
              manager.SetBounceThreshold(3);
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
              body.SetInterpolation(kExtrapolate);
              body.SetConstraints(0x12);
              body.SetCollisionDetectionMode(kContinuousCollision);
          } },
        { "BoxCollider", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool", "m_Size:Vector3f", "m_Center:Vector3f" },
          [](Object& o) {
              BoxCollider& box = static_cast<BoxCollider&>(o);
              box.SetSize(Vector3f(1, 2, 3));
              box.SetCenter(Vector3f(0, 0.5f, 0));
              box.SetIsTrigger(true);
          } },
        { "ConstantForce", 1,
          { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Force:Vector3f", "m_RelativeForce:Vector3f", "m_Torque:Vector3f",
            "m_RelativeTorque:Vector3f" },
          [](Object& o) {
              ConstantForce& push = static_cast<ConstantForce&>(o);
              push.SetForce(Vector3f(1, 2, 3));
              push.SetRelativeTorque(Vector3f(0, -1, 0));
          } },
        { "PhysicMaterial", 1,
          { "m_Name:string", "dynamicFriction:float", "staticFriction:float", "bounciness:float", "frictionCombine:int",
            "bounceCombine:int", "frictionDirection2:Vector3f", "dynamicFriction2:float", "staticFriction2:float" },
          [](Object& o) {
              PhysicMaterial& material = static_cast<PhysicMaterial&>(o);
              material.SetName("Rubber");
              material.bounciness = 0.9f;
              material.bounceCombine = 3;
              material.frictionDirection2 = Vector3f(0, 1, 0);
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        Object* object = Object::Produce(Object::StringToClassID(c.className));
        ASSERT_NE(object, nullptr);
        object->SetDefaults();
        c.fill(*object);
        int version = 0;
        EXPECT_EQ(FieldNames(*object, version), c.fields);
        EXPECT_EQ(version, c.version);

        const std::vector<UInt8> written = WriteObjectBytes(*object);
        Object* copy = Object::Produce(object->GetClassIDVirtual());
        copy->SetDefaults();
        std::vector<UInt8> bytes = written;
        ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
        EXPECT_EQ(WriteObjectBytes(*copy), written);
        DeleteObjectLowLevel(copy);
        DeleteObjectLowLevel(object);
    }
}
