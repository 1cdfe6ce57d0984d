/*
 * Exercises how a mesh set on a filter reaches a renderer and a particle emitter on the same game
 * object. The mesh travels by three routes: when a component is added after the filter already has
 * one, when the filter's mesh is set, and when the filter awakes after a load. The last test
 * covers the private copy that replaces the shared mesh on first request. Each test creates its
 * MeshTestObjects before any other object.
 */
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

TEST(MeshFilter, ARendererOrEmitterAddedLaterGetsTheFiltersMesh)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(3);
    Quarn::GameObject* gameObject = NewRunTimeGameObject("Rock");
    MeshFilter* filter = Add<MeshFilter>(*gameObject);
    filter->SetSharedMesh(mesh);

    MeshRenderer* renderer = Add<MeshRenderer>(*gameObject);
    EXPECT_EQ(renderer->GetSharedMesh().Resolve(), mesh);
    MeshParticleEmitter* emitter = Add<MeshParticleEmitter>(*gameObject);
    EXPECT_EQ(emitter->GetMesh().Resolve(), mesh);

    // Setting the shared mesh reaches both; null clears both.
    Mesh* other = NewMeshWithVertices(3);
    filter->SetSharedMesh(other);
    EXPECT_EQ(renderer->GetSharedMesh().Resolve(), other);
    EXPECT_EQ(emitter->GetMesh().Resolve(), other);
    filter->SetSharedMeshObject(nullptr);
    EXPECT_EQ(filter->GetSharedMesh().GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), 0);
    EXPECT_EQ(emitter->GetMesh().GetInstanceID(), 0);
}

TEST(MeshFilter, AwakeHandsALoadedMeshToTheRenderer)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(3);
    Quarn::GameObject* gameObject = NewRunTimeGameObject("Rock");
    MeshRenderer* renderer = Add<MeshRenderer>(*gameObject);
    MeshFilter* filter = Add<MeshFilter>(*gameObject);
    // As a read would leave it: the field set, nobody told.
    std::vector<UInt8> bytes = WriteObjectBytes(*filter);
    const int id = mesh->GetInstanceID();
    // The mesh reference takes up the last 8 bytes of the stored filter, its instance ID first.
    // Only those 4 bytes are replaced; the 4 after them stay as they were written.
    std::memcpy(bytes.data() + bytes.size() - 8, &id, 4);
    ASSERT_TRUE(ReadObjectBytes(*filter, bytes));
    ASSERT_EQ(filter->GetSharedMesh().Resolve(), mesh);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), 0);
    // Reading fills the filter's own field and nothing more, so the renderer still has ID 0 until
    // this call passes the mesh on.
    filter->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(renderer->GetSharedMesh().Resolve(), mesh);
}

TEST(MeshFilter, TheInstantiatedMeshIsMadeOnceAndLeavesTheSharedOneAlone)
{
    MeshTestObjects objects;
    Mesh* shared = NewMeshWithVertices(3, "Rock");
    Quarn::GameObject* gameObject = NewRunTimeGameObject("Rock");
    MeshFilter* filter = Add<MeshFilter>(*gameObject);
    MeshRenderer* renderer = Add<MeshRenderer>(*gameObject);
    filter->SetSharedMesh(shared);

    Mesh* copy = filter->GetInstantiatedMesh();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    // A repeated call must return the same copy, because the filter and the renderer both refer to
    // it by now.
    EXPECT_EQ(filter->GetInstantiatedMesh(), copy);
    EXPECT_EQ(filter->GetSharedMesh().Resolve(), copy);
    EXPECT_EQ(renderer->GetSharedMesh().Resolve(), copy);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    EXPECT_STREQ(shared->GetName(), "Rock");
    EXPECT_EQ(shared->GetOwnerInstanceID(), 0);

    // Without a mesh the filter gets an empty one named after it.
    Quarn::GameObject* bare = NewRunTimeGameObject("Bare");
    MeshFilter* empty = Add<MeshFilter>(*bare);
    Mesh* made = empty->GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetVertexCount(), 0u);
    EXPECT_EQ(empty->GetSharedMesh().Resolve(), made);
}
