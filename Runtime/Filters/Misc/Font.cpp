/*
 * Turns a font's stored fields into character lookups and answers what a text layout asks:
 * advance, quad, texture rectangle, line spacing and pixel scale. Awake builds the lookups and the
 * queries only read them, so a change to the stored glyphs or per-character factors shows once
 * they are built again. For advances and quads a character first goes through CharacterToIndex; a
 * grid font then computes its cell, while a list font looks in a 256-entry table or a sorted list.
 * Two static counters let holders of font pointers or laid-out text notice that these went stale.
 */
#include "Runtime/Filters/Misc/Font.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// The source every font message names.
const char* const kFontSource = "Runtime/Filters/Misc/Font";
const char* const kSizeAndStyleMessage = "Font size and style overrides are only supported for dynamic fonts.";

// The one order of m_GlyphList: index, then size, then style. Insertion and search must both use
// it, or the binary search misses glyphs. Indices compare as unsigned, so negative ones sort
// behind all others.
bool GlyphKeyLess(const CharacterInfo& a, unsigned index, int size, int style)
{
    if (static_cast<unsigned>(a.index) != index)
        return static_cast<unsigned>(a.index) < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}

int ToAsciiCase(int character, bool upper)
{
    // Only the low 8 bits survive, read as signed: 0x161 becomes 0x61 ('a'), while 0xE9 becomes
    // -23. Letters outside ASCII are therefore never converted to another case.
    const int c = static_cast<signed char>(character & 0xFF);
    if (upper && c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    if (!upper && c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    return c;
}
} // namespace

std::atomic<UInt64> Font::s_DestroyedCount { 0 };
UInt64 Font::s_GlyphResetCount = 0;

namespace
{
// Never destroyed: a text mesh left at exit unlinks its node after the
// statics are gone.
List<FontTextListener>& TextListeners()
{
    static auto* s_Listeners = new List<FontTextListener>();
    return *s_Listeners;
}
} // namespace

Font::Font(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

Font::~Font()
{
    s_DestroyedCount.fetch_add(1, std::memory_order_relaxed);
}

void Font::SetDefaults()
{
    m_AsciiStartOffset = 0;
    m_FontCountX = 16;
    m_FontCountY = 16;
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_ConvertCase = 0;
}

void Font::Awake(int mode)
{
    Super::Awake(mode);
    m_PerCharacterKerningMap.clear();
    // The keys move into the index space of CharacterToIndex: with a start offset of 32, a stored
    // 'i' (105) is kept as 73. GetAdvance searches this map by binary search, so it must be
    // sorted.
    for (const auto& pair : m_PerCharacterKerning)
        m_PerCharacterKerningMap.emplace_back(pair.first - m_AsciiStartOffset, pair.second);
    // A stable sort keeps the first of repeated keys in front, where unique keeps it.
    std::stable_sort(m_PerCharacterKerningMap.begin(), m_PerCharacterKerningMap.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    m_PerCharacterKerningMap.erase(std::unique(m_PerCharacterKerningMap.begin(), m_PerCharacterKerningMap.end(),
        [](const auto& a, const auto& b) { return a.first == b.first; }), m_PerCharacterKerningMap.end());

    // Must come before the text meshes are told, since they lay their text out with these lookups.
    BuildCharacterCache();

    if ((mode & kAwakeLoadedFromFile) == 0)
        RebuildAllTextMeshes();

    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            LogDebugMessage("Font does not contain font names!", 0, kFontSource, __LINE__, kError);
            m_FontNames.push_back("Arial");
        }
        LogDebugMessage("Dynamic Font Rendering is not supported on this platform!", 0, kFontSource, __LINE__, kError);
        ClearDynamicTexture();
    }
}

void Font::BuildCharacterCache()
{
    for (CharacterInfo& entry : m_CodeTable)
        entry = CharacterInfo();
    m_GlyphList.clear();
    for (size_t position = 0; position < m_CharacterRects.size(); ++position)
    {
        CharacterInfo& glyph = m_CharacterRects[position];
        // The position is written into the stored entry itself, so building again gives the same
        // numbering.
        if (glyph.index == -1)
            glyph.index = static_cast<int>(position);
        const unsigned index = static_cast<unsigned>(glyph.index);
        // Plain glyphs below 256 go to the direct table, where a later duplicate overwrites an
        // earlier one. A negative index is huge as unsigned and goes to the sorted list.
        if (index < 256 && glyph.size == 0 && glyph.style == 0)
        {
            m_CodeTable[index] = glyph;
            continue;
        }
        auto at = std::lower_bound(m_GlyphList.begin(), m_GlyphList.end(), glyph,
            [](const CharacterInfo& a, const CharacterInfo& b) { return GlyphKeyLess(a, static_cast<unsigned>(b.index), b.size, b.style); });
        // Unlike in the table, the first of several equal keys stays here.
        if (at != m_GlyphList.end() && at->index == glyph.index && at->size == glyph.size && at->style == glyph.style)
            continue;
        m_GlyphList.insert(at, glyph);
    }
}

// Below 256 with size and style 0 the result is never null: an unused entry has zero width and
// empty rectangles, which callers see as a missing glyph. The pointer holds until the cache is
// built again.
const CharacterInfo* Font::FindGlyph(int index, int size, int style) const
{
    if (static_cast<unsigned>(index) < 256 && size == 0 && style == 0)
        return &m_CodeTable[index];
    // The 0 only fills the value parameter; the comparison ignores it and uses the captured key.
    auto at = std::lower_bound(m_GlyphList.begin(), m_GlyphList.end(), 0,
        [&](const CharacterInfo& a, int) { return GlyphKeyLess(a, static_cast<unsigned>(index), size, style); });
    if (at != m_GlyphList.end() && at->index == index && at->size == size && at->style == style)
        return &*at;
    return nullptr;
}

// Case is converted before the offset is subtracted, so with mode 1 and offset 32 an 'a' becomes
// 'A' (65) and then 33. The result may be negative.
int Font::CharacterToIndex(int character) const
{
    if (m_ConvertCase == 1)
        return ToAsciiCase(character, true) - m_AsciiStartOffset;
    if (m_ConvertCase == 2)
        return ToAsciiCase(character, false) - m_AsciiStartOffset;
    return character - m_AsciiStartOffset;
}

void Font::CheckSizeAndStyle(int& size, int& style) const
{
    // Glyphs of the font's own size are keyed with size 0, so asking for that size by number must
    // map to 0 and is no override.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        LogDebugMessage(kSizeAndStyleMessage, 0, kFontSource, __LINE__, kError);
        size = 0;
        style = 0;
    }
}

float Font::GetAdvance(int character, int size, int style) const
{
    const int index = CharacterToIndex(character);
    if (m_GridFont)
    {
        // A grid font ignores size and style. A factor scales the common advance: 0.75 with a
        // factor of 0.5 gives 0.375.
        auto at = std::lower_bound(m_PerCharacterKerningMap.begin(), m_PerCharacterKerningMap.end(), index,
            [](const auto& pair, int key) { return pair.first < key; });
        if (at != m_PerCharacterKerningMap.end() && at->first == index)
            return m_Kerning * at->second;
        return m_Kerning;
    }
    CheckSizeAndStyle(size, style);
    const CharacterInfo* glyph = FindGlyph(index, size, style);
    return glyph != nullptr ? glyph->width * m_Kerning : 0.0f;
}

float Font::GetTabBaseWidth() const
{
    return GetAdvance(m_GridFont ? '\t' : ' ', 0, 0);
}

void Font::GetGlyphQuad(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const int index = CharacterToIndex(character);
    flipped = false;
    if (m_GridFont)
    {
        // A grid without cells has no glyphs.
        if (m_FontCountX <= 0 || m_FontCountY <= 0)
        {
            vert = Rectf();
            uv = Rectf();
            return;
        }
        const unsigned columns = static_cast<unsigned>(m_FontCountX);
        // Unsigned arithmetic keeps the column inside the grid even for a negative index, where a
        // signed remainder could be negative.
        const unsigned column = static_cast<unsigned>(index) % columns;
        const unsigned row = static_cast<unsigned>(index) / columns;
        const float countX = static_cast<float>(m_FontCountX);
        const float countY = static_cast<float>(m_FontCountY);
        vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        // Rows count from the top but v grows upwards, so the cell's lower edge is one row further
        // down. In a 16 by 16 grid, index 17 is column 1, row 1: u is 1/16 and v is 1 - 1/16 -
        // 1/16 = 0.875.
        uv = Rectf(static_cast<float>(column) / countX, 1.0f - static_cast<float>(row) / countY - 1.0f / countY, 1.0f / countX, 1.0f / countY);
        return;
    }
    CheckSizeAndStyle(size, style);
    if (const CharacterInfo* glyph = FindGlyph(index, size, style))
    {
        vert = glyph->vert;
        uv = glyph->uv;
        flipped = glyph->flipped;
        return;
    }
    vert = Rectf();
    uv = Rectf();
}

float Font::GetLineSpacingForSize(int size) const
{
    // A font that does not know its own size has nothing to scale by.
    if (size == 0 || m_FontSize == 0)
        return m_LineSpacing;
    // Scales in proportion to the font's own size: spacing 24 at size 16 gives 48 at size 32.
    return static_cast<float>(size) * m_LineSpacing / static_cast<float>(m_FontSize);
}

float Font::GetPixelScale() const
{
    if (!m_GridFont)
        return 1.0f;
    // The font's own texture comes first, the main texture of its default material second.
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
    {
        Quarn::Material* material = m_DefaultMaterial.Resolve();
        if (material != nullptr)
            texture = material->GetTexture(FastPropertyName("_MainTex"));
    }
    if (texture == nullptr)
    {
        LogDebugMessage("Unable to find texture for font", 0, kFontSource, __LINE__, kError, GetInstanceID());
        return 1.0f;
    }
    // A texture narrower than the grid has no whole cell to measure.
    const int cellWidth = m_FontCountX > 0 ? texture->GetDataWidth() / m_FontCountX : 0;
    if (cellWidth <= 0)
        return 1.0f;
    return 1.0f / static_cast<float>(cellWidth);
}

bool Font::PrepareCharacters(const UInt16*, int, int, int)
{
    if (!IsDynamic())
        return true;
    // Without a texture the reset below cannot succeed either, so the layout gets false.
    if (m_Texture.Resolve() == nullptr)
        return ClearDynamicTexture();
    return true;
}

bool Font::ClearDynamicTexture()
{
    // The glyphs go first, so the lookups are empty even when a later step fails.
    m_CharacterRects.clear();
    BuildCharacterCache();
    if (m_CacheWidth > kMaxFontCacheSize || m_CacheHeight > kMaxFontCacheSize)
    {
        LogDebugMessage("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single texture. Try using less text or a smaller font size.", 0,
                        kFontSource, __LINE__, kError);
        // Both sides are set to the limit, so the next call passes the test above.
        m_CacheWidth = kMaxFontCacheSize;
        m_CacheHeight = kMaxFontCacheSize;
        return false;
    }
    Texture2D* texture = dynamic_cast<Texture2D*>(m_Texture.Resolve());
    if (texture == nullptr)
        return false;
    texture->SetSkipsDeviceReload(true);
    if (texture->GetDataWidth() != m_CacheWidth || texture->GetDataHeight() != m_CacheHeight)
    {
        if (!texture->InitTexture(m_CacheWidth, m_CacheHeight, kTexFormatAlpha8, 0, 1))
            return false;
        texture->Apply();
    }
    if (gGfxDevice != nullptr)
    {
        // One zero byte per pixel, as the format holds 8 bits of alpha.
        const std::vector<UInt8> zeros(static_cast<size_t>(m_CacheWidth) * static_cast<size_t>(m_CacheHeight), 0);
        gGfxDevice->UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), 0, 0, 0, m_CacheWidth, m_CacheHeight, kTexFormatAlpha8);
    }
    // Counted only after a complete reset; the failing paths above leave it as it was.
    ++s_GlyphResetCount;
    return true;
}

void Font::RebuildAllTextMeshes()
{
    List<FontTextListener>& listeners = TextListeners();
    for (List<FontTextListener>::iterator i = listeners.begin(); i != listeners.end();)
    {
        FontTextListener& listener = **i;
        // The iterator moves on before the callback, so the loop does not touch this listener's
        // node afterwards.
        ++i;
        listener.OnFontChanged();
    }
}

void Font::AddTextListener(FontTextListener& listener)
{
    if (!listener.m_FontTextNode.IsInList())
        TextListeners().push_back(listener.m_FontTextNode);
}

bool FindKerningValue(const Font& font, UInt16 previous, UInt16 current, float& value)
{
    const Font::KerningValues& pairs = font.GetKerningValues();
    // The order of the pair matters: (A, V) does not answer for (V, A). Without a match, value
    // stays untouched.
    auto at = pairs.find(Font::KerningPair(previous, current));
    if (at == pairs.end())
        return false;
    value = at->second;
    return true;
}

IMPLEMENT_OBJECT_CLASS(Font)

Font* GetDefaultFont()
{
    static PPtr<Font> s_Default;
    // Resolved on each call instead of keeping a raw pointer, which would dangle once the font is
    // unloaded.
    Font* font = s_Default.Resolve();
    if (font == nullptr)
    {
        font = GetBuiltinResource<Font>("Arial.ttf");
        s_Default = PPtr<Font>(font);
    }
    return font;
}
