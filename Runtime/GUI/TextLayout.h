#pragma once

// Lays one text out into glyph quads for text meshes and GUI texts: lines
// split at line feeds (no word wrap), aligned within the widest line, the
// block placed around its origin by one of nine anchors, tabs to fixed stops,
// kerning pairs and optional snapping to whole units. Layout units, x right,
// y up, origin at the anchor point. Filled, used and dropped within one call;
// the caller owns the buffers. Main thread.

#include "Runtime/GUI/Utf16Text.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/GrowableArray.h"

#include <string>
#include <utility>

class Font;

// One output vertex, 20 bytes: position then texture coordinates.
struct TextVertex
{
    Vector3f position;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 20, "text vertices are packed");

class TextLayout
{
public:
    // Units past this many are not laid out: their vertices would need indices
    // beyond 16 bits.
    static constexpr int kMaxLaidOutUnits = 65536 / 4;

    float offsetZ = 0.0f;
    SInt16 alignment = 0;     // 0 left, 1 centre, 2 right
    SInt16 anchor = 0;        // 0 upper left ... 8 lower right
    float characterSize = 1.0f;
    float lineSpacing = 0.0f; // multiplier of the font's line spacing
    float tabSize = 0.0f;     // layout units between tab stops
    bool pixelCorrect = false;
    int fontSize = 0;
    int fontStyle = 0;

    // Null stands for the built-in default font.
    void SetFont(Font* font);
    // The font, or the built-in default font; null only when neither exists.
    Font* GetFont() const;
    // Ill-formed UTF-8 leaves the text empty.
    void SetText(const std::string& utf8);
    GrowableArray<UInt16>& GetText() { return m_Text; }
    int GetCharacter(int index) const { return m_Text[static_cast<size_t>(index)]; }
    // The number of units laid out.
    int GetLaidOutLength() const;

    // The first tab stop strictly after x; x itself without tab stops.
    float NextTabStop(float x) const;
    float GetLineHeight() const;
    // (width without trailing white space and kerning, index after the line).
    std::pair<float, int> MeasureLine(int start) const;
    AABB GetBounds() const;
    // The vertices the generated indices reference: the glyph quads, not the
    // collapsed quads of white space and line feeds. Meaningful only when the
    // index count is not 0.
    struct ReferencedVertices
    {
        UInt32 lowest = 0;
        UInt32 highest = 0;
        MinMaxAABB bounds;
    };

    // Fills up to 4 vertices and 6 indices per unit; the box gets the block's bounds.
    void Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box) const;
    // The same, and what the indices reference, found from the quads as they
    // are placed rather than by a walk of the indices afterwards.
    void Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box,
                  ReferencedVertices& referenced) const;

private:
    struct Block
    {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };
    Block MeasureBlock(Font& font) const;
    static AABB BlockBox(const Block& block, float z);
    template<bool kFindReferenced>
    void GenerateQuads(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box,
                       ReferencedVertices* referenced) const;

    Font* m_Font = nullptr;
    GrowableArray<UInt16> m_Text;
};
