/*
 * Builds the one-frame renderers, places them in pool memory and destroys them through their list.
 * The base class links its own cull record and scene node to each other, the mesh kind adds bounds
 * taken from a mesh and listens for that mesh's end, and IntermediateRendererList::Add completes
 * the node. From Add on the list owns the renderer, until ClearFrom or the list's destructor
 * deletes it.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
MemoryPool& IntermediateRendererPool()
{
    // Held by a pointer that is never deleted, so renderers freed during program exit still find
    // their pool.
    static MemoryPool* const pool =
        new MemoryPool(true, "IntermediateRenderer", static_cast<int>(IntermediateRenderer::kPoolBlockSize), 0x8000);
    return *pool;
}

// How the device is to treat normals under an arbitrary matrix: normalised,
// and mirrored when the matrix turns space inside out.
int TransformTypeOfMatrix(const Matrix4x4f& m)
{
    // Determinant of the upper 3x3 part. Scale (-1, 1, 1) gives -1 and counts as mirrored; (-1,
    // -1, 1) gives 1 and does not.
    const float determinant = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                              m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                              m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    return kNonUniformScaleTransform | (determinant < 0.0f ? kOddNegativeScaleTransform : 0);
}

AABB MeshBounds(const Mesh* mesh)
{
    return mesh != nullptr ? mesh->GetBounds() : AABB();
}
} // namespace

static_assert(sizeof(MeshIntermediateRenderer) <= IntermediateRenderer::kPoolBlockSize, "one-frame renderers fit one pool block");

void* IntermediateRenderer::operator new(size_t size) noexcept
{
    // As this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    return IntermediateRendererPool().Allocate(size);
}

void IntermediateRenderer::operator delete(void* memory)
{
    IntermediateRendererPool().Deallocate(memory);
}

IntermediateRenderer::IntermediateRenderer(const AABB& worldBounds, int layer, const Matrix4x4f& matrix, PPtr<Quarn::Material> material)
    : BaseRenderer(kRendererIntermediate), m_WorldBounds(worldBounds), m_Material(material), m_Layer(layer)
{
    m_CullInfo.m_WorldMatrix = matrix;
    m_CullInfo.m_LocalAABB = worldBounds;
    // Node and record point at each other inside this object, so it must stay at its address.
    m_CullInfo.m_Node = &m_SceneNode;
    m_CullInfo.m_TransformType = static_cast<UInt16>(TransformTypeOfMatrix(matrix));
    m_SceneNode.m_CullInfo = &m_CullInfo;
}

IntermediateRenderer::~IntermediateRenderer()
{
    // The record is the renderer's own, never the pool's.
    m_SceneNode.m_CullInfo = nullptr;
}

void IntermediateRenderer::Render(int, const ChannelBindings&)
{
}

MeshIntermediateRenderer::MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Quarn::Material> material, int subset, int layer)
    : IntermediateRenderer(TransformAABB(MeshBounds(mesh), matrix), layer, matrix, material), m_Mesh(mesh), m_Subset(subset)
{
    if (mesh != nullptr)
        mesh->AddListener(*this);
}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // Without this the mesh would later notify a destroyed renderer.
    m_MeshListenerNode.RemoveFromList();
}

void MeshIntermediateRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    if (m_Mesh != nullptr)
        DrawUtil::DrawMesh(channels, *m_Mesh, subsetIndex);
}

void IntermediateRendererList::Add(std::unique_ptr<IntermediateRenderer> renderer)
{
    if (renderer != nullptr)
    {
        SceneNode& node = renderer->GetSceneNode();
        renderer->GetWorldAABB(node.m_WorldAABB);
        node.m_Layer = renderer->GetLayer();
        node.m_Renderer = renderer.get();
    }
    // A null renderer is stored too, so code that walks the list must test what Get returns.
    m_Renderers.push_back(renderer.release());
}

void IntermediateRendererList::ClearFrom(size_t index)
{
    // Without this check the resize below would grow the list with null slots. With 5 entries,
    // ClearFrom(3) deletes 3 and 4 and keeps 0 to 2.
    if (index >= m_Renderers.size())
        return;
    for (size_t i = index; i < m_Renderers.size(); ++i)
        delete m_Renderers[i];
    m_Renderers.resize(index);
}
