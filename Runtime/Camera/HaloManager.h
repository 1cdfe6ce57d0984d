#pragma once

// The level's halos: soft discs facing the camera around points in the world
// (lights with a halo and Halo components register theirs). The manager is
// one of the render manager's drawables at queue 3000, so every camera draws
// all halos among its transparent objects, as one triangle strip of small
// fans with the material made from "Internal-Halo.shader".
//
// Entries keep insertion order and are found by handle. Handles start at 1
// and grow; 0 means "no halo". Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Camera;
namespace Quarn
{
class Material;
}

struct HaloEntry
{
    Vector3f position { 0.0f, 0.0f, 0.0f }; // world space
    ColorRGBA32 color { 0, 0, 0, 255 };
    float size = 1.0f;                       // world units
    int handle = 0;
    UInt32 layers = 1;                       // layer bits that may see it
};

// Halos beyond this many are not drawn: 21 vertices each stay within 16-bit
// vertex indices.
const int kMaxDrawnHalos = 3120;

class HaloManager : public LevelGameManager, public Renderable
{
    DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, 127)
public:
    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // Joins the render manager at queue 3000.
    void Awake(int mode) override;

    // A new entry with the default values; its handle (never 0).
    int AddHalo();
    // The first entry with handle takes the values; an unknown handle does nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, UInt32 layers);
    // Erases the first entry with handle; later entries keep their order.
    void DeleteHalo(int handle);

    // Draws the halos the render manager's current camera sees, in one draw
    // call. Nothing without the halo material or when its pass cannot be set.
    void Render() override;

    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // Writes the strip of the halos camera sees (21 vertices each, 24 bytes a
    // vertex: position, colour, texture coordinates) into out, which has room
    // for 21 * min(halos, kMaxDrawnHalos) vertices; the number of halos written.
    int BuildStrip(const Camera& camera, void* out) const;

protected:
    // Leaves the render manager.
    ~HaloManager() override;

private:
    std::vector<HaloEntry> m_Halos;
};

// The level's halo manager (manager-table slot 19), or null.
HaloManager* GetHaloManagerPtr();
// The process's halo material, made from "Internal-Halo.shader" when halos
// are first drawn; null before and when the shader is missing.
Quarn::Material* GetHaloMaterial();
// Replaces the halo material; for programs without the built-in resources,
// like tests.
void SetHaloMaterial(Quarn::Material* material);
// Each channel times f / 256 (f in 0..255), as the depth fade scales halos.
ColorRGBA32 ScaleColorRGBA32(ColorRGBA32 color, int f);

// A halo placed by a component: while enabled on an active game object it
// holds an entry of the level's halo manager at its Transform's position. It
// does not follow the Transform: values are taken when it is enabled and when
// code wakes it again. Built but not registered: no data holds one.
class Halo : public Behaviour
{
    DECLARE_OBJECT_CLASS(Halo, Behaviour, 122)
public:
    Halo(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void SetDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetColor(ColorRGBA32 color) { m_Color = color; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

protected:
    ~Halo() override = default;

private:
    void UpdateHalo();

    ColorRGBA32 m_Color { 128, 128, 128, 255 };
    float m_Size = 5.0f;
    int m_Handle = 0;
};

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}
