#pragma once

// The native side of the managed GUI styles: the style record the managed
// GUIStyle owns, and the drawing and measuring of controls through it. A
// style chooses the state to draw (normal, hover, active, focused and their
// "on" family), draws its background as a nine-slice image, lays its text and
// image content out inside the padding by alignment and image position, and
// maps between cursor indices and pixels. Also the process-wide drawing state
// (colours, enabled flag, default font) and the three GUI materials.
// GUI pixels, origin at the top left, y down. Main thread.

#include "Runtime/GUI/Utf16Text.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <string>

class Font;
class Texture;
class TextMeshGenerator2;
namespace Quarn
{
class Material;
}

struct GUIStyleState
{
    int background = 0; // instance ID of a Texture2D; 0 = none
    ColorRGBAf textColor { 0.0f, 0.0f, 0.0f, 1.0f };
};

struct EdgeOffsets
{
    int left = 0, right = 0, top = 0, bottom = 0;

    Rectf Remove(const Rectf& r) const
    {
        return Rectf(r.x + static_cast<float>(left), r.y + static_cast<float>(top), r.width - static_cast<float>(left + right),
                     r.height - static_cast<float>(top + bottom));
    }
    Rectf Add(const Rectf& r) const
    {
        return Rectf(r.x - static_cast<float>(left), r.y - static_cast<float>(top), r.width + static_cast<float>(left + right),
                     r.height + static_cast<float>(top + bottom));
    }
};

struct GUIStyle
{
    enum ImagePosition
    {
        kImageLeft = 0,
        kImageAbove = 1,
        kImageOnly = 2,
        kTextOnly = 3,
    };

    GUIStyleState normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
    EdgeOffsets border, margin, padding, overflow;
    int font = 0; // instance ID; 0 = none
    int alignment = 0;
    bool wordWrap = false;
    int clipping = 0;
    int imagePosition = 0;
    Vector2f contentOffset;
    Vector2f clipOffset;
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    int fontSize = 0;
    int fontStyle = 0;

    void Draw(const Rectf& position, const Utf16Text& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void DrawWithTextSelection(const Rectf& position, const Utf16Text& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                               bool drawSelectionAsComposition, int first, int last, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    void DrawCursor(const Rectf& position, const Utf16Text& text, Texture* image, int index, const ColorRGBAf& cursorColor) const;
    Vector2f CalcSize(const Utf16Text& text, Texture* image) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(const Rectf& position, const Utf16Text& text, Texture* image, int index) const;
    int GetCursorStringIndex(const Rectf& position, const Utf16Text& text, Texture* image, const Vector2f& point) const;
    const GUIStyleState& SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    // The style's font, else the GUI default font, else the built-in one; null
    // (logged) when none exists.
    Font* GetCurrentFont() const;
    // The cached layout of text for rect; null with image position 2.
    TextMeshGenerator2* GetGenerator(const Rectf& rect, const Utf16Text& text, Texture* image) const;

    // Where DrawContent puts the image and the text of a content rect (empty
    // rects for parts not drawn); exposed for the layout tests.
    struct Placement
    {
        Rectf imageRect;
        Rectf textRect;
        Vector2f contentSize;
    };
    Placement PlaceContent(const Rectf& contentRect, float textWidth, float textHeight, Texture* image) const;

private:
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const Utf16Text& text, Texture* image, const GUIStyleState& state) const;
    void DrawText(const Rectf& textRect, TextMeshGenerator2& generator, const ColorRGBAf& color) const;
    void DrawSelection(const Rectf& rect, const Utf16Text& text, Texture* image, int first, int last, const ColorRGBAf& cursorColor,
                       const ColorRGBAf& selectionColor) const;
    void DrawCompositionUnderline(const Rectf& rect, const Utf16Text& text, Texture* image, int first, int last, const GUIStyleState& state) const;
};

// ---- The GUI drawing state ----

struct GUIDrawingState
{
    ColorRGBAf color { 1.0f, 1.0f, 1.0f, 1.0f };
    ColorRGBAf backgroundColor { 1.0f, 1.0f, 1.0f, 1.0f };
    ColorRGBAf contentColor { 1.0f, 1.0f, 1.0f, 1.0f };
    bool enabled = true;
    int defaultFont = 0; // instance ID
};
GUIDrawingState& GetGUIDrawingState();

// Null: the built-in "Arial.ttf".
void SetGUIDefaultFont(Font* font);
Font* GetBuiltinFont(const char* name);

// The three GUI materials, made on first use (hidden, never saved).
Quarn::Material* GetGUIBlitMaterial();
Quarn::Material* GetGUIClipMaterial();
Quarn::Material* GetGUIClipTextMaterial();

// The process-wide copy buffer of text fields (UTF-8).
std::string& GetGUICopyBuffer();

// Component-wise products.
inline ColorRGBAf operator*(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}
