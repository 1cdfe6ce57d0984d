/*
 * Keeps a renderer's scene membership, placement answers and lightmap byte. A renderer leaves
 * through its scene when it has one; otherwise its node is unlinked directly, after the list
 * change is noted. The placement answers come from the cull record, so a renderer that culling has
 * not found reports the identity.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::~BaseRenderer()
{
    // BecameInvisible is not called here: the derived part is already destroyed, so the call would
    // reach only this class's empty version.
    if (!m_SceneNode.m_ListNode.IsInList())
        return;
    if (Quarn::Scene* scene = GetScene())
        scene->RemoveRenderer(*this);
    else
    {
        NoteSceneNodeListChange();
        m_SceneNode.m_ListNode.RemoveFromList();
    }
}

void BaseRenderer::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    Matrix4x4f matrix;
    GetCachedWorldMatrix(matrix);
    position = matrix.GetPosition();
    rotation = Quaternionf();
}

void BaseRenderer::GetWorldMatrix(Matrix4x4f& matrix, Matrix4x4f& inverse) const
{
    GetCachedWorldMatrix(matrix);
    if (!Matrix4x4f::Invert(matrix, inverse))
        inverse.SetIdentity();
}

void BaseRenderer::GetCachedWorldMatrix(Matrix4x4f& matrix) const
{
    if (const RendererCullInfo* info = GetCullInfo())
        matrix = info->m_WorldMatrix;
    else
        matrix.SetIdentity();
}

void BaseRenderer::UpdateTransformInfo(RendererCullInfo&, int)
{
}

void BaseRenderer::RemoveFromScene()
{
    if (!m_SceneNode.m_ListNode.IsInList())
        return;
    // Read before the removal, which may release the cull record and clear the pointer.
    const bool wasSeen = m_SceneNode.m_CullInfo != nullptr;
    if (Quarn::Scene* scene = GetScene())
        scene->RemoveRenderer(*this);
    else
    {
        NoteSceneNodeListChange();
        m_SceneNode.m_ListNode.RemoveFromList();
    }
    if (wasSeen)
        BecameInvisible();
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index != -1 && (index < 0 || index >= 256))
    {
        // An index of 300 ends up here and reads back as -1.
        ErrorString("Lightmap index must be less than 256");
        m_LightmapIndex = 255;
        MarkDrawInfoDirty();
        return;
    }
    m_LightmapIndex = static_cast<UInt8>(index == -1 ? 255 : index);
    MarkDrawInfoDirty();
}
