/*
 * Draws halos, glowing camera-facing sprites, from one list for the whole process. A Halo
 * component registers with the manager, keeps the handle it gets and pushes its position, colour,
 * size and layer through it. The render manager holds the HaloManager as a renderable; when Render
 * runs, BuildStrip writes the halos the current camera can see into one triangle strip in the
 * dynamic buffer, and a single pass draws them. A handle of 0 means that a component isn't
 * registered.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(HaloManager)
IMPLEMENT_OBJECT_CLASS(Halo)

namespace
{
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are position, colour and one set of texture coordinates");

// Has to match the fields of HaloVertex, because BuildStrip copies whole structs into the buffer.
const uint32_t kHaloChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
const int kHaloVertices = 21;
const int kHaloQueue = 3000;

// Levels without halos need no built-in halo shader.
BuiltinShaderMaterial gHaloMaterial("Internal-Halo.shader");
} // namespace

ColorRGBA32 ScaleColorRGBA32(ColorRGBA32 color, int f)
{
    // Multiplies by f / 256 and drops the fraction: 200 with f = 128 gives 100. With f = 255 a
    // full 255 becomes 254, so only 256 leaves a colour unchanged.
    const auto scale = [f](UInt8 c) { return static_cast<UInt8>((static_cast<int>(c) * f) >> 8); };
    return ColorRGBA32(scale(color.r), scale(color.g), scale(color.b), scale(color.a));
}

Quarn::Material* GetHaloMaterial()
{
    // Doesn't create the material, so this stays null until Render has needed it or
    // SetHaloMaterial has supplied one.
    return gHaloMaterial.Get();
}

void SetHaloMaterial(Quarn::Material* material)
{
    gHaloMaterial.Set(material);
}

void HaloManager::Awake(int mode)
{
    Super::Awake(mode);
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // A manager woken again stays at one entry.
        manager->RemoveRenderable(this);
        manager->AddRenderable(this, kHaloQueue);
    }
}

HaloManager::~HaloManager()
{
    // The render manager keeps a plain pointer to this object, which must not outlive it.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(this);
}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    // New entries go to the end, so handles ascend and the last one is the highest. Deleting 3
    // from 1, 2, 3 makes the next halo 3 again, so a handle must be dropped once its halo is
    // deleted.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, UInt32 layers)
{
    for (HaloEntry& entry : m_Halos)
    {
        if (entry.handle != handle)
            continue;
        entry.position = position;
        entry.color = color;
        entry.size = size;
        entry.layers = layers;
        return;
    }
}

void HaloManager::DeleteHalo(int handle)
{
    for (auto it = m_Halos.begin(); it != m_Halos.end(); ++it)
    {
        if (it->handle == handle)
        {
            m_Halos.erase(it);
            return;
        }
    }
}

// Writes 21 vertices for each visible halo, without gaps, and returns how many halos it wrote. The
// caller must provide room for every halo up to the limit, since culling happens here. The limit
// counts list entries before culling, so later ones aren't drawn even if earlier ones are skipped.
int HaloManager::BuildStrip(const Camera& camera, void* memory) const
{
    const int count = std::min(static_cast<int>(m_Halos.size()), kMaxDrawnHalos);
    const UInt32 mask = camera.GetCullingMask();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    const bool swizzle = gGpuCapabilities.swizzleVertexColors;
    HaloVertex* out = static_cast<HaloVertex*>(memory);
    int drawn = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = m_Halos[static_cast<size_t>(i)];
        const Vector3f v = worldToCamera.MultiplyPoint3(entry.position);
        const float s = entry.size;
        // Camera-space z is negative in front, so this drops halos behind the camera or nearer
        // than their own size.
        if (v.z > -s || (entry.layers & mask) == 0)
            continue;
        ColorRGBA32 color = entry.color;
        // Fades the halo between two sizes and one size away, so that it doesn't vanish abruptly:
        // z = -1.5 s gives a factor of 128, about half, and z = -s gives 0. The range is empty
        // unless s is positive, which rules out a division by zero.
        if (v.z > -2.0f * s)
            color = ScaleColorRGBA32(color, static_cast<int>(std::floor(-255.0f * v.z / s - 255.0f + 0.5f)));
        if (swizzle)
            std::swap(color.r, color.b);
        // The centre lies a third of the size nearer to the camera than the rim, which makes the
        // sprite a shallow pyramid.
        const float zc = v.z + s * 0.333f;
        const HaloVertex c { v.x, v.y, zc, color, 0.5f, 0.5f };
        const HaloVertex l { v.x - s, v.y, v.z, color, 0.0f, 0.5f };
        const HaloVertex bl { v.x - s, v.y - s, v.z, color, 0.0f, 0.0f };
        const HaloVertex b { v.x, v.y - s, v.z, color, 0.5f, 0.0f };
        const HaloVertex br { v.x + s, v.y - s, v.z, color, 1.0f, 0.0f };
        const HaloVertex r { v.x + s, v.y, v.z, color, 1.0f, 0.5f };
        const HaloVertex tr { v.x + s, v.y + s, v.z, color, 1.0f, 1.0f };
        const HaloVertex t { v.x, v.y + s, v.z, color, 0.5f, 1.0f };
        const HaloVertex tl { v.x - s, v.y + s, v.z, color, 0.0f, 1.0f };
        // Returning to the centre after each rim point turns the strip into a fan of eight
        // triangles; those in between use the centre twice and have no area. The doubled centre at
        // both ends makes the triangles linking two halos empty as well.
        const HaloVertex strip[kHaloVertices] = { c, c, l, c, bl, c, b, c, br, c, r, c, tr, c, t, c, tl, c, l, c, c };
        std::memcpy(out, strip, sizeof(strip));
        out += kHaloVertices;
        ++drawn;
    }
    return drawn;
}

void HaloManager::Render()
{
    if (m_Halos.empty() || gGfxDevice == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    Quarn::Material* material = gHaloMaterial.GetOrMake();
    // Without the built-in halo shader there is nothing to draw with.
    if (camera == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int count = std::min(static_cast<int>(m_Halos.size()), kMaxDrawnHalos);
    GfxDevice& device = *gGfxDevice;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* memory = nullptr;
    // Reserved for the most halos that could be drawn; the release below reports how many vertices
    // were written.
    if (!vbo.GetChunk(kHaloChannels, count * kHaloVertices, 0, DynamicVBO::kTriangleStrip, &memory, nullptr))
        return;
    const int drawn = BuildStrip(*camera, memory);
    vbo.ReleaseChunk(drawn * kHaloVertices, 0);

    // The strip is already in camera space, so the view must be the identity while it is drawn.
    const ScopedDeviceMatrices cameraSpace(true);
    const ChannelBindings* channels = material->SetPassWithShader(0, shader, 0);
    // A pass that cannot be set draws no halo this frame.
    if (channels != nullptr && drawn > 0)
        vbo.DrawChunk(*channels, 19 * drawn);
}

HaloManager* GetHaloManagerPtr()
{
    return static_cast<HaloManager*>(GetManagerFromTableOrNull(kHaloManager));
}

// ---- Halo ----

void Halo::SetDefaults()
{
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    if (halos == nullptr)
        return;
    const Transform* transform = QueryComponent<Transform>();
    // Without a transform the halo sits at the origin, and without a game object it counts as
    // layer 0.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    // One bit for each layer, as in the camera's culling mask that BuildStrip tests: layer 8 gives
    // 256.
    const UInt32 layerBit = 1u << (gameObject != nullptr ? gameObject->GetLayer() : 0);
    halos->UpdateHalo(m_Handle, position, m_Color, m_Size, layerBit);
}

void Halo::AddToManager()
{
    HaloManager* halos = GetHaloManagerPtr();
    if (halos == nullptr)
        return;
    // Stored before UpdateHalo, which finds the entry by this handle. A handle still held would be
    // lost here, so RemoveFromManager has to come first.
    m_Handle = halos->AddHalo();
    UpdateHalo();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* halos = GetHaloManagerPtr())
        halos->DeleteHalo(m_Handle);
    // Cleared even without a manager, so that Awake no longer pushes values for a halo that is
    // gone.
    m_Handle = 0;
}

void Halo::Awake(int mode)
{
    Super::Awake(mode);
    // Passes changed values on, but only for a registered halo and not while loading from a file.
    if ((mode & kAwakeLoadedFromFile) == 0 && m_Handle != 0)
        UpdateHalo();
}
