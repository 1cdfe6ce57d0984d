/*
 * Fades lens flares in and out per camera and draws them as textured quads in camera space.
 * Sources live in slots of the manager's list, and each registered camera has a parallel list of
 * visibility values under the same indices. RenderFlares first lets UpdateVisibility move those
 * values towards what the camera sees now, then passes each visible source to its Flare, which
 * turns its elements into quads in the shared dynamic buffer. A source needs AddFlare and then
 * UpdateFlare, and a camera needs AddCamera, before anything of theirs is drawn.
 */
#include "Runtime/Camera/FlareManager.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <limits>

IMPLEMENT_OBJECT_CLASS(Flare)

namespace
{
struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are position, colour and one set of texture coordinates");

// An element as a stream stores it: image index, position, size, colour and four bools.
const int kFlareElementStoredSize = 32;

// Must name exactly the fields of FlareVertex, since the buffer is filled by writing that struct:
// 12 bytes of position, 4 of colour and 8 of texture coordinates.
const uint32_t kFlareChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);

BuiltinShaderMaterial gFlareMaterial("Internal-Flare.shader");

ColorRGBA32 FlareVertexColor(const ColorRGBAf& color)
{
    ColorRGBA32 packed = PackColorRGBA(color);
    // The swap comes after packing, so callers work in plain red, green, blue order whatever the
    // device expects.
    if (gGpuCapabilities.swizzleVertexColors)
        std::swap(packed.r, packed.b);
    return packed;
}
} // namespace

// ---- Flare ----

void Flare::Awake(int mode)
{
    Super::Awake(mode);
    // -1 makes the next Render work the offsets out again, as the texture may have changed with
    // the reloaded data.
    m_HalfTexelX = -1.0f;
    m_HalfTexelY = -1.0f;
}

void Flare::SetDefaults()
{
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
    m_TextureLayout = kFlareLayoutLargeAndFourSmall;
}

void Flare::ReadElements(BinaryReadTransfer& transfer)
{
    CacheWrapReader& reader = transfer.GetCachedReader();
    // Without a selected image the elements stand in the stream itself, as in other kinds of
    // transfer.
    if (reader.GetSelectedResourceImage() == nullptr)
    {
        transfer.Transfer(m_Elements, "m_Elements", 0x800);
        return;
    }
    UInt32 size = 0;
    UInt32 offset = 0;
    transfer.Transfer(size, "ri_size");
    transfer.Transfer(offset, "ri_offset");
    // One record is 4 + 4 + 4 + 16 + 4 = 32 bytes. The product is taken in 64 bits because a
    // 32-bit count times 32 can pass the 32-bit range.
    const SInt64 bytes = static_cast<SInt64>(size) * kFlareElementStoredSize;
    // A missing image or range is reported by the reader and leaves no elements.
    const UInt8* stored = nullptr;
    // The record reader takes its length as an int, which limits an array to 67108863 records.
    if (!transfer.DidReadFail() && bytes <= std::numeric_limits<int>::max())
        stored = reader.FetchResourceImageData(offset, bytes);
    // A selection applies to exactly one array.
    reader.SetSelectedResourceImage(nullptr);
    // Cleared before the check, so that a failed fetch leaves an empty list and not the elements
    // of an earlier read.
    m_Elements.clear();
    if (stored == nullptr)
        return;
    // Each record is read as a stream would hold it, in the stream's byte
    // order, so that a stored bool byte other than 0 or 1 still reads as a bool.
    std::vector<UInt8> records(stored, stored + bytes);
    MemoryCacher cache(records);
    BinaryReadTransfer recordReader(transfer.GetFlags() & kSwapEndianess);
    recordReader.Init(cache, 0, static_cast<int>(bytes));
    // Sized only once the bytes are there, so a bad count in the stream allocates no elements.
    m_Elements.resize(size);
    for (FlareElement& element : m_Elements)
        element.Transfer(recordReader);
    recordReader.End();
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Resolve();
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = texture;
    m_HalfTexelX = -1.0f;
    m_HalfTexelY = -1.0f;
}

// Finds the cell for index and moves its edges inwards by hx and hy, which keeps filtering from
// picking up texels of neighbouring images. The values run from 0 to 1, with y growing downwards;
// Render flips y when it writes the vertices.
FlareImageRect Flare::GetImageRect(int layout, int index, float hx, float hy)
{
    if (layout == kFlareLayoutLargeAndFourSmall)
    {
        if (index == 0)
            return { hx, 1.0f - hx, hy, 0.5f - hy };
        // The small images fill the lower half in two columns and two rows. Index 4 gives k = 3,
        // so column 1 and row 1: x from 0.5 to 1 and y from 0.75 to 1, before the inset.
        const int k = index - 1;
        const float col = static_cast<float>(k & 1);
        const float row = static_cast<float>(k >> 1);
        return { col * 0.5f + hx, (col + 1.0f) * 0.5f - hx, 0.5f + row * 0.25f + hy, 0.5f + (row + 1.0f) * 0.25f - hy };
    }
    if (layout == kFlareLayoutLargeTwoMediumEightSmall)
    {
        // The left and top edges of the three large images carry no inset.
        if (index == 0)
            return { 0.0f, 1.0f - hx, 0.0f, 0.5f - hy };
        if (index == 1)
            return { 0.0f, 0.5f - hx, 0.5f, 0.75f - hy };
        if (index == 2)
            return { 0.0f, 0.5f - hx, 0.75f, 1.0f - hy };
        // The eight small images fill the lower right quarter in two columns and four rows. Index
        // 10 gives k = 7, so column 1 and row 3: x from 0.75 to 1 and y from 0.875 to 1.
        const int k = index - 3;
        const float col = static_cast<float>(k & 1);
        const float row = static_cast<float>(k >> 1);
        return { 0.5f + col * 0.25f + hx, 0.5f + (col + 1.0f) * 0.25f - hx, 0.5f + row * 0.125f + hy, 0.5f + (row + 1.0f) * 0.125f - hy };
    }
    const int n = layout - 1;
    if (n == 0)
        return { hx, 1.0f - hx, hy, 1.0f - hy };
    // Cells are numbered row by row from the top left. Layout 4 is a 3 x 3 grid, where index 5 is
    // column 2 and row 1: x from 2/3 to 1 and y from 1/3 to 2/3.
    const float s = 1.0f / static_cast<float>(n);
    const float col = static_cast<float>(index % n);
    const float row = static_cast<float>(index / n);
    return { hx + col * s, (col + 1.0f) * s - hx, hy + row * s, (row + 1.0f) * s - hy };
}

void Flare::Render(const Vector3f& p, float brightness, const ColorRGBAf& sourceColor, const ChannelBindings& channels)
{
    if (gGfxDevice == nullptr)
        return;
    // Worked out at the first draw after Awake or SetTexture and then kept. Without a texture both
    // become 0, which counts as known, so only those two methods cause another look.
    if (m_HalfTexelX == -1.0f || m_HalfTexelY == -1.0f)
    {
        const Texture* texture = GetTexture();
        m_HalfTexelX = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0.0f;
        m_HalfTexelY = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0.0f;
    }
    float dx = 1.0f, dy = 0.0f;
    const float lengthSquared = p.x * p.x + p.y * p.y;
    // (dx, dy) points from the screen centre to the source and turns the rotating elements. A
    // source almost at the centre has no usable direction and keeps (1, 0), which also avoids
    // dividing by a length near zero.
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    if (m_UseFog)
    {
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            brightness *= 1.0f - settings->CalcFogFactor(p.z);
    }
    // Taken after the fog has reduced brightness, so fog shrinks zooming elements as well as
    // dimming them.
    const float zoom = brightness * 0.01f;

    const int count = static_cast<int>(m_Elements.size());
    if (count == 0)
        return;
    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    void* memory = nullptr;
    // Four vertices are reserved for each element, and the loop below must fill them all, since
    // the release and the draw count on the same number.
    if (!vbo.GetChunk(kFlareChannels, count * 4, 0, DynamicVBO::kQuads, &memory, nullptr))
        return;
    FlareVertex* out = static_cast<FlareVertex*>(memory);
    for (const FlareElement& element : m_Elements)
    {
        const FlareImageRect r = GetImageRect(m_TextureLayout, static_cast<int>(element.m_ImageIndex), m_HalfTexelX, m_HalfTexelY);
        // Scaling by depth cancels the perspective division, so an element keeps its size on
        // screen at any distance. Points in front of the camera have negative z, so h is negative
        // there: size 0.5 at z = -10 without zoom gives -0.05.
        const float h = element.m_Size * p.z * (element.m_Zoom ? zoom : 0.01f);
        // An upright quad has its corners about 1.4 times h from its centre. Using that length
        // along (dx, dy) turns the quad without changing its size, and points a corner along the
        // line through the source.
        const float a = element.m_Rotate ? h * 1.4f * dx : h;
        const float b = element.m_Rotate ? h * 1.4f * dy : h;
        const float t = element.m_Position;
        // Moves along the line through the screen centre while z stays the same: with p.x = 4,
        // position 1.5 lands at x = -2.
        const float cx = (1.0f - t) * p.x;
        const float cy = (1.0f - t) * p.y;
        const float cz = p.z;
        ColorRGBAf color;
        if (!element.m_UseLightColor)
            color = ColorRGBAf(element.m_Color.r * brightness, element.m_Color.g * brightness, element.m_Color.b * brightness, element.m_Color.a * brightness);
        else
        {
            // Here brightness applies only with m_Fade, whereas an element with its own colour is
            // always scaled. Red 0.5 under a light of 0.8 gives 0.4, and brightness 0.5 then makes
            // it 0.2.
            color = ColorRGBAf(element.m_Color.r * sourceColor.r, element.m_Color.g * sourceColor.g, element.m_Color.b * sourceColor.b,
                               element.m_Color.a * sourceColor.a);
            if (element.m_Fade)
                color = ColorRGBAf(color.r * brightness, color.g * brightness, color.b * brightness, color.a * brightness);
        }
        const ColorRGBA32 packed = FlareVertexColor(color);
        // With the negative h of a source in front, the first corner of an upright quad is the top
        // right one, hence x1 and y0. The texture's v grows upwards while the rectangle's y grows
        // downwards, hence 1 - y.
        out[0] = FlareVertex { cx - a, cy - b, cz, packed, r.x1, 1.0f - r.y0 };
        out[1] = FlareVertex { cx + b, cy - a, cz, packed, r.x0, 1.0f - r.y0 };
        out[2] = FlareVertex { cx + a, cy + b, cz, packed, r.x0, 1.0f - r.y1 };
        out[3] = FlareVertex { cx - b, cy + a, cz, packed, r.x1, 1.0f - r.y1 };
        out += 4;
    }
    vbo.ReleaseChunk(count * 4, 0);
    vbo.DrawChunk(channels, count * 2);
}

// ---- FlareManager ----

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        // A reused slot keeps its former fields until UpdateFlare overwrites them, so that call
        // has to follow. The visibilities restart at 0 so that the new source fades in.
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            for (auto& camera : m_Visibility)
                camera.second[i] = 0.0f;
            return static_cast<int>(i);
        }
    }
    m_Flares.emplace_back();
    // Every camera's list grows along with m_Flares; indexing by slot relies on equal lengths.
    for (auto& camera : m_Visibility)
        camera.second.push_back(0.0f);
    return static_cast<int>(m_Flares.size()) - 1;
}

void FlareManager::UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                               UInt32 layers, UInt32 ignoreLayers)
{
    if (index < 0 || index >= static_cast<int>(m_Flares.size()))
        return;
    FlareEntry& entry = m_Flares[static_cast<size_t>(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.layers = layers;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int index)
{
    // The slot is only marked, not erased, because erasing would shift the indices other sources
    // hold.
    if (index >= 0 && index < static_cast<int>(m_Flares.size()))
        m_Flares[static_cast<size_t>(index)].used = false;
}

void FlareManager::AddCamera(Camera* camera)
{
    m_Visibility[camera].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera* camera)
{
    // Keys are plain pointers, so a camera must be removed before it is destroyed; otherwise a
    // later one at the same address would be taken for it.
    m_Visibility.erase(camera);
}

const std::vector<float>* FlareManager::GetVisibilities(Camera* camera) const
{
    auto it = m_Visibility.find(camera);
    return it != m_Visibility.end() ? &it->second : nullptr;
}

void FlareManager::UpdateVisibility(Camera& camera)
{
    auto found = m_Visibility.find(&camera);
    if (found == m_Visibility.end())
        return;
    std::vector<float>& visibility = found->second;
    const TimeManager* time = GetTimeManagerPtr();
    // In play a frame of 0.02 s gives a step of 0.06, so a full fade in takes 17 frames and a fade
    // out, at half the step, 34. Outside play the step is 3, which completes either fade in one
    // call.
    const float step = (IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f) * 3.0f;
    const Vector3f cameraPosition = camera.GetPosition();
    GameManager* physics = GetManagerFromTableOrNull(kPhysicsManager);

    for (size_t i = 0; i < m_Flares.size() && i < visibility.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        // Skipped sources keep their current value. A new slot has all bits set in both masks,
        // which leaves no layer, so it stays dark until UpdateFlare sets them.
        if (!entry.used || (entry.layers & ~entry.ignoreLayers) == 0)
            continue;
        // A directional source's direction is the way its light travels: the
        // sun lies the other way, where the ray below looks and where the
        // flare is drawn.
        const Vector3f testPoint = entry.directional ? cameraPosition - entry.position : entry.position;
        const Vector3f v = camera.WorldToViewportPoint(testPoint);
        float target = 0.0f;
        // Point sources past the far plane fade out, while directional ones have no distance to
        // compare.
        if (!entry.directional && v.z >= camera.GetFar())
            target = 0.0f;
        else if (v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f)
        {
            Ray ray;
            float length;
            if (entry.directional)
            {
                ray = Ray(cameraPosition, -entry.position);
                length = 10000.0f;
            }
            else
            {
                const Vector3f delta = entry.position - cameraPosition;
                length = Magnitude(delta);
                // A source exactly at the camera has no direction; the fixed one avoids a division
                // by zero.
                ray = Ray(cameraPosition, length > 0.0f ? delta / length : Vector3f(0.0f, 0.0f, 1.0f));
            }
            // Colliders on the ignored layers don't block the view, and without a physics manager
            // nothing does.
            const bool hidden = physics != nullptr && physics->RaycastAny(ray, length, static_cast<int>(~entry.ignoreLayers));
            target = hidden ? 0.0f : 1.0f;
        }
        float& value = visibility[i];
        if (target > value)
            value = std::min(value + step, 1.0f);
        else if (target < value)
            value = std::max(value - step * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // The material is asked for only when a source is in use, so scenes without flares never
    // create it.
    const bool anyUsed = std::any_of(m_Flares.begin(), m_Flares.end(), [](const FlareEntry& entry) { return entry.used; });
    Quarn::Material* material = anyUsed ? GetFlareMaterial() : nullptr;
    if (camera == nullptr || gGfxDevice == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    Shader* shader = material->GetShader();
    const float twoNear = 2.0f * camera->GetNear();
    // Runs before the drawing so that this frame uses the new values. The early return above skips
    // it, and the fades then stand still.
    UpdateVisibility(*camera);
    auto found = m_Visibility.find(camera);
    if (found == m_Visibility.end())
        return;
    const std::vector<float>& visibility = found->second;

    GfxDevice& device = *gGfxDevice;
    // Flare::Render writes camera-space vertices, so the view must be the identity until the last
    // flare is drawn.
    const ScopedDeviceMatrices cameraSpace(true);
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();

    const ChannelBindings* channels = nullptr;
    bool passFailed = false;
    Texture* boundTexture = nullptr;
    for (size_t i = 0; i < m_Flares.size() && i < visibility.size() && !passFailed; ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used || visibility[i] <= 0.0f)
            continue;
        Flare* flare = entry.flare.Resolve();
        if (flare == nullptr)
            continue;
        // A directional source is placed against its light's direction at twice the near distance,
        // 0.6 for a near plane of 0.3, and is only rotated, as the camera's position doesn't
        // matter to it. Being that close doesn't enlarge it, because quads scale with depth.
        const Vector3f p = entry.directional ? worldToCamera.MultiplyVector3(entry.position * -twoNear) : worldToCamera.MultiplyPoint3(entry.position);
        Texture* texture = flare->GetTexture();
        if (channels == nullptr)
        {
            // The pass is set once, for the first flare to be drawn. Its texture goes into the
            // built-in parameters beforehand so that the pass picks it up; later flares only
            // replace the texture on unit 0.
            BuiltinShaderParams& params = device.GetBuiltinParams();
            params.GetTexEnv(kBuiltinTexFlareTexture).SetTexture(texture, params.GetTexelSizeVector(kBuiltinTexFlareTexture));
            channels = material->SetPassWithShader(0, shader, 0);
            // A pass that cannot be set draws no flare this frame.
            if (channels == nullptr)
            {
                passFailed = true;
                continue;
            }
            boundTexture = texture;
        }
        else if (texture != boundTexture && texture != nullptr)
        {
            // A flare without texture keeps the previous binding: unbinding
            // would leave texture unit 0 sampling nothing on this device.
            device.SetTexture(0, texture->GetTextureID(), static_cast<TextureDimension>(texture->GetDimension()));
            boundTexture = texture;
        }
        flare->Render(p, visibility[i] * entry.brightness, entry.color, *channels);
    }
}

Quarn::Material* GetFlareMaterial()
{
    return gFlareMaterial.GetOrMake();
}

void SetFlareMaterial(Quarn::Material* material)
{
    gFlareMaterial.Set(material);
}

FlareManager& GetFlareManager()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static FlareManager* const manager = new FlareManager();
    return *manager;
}
