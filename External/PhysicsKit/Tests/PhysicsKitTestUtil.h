// A small world for the kit's tests: an SDK whose reports are collected, one scene
// stepped by exactly the time given, and helpers that make actors.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "External/PhysicsKit/NxPhysics.h"

namespace kittest
{

constexpr float kPi = 3.14159265f;

inline float radians(float degrees)
{
    return degrees / 180.0f * kPi;
}

class RecordingOutput : public NxUserOutputStream
{
public:
    void reportError(NxErrorCode code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    NxAssertResponse reportAssertViolation(const char* message, const char*, int) override
    {
        messages.push_back(message);
        return NX_AR_CONTINUE;
    }
    void print(const char* message) override { messages.push_back(message); }

    std::vector<NxErrorCode> codes;
    std::vector<std::string> messages;
};

inline NxMat34 pose(const NxVec3& position, const NxQuat& rotation = NxQuat())
{
    return NxMat34(NxMat33(rotation), position);
}

inline NxQuat aboutAxis(float degrees, const NxVec3& axis)
{
    NxQuat q;
    q.fromAngleAxisRad(radians(degrees), axis);
    return q;
}

class KitTest : public ::testing::Test
{
protected:
    static constexpr float kGravity = -9.81f;

    void SetUp() override
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &output);
        ASSERT_NE(sdk, nullptr);
        NxSceneDesc desc;
        desc.gravity.set(0, kGravity, 0);
        desc.timeStepMethod = NX_TIMESTEP_VARIABLE;
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }

    void TearDown() override
    {
        if (sdk)
            sdk->release();
    }

    // An actor with one shape; mass 0 makes it static, kinematic makes it kinematic.
    NxActor* actor(NxShapeDesc& shape, const NxMat34& where, float mass, bool kinematic = false)
    {
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose = where;
        NxBodyDesc body;
        if (mass > 0) {
            body.mass = mass;
            body.angularDamping = 0;
            body.flags = kinematic ? NX_BF_KINEMATIC : 0;
            desc.body = &body;
        }
        NxActor* created = scene->createActor(desc);
        EXPECT_NE(created, nullptr);
        return created;
    }

    NxActor* box(const NxVec3& halfExtents, const NxMat34& where, float mass = 0, bool kinematic = false)
    {
        NxBoxShapeDesc shape;
        shape.dimensions = halfExtents;
        return actor(shape, where, mass, kinematic);
    }

    NxActor* sphere(float radius, const NxMat34& where, float mass = 0)
    {
        NxSphereShapeDesc shape;
        shape.radius = radius;
        return actor(shape, where, mass);
    }

    NxActor* ground(float top = 0)
    {
        return box(NxVec3(50, 1, 50), pose(NxVec3(0, top - 1, 0)));
    }

    void step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i) {
            scene->simulate(dt);
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        }
    }

    void setDefaultMaterial(float staticFriction, float dynamicFriction, float restitution)
    {
        NxMaterial* material = scene->getMaterialFromIndex(0);
        material->setStaticFriction(staticFriction);
        material->setDynamicFriction(dynamicFriction);
        material->setRestitution(restitution);
    }

    RecordingOutput output;
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
};

}  // namespace kittest
