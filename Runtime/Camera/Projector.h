#pragma once

// A projector casts its material onto the geometry inside its frustum, like a
// slide projector: at its render queue (the render manager's drawables) it
// draws every renderer in both the current camera's view and its own frustum
// once more with its material, giving each the built-in matrices
// "_Projector" (world to the projected image's texture coordinates, divide
// by w), "_ProjectorDistance" (x: distance along its axis over the far
// plane) and "_ProjectorClip" (x: 0 at its near plane, 1 at the far plane),
// each times the renderer's world matrix.
//
// Built but not registered: no data and no script can make one. Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/BitField.h"

struct SceneNode;
class Shader;
namespace Quarn
{
class Material;
}

class Projector : public Behaviour, public Renderable
{
    DECLARE_OBJECT_CLASS(Projector, Behaviour, 119)
public:
    Projector(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;
    // Joins the render manager at the material's queue (2501 for queue 2000
    // or no material: right after the opaque objects); the queue is taken
    // here, a later change waits for the next addition.
    void AddToManager() override;
    void RemoveFromManager() override;
    // Draws for the render manager's current camera.
    void Render() override;

    void GetProjectionMatrix(Matrix4x4f& out) const;
    // The three matrices the renderers' matrices are multiplied onto; with
    // frustum, also world to the projector's clip space (its culling planes).
    void CalculateProjectorMatrices(Matrix4x4f& image, Matrix4x4f& distance, Matrix4x4f& clip, Matrix4x4f* frustum = nullptr) const;
    // The render queue AddToManager registers at.
    int GetRegistrationQueue() const;

    void SetMaterial(Quarn::Material* material);
    Quarn::Material* GetMaterial() const;
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    void SetIgnoreLayers(UInt32 bits) { m_IgnoreLayers.m_Bits = bits; }

protected:
    ~Projector() override = default;

private:
    struct VisitContext;
    static void RenderRenderer(void* context, SceneNode& node, const Plane* planes, void* frame, bool intermediate);

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f; // vertical, degrees
    float m_AspectRatio = 1.0f;  // width / height
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f; // half height
    BitField m_IgnoreLayers;
    PPtr<Quarn::Material> m_Material;
};

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
    TRANSFER(m_AspectRatio);
    TRANSFER(m_Orthographic);
    transfer.Align();
    TRANSFER(m_OrthographicSize);
    transfer.Transfer(m_Material, "m_Material", 0x800);
    TRANSFER(m_IgnoreLayers);
}
