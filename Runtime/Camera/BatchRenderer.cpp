#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"

void BatchRenderer::Add(BaseRenderer& renderer, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType)
{
    if (renderer.GetRendererType() == kRendererMesh)
    {
        MeshBatchEntry entry { info.m_WorldMatrix, static_cast<MeshRenderer*>(&renderer), subsetIndex, transformType };
        MeshRenderer::RenderMultiple(&entry, 1, channels);
        return;
    }
    ApplyObjectTransform(info.m_WorldMatrix, transformType);
    renderer.Render(subsetIndex, channels);
}
