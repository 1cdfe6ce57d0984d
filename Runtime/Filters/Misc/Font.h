#pragma once

// The bitmap font asset every text is drawn from: a glyph texture, each
// glyph's texture rectangle, its quad relative to the pen and its advance,
// kerning pairs, the line spacing and the material that draws the texture.
// A grid font instead keeps its glyphs in equal cells of a regular grid. A
// dynamic font (glyphs rendered at run time from font-file data, case mode
// -2) is refused here: it loads, reports, drops its glyphs and draws nothing.
//
// Units: font units for quads, advances and line spacing; texture
// coordinates 0 to 1. A character is a 16-bit unit widened to int; size and
// style 0 mean the font's own. Main thread, except that the read transfer
// may run on the loading thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/LinkedList.h"

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Texture;
namespace Quarn
{
class Material;
}

// One glyph.
struct CharacterInfo
{
    DECLARE_SERIALIZE_NO_PPTR(CharacterInfo)

    // The character code after case conversion and the start offset; -1 in a
    // stored entry stands for the entry's position in the list.
    int index = -1;
    Rectf uv;
    // Relative to the pen; the height is usually negative (hangs below the pen line).
    Rectf vert;
    // The advance.
    float width = 0.0f;
    // Not stored: the size and style the glyph was made for (0 = the font's own).
    int size = 0;
    int style = 0;
    // Not stored: the glyph lies transposed in the texture.
    bool flipped = false;
};

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.TransferWithTypeString(index, "index", "UInt32");
    TRANSFER(uv);
    TRANSFER(vert);
    TRANSFER(width);
}

// What a font tells the text meshes (Runtime/Text/TextMesh.h), which sit
// above the fonts: a font awakened outside loading has every text mesh laid
// out again. A text mesh links its node in as it awakes
// (Font::AddTextListener); the node unlinks itself when the mesh goes.
// Main thread.
class FontTextListener
{
public:
    // May lay text out with any font; adds and removes no listener.
    virtual void OnFontChanged() = 0;

    ListNode<FontTextListener> m_FontTextNode { this };

protected:
    ~FontTextListener() = default;
};

class Font : public NamedObject
{
    DECLARE_OBJECT_CLASS(Font, NamedObject, 128)
public:
    typedef std::pair<UInt16, UInt16> KerningPair;
    // Ordered by the full 16-bit units of (previous, current).
    typedef std::map<KerningPair, float> KerningValues;

    // The case mode that marks a dynamic font.
    static constexpr int kDynamicFontCaseMode = -2;
    // Largest side of a dynamic font's glyph cache, in pixels.
    static constexpr int kMaxFontCacheSize = 4096;

    Font(BaseAllocator* allocator, ObjectCreationMode mode);

    void SetDefaults() override;
    // Builds the lookups from the stored fields; outside file loading every
    // text mesh is rebuilt; a dynamic font is refused.
    void Awake(int mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int CharacterToIndex(int character) const;
    // Advance in font units; 0 for a character without a glyph.
    float GetAdvance(int character, int size = 0, int style = 0) const;
    // GetAdvance of the tab (grid font) or the space; layouts multiply it by their tab size.
    float GetTabBaseWidth() const;
    // Zero rectangles and false for a character without a glyph.
    void GetGlyphQuad(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetLineSpacingForSize(int size) const;
    // The reciprocal of one layout unit in pixels: 1 for a list font, one over
    // the cell width for a grid font.
    float GetPixelScale() const;
    // Called once before a layout measures a text; renders nothing here.
    bool PrepareCharacters(const UInt16* characters, int count, int size, int style);

    // Refills the code table and the sorted glyph list from the stored glyphs.
    void BuildCharacterCache();
    // Empties the glyphs and resets a dynamic font's texture; false when that fails.
    bool ClearDynamicTexture();
    // Tells every text mesh (FontTextListener) to rebuild its mesh.
    static void RebuildAllTextMeshes();
    // Joins the text meshes RebuildAllTextMeshes tells; nothing when the
    // listener is in already.
    static void AddTextListener(FontTextListener& listener);
    // How often a dynamic font's glyphs were reset so far: text laid out
    // with a dynamic font's glyphs (the GUI's text cache,
    // TextMeshGenerator2.h) keeps this beside it, and is stale once it changed.
    static UInt64 GetGlyphResetCount() { return s_GlyphResetCount; }
    // Fonts destroyed so far, on any thread. Whoever keeps a font pointer
    // between calls keeps this beside it: while it is unchanged, no font has
    // gone, so the pointer still reaches a live font.
    static UInt64 GetDestroyedCount() { return s_DestroyedCount.load(std::memory_order_relaxed); }

    bool IsGridFont() const { return m_GridFont; }
    bool IsDynamic() const { return m_ConvertCase == kDynamicFontCaseMode; }
    const KerningValues& GetKerningValues() const { return m_KerningValues; }

    // ---- stored fields, for the data-building tool and tests ----
    int m_AsciiStartOffset = 0;
    int m_FontCountX = 16;
    int m_FontCountY = 16;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    std::vector<std::pair<int, float>> m_PerCharacterKerning;
    int m_ConvertCase = 0;
    PPtr<Quarn::Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    bool m_GridFont = true;
    std::vector<char> m_FontData;
    int m_FontSize = 0;
    float m_Ascent = 0.0f;
    UInt32 m_DefaultStyle = 0;
    std::vector<std::string> m_FontNames;

protected:
    ~Font() override;

private:
    // The glyph for index i, size and style, or null.
    const CharacterInfo* FindGlyph(int index, int size, int style) const;
    // Drops a size or style override on a font that is not dynamic, with the message.
    void CheckSizeAndStyle(int& size, int& style) const;

    CharacterInfo m_CodeTable[256];
    std::vector<CharacterInfo> m_GlyphList;
    // (code - start offset) -> advance factor, sorted by code.
    std::vector<std::pair<int, float>> m_PerCharacterKerningMap;
    int m_CacheWidth = 256;
    int m_CacheHeight = 256;

    static std::atomic<UInt64> s_DestroyedCount;
    static UInt64 s_GlyphResetCount;
};

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    TRANSFER(m_AsciiStartOffset);
    TRANSFER(m_FontCountX);
    TRANSFER(m_FontCountY);
    TRANSFER(m_Kerning);
    TRANSFER(m_LineSpacing);
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    TRANSFER(m_ConvertCase);
    TRANSFER(m_DefaultMaterial);
    // A dynamic font's glyphs are made at run time: stored ones are skipped on
    // reading and none are written.
    if (m_ConvertCase == kDynamicFontCaseMode)
    {
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects", kHideInEditorMask);
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", kHideInEditorMask);
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kHideInEditorMask);
    transfer.Transfer(m_GridFont, "m_GridFont", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kHideInEditorMask);
    transfer.Align();
    // Stored as a float; a value an int cannot hold reads as 0.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    if (transfer.IsReading())
        m_FontSize = fontSize > -2147483520.0f && fontSize < 2147483520.0f ? static_cast<int>(fontSize) : 0;
    transfer.Transfer(m_Ascent, "m_Ascent", kHideInEditorMask);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
    transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorMask);
}

// The kerning offset of the pair (previous, current) in font units, or false.
bool FindKerningValue(const Font& font, UInt16 previous, UInt16 current, float& value);

// The built-in font "Arial.ttf", the font of every text that names none;
// looked up on first use and kept (again when it was unloaded). Null when the
// built-in resources have none.
Font* GetDefaultFont();
