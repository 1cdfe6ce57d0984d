// Glyph lookups, kerning, the stored form and the refusal of dynamic fonts.

#include "Runtime/Filters/Misc/Font.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{
void RegisterFontClasses()
{
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Font>();
}

class FontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the flag outlives the fixture, which is constructed anew for each test.
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterFontClasses, kSetUpRegistryOnly);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends a test early, so whatever is in m_Objects by then is still
        // deleted. Tests add each object they create themselves.
        for (Object* object : m_Objects)
            DeleteObjectLowLevel(object);
    }

    // A list font with defaults; fill adjusts it before it awakes as loaded.
    template<class Fill>
    Font* MakeFont(Fill fill)
    {
        Font* font = NewObject<Font>();
        // SetDefaults does not touch m_GridFont, which starts out true, so a test of list glyphs
        // has to clear it in fill.
        font->SetDefaults();
        fill(*font);
        // The lookups are built here, so glyphs and factors must be set in fill to take effect.
        // The loading mode also keeps Awake from rebuilding the text meshes.
        font->Awake(kAwakeLoadedFromFile);
        m_Objects.push_back(font);
        return font;
    }

    std::vector<Object*> m_Objects;
};

// How many messages call printed under the font's source tag; none may name
// the source file instead.
int PrintedUnderTheFontTag(const std::function<void()>& call)
{
    // Takes over stdout until the call returns, so call must not capture it as well.
    testing::internal::CaptureStdout();
    call();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Font.cpp"), std::string::npos) << printed;
    int count = 0;
    for (size_t at = printed.find("(Filename: Runtime/Filters/Misc/Font Line: "); at != std::string::npos;
         at = printed.find("(Filename: Runtime/Filters/Misc/Font Line: ", at + 1))
        ++count;
    return count;
}

// Apart from index, advance and texture x, all glyphs are alike, so tests can compare against one
// fixed quad. Size and style stay 0, the key under which a font's own glyphs are found.
CharacterInfo Glyph(int index, float width, float uvX = 0.0f)
{
    CharacterInfo glyph;
    glyph.index = index;
    glyph.width = width;
    glyph.uv = Rectf(uvX, 0.5f, 0.25f, 0.125f);
    glyph.vert = Rectf(1.0f, -2.0f, 8.0f, -12.0f);
    return glyph;
}
} // namespace

// Every way a character reaches its glyph, or none.
TEST_F(FontTest, CharactersFindTheirGlyphs)
{
    // The advance is given before the kerning factor; 0 stands for a character without a glyph,
    // which must also yield an empty quad.
    struct Case
    {
        const char* name;
        int asciiStartOffset;
        int convertCase;
        std::vector<CharacterInfo> glyphs;
        int character;
        float advance;
    };
    // The cases cover both stores: codes below 256 use the table, 0x141 and 0x400 the sorted list.
    // With offset 32, 'A' (65) finds index 33. 0x161 under case conversion shrinks to 0x61, 'a',
    // and then finds 'A'. With offset 64 a space becomes -32, which matches nothing. The duplicate
    // 'x' shows the table's rule that the last one wins.
    const Case cases[] = {
        { "unnumbered entries stand at their positions", 0, 0, { Glyph(-1, 1), Glyph(-1, 2), Glyph(-1, 3) }, 2, 3 },
        { "the start offset is subtracted", 32, 0, { Glyph(33, 7) }, 'A', 7 },
        { "upper case: a finds A", 0, 1, { Glyph('A', 9) }, 'a', 9 },
        { "upper case: A finds A", 0, 1, { Glyph('A', 9) }, 'A', 9 },
        { "case conversion keeps the low 8 bits", 0, 1, { Glyph('A', 9) }, 0x161, 9 },
        { "lower case", 0, 2, { Glyph('q', 4) }, 'Q', 4 },
        { "without conversion a wide code is its own", 0, 0, { Glyph(0x41, 9), Glyph(0x141, 5) }, 0x141, 5 },
        { "a later duplicate wins", 0, 0, { Glyph('x', 1), Glyph('x', 6) }, 'x', 6 },
        { "missing glyph has no advance", 0, 0, { Glyph('x', 1) }, 'y', 0 },
        { "missing wide glyph has no advance", 0, 0, { Glyph(0x400, 1) }, 0x401, 0 },
        { "below the start offset", 64, 0, { Glyph(0, 3) }, ' ', 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Font* font = MakeFont([&](Font& f) {
            f.m_GridFont = false;
            // A factor other than 1 shows that the width is multiplied: the first case expects 3 *
            // 2 = 6.
            f.m_Kerning = 2.0f;
            f.m_AsciiStartOffset = c.asciiStartOffset;
            f.m_ConvertCase = c.convertCase;
            f.m_CharacterRects = c.glyphs;
        });
        EXPECT_EQ(c.advance * 2.0f, font->GetAdvance(c.character));
        Rectf vert, uv;
        // Starts as true so that the check below proves the call wrote it.
        bool flipped = true;
        font->GetGlyphQuad(c.character, 0, 0, vert, uv, flipped);
        EXPECT_FALSE(flipped);
        EXPECT_EQ(c.advance == 0 ? Rectf() : Rectf(1.0f, -2.0f, 8.0f, -12.0f), vert);
    }
}

TEST_F(FontTest, GridCellsFollowTheirIndex)
{
    Font* font = MakeFont([](Font& f) {
        f.m_Kerning = 0.75f;
        // The same code twice, to pin which factor survives when Awake removes duplicates.
        f.m_PerCharacterKerning = { { 'i', 0.5f }, { 'i', 3.0f } };
    });
    Rectf vert, uv;
    bool flipped = true;
    font->GetGlyphQuad(17, 0, 0, vert, uv, flipped);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 1.0f, -1.0f), vert);
    // Index 17 in the default 16 by 16 grid is column 1, row 1. Its cell is 1/16 = 0.0625 wide and
    // high, and its lower edge lies at 1 - 2/16 = 0.875.
    EXPECT_EQ(Rectf(0.0625f, 0.875f, 0.0625f, 0.0625f), uv);
    EXPECT_FALSE(flipped);
    EXPECT_EQ(0.75f, font->GetAdvance(17));
    EXPECT_EQ(0.375f, font->GetAdvance('i')) << "the first factor of a repeated code wins";
    // A grid font measures the tab, which has no factor here, so the plain m_Kerning comes back.
    EXPECT_EQ(0.75f, font->GetTabBaseWidth());

    // A grid without cells has nothing to divide by.
    font->m_FontCountX = 0;
    // The grid size is read on each call, so the changed field works without another Awake.
    font->GetGlyphQuad(17, 0, 0, vert, uv, flipped);
    EXPECT_EQ(Rectf(), uv);
}

// Pairs are keyed on the full 16-bit units: Ł (U+0141) does not take the
// pairs of A (U+0041), whose low byte it shares.
TEST_F(FontTest, KerningMatchesWholeUnits)
{
    Font* font = MakeFont([](Font& f) {
        f.m_GridFont = false;
        f.m_KerningValues[{ 'A', 'V' }] = -1.5f;
        f.m_KerningValues[{ 0x0141, 0x00C6 }] = 2.0f;
        f.m_KerningValues[{ 0xFF21, 'V' }] = 0.25f;
    });
    struct Case
    {
        // The misses are near hits: 0x0141 shares its low byte with 'A' and 0x0156 with 'V', so a
        // lookup on low bytes alone would find them. The last case swaps a stored pair, which must
        // not match either.
        UInt16 previous, current;
        bool found;
        float value;
    } const cases[] = {
        { 'A', 'V', true, -1.5f },
        { 0x0141, 'V', false, 0 },
        { 'A', 0x0156, false, 0 },
        { 0x0141, 0x00C6, true, 2.0f },
        { 0x0041, 0x00C6, false, 0 },
        { 0xFF21, 'V', true, 0.25f },
        { 'V', 'A', false, 0 },
    };
    for (const Case& c : cases)
    {
        // Checked further down only for pairs that are found, as a miss leaves the caller's value
        // alone.
        float value = 99.0f;
        EXPECT_EQ(c.found, FindKerningValue(*font, c.previous, c.current, value)) << std::hex << c.previous << " " << c.current;
        if (c.found)
        {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST_F(FontTest, SizesAndScalesNeverDivideByZero)
{
    // Captures from before the font awakes, so the check for zero messages covers loading as well.
    LogCapture log;
    Font* font = MakeFont([](Font& f) {
        f.m_GridFont = false;
        f.m_LineSpacing = 24.0f;
        f.m_FontSize = 16;
        f.m_CharacterRects = { Glyph('a', 5) };
    });
    EXPECT_EQ(24.0f, font->GetLineSpacingForSize(0));
    // 32 * 24 / 16 = 48.
    EXPECT_EQ(48.0f, font->GetLineSpacingForSize(32));
    // The font's own size is no override: no message.
    EXPECT_EQ(5.0f, font->GetAdvance('a', 16, 0));
    EXPECT_EQ(0, log.Total());
    // Size 20 is not the font's 16, so it is reported and dropped, and the glyph of the font's own
    // size still answers.
    EXPECT_EQ(1, PrintedUnderTheFontTag([&] { EXPECT_EQ(5.0f, font->GetAdvance('a', 20, 0)); }));
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    // A list font returns 1 without looking for a texture, which this one lacks.
    EXPECT_EQ(1.0f, font->GetPixelScale());

    font->m_FontSize = 0;
    // With no size of its own, the font returns its stored spacing unscaled instead of dividing by
    // 0.
    EXPECT_EQ(24.0f, font->GetLineSpacingForSize(32));

    // Grid fonts measure one cell of their texture.
    Texture2D* texture = NewObject<Texture2D>();
    m_Objects.push_back(texture);
    texture->SetDefaults();
    ASSERT_TRUE(texture->InitTexture(256, 64, kTexFormatAlpha8));
    Font* grid = MakeFont([&](Font& f) { f.m_Texture = PPtr<Texture>(texture); });
    // 256 pixels over 16 columns make cells 16 pixels wide.
    EXPECT_EQ(1.0f / 16.0f, grid->GetPixelScale());
    grid->m_FontCountX = 512;
    // 256 / 512 is 0 in whole pixels, so the scale falls back to 1, as it does for 0 columns
    // below.
    EXPECT_EQ(1.0f, grid->GetPixelScale());
    grid->m_FontCountX = 0;
    EXPECT_EQ(1.0f, grid->GetPixelScale());

    log.Take();
    grid->m_Texture = PPtr<Texture>();
    // The font has no default material to fall back on, so the missing texture is reported and the
    // scale is 1.
    EXPECT_EQ(1, PrintedUnderTheFontTag([&] { EXPECT_EQ(1.0f, grid->GetPixelScale()); }));
    EXPECT_EQ(1, log.Count("Unable to find texture for font"));
}

TEST_F(FontTest, TheStoredFormRoundTrips)
{
    Texture2D* texture = NewObject<Texture2D>();
    m_Objects.push_back(texture);
    Font* font = MakeFont([&](Font& f) {
        f.SetName("Sans");
        f.m_GridFont = false;
        f.m_AsciiStartOffset = 3;
        f.m_LineSpacing = 17.0f;
        f.m_PerCharacterKerning = { { 'i', 0.5f } };
        f.m_CharacterRects = { Glyph('a', 5, 0.25f), Glyph(0x141, 6, 0.5f) };
        f.m_Texture = PPtr<Texture>(texture);
        f.m_KerningValues[{ 'A', 'V' }] = -1.5f;
        f.m_FontData = { 'x', 'y', 'z' };
        f.m_FontSize = 14;
        f.m_FontNames = { "Sans" };
    });
    int version = 0;
    // Names, types and order as Transfer visits them. Reordering, renaming or retyping a field
    // there fails here. The font size is listed as a float although the member is an int.
    const std::vector<std::string> expected = {
        "m_Name:string", "m_AsciiStartOffset:int", "m_FontCountX:int", "m_FontCountY:int", "m_Kerning:float",
        "m_LineSpacing:float", "m_PerCharacterKerning:vector", "m_ConvertCase:int", "m_DefaultMaterial:PPtr<Material>",
        "m_CharacterRects:vector", "m_Texture:PPtr<Texture>", "m_KerningValues:map", "m_GridFont:bool", "m_FontData:vector",
        "m_FontSize:float", "m_Ascent:float", "m_DefaultStyle:UInt32", "m_FontNames:vector",
    };
    EXPECT_EQ(expected, StoredFieldNames(*font, &version));
    EXPECT_EQ(3, version);
    EXPECT_TRUE(StoredBytesRoundTrip(*font));

    std::vector<UInt8> bytes = WriteObjectBytes(*font);
    Font* copy = NewObject<Font>();
    m_Objects.push_back(copy);
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    copy->Awake(kAwakeLoadedFromFile);
    // The start offset is 3, so 0x141 + 3 is the character that reaches index 0x141. That lies
    // above 255, so the copy's sorted list is tested too.
    EXPECT_EQ(6.0f, copy->GetAdvance(0x141 + 3));
    EXPECT_EQ(14, copy->m_FontSize);
    EXPECT_EQ(texture->GetInstanceID(), copy->m_Texture.GetInstanceID());

    // The remap walk visits the material and the texture.
    struct Remap : GenerateIDFunctor
    {
        int ProcessInstanceID(int id, int) override
        {
            // Records each id and returns it unchanged, so the walk leaves the font's references
            // as they are.
            seen.push_back(id);
            return id;
        }
        std::vector<int> seen;
    } remap;
    PPtrRemapTransfer walk(remap, true);
    copy->TransferPPtrRemap(walk, 0);
    // The unset material comes first, as 0, because Transfer visits it before the texture.
    EXPECT_EQ((std::vector<int> { 0, texture->GetInstanceID() }), remap.seen);
}

// Every cut of a stored font and a damaged glyph count read as failures, not crashes.
TEST_F(FontTest, DamagedStoredFontsFailToRead)
{
    Font* font = MakeFont([](Font& f) {
        f.m_GridFont = false;
        f.m_CharacterRects = { Glyph('a', 5), Glyph('b', 6) };
        f.m_KerningValues[{ 'a', 'b' }] = -1.0f;
        f.m_FontNames = { "Sans" };
    });
    const std::vector<UInt8> bytes = WriteObjectBytes(*font);
    // One target takes all the failed reads in turn, so each must leave it fit for the next. It is
    // never awakened.
    Font* target = NewObject<Font>();
    m_Objects.push_back(target);
    // A step of 3 cuts inside 4-byte values as well as between them: 3, 6, 9 and 12 lie 3, 2, 1
    // and 0 bytes past a boundary.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        std::vector<UInt8> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ReadObjectBytes(*target, shorter)) << "cut at " << cut;
    }
    // The glyph count follows the name's length, five fields, the empty
    // per-character list's count, the case mode and the material reference.
    std::vector<UInt8> huge = bytes;
    // 4 + 20 + 4 + 4 + 8 = 40 bytes. The sum depends on the empty name and on the order of fields
    // in Transfer.
    const size_t countAt = 4 + 5 * 4 + 4 + 4 + 8;
    SInt32 stored = 0;
    std::memcpy(&stored, &huge[countAt], 4);
    // Proves the offset: the two glyphs stored above must be counted there, or the test would
    // damage some other field.
    ASSERT_EQ(2, stored);
    // The largest signed 32-bit count, far more than the bytes can supply.
    const SInt32 count = 0x7FFFFFFF;
    std::memcpy(&huge[countAt], &count, 4);
    EXPECT_FALSE(ReadObjectBytes(*target, huge));
}

// A dynamic font reads past its stored glyphs, stores none, reports and draws nothing.
TEST_F(FontTest, DynamicFontsAreRefused)
{
    Font* stored = MakeFont([](Font& f) {
        f.m_GridFont = false;
        f.m_CharacterRects = { Glyph('a', 5) };
        f.m_FontNames = { "Sans" };
    });
    std::vector<UInt8> bytes = WriteObjectBytes(*stored);
    // The case mode follows the empty name's length, five 4-byte fields and
    // the per-character list's count.
    const size_t caseModeAt = 4 + 5 * 4 + 4;
    const int dynamic = Font::kDynamicFontCaseMode;
    // Transfer reads the case mode before the glyphs, so patching it alone makes the read skip the
    // glyph that follows.
    std::memcpy(&bytes[caseModeAt], &dynamic, 4);

    LogCapture log;
    Font* font = NewObject<Font>();
    m_Objects.push_back(font);
    font->SetDefaults();
    // Put in place before the read to show that the stored 'a' neither replaces it nor is added to
    // it.
    font->m_CharacterRects = { Glyph('b', 1) };
    ASSERT_TRUE(ReadObjectBytes(*font, bytes));
    ASSERT_TRUE(font->IsDynamic());
    ASSERT_EQ(1u, font->m_CharacterRects.size()) << "stored glyphs are skipped";
    // Emptied so that Awake also reports the missing names and fills in its fallback; with the
    // refusal that makes two messages.
    font->m_FontNames.clear();
    EXPECT_EQ(2, PrintedUnderTheFontTag([&] { font->Awake(kAwakeLoadedFromFile); }));
    EXPECT_TRUE(font->m_CharacterRects.empty());
    // Both codes lie below 256 and reach emptied table entries, whose width is 0.
    EXPECT_EQ(0.0f, font->GetAdvance('a'));
    EXPECT_EQ(0.0f, font->GetAdvance('b'));
    EXPECT_EQ(std::vector<std::string> { "Arial" }, font->m_FontNames);
    EXPECT_EQ(1, log.Count("Font does not contain font names!"));
    EXPECT_EQ(1, log.Count("Dynamic Font Rendering is not supported on this platform!"));

    // Written, it stores no glyphs: the same bytes as a font without any.
    font->m_CharacterRects = { Glyph('c', 1) };
    // Written once with a glyph present and once without; equal bytes show that the glyph was left
    // out.
    std::vector<UInt8> written = WriteObjectBytes(*font);
    font->m_CharacterRects.clear();
    EXPECT_EQ(WriteObjectBytes(*font), written);
}
