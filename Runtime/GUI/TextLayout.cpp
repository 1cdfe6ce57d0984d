/*
 * Turns a text into glyph quads in two passes over its UTF-16 units. The first measures:
 * MeasureBlock steps from line to line through MeasureLine, takes the widest line and the line
 * count, and places the block by its anchor. The second, GenerateQuads, moves a pen from the
 * block's upper left corner and writes the quads, measuring a line again only when it has to be
 * aligned. Every unit takes four vertices, even white space, so unit i owns the vertices from 4 *
 * i on, while only glyphs get indices.
 */
#include "Runtime/GUI/TextLayout.h"

#include "Runtime/Filters/Misc/Font.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Rounds to the nearest whole unit with halves going up: 2.5 gives 3 and -2.5 gives -2.
float Snap(float value, bool snap)
{
    return snap ? std::floor(value + 0.5f) : value;
}
} // namespace

void TextLayout::SetFont(Font* font)
{
    m_Font = font;
}

Font* TextLayout::GetFont() const
{
    return m_Font != nullptr ? m_Font : GetDefaultFont();
}

void TextLayout::SetText(const std::string& utf8)
{
    // A failed decode may leave the units it had read before the fault, so they are cleared: a
    // text is laid out whole or not at all.
    if (!Utf8StringToUtf16(utf8, m_Text))
        m_Text.clear();
}

int TextLayout::GetLaidOutLength() const
{
    return static_cast<int>(std::min<size_t>(m_Text.size(), kMaxLaidOutUnits));
}

float TextLayout::NextTabStop(float x) const
{
    // Written as a negation so that a NaN tab size also means no stops; it keeps zero out of the
    // division below.
    if (!(tabSize > 0.0f))
        return x;
    // For stops 40 apart, x 10 gives 40 * (0 + 1) = 40 and x 40 gives 40 * (1 + 1) = 80.
    return tabSize * (std::floor(x / tabSize) + 1.0f);
}

float TextLayout::GetLineHeight() const
{
    Font* font = GetFont();
    return font != nullptr ? lineSpacing * font->GetLineSpacingForSize(fontSize) * characterSize : 0.0f;
}

std::pair<float, int> TextLayout::MeasureLine(int start) const
{
    const int length = GetLaidOutLength();
    // An empty line still steps over its line feed, so a caller that goes on from the returned
    // index makes progress.
    if (start >= length || m_Text[static_cast<size_t>(start)] == '\n')
        return { 0.0f, start + 1 };
    Font* font = GetFont();
    // Past the end, so a loop over the lines stops at once when there is no font.
    if (font == nullptr)
        return { 0.0f, length + 1 };
    // Both in layout units: committed ends at the last glyph, pending is the
    // white space after it, which counts only when another glyph follows.
    float committed = 0.0f;
    float pending = 0.0f;
    int i = start;
    for (; i < length; ++i)
    {
        const int c = m_Text[static_cast<size_t>(i)];
        if (c == '\n')
            break;
        // A space adds to the pending width, but a tab replaces it, since the distance to the stop
        // already holds the spaces before it: with 20 committed, 10 pending and stops every 40,
        // the pen at 30 goes to 40 and pending becomes 20.
        if (c == ' ')
            pending += font->GetAdvance(' ', fontSize, fontStyle) * characterSize;
        else if (c == '\t')
            // Measured as placed: to the next stop after the pen, from the line's start.
            pending = NextTabStop(committed + pending) - committed;
        else
        {
            committed += pending + font->GetAdvance(c, fontSize, fontStyle) * characterSize;
            pending = 0.0f;
        }
    }
    // Skips the line feed, or gives length + 1 at the end of the text. For "ab\n" this is 3, the
    // length itself, so the trailing line feed opens no further line.
    return { committed, i + 1 };
}

TextLayout::Block TextLayout::MeasureBlock(Font& font) const
{
    const int length = GetLaidOutLength();
    // The font learns of all units with their size and style before any advance is read.
    // GenerateQuads depends on this too, and so calls MeasureBlock before it asks for quads.
    font.PrepareCharacters(m_Text.data(), length, fontSize, fontStyle);
    Block block;
    int lines = 0;
    for (int i = 0; i < length;)
    {
        const std::pair<float, int> line = MeasureLine(i);
        block.width = std::max(block.width, line.first);
        i = line.second;
        ++lines;
    }
    block.height = GetLineHeight() * static_cast<float>(lines);
    // The nine anchors count row by row. Anchor 5 is column 2 and row 1: the block's right edge
    // and half its height lie at the origin, so x0 is -width and y0 is height / 2.
    const int column = anchor % 3;
    const int row = anchor / 3;
    block.x0 = column == 1 ? -0.5f * block.width : column == 2 ? -block.width : 0.0f;
    block.y0 = row == 1 ? 0.5f * block.height : row == 2 ? block.height : 0.0f;
    return block;
}

AABB TextLayout::BlockBox(const Block& block, float z)
{
    // y grows upwards and y0 is the top edge, so the block reaches down to y0 - height.
    const Vector3f min(block.x0, block.y0 - block.height, z);
    const Vector3f max(block.x0 + block.width, block.y0, z);
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

AABB TextLayout::GetBounds() const
{
    Font* font = GetFont();
    if (font == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, offsetZ), Vector3f(0.0f, 0.0f, 0.0f));
    return BlockBox(MeasureBlock(*font), offsetZ);
}

void TextLayout::Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box) const
{
    GenerateQuads<false>(vertices, indices, vertexCount, indexCount, box, nullptr);
}

void TextLayout::Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box,
                          ReferencedVertices& referenced) const
{
    // Reset here because GenerateQuads returns before it writes this when there is no font.
    referenced = ReferencedVertices();
    GenerateQuads<true>(vertices, indices, vertexCount, indexCount, box, &referenced);
}

// The flag is a template parameter so that the plain Generate carries no work for the referenced
// bounds; with false the pointer is null and is not touched.
template<bool kFindReferenced>
void TextLayout::GenerateQuads(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box,
                               ReferencedVertices* referenced) const
{
    // Set before the early return, so a caller without a font still reads valid counts of 0.
    vertexCount = 0;
    indexCount = 0;
    Font* font = GetFont();
    if (font == nullptr)
    {
        box = AABB(Vector3f(0.0f, 0.0f, offsetZ), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const Block block = MeasureBlock(*font);
    box = BlockBox(block, offsetZ);

    const bool snap = pixelCorrect && !font->IsGridFont();
    const bool kerning = !font->GetKerningValues().empty();
    const float lineHeight = GetLineHeight();
    const int length = GetLaidOutLength();
    float penX = block.x0;
    float penY = block.y0;
    bool lineStart = true;

    // The referenced bounds, kept apart from the vertices written meanwhile.
    Vector3f low = Vector3f::infinityVec;
    // The bounds start inside out, so the first glyph's corners replace them; without a glyph x
    // and y stay that way.
    Vector3f high = -Vector3f::infinityVec;
#if defined(__SSE2__)
    // x and y side by side: minps and maxps keep the running value unless
    // the corner is strictly beyond it, as the comparisons below do.
    __m128 lowXY = _mm_set1_ps(low.x);
    __m128 highXY = _mm_set1_ps(high.x);
#endif

    // Puts all four vertices of a unit on one point, which keeps the numbering of four per unit
    // without drawing anything.
    auto collapsed = [&](float x, float y) {
        const Vector3f at(Snap(x, snap), Snap(y, snap), offsetZ);
        for (int k = 0; k < 4; ++k)
            vertices[vertexCount + k] = TextVertex { at, Vector2f() };
    };

    for (int i = 0; i < length; ++i)
    {
        const int c = m_Text[static_cast<size_t>(i)];
        // Alignment is applied once per line, at its first unit, whatever that unit is: a line of
        // 20 in a block of 40 starts 10 further right when centred.
        if (lineStart)
        {
            // Left-aligned lines need no width.
            if (alignment == 1)
                penX += (block.width - MeasureLine(i).first) * 0.5f;
            else if (alignment == 2)
                penX += block.width - MeasureLine(i).first;
            lineStart = false;
        }
        if (c == ' ')
        {
            collapsed(penX, penY);
            penX += font->GetAdvance(' ', fontSize, fontStyle) * characterSize;
        }
        else if (c == '\t')
        {
            // Stops count from the block's left edge, not from the origin, so an anchor that
            // shifts the block shifts them too. The empty quad lies at the stop, whereas that of a
            // space lies where the space begins.
            penX = block.x0 + NextTabStop(penX - block.x0);
            collapsed(penX, penY);
        }
        else if (c == '\n')
        {
            penY -= lineHeight;
            // Back to the block's edge only; the next unit, if there is one, adds its line's
            // alignment. The empty quad of a line feed is therefore never aligned.
            penX = block.x0;
            collapsed(penX, penY);
            lineStart = true;
        }
        else
        {
            Rectf vert, uv;
            bool flipped = false;
            font->GetGlyphQuad(c, fontSize, fontStyle, vert, uv, flipped);
            vert.x *= characterSize;
            vert.y *= characterSize;
            vert.width *= characterSize;
            vert.height *= characterSize;
            float kern = 0.0f;
            // Moves the pen and not just this quad, so the rest of the line shifts as well. The
            // pair is looked up by the unit directly before, which at the start of a later line is
            // the line feed.
            if (kerning && i > 0 && FindKerningValue(*font, m_Text[static_cast<size_t>(i - 1)], static_cast<UInt16>(c), kern))
                penX += characterSize * kern;

            const float left = penX + vert.x;
            const float right = left + vert.width;
            const float top = penY + vert.y;
            const float bottom = top + vert.height;
            // In the order of the vertices below: top left, top right, bottom right, bottom left.
            Vector2f uvs[4] = {
                Vector2f(uv.x, uv.y + uv.height),
                Vector2f(uv.x + uv.width, uv.y + uv.height),
                Vector2f(uv.x + uv.width, uv.y),
                Vector2f(uv.x, uv.y),
            };
            // Exchanging two opposite corners mirrors the texture rectangle over the diagonal
            // through the other two.
            if (flipped)
                std::swap(uvs[0], uvs[2]);
            const float x0 = Snap(left, snap), x1 = Snap(right, snap);
            const float y0 = Snap(top, snap), y1 = Snap(bottom, snap);
            TextVertex* v = vertices + vertexCount;
            v[0] = TextVertex { Vector3f(x0, y0, offsetZ), uvs[0] };
            v[1] = TextVertex { Vector3f(x1, y0, offsetZ), uvs[1] };
            v[2] = TextVertex { Vector3f(x1, y1, offsetZ), uvs[2] };
            v[3] = TextVertex { Vector3f(x0, y1, offsetZ), uvs[3] };

            // Fits in 16 bits because GetLaidOutLength stops at 16384 units: the last base is
            // 65532 and its fourth corner 65535.
            const UInt16 m = static_cast<UInt16>(vertexCount);
            // Two triangles that share the diagonal from corner 0 to corner 2.
            const UInt16 quad[6] = { static_cast<UInt16>(m + 1), static_cast<UInt16>(m + 2), m, static_cast<UInt16>(m + 2), static_cast<UInt16>(m + 3), m };
            std::copy(quad, quad + 6, indices + indexCount);
            if constexpr (kFindReferenced)
            {
                // Compared in the order a walk of the indices meets the
                // corners (1, 2, 0, 3: right before left, top before bottom):
                // a NaN leaves a bound as it was and of equal values (0 and
                // -0) the first met stays.
#if defined(__SSE2__)
                const __m128 rightTop = _mm_unpacklo_ps(_mm_set_ss(x1), _mm_set_ss(y0));
                const __m128 leftBottom = _mm_unpacklo_ps(_mm_set_ss(x0), _mm_set_ss(y1));
                // The operand order matters: for a NaN or for equal values these instructions
                // return their second operand, which must be the running value.
                lowXY = _mm_min_ps(leftBottom, _mm_min_ps(rightTop, lowXY));
                highXY = _mm_max_ps(leftBottom, _mm_max_ps(rightTop, highXY));
#else
                low.x = x1 < low.x ? x1 : low.x;
                low.x = x0 < low.x ? x0 : low.x;
                high.x = x1 > high.x ? x1 : high.x;
                high.x = x0 > high.x ? x0 : high.x;
                low.y = y0 < low.y ? y0 : low.y;
                low.y = y1 < low.y ? y1 : low.y;
                high.y = y0 > high.y ? y0 : high.y;
                high.y = y1 > high.y ? y1 : high.y;
#endif
            }
            indexCount += 6;

            penX += font->GetAdvance(c, fontSize, fontStyle) * characterSize;
            // Rounding the pen after each glyph lets the next one start on a whole unit: an
            // advance of 2.6 puts it at 3, and the remainder is not carried on.
            penX = Snap(penX, snap);
        }
        vertexCount += 4;
    }
    if constexpr (kFindReferenced)
    {
#if defined(__SSE2__)
        // Only the first two lanes hold x and y; the upper two are filler and are not read.
        alignas(16) float lows[4];
        alignas(16) float highs[4];
        _mm_store_ps(lows, lowXY);
        _mm_store_ps(highs, highXY);
        low.x = lows[0];
        low.y = lows[1];
        high.x = highs[0];
        high.y = highs[1];
#endif
        // Every referenced corner lies in the text's plane.
        if (indexCount > 0 && !std::isnan(offsetZ))
            low.z = high.z = offsetZ;
        // Each unit takes the next four vertices: the first glyph's first
        // (its third index) is the lowest referenced, the last glyph's fourth
        // (its fifth index) the highest.
        referenced->lowest = indexCount > 0 ? indices[2] : 0;
        // For "ab\n" this is 7, although twelve vertices were written: the line feed's four are
        // not referenced.
        referenced->highest = indexCount > 0 ? indices[indexCount - 2] : 0;
        referenced->bounds = MinMaxAABB(low, high);
    }
}
