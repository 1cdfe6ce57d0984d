/*
 * Draws textures into pixel rectangles, through the free DrawGUITexture functions or as an element
 * placed by its transform. Both paths write vertices and indices straight into the device's
 * dynamic vertex buffer and draw that chunk once for each pass that binds. They share one hidden
 * built-in material, found by instance ID and made again when the lookup fails; its shader also
 * builds the element's own property table. The element remembers its texture's size and mip limit
 * and compares them at each draw to tell when that table is stale.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// The source DrawGUITexture's messages name.
const char* const kGUITextureSource = "Runtime/Camera/RenderLayers/GUITexture";
// Position, colour and first texture coordinates.
constexpr uint32_t kGUIChannelMask = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);

// Held by instance ID: whoever deletes the material (a level's unload, a
// test's clean-up) leaves no pointer to read behind.
int gGUITextureMaterialID = 0;
// Set by GetGUITextureMaterial when it makes the material, so code that needs the shader calls
// that function first.
Shader* gGUITextureShader = nullptr;

bool IsPowerOfTwo(int value)
{
    // A power of two has a single bit set, so clearing the lowest one leaves zero: 8 & 7 is 0, but
    // 12 & 11 is 8. Zero would pass the bit test, hence the first check.
    return value > 0 && (value & (value - 1)) == 0;
}

// Made on first need from the built-in shader; hidden and never saved.
Quarn::Material* GetGUITextureMaterial()
{
    if (auto* material = dynamic_cast<Quarn::Material*>(Object::IDToPointer(gGUITextureMaterialID)))
        return material;
    gGUITextureShader = GetBuiltinResource<Shader>("Internal-GUITexture.shader");
    Quarn::Material* material = Quarn::Material::CreateMaterial(gGUITextureShader, kHideFlagsHideAndDontSave);
    // A failed creation stores 0, the same state as before the first call, so a later call tries
    // again.
    gGUITextureMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

FastPropertyName MainTexName()
{
    static const FastPropertyName name("_MainTex");
    return name;
}

// Floor of value + 0.5: pixel edges land on whole pixels.
float Snap(float value)
{
    // Halves go up on both sides of zero: 67.5 gives 68 and -0.5 gives 0, where std::round would
    // give -1.
    return std::floor(value + 0.5f);
}
} // namespace

// The corners come bottom-left, bottom-right, top-left, top-right; the two triangles share the
// diagonal from 1 to 2 and wind the same way.
const UInt16 kQuadIndices[6] = { 0, 2, 1, 1, 2, 3 };

// Two triangles for each of the 9 cells. A cell that starts at vertex i uses i, i + 1, i + 4 and i
// + 5, as a row holds 4 vertices. Cells are drawn in this order, which settles what lies on top
// when they overlap.
const UInt16 kNineSliceIndices[54] = {
    0, 4, 1, 1, 4, 5,     1, 5, 2, 2, 5, 6,     2, 6, 3, 3, 6, 7,
    4, 8, 5, 5, 8, 9,     5, 9, 6, 6, 9, 10,    6, 10, 7, 7, 10, 11,
    8, 12, 9, 9, 12, 13,  9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};

void FillNineSliceGrid(GUIVertex* vertices, const float xs[4], const float ys[4], const float us[4], const float vs[4], ColorRGBA32 color)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // Row by row, as kNineSliceIndices expects: row 2, column 1 is vertex 9.
            GUIVertex& v = vertices[row * 4 + column];
            v.x = xs[column];
            v.y = ys[row];
            v.z = 0.0f;
            v.color = color;
            v.u = us[column];
            v.v = vs[row];
        }
    }
}

// Sets the texture plainly first and replaces the coordinate scale afterwards, so a null texture,
// one that is not 2D or one with power-of-two sides keeps what SetTexture gave it.
void SetGUIMainTexture(Matscript::PropertyTable& table, Texture* texture)
{
    Matscript::TexEnv* env = table.SetTexture(MainTexName(), texture);
    if (env == nullptr || texture == nullptr || texture->GetDimension() != kTexDim2D)
        return;
    if (IsPowerOfTwo(texture->GetDataWidth()) && IsPowerOfTwo(texture->GetDataHeight()))
        return;
    // With mipmaps the sizes are compared at the level the master limit selects; without them
    // there is only level 0.
    const int mip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int glWidth = texture->GetGLWidth() >> mip;
    const int glHeight = texture->GetGLHeight() >> mip;
    // The share of the device texture that holds data: 12 texels in a width of 16 give 0.75. A
    // device size shifted down to 0 takes 1 instead of dividing by zero.
    const float sx = glWidth > 0 ? static_cast<float>(texture->GetDataWidth() >> mip) / static_cast<float>(glWidth) : 1.0f;
    const float sy = glHeight > 0 ? static_cast<float>(texture->GetDataHeight() >> mip) / static_cast<float>(glHeight) : 1.0f;
    env->SetGLTexture(texture->GetTextureID(), sx * texture->GetUVScaleX(), sy * texture->GetUVScaleY());
}

// Fills one chunk with 4 or 16 vertices, then binds the texture and draws the chunk for each pass.
// It draws nothing when the texture, the device, a material or the chunk is not to be had; of
// these, only the null texture is logged here.
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom, ColorRGBA32 color,
                    Quarn::Material* material)
{
    Quarn::Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        LogDebugMessage("DrawGUITexture: texture is null", 0, kGUITextureSource, __LINE__, kError);
        return;
    }
    if (gGfxDevice == nullptr)
        return;
    if (material == nullptr)
        material = guiMaterial;
    if (material == nullptr)
        return;

    // The edges are snapped, not the size, so rects that share an edge meet without a gap: x 9.6
    // with width 60.2 gives edges 10 and 70.
    const float x0 = Snap(rect.x);
    const float x3 = Snap(rect.x + rect.width);
    const float yTop = Snap(rect.y);
    const float yBottom = Snap(rect.y + rect.height);
    const float su = sourceRect.x, sv = sourceRect.y, sw = sourceRect.width, sh = sourceRect.height;
    const bool plain = left == 0 && right == 0 && top == 0 && bottom == 0;

    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    void* chunk = nullptr;
    UInt16* indices = nullptr;
    const int vertexCount = plain ? 4 : 16;
    const int indexCount = plain ? 6 : 54;
    if (!vbo.GetChunk(kGUIChannelMask, vertexCount, indexCount, DynamicVBO::kIndexedTriangles, &chunk, &indices))
        return;
    GUIVertex* vertices = static_cast<GUIVertex*>(chunk);
    if (plain)
    {
        // y runs down, so the bottom edge has the larger y and takes the lower v. Bit 0 of the
        // index picks the column and bit 1 the row: vertex 2 is the top-left corner.
        const float xs[2] = { x0, x3 };
        const float us[2] = { su, su + sw };
        const float ys[2] = { yBottom, yTop };
        const float vs[2] = { sv, sv + sh };
        for (int i = 0; i < 4; ++i)
            vertices[i] = GUIVertex { xs[i & 1], ys[i >> 1], 0.0f, color, us[i & 1], vs[i >> 1] };
        std::copy(kQuadIndices, kQuadIndices + 6, indices);
    }
    else
    {
        // Borders count as pixels on the screen and as texels in the image: 3 of 12 texels are
        // 0.25 in u. The source rect moves the outer coordinates but does not scale that share.
        const float tw = static_cast<float>(texture->GetDataWidth());
        const float th = static_cast<float>(texture->GetDataHeight());
        const float xs[4] = { x0, x0 + static_cast<float>(left), x3 - static_cast<float>(right), x3 };
        const float us[4] = { su, su + static_cast<float>(left) / tw, su + sw - static_cast<float>(right) / tw, su + sw };
        const float ys[4] = { yBottom, yBottom - static_cast<float>(bottom), yTop + static_cast<float>(top), yTop };
        const float vs[4] = { sv, sv + static_cast<float>(bottom) / th, sv + sh - static_cast<float>(top) / th, sv + sh };
        FillNineSliceGrid(vertices, xs, ys, us, vs, color);
        std::copy(kNineSliceIndices, kNineSliceIndices + 54, indices);
    }
    vbo.ReleaseChunk(vertexCount, indexCount);

    // The texture must be in the properties before SetPass; nothing here puts the former one back
    // afterwards.
    SetGUIMainTexture(material->GetProperties(), texture);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (const ChannelBindings* channels = material->SetPass(pass))
            vbo.DrawChunk(*channels, plain ? 2 : 18);
    }
}

void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color, Quarn::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, color, material);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Quarn::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

// ---- The element ----

GUITexture::GUITexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // The element owns its table, which may be null when none was ever built.
    delete m_Properties;
}

void GUITexture::CleanupClass()
{
    gGUITextureMaterialID = 0;
    gGUITextureShader = nullptr;
}

void GUITexture::Awake(int mode)
{
    Super::Awake(mode);
    // A loaded element still has a cached size of 0, so its first draw sees a difference and
    // builds the table again.
    RebuildPropertyTable();
}

void GUITexture::SetDefaults()
{
    Super::SetDefaults();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Resolve();
}

// Stores the size and mip limit before the rebuild, which reads the size. Null keeps the old size
// and table, but nothing is drawn while there is no texture.
void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }
    else
        m_CachedMipLimit = Texture::GetMasterTextureLimit();
    RebuildPropertyTable();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    // The tint reaches the screen through the vertex colours, which RenderGUIElement packs from
    // this field at each draw.
    m_Color = color;
    RebuildPropertyTable();
}

// Without a texture or shader this returns before the delete, so the former table stays. If the
// shader gives no table, m_Properties is left null and the next draw tries again.
void GUITexture::RebuildPropertyTable()
{
    GetGUITextureMaterial();
    Texture* texture = GetTexture();
    if (texture == nullptr || gGUITextureShader == nullptr)
        return;
    delete m_Properties;
    m_Properties = gGUITextureShader->MakeDefaultPropertyTable();
    if (m_Properties == nullptr)
        return;
    m_Properties->SetTexture(MainTexName(), texture);
    if (texture->GetDimension() == kTexDim2D && (!IsPowerOfTwo(m_CachedWidth) || !IsPowerOfTwo(m_CachedHeight)))
        SetGUIMainTexture(*m_Properties, texture);
}

// The scale is a fraction of the viewport around the position, and the inset is added in pixels.
// In a 40 x 60 viewport, position 0.5, scale 0 and inset (-16, -8, 32, 16) give x = 20 - 16 = 4
// and y = 30 - 8 = 22. Only the view's size is used, so the result is relative to the viewport's
// corner.
Rectf GUITexture::GetScreenRect(const Camera* camera)
{
    Rectf view;
    if (camera != nullptr)
        view = camera->ComputePixelRect();
    else if (RenderManager* manager = GetRenderManagerPtr())
        view = manager->GetWindowRect();
    const float vw = view.width;
    const float vh = view.height;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = QueryComponent<Transform>())
    {
        position = transform->GetPosition();
        scale = transform->GetWorldScaleLossy();
    }
    const float x = m_PixelInset.x + (position.x - 0.5f * scale.x) * vw;
    const float right = m_PixelInset.x + m_PixelInset.width + (position.x + 0.5f * scale.x) * vw;
    const float y = m_PixelInset.y + (position.y - 0.5f * scale.y) * vh;
    const float top = m_PixelInset.y + m_PixelInset.height + (position.y + 0.5f * scale.y) * vh;
    return Rectf(x, y, right - x, top - y);
}

void GUITexture::RenderGUIElement()
{
    Texture* texture = GetTexture();
    if (texture == nullptr || gGfxDevice == nullptr)
        return;
    const int mipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // The rule for the mip limit must match SetTexture's, or the table would be rebuilt at each
    // draw.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight || mipLimit != m_CachedMipLimit ||
        m_Properties == nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = mipLimit;
        RebuildPropertyTable();
    }
    Quarn::Material* material = GetGUITextureMaterial();
    if (m_Properties == nullptr || gGUITextureShader == nullptr || material == nullptr)
        return;

    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const Rectf view = camera->ComputePixelRect();
    GfxDevice& device = *gGfxDevice;
    // Declared before the matrices change and alive until the method returns, so it ends after the
    // last draw.
    DeviceMatrixGuard guard;
    LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, view.width, view.height), true);
    device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());

    const Rectf rect = GetScreenRect(camera);
    const ColorRGBA32 color = PackColorRGBA(m_Color);
    const float tw = static_cast<float>(m_CachedWidth);
    const float th = static_cast<float>(m_CachedHeight);
    // Here y runs up, unlike in DrawGUITexture: the bottom border is added to the lower edge, and
    // the rows still go bottom first.
    const float x0 = Snap(rect.x), x3 = Snap(rect.x + rect.width);
    const float y0 = Snap(rect.y), y3 = Snap(rect.y + rect.height);
    const float xs[4] = { x0, x0 + static_cast<float>(m_LeftBorder), x3 - static_cast<float>(m_RightBorder), x3 };
    const float ys[4] = { y0, y0 + static_cast<float>(m_BottomBorder), y3 - static_cast<float>(m_TopBorder), y3 };
    const float us[4] = { 0.0f, static_cast<float>(m_LeftBorder) / tw, 1.0f - static_cast<float>(m_RightBorder) / tw, 1.0f };
    const float vs[4] = { 0.0f, static_cast<float>(m_BottomBorder) / th, 1.0f - static_cast<float>(m_TopBorder) / th, 1.0f };

    DynamicVBO& vbo = device.GetDynamicVBO();
    void* chunk = nullptr;
    UInt16* indices = nullptr;
    if (!vbo.GetChunk(kGUIChannelMask, 16, 54, DynamicVBO::kIndexedTriangles, &chunk, &indices))
        return;
    FillNineSliceGrid(static_cast<GUIVertex*>(chunk), xs, ys, us, vs, color);
    std::copy(kNineSliceIndices, kNineSliceIndices + 54, indices);
    vbo.ReleaseChunk(16, 54);

    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // The material gives only the pass count; the shader sets the pass with the element's own
        // table.
        if (const ChannelBindings* channels = gGUITextureShader->SetPass(0, pass, m_Properties))
            vbo.DrawChunk(*channels, 18);
    }
}

IMPLEMENT_OBJECT_CLASS(GUITexture)
