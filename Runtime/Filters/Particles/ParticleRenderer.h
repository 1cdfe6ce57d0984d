#pragma once

// The renderer that draws the particles of the emitter on its game object as
// quads: squares facing the camera, lying flat or standing upright, or quads
// stretched along the particles' motion, with an optional texture-sheet
// animation over each particle's life. It holds no particles itself; at draw
// time it writes four view-space vertices per particle into the device's
// streamed vertex buffer and draws them with one call. Its bounds are the
// emitter's particle bounds grown by the largest particle size. Main thread.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

class ParticleEmitter;

// "m_StretchParticles".
enum ParticleRenderMode
{
    kParticleBillboard = 0,
    kParticleForwardStretched = 1,   // from the particle forward along its motion
    kParticleSortedBillboard = 2,    // billboards drawn back to front
    kParticleTrailingStretched = 3,  // from the particle backwards along its motion
    kParticleHorizontalBillboard = 4, // in the particles' x-z plane
    kParticleVerticalBillboard = 5,  // upright, turned towards the camera
};

// One streamed vertex (channel mask 15: position, normal, colour, UV).
struct ParticleVertex
{
    Vector3f position; // view space
    Vector3f normal;   // always (0, 0, 1)
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(ParticleVertex) == 36, "particle vertices are 36 bytes");
const unsigned kParticleChannelMask = 15;

// Everything the quads of one draw depend on besides the particles.
struct ParticleQuadSettings
{
    Matrix4x4f matrix;          // particles' space to view space
    Vector3f cameraVelocity;    // in the particles' space
    int mode = kParticleBillboard;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float cameraVelocityScale = 0.0f;
    // The largest size at view depth z is sizeLimitBase + z x sizeLimitSlope.
    float sizeLimitBase = 0.0f;
    float sizeLimitSlope = 0.0f;
    // The axes of the horizontal and vertical billboards.
    Vector3f axisU, axisV;
    const Rectf* frames = nullptr; // the texture-sheet frames; none: the whole texture
    int frameCount = 0;
    float cycles = 1.0f;
    bool swapRedBlue = false;
};

// The largest on-screen size of a particle at view depth z is base + z x
// slope: a share of the viewport width at that depth (perspective), or of
// the viewport (orthographic).
void ComputeParticleSizeLimit(bool orthographic, float farPlaneWorldWidth, float farClip, float maxParticleSize, float& base, float& slope);

// Writes four vertices per particle (corner order A0 to A3). The stretched
// modes ignore the rotation; sorted and vertical billboards are drawn as
// billboards and horizontal ones (their sorting and axes come first).
void WriteParticleQuads(const Particle* particles, size_t count, const ParticleQuadSettings& settings, ParticleVertex* out);
// Orders the particles back to front by their view depth under matrix (a
// neighbour-exchange sort, cheap when little changed since the last frame).
// Uses one scratch array shared by all renderers.
void SortParticlesBackToFront(ParticleArray& particles, const Matrix4x4f& matrix);

class ParticleRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, kParticleRendererClassID)
public:
    struct UVAnimation
    {
        int xTile = 1;       // columns of the texture sheet
        int yTile = 1;       // rows
        float cycles = 1.0f; // plays of the sheet over a particle's life

        DECLARE_SERIALIZE_NO_PPTR(UVAnimation)
    };

    ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The Renderer's awake, then the frame table.
    void Awake(int mode) override;
    // Sizes and tiles to their working ranges.
    void CheckConsistency() override;
    void SetDefaults() override;

    // The emitter's bounds grown by the largest particle size (and, trailing
    // stretched, by the tails); zero without an emitter.
    void GetWorldAABB(AABB& result) override;
    void GetLocalAABB(AABB& result) override;
    // In the scene while the emitter has particles, with bounds of this frame.
    void ApplyQueuedSceneUpdate() override;
    // Draws every particle for the current camera (the subset is ignored).
    void Render(int subsetIndex, const ChannelBindings& channels) override;

    // The frames of the texture sheet: left to right, then top to bottom.
    void BuildUVFrames();
    const std::vector<Rectf>& GetUVFrames() const { return m_UVFrames; }

    int m_StretchParticles;
    float m_LengthScale;           // stretched: length per unit of size
    float m_VelocityScale;         // stretched: length per unit of speed
    float m_MaxParticleSize;       // largest on-screen size, share of the viewport width
    float m_CameraVelocityScale;   // stretched: share of the camera's velocity taken off
    UVAnimation m_UVAnimation;

protected:
    ~ParticleRenderer() override = default;

private:
    ParticleEmitter* GetEmitter() const;
    // The particle bounds as the renderer draws them, in the particles' space.
    bool GetParticleBounds(MinMaxAABB& box, bool& worldSpace);
    // The particles' box in world space or in the emitter's (pose without
    // scale); empty without an emitter or particles.
    void GetBounds(bool inWorld, AABB& result);

    std::vector<Rectf> m_UVFrames;
};

template<class TransferFunction>
void ParticleRenderer::UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile", kParticleSettingMetaFlags);
    transfer.Transfer(yTile, "y Tile", kParticleSettingMetaFlags);
    transfer.Transfer(cycles, "cycles", kParticleSettingMetaFlags);
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", kParticleSettingMetaFlags);
    transfer.Transfer(m_LengthScale, "m_LengthScale", kParticleSettingMetaFlags);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_UVAnimation, "UV Animation");
}
