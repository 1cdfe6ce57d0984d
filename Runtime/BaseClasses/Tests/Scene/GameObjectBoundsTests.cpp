/*
 * Checks the local and world boxes that CalculateLocalAABB and CalculateWorldAABB derive for a
 * game object from its renderer or its mesh. Both tests walk a table whose part flags decide which
 * components a fresh game object gets, then compare the result with an expected box. Local boxes
 * must match exactly. World boxes are compared within a tolerance against ReferenceWorldBox, which
 * recomputes them from the transforms' local poses without calling the code under test.
 */
#include "Runtime/BaseClasses/Tests/Scene/SceneTestSupport.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/ReferenceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Rows leave their game objects, components and meshes alive when they finish; TearDown removes
// them, so a test needs no clean-up of its own.
class GameObjectBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureSceneClassesInitialized(); }
    void TearDown() override { DestroyAllSceneTestObjects(); }
};

// The two boxes differ in centre and extent on every axis, so a result shows which source it came
// from. The mesh box, for instance, spans -3 to 1 in x, -1 to 1 in y and 1 to 7 in z.
const AABB kRendererLocal(Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f));
const AABB kMeshLocal(Vector3f(-1, 0, 4), Vector3f(2, 1, 3));

// Single bits, so a row can combine parts: a visible renderer, a mesh and an inactive object give
// 1 + 4 + 32 = 37.
enum
{
    kNone = 0,
    kVisibleRenderer = 1,
    kHiddenRenderer = 2,
    kFilterWithMesh = 4,
    kFilterWithoutMesh = 8,
    kFilterWithDestroyedMesh = 16,
    kInactive = 32,
};
} // namespace

TEST_F(GameObjectBoundsTest, LocalBoundsComeFromAVisibleRendererElseFromTheMesh)
{
    const struct
    {
        const char* name;
        int parts;
        bool found;
        AABB expected;
    } cases[] = {
        { "nothing", kNone, false, AABB() },
        { "visible renderer", kVisibleRenderer, true, kRendererLocal },
        { "visible renderer before the mesh", kVisibleRenderer | kFilterWithMesh, true, kRendererLocal },
        { "hidden renderer: the mesh", kHiddenRenderer | kFilterWithMesh, true, kMeshLocal },
        { "inactive game object: the mesh", kVisibleRenderer | kFilterWithMesh | kInactive, true, kMeshLocal },
        { "hidden renderer alone", kHiddenRenderer, false, AABB() },
        { "mesh filter without a mesh", kFilterWithoutMesh, false, AABB() },
        { "mesh filter whose mesh is gone", kFilterWithDestroyedMesh, false, AABB() },
    };
    for (const auto& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject(c.name);
        if (c.parts & (kVisibleRenderer | kHiddenRenderer))
        {
            SceneTestRenderer* renderer = NewObject<SceneTestRenderer>();
            renderer->m_Local = kRendererLocal;
            renderer->SetVisible((c.parts & kVisibleRenderer) != 0);
            gameObject->AddComponentInternal(renderer);
        }
        if (c.parts & (kFilterWithMesh | kFilterWithoutMesh | kFilterWithDestroyedMesh))
        {
            MeshFilter* filter = NewObject<MeshFilter>();
            // Both flags start with a live mesh. The destroyed case then deletes it after the
            // filter has taken it, which is a different state from a filter that was never given
            // one.
            if (c.parts & (kFilterWithMesh | kFilterWithDestroyedMesh))
            {
                Mesh* mesh = NewObject<Mesh>();
                mesh->SetBounds(kMeshLocal);
                filter->SetSharedMesh(mesh);
                if (c.parts & kFilterWithDestroyedMesh)
                    DeleteObjectLowLevel(mesh);
            }
            gameObject->AddComponentInternal(filter);
        }
        // Deactivated only after the components are attached. The row still expects the mesh box,
        // so an inactive object's renderer must not count even though it was set visible.
        if (c.parts & kInactive)
            gameObject->Deactivate(kNormalDeactivate);

        // Filled with values no row expects: on failure the function must reset the output to a
        // default box, not leave it untouched.
        AABB bounds(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(CalculateLocalAABB(*gameObject, &bounds), c.found) << c.name;
        EXPECT_EQ(bounds, c.expected) << c.name;
    }
}

namespace
{
// The independent answer: the eight corners of local through the textbook
// world matrix of the pose chain (long double), boxed again.
AABB ReferenceWorldBox(const AABB& local, const std::vector<const Transform*>& chainRootFirst)
{
    namespace ref = reference;
    // Starting from identity, each pose is multiplied on the right, so the last transform in the
    // chain acts on a point first and the root last. Passing the chain in any other order gives a
    // different box.
    ref::Mat4 world = ref::Identity4();
    for (const Transform* t : chainRootFirst)
    {
        const Vector3f& p = t->GetLocalPosition();
        const Quaternionf& q = t->GetLocalRotation();
        const Vector3f& s = t->GetLocalScale();
        // Translation times rotation times scale: a point is scaled first, then rotated, then
        // moved.
        const ref::Mat4 pose = ref::Multiply(ref::Multiply(ref::Translation(p.x, p.y, p.z), ref::Embed(ref::QuaternionRotation(q.x, q.y, q.z, q.w))),
                                             ref::Scaling(s.x, s.y, s.z));
        world = ref::Multiply(world, pose);
    }
    MinMaxAABB box;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of corner pick the sign per axis. Corner 5 (binary 101) takes +x, -y, +z,
        // which for kRendererLocal is (1.5, 1.5, 3.5). The centre is widened before the sum so
        // that the addition is not rounded to float.
        const ref::Real c[3] = { static_cast<ref::Real>(local.m_Center.x) + ((corner & 1) ? local.m_Extent.x : -local.m_Extent.x),
                                 static_cast<ref::Real>(local.m_Center.y) + ((corner & 2) ? local.m_Extent.y : -local.m_Extent.y),
                                 static_cast<ref::Real>(local.m_Center.z) + ((corner & 4) ? local.m_Extent.z : -local.m_Extent.z) };
        Vector3f image;
        for (int row = 0; row < 3; ++row)
            image[row] = static_cast<float>(world.m[row][0] * c[0] + world.m[row][1] * c[1] + world.m[row][2] * c[2] + world.m[row][3]);
        box.Encapsulate(image);
    }
    return MinMaxAABBToAABB(box);
}

::testing::AssertionResult BoxNear(const AABB& expected, const AABB& actual)
{
    // Reports the first axis that is off. The tolerance is absolute and allows for float rounding
    // in the tested code, so it suits boxes of the modest size used here.
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(expected.m_Center[i] - actual.m_Center[i]) > 1e-4f || std::fabs(expected.m_Extent[i] - actual.m_Extent[i]) > 1e-4f)
            return ::testing::AssertionFailure() << "axis " << i << ": expected centre " << expected.m_Center[i] << " extent " << expected.m_Extent[i]
                                                 << ", got " << actual.m_Center[i] << " and " << actual.m_Extent[i];
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(GameObjectBoundsTest, WorldBoundsCarryTheLocalOnesThroughTheHierarchy)
{
    Quarn::GameObject* parentObject = NewGameObject("parent");
    Transform* parent = AddTransform(*parentObject);
    // The scale is uniform, so a rotated child below it is not sheared.
    parent->SetLocalTRS(Vector3f(10, 0, -2), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f), Vector3f(2, 2, 2));

    const struct
    {
        const char* name;
        int parts;
        bool child;
    } cases[] = {
        { "renderer", kVisibleRenderer, false },
        { "renderer under a parent", kVisibleRenderer, true },
        { "hidden renderer: the mesh", kHiddenRenderer | kFilterWithMesh, false },
        { "mesh under a parent", kFilterWithMesh, true },
    };
    for (const auto& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject(c.name);
        Transform* transform = AddTransform(*gameObject);
        // The negative y scale mirrors the box, yet its extents must stay positive. For
        // kRendererLocal without a parent, the scaled extents 0.5, 0.25, 1.5 turn by 1.1 radians
        // into about 0.45, 0.56, 1.5, around a centre near (2.34, -1.56, 12).
        transform->SetLocalTRS(Vector3f(1, -2, 3), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.1f), Vector3f(1, -0.5f, 3));
        if (c.child)
            transform->SetParent(parent, false);
        AABB local;
        if (c.parts & (kVisibleRenderer | kHiddenRenderer))
        {
            SceneTestRenderer* renderer = NewObject<SceneTestRenderer>();
            renderer->m_Local = kRendererLocal;
            // Without this the renderer would answer with m_World, which no row sets, instead of
            // carrying m_Local through the transform.
            renderer->m_WorldFromTransform = true;
            renderer->SetVisible((c.parts & kVisibleRenderer) != 0);
            gameObject->AddComponentInternal(renderer);
            local = kRendererLocal;
        }
        if (c.parts & kFilterWithMesh)
        {
            MeshFilter* filter = NewObject<MeshFilter>();
            Mesh* mesh = NewObject<Mesh>();
            mesh->SetBounds(kMeshLocal);
            filter->SetSharedMesh(mesh);
            gameObject->AddComponentInternal(filter);
            // Runs after the renderer block, so in the row with a hidden renderer the mesh box
            // replaces the renderer's as the expectation.
            local = kMeshLocal;
        }
        // Root first, as ReferenceWorldBox multiplies. The poses are read after SetParent, so they
        // are the ones the hierarchy really holds.
        std::vector<const Transform*> chain;
        if (c.child)
            chain.push_back(parent);
        chain.push_back(transform);
        const AABB expected = ReferenceWorldBox(local, chain);

        AABB world;
        EXPECT_TRUE(CalculateWorldAABB(*gameObject, &world)) << c.name;
        EXPECT_TRUE(BoxNear(expected, world)) << c.name;
        EXPECT_TRUE(BoxNear(expected, CalculateWorldAABB(*gameObject))) << c.name;
    }

    // With nothing to bound, both overloads must give a default box, not one placed at the
    // transform's position.
    Quarn::GameObject* empty = NewGameObject("nothing");
    AddTransform(*empty)->SetLocalPosition(Vector3f(5, 5, 5));
    AABB world(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(CalculateWorldAABB(*empty, &world));
    EXPECT_EQ(world, AABB());
    EXPECT_EQ(CalculateWorldAABB(*empty), AABB());
}
