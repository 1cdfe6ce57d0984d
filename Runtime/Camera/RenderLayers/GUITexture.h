#pragma once

// The screen-space image element, and DrawGUITexture, which draws any texture
// into a screen rectangle with nine-slice borders that keep their pixel size.
// The element is placed by its transform (x and y from 0 to 1 across the
// viewport, its scale a fraction of the viewport) plus a pixel inset, and
// tinted by its colour. Geometry goes through the device's dynamic vertex
// buffer, so a draw allocates nothing. Main thread, with the graphics device.

#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeTraits.h"

class Texture;
namespace Quarn
{
class Material;
}
namespace Matscript
{
class PropertyTable;
}

class GUITexture : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUITexture, GUIElement, 131)
public:
    GUITexture(BaseAllocator* allocator, ObjectCreationMode mode);

    // The class's clean-up: forgets the shared material (the object model frees it).
    static void CleanupClass();

    void Awake(int mode) override;
    void SetDefaults() override;

    void RenderGUIElement() override;
    Rectf GetScreenRect(const Camera* camera) override;

    Texture* GetTexture() const;
    // Null clears it.
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- stored fields ----
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color { 0.5f, 0.5f, 0.5f, 0.5f };
    Rectf m_PixelInset;
    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;

protected:
    ~GUITexture() override;

private:
    void RebuildPropertyTable();

    Matscript::PropertyTable* m_Properties = nullptr;
    int m_CachedWidth = 0;
    int m_CachedHeight = 0;
    int m_CachedMipLimit = 0;
};

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    TRANSFER(m_PixelInset);
    TRANSFER(m_LeftBorder);
    TRANSFER(m_RightBorder);
    TRANSFER(m_TopBorder);
    TRANSFER(m_BottomBorder);
}

// Draws texture into rect (GUI pixels: origin at the top left, y down) with the
// source rect sourceRect (0..1 of the texture) and the borders in pixels, kept
// unscaled, the middle stretched; with all borders 0 one quad. colour tints
// through the vertex colours. A null material takes the GUI texture material.
// The caller has set the projection (a GUI pass or a pixel projection).
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& sourceRect, int left, int right, int top, int bottom, ColorRGBA32 color,
                    Quarn::Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, ColorRGBA32 color, Quarn::Material* material);
void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color, Quarn::Material* material);

// "_MainTex" of table to texture; a non-power-of-two 2D texture has its texture
// coordinates scaled to the part of its device texture that holds its data.
void SetGUIMainTexture(Matscript::PropertyTable& table, Texture* texture);

// One vertex of the GUI quads: position, colour bytes, texture coordinates.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are packed");

// The 16 vertices of a nine-slice grid over xs (left to right) and ys (rows in
// the order given), with the texture coordinates us and vs; and its 54
// indices. Shared by the element and DrawGUITexture.
void FillNineSliceGrid(GUIVertex* vertices, const float xs[4], const float ys[4], const float us[4], const float vs[4], ColorRGBA32 color);
extern const UInt16 kNineSliceIndices[54];
extern const UInt16 kQuadIndices[6];
