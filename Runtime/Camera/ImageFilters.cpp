/*
 * Keeps a sorted list of filter callbacks and runs a camera's picture through them. PrepareTarget
 * comes first and puts a texture with depth into m_FirstTarget; the camera draws into it, and
 * ApplyFilters then consumes it, returns it to the pool and clears the pointer. Both calls must
 * get the same forceIntermediate, or a picture forced into the texture without filters is not
 * copied out. The static blits need no filter list and share one quad routine.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Interned on first use: a program that links the filters without using them
// keeps its property-name numbering.
FastPropertyName MainTexName()
{
    static const FastPropertyName name("_MainTex");
    return name;
}

bool CanFilter()
{
    return RenderTexture::IsSupported() && gGpuCapabilities.hasNPOTRenderTextures != 0;
}
}

void ImageFilters::AddFilter(const ImageFilterEntry& entry)
{
    const int key = entry.order(entry.object);
    // Searches backwards and stops at the first key not above the new one. With keys 1, 3, 3 a new
    // 3 goes last and a new 2 lands right after the 1.
    auto position = m_Filters.end();
    while (position != m_Filters.begin())
    {
        const ImageFilterEntry& before = *(position - 1);
        if (before.order(before.object) <= key)
            break;
        --position;
    }
    m_Filters.insert(position, entry);
}

void ImageFilters::RemoveFilter(const ImageFilterEntry& entry)
{
    m_Filters.erase(std::remove(m_Filters.begin(), m_Filters.end(), entry), m_Filters.end());
}

RenderTexture* ImageFilters::GetTemporary(bool withDepth)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    return pool ? pool->GetTempBuffer(-1, -1, withDepth ? kDepthFormat24 : kDepthFormatNone, kRTFormatARGB32, false, false) : nullptr;
}

void ImageFilters::PrepareTarget(bool forceIntermediate)
{
    // This texture needs depth because the camera draws into it; the spare taken in ApplyFilters
    // only receives filter results.
    if (CanFilter() && (!m_Filters.empty() || forceIntermediate))
        m_FirstTarget = GetTemporary(true);
}

void ImageFilters::ApplyFilters(RenderTexture* destination, bool forceIntermediate)
{
    if (!CanFilter())
        return;
    RenderTexture* source = m_FirstTarget;
    RenderTexture* spare = nullptr;
    // The temporaries this pass holds: the first target and the one spare
    // taken here, both handed back at the end, whichever picture they hold.
    RenderTexture* made = nullptr;
    const size_t count = m_Filters.size();
    for (size_t i = 0; i < count; ++i)
    {
        // With filters A, B and C, A reads the first target and writes the spare, B reads the
        // spare and writes the first target, and C reads that and writes destination. A single
        // filter therefore takes no spare.
        RenderTexture* target = destination;
        if (i + 1 < count)
        {
            if (spare == nullptr)
                spare = made = GetTemporary(false);
            target = spare;
        }
        const ImageFilterEntry& filter = m_Filters[i];
        filter.render(filter.object, source, target);
        // The texture just read becomes the next target, so a filter does not read the texture it
        // writes.
        spare = source;
        source = target;
    }
    if (forceIntermediate && count == 0)
        BlitCopy(m_FirstTarget, destination);

    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        pool->ReleaseTempBuffer(m_FirstTarget);
        pool->ReleaseTempBuffer(made);
    }
    m_FirstTarget = nullptr;
}

void ImageFilters::Blit(RenderTexture* source, RenderTexture* destination, Quarn::Material* material, int pass)
{
    if (gGfxDevice == nullptr)
        return;
    GfxDevice& device = *gGfxDevice;
    // Made active before the material is checked, so a null material or a bad pass number still
    // leaves destination as the current target.
    RenderTexture::SetActive(destination, -1, 0);
    if (material == nullptr)
        return;
    if (source && material->HasProperty(MainTexName()))
        material->SetTexture(MainTexName(), source);
    // A negative texel height marks a source that is upside down; the quad's v is swapped to
    // match.
    const bool flip = source && source->GetTexelSizeY() < 0.0f;

    DeviceMatrixGuard matrices;
    LoadFullScreenOrthoProjection(-1.0f, 100.0f);
    if (pass == -1)
    {
        for (int i = 0; i < material->GetPassCount(); ++i)
        {
            material->SetPass(i);
            DrawFullScreenQuad(device, flip);
        }
    }
    else if (pass < 0 || pass >= material->GetPassCount())
        ErrorString("Invalid pass number for Graphics.Blit");
    else
    {
        material->SetPass(pass);
        DrawFullScreenQuad(device, flip);
    }
}

void ImageFilters::BlitCopy(RenderTexture* source, RenderTexture* destination)
{
    // Made on first use and kept while it lives (the engine's clean-up
    // destroys it with every other object).
    static int copyID = 0;
    // Looked up by ID instead of keeping a pointer, so a destroyed material comes back as null and
    // is made again.
    Quarn::Material* copy = dynamic_cast<Quarn::Material*>(Object::IDToPointer(copyID));
    if (copy == nullptr)
    {
        copy = Quarn::Material::CreateMaterial(GetBuiltinShader("Internal-BlitCopy.shader"), kHideFlagsHideAndDontSave);
        copyID = copy->GetInstanceID();
    }
    Blit(source, destination, copy, -1);
}

void DrawFullScreenQuad(GfxDevice& device, bool flip)
{
    const float bottom = flip ? 1.0f : 0.0f, top = flip ? 0.0f : 1.0f;
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // A texture coordinate applies to the vertex after it, so it must be set first. The corners
    // run round the edge; listed crosswise, the quad would fold over itself.
    device.ImmediateTexCoordAll(0.0f, bottom);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, top);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(1.0f, top);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(1.0f, bottom);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}
