#pragma once

// The screen-space text element: its transform's position is a point of the
// viewport (x and y from 0 to 1) where the text is drawn on top of the
// camera's image, anchored by one of nine anchors. In pixel-correct mode (the
// default) the glyphs keep their pixel size at a pixel-snapped position;
// otherwise the text scales with the transform and the viewport. Nothing is
// cached: every draw and hit test lays the text out again, and its quads go
// straight into the device's dynamic vertex buffer. Main thread.

#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>
#include <utility>

class Font;
class TextLayout;
namespace Quarn
{
class Material;
}

class GUIText : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUIText, GUIElement, 132)
public:
    GUIText(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void SetDefaults() override;

    void RenderGUIElement() override;
    Rectf GetScreenRect(const Camera* camera) override;

    // "m_Font", else the built-in default font; null only when neither exists.
    Font* GetFont() const;
    // Both set or both null: the element's font and material, the default
    // font and its material standing in for what is missing.
    std::pair<Font*, Quarn::Material*> GetFontAndMaterial();
    Quarn::Material* GetMaterial() const;
    void SetMaterial(Quarn::Material* material);
    void FillLayout(TextLayout& layout, Font* font) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- stored fields ----
    std::string m_Text;
    SInt16 m_Anchor = 0;
    SInt16 m_Alignment = 0;
    Vector2f m_PixelOffset;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Quarn::Material> m_Material;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_PixelCorrect = true;

protected:
    ~GUIText() override = default;
};

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    TRANSFER(m_PixelOffset);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_TabSize);
    TRANSFER(m_Font);
    TRANSFER(m_Material);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_PixelCorrect);
    transfer.Align();
}
