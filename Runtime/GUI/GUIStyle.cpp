/*
 * Measures, places and draws the background, text and image of a GUI style, along with its text
 * selection, composition underline and cursor. Drawing snaps the position to whole pixels, picks
 * one of the style's states, paints the background, then any selection, then the content on top.
 * Measuring, cursor lookup and drawing all take their text layout from GetGenerator, so wrapping
 * and font choice are decided in one place. The tint colours, the enabled flag and the default
 * font come from one shared GUIDrawingState, read at the moment of each call. Fonts, textures and
 * materials are held as instance IDs and resolved at each use, so a destroyed object reads as
 * missing rather than as a dangling pointer.
 */
#include "Runtime/GUI/GUIStyle.h"

#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// The source the style's messages name.
const char* const kGUIStyleSource = "Runtime/GUI/GUIStyle";
// Instance IDs of objects found or made on demand; 0 until the first successful use.
int gBuiltinFont = 0;
int gBlitMaterial = 0;
int gClipMaterial = 0;
int gClipTextMaterial = 0;

// Returns the material cached under instanceID, or makes it from the built-in shader when the ID
// no longer resolves. The cast has no class check, so the ID must only ever be one stored here.
Quarn::Material* GetOrMakeMaterial(int& instanceID, const char* shaderName)
{
    if (Object* existing = Object::IDToPointer(instanceID))
        return static_cast<Quarn::Material*>(existing);
    Shader* shader = GetBuiltinResource<Shader>(shaderName);
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
    // A failed creation stores 0, so the next call tries again.
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
    // Runs only when a material has just been created, not on the cached path.
    InitializeGUIClipTexture();
    return material;
}

// The class is checked before the cast: an ID that resolves to some other kind of object gives
// null, just like one that resolves to nothing.
Texture* ResolveTexture(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(Texture::GetClassIDStatic()) ? static_cast<Texture*>(object) : nullptr;
}

Font* ResolveFont(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(Font::GetClassIDStatic()) ? static_cast<Font*>(object) : nullptr;
}

// A state takes part in the selection only through its background texture. A hover state that sets
// just a text colour is passed over.
bool Counts(const GUIStyleState& state)
{
    return ResolveTexture(state.background) != nullptr;
}

// Half the alpha while the GUI is disabled, for example 0.8 becomes 0.4; red, green and blue stay
// as they are.
ColorRGBAf HalvedWhenDisabled(ColorRGBAf color)
{
    if (!GetGUIDrawingState().enabled)
        color.a *= 0.5f;
    return color;
}

// Rects that don't overlap give a size of 0, never a negative one: spans 0..10 and 20..30 give x0
// = 20, x1 = 10 and a width of max(-10, 0) = 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

// Solid bars and cursors are the white texture tinted with the colour, drawn through the clip
// material like the images and backgrounds.
void DrawWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    DrawGUITexture(rect, GetWhiteTexture(), PackColorRGBA(color), GetGUIClipMaterial());
}

// A fixed size of 0 means the axis is free and keeps the caller's size. The position itself is
// never moved.
Rectf FixedSize(const GUIStyle& style, Rectf position)
{
    if (style.fixedWidth != 0.0f)
        position.width = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        position.height = style.fixedHeight;
    return position;
}
} // namespace

GUIDrawingState& GetGUIDrawingState()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static GUIDrawingState* const state = new GUIDrawingState();
    return *state;
}

Font* GetBuiltinFont(const char* name)
{
    return GetBuiltinResource<Font>(name);
}

// Null selects the built-in font. If that can't be found either, the ID becomes 0 and
// GetCurrentFont goes on to its own last fallback.
void SetGUIDefaultFont(Font* font)
{
    if (font == nullptr)
        font = GetBuiltinFont("Arial.ttf");
    GetGUIDrawingState().defaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

Quarn::Material* GetGUIBlitMaterial()
{
    return GetOrMakeMaterial(gBlitMaterial, "Internal-GUITextureBlit.shader");
}

Quarn::Material* GetGUIClipMaterial()
{
    return GetOrMakeMaterial(gClipMaterial, "Internal-GUITextureClip.shader");
}

Quarn::Material* GetGUIClipTextMaterial()
{
    return GetOrMakeMaterial(gClipTextMaterial, "Internal-GUITextureClipText.shader");
}

// One string for the whole process, handed out by reference, so a caller's change is seen by
// everyone.
std::string& GetGUICopyBuffer()
{
    static std::string buffer;
    return buffer;
}

// ---- Measuring ----

Font* GUIStyle::GetCurrentFont() const
{
    // The order is the style's own font, the shared default, then the built-in font remembered
    // from an earlier call. Each is resolved anew, so a destroyed font simply falls through to the
    // next.
    if (Font* own = ResolveFont(font))
        return own;
    if (Font* fallback = ResolveFont(GetGUIDrawingState().defaultFont))
        return fallback;
    if (Font* builtin = ResolveFont(gBuiltinFont))
        return builtin;
    Font* builtin = GetBuiltinFont("Arial.ttf");
    if (builtin == nullptr)
    {
        // Nothing is cached on failure, so each later call that gets this far searches and logs
        // again. Callers must cope with a null font.
        LogDebugMessage("Couldn't load default font or font material!", 0, kGUIStyleSource, __LINE__, kLog);
        return nullptr;
    }
    gBuiltinFont = builtin->GetInstanceID();
    return builtin;
}

float GUIStyle::GetLineHeight() const
{
    Font* current = GetCurrentFont();
    return current != nullptr ? current->GetLineSpacingForSize(fontSize) : 0.0f;
}

// Finds the text layout for this style in rect. The wrap width stays 0 unless the style wraps
// words. A wrapping image-only style gets null, so callers check the result.
TextMeshGenerator2* GUIStyle::GetGenerator(const Rectf& rect, const Utf16Text& text, Texture* image) const
{
    Font* current = GetCurrentFont();
    float wrapWidth = 0.0f;
    if (wordWrap)
    {
        if (imagePosition == kImageOnly)
            return nullptr;
        const Rectf content = padding.Remove(rect);
        wrapWidth = content.width;
        if (imagePosition == kImageLeft && image != nullptr)
        {
            // The image is shrunk to fit the content, never enlarged, and its rounded width is
            // taken from the room for the text. With content of 300 by 50 and an image of 200 by
            // 100, the scale is min(1.5, 0.5) = 0.5, the image takes 100 and the text wraps at
            // 200.
            const float iw = static_cast<float>(image->GetDataWidth());
            const float ih = static_cast<float>(image->GetDataHeight());
            float scale = std::min(iw > 0.0f ? content.width / iw : 1.0f, ih > 0.0f ? content.height / ih : 1.0f);
            scale = std::clamp(scale, 0.0f, 1.0f);
            wrapWidth -= std::floor(0.5f + scale * iw);
        }
    }
    // The style's size and font style go along only with its own font; a fallback font is asked
    // for with 0 for both.
    const bool ownFont = ResolveFont(font) != nullptr;
    return TextMeshGenerator2::Get(text, current, alignment, wrapWidth, 16.0f, ownFont ? fontSize : 0, ownFont ? fontStyle : 0);
}

// Works out the size the style needs for its content. Two fixed sides settle the answer before any
// font or layout is touched. The image counts at its full pixel size here, whereas PlaceContent
// may shrink it.
Vector2f GUIStyle::CalcSize(const Utf16Text& text, Texture* image) const
{
    if (fixedWidth != 0.0f && fixedHeight != 0.0f)
        return Vector2f(fixedWidth, fixedHeight);
    Vector2f textSize(0.0f, 0.0f);
    if (text.length > 0 && imagePosition != kImageOnly)
    {
        if (TextMeshGenerator2* generator = GetGenerator(Rectf(), text, image))
            textSize = Vector2f(generator->GetTextRect().width, generator->GetTextRect().height);
    }
    Vector2f imageSize(0.0f, 0.0f);
    if (image != nullptr && imagePosition != kTextOnly)
        imageSize = Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()));
    Vector2f content(0.0f, 0.0f);
    switch (imagePosition)
    {
    case kImageLeft: content = Vector2f(textSize.x + imageSize.x, std::max(textSize.y, imageSize.y)); break;
    case kImageAbove: content = Vector2f(std::max(textSize.x, imageSize.x), textSize.y + imageSize.y); break;
    case kImageOnly: content = imageSize; break;
    case kTextOnly: content = textSize; break;
    default: break;
    }
    // Without text or image the height is still one line, so an empty control doesn't collapse to
    // its padding.
    if (image == nullptr && text.length == 0 && imagePosition != kImageOnly)
    {
        Font* current = GetCurrentFont();
        content.y = current != nullptr ? current->GetLineSpacingForSize(fontSize) : 0.0f;
    }
    // Each axis is decided by itself, and a fixed side replaces the padding as well. With padding
    // of 4 on both sides, text 50 wide and an image 16 wide on its left, a free width is 4 + 4 +
    // 50 + 16 = 74.
    return Vector2f(fixedWidth != 0.0f ? fixedWidth : static_cast<float>(padding.left + padding.right) + content.x,
                    fixedHeight != 0.0f ? fixedHeight : static_cast<float>(padding.top + padding.bottom) + content.y);
}

// The result includes both contentOffset and clipOffset. The drawing methods below take clipOffset
// off again, so a change to the sum here must be matched there.
Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& position, const Utf16Text& text, Texture* image, int index) const
{
    TextMeshGenerator2* generator = GetGenerator(position, text, image);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = generator->GetCursorPosition(padding.Remove(position), index);
    return Vector2f(p.x + contentOffset.x + clipOffset.x, p.y + contentOffset.y + clipOffset.y);
}

// The inverse of GetCursorPixelPosition: the same two offsets come off the point before the layout
// is asked. Without a layout the index is 0.
int GUIStyle::GetCursorStringIndex(const Rectf& position, const Utf16Text& text, Texture* image, const Vector2f& point) const
{
    TextMeshGenerator2* generator = GetGenerator(position, text, image);
    if (generator == nullptr)
        return 0;
    const Vector2f local(point.x - (contentOffset.x + clipOffset.x), point.y - (contentOffset.y + clipOffset.y));
    return generator->GetCursorIndexAtPosition(padding.Remove(position), local);
}

// Later tests override earlier ones: hover, then keyboard focus, then pressed. The result refers
// to a member of this style, so it must not outlive the style.
const GUIStyleState& GUIStyle::SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const GUIStyleState& familyHover = on ? onHover : hover;
    const GUIStyleState& familyActive = on ? onActive : active;
    const GUIStyleState& familyFocused = on ? onFocused : focused;
    const GUIStyleState* candidate = isHover && Counts(familyHover) ? &familyHover : nullptr;
    // A focused control without a focused background borrows the hover look, even when the mouse
    // is elsewhere.
    if (hasKeyboardFocus)
    {
        if (Counts(familyFocused))
            candidate = &familyFocused;
        else if (Counts(familyHover))
            candidate = &familyHover;
    }
    // Pressed needs hover too: dragging the mouse off a held control takes the pressed look away.
    if (isActive && isHover && Counts(familyActive))
        candidate = &familyActive;
    const bool enabled = GetGUIDrawingState().enabled;
    // Disabled overrides everything. An off control ends at normal; for an on control the enabled
    // test below rejects this candidate, which leads to onNormal.
    if (!enabled)
        candidate = &normal;
    if (!on)
        return candidate != nullptr && Counts(*candidate) ? *candidate : normal;
    if (candidate != nullptr && Counts(*candidate) && enabled)
        return *candidate;
    // An on control whose style has no on background looks like an off one.
    return Counts(onNormal) ? onNormal : normal;
}

// Fits the image beside or above the text, then aligns the two as one block within content. tw and
// th are the measured text size, 0 without text. The rects it returns feed DrawContent, where a
// width of 0 means there is nothing to draw.
GUIStyle::Placement GUIStyle::PlaceContent(const Rectf& content, float tw, float th, Texture* image) const
{
    Placement placement;
    float iw = 0.0f, ih = 0.0f;
    float W = 0.0f, H = 0.0f;
    const float cw = content.width, ch = content.height;
    if (image != nullptr && imagePosition != kTextOnly)
    {
        iw = static_cast<float>(image->GetDataWidth());
        ih = static_cast<float>(image->GetDataHeight());
    }
    // Both sides take the same scale, which keeps the proportions, and are rounded to whole
    // pixels.
    auto fit = [&](float scale) {
        iw = std::floor(scale * iw + 0.5f);
        ih = std::floor(scale * ih + 0.5f);
    };
    switch (imagePosition)
    {
    case kImageLeft:
        // The text has first claim on the width and the image gets what is left. With cw = 100, tw
        // = 60 and an image of 80 by 20 in a height of 20, the scale is min(0.5, 1) = 0.5, giving
        // 40 by 10. Text wider than the content brings the scale to 0 and the image disappears.
        if (iw > 0.0f)
            fit(std::clamp(std::min((cw - tw) / iw, ch / ih), 0.0f, 1.0f));
        W = iw + tw;
        H = std::max(ih, th);
        break;
    case kImageAbove:
        // Here the text claims its height first, and the image shrinks into the rest.
        if (iw > 0.0f)
            fit(std::clamp(std::min(cw / iw, (ch - th) / ih), 0.0f, 1.0f));
        W = std::max(iw, tw);
        H = ih + th;
        break;
    case kImageOnly:
        if (iw > 0.0f)
            fit(std::min(std::min(cw / iw, ch / ih), 1.0f));
        W = iw;
        H = ih;
        break;
    case kTextOnly:
        W = tw;
        H = th;
        break;
    default: break;
    }
    // Share of the free space put before the block, across and down, for alignments 0 to 8 in rows
    // of three. Any other value acts as the upper left.
    static const float kFactors[9][2] = { { 0, 0 }, { 0.5f, 0 }, { 1, 0 }, { 0, 0.5f }, { 0.5f, 0.5f }, { 1, 0.5f }, { 0, 1 }, { 0.5f, 1 }, { 1, 1 } };
    const float hx = alignment >= 0 && alignment < 9 ? kFactors[alignment][0] : 0.0f;
    const float vy = alignment >= 0 && alignment < 9 ? kFactors[alignment][1] : 0.0f;
    // Alignment 4 with content of 100 by 20 and a block of 40 by 10 moves it by 30 and 5. A block
    // larger than the content makes the free space negative, so centred content sticks out equally
    // on both sides.
    const float x = std::floor(content.x + (cw - W) * hx + contentOffset.x + 0.5f);
    const float y = std::floor(content.y + (ch - H) * vy + contentOffset.y + 0.5f);
    placement.contentSize = Vector2f(W, H);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0.0f)
            placement.imageRect = Rectf(x, y + (H - ih) * 0.5f, iw, ih);
        // The text begins one pixel past the image; contentSize doesn't include that pixel.
        if (tw > 0.0f)
            placement.textRect = iw > 0.0f ? Rectf(x + iw + 1.0f, y + (H - th) * 0.5f, tw, th) : Rectf(x, y + (H - th) * 0.5f, tw, th);
        break;
    case kImageAbove:
        if (iw > 0.0f)
            placement.imageRect = Rectf(std::floor(x + (W - iw) * 0.5f + 0.5f), y, iw, ih);
        if (tw > 0.0f)
            placement.textRect = Rectf(std::floor(x + (W - tw) * 0.5f + 0.5f), y + ih, tw, th);
        break;
    case kImageOnly:
        if (iw > 0.0f)
            placement.imageRect = Rectf(std::floor(x + (W - iw) * 0.5f + 0.5f), y, iw, ih);
        break;
    case kTextOnly:
        if (tw > 0.0f)
            placement.textRect = Rectf(x, y, tw, th);
        break;
    default: break;
    }
    return placement;
}

// ---- Drawing ----

void GUIStyle::Draw(const Rectf& position, const Utf16Text& text, Texture* image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const Rectf fixed = FixedSize(*this, position);
    // Both edges are floored, rather than the width, so that neighbours still meet. A rect from
    // 0.5 to 10.7 becomes 0 to 10, and one starting at 10.7 starts at 10 as well.
    const float x0 = std::floor(fixed.x), x1 = std::floor(fixed.x + fixed.width);
    const float y0 = std::floor(fixed.y), y1 = std::floor(fixed.y + fixed.height);
    const Rectf rect(x0, y0, x1 - x0, y1 - y0);
    const GUIStyleState& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(rect, state);
    DrawContent(rect, text, image, state);
}

void GUIStyle::DrawWithTextSelection(const Rectf& position, const Utf16Text& text, Texture* image, bool isHover, bool isActive, bool on,
                                     bool hasKeyboardFocus, bool drawSelectionAsComposition, int first, int last, const ColorRGBAf& cursorColor,
                                     const ColorRGBAf& selectionColor) const
{
    const Rectf fixed = FixedSize(*this, position);
    const Rectf rect(std::floor(fixed.x), std::floor(fixed.y), std::floor(fixed.width), std::floor(fixed.height));
    const GUIStyleState& state = SelectState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(rect, state);
    // Drawn between background and content, so the highlight lies over the one and under the text.
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(rect, text, image, first, last, state);
            // Collapsing the range makes DrawSelection draw just the cursor at the end of the
            // composition instead of a highlight over it.
            first = last;
        }
        DrawSelection(rect, text, image, first, last, cursorColor, selectionColor);
    }
    DrawContent(rect, text, image, state);
}

// The overflow enlarges the rect for the background alone; the content is placed from the original
// rect. The border widths go with the texture. The tint leaves out contentColor.
void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& state) const
{
    Texture* background = ResolveTexture(state.background);
    if (background == nullptr)
        return;
    const GUIDrawingState& drawing = GetGUIDrawingState();
    const ColorRGBAf color = HalvedWhenDisabled(drawing.color * drawing.backgroundColor);
    DrawGUITexture(overflow.Add(rect), background, Rectf(0.0f, 0.0f, 1.0f, 1.0f), border.left, border.right, border.top, border.bottom,
                   PackColorRGBA(color), GetGUIClipMaterial());
}

// Measures the text, has PlaceContent lay it out, then draws text and image under a temporary clip
// when needed.
void GUIStyle::DrawContent(const Rectf& rect, const Utf16Text& text, Texture* image, const GUIStyleState& state) const
{
    const Rectf content = padding.Remove(rect);
    TextMeshGenerator2* generator = nullptr;
    float tw = 0.0f, th = 0.0f;
    if (imagePosition != kImageOnly && text.length > 0)
    {
        generator = GetGenerator(rect, text, image);
        if (generator != nullptr)
        {
            tw = generator->GetTextRect().width;
            th = generator->GetTextRect().height;
        }
    }
    const Placement placement = PlaceContent(content, tw, th, image);
    const GUIDrawingState& drawing = GetGUIDrawingState();
    // The state's text colour tints the text only; the image takes just the shared colours.
    const ColorRGBAf textColor = HalvedWhenDisabled(state.textColor * drawing.color * drawing.contentColor);
    const ColorRGBAf imageColor = HalvedWhenDisabled(drawing.color * drawing.contentColor);

    const Rectf previousClip = GetGUIClipRect();
    // The clip changes only when the content is really larger than its room, so content that fits
    // may still be moved out of it by contentOffset.
    const bool clip = clipping != 0 && (placement.contentSize.x > content.width || placement.contentSize.y > content.height);
    // Intersecting with the previous clip keeps a nested control from drawing outside the area
    // around it.
    if (clip)
        SetGUIClipRect(Intersect(Rectf(content.x + contentOffset.x + clipOffset.x, content.y + contentOffset.y + clipOffset.y, content.width,
                                       content.height),
                                 previousClip));
    if (generator != nullptr && placement.textRect.width != 0.0f)
        DrawText(placement.textRect, *generator, textColor);
    if (image != nullptr && placement.imageRect.width != 0.0f)
        DrawGUITexture(placement.imageRect, image, PackColorRGBA(imageColor), GetGUIClipMaterial());
    // The clip is shared state, so it must go back before anything else draws.
    if (clip)
        SetGUIClipRect(previousClip);
}

// Draws the laid-out glyphs through the shared text material. Colour and glyph texture are set on
// every call because the previous text may have used another font or tint.
void GUIStyle::DrawText(const Rectf& textRect, TextMeshGenerator2& generator, const ColorRGBAf& color) const
{
    Quarn::Material* material = GetGUIClipTextMaterial();
    Font* current = GetCurrentFont();
    if (material == nullptr || current == nullptr || gGfxDevice == nullptr)
        return;
    static const FastPropertyName colorName("_Color");
    static const FastPropertyName mainTexName("_MainTex");
    material->SetColor(colorName, color);
    // The font's own texture comes first; the one in its default material is the fallback.
    Texture* glyphs = current->m_Texture.Resolve();
    if (glyphs == nullptr)
    {
        if (Quarn::Material* fontMaterial = current->m_DefaultMaterial.Resolve())
            glyphs = fontMaterial->GetTexture(mainTexName);
    }
    material->SetTexture(mainTexName, glyphs);

    GfxDevice& device = *gGfxDevice;
    // Kept as copies, because the device's matrices are replaced below and must be put back for
    // later drawing.
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    const Vector2f offset = generator.GetTextOffset(textRect);
    // The view scales by 1 / p, so glyph geometry made at p pixels per unit comes out at GUI size:
    // with p = 2 it is halved. The world matrix is set to identity so that it adds nothing to the
    // placement.
    const float p = current->GetPixelScale();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    view.Scale(Vector3f(1.0f / p, 1.0f / p, 1.0f));
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass that yields no channel bindings is skipped.
        if (const ChannelBindings* channels = material->SetPass(pass))
            generator.Render(*channels);
    }
    device.SetViewMatrix(savedView.GetPtr());
    device.SetWorldMatrix(savedWorld.GetPtr());
}

namespace
{
// Selections and underlines draw inside the padded content, clipped to it when
// the style clips; the previous clip comes back when the drawing ends.
struct ContentClip
{
    // The clip is read before it is replaced, and whether to restore it is fixed here, so a later
    // change to the style can't unbalance the destructor.
    ContentClip(const GUIStyle& style, const Rectf& rect)
        : content(style.padding.Remove(rect)), previous(GetGUIClipRect()), restore(style.clipping != 0)
    {
        if (!restore)
            return;
        content = Intersect(content, previous);
        content.x += style.contentOffset.x + style.clipOffset.x;
        content.y += style.contentOffset.y + style.clipOffset.y;
        SetGUIClipRect(content);
    }
    ~ContentClip()
    {
        if (restore)
            SetGUIClipRect(previous);
    }
    // A copy would put the previous clip back a second time, at the wrong moment.
    ContentClip(const ContentClip&) = delete;
    ContentClip& operator=(const ContentClip&) = delete;

    // For a clipping style this is the narrowed and shifted clip rect, not the plain padded rect.
    // The selection and underline take their left and right line edges from it.
    Rectf content;
    Rectf previous;
    bool restore;
};
} // namespace

// Draws a cursor when first equals last, otherwise a highlight of one to three bars. A disabled
// GUI shows neither.
void GUIStyle::DrawSelection(const Rectf& rect, const Utf16Text& text, Texture* image, int first, int last, const ColorRGBAf& cursorColor,
                             const ColorRGBAf& selectionColor) const
{
    const GUIDrawingState& drawing = GetGUIDrawingState();
    if (!drawing.enabled)
        return;
    Font* current = GetCurrentFont();
    const float lineHeight = current != nullptr ? current->GetLineSpacingForSize(fontSize) : 0.0f;
    const ContentClip clip(*this, rect);
    const Rectf& content = clip.content;
    // Takes off the clipOffset that GetCursorPixelPosition added, leaving contentOffset in.
    auto position = [&](int index) {
        const Vector2f p = GetCursorPixelPosition(rect, text, image, index);
        return Vector2f(p.x - clipOffset.x, p.y - clipOffset.y);
    };
    if (first == last)
    {
        Vector2f p = position(first);
        // A cursor at the end of the text that sits right on the edge moves in by one pixel: with
        // a rect from 0 to 100, x = 100 becomes 99 and stays visible.
        if (first == text.length && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawWhiteRect(Rectf(p.x, p.y, 1.0f, lineHeight), cursorColor * drawing.color);
    }
    else
    {
        const ColorRGBAf color = selectionColor * drawing.color;
        // The selection may have been made backwards, so the indexes are put in order first.
        const Vector2f a = position(std::min(first, last));
        const Vector2f b = position(std::max(first, last));
        const float contentRight = content.x + content.width;
        // Equal heights mean both ends are on one line, and a single bar will do.
        if (a.y == b.y)
            DrawWhiteRect(Rectf(a.x, a.y, b.x - a.x + 1.0f, lineHeight), color);
        else
        {
            DrawWhiteRect(Rectf(a.x, a.y, contentRight - a.x, lineHeight), color);
            DrawWhiteRect(Rectf(content.x, a.y + lineHeight, content.width, b.y - a.y - lineHeight), color);
            // A selection ending right at the start of a line would otherwise leave a sliver one
            // pixel wide there.
            if (b.x != content.x)
                DrawWhiteRect(Rectf(content.x, b.y, b.x - content.x + 1.0f, lineHeight), color);
        }
    }
}

// Underlines the range line by line, in the colour of the text. The indexes may come in either
// order.
void GUIStyle::DrawCompositionUnderline(const Rectf& rect, const Utf16Text& text, Texture* image, int first, int last,
                                        const GUIStyleState& state) const
{
    const GUIDrawingState& drawing = GetGUIDrawingState();
    if (!drawing.enabled)
        return;
    const ColorRGBAf color = state.textColor * drawing.color * drawing.contentColor;
    Font* current = GetCurrentFont();
    const float lineHeight = current != nullptr ? current->GetLineSpacingForSize(fontSize) : 0.0f;
    const ContentClip clip(*this, rect);
    const Rectf& content = clip.content;
    // 3% of the line height but at least one pixel: a line of 20 gives 0.6, raised to 1, and a
    // line of 40 gives 1.2.
    const float thickness = std::max(0.03f * lineHeight, 1.0f);
    const Vector2f pa = GetCursorPixelPosition(rect, text, image, std::min(first, last));
    const Vector2f pb = GetCursorPixelPosition(rect, text, image, std::max(first, last));
    const Vector2f a(pa.x - clipOffset.x, pa.y - clipOffset.y);
    const Vector2f b(pb.x - clipOffset.x, pb.y - clipOffset.y);
    float y = a.y;
    float x = a.x;
    const float contentRight = content.x + content.width;
    // Each line before the last is underlined to the right edge, and later ones start at the left
    // edge of the content. The 0.01 keeps a rounding difference in y from adding another line.
    while (y < b.y - 0.01f)
    {
        DrawWhiteRect(Rectf(x, y + 0.95f * lineHeight - thickness, contentRight - x + 1.0f, thickness), color);
        y += std::ceil(lineHeight);
        x = content.x;
    }
    // The last or only line ends at the range's end. The bar's lower edge lies at 95% of the line
    // height: for a line of 20 and a thickness of 1 it covers 18 to 19.
    DrawWhiteRect(Rectf(x, y + 0.95f * lineHeight - thickness, b.x - x + 1.0f, thickness), color);
}

// Draws the cursor alone, one pixel wide and one line high, under whatever clip is already set;
// unlike DrawSelection it sets none of its own.
void GUIStyle::DrawCursor(const Rectf& position, const Utf16Text& text, Texture* image, int index, const ColorRGBAf& cursorColor) const
{
    const GUIDrawingState& drawing = GetGUIDrawingState();
    if (!drawing.enabled)
        return;
    Font* current = GetCurrentFont();
    const float lineHeight = current != nullptr ? current->GetLineSpacingForSize(fontSize) : 0.0f;
    const Vector2f p = GetCursorPixelPosition(position, text, image, index);
    DrawWhiteRect(Rectf(p.x - clipOffset.x, p.y - clipOffset.y, 1.0f, lineHeight), cursorColor * drawing.color);
}
