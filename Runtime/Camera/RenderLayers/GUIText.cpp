/*
 * Draws a text in a camera's viewport and measures the rectangle it covers. RenderGUIElement
 * chooses a font and material, lays the text out into a dynamic vertex chunk, sets a projection
 * and view, and draws the chunk once per material pass. GetScreenRect uses the same layout
 * settings and repeats the placement arithmetic without drawing. Both have two modes:
 * pixel-correct text is placed in whole pixels, other text in fractions of the viewport scaled by
 * the transform.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextLayout.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// Position and first texture coordinates.
constexpr uint32_t kTextChannelMask = (1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0);

// Looked up until it loads once, then kept for the run.
Font* gDefaultGUIFont = nullptr;

Font* LoadDefaultGUIFont()
{
    if (gDefaultGUIFont == nullptr || Object::IDToPointer(gDefaultGUIFont->GetInstanceID()) != gDefaultGUIFont)
        gDefaultGUIFont = GetBuiltinResource<Font>("Arial.ttf");
    return gDefaultGUIFont;
}

// The text's units on the stack for a caption; longer texts grow on the heap.
void PrepareLayoutText(TextLayout& layout, UInt16 (&stackText)[64])
{
    // The layout works in the caller's array, which must therefore live as long as the layout is
    // used. The length is then set to zero because the array holds no text yet.
    layout.GetText().assign_external(stackText, sizeof stackText / sizeof stackText[0]);
    layout.GetText().resize(0);
}
} // namespace

void GUIText::SetDefaults()
{
    Super::SetDefaults();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font.Resolve())
        return font;
    return LoadDefaultGUIFont();
}

Quarn::Material* GUIText::GetMaterial() const
{
    return m_Material.Resolve();
}

void GUIText::SetMaterial(Quarn::Material* material)
{
    m_Material = PPtr<Quarn::Material>(material);
}

// Finds a pair that can be drawn, or two nulls. The element's own font and material come first,
// then the font's default material; what is still missing comes from the default font. An element
// with only a material thus keeps it and draws with the default font.
std::pair<Font*, Quarn::Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font.Resolve();
    Quarn::Material* material = m_Material.Resolve();
    if (font != nullptr && material == nullptr)
        material = font->m_DefaultMaterial.Resolve();
    if (font != nullptr && material != nullptr)
        return { font, material };

    Font* defaultFont = gDefaultGUIFont;
    if (defaultFont == nullptr || Object::IDToPointer(defaultFont->GetInstanceID()) != defaultFont)
    {
        defaultFont = LoadDefaultGUIFont();
        if (defaultFont == nullptr)
        {
            LogString("Couldn't load default font!");
            return { nullptr, nullptr };
        }
        if (defaultFont->m_DefaultMaterial.Resolve() == nullptr)
        {
            LogString("Couldn't load default font material!");
            return { nullptr, nullptr };
        }
    }
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr)
        material = defaultFont->m_DefaultMaterial.Resolve();
    // The material can still be null here, because the check above runs only when the default font
    // has just been looked up.
    if (font == nullptr || material == nullptr)
        return { nullptr, nullptr };
    return { font, material };
}

// Shared by drawing and measuring, so that both lay the text out alike; a new layout setting
// belongs here.
void GUIText::FillLayout(TextLayout& layout, Font* font) const
{
    layout.SetFont(font);
    layout.SetText(m_Text);
    layout.offsetZ = 0.0f;
    layout.alignment = m_Alignment;
    layout.anchor = m_Anchor;
    // The smaller size applies only to text that is not pixel-correct and whose font is not a grid
    // font.
    layout.characterSize = (!m_PixelCorrect && font != nullptr && !font->IsGridFont()) ? 0.1f : 1.0f;
    layout.lineSpacing = m_LineSpacing;
    // Tabs are counted in the font's base width: a tab size of 4 with a base width of 8 gives 32.
    layout.tabSize = font != nullptr ? m_TabSize * font->GetTabBaseWidth() : 0.0f;
    layout.pixelCorrect = m_PixelCorrect;
    layout.fontSize = m_FontSize;
    layout.fontStyle = m_FontStyle;
}

void GUIText::RenderGUIElement()
{
    if (m_Text.empty() || gGfxDevice == nullptr)
        return;
    const std::pair<Font*, Quarn::Material*> fontAndMaterial = GetFontAndMaterial();
    Font* font = fontAndMaterial.first;
    Quarn::Material* material = fontAndMaterial.second;
    if (font == nullptr || material == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;

    TextLayout layout;
    UInt16 stackText[64];
    PrepareLayoutText(layout, stackText);
    FillLayout(layout, font);
    const int units = layout.GetLaidOutLength();
    if (units <= 0)
        return;

    GfxDevice& device = *gGfxDevice;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* chunk = nullptr;
    UInt16* indices = nullptr;
    // Room for one quad per unit: 10 units reserve 40 vertices and 60 indices. This is an upper
    // limit; Generate reports what it really wrote, and ReleaseChunk is given those counts.
    if (!vbo.GetChunk(kTextChannelMask, 4 * units, 6 * units, DynamicVBO::kIndexedTriangles, &chunk, &indices))
        return;
    int vertexCount = 0;
    int indexCount = 0;
    AABB box;
    layout.Generate(static_cast<TextVertex*>(chunk), indices, vertexCount, indexCount, box);
    vbo.ReleaseChunk(vertexCount, indexCount);
    // Text that produced no quads ends here, before any matrix is touched.
    if (indexCount == 0)
        return;

    // Guards the device matrices changed below until the function returns.
    DeviceMatrixGuard guard;
    const Rectf r = camera->ComputePixelRect();
    const Transform* transform = QueryComponent<Transform>();
    // The position is read as a fraction of the viewport, with 0.5 in the middle.
    Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, r.width, r.height), true);
        const float s = font->GetPixelScale();
        // Adding 0.5 before floor rounds to a whole pixel: offset 10.3, width 800 and position 0.5
        // give floor(410.8) = 410.
        view.SetTranslate(Vector3f(std::floor(m_PixelOffset.x + r.width * p.x + 0.5f), std::floor(m_PixelOffset.y + r.height * p.y + 0.5f), 0.0f));
        // The scale comes after the translation, so it acts on the glyph vertices first and leaves
        // the pixel position alone.
        view.Scale(Vector3f(1.0f / s, 1.0f / s, 1.0f));
    }
    else
    {
        LoadFullScreenOrthoProjection(-1.0f, 100.0f);
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
        // The offset is in pixels and is divided by the viewport size to match the position: 80
        // pixels of 800 add 0.1.
        view.SetTranslate(Vector3f(p.x + m_PixelOffset.x / r.width, p.y + m_PixelOffset.y / r.height, 0.0f));
        view.Scale(Vector3f(0.05f * scale.x, 0.05f * scale.y, 1.0f));
    }
    // The whole placement sits in the view matrix, so the world matrix stays identity.
    device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // Each pass draws the same filled chunk again; three indices make a triangle.
        if (const ChannelBindings* channels = material->SetPass(pass))
            vbo.DrawChunk(*channels, indexCount / 3);
    }
}

// Mirrors the placement in RenderGUIElement; a change to the arithmetic in one has to be made in
// the other, or the rectangle no longer matches the drawn text.
Rectf GUIText::GetScreenRect(const Camera* camera)
{
    if (m_Text.empty())
        return Rectf();
    Font* font = GetFontAndMaterial().first;
    if (font == nullptr)
        return Rectf();
    TextLayout layout;
    UInt16 stackText[64];
    PrepareLayoutText(layout, stackText);
    FillLayout(layout, font);
    const AABB bounds = layout.GetBounds();
    const Vector3f c = bounds.GetCenter();
    const Vector3f e = bounds.GetExtent();

    // Measured against the rectangle the text is drawn in: the camera's
    // viewport when there is a camera, so that hit tests match the pixels.
    RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    const Rectf r = camera != nullptr ? camera->ComputePixelRect() : window;
    const float W = r.width;
    const float H = r.height;
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_PixelCorrect)
    {
        const float k = 1.0f / font->GetPixelScale();
        const float px = std::floor(m_PixelOffset.x + W * p.x + 0.5f);
        const float py = std::floor(m_PixelOffset.y + H * p.y + 0.5f);
        // The corner is the centre less the extent, and the size is twice the extent. With px 410,
        // k 0.5 and both c.x and e.x 40, the left edge is 410 + 20 - 20 = 410 and the width 40.
        return Rectf(px + k * c.x - k * e.x, py + k * c.y - k * e.y, 2.0f * k * e.x, 2.0f * k * e.y);
    }
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const float fx = 0.05f * scale.x;
    const float fy = 0.05f * scale.y;
    const float cx = p.x + m_PixelOffset.x / r.width + c.x * fx;
    const float cy = p.y + m_PixelOffset.y / r.height + c.y * fy;
    // The sums above are fractions of the viewport and become pixels only here. With position 0.5,
    // offset 80, width 800, scale 1 and both c.x and e.x 1, cx is 0.65, the left edge (0.65 -
    // 0.05) * 800 = 480 and the width 80.
    return Rectf((cx - e.x * fx) * W, (cy - e.y * fy) * H, 2.0f * e.x * fx * W, 2.0f * e.y * fy * H);
}

IMPLEMENT_OBJECT_CLASS(GUIText)
