/*
 * Draws the sky from quads of fixed corner data. RenderSkybox replaces the device's world and
 * projection matrices, then hands each quad to DrawFace, which copies it into the dynamic vertex
 * buffer and draws it with one pass of the material. A missing device, shader or subshader ends
 * the call before the device is touched.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <cstring>

IMPLEMENT_OBJECT_CLASS(Skybox)

namespace
{
struct SkyVertex
{
    float x, y, z;
    float u, v;
};
// DrawFace copies the faces as raw bytes, so padding or an extra field would no longer match
// kSkyChannels.
static_assert(sizeof(SkyVertex) == 20, "sky vertices are position and one set of texture coordinates");

// Position and first texture coordinates.
const uint32_t kSkyChannels = (1u << 0) | (1u << 3);

// One face per pass: +z, -z, +x, -x, +y, -y.
const SkyVertex kFaces[6][4] = {
    { { -1, 1, 1, 0, 1 }, { 1, 1, 1, 1, 1 }, { 1, -1, 1, 1, 0 }, { -1, -1, 1, 0, 0 } },
    { { 1, 1, -1, 0, 1 }, { -1, 1, -1, 1, 1 }, { -1, -1, -1, 1, 0 }, { 1, -1, -1, 0, 0 } },
    { { 1, 1, 1, 0, 1 }, { 1, 1, -1, 1, 1 }, { 1, -1, -1, 1, 0 }, { 1, -1, 1, 0, 0 } },
    { { -1, 1, -1, 0, 1 }, { -1, 1, 1, 1, 1 }, { -1, -1, 1, 1, 0 }, { -1, -1, -1, 0, 0 } },
    { { -1, 1, -1, 0, 1 }, { 1, 1, -1, 1, 1 }, { 1, 1, 1, 1, 0 }, { -1, 1, 1, 0, 0 } },
    { { -1, -1, 1, 0, 1 }, { 1, -1, 1, 1, 1 }, { 1, -1, -1, 1, 0 }, { -1, -1, -1, 0, 0 } },
};
// The -z face: straight ahead under an identity view matrix, since OpenGL eye space looks down -z.
const int kQuadFace = 1;

void DrawFace(Quarn::Material& material, Shader* shader, int pass, int face)
{
    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    void* vertices = nullptr;
    if (!vbo.GetChunk(kSkyChannels, 4, 0, DynamicVBO::kQuads, &vertices, nullptr))
        return;
    std::memcpy(vertices, kFaces[face], sizeof(kFaces[face]));
    vbo.ReleaseChunk(4, 0);
    const ChannelBindings* channels = material.SetPassWithShader(pass, shader, 0);
    // A pass that cannot be set draws nothing; the chunk is left undrawn.
    if (channels != nullptr)
        vbo.DrawChunk(*channels, 2);
}
} // namespace

void Skybox::CalculateSkyProjection(const Camera& camera, float nearPlane, Matrix4x4f& out)
{
    if (camera.GetOrthographic())
        out.SetIdentity();
    else
        camera.CalculateProjectionWithNear(nearPlane, out);
    // For a perspective camera w is -z, so z = -nearPlane lands on depth -1 and a very distant
    // point on 0.999999, just inside the far clip plane. With nearPlane 0.003: (0.002999997 -
    // 0.005999997) / 0.003 = -1.
    out[10] = -0.999999f;
    out[11] = -1.0f;
    out[14] = -1.999999f * nearPlane;
}

void Skybox::RenderSkybox(Quarn::Material* material, const Camera& camera)
{
    if (material == nullptr || gGfxDevice == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    const Matscript::IntShader& parsed = shader->GetParsedShader();
    if (parsed.GetSubShaderCount() == 0)
        return;
    GfxDevice& device = *gGfxDevice;
    DeviceMatrixGuard guard;

    const float nearPlane = camera.GetNear() * 0.01f;
    Matrix4x4f projection;
    CalculateSkyProjection(camera, nearPlane, projection);
    // The faces span -1 to 1, so this is half the cube's width: a far plane of 1000 gives 10000.
    const float size = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetScale(Vector3f(size, size, size));
    world.SetPosition(camera.GetPosition());
    device.SetWorldMatrix(world.GetPtr());
    device.SetProjectionMatrix(projection.GetPtr());

    if (parsed.GetSubShader(0).GetPassCount() == 6)
    {
        for (int pass = 0; pass < 6; ++pass)
            DrawFace(*material, shader, pass, pass);
        return;
    }
    // The single quad is placed in eye space, without the camera's position or rotation, so it
    // stays in front however the camera turns.
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    Matrix4x4f scale;
    scale.SetScale(Vector3f(size, size, size));
    device.SetWorldMatrix(scale.GetPtr());
    DrawFace(*material, shader, 0, kQuadFace);
}
