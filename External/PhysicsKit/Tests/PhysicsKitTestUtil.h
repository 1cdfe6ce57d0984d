// A small world for the kit's tests: an SDK whose reports are collected, one scene
// stepped by exactly the time given, and helpers that make actors.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "External/PhysicsKit/NxPhysics.h"

namespace kittest
{

// Gives each test a fresh physics world and takes it down afterwards. KitTest holds the SDK and
// scene pointers that SetUp fills, so helpers that create or step things need SetUp to have
// succeeded. The shape helpers fill in a description and pass it to actor(), which creates it in
// the scene. Meshes take a longer path: they are cooked into a BufferStream, from which the SDK
// then reads them back. The SDK and the cooking calls report to one RecordingOutput, where a test
// can count the errors.
constexpr float kPi = 3.14159265f;

inline float radians(float degrees)
{
    return degrees / 180.0f * kPi;
}

// Errors go into both lists, asserts and prints into messages alone, so codes.size() counts errors
// and the two lists do not share indices.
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

// A growable byte stream; reads past the end leave the destination untouched.
class BufferStream : public NxStream
{
public:
    // The zero is what a read past the end returns, because readBuffer then leaves v as it is.
    NxU8 readByte() const override { NxU8 v = 0; readBuffer(&v, sizeof v); return v; }
    NxU16 readWord() const override { NxU16 v = 0; readBuffer(&v, sizeof v); return v; }
    NxU32 readDword() const override { NxU32 v = 0; readBuffer(&v, sizeof v); return v; }
    NxF32 readFloat() const override { NxF32 v = 0; readBuffer(&v, sizeof v); return v; }
    NxF64 readDouble() const override { NxF64 v = 0; readBuffer(&v, sizeof v); return v; }
    void readBuffer(void* buffer, NxU32 size) const override
    {
        // A read that does not fit copies nothing and keeps the position: with 3 bytes left,
        // readDword gives 0 and those 3 bytes can still be read.
        if (position + size > bytes.size())
            return;
        std::copy(bytes.begin() + position, bytes.begin() + position + size, static_cast<char*>(buffer));
        position += size;
    }
    NxStream& storeByte(NxU8 v) override { return storeBuffer(&v, sizeof v); }
    NxStream& storeWord(NxU16 v) override { return storeBuffer(&v, sizeof v); }
    NxStream& storeDword(NxU32 v) override { return storeBuffer(&v, sizeof v); }
    NxStream& storeFloat(NxF32 v) override { return storeBuffer(&v, sizeof v); }
    NxStream& storeDouble(NxF64 v) override { return storeBuffer(&v, sizeof v); }
    NxStream& storeBuffer(const void* buffer, NxU32 size) override
    {
        // Writing appends and ignores position, so a freshly cooked stream can be read from its
        // start without a rewind.
        bytes.insert(bytes.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + size);
        return *this;
    }

    std::vector<char> bytes;
    // Mutable because the read functions are const yet have to advance it.
    mutable size_t position = 0;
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
        // With variable stepping one simulate(dt) is one step of dt, not a number of fixed
        // substeps; tests that count steps rely on this.
        desc.timeStepMethod = NX_TIMESTEP_VARIABLE;
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when sdk may still be null.
        if (sdk)
            sdk->release();
    }

    // An actor with one shape; mass 0 makes it static, kinematic makes it kinematic.
    NxActor* actor(NxShapeDesc& shape, const NxMat34& where, float mass, bool kinematic = false)
    {
        NxActorDesc desc;
        desc.shapes.push_back(&shape);
        desc.globalPose = where;
        // Declared outside the branch because desc.body points to it until createActor has run.
        NxBodyDesc body;
        // A kinematic actor needs a mass above 0 too: with mass 0 the kinematic argument has no
        // effect and the actor is static.
        if (mass > 0) {
            body.mass = mass;
            body.angularDamping = 0;
            body.flags = kinematic ? NX_BF_KINEMATIC : 0;
            desc.body = &body;
        }
        NxActor* created = scene->createActor(desc);
        // ASSERT_NE cannot be used in a function that returns a value, so after a failure the
        // caller goes on with null.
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
        // The box is 2 high, so its centre lies 1 below the wanted surface: top 0 gives a centre
        // at -1 and a span of -2 to 0.
        return box(NxVec3(50, 1, 50), pose(NxVec3(0, top - 1, 0)));
    }

    void step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i) {
            scene->simulate(dt);
            // Blocks until the step is finished, so that the next simulate may start and callers
            // see the new poses.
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

    // The description of a triangle list (three indices per triangle); it points into the vectors.
    static NxTriangleMeshDesc triangleDesc(const std::vector<NxVec3>& points, const std::vector<NxU32>& indices, NxU32 flags = 0)
    {
        NxTriangleMeshDesc desc;
        desc.numVertices = NxU32(points.size());
        // The division drops an incomplete last triangle: 7 indices give 2 triangles.
        desc.numTriangles = NxU32(indices.size() / 3);
        desc.pointStrideBytes = sizeof(NxVec3);
        desc.triangleStrideBytes = 3 * sizeof(NxU32);
        desc.points = points.data();
        desc.triangles = indices.data();
        desc.flags = flags;
        return desc;
    }

    // Cooks a triangle list (three indices per triangle) into a mesh of the SDK.
    NxTriangleMesh* cookTriangles(const std::vector<NxVec3>& points, const std::vector<NxU32>& indices)
    {
        BufferStream stream;
        EXPECT_TRUE(NxInitCooking(nullptr, &output));
        // The description points into points and indices, which outlive this call.
        EXPECT_TRUE(NxCookTriangleMesh(triangleDesc(points, indices), stream));
        return sdk->createTriangleMesh(stream);
    }

    NxConvexMesh* cookHull(const std::vector<NxVec3>& points)
    {
        NxConvexMeshDesc desc;
        desc.numVertices = NxU32(points.size());
        desc.pointStrideBytes = sizeof(NxVec3);
        desc.points = points.data();
        // Has the cooking compute the hull itself, so bare points are enough and no faces are
        // given.
        desc.flags = NX_CF_COMPUTE_CONVEX;
        BufferStream stream;
        EXPECT_TRUE(NxInitCooking(nullptr, &output));
        EXPECT_TRUE(NxCookConvexMesh(desc, stream));
        return sdk->createConvexMesh(stream);
    }

    RecordingOutput output;
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
};

}  // namespace kittest
