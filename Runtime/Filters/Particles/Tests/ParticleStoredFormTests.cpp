// The stored forms of the particle components: their fields in order, their
// type-tree versions, and a byte round trip of each.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

namespace
{
// Each entry is the stored name and type, in stored order. The names are part of the format,
// spaces and question marks included, and need not match the members: m_MinEmission is stored as
// minEmission. Both emitter types begin with this list.
const std::vector<std::string> kEmitterFields = {
    "m_Enabled:bool", "m_Emit:bool", "minSize:float", "maxSize:float", "minEnergy:float", "maxEnergy:float", "minEmission:float",
    "maxEmission:float", "worldVelocity:Vector3f", "localVelocity:Vector3f", "rndVelocity:Vector3f", "emitterVelocityScale:float",
    "tangentVelocity:Vector3f", "angularVelocity:float", "rndAngularVelocity:float", "rndRotation:bool", "Simulate in Worldspace?:bool",
    "m_OneShot:bool",
};

// Takes the list by value, so the shared emitter fields stay as they are and each emitter gets its
// own extended copy.
std::vector<std::string> With(std::vector<std::string> fields, std::initializer_list<const char*> more)
{
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}
} // namespace

TEST_F(ParticleTest, StoredFormsOfTheParticleComponents)
{
    struct Case
    {
        const char* className;
        int version;
        std::vector<std::string> ownFields; // after the component's
    } cases[] = {
        { "EllipsoidParticleEmitter", 2, With(kEmitterFields, { "m_Ellipsoid:Vector3f", "m_MinEmitterRange:float" }) },
        { "MeshParticleEmitter", 2,
          With(kEmitterFields, { "m_InterpolateTriangles:bool", "m_Systematic:bool", "m_MinNormalVelocity:float", "m_MaxNormalVelocity:float",
                                 "m_Mesh:PPtr<Mesh>" }) },
        { "ParticleAnimator", 1,
          { "Does Animate Color?:bool", "colorAnimation[0]:ColorRGBA", "colorAnimation[1]:ColorRGBA", "colorAnimation[2]:ColorRGBA",
            "colorAnimation[3]:ColorRGBA", "colorAnimation[4]:ColorRGBA", "worldRotationAxis:Vector3f", "localRotationAxis:Vector3f",
            "sizeGrow:float", "rndForce:Vector3f", "force:Vector3f", "damping:float", "stopSimulation:bool", "autodestruct:bool" } },
        { "WorldParticleCollider", 1,
          { "m_BounceFactor:float", "m_CollisionEnergyLoss:float", "m_CollidesWith:BitField", "m_SendCollisionMessage:bool",
            "m_MinKillVelocity:float" } },
    };
    for (const Case& c : cases)
    {
        StoredForm form;
        // The callback changes nothing, so each component is described in the state it is created
        // in.
        ASSERT_TRUE(DescribeStoredForm(c.className, [](Object&) {}, form)) << c.className;
        // Keeps the step back from the end in the next statement from passing the beginning when
        // too few fields are stored.
        ASSERT_GE(form.fields.size(), c.ownFields.size()) << c.className;
        // Compares the tail only. An added, missing or moved field within it shows up as a
        // mismatch, while the fields ahead of it are not looked at.
        const std::vector<std::string> own(form.fields.end() - static_cast<long>(c.ownFields.size()), form.fields.end());
        EXPECT_EQ(own, c.ownFields) << c.className;
        // The version belongs with the field list: a change to the stored layout has to be
        // reflected in this table.
        EXPECT_EQ(form.version, c.version) << c.className;
        EXPECT_TRUE(form.roundTrips) << c.className;
    }
}
