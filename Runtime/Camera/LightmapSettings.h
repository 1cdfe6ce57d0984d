#pragma once

// The level manager that lists a level's lightmaps. A renderer names the
// lightmap it uses by its index in this list (BaseRenderer's lightmap index);
// a level loaded on top of another appends its lightmaps here, up to
// kMaxLightmaps in all. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class Texture2D;

// One lightmap and its optional indirect companion.
struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
};

// The device texture IDs of one lightmap pair; 0 where a texture is missing.
struct LightmapTextureIDs
{
    int lightmap = 0;
    int indirect = 0;
};

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Lightmap);
    TRANSFER(m_IndirectLightmap);
}

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157)
public:
    // Indices 0 to 253; 254 and 255 mean "not lightmapped".
    static const int kMaxLightmaps = 254;

    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Rebuilds the texture-ID pairs.
    void Awake(int mode) override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Stores the list and rebuilds the texture-ID pairs.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);

    // One pair per lightmap entry, from the references that resolve now; a
    // texture replaced later is seen at the next rebuild only.
    void RebuildTextureIDs();
    // The cached pair of index; (0, 0) past the list.
    LightmapTextureIDs GetLightmapPair(unsigned index) const
    {
        return index < m_TextureIDs.size() ? m_TextureIDs[index] : LightmapTextureIDs();
    }

    // Appends lightmaps, keeping at most kMaxLightmaps in all. When more would
    // result it logs how many it appends and leaves the rest out (renderers
    // that would name those are left without a lightmap when their indices
    // are shifted). The texture-ID pairs are rebuilt after.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);

protected:
    ~LightmapSettings() override = default;

private:
    std::vector<LightmapTextureIDs> m_TextureIDs;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = 1;
    bool m_UseDualLightmapsInForward = false;
};

// The level's lightmap settings (manager-table slot 20), or null.
LightmapSettings* GetLightmapSettings();

// Binds the lightmap pair of index as "quarn_Lightmap" and "quarn_LightmapInd"
// (the built-in black texture when the pair has no indirect one), sets
// "quarn_LightmapST" to tilingOffset (scale x, y, offset z, w) and, with
// setMatrix, "quarn_LightmapMatrix" to that scale and offset, and switches
// the keyword LIGHTMAP_ON. Without a lightmap at index (or without
// settings) it switches LIGHTMAP_OFF, binds nothing and returns false.
bool SetupLightmaps(const LightmapSettings* settings, int index, const Vector4f& tilingOffset, bool setMatrix);
