#include "Runtime/BaseClasses/Tests/Scene/SceneTestSupport.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Math/GameObjectBounds.h"

#include <gtest/gtest.h>

namespace
{
class GameObjectBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureSceneClassesInitialized(); }
    void TearDown() override { DestroyAllSceneTestObjects(); }
};

const AABB kRendererLocal(Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f));
const AABB kMeshLocal(Vector3f(-1, 0, 4), Vector3f(2, 1, 3));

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
            TestRenderer* renderer = NewObject<TestRenderer>();
            renderer->m_Local = kRendererLocal;
            renderer->SetVisible((c.parts & kVisibleRenderer) != 0);
            gameObject->AddComponentInternal(renderer);
        }
        if (c.parts & (kFilterWithMesh | kFilterWithoutMesh | kFilterWithDestroyedMesh))
        {
            MeshFilter* filter = NewObject<MeshFilter>();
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
        if (c.parts & kInactive)
            gameObject->Deactivate(kNormalDeactivate);

        AABB bounds(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(CalculateLocalAABB(*gameObject, &bounds), c.found) << c.name;
        EXPECT_EQ(bounds, c.expected) << c.name;
    }
}
