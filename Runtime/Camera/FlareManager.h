#pragma once

// Lens-flare sources: the Flare asset class (built, not registered: no data
// holds one yet) and the process-wide manager's list of sources, which
// lights with a flare enter and leave. Drawing the flares is not done here.
// Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject, 121)
public:
    Flare(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    ~Flare() override = default;
};

struct FlareEntry
{
    ColorRGBAf color { 0.0f, 0.0f, 0.0f, 0.0f };
    Vector3f position { 0.0f, 0.0f, 0.0f }; // a world position, or a world direction when directional
    PPtr<Flare> flare;
    UInt32 layers = 0xFFFFFFFFu;
    UInt32 ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    bool directional = false;
    bool used = true;
};

class FlareManager
{
public:
    // The first unused slot, else a new one at the end; its index.
    int AddFlare();
    // Overwrites the source's fields; an index outside the list does nothing.
    void UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     UInt32 layers, UInt32 ignoreLayers);
    // Frees the slot for the next AddFlare.
    void DeleteFlare(int index);

    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }

private:
    std::vector<FlareEntry> m_Flares;
};

// The process's flare manager, made on first use and kept.
FlareManager& GetFlareManager();
