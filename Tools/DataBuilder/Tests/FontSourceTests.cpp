// Fonts rasterised from TrueType files: the committed default font against
// FreeType's own metrics, a second size, and the problems a source can have.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataBuilder/FontSource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace
{
// Checks fonts rasterised from a TrueType file by asking FreeType for the same numbers
// independently. Reference opens the face that kSystemFont names at a chosen pixel size, and its
// advances, kerning and line height are what the built fonts are compared with. The tests build
// content into a data folder, read the font back and compare it, sampling the atlas through
// Coverage to see that strokes lie where the glyph rectangles point. Failing sources are checked
// by their error text, and bitmap font definitions are parsed line by line against their RGBA
// atlas. The font file must exist at this path, since both sides read it.
const char* const kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's answers for one face at one pixel size.
class Reference
{
public:
    // Ok() is true only if the face opened and took the size, so a test asserts it before asking
    // for metrics that go through m_Face. The width of 0 passed to FT_Set_Pixel_Sizes means the
    // same as the height.
    explicit Reference(int pixelSize)
    {
        FT_Init_FreeType(&m_Library);
        m_Ok = FT_New_Face(m_Library, kSystemFont, 0, &m_Face) == 0 && FT_Set_Pixel_Sizes(m_Face, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    }
    ~Reference()
    {
        // The face belongs to the library, so it is released first; it is still null if it never
        // opened.
        if (m_Face != nullptr)
            FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
    }
    bool Ok() const { return m_Ok; }
    float Advance(char32_t c)
    {
        FT_Load_Char(m_Face, c, FT_LOAD_DEFAULT);
        // FreeType gives the advance in 26.6 fixed point, so 704 is 11 pixels. Sixty-fourths of
        // this size are exact in a float, which lets the tests compare with EXPECT_EQ and no
        // tolerance.
        return static_cast<float>(m_Face->glyph->advance.x) / 64.0f;
    }
    float Kerning(char32_t a, char32_t b)
    {
        FT_Vector k {};
        // FT_Get_Kerning takes glyph indices, not character codes, so both characters are mapped
        // first. The default mode gives the scaled, grid-fitted distance, again in sixty-fourths
        // of a pixel.
        FT_Get_Kerning(m_Face, FT_Get_Char_Index(m_Face, a), FT_Get_Char_Index(m_Face, b), FT_KERNING_DEFAULT, &k);
        return static_cast<float>(k.x) / 64.0f;
    }
    float LineHeight() const { return static_cast<float>(m_Face->size->metrics.height) / 64.0f; }

private:
    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
    bool m_Ok = false;
};

// The Alpha8 coverage at a texture coordinate (v up).
int Coverage(Texture2D& texture, float u, float v)
{
    ImageReference image;
    // Returns -1 when the pixels can't be reached, which no real coverage equals, so the checks
    // for 0 and for more than 200 both fail then.
    if (!texture.GetWriteImageReference(&image, 0, 0))
        return -1;
    // A coordinate of exactly 1 would land one past the end: at width 256 it gives 256, which is
    // clamped to 255. Only the upper end is clamped, so u and v must not be negative.
    const int x = std::min(static_cast<int>(u * static_cast<float>(image.GetWidth())), image.GetWidth() - 1);
    const int y = std::min(static_cast<int>(v * static_cast<float>(image.GetHeight())), image.GetHeight() - 1);
    // Alpha8 has one byte per pixel, so x is the byte offset within the row. Rows are stepped by
    // GetRowBytes rather than by the width.
    return image.GetImageData()[y * image.GetRowBytes() + x];
}
} // namespace

TEST_F(DataBuilderTest, TheDefaultFontMatchesFreeTypeAtItsSize)
{
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages)) << ::AllErrors(messages);
    DataFolderReader reader(data.Path(), 2);
    std::map<int, Object*> resources = reader.LoadAll(kResourcesLibraryPath);
    // Indexing the map yields null for an absent ID, and the cast yields null for another type, so
    // the one assertion below covers both.
    Font* font = dynamic_cast<Font*>(resources[10102]);
    ASSERT_NE(nullptr, font);
    font->Awake(kAwakeLoadedFromFile);
    Reference reference(16);
    ASSERT_TRUE(reference.Ok());

    EXPECT_FALSE(font->IsGridFont());
    EXPECT_EQ(16, font->m_FontSize);
    EXPECT_EQ(reference.LineHeight(), font->GetLineSpacingForSize(0));
    for (char32_t c : U" !09@AVWaegjy~\u00C5\u00C6\u00D8\u00E5\u00E6\u00F8")
    {
        // The loop runs over the literal's array, which includes its terminating zero.
        if (c == 0)
            continue;
        EXPECT_EQ(reference.Advance(c), font->GetAdvance(static_cast<int>(c))) << static_cast<unsigned>(c);
    }
    float kerning = 0.0f;
    ASSERT_TRUE(FindKerningValue(*font, 'A', 'V', kerning));
    EXPECT_EQ(reference.Kerning('A', 'V'), kerning);
    EXPECT_FALSE(FindKerningValue(*font, 0x141, 'V', kerning));

    // The texture holds each glyph where its rectangle says, and nothing at the atlas's edge.
    Texture2D* texture = dynamic_cast<Texture2D*>(font->m_Texture.Resolve());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    for (char32_t c : { U'A', U'\u00C5', U'|' })
    {
        Rectf vert, uv;
        // Starts as true so that the check below passes only if GetGlyphQuad itself cleared it.
        bool flipped = true;
        font->GetGlyphQuad(static_cast<int>(c), 0, 0, vert, uv, flipped);
        EXPECT_FALSE(flipped);
        EXPECT_LT(vert.height, 0.0f) << "hangs below the pen";
        int most = 0;
        // Samples the centres of an 8 by 8 grid over the rectangle, from 1/16 to 15/16 of each
        // side, so its borders are not touched. One sample above 200 of 255 is enough, as a thin
        // glyph such as '|' may cover few of them.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                most = std::max(most, Coverage(*texture, uv.x + uv.width * (static_cast<float>(i) + 0.5f) / 8.0f, uv.y + uv.height * (static_cast<float>(j) + 0.5f) / 8.0f));
        EXPECT_GT(most, 200) << "the rectangle of " << static_cast<unsigned>(c) << " holds its strokes";
    }
    // Opposite corners of the atlas: in a 256 texel wide texture 0.999 falls on texel 255, the
    // last one.
    EXPECT_EQ(0, Coverage(*texture, 0.0f, 0.0f));
    EXPECT_EQ(0, Coverage(*texture, 0.999f, 0.999f));

    // The font's material and the texts' default material both draw with the font shader.
    auto* material = dynamic_cast<Quarn::Material*>(font->m_DefaultMaterial.Resolve());
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(texture, material->GetTexture(FastPropertyName("_MainTex")));
    auto* fontMat = dynamic_cast<Quarn::Material*>(resources[10104]);
    ASSERT_NE(nullptr, fontMat);
    EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), fontMat->GetShaderPPtr().GetInstanceID());
}

TEST_F(DataBuilderTest, FontsAreRasterisedAtTheirSize)
{
    // The font path is spliced into the JSON between two raw strings. The start offset of 32 and
    // the order of "AV" are what the check on the first character rectangle relies on.
    const std::string group = std::string(R"({ "objects": [
        { "class": "Texture2D", "name": "Glyphs", "m_Name": "Glyphs", "m_TextureFormat": 1 },
        { "class": "Font", "name": "Sans", "m_Name": "Sans", "m_Texture": "Glyphs", "m_AsciiStartOffset": 32,
          "source": ")") + kSystemFont + R"(", "pixelSize": 32, "characters": "AV" } ] })";
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [] })" },
        { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "sans": "Assets/Fonts:Sans" } })" },
        { "Assets/Fonts.json", group },
    });
    ASSERT_TRUE(Build()) << AllErrors();
    DataFolderReader reader(m_Data.Path(), 1);
    Font* font = nullptr;
    // The font is found by its type, so the test doesn't depend on which local ID the build gave
    // it. The content holds only one Font.
    for (const auto& [localID, object] : reader.LoadAll(kResourcesFileName))
    {
        if (auto* f = dynamic_cast<Font*>(object))
            font = f;
    }
    ASSERT_NE(nullptr, font);
    font->Awake(kAwakeLoadedFromFile);
    Reference reference(32);
    // Asserted rather than expected because the next line reads element 0. 'A' is 65, so its
    // stored index is 65 - 32 = 33, while GetAdvance is still asked with the plain character code.
    ASSERT_EQ(2u, font->m_CharacterRects.size());
    EXPECT_EQ('A' - 32, font->m_CharacterRects[0].index) << "stored less the start offset, in the order given";
    EXPECT_EQ(reference.Advance('V'), font->GetAdvance('V'));
    EXPECT_EQ(reference.LineHeight(), font->GetLineSpacingForSize(0));
    float kerning = 0.0f;
    ASSERT_TRUE(FindKerningValue(*font, 'A', 'V', kerning));
    EXPECT_EQ(reference.Kerning('A', 'V'), kerning);
}

TEST_F(DataBuilderTest, FontSourceProblemsNameTheKey)
{
    struct Case
    {
        const char* name;
        // The Font object's remaining JSON fields, pasted in after its m_Name.
        std::string font;
        // A part of the expected error text, looked for anywhere in the collected errors.
        const char* error;
    };
    const std::string file = std::string(R"("source": ")") + kSystemFont + "\"";
    const Case cases[] = {
        { "no texture", file + R"(, "pixelSize": 16)", "m_Texture: name the Texture2D" },
        { "no size", file + R"(, "m_Texture": "Glyphs")", "pixelSize: expected the size in pixels" },
        { "size too large", file + R"(, "pixelSize": 1000, "m_Texture": "Glyphs")", "pixelSize: expected the size in pixels" },
        { "no such file", R"("source": "Fonts/none.ttf", "pixelSize": 16, "m_Texture": "Glyphs")", "Fonts/none.ttf is missing" },
        { "not a font", R"("source": "Assets/Fonts.json", "pixelSize": 16, "m_Texture": "Glyphs")", "source: cannot read" },
        { "a glyph the face lacks", file + R"(, "pixelSize": 16, "m_Texture": "Glyphs", "characters": "A\u4e00")", "characters: the face has no glyph for U+4E00" },
        { "beyond 16 bits", file + R"(, "pixelSize": 16, "m_Texture": "Glyphs", "characters": "\ud83d\ude00")", "characters: characters beyond U+FFFF" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteContent({
            { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
            { "Scenes/A.json", R"({ "gameObjects": [] })" },
            { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "sans": "Assets/Fonts:Sans" } })" },
            { "Assets/Fonts.json", R"({ "objects": [
                { "class": "Texture2D", "name": "Glyphs", "m_Name": "Glyphs", "m_TextureFormat": 1 },
                { "class": "Font", "name": "Sans", "m_Name": "Sans", )" + c.font + " } ] }" },
        });
        EXPECT_FALSE(Build());
        EXPECT_NE(std::string::npos, AllErrors().find(c.error)) << AllErrors();
    }
}

// The toolkit's definition text: a line per glyph whose rectangle holds the
// glyph's coverage in the RGBA atlas (white, coverage as alpha), advances
// FreeType's rounded, and only codes a bitmap font can index.
TEST_F(DataBuilderTest, BitmapFontDefinitionsDescribeTheirAtlas)
{
    for (int size : { 16, 32 })
    {
        SCOPED_TRACE(size);
        FontSource source;
        source.path = kSystemFont;
        source.pixelSize = size;
        source.characters = U"A\u00C5\u00F8.";
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
        texture->SetDefaults();
        std::string definition, error;
        ASSERT_TRUE(MakeBitmapFontDefinition(source, "", *texture, definition, error)) << error;
        EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
        Reference reference(size);
        std::istringstream lines(definition);
        std::string line;
        std::getline(lines, line);
        // The definition holds whole numbers, so FreeType's line height is rounded before the
        // comparison. This first line is consumed here, leaving only glyph lines for the loop.
        EXPECT_EQ("info size=" + std::to_string(size) + " line_height=" + std::to_string(static_cast<int>(std::lround(reference.LineHeight()))), line);
        ImageReference image;
        ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
        int glyphs = 0;
        while (std::getline(lines, line))
        {
            unsigned code = 0;
            int x = 0, y = 0, w = 0, h = 0, shiftX = 0, shiftY = 0, advance = 0;
            // sscanf returns how many fields it converted, so 8 means the line matched up to and
            // including pen_advance. A failure stops the test before unset values are used as
            // pixel positions.
            ASSERT_EQ(8, std::sscanf(line.c_str(), "glyph _id=%u x=%d y=%d w=%d h=%d shift_x=%d shift_y=%d pen_advance=%d", &code, &x, &y, &w, &h, &shiftX, &shiftY, &advance)) << line;
            ++glyphs;
            EXPECT_EQ(static_cast<int>(std::lround(reference.Advance(code))), advance) << code;
            int most = 0;
            for (int row = y; row < y + h; ++row)
                for (int column = x; column < x + w; ++column)
                {
                    // The definition counts y from the top while image row 0 is the bottom, so
                    // rows are flipped: in a 64 high atlas, row 0 is read from image row 63. A
                    // pixel is four bytes, with red at p[0] and the coverage in alpha at p[3].
                    const UInt8* p = image.GetImageData() + (image.GetHeight() - 1 - row) * image.GetRowBytes() + column * 4;
                    EXPECT_EQ(255, p[0]);
                    most = std::max<int>(most, p[3]);
                }
            EXPECT_GT(most, 200) << "coverage of " << code;
        }
        // One line for each of the four requested characters, so a glyph dropped from the
        // definition fails here.
        EXPECT_EQ(4, glyphs);
        // Each pass produces its own texture and deletes it only after the last read through
        // image.
        DeleteObjectLowLevel(texture);
    }

    FontSource wide;
    wide.path = kSystemFont;
    wide.pixelSize = 16;
    // U+0141 is 321, past the 255 limit, whereas U+00C5 (197) and U+00F8 (248) were accepted
    // above. One such character makes the whole call fail, even with a valid 'A' beside it.
    wide.characters = U"A\u0141";
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    std::string definition, error;
    EXPECT_FALSE(MakeBitmapFontDefinition(wide, "", *texture, definition, error));
    EXPECT_NE(std::string::npos, error.find("codes 0 to 255, not U+0141")) << error;
    DeleteObjectLowLevel(texture);
}
