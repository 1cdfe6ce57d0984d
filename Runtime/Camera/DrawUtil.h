#pragma once

// The two steps of drawing one object: its transform on the device, then one
// submesh of its mesh through the mesh's vertex buffer. Main thread, with the
// graphics device.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class ChannelBindings;
class Mesh;
class VBO;
namespace Quarn
{
class Material;
}

// The world matrix on the device, then the normal treatment and winding the
// transform kind (TransformScaleKind bits) asks for: no rescaling without a
// scale bit, rescaling for uniform scale only, full normalisation when there
// is non-uniform scale; mirrored transforms flip the front faces.
void ApplyObjectTransform(const Matrix4x4f& worldMatrix, int transformType);

namespace DrawUtil
{
// Draws submesh subset (clamped to the last one) of mesh with the channels the
// current pass takes. Nothing when the mesh has nothing to draw or there is
// no device.
void DrawMesh(const ChannelBindings& channels, Mesh& mesh, int subset);
// The same through a buffer already fetched; missingChannels: the channels
// the pass takes that the mesh lacks (bits by VertexChannel).
void DrawVBOMeshRaw(VBO& vbo, const Mesh& mesh, const ChannelBindings& channels, int subset, std::uint32_t missingChannels);
} // namespace DrawUtil

// Keeps the device's view and world matrices of the caller and puts them back
// when it goes out of scope; with cameraSpace, the view becomes the identity
// so that what follows is drawn in camera space.
class ScopedDeviceMatrices
{
public:
    explicit ScopedDeviceMatrices(bool cameraSpace);
    ~ScopedDeviceMatrices();
    ScopedDeviceMatrices(const ScopedDeviceMatrices&) = delete;
    ScopedDeviceMatrices& operator=(const ScopedDeviceMatrices&) = delete;

private:
    Matrix4x4f m_View;
    Matrix4x4f m_World;
};

// A hidden material over one of the built-in shaders, made when it is first
// asked for. Made once per process: data without that shader neither logs nor
// retries every frame. Held by instance ID, so a test that clears the object
// registry leaves no dangling pointer.
class BuiltinShaderMaterial
{
public:
    explicit BuiltinShaderMaterial(const char* shaderName) : m_ShaderName(shaderName) {}
    // The material, made now if it was never tried; null without the shader.
    Quarn::Material* GetOrMake();
    // The material if it exists, without making it.
    Quarn::Material* Get() const;
    // Tests put their own material in place; null lets the next GetOrMake try again.
    void Set(Quarn::Material* material);

private:
    const char* m_ShaderName;
    PPtr<Quarn::Material> m_Material;
    bool m_Attempted = false;
};
