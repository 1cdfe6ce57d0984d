/*
 * Turns a TrueType file named in a font's JSON into a packed glyph atlas with its metrics.
 * ExtractFontSource takes the source keys out of the JSON and checks them into a FontSource; then
 * either FillFontFromTrueType fills a Font and its Alpha8 texture, or MakeBitmapFontDefinition
 * fills an RGBA32 texture and writes a text definition. Both go through Rasterise, which renders,
 * outlines and packs the glyphs, and then FillAtlas. Atlas positions count from the top row until
 * FillAtlas flips them for the texture.
 */
#include "Tools/DataBuilder/FontSource.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/Utf16Text.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kSourceKey = "source";
const char* const kPixelSizeKey = "pixelSize";
const char* const kCharactersKey = "characters";
const char* const kOutlineKey = "outline";
const char* const kOutlineColorKey = "outlineColor";
// AddOutline looks at (2 * radius + 1) squared neighbours for each pixel, 289 at this limit.
constexpr int kMaxOutline = 8;
constexpr int kMaxAtlasSide = 4096;

// One character's bitmap in pixels, rows top first and without padding. left and top lead from the
// pen position on the baseline to the bitmap's upper left corner, top counting upwards. A
// character without ink, such as a space, still carries its advance.
struct RenderedGlyph
{
    char32_t code = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    float advance = 0.0f;
    std::vector<UInt8> pixels;
    // With an outline: the glyph's own coverage, on the grid of pixels
    // (which then hold the outline's).
    std::vector<UInt8> fill;
    // The upper left corner in the atlas, counted from the atlas's top row.
    int atlasX = 0;
    int atlasY = 0;
};

// Shelf packing left to right, top to bottom, one pixel between glyphs; the
// atlas height is the next power of two. False when a width of side is too narrow.
bool Pack(std::vector<RenderedGlyph>& glyphs, int side, int& height)
{
    // Starting at 1 keeps an empty column and row along the atlas's edges too.
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (RenderedGlyph& glyph : glyphs)
    {
        // Needs the empty column on both sides: with a side of 64 a width of 62 fits and 63 does
        // not.
        if (glyph.width + 2 > side)
            return false;
        // With side 64 and x 40, a width of 23 still fits and leaves column 63 empty; a width of
        // 24 opens a new shelf.
        if (x + glyph.width + 1 > side)
        {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        glyph.atlasX = x;
        glyph.atlasY = y;
        x += glyph.width + 1;
        shelf = std::max(shelf, glyph.rows);
    }
    // Adds the last shelf, which no later glyph has closed, and the empty row below it: y 41 with
    // a shelf of 20 uses 62 rows, so the height becomes 64.
    const int used = y + shelf + 1;
    height = 1;
    while (height < used)
        height *= 2;
    // The atlas is never taller than wide; on false the caller tries again with a doubled side.
    return height <= side;
}

struct FreeTypeFace
{
    // The font file's bytes, which the face reads for as long as it lives.
    std::string bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace()
    {
        // The face goes before the library, because FT_Done_FreeType also destroys the faces still
        // open and would leave this pointer dangling. The bytes outlive both, as members are
        // destroyed after this body.
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};
} // namespace

// Without a source key this succeeds with present false and leaves fields as it was. With one, all
// five keys are erased before the first check, so they are gone after a failure too, and source
// may then be partly filled.
bool ExtractFontSource(Json& fields, FontSource& source, bool& present, std::string& error)
{
    present = fields.is_object() && fields.contains(kSourceKey);
    if (!present)
        return true;
    // Copies, not references: the erase calls below would leave references dangling.
    const Json file = fields[kSourceKey];
    // A missing key becomes a null value, which fails the integer check below, so the size is
    // required; for the characters null selects the default set.
    const Json size = fields.contains(kPixelSizeKey) ? fields[kPixelSizeKey] : Json();
    const Json characters = fields.contains(kCharactersKey) ? fields[kCharactersKey] : Json();
    const Json outline = fields.contains(kOutlineKey) ? fields[kOutlineKey] : Json(0);
    const Json outlineColor = fields.contains(kOutlineColorKey) ? fields[kOutlineColorKey] : Json("#000000");
    fields.erase(kSourceKey);
    fields.erase(kPixelSizeKey);
    fields.erase(kCharactersKey);
    fields.erase(kOutlineKey);
    fields.erase(kOutlineColorKey);
    if (!outline.is_number_integer() || outline.get<int>() < 0 || outline.get<int>() > kMaxOutline)
    {
        error = std::string(kOutlineKey) + ": expected the outline's width in pixels, 0 to " + std::to_string(kMaxOutline);
        return false;
    }
    source.outline = outline.get<int>();
    unsigned rgb = 0;
    if (!outlineColor.is_string() || outlineColor.get<std::string>().size() != 7 || outlineColor.get<std::string>()[0] != '#' ||
        std::sscanf(outlineColor.get<std::string>().c_str() + 1, "%6x", &rgb) != 1)
    {
        error = std::string(kOutlineColorKey) + ": expected a colour as \"#RRGGBB\"";
        return false;
    }
    // "#FF8000" is read as 0xFF8000 and splits into 255, 128 and 0; each cast keeps the low eight
    // bits.
    source.outlineColor[0] = static_cast<unsigned char>(rgb >> 16);
    source.outlineColor[1] = static_cast<unsigned char>(rgb >> 8);
    source.outlineColor[2] = static_cast<unsigned char>(rgb);
    if (!file.is_string() || file.get<std::string>().empty())
    {
        error = std::string(kSourceKey) + ": expected the path of a TrueType font file";
        return false;
    }
    source.path = file.get<std::string>();
    if (!size.is_number_integer() || size.get<int>() < 1 || size.get<int>() > 256)
    {
        error = std::string(kPixelSizeKey) + ": expected the size in pixels, 1 to 256";
        return false;
    }
    source.pixelSize = size.get<int>();
    source.characters.clear();
    if (characters.is_null())
    {
        // The printable ASCII characters, space to tilde, 95 in all.
        for (char32_t c = 32; c < 127; ++c)
            source.characters.push_back(c);
        return true;
    }
    if (!characters.is_string())
    {
        error = std::string(kCharactersKey) + ": expected the characters as text";
        return false;
    }
    GrowableArray<UInt16> units;
    if (!Utf8StringToUtf16(characters.get<std::string>(), units))
    {
        error = std::string(kCharactersKey) + ": is not UTF-8 text";
        return false;
    }
    for (UInt16 unit : units)
    {
        // UTF-16 writes a character beyond U+FFFF as two units from this range, so meeting one
        // unit is enough to refuse the text.
        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            error = std::string(kCharactersKey) + ": characters beyond U+FFFF have no 16-bit code";
            return false;
        }
        // Repeated characters are kept once, at their first place; otherwise each repeat would be
        // rendered and packed again.
        if (std::find(source.characters.begin(), source.characters.end(), unit) == source.characters.end())
            source.characters.push_back(unit);
    }
    return true;
}

namespace
{
// What FreeType made of a source: the glyphs packed into one atlas (top row
// first), the face's metrics and kerning pairs, all in pixels of the size.
struct RasterisedFace
{
    std::vector<RenderedGlyph> glyphs;
    int width = 0;
    int height = 0;
    float ascender = 0.0f;
    float lineHeight = 0.0f;
    std::vector<std::pair<std::pair<char32_t, char32_t>, float>> kerning;
};

// At least four digits, as in the U+ notation: 0xE9 gives "00E9".
std::string HexCode(char32_t code)
{
    char hex[9]; // up to eight digits of a 32-bit code
    snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    return hex;
}

// Grows the glyph by radius on every side: its pixels become the outline's
// coverage (the most of the glyph's within a disc of radius), its own
// coverage moves to fill.
void AddOutline(RenderedGlyph& glyph, int radius)
{
    // A 5 x 7 glyph with radius 2 becomes 9 x 11.
    const int width = glyph.width + 2 * radius, rows = glyph.rows + 2 * radius;
    // The outline is read from fill and written to ring. In a single buffer, pixels already
    // widened would spread again.
    std::vector<UInt8> fill(static_cast<size_t>(width) * rows, 0), ring(fill.size(), 0);
    for (int y = 0; y < glyph.rows; ++y)
    {
        for (int x = 0; x < glyph.width; ++x)
            fill[static_cast<size_t>(y + radius) * width + x + radius] = glyph.pixels[static_cast<size_t>(y) * glyph.width + x];
    }
    for (int y = 0; y < rows; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            UInt8 most = 0;
            for (int dy = -radius; dy <= radius; ++dy)
            {
                for (int dx = -radius; dx <= radius; ++dx)
                {
                    const int sx = x + dx, sy = y + dy;
                    // With radius 2 the offset (2, 0) is inside the disc, 4 <= 4, and (2, 1) is
                    // outside, 5 > 4. Neighbours beyond the grid are skipped, which counts them as
                    // empty.
                    if (dx * dx + dy * dy <= radius * radius && sx >= 0 && sy >= 0 && sx < width && sy < rows)
                        most = std::max(most, fill[static_cast<size_t>(sy) * width + sx]);
                }
            }
            ring[static_cast<size_t>(y) * width + x] = most;
        }
    }
    glyph.pixels = std::move(ring);
    glyph.fill = std::move(fill);
    glyph.width = width;
    glyph.rows = rows;
    // The corner moves out by radius to the left and upwards, so the glyph's own shape stays where
    // it was relative to the pen.
    glyph.left -= radius;
    glyph.top += radius;
    glyph.advance += static_cast<float>(radius);
}

bool Rasterise(const FontSource& source, const std::string& contentRoot, RasterisedFace& out, std::string& error)
{
    // A path that starts with a slash is taken as it is; others are relative to the content
    // folder.
    const std::string path = !source.path.empty() && source.path[0] == '/' ? source.path : contentRoot + "/" + source.path;
    FreeTypeFace ft;
    const FileReadResult read = ReadRegularFile(path, ft.bytes);
    if (!read)
    {
        error = std::string(kSourceKey) + ": " + read.Describe(path);
        return false;
    }
    if (FT_Init_FreeType(&ft.library) != 0 ||
        FT_New_Memory_Face(ft.library, reinterpret_cast<const FT_Byte*>(ft.bytes.data()), static_cast<FT_Long>(ft.bytes.size()), 0, &ft.face) != 0)
    {
        error = std::string(kSourceKey) + ": cannot read " + path + " as a font";
        return false;
    }
    // A width of 0 tells FreeType to use the same value as the height.
    if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(source.pixelSize)) != 0)
    {
        error = std::string(kPixelSizeKey) + ": the face has no size " + std::to_string(source.pixelSize);
        return false;
    }
    // FreeType gives these metrics in 1/64 pixel: 1184 becomes 18.5.
    out.ascender = static_cast<float>(ft.face->size->metrics.ascender) / 64.0f;
    out.lineHeight = static_cast<float>(ft.face->size->metrics.height) / 64.0f;
    for (char32_t code : source.characters)
    {
        const FT_UInt index = FT_Get_Char_Index(ft.face, code);
        // Index 0 is the face's missing-glyph entry, so a character the face lacks stops the build
        // of this font instead of drawing a placeholder box.
        if (index == 0 || FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) != 0)
        {
            error = std::string(kCharactersKey) + ": the face has no glyph for U+" + HexCode(code);
            return false;
        }
        // The face has one slot, which the next FT_Load_Glyph overwrites, so the metrics and
        // pixels are copied out here.
        const FT_GlyphSlot slot = ft.face->glyph;
        RenderedGlyph glyph;
        glyph.code = code;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.advance = static_cast<float>(slot->advance.x) / 64.0f;
        glyph.pixels.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows));
        for (int row = 0; row < glyph.rows; ++row)
        {
            // Rows in FreeType's buffer are pitch bytes apart, which can differ from the width;
            // the copy closes the gaps.
            const UInt8* from = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch;
            std::copy(from, from + glyph.width, glyph.pixels.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
        }
        // Outlining comes before packing, so the atlas places the grown sizes.
        if (source.outline > 0)
            AddOutline(glyph, source.outline);
        out.glyphs.push_back(std::move(glyph));
    }
    // Tallest first packs the shelves tightly; the list keeps the characters' order.
    std::vector<RenderedGlyph*> order;
    // These pointers stay valid because out.glyphs does not grow after this.
    for (RenderedGlyph& glyph : out.glyphs)
        order.push_back(&glyph);
    // Stable, so glyphs of equal height keep the characters' order and the layout is the same for
    // the same input.
    std::stable_sort(order.begin(), order.end(), [](const RenderedGlyph* a, const RenderedGlyph* b) { return a->rows > b->rows; });
    std::vector<RenderedGlyph> packed;
    for (RenderedGlyph* glyph : order)
        packed.push_back(*glyph);
    // Tries widths of 64, 128 and so on up to the limit. Each attempt overwrites the positions of
    // the one before, and the one that succeeds leaves its height in out.height.
    int side = 64;
    while (side <= kMaxAtlasSide && !Pack(packed, side, out.height))
        side *= 2;
    if (side > kMaxAtlasSide)
    {
        error = "the glyphs do not fit a texture of " + std::to_string(kMaxAtlasSide) + " pixels";
        return false;
    }
    out.width = side;
    // packed was copied from order, so the same index names the same glyph in both.
    for (size_t i = 0; i < order.size(); ++i)
    {
        order[i]->atlasX = packed[i].atlasX;
        order[i]->atlasY = packed[i].atlasY;
    }
    if (FT_HAS_KERNING(ft.face))
    {
        // Each ordered pair is asked for, since "AV" and "VA" can differ; 95 characters make 9025
        // lookups. Only pairs with a nonzero distance are kept.
        for (char32_t previous : source.characters)
        {
            const FT_UInt left = FT_Get_Char_Index(ft.face, previous);
            for (char32_t current : source.characters)
            {
                FT_Vector kerning;
                if (FT_Get_Kerning(ft.face, left, FT_Get_Char_Index(ft.face, current), FT_KERNING_DEFAULT, &kerning) == 0 && kerning.x != 0)
                    out.kerning.push_back({ { previous, current }, static_cast<float>(kerning.x) / 64.0f });
            }
        }
    }
    return true;
}

// Writes the atlas into texture, rows bottom first as textures store them:
// Alpha8 the coverage, RGBA32 white with the coverage as alpha.
bool FillAtlas(Texture2D& texture, const RasterisedFace& face, int format, std::string& error, const unsigned char* outlineColor = nullptr)
{
    if (!texture.InitTexture(face.width, face.height, format, 0, 1))
    {
        error = "an atlas of " + std::to_string(face.width) + " x " + std::to_string(face.height) + " cannot be made";
        return false;
    }
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
    {
        error = "the atlas's pixels cannot be written";
        return false;
    }
    const int bytes = format == kTexFormatAlpha8 ? 1 : 4;
    UInt8* pixels = image.GetImageData();
    for (int y = 0; y < face.height; ++y)
    {
        UInt8* row = pixels + static_cast<std::ptrdiff_t>(y) * image.GetRowBytes();
        for (int x = 0; x < face.width; ++x)
        {
            // Clears the gaps between glyphs to no coverage. In RGBA32 their colour is still
            // white, so filtering at a glyph's edge does not mix in a dark fringe.
            for (int b = 0; b < bytes; ++b)
                row[x * bytes + b] = bytes == 4 && b < 3 ? 255 : 0;
        }
    }
    for (const RenderedGlyph& glyph : face.glyphs)
    {
        for (int row = 0; row < glyph.rows; ++row)
        {
            // Flips the rows: in an atlas 64 high, atlas row 1 goes to texture row 62.
            UInt8* to = pixels + static_cast<std::ptrdiff_t>(face.height - 1 - (glyph.atlasY + row)) * image.GetRowBytes();
            for (int x = 0; x < glyph.width; ++x)
            {
                const size_t at = static_cast<size_t>(row * glyph.width + x);
                // The last byte of a pixel is the alpha in RGBA32 and the only byte in Alpha8.
                to[(glyph.atlasX + x) * bytes + bytes - 1] = glyph.pixels[at];
                // Outlined: the ring's colour, blended to white by the glyph's own coverage.
                if (bytes == 4 && outlineColor != nullptr && !glyph.fill.empty())
                {
                    // Adding 127 rounds the division to the nearest value: a colour of 100 with
                    // coverage 128 gives 100 + 78 = 178, coverage 0 keeps 100 and 255 gives 255.
                    for (int c = 0; c < 3; ++c)
                        to[(glyph.atlasX + x) * 4 + c] = static_cast<UInt8>(outlineColor[c] + ((255 - outlineColor[c]) * glyph.fill[at] + 127) / 255);
                }
            }
        }
    }
    return true;
}
} // namespace

bool FillFontFromTrueType(Font& font, const FontSource& source, const std::string& contentRoot, std::string& error)
{
    // The font's m_Texture must be set before this call; a reference to another kind of object
    // gives null here as well.
    Texture2D* texture = dynamic_cast<Texture2D*>(font.m_Texture.Resolve());
    if (texture == nullptr)
    {
        error = "m_Texture: name the Texture2D the glyphs are packed into";
        return false;
    }
    // Alpha8 holds coverage alone and has no room for a second colour.
    if (source.outline != 0)
    {
        error = std::string(kOutlineKey) + ": only the toolkit's bitmap fonts (RGBA) can be outlined";
        return false;
    }
    RasterisedFace face;
    if (!Rasterise(source, contentRoot, face, error))
        return false;
    if (!FillAtlas(*texture, face, kTexFormatAlpha8, error))
    {
        error = "m_Texture: " + error;
        return false;
    }
    font.m_CharacterRects.clear();
    const float width = static_cast<float>(face.width);
    const float height = static_cast<float>(face.height);
    for (const RenderedGlyph& glyph : face.glyphs)
    {
        CharacterInfo info;
        // Stored relative to the font's start offset, which must therefore be set already: with an
        // offset of 32, code 65 is stored as 33.
        info.index = static_cast<int>(glyph.code) - font.m_AsciiStartOffset;
        // Texture coordinates count from the bottom: atlasY 1 with 10 rows in a height of 64
        // starts at 1 - 11/64, about 0.83.
        info.uv = Rectf(static_cast<float>(glyph.atlasX) / width, 1.0f - static_cast<float>(glyph.atlasY + glyph.rows) / height,
            static_cast<float>(glyph.width) / width, static_cast<float>(glyph.rows) / height);
        // From the top of the line (the ascender) down to the glyph's top, then its rows.
        info.vert = Rectf(static_cast<float>(glyph.left), static_cast<float>(glyph.top) - face.ascender, static_cast<float>(glyph.width), -static_cast<float>(glyph.rows));
        info.width = glyph.advance;
        font.m_CharacterRects.push_back(info);
    }
    font.m_KerningValues.clear();
    for (const auto& [pair, value] : face.kerning)
        font.m_KerningValues[{ static_cast<UInt16>(pair.first), static_cast<UInt16>(pair.second) }] = value;
    font.m_GridFont = false;
    font.m_FontSize = source.pixelSize;
    font.m_LineSpacing = face.lineHeight;
    font.m_Kerning = 1.0f;
    font.BuildCharacterCache();
    return true;
}

// Writes one info line, then one line for each glyph, in whole pixels. Kerning pairs are not part
// of the definition.
bool MakeBitmapFontDefinition(const FontSource& source, const std::string& contentRoot, Texture2D& texture, std::string& definition, std::string& error)
{
    RasterisedFace face;
    if (!Rasterise(source, contentRoot, face, error))
        return false;
    for (const RenderedGlyph& glyph : face.glyphs)
    {
        // Checked before FillAtlas, so a refused code leaves the texture and the definition
        // untouched.
        if (glyph.code > 255)
        {
            error = std::string(kCharactersKey) + ": a bitmap font has codes 0 to 255, not U+" + HexCode(glyph.code);
            return false;
        }
    }
    // Without an outline the null colour leaves the glyphs white, with only their alpha varying.
    if (!FillAtlas(texture, face, kTexFormatRGBA32, error, source.outline > 0 ? source.outlineColor : nullptr))
        return false;
    definition = "info size=" + std::to_string(source.pixelSize) + " line_height=" + std::to_string(static_cast<int>(std::lround(face.lineHeight))) + "\n";
    const int ascender = static_cast<int>(std::lround(face.ascender));
    for (const RenderedGlyph& glyph : face.glyphs)
    {
        // shift_y is the distance from the top of the line down to the glyph: ascender 18 and top
        // 14 give 4. It is negative for a glyph that rises above the ascender, as an outline can
        // make it do.
        definition += "glyph _id=" + std::to_string(glyph.code) + " x=" + std::to_string(glyph.atlasX) + " y=" + std::to_string(glyph.atlasY) +
                      " w=" + std::to_string(glyph.width) + " h=" + std::to_string(glyph.rows) + " shift_x=" + std::to_string(glyph.left) +
                      " shift_y=" + std::to_string(ascender - glyph.top) + " pen_advance=" + std::to_string(static_cast<int>(std::lround(glyph.advance))) + "\n";
    }
    return true;
}
