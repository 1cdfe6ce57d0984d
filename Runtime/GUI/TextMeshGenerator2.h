#pragma once

// The process-wide cache of laid-out GUI texts. The immediate-mode GUI draws
// and measures the same texts every frame: the first request for a (text,
// font, anchor, wrap width, tab size, font size, font style) lays the text out
// into a mesh with a cursor position per unit, later requests reuse it, and an
// entry neither looked up nor drawn for six frames is deleted. Pixels, x right,
// y down, the block's origin at its anchor point. Main thread.

#include "Runtime/GUI/Utf16Text.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <memory>
#include <vector>

class ChannelBindings;
class Font;
class Mesh;

class TextMeshGenerator2
{
public:
    // Anchor value that matches an entry of any anchor (and makes anchor 0).
    static constexpr int kAnyAnchor = 9;
    // Units past this many are not laid out (the vertex indices are 16-bit).
    static constexpr int kMaxLaidOutUnits = 16382;

    // The entry for the request, made on a miss. Null font: the built-in
    // default font. The result lives until the next purge or clear; null only
    // when there is no font at all.
    static TextMeshGenerator2* Get(const Utf16Text& text, Font* font, int anchor, float wrapWidth, float tabSize, int fontSize, int fontStyle);
    // Deletes every entry: after a level load, at clean-up; the cache's next
    // use does it after a dynamic font's glyphs were reset.
    static void Clear();
    // Deletes the entries unused for more than five frames; once per frame, by
    // the player loop, before input.
    static void PurgeUnused();
    static size_t GetCacheSize();

    ~TextMeshGenerator2();

    // Draws the text with the shader pass the caller has set, and marks the
    // entry used this frame.
    void Render(const ChannelBindings& channels);
    // Where the text's origin falls inside rect.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // The pen position before unit index (clamped), inside rect.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The unit index nearest to point inside rect.
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

    // The laid-out block relative to its origin; width and height are the text's size.
    const Rectf& GetTextRect() const { return m_TextRect; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    // Null when no mesh could be made.
    Mesh* GetMesh() const;
    int GetAnchor() const { return m_Anchor; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    TextMeshGenerator2() = default;
    Font* GetFont() const;
    void Generate();

    float m_WrapWidth = 0.0f;
    int m_Anchor = 0;
    float m_TabSize = 0.0f;
    int m_FontInstanceID = 0;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    Rectf m_TextRect;
    Utf16Text m_Text;
    int m_MeshInstanceID = 0;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
    UInt64 m_KeyHash = 0;
};
