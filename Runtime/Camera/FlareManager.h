#pragma once

// Lens flares: the Flare asset (textured quads laid along the line from a
// light's image through the screen centre) and the process-wide manager that
// keeps every flare source (lights with a flare, LensFlare components), fades
// each in and out per camera as it becomes visible or hidden, and draws them
// for cameras that carry a FlareLayer. Flare is built but not registered: no
// data holds one; code makes them. Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <type_traits>
#include <vector>

class BinaryReadTransfer;
class Camera;
class ChannelBindings;
class Texture;
namespace Quarn
{
class Material;
}

// How a flare's texture is divided into images.
enum FlareTextureLayout
{
    kFlareLayoutLargeAndFourSmall = 0,
    kFlareLayoutLargeTwoMediumEightSmall = 1,
    // A value L of 2 or more: an (L - 1) x (L - 1) grid.
    kFlareLayoutSingle = 2,
};

struct FlareElement
{
    DECLARE_SERIALIZE_NO_PPTR(FlareElement)
    unsigned int m_ImageIndex = 0;
    float m_Position = 0.0f; // 0 at the source, 1 at the screen centre, 2 mirrored beyond it
    float m_Size = 0.5f;
    ColorRGBAf m_Color { 1.0f, 1.0f, 1.0f, 0.0f };
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;
};

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    TRANSFER(m_UseLightColor);
    TRANSFER(m_Rotate);
    TRANSFER(m_Zoom);
    TRANSFER(m_Fade);
}

// An image's texture rectangle: x to the right, y down from the texture's top.
struct FlareImageRect
{
    float x0, x1, y0, y1;
};

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject, 121)
public:
    Flare(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void SetDefaults() override;

    // Appends the flare's quads (4 vertices an element) in camera space for
    // a source at cameraPosition and draws them with channels. brightness
    // scales colours (and sizes of zooming elements); sourceColor tints
    // elements that use the light's colour. Nothing when the dynamic buffer
    // has no room.
    void Render(const Vector3f& cameraPosition, float brightness, const ColorRGBAf& sourceColor, const ChannelBindings& channels);

    // The texture rectangle of image index under the flare's layout, inset
    // by the half-texel offsets hx, hy.
    static FlareImageRect GetImageRect(int layout, int index, float hx, float hy);

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

    // "m_Elements" alone, as the flare's transfer moves it: a binary read that
    // finds a resource image selected takes "ri_size" and "ri_offset" in the
    // stream and the elements' 32-byte records from the image.
    template<class TransferFunction>
    void TransferElements(TransferFunction& transfer);

protected:
    ~Flare() override = default;

private:
    void ReadElements(BinaryReadTransfer& transfer);

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = kFlareLayoutLargeAndFourSmall;
    bool m_UseFog = true;
    // -1: recompute from the texture at the next draw.
    float m_HalfTexelX = -1.0f;
    float m_HalfTexelY = -1.0f;
};

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    TransferElements(transfer);
    TRANSFER(m_UseFog);
}

template<class TransferFunction>
void Flare::TransferElements(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        ReadElements(transfer);
    else
        transfer.Transfer(m_Elements, "m_Elements", 0x800);
}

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
    // The first unused slot, else a new one at the end; its index. Every
    // camera's visibility of the slot starts at 0.
    int AddFlare();
    // Overwrites the source's fields; an index outside the list does nothing.
    void UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     UInt32 layers, UInt32 ignoreLayers);
    // Frees the slot for the next AddFlare.
    void DeleteFlare(int index);

    // A camera that carries a FlareLayer: its visibilities start at 0 (an
    // existing record is replaced). RemoveCamera forgets them.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);

    // Fades camera's visibility of every source towards whether it is seen
    // now (inside the viewport, not hidden from the camera by physics):
    // in at 3 per second, out at 1.5 (per frame of 1/3 s outside play).
    void UpdateVisibility(Camera& camera);
    // Draws the visible flares for the render manager's current camera, in
    // camera space; the device's view and world matrices are kept. Nothing
    // without the flare material, or when its pass cannot be set.
    void RenderFlares();

    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }
    // Camera's visibility values (one a slot), null for an unknown camera.
    const std::vector<float>* GetVisibilities(Camera* camera) const;

private:
    std::vector<FlareEntry> m_Flares;
    std::map<Camera*, std::vector<float>> m_Visibility;
};

// The process's flare manager, made on first use and kept.
FlareManager& GetFlareManager();
// The flare material: made from "Internal-Flare.shader" on the first call
// (one attempt); null when the shader is missing.
Quarn::Material* GetFlareMaterial();
// Replaces the flare material (null: made again from the built-in shader at
// the next use); for programs without the built-in resources, like tests.
void SetFlareMaterial(Quarn::Material* material);
