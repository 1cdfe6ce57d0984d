#pragma once

// The sky: a material drawn around the camera between its opaque and
// transparent objects, far beyond the far plane under a projection whose
// far plane lies at infinity. A six-pass material is a cube of six faces
// (one pass each); any other is one quad straight ahead.
//
// The component is built but not registered: no data and no script can add
// one, so cameras draw the render settings' skybox material. Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
namespace Quarn
{
class Material;
}

class Skybox : public Behaviour
{
    DECLARE_OBJECT_CLASS(Skybox, Behaviour, 45)
public:
    Skybox(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    Quarn::Material* GetMaterial() const { return m_CustomSkybox.Resolve(); }
    void SetMaterial(Quarn::Material* material) { m_CustomSkybox = material; }

    // Draws material around camera; nothing without a material. A face whose
    // pass cannot be set, or whose vertices the dynamic buffer cannot take,
    // is skipped. The device's matrices are as they were afterwards.
    static void RenderSkybox(Quarn::Material* material, const Camera& camera);

    // The sky's projection: camera's own with near plane nearPlane (identity
    // for an orthographic camera), its far plane moved to infinity.
    static void CalculateSkyProjection(const Camera& camera, float nearPlane, Matrix4x4f& out);

protected:
    ~Skybox() override = default;

private:
    PPtr<Quarn::Material> m_CustomSkybox;
};

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}
