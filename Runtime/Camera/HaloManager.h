#pragma once

// The level's halos: one entry per glowing disc (lights with a halo register
// theirs), kept in insertion order and found by handle. Handles start at 1
// and grow; 0 means "no halo". Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

struct HaloEntry
{
    Vector3f position { 0.0f, 0.0f, 0.0f }; // world space
    ColorRGBA32 color { 0, 0, 0, 255 };
    float size = 1.0f;                       // world units
    int handle = 0;
    UInt32 layers = 1;                       // layer bits that may see it
};

class HaloManager : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, 127)
public:
    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // A new entry with the default values; its handle (never 0).
    int AddHalo();
    // The first entry with handle takes the values; an unknown handle does nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, UInt32 layers);
    // Erases the first entry with handle; later entries keep their order.
    void DeleteHalo(int handle);

    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

protected:
    ~HaloManager() override = default;

private:
    std::vector<HaloEntry> m_Halos;
};

// The level's halo manager (manager-table slot 19), or null.
HaloManager* GetHaloManagerPtr();
