/*
 * Lays out a text once as one quad per unit plus a pen position per unit, and keeps the result for
 * later requests. Get hashes the request, walks the matching index list and, on a miss, fills in a
 * new entry's key fields before Generate reads them. Drawing, measuring and cursor queries then
 * only read what Generate stored. The cache list owns the entries while the index holds bare
 * pointers to them, so whatever removes an entry must drop it from both. A returned pointer can
 * die at the next call that notices a glyph reset, purges or clears.
 */
#include "Runtime/GUI/TextMeshGenerator2.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
// The source the cache's messages name.
const char* const kTextCacheSource = "Runtime/GUI/TextMeshGenerator2";
// The entries in creation order, which the purge keeps. Never destroyed: an
// entry left at exit must not delete its mesh after the object map is gone
// (the engine's clean-up clears the cache while objects still exist).
std::vector<std::unique_ptr<TextMeshGenerator2>>& GeneratorCache()
{
    static auto* s_Cache = new std::vector<std::unique_ptr<TextMeshGenerator2>>();
    return *s_Cache;
}

// The entries by the hash of their key without the anchor (a request for any
// anchor must find them all), each list in creation order: a lookup among
// hundreds of texts costs one hash of the request instead of a walk.
std::unordered_map<UInt64, std::vector<TextMeshGenerator2*>>& Index()
{
    static auto* s_Index = new std::unordered_map<UInt64, std::vector<TextMeshGenerator2*>>();
    return *s_Index;
}

// Mixes one 32-bit value at a time, with floats taken by their bit pattern. Different keys may
// still share a hash, so Get compares the full key of each entry in the list before it accepts
// one.
UInt64 HashKey(const Utf16Text& text, int fontID, float wrapWidth, float tabSize, int fontSize, int fontStyle)
{
    UInt64 hash = 14695981039346656037ull;
    auto mix = [&hash](UInt32 value) {
        hash = (hash ^ value) * 1099511628211ull;
    };
    UInt32 bits;
    mix(static_cast<UInt32>(fontID));
    std::memcpy(&bits, &wrapWidth, 4);
    mix(bits);
    std::memcpy(&bits, &tabSize, 4);
    mix(bits);
    mix(static_cast<UInt32>(fontSize));
    mix(static_cast<UInt32>(fontStyle));
    mix(static_cast<UInt32>(text.length));
    for (int i = 0; i < text.length; ++i)
        mix(text.chars[i]);
    return hash;
}

// Without a time manager the frame stays 0, so entries stamped under that condition do not age
// against each other.
int CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float Round(float value)
{
    return std::floor(value + 0.5f);
}

// The entries' texture coordinates are stale once a dynamic font's glyphs
// were reset since they were laid out (Font::GetGlyphResetCount): every
// entry goes before the cache is read.
void ForgetEntriesIfGlyphsWereReset()
{
    static UInt64 s_SeenResets = 0;
    const UInt64 resets = Font::GetGlyphResetCount();
    if (resets == s_SeenResets)
        return;
    // The count is stored before clearing, so a cache request reached while meshes are being
    // deleted does not start a second clear.
    s_SeenResets = resets;
    TextMeshGenerator2::Clear();
}
} // namespace

TextMeshGenerator2* TextMeshGenerator2::Get(const Utf16Text& text, Font* font, int anchor, float wrapWidth, float tabSize, int fontSize, int fontStyle)
{
    // This must come before the lookup, or a hit could return an entry whose texture coordinates
    // are stale.
    ForgetEntriesIfGlyphsWereReset();
    if (font == nullptr)
        font = GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    bool overridden = false;
    if (!font->IsDynamic())
    {
        // A font that is not dynamic has its size and style zeroed before hashing, so requests
        // that differ only in these share one entry. The flag remembers that something was
        // dropped; it is read only after a miss, so hits on the shared entry do not repeat the
        // warning.
        overridden = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    const int fontID = font->GetInstanceID();
    const UInt64 hash = HashKey(text, fontID, wrapWidth, tabSize, fontSize, fontStyle);
    auto bucket = Index().find(hash);
    if (bucket != Index().end())
    {
        // With kAnyAnchor the first match in creation order wins, so the caller may receive an
        // entry aligned to any column and should ask GetAnchor rather than assume 0.
        for (TextMeshGenerator2* entry : bucket->second)
        {
            if (entry->m_FontInstanceID == fontID && (anchor == kAnyAnchor || entry->m_Anchor == anchor)
                && entry->m_WrapWidth == wrapWidth && entry->m_TabSize == tabSize
                && entry->m_FontSize == fontSize && entry->m_FontStyle == fontStyle
                && Utf16Text::Equals(entry->m_Text, text))
            {
                entry->m_LastUsedFrame = CurrentFrame();
                return entry;
            }
        }
    }
    if (overridden)
        LogDebugMessage("Font size and style overrides are only supported for dynamic fonts.", 0, kTextCacheSource, __LINE__, kScriptingWarning);

    std::unique_ptr<TextMeshGenerator2> entry(new TextMeshGenerator2());
    entry->m_WrapWidth = wrapWidth;
    entry->m_Anchor = anchor == kAnyAnchor ? 0 : anchor;
    entry->m_TabSize = tabSize;
    entry->m_FontInstanceID = fontID;
    entry->m_FontSize = fontSize;
    entry->m_FontStyle = fontStyle;
    // The request may be a view of a managed string that is valid only during the call, so the
    // entry keeps its own copy for later comparisons.
    entry->m_Text = Utf16Text::Copy(text);
    entry->m_KeyHash = hash;
    entry->Generate();
    // The bare pointer stays good when the owner moves into the cache list and when that list
    // grows, because only the unique_ptr moves, not the entry.
    Index()[hash].push_back(entry.get());
    GeneratorCache().push_back(std::move(entry));
    return GeneratorCache().back().get();
}

void TextMeshGenerator2::Clear()
{
    // Deleting meshes can reach code that asks the cache again; empty it first.
    std::vector<std::unique_ptr<TextMeshGenerator2>> entries;
    entries.swap(GeneratorCache());
    // The index is emptied while the entries are still alive; they are destroyed when the local
    // list goes out of scope, after both shared containers are already empty.
    Index().clear();
}

void TextMeshGenerator2::PurgeUnused()
{
    ForgetEntriesIfGlyphsWereReset();
    const int frame = CurrentFrame();
    std::vector<std::unique_ptr<TextMeshGenerator2>>& cache = GeneratorCache();
    // Walking from the back means an erase shifts only entries that were already visited.
    for (size_t i = cache.size(); i-- > 0;)
    {
        // An entry last used in frame 10 is kept through frame 15, where the difference is 5, and
        // goes in frame 16.
        if (frame - cache[i]->m_LastUsedFrame <= 5)
            continue;
        // The index pointer has to go first, since erasing from the cache list destroys the entry
        // and its mesh. Removing keeps the creation order of the others, and an emptied list is
        // dropped so that old hashes do not pile up.
        auto bucket = Index().find(cache[i]->m_KeyHash);
        if (bucket != Index().end())
        {
            std::vector<TextMeshGenerator2*>& entries = bucket->second;
            entries.erase(std::remove(entries.begin(), entries.end(), cache[i].get()), entries.end());
            if (entries.empty())
                Index().erase(bucket);
        }
        cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

size_t TextMeshGenerator2::GetCacheSize()
{
    ForgetEntriesIfGlyphsWereReset();
    return GeneratorCache().size();
}

TextMeshGenerator2::~TextMeshGenerator2()
{
    DeleteObjectLowLevel(Object::IDToPointer(m_MeshInstanceID));
}

Mesh* TextMeshGenerator2::GetMesh() const
{
    return static_cast<Mesh*>(Object::IDToPointer(m_MeshInstanceID));
}

Font* TextMeshGenerator2::GetFont() const
{
    // The font is held by instance ID and looked up on each call. If the ID no longer leads to a
    // Font, the default font takes over, though the key keeps the old ID.
    Font* font = dynamic_cast<Font*>(Object::IDToPointer(m_FontInstanceID));
    return font != nullptr ? font : GetDefaultFont();
}

// Makes one pass with a pen that starts at (0, 0). Each glyph is written where the pen stands; if
// it crosses the wrap width, the word it belongs to is moved down to a new line. Lines are laid
// out from x 0 and shifted for the anchor's column once their width is known. Without a mesh the
// vertices go to scratch arrays, so size and cursor positions are still computed.
void TextMeshGenerator2::Generate()
{
    Font* font = GetFont();
    if (font == nullptr)
        return;
    font->PrepareCharacters(m_Text.chars, m_Text.length, m_FontSize, m_FontStyle);

    int n = m_Text.length;
    // Each unit takes four vertices and one more slot serves the end of the text. 16382 units need
    // 65532 vertices, which passes; 16383 would need 65536 and is cut.
    if (4 * (n + 1) > 65535)
        n = kMaxLaidOutUnits;
    const size_t slots = static_cast<size_t>(n) + 1;

    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    std::vector<Vector3f> scratchPositions;
    std::vector<Vector2f> scratchUV;
    if (mesh != nullptr)
    {
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        mesh->SetHideFlags(kHideFlagsHideAndDontSave);
        m_MeshInstanceID = mesh->GetInstanceID();
    }
    std::vector<Vector3f>& positions = mesh != nullptr ? mesh->GetVertices() : scratchPositions;
    std::vector<Vector2f>& uvs = mesh != nullptr ? mesh->GetUv() : scratchUV;
    positions.assign(4 * slots, Vector3f(0.0f, 0.0f, 0.0f));
    uvs.assign(4 * slots, Vector2f());
    m_CursorPositions.assign(slots, Vector2f());

    // Short texts keep their indices on the stack.
    std::array<UInt16, 999> stackIndices;
    std::vector<UInt16> heapIndices;
    UInt16* indices = stackIndices.data();
    // Six indices per unit let 166 units (996 indices) fit on the stack; 167 units need 1002 and
    // go to the heap.
    if (6 * static_cast<size_t>(n) > stackIndices.size())
    {
        heapIndices.resize(6 * static_cast<size_t>(n));
        indices = heapIndices.data();
    }
    int indexCount = 0;

    const float lineHeight = Round(font->GetLineSpacingForSize(m_FontSize));
    const bool wrap = m_WrapWidth != 0.0f;
    Vector2f pen(0.0f, 0.0f);
    // Width of the line up to its last glyph or tab. Spaces wait in pendingWhiteSpace and are
    // added only when a glyph follows, so trailing spaces do not affect alignment or the measured
    // width.
    float lineWidth = 0.0f;
    float maxWidth = 0.0f;
    float pendingWhiteSpace = 0.0f;
    float wordWidth = 0.0f;
    int lineStart = 0;
    // The current word starts at unit wordStart with the pen at wordX; whiteSpaceStartX is where
    // the white space before it began. A wrap needs all three to split the line.
    int wordStart = 0;
    float whiteSpaceStartX = 0.0f;
    float wordX = 0.0f;

    // Puts all four vertices of a slot on the pen. White space gets no triangles but keeps its
    // slot, so unit i owns vertices 4i to 4i+3.
    auto collapse = [&](int slot) {
        for (int k = 0; k < 4; ++k)
            positions[static_cast<size_t>(4 * slot + k)] = Vector3f(pen.x, pen.y, 0.0f);
    };
    // The alignment and offsets below need the positions in place first.
    auto alignLine = [&](float width, int first, int count) {
        const int column = m_Anchor % 3;
        const float dx = column == 2 ? -width : column == 1 ? std::floor(0.5f - 0.5f * width) : 0.0f;
        if (dx != 0.0f)
        {
            for (int s = first; s < first + count; ++s)
            {
                for (int k = 0; k < 4; ++k)
                    positions[static_cast<size_t>(4 * s + k)].x += dx;
                m_CursorPositions[static_cast<size_t>(s)].x += dx;
            }
        }
    };
    auto offsetGlyphs = [&](float dx, float dy, int first, int count) {
        for (int s = first; s < first + count; ++s)
        {
            for (int k = 0; k < 4; ++k)
            {
                positions[static_cast<size_t>(4 * s + k)].x += dx;
                positions[static_cast<size_t>(4 * s + k)].y += dy;
            }
            m_CursorPositions[static_cast<size_t>(s)].x += dx;
            m_CursorPositions[static_cast<size_t>(s)].y += dy;
        }
    };

    for (int i = 0; i <= n; ++i)
    {
        m_CursorPositions[static_cast<size_t>(i)] = pen;
        // The end of the text is treated as a line feed, which aligns and measures the last line
        // too. An empty text therefore comes out one line high.
        const int c = i == n ? '\n' : m_Text.chars[i];
        if (c == '\n')
        {
            // The slot is collapsed before the pen moves down, so the line feed stays at the end
            // of the line it closes and is aligned with it.
            collapse(i);
            pen.y += lineHeight;
            alignLine(lineWidth, lineStart, i + 1 - lineStart);
            pen.x = 0.0f;
            pendingWhiteSpace = 0.0f;
            maxWidth = std::max(maxWidth, lineWidth);
            lineWidth = 0.0f;
            lineStart = wordStart = i + 1;
        }
        else if (c == ' ')
        {
            wordWidth = 0.0f;
            collapse(i);
            if (pendingWhiteSpace == 0.0f)
                whiteSpaceStartX = pen.x;
            const float advance = font->GetAdvance(' ', m_FontSize, m_FontStyle);
            pen.x += advance;
            pendingWhiteSpace += advance;
            wordX = pen.x;
            wordStart = i + 1;
        }
        else if (c == '\t')
        {
            if (pendingWhiteSpace == 0.0f)
                whiteSpaceStartX = pen.x;
            // Without tab stops a tab does not move the pen.
            const float stop = m_TabSize > 0.0f ? (std::floor(pen.x / m_TabSize) + 1.0f) * m_TabSize : pen.x;
            // A tab that would pass the wrap width ends the line instead. With wrap 100, tab size
            // 40 and the pen at 90, the stop would be 120, so the next line starts with the pen at
            // 40.
            if (wrap && stop > m_WrapWidth)
            {
                alignLine(lineWidth, lineStart, i - lineStart);
                maxWidth = std::max(maxWidth, lineWidth);
                pen.x = m_TabSize;
                pen.y += lineHeight;
                lineWidth = m_TabSize;
                collapse(i);
                wordStart = lineStart = i + 1;
                pendingWhiteSpace = 0.0f;
            }
            else
            {
                pen.x = stop;
                pendingWhiteSpace = 0.0f;
                wordWidth = 0.0f;
                lineWidth = pen.x;
                collapse(i);
                wordX = pen.x;
                wordStart = i + 1;
            }
        }
        else
        {
            Rectf vert, uv;
            bool flipped = false;
            font->GetGlyphQuad(c, m_FontSize, m_FontStyle, vert, uv, flipped);
            const float advance = Round(font->GetAdvance(c, m_FontSize, m_FontStyle));
            vert = Rectf(Round(vert.x), Round(vert.y), Round(vert.width), Round(vert.height));
            float kern = 0.0f;
            if (i > 0 && FindKerningValue(*font, m_Text.chars[i - 1], static_cast<UInt16>(c), kern))
                pen.x += kern;

            const size_t b = 4 * static_cast<size_t>(i);
            // The glyph rectangle's y runs opposite to the layout's downward y, hence the
            // subtractions from the pen.
            positions[b + 0] = Vector3f(pen.x + vert.x, pen.y - vert.y, 0.0f);
            positions[b + 1] = Vector3f(pen.x + vert.x + vert.width, pen.y - vert.y, 0.0f);
            positions[b + 2] = Vector3f(pen.x + vert.x + vert.width, pen.y - (vert.y + vert.height), 0.0f);
            positions[b + 3] = Vector3f(pen.x + vert.x, pen.y - (vert.y + vert.height), 0.0f);
            uvs[b + 0] = Vector2f(uv.x, uv.y + uv.height);
            uvs[b + 1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
            uvs[b + 2] = Vector2f(uv.x + uv.width, uv.y);
            uvs[b + 3] = Vector2f(uv.x, uv.y);
            // Swapping two opposite corners exchanges the texture's axes across the quad, for a
            // glyph that the font reports as flipped.
            if (flipped)
                std::swap(uvs[b + 0], uvs[b + 2]);
            // The cast cannot lose bits: the limit on n keeps the largest vertex number below
            // 65536.
            const UInt16 m = static_cast<UInt16>(b);
            const UInt16 quad[6] = { static_cast<UInt16>(m + 1), static_cast<UInt16>(m + 2), m, static_cast<UInt16>(m + 2), static_cast<UInt16>(m + 3), m };
            std::copy(quad, quad + 6, indices + indexCount);
            indexCount += 6;

            // Example with wrap 50, glyphs 10 wide and a space of 5, for "aaa bbb": the second b
            // starts at 45 and would end at 55. The first line closes with width 30, both b quads
            // move left by 35 and down one line, and the pen continues from 10.
            if (wrap && pen.x + advance > m_WrapWidth)
            {
                // A line of one word breaks before this glyph.
                if (wordStart == lineStart)
                {
                    // This also replaces the word width and start positions that a line feed or a
                    // wrapped tab leaves over from the line before.
                    wordStart = i;
                    wordWidth = 0.0f;
                    whiteSpaceStartX = wordX = pen.x;
                }
                alignLine(whiteSpaceStartX, lineStart, wordStart - lineStart);
                offsetGlyphs(-wordX, lineHeight, wordStart, i + 1 - wordStart);
                pen.y += lineHeight;
                pen.x -= wordX;
                wordX = 0.0f;
                // The finished line ends where its trailing white space starts.
                maxWidth = std::max(maxWidth, whiteSpaceStartX);
                // The word carried down is now all the new line holds; this glyph's own advance is
                // added below.
                lineWidth = wordWidth;
                lineStart = wordStart;
                pendingWhiteSpace = 0.0f;
            }
            pen.x += advance;
            lineWidth += pendingWhiteSpace + advance;
            wordWidth += advance;
            pendingWhiteSpace = 0.0f;
        }
    }

    const float width = Round(maxWidth);
    const int column = m_Anchor % 3;
    const float x = column == 1 ? -std::floor(0.5f + maxWidth * 0.5f) : column == 2 ? -width : 0.0f;
    // The column is already part of the vertices, but the row is not: the block starts at y 0, its
    // height is the line count times the line height, and GetTextOffset applies the vertical
    // alignment.
    m_TextRect = Rectf(x, 0.0f, width, pen.y);

    if (mesh != nullptr)
    {
        mesh->SetIndices(indices, static_cast<size_t>(indexCount), 0, Mesh::kIndicesUInt16);
        mesh->SetChannelsDirty(true, false);
    }
}

void TextMeshGenerator2::Render(const ChannelBindings& channels)
{
    if (Mesh* mesh = GetMesh())
        DrawUtil::DrawMesh(channels, *mesh, 0);
    // The stamp lets a caller that holds an entry and only draws it keep it from the purge.
    m_LastUsedFrame = CurrentFrame();
}

Vector2f TextMeshGenerator2::GetTextOffset(const Rectf& rect) const
{
    // An anchor is row times 3 plus column. For anchor 4, a rect at (10, 20) sized 100 by 50 and a
    // text 20 high, the origin is (60, 35). Text taller than the rect starts above it in the
    // middle and lower rows.
    const int column = m_Anchor % 3;
    const int row = m_Anchor / 3;
    float x;
    if (column == 0)
        x = std::floor(rect.x + 0.5f);
    else if (column == 2)
        x = std::floor(rect.x + rect.width + 0.5f);
    else if (m_Anchor == 7)
        x = std::floor(0.5f + (rect.x + (rect.x + rect.width)) * 0.5f);
    else
        x = std::floor(rect.x + rect.width * 0.5f + 0.5f);
    const float th = m_TextRect.height;
    float y;
    if (row == 0)
        y = std::floor(rect.y + 0.5f);
    else if (row == 1)
        y = std::floor(0.5f + (rect.y + (rect.y + rect.height) - th) * 0.5f);
    else
        y = std::floor(rect.y + rect.height - th + 0.5f);
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator2::GetCursorPosition(const Rectf& rect, int index) const
{
    // The list is empty only if Generate found no font; otherwise it has one position more than
    // the laid-out units, the last one being the end of the text.
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    index = std::clamp(index, 0, static_cast<int>(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f& p = m_CursorPositions[static_cast<size_t>(index)];
    return Vector2f(p.x + offset.x, p.y + offset.y);
}

// Binary search over the cursor positions, which relies on their reading order: rows go down, and
// x grows within a row. The row is decided first, then the halfway points to the neighbours.
int TextMeshGenerator2::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    if (m_CursorPositions.empty())
        return 0;
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f local(point.x - offset.x, point.y - offset.y);
    Font* font = GetFont();
    // This has to be the same rounded height that Generate steps by, or points near a row's edge
    // would be given to the wrong row.
    const float h = font != nullptr ? Round(font->GetLineSpacingForSize(m_FontSize)) : 0.0f;
    const int last = static_cast<int>(m_CursorPositions.size()) - 1;
    int lo = 0;
    int hi = last;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& p = m_CursorPositions[static_cast<size_t>(mid)];
        int side;
        if (local.y - h >= p.y)
            side = -1;
        else if (local.y < p.y)
            side = 1;
        else
        {
            const Vector2f& r = m_CursorPositions[static_cast<size_t>(mid == last ? mid : mid + 1)];
            // A neighbour on another row is replaced by a far-off x, so a point beyond a line's
            // end still picks that line's last position. With positions at 0, 10 and 20 in one
            // row, a point at 14 lies between 5 and 15 and gives the middle one.
            const float rightLimit = r.y == p.y ? r.x : 10000.0f;
            const Vector2f& q = m_CursorPositions[static_cast<size_t>(mid == 0 ? 0 : mid - 1)];
            const float leftLimit = q.y == p.y ? q.x : -10000.0f;
            if ((rightLimit + p.x) / 2.0f < local.x)
                side = -1;
            else
                side = local.x >= (leftLimit + p.x) / 2.0f ? 0 : 1;
        }
        if (side == 0)
            return mid;
        if (side < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // With no direct hit, hi is the last position ordered before the point: a point above the text
    // leaves -1, raised to 0, and one below it leaves the last index.
    return std::max(hi, 0);
}
