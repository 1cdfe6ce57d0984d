/*
 * Sets an object's transform on the device, draws one submesh of a mesh, and supplies two helpers
 * for passes that use a built-in shader. ApplyObjectTransform sets device state that the draw
 * relies on, so it comes before DrawMesh, which fetches the buffer and passes it on with the mask
 * of lacking channels. ScopedDeviceMatrices brackets drawing that changes the view or world
 * matrix, and BuiltinShaderMaterial supplies a material on demand.
 */
#include "Runtime/Camera/DrawUtil.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

void ApplyObjectTransform(const Matrix4x4f& worldMatrix, int transformType)
{
    gGfxDevice->SetWorldMatrix(worldMatrix.GetPtr());
    gGfxDevice->SetNormalizationAndWinding(transformType & (kUniformScaleTransform | kNonUniformScaleTransform),
                                           (transformType & kOddNegativeScaleTransform) != 0);
}

namespace DrawUtil
{
void DrawMesh(const ChannelBindings& channels, Mesh& mesh, int subset)
{
    unsigned missing = 0;
    if (VBO* vbo = mesh.GetVertexBuffer(channels.GetSourceMask(), missing))
        DrawVBOMeshRaw(*vbo, mesh, channels, subset, missing);
}

void DrawVBOMeshRaw(VBO& vbo, const Mesh& mesh, const ChannelBindings& channels, int subset, std::uint32_t missingChannels)
{
    const int count = mesh.GetSubMeshCount();
    // A mesh without submeshes has nothing to draw (its buffer would have
    // been refused already; this keeps a direct caller safe).
    if (count == 0)
        return;
    // Of 3 submeshes, 7 becomes 2 and -1 becomes 0. The return for count 0 must come first, since
    // the clamps would settle on submesh 0, which an empty mesh lacks.
    if (subset >= count)
        subset = count - 1;
    if (subset < 0)
        subset = 0;
    const SubMesh& submesh = mesh.GetSubMesh(static_cast<unsigned>(subset));
    vbo.DrawIndexed(channels, static_cast<int>(mesh.GetDeviceIndexByteOffset(submesh)), static_cast<int>(submesh.indexCount), submesh.isTriStrip != 0,
                    static_cast<int>(submesh.triangleCount), static_cast<int>(submesh.firstVertex), static_cast<int>(submesh.vertexCount),
                    missingChannels);
}
} // namespace DrawUtil

ScopedDeviceMatrices::ScopedDeviceMatrices(bool cameraSpace)
    : m_View(gGfxDevice->GetViewMatrix())
    , m_World(gGfxDevice->GetWorldMatrix())
{
    if (cameraSpace)
        gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
}

ScopedDeviceMatrices::~ScopedDeviceMatrices()
{
    // The constructor changes only the view, but world matrices set inside the scope must be
    // undone too.
    gGfxDevice->SetViewMatrix(m_View.GetPtr());
    gGfxDevice->SetWorldMatrix(m_World.GetPtr());
}

Quarn::Material* BuiltinShaderMaterial::GetOrMake()
{
    Quarn::Material* material = m_Material.Resolve();
    if (material == nullptr && !m_Attempted)
    {
        // Set before the lookup, so that a missing shader uses up the one attempt.
        m_Attempted = true;
        if (Shader* shader = GetBuiltinShader(m_ShaderName))
        {
            material = Quarn::Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
            m_Material = material;
        }
    }
    return material;
}

Quarn::Material* BuiltinShaderMaterial::Get() const
{
    return m_Material.Resolve();
}

void BuiltinShaderMaterial::Set(Quarn::Material* material)
{
    m_Material = material;
    // A given material also counts as the attempt: once it is destroyed, GetOrMake returns null
    // and makes no replacement.
    m_Attempted = material != nullptr;
}
