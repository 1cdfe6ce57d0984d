/*
 * Keeps the level's lightmaps with a parallel cache of their texture IDs, and binds one pair for
 * drawing. Awake, SetLightmaps and AppendLightmaps each finish with RebuildTextureIDs, which
 * brings the cache back to the length of the list. SetupLightmaps reads only the cache and writes
 * to the global keyword mask and the device's built-in shader parameters.
 */
#include "Runtime/Camera/LightmapSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// m_TextureIDs is derived and so not transferred; after a load it matches the list only once Awake
// has run.
template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Lightmaps);
    TRANSFER(m_LightmapsMode);
    TRANSFER(m_UseDualLightmapsInForward);
    transfer.Align();
}

IMPLEMENT_OBJECT_CLASS(LightmapSettings)

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const unsigned present = static_cast<unsigned>(m_Lightmaps.size());
    const unsigned added = static_cast<unsigned>(lightmaps.size());
    unsigned kept = added;
    if (present + added > static_cast<unsigned>(kMaxLightmaps))
    {
        // SetLightmaps does not cap the list, so present may already be past the limit, where the
        // subtraction would wrap. With 250 present and 10 added, 4 are kept.
        kept = present < static_cast<unsigned>(kMaxLightmaps) ? kMaxLightmaps - present : 0;
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i lightmaps. "
                           "Objects that use lightmaps past that limit won't get proper lightmaps.",
                           static_cast<int>(added), kMaxLightmaps, static_cast<int>(kept)));
    }
    // The argument must not be this object's own list: a vector cannot insert a range of itself.
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + kept);
    RebuildTextureIDs();
}

void LightmapSettings::Awake(int mode)
{
    Super::Awake(mode);
    RebuildTextureIDs();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

void LightmapSettings::RebuildTextureIDs()
{
    // Resets each pair to (0, 0) first, so a reference that does not resolve leaves 0, which
    // SetupLightmaps takes as no texture.
    m_TextureIDs.assign(m_Lightmaps.size(), LightmapTextureIDs());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        if (const Texture2D* lightmap = m_Lightmaps[i].m_Lightmap.Resolve())
            m_TextureIDs[i].lightmap = lightmap->GetTextureID();
        if (const Texture2D* indirect = m_Lightmaps[i].m_IndirectLightmap.Resolve())
            m_TextureIDs[i].indirect = indirect->GetTextureID();
    }
}

namespace
{
struct LightmapBindings
{
    int on, off;
    int lightmapSlot, indirectSlot;
    int tilingVector, matrix;
};

const LightmapBindings& GetLightmapBindings()
{
    // Filled on the first call, so the lookups by name are not repeated for each draw.
    static const LightmapBindings bindings = [] {
        LightmapBindings b {};
        b.on = GetShaderKeywordIndex("LIGHTMAP_ON");
        b.off = GetShaderKeywordIndex("LIGHTMAP_OFF");
        IsBuiltinTextureName("quarn_Lightmap", &b.lightmapSlot);
        IsBuiltinTextureName("quarn_LightmapInd", &b.indirectSlot);
        IsBuiltinVectorName("quarn_LightmapST", &b.tilingVector);
        IsBuiltinMatrixName("quarn_LightmapMatrix", &b.matrix);
        return b;
    }();
    return bindings;
}
} // namespace

bool SetupLightmaps(const LightmapSettings* settings, int index, const Vector4f& tilingOffset, bool setMatrix)
{
    const LightmapBindings& names = GetLightmapBindings();
    // No settings, a negative index and one past the list all end as (0, 0), so the single test
    // below covers them.
    const LightmapTextureIDs pair = settings != nullptr && index >= 0 ? settings->GetLightmapPair(static_cast<unsigned>(index)) : LightmapTextureIDs();
    if (pair.lightmap == 0)
    {
        gShaderKeywordMask = (gShaderKeywordMask | (1u << names.off)) & ~(1u << names.on);
        return false;
    }
    // Sets one keyword and clears the other so that the two are not on together; the shifts need
    // keyword indices below 32.
    gShaderKeywordMask = (gShaderKeywordMask | (1u << names.on)) & ~(1u << names.off);
    if (gGfxDevice == nullptr)
        return true;
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    // With black in the slot, an indirect lookup does not read a texture bound for something else.
    const int indirect = pair.indirect != 0 ? pair.indirect : GetBlackTextureID();
    params.GetTexEnv(names.lightmapSlot).AssignTexture(pair.lightmap, kTexDim2D, nullptr);
    params.GetTexEnv(names.indirectSlot).AssignTexture(indirect, kTexDim2D, nullptr);
    float* st = params.GetVector(names.tilingVector);
    st[0] = tilingOffset.x;
    st[1] = tilingOffset.y;
    st[2] = tilingOffset.z;
    st[3] = tilingOffset.w;
    if (setMatrix)
    {
        Matrix4x4f matrix;
        // Scale on the diagonal, offset in the last column: (0.5, 0.5, 0.25, 0) takes u = 1 to 0.5
        // + 0.25 = 0.75.
        matrix.Get(0, 0) = tilingOffset.x;
        matrix.Get(1, 1) = tilingOffset.y;
        matrix.Get(0, 3) = tilingOffset.z;
        matrix.Get(1, 3) = tilingOffset.w;
        std::copy(matrix.GetPtr(), matrix.GetPtr() + 16, params.GetMatrix(names.matrix));
    }
    return true;
}

LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromTableOrNull(kLightmapSettingsManager));
}
