// The skinned mesh renderer on the headless device with a small rig: a
// triangle whose first corner follows bone 0, its second bone 1 and its
// third both halves and halves. Bind poses are the identity and the bones
// start at the origin, so the skinned corners are the bones' moves applied
// to the mesh's corners, exactly.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Deformation/Tests/SkinTestSupport.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

void RegisterSkinTestClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Transform>();
    RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<SkinnedMeshRenderer>(&SkinnedMeshRenderer::InitializeClass);
    RegisterObjectClass<QualitySettings>();
}

const std::vector<Vector3f> kCorners = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } };

class SkinnedMeshRendererTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterSkinTestClasses, kSetUpMessages | kSetUpManagerTable);
        m_Quality = NewObject<QualitySettings>();
        m_Quality->SetDefaults();
        m_PreviousQuality = GetManagerTable().managers[kQualitySettingsManager];
        GetManagerTable().managers[kQualitySettingsManager] = m_Quality;
    }
    void TearDown() override
    {
        GetManagerTable().managers[kQualitySettingsManager] = m_PreviousQuality;
        DeleteAllGameObjectsAndComponents();
        DeleteAllObjectsKeepingFiles();
        DeviceTest::TearDown();
    }

    // The rig's mesh: positions, first texture coordinates, the skin, and
    // one identity bind pose per bone (bindPoses of them).
    static Mesh* NewRigMesh(size_t bindPoses = 2)
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        mesh->SetVertices(kCorners.data(), kCorners.size());
        const Vector2f uv[] = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
        mesh->SetUv(uv, 3);
        const UInt16 triangle[] = { 0, 1, 2 };
        mesh->SetIndicesUInt16(triangle, 3, 0, false);
        BoneInfluence first, second, both;
        first.weight[0] = 1;
        second.weight[0] = 1;
        second.boneIndex[0] = 1;
        both.weight[0] = both.weight[1] = 0.5f;
        both.boneIndex[1] = 1;
        mesh->GetSkin() = { first, second, both };
        mesh->GetBindPose().assign(bindPoses, Matrix4x4f::identity);
        return mesh;
    }

    static Transform* NewBone(const char* name)
    {
        Quarn::GameObject* gameObject = NewRunTimeGameObject(name);
        return static_cast<Transform*>(AddComponentUnchecked(*gameObject, Transform::GetClassIDStatic(), nullptr, Error()));
    }

    // A renderer made at run time on its own game object at the origin.
    SkinnedMeshRenderer* NewRenderer(Mesh* mesh, size_t boneCount = 2)
    {
        Quarn::GameObject* gameObject = NewRunTimeGameObject("Skinned");
        AddComponentUnchecked(*gameObject, Transform::GetClassIDStatic(), nullptr, Error());
        auto* renderer = static_cast<SkinnedMeshRenderer*>(
            AddComponentUnchecked(*gameObject, SkinnedMeshRenderer::GetClassIDStatic(), nullptr, Error()));
        std::vector<PPtr<Transform>> bones;
        for (size_t i = 0; i < boneCount && i < 2; ++i)
        {
            m_Bones[i] = NewBone(i == 0 ? "Bone 0" : "Bone 1");
            bones.push_back(PPtr<Transform>(m_Bones[i]));
        }
        renderer->SetBones(bones);
        renderer->SetMesh(PPtr<Mesh>(mesh));
        return renderer;
    }

    static std::string& Error()
    {
        static std::string error;
        return error;
    }

    static ChannelBindings PositionsAndUv()
    {
        ChannelBindings bindings;
        bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
        bindings.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord0);
        return bindings;
    }

    Transform* m_Bones[2] = {};
    QualitySettings* m_Quality = nullptr;
    GameManager* m_PreviousQuality = nullptr;
};

} // namespace

// A renderer made at run time measures its bounds as soon as it has a mesh;
// one stored in a file (persistent) waits for the next skin.
TEST_F(SkinnedMeshRendererTest, ANewMeshIsMeasuredAtOnceOnlyOnARendererMadeAtRunTime)
{
    const AABB triangle(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
    SkinnedMeshRenderer* made = NewRenderer(NewRigMesh());
    EXPECT_EQ(made->GetSkinnedBounds(), triangle);

    SkinnedMeshRenderer* stored = NewRenderer(nullptr);
    stored->SetIsPersistent(true);
    stored->SetMesh(PPtr<Mesh>(NewRigMesh()));
    EXPECT_EQ(stored->GetSkinnedBounds(), AABB());
    stored->UpdateSkinQueueMembership(true);
    EXPECT_TRUE(stored->IsInSkinQueue()) << "stale bounds keep it queued";
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(stored->GetSkinnedBounds(), triangle);
    EXPECT_FALSE(stored->IsInSkinQueue()) << "measured, unseen and not updated off screen";
    stored->SetIsPersistent(false);
}

// After the first skin the bounds stand still while the bones move, unless
// the renderer is updated off screen: then they follow every skin pass.
TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesOnlyWhenUpdatedOffscreen)
{
    for (bool offscreen : { false, true })
    {
        SCOPED_TRACE(offscreen ? "updated off screen" : "not updated off screen");
        SkinnedMeshRenderer* renderer = NewRenderer(NewRigMesh());
        renderer->SetUpdateWhenOffscreen(offscreen);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
        EXPECT_EQ(renderer->IsInSkinQueue(), offscreen);
        m_Bones[1]->SetPosition(Vector3f(0, 2, 0));
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
        // Two bones a vertex (the quality level's): corners (0, 0), (1, 2), (0, 2).
        const AABB moved(Vector3f(0.5f, 1, 0), Vector3f(0.5f, 1, 0));
        const AABB still(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
        EXPECT_EQ(renderer->GetSkinnedBounds(), offscreen ? moved : still);
        AABB world;
        renderer->GetWorldAABB(world);
        EXPECT_EQ(world, renderer->GetSkinnedBounds()) << "the renderer stands at the origin";
    }
}

// The skin pass runs before culling: a renderer that a camera finds during
// culling is skinned in its first draw, with the bones as they are then.
TEST_F(SkinnedMeshRendererTest, ARendererThatBecomesVisibleIsSkinnedAtItsFirstDraw)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewRigMesh());
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    ASSERT_FALSE(renderer->IsInSkinQueue());
    m_Bones[1]->SetPosition(Vector3f(0, 2, 0));

    renderer->BecameVisible();
    EXPECT_TRUE(renderer->IsInSkinQueue()) << "seen renderers are skinned every frame";
    renderer->Render(0, PositionsAndUv());
    EXPECT_EQ(SkinnedPositions(*renderer), (std::vector<Vector3f> { { 0, 0, 0 }, { 1, 2, 0 }, { 0, 2, 0 } }));
    EXPECT_EQ(renderer->GetUploadedChannels(), (1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0));

    // From now on the frame's pass skins it.
    m_Bones[0]->SetPosition(Vector3f(-1, 0, 0));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(SkinnedPositions(*renderer), (std::vector<Vector3f> { { -1, 0, 0 }, { 1, 2, 0 }, { -0.5f, 2, 0 } }));
    renderer->BecameInvisible();
    EXPECT_FALSE(renderer->IsInSkinQueue());
}

// Bones per vertex: m_Quality, or the quality level's "blendWeights" for 0.
// Several bones a vertex blend matrices whose normals need renormalising
// (bit 4); one bone does not. Mirroring carries over either way.
TEST_F(SkinnedMeshRendererTest, BonesPerVertexAndTheDrawnTransformKind)
{
    struct Case
    {
        int quality;
        bool mirrored;
        int bones;
        int transformType;
    };
    const int levelBones = m_Quality->GetCurrent().blendWeights;
    ASSERT_EQ(levelBones, 2);
    const Case cases[] = {
        { 0, false, levelBones, kNonUniformScaleTransform },
        { 1, false, 1, 0 },
        { 1, true, 1, kOddNegativeScaleTransform },
        { 4, true, 4, kNonUniformScaleTransform | kOddNegativeScaleTransform },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "m_Quality " << c.quality << (c.mirrored ? ", mirrored" : ""));
        SkinnedMeshRenderer* renderer = NewRenderer(NewRigMesh());
        renderer->SetQuality(c.quality);
        Transform* transform = renderer->QueryComponent<Transform>();
        transform->SetLocalScale(c.mirrored ? Vector3f(-1, 2, 1) : Vector3f(1, 2, 1));
        transform->SetPosition(Vector3f(3, 0, 0));
        EXPECT_EQ(renderer->GetBonesPerVertex(), c.bones);
        RendererCullInfo info;
        renderer->UpdateTransformInfo(info, kUpdateCullInfoMatrix);
        EXPECT_EQ(info.m_TransformType, c.transformType);
        // The drawn matrix places without scale: the bones' scale is in the vertices.
        EXPECT_EQ(info.m_WorldMatrix.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(4, 1, 1));
    }
}

// A skin that cannot run leaves zero bounds; a bind-pose count that differs
// from the bone count says so at every attempt.
TEST_F(SkinnedMeshRendererTest, SkinsThatCannotRunLeaveZeroBounds)
{
    struct Case
    {
        const char* name;
        size_t bindPoses, bones;
        bool bonesResolve;
        bool skin;
        int messages;
    };
    const Case cases[] = {
        { "one bone short of the bind poses", 2, 1, true, true, 1 },
        { "no bone resolves", 2, 2, false, true, 0 },
        { "a mesh without skin", 2, 2, true, false, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewRigMesh(c.bindPoses);
        if (!c.skin)
            mesh->GetSkin().clear();
        SkinnedMeshRenderer* renderer = NewRenderer(nullptr, c.bones);
        if (!c.bonesResolve)
            renderer->SetBones(std::vector<PPtr<Transform>>(c.bones));
        LogCapture log;
        renderer->SetMesh(PPtr<Mesh>(mesh));
        EXPECT_EQ(renderer->GetSkinnedBounds(), AABB());
        EXPECT_EQ(log.Count("Number of bind poses doesn't match number of bones in skinned mesh."), c.messages);
        EXPECT_FALSE(renderer->Skin(1u << kVertexChannelVertex));
        EXPECT_EQ(log.Count("Number of bind poses doesn't match number of bones in skinned mesh."), 2 * c.messages) << "on every attempt";
    }
}
