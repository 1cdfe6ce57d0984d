#pragma once

// The level manager that lists a level's lightmaps. A renderer names the
// lightmap it uses by its index in this list (BaseRenderer's lightmap index);
// a level loaded on top of another appends its lightmaps here, up to
// kMaxLightmaps in all. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

// One lightmap and its optional indirect companion. The references name
// textures; they are held untyped until the texture classes exist.
struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)
    PPtr<Object> m_Lightmap;
    PPtr<Object> m_IndirectLightmap;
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

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps) { m_Lightmaps = lightmaps; }

    // Appends lightmaps, keeping at most kMaxLightmaps in all. When more would
    // result it logs how many it appends and leaves the rest out (renderers
    // that would name those are left without a lightmap when their indices
    // are shifted).
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);

protected:
    ~LightmapSettings() override = default;

private:
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = 1;
    bool m_UseDualLightmapsInForward = false;
};

// The level's lightmap settings (manager-table slot 20), or null.
LightmapSettings* GetLightmapSettings();
