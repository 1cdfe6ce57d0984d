// The game's drawn art: its colours come from the palette and text stays
// readable on its panels; drawings are rasterised through the cache of
// outside programs' outputs (rebuilt only when something that decides the
// bytes changed); the 2x atlases of the committed sets are the 1x layouts
// doubled; sprites that ask for it get meshes of their alpha regions; tiles
// may name the sprites of a packed layout; outlined bitmap fonts; the
// default GUI skin's borders fit in its images.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/DataBuilder/AlphaRegionMesh.h"
#include "Tools/DataBuilder/FontSource.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/SpritePacking.h"
#include "Tools/DataBuilder/SpriteSetSource.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Checks the committed art and the data-building code that prepares it, by two routes. Some tests
// read the committed drawings, palette, skin and alpha-region table as they stand and measure
// them; others write small inputs to scratch folders, or build layouts in memory, and compare what
// the builder's functions return. The last test joins both: it builds the whole committed content
// twice and inspects the objects it loads back. The generated-file cache folder and its made and
// reused counters are shared state outside any test object, so a test that checks the counters
// resets them first.
const std::string kArt = std::string(QUARN_SOURCE_DIR) + "/Content/Art";

// Binary mode keeps the bytes as they are on disk, which the PNG header check and the comparison
// of cut drawings rely on. A file that cannot be opened gives an empty string and no error, so a
// missing file shows up later, as a failed parse or a failed size check.
std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The game's drawings (every SVG file below Content/Art), in the folder's order.
std::vector<fs::path> Drawings()
{
    std::vector<fs::path> drawings;
    // Without an error_code argument the iterator throws when the folder cannot be opened, so a
    // missing art folder fails the calling test instead of giving it an empty list. The order of
    // entries is unspecified, so callers must not depend on it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kArt))
    {
        if (entry.path().extension() == ".svg")
            drawings.push_back(entry.path());
    }
    return drawings;
}

// A parse failure is recorded with EXPECT_TRUE because the ASSERT macros need a function that
// returns void. The caller therefore carries on with whatever the parser left in the value, and
// the test is already marked as failed.
Json Palette()
{
    Json palette;
    std::string error;
    EXPECT_TRUE(ParseJsonText(ReadAll(kArt + "/Palette.json"), palette, error)) << error;
    return palette;
}

// Lets hex colours be compared whatever their case: "#1d2b36" and "#1D2B36" become the same text.
// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// WCAG 2 relative luminance of "#RRGGBB".
double Luminance(const std::string& hex)
{
    // The three channels are read as two hex digits each at offsets 1, 3 and 5, after the "#",
    // scaled to 0 to 1 and made linear before weighting. For "#959595" each channel is 149 / 255 =
    // 0.584, which becomes about 0.30 linear; the weights add up to 1, so the luminance is about
    // 0.30 as well.
    double channels[3];
    for (int i = 0; i < 3; ++i)
    {
        const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
        channels[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

// Taking the larger luminance as the numerator makes the order of the arguments irrelevant and
// keeps the ratio at 1 or more. The 0.05 on both sides also avoids a division by zero for black:
// black on white is (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(const std::string& a, const std::string& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// Works on the raw text of the drawings, not on a parsed tree: a regular expression finds each
// paint written as an attribute (fill="#FFFFFF") or as an inline style (fill:#FFFFFF), and its
// second group is the value looked up in the palette.
TEST(ArtPalette, EveryDrawingPaintsWithPaletteColoursOnly)
{
    std::set<std::string> palette;
    // This has to be a copy. Palette() returns a temporary, and a reference to its "colours"
    // member would dangle once the statement ends.
    const Json colours = Palette()["colours"];
    for (const auto& [name, value] : colours.items())
        palette.insert(Upper(value.get<std::string>()));
    // Every paint a drawing can name: fills, strokes and gradient stops.
    const std::regex paint(R"re((fill|stroke|stop-color|color|flood-color|lighting-color)\s*[=:]\s*"?([^";\s/>]+))re");
    int drawings = 0;
    for (const fs::path& drawing : Drawings())
    {
        ++drawings;
        const std::string text = ReadAll(drawing);
        // The search below understands a paint name followed directly by its value, so drawings
        // that use constructs it does not cover are refused outright.
        EXPECT_EQ(std::string::npos, text.find("<style")) << drawing << ": paints through style sheets are not checked";
        EXPECT_EQ(std::string::npos, text.find("<text")) << drawing << ": text comes from the game's fonts";
        for (std::sregex_iterator it(text.begin(), text.end(), paint), end; it != end; ++it)
        {
            const std::string value = (*it)[2].str();
            // "none" paints nothing, and a url(#...) reference points at a gradient or pattern in
            // the same file, whose own colours are matched where they are defined. Other values
            // must equal a palette entry as text, so a short form such as "#FFF" does not match
            // "#FFFFFF".
            if (value == "none" || value.rfind("url(#", 0) == 0)
                continue;
            EXPECT_TRUE(palette.count(Upper(value)) != 0) << drawing << ": " << (*it)[0].str() << " is no palette colour";
        }
    }
    // Guards against an empty pass: if the folder moved or the extension test stopped matching,
    // the loop would check nothing and still succeed.
    EXPECT_GT(drawings, 100);
}

TEST(ArtPalette, TextOnItsPanelHasAContrastOfAtLeastFourAndAHalf)
{
    // Held in a named variable because colours below is a reference into it.
    const Json palette = Palette();
    const Json& colours = palette["colours"];
    ASSERT_GE(palette["textOnPanel"].size(), 5u);
    for (const Json& pair : palette["textOnPanel"])
    {
        const std::string text = pair["text"], panel = pair["panel"];
        // The pairs name colours by their palette keys, not by hex value. Both keys are checked
        // before use because operator[] on a const JSON object is undefined for a key that is
        // absent.
        ASSERT_TRUE(colours.contains(text) && colours.contains(panel)) << text << " on " << panel;
        EXPECT_GE(Contrast(colours[text], colours[panel]), 4.5) << text << " on " << panel;
    }
    // The colours the play screen and the friends list set in code, and
    // white for what they tint.
    std::set<std::string> values;
    for (const auto& [name, value] : colours.items())
        values.insert(Upper(value.get<std::string>()));
    for (const char* required : { "#258512", "#D71D13", "#7BAB72", "#A7BFA2", "#D3D3D3", "#FFFFFF" })
        EXPECT_TRUE(values.count(required) != 0) << required;
    // The check itself: black on white is 21:1, a mid grey on white fails.
    EXPECT_NEAR(21.0, Contrast("#000000", "#FFFFFF"), 1e-9);
    // The grey has a luminance of about 0.30, so the ratio is 1.05 / 0.35, about 3, well under the
    // limit. With the 21:1 case above, this pins the formula at its top end and at a value that
    // must be rejected.
    EXPECT_LT(Contrast("#959595", "#FFFFFF"), 4.5);
}

// The default GUI skin's styles nine-slice their images at their borders: a
// style whose borders on two opposite sides add up to more than its image
// would stretch an upside-down strip of texels across its middle.
TEST(DefaultSkin, EveryStylesBordersFitInItsImages)
{
    const std::string builtin = std::string(QUARN_SOURCE_DIR) + "/Content/Builtin/";
    Json resources;
    std::string error;
    ASSERT_TRUE(ParseJsonText(ReadAll(builtin + "Resources.json"), resources, error)) << error;
    // Points into resources, which therefore has to stay alive and unchanged for the rest of the
    // test. If two objects had the skin's name, the last would be used.
    const Json* skin = nullptr;
    for (const Json& object : resources["objects"])
        if (object.value("name", "") == "GameSkin/GameSkin.guiskin")
            skin = &object;
    ASSERT_NE(nullptr, skin) << "the default skin";
    std::set<std::string> images;
    for (const auto& [key, style] : skin->items())
    {
        // The skin's members hold more than styles; an object counts as a style here when it has
        // an "m_Normal" state.
        if (!style.is_object() || !style.contains("m_Normal"))
            continue;
        // A missing border, or a missing side of one, counts as 0. The border belongs to the
        // style, so the same sums are checked against the background of each state in the loop
        // below.
        const Json border = style.value("m_Border", Json::object());
        const int left = border.value("m_Left", 0), right = border.value("m_Right", 0);
        const int top = border.value("m_Top", 0), bottom = border.value("m_Bottom", 0);
        for (const auto& [stateKey, state] : style.items())
        {
            if (!state.is_object() || !state.contains("m_Background"))
                continue;
            const std::string file = builtin + state["m_Background"].get<std::string>();
            // The PNG's width and height, big-endian in its header.
            const std::string png = ReadAll(file);
            // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and
            // 4-byte type, which puts the width at byte 16 and the height at byte 20. Reading both
            // needs 24 bytes; a missing file reads as empty and stops here instead of being
            // indexed past its end.
            ASSERT_GE(png.size(), 24u) << file;
            auto word = [&](size_t at) {
                // Going through uint8_t first keeps bytes of 0x80 and above from being
                // sign-extended and spoiling the higher bits. The bytes 00 00 01 00 give 256.
                return static_cast<int>((static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
                                        (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]));
            };
            EXPECT_LE(left + right, word(16)) << key << "." << stateKey << ": " << file;
            EXPECT_LE(top + bottom, word(20)) << key << "." << stateKey << ": " << file;
            images.insert(file);
        }
    }
    // The set counts distinct paths, so an image shared by several states or styles counts once.
    // Adding an image to the skin or dropping one means changing this number.
    EXPECT_EQ(26u, images.size()) << "the skin's images, each checked";
}

// Follows one cache folder through repeated requests, failures and a prefetch, reading the made
// and reused counters and the folder's contents after the steps. The sections build on one
// another: the later ones use the broken drawing and the entries left by the earlier ones.
TEST(GeneratedFileCache, RunsAProgramOnceForEachInputAndArguments)
{
    ScratchFolder cache, content;
    // Set before the first request, so that the entries counted later come from this test and the
    // folder used by other builds is left alone.
    SetGeneratedFileCacheFolder(cache.Path());
    content.Write("Dot.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"><rect width="2" height="2" fill="#FFFFFF"/></svg>)");
    ResetGeneratedFileCounts();
    std::string first, again, twice, error;
    ASSERT_TRUE(ResolveImageSource(content.Path(), "Dot.svg", 1, first, error)) << error;
    ASSERT_TRUE(ResolveImageSource(content.Path(), "Dot.svg", 1, again, error)) << error;
    ASSERT_TRUE(ResolveImageSource(content.Path(), "Dot.svg", 2, twice, error)) << error;
    EXPECT_EQ(first, again);
    EXPECT_NE(first, twice);
    // Two outputs are made, the drawing at scale 1 and at scale 2, since the scale is part of what
    // identifies an entry. The second request at scale 1 is the one reuse.
    EXPECT_EQ(2, GetGeneratedFileCounts().made);
    EXPECT_EQ(1, GetGeneratedFileCounts().reused);
    EXPECT_TRUE(fs::is_regular_file(twice));
    // The same drawing elsewhere is the same entry: paths play no part.
    content.Write("Copy/Dot.svg", ReadAll(fs::path(content.Path()) / "Dot.svg"));
    ASSERT_TRUE(ResolveImageSource(content.Path(), "Copy/Dot.svg", 1, again, error)) << error;
    EXPECT_EQ(first, again);

    // A drawing the program cannot read fails, naming it, and leaves nothing behind.
    content.Write("Broken.svg", "<svg");
    EXPECT_FALSE(ResolveImageSource(content.Path(), "Broken.svg", 1, again, error));
    EXPECT_NE(std::string::npos, error.find("Broken.svg: its XML does not close")) << error;
    content.Write("Unreadable.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="x" height="y"><rect/></svg>)");
    EXPECT_FALSE(ResolveImageSource(content.Path(), "Unreadable.svg", 1, again, error));
    EXPECT_NE(std::string::npos, error.find("Unreadable.svg: rsvg-convert failed")) << error;
    EXPECT_FALSE(ResolveImageSource(content.Path(), "Missing.svg", 1, again, error));
    EXPECT_NE(std::string::npos, error.find("Missing.svg is missing")) << error;
    EXPECT_FALSE(ResolveImageSource(content.Path(), "Picture.png", 2, again, error)) << "a PNG has one size";
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache.Path()))
    {
        EXPECT_EQ(".png", entry.path().extension()) << entry.path();
        ++entries;
    }
    // The two entries are Dot.svg at its two scales. The copy under another path shared the first,
    // and the failed requests added none.
    EXPECT_EQ(2u, entries);

    // Drawings made ahead, several at a time, are then found in the cache;
    // broken ones are left for the request to report.
    ResetGeneratedFileCounts();
    std::vector<std::pair<std::string, int>> drawings;
    for (int i = 0; i < 6; ++i)
    {
        const std::string name = "Many/" + std::to_string(i) + ".svg";
        // Each width differs (1 to 6), so the six drawings have different contents. With equal
        // contents, those of the same scale would share an entry and fewer than six would be made.
        content.Write(name, R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + std::to_string(i + 1) + R"(" height="2"/>)");
        drawings.emplace_back(name, 1 + i % 2);
    }
    // A drawing that fails and a repeat of the first one are added to the batch; neither may raise
    // the count of six made.
    drawings.emplace_back("Broken.svg", 1);
    drawings.emplace_back("Many/0.svg", 1);
    PrefetchImageSources(content.Path(), drawings);
    EXPECT_EQ(6, GetGeneratedFileCounts().made);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(ResolveImageSource(content.Path(), "Many/" + std::to_string(i) + ".svg", 1 + i % 2, again, error)) << error;
    // All six requests are served from the cache: made stays at 6 and reused goes from 0 to 6,
    // which also shows that the repeat in the batch was not counted as a reuse.
    EXPECT_EQ(6, GetGeneratedFileCounts().made);
    EXPECT_EQ(6, GetGeneratedFileCounts().reused);
    for (const fs::directory_entry& entry : fs::directory_iterator(cache.Path()))
        EXPECT_EQ(".png", entry.path().extension()) << entry.path() << ": no partial output is left";
    // The folder setting outlives this test, so it is replaced before the scratch folder goes out
    // of scope.
    SetGeneratedFileCacheFolder(std::string());
}

// A drawing cut short still draws what the rasteriser parsed, without a
// word: one whose XML does not close is refused. Every drawing of the game
// closes, and none of them closes when cut anywhere short of its end.
TEST(GeneratedFileCache, ADrawingWhoseXmlDoesNotCloseIsRefused)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* problem; // "" when it closes
    };
    const Case cases[] = {
        { "one element", "<svg/>", "" },
        { "declaration, doctype with a subset, comment", R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "<g>">]><!-- <g> --><svg></svg>)", "" },
        { "quoted '>' and '/'", R"(<svg a="1>2" b='/'><g id=">"/><![CDATA[</g>]]></svg>  )", "" },
        { "empty", "", "its XML has no root element" },
        { "cut inside a tag", R"(<svg><rect width="2)", "its XML does not close (a tag runs to the end)" },
        { "cut after an open element", "<svg><g><rect/>", "its XML does not close (<g> is still open at the end)" },
        { "cut inside a comment", "<svg><!-- a", "its XML does not close (a comment, character data or instruction runs to the end)" },
        { "crossed elements", "<svg><g></svg></g>", "its XML is not well formed (</svg> closes <g>)" },
        { "two roots", "<svg/><svg/>", "its XML is not well formed (an element follows the root element)" },
    };
    for (const Case& c : cases)
    {
        std::string problem;
        // The expected result is derived from the message: an empty problem means the document
        // closes. The next check then also requires the message to be empty for documents that
        // close.
        EXPECT_EQ(XmlDocumentCloses(c.text, problem), c.problem[0] == '\0') << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    const std::vector<fs::path> drawings = Drawings();
    for (const fs::path& drawing : drawings)
    {
        const std::string text = ReadAll(drawing);
        std::string problem;
        EXPECT_TRUE(XmlDocumentCloses(text, problem)) << drawing << ": " << problem;
        // Cutting just before the last ">" leaves the final tag unfinished. Dropping the last byte
        // would not do, since it may be a newline after the root element: "<svg></svg>" plus a
        // newline would still close, while a cut at this position leaves "<svg></svg".
        const size_t end = text.rfind('>');
        for (size_t cut : { size_t(0), text.size() / 4, text.size() / 2, end })
            EXPECT_FALSE(XmlDocumentCloses(text.substr(0, cut), problem)) << drawing << " cut at " << cut;
    }
    EXPECT_GT(drawings.size(), 0u);
}

// The table the toolkit's own mesher is tested with as well, so that a sprite
// meshed here and one meshed by a script in the player get the same quads.
TEST(AlphaRegionMesh, TheToolkitsImageTableMeshesToTheSameQuads)
{
    struct Image
    {
        std::string name;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
        // The expected quads as x, y, width, height. They are compared as whole vectors, so the
        // order in which the mesher emits them matters as much as their sizes.
        std::vector<std::array<int, 4>> opaque, blended;
    };
    std::vector<Image> images;
    std::ifstream table(std::string(QUARN_SOURCE_DIR) + "/Scripts/Game/Sprites/Tests/Fixtures/alpha_regions.txt");
    ASSERT_TRUE(table.good());
    // Each line starts with its kind. "image" gives a name, size and starting alpha and opens a
    // new image; "fill" gives a rectangle and an alpha; "opaque" and "blended" give one expected
    // quad. The last three apply to the most recent image, so one that comes before any image
    // fails.
    for (std::string line; std::getline(table, line);)
    {
        std::istringstream words(line);
        // The read is tested first, so a blank line is skipped before the first character of kind
        // is looked at.
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "image")
        {
            Image image;
            int alpha = 0;
            ASSERT_TRUE(words >> image.name >> image.width >> image.height >> alpha) << line;
            for (int i = 0; i < image.width * image.height; ++i)
                image.rgba.insert(image.rgba.end(), { 255, 255, 255, static_cast<std::uint8_t>(alpha) });
            images.push_back(image);
            continue;
        }
        ASSERT_FALSE(images.empty()) << line;
        Image& image = images.back();
        std::array<int, 4> r {};
        ASSERT_TRUE(words >> r[0] >> r[1] >> r[2] >> r[3]) << line;
        if (kind == "fill")
        {
            int alpha = 0;
            ASSERT_TRUE(words >> alpha) << line;
            // Overwrites the alpha byte alone, so a later fill wins where two overlap. In an image
            // 4 wide, pixel (1, 2) has its alpha at (2 * 4 + 1) * 4 + 3 = 39. Rectangles must lie
            // inside the image, as the index is not checked.
            for (int y = r[1]; y < r[1] + r[3]; ++y)
                for (int x = r[0]; x < r[0] + r[2]; ++x)
                    image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] = static_cast<std::uint8_t>(alpha);
        }
        else
        {
            ASSERT_TRUE(kind == "opaque" || kind == "blended") << line;
            (kind == "opaque" ? image.opaque : image.blended).push_back(r);
        }
    }
    ASSERT_GT(images.size(), 10u);
    // Reduces the mesher's quads to plain arrays, which can be compared with the table's by ==.
    auto flat = [](const std::vector<AlphaRegionQuad>& quads) {
        std::vector<std::array<int, 4>> out;
        for (const AlphaRegionQuad& q : quads)
            out.push_back({ q.x, q.y, q.width, q.height });
        return out;
    };
    for (const Image& image : images)
    {
        SCOPED_TRACE(image.name);
        const AlphaRegionMeshes meshes = BuildAlphaRegionMeshes(image.rgba.data(), image.width, image.height);
        EXPECT_EQ(image.opaque, flat(meshes.opaque));
        EXPECT_EQ(image.blended, flat(meshes.blended));
    }
    // Null pixels with a non-zero size must give no quads instead of being read.
    EXPECT_TRUE(BuildAlphaRegionMeshes(nullptr, 4, 4).opaque.empty());
}

// Hands the expansion a ready layout and a recording mesh maker, so the sprite fields and mesh
// sources can be checked without packing an atlas or creating a mesh asset.
TEST(SpriteMeshes, MeshedSpritesGetFillAndEdgeMeshesInTheirAtlasPlace)
{
    ScratchFolder content;
    // The "pack" member is what sends the expansion to the packed lookup. Its own sprite list can
    // stay empty because the lookup below returns the prepared layout whatever the list says.
    content.Write("Sprites/P.json", R"({ "pack": { "sprites": [] } })");
    // One 8 x 64 image at (16, 0) of a 32 x 64 atlas: opaque below, soft above.
    PackedSpriteList layout;
    layout.width = 32;
    layout.height = 64;
    PackedSpriteList::Sprite sprite;
    sprite.name = "Post";
    sprite.key = "Post";
    sprite.x = 16;
    sprite.width = sprite.sourceWidth = 8;
    sprite.height = sprite.sourceHeight = 64;
    sprite.mesh = true;
    layout.sprites.push_back(sprite);
    RgbaImage image;
    image.width = 8;
    image.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 8; ++x)
            image.pixels.insert(image.pixels.end(), { 255, 255, 255, static_cast<std::uint8_t>(y < 32 ? 255 : 100) });
    layout.meshImages.push_back(image);
    std::map<std::string, Json> made;
    // Keeps the source it is given under the mesh's name and returns a reference of its own
    // making; the "#" prefix lets the test tell that the sprite's fields hold the returned value
    // and not the bare name.
    SpriteMeshMaker maker = [&](const std::string& name, const Json& source, std::string&) {
        made[name] = source;
        return "#" + name;
    };
    Json fields = Json::object();
    fields[kSpriteListKey] = "Sprites/P.json";
    std::string error;
    ASSERT_TRUE(ExpandSpriteList(content.Path(), fields, error, [&](const std::string&, const Json&, std::string&) { return &layout; }, maker)) << error;
    const Json& post = fields["sprites"][0];
    EXPECT_EQ("#PostFill", post["fillMesh"]);
    EXPECT_EQ("#PostEdge", post["edgeMesh"]);
    EXPECT_EQ(4u, post["fillData"]["elements"].size());
    EXPECT_EQ(4u, post["edgeData"]["elements"].size());
    ASSERT_EQ(2u, made.size());
    // Positions 0 to 1 across the image; texture coordinates in the atlas.
    const Json& fill = made["PostFill"];
    // The opaque half is rows 0 to 31 of 64 over the full width, hence x from 0 to 1 and y from 0
    // to 0.5. All the values here are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(Json::array({ Json::array({ 0.0, 0.0, 0.0 }), Json::array({ 0.0, 0.5, 0.0 }), Json::array({ 1.0, 0.5, 0.0 }), Json::array({ 1.0, 0.0, 0.0 }) }),
              fill["vertices"]);
    // The same corners in the atlas: u runs from 16 / 32 = 0.5 to 24 / 32 = 0.75, and v from 0 to
    // 32 / 64 = 0.5.
    EXPECT_EQ(Json::array({ Json::array({ 0.5, 0.0 }), Json::array({ 0.5, 0.5 }), Json::array({ 0.75, 0.5 }), Json::array({ 0.75, 0.0 }) }), fill["uv"]);
    EXPECT_EQ(Json::array({ 0, 1, 2, 2, 3, 0 }), fill["submeshes"][0]["triangles"]);

    // The first expansion replaced this key by the fields it describes, so it is set again. This
    // time no mesh maker is passed, and a sprite that asks for meshes must then fail by name
    // instead of losing them silently.
    fields[kSpriteListKey] = "Sprites/P.json";
    EXPECT_FALSE(ExpandSpriteList(content.Path(), fields, error, [&](const std::string&, const Json&, std::string&) { return &layout; }));
    EXPECT_NE(std::string::npos, error.find("sprite \"Post\": its meshes cannot be made here")) << error;
}

TEST(TileLists, TilesNameTheSpritesOfAPackedLayout)
{
    ScratchFolder content;
    PackedSpriteList layout;
    layout.width = 64;
    layout.height = 32;
    PackedSpriteList::Sprite fill;
    fill.name = "GroundFill";
    fill.x = 8;
    fill.y = 4;
    fill.width = fill.sourceWidth = 16;
    fill.height = fill.sourceHeight = 16;
    // Starts as a copy, so the row, height and source height stay those of the first sprite.
    PackedSpriteList::Sprite right = fill;
    right.name = "GroundRight";
    right.x = 40;
    // A trimmed sprite: 6 of its 8 source columns are kept, and the 2 dropped ones are on the
    // left, which gives the offset of 2.
    right.width = 6;
    right.sourceWidth = 8;
    right.offsetX = 2;
    layout.sprites = { fill, right };
    // The return type is spelled out because the two branches return a pointer to a non-const
    // layout and nullptr, from which no single type can be deduced.
    auto lookup = [&](const std::string& path, const Json&, std::string& error) -> const PackedSpriteList* {
        if (path == "Art/Ground.json")
            return &layout;
        error = "no such list";
        return nullptr;
    };
    struct Case
    {
        const char* list;
        const char* atlas;
        const char* error; // empty: expands
    };
    const Case cases[] = {
        { R"({ "packed": "Art/Ground.json", "tiles": [ { "key": "Fill", "sprite": "GroundFill" },
                                                      { "key": "Right", "sprite": "GroundRight", "offset": [0.5, 0] } ] })",
          "Art/Ground.json", "" },
        { R"({ "packed": "Art/Ground.json", "tiles": [ { "key": "Fill", "sprite": "GroundTop" } ] })", "Art/Ground.json",
          "tile 0 (Fill): Art/Ground.json packs no sprite \"GroundTop\"" },
        { R"({ "packed": "Art/Ground.json", "tiles": [ { "key": "Fill", "sprite": "GroundFill", "rect": [0, 0, 1, 1] } ] })", "Art/Ground.json",
          "in place of \"rect\" and \"trim\"" },
        { R"({ "packed": "Art/Ground.json", "tiles": [ { "key": "Fill", "sprite": "GroundFill" } ] })", "Tiles/Other.png",
          "is not the one the set's \"atlas\" packs (Tiles/Other.png)" },
        { R"({ "packed": "Art/Ground.json", "tiles": [ { "key": "Middle", "sprite": "GroundFill" } ] })", "Art/Ground.json",
          "\"Middle\" is not a tile key" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        // The cases share one path, which works because no content reader is passed and the list
        // is read from disk at each call.
        content.Write("Art/GroundTiles.json", c.list);
        Json fields = Json::object();
        fields[kTileListKey] = "Art/GroundTiles.json";
        std::string error;
        const bool expanded = ExpandTileList(content.Path(), fields, c.atlas, error, lookup);
        if (std::string(c.error).empty())
        {
            ASSERT_TRUE(expanded) << error;
            const Json& entries = fields["entries"];
            // The first region is x 8 / 64 = 0.125, y 4 / 32 = 0.125, width 16 / 64 = 0.25 and
            // height 16 / 32 = 0.5. The layout's y already counts from the bottom; flipping it
            // would give 12 / 32 = 0.375.
            ASSERT_EQ(2u, entries.size());
            // y counts up from the atlas's bottom row in texture coordinates.
            EXPECT_EQ(Json::array({ 0.125, 0.125, 0.25, 0.5 }), entries[0]["region"]["rect"]);
            // The key's name has been turned into its number. The trim is passed on in pixels,
            // unlike the rectangle, and the tile's own offset stays in cells as written.
            EXPECT_EQ(8, entries[1]["m_Key"]);
            EXPECT_EQ(2, entries[1]["region"]["offsetX"]);
            EXPECT_EQ(8, entries[1]["region"]["sourceWidth"]);
            EXPECT_EQ(Json::array({ 0.5, 0.0 }), entries[1]["offset"]);
        }
        else
        {
            EXPECT_FALSE(expanded);
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        }
    }
}

// Draws a single letter with an outline and counts the pixels of each colour in the resulting
// texture, then checks two settings that must be refused. It needs the Quicksand font installed at
// the path given below.
TEST_F(DataBuilderTest, AnOutlinedBitmapFontRingsWhiteGlyphsInItsColour)
{
    Json fields = Json::parse(R"({ "source": "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf", "pixelSize": 32,
                                   "characters": "I", "outline": 3, "outlineColor": "#1D2B36" })");
    FontSource source;
    bool present = false;
    std::string error;
    ASSERT_TRUE(ExtractFontSource(fields, source, present, error)) << error;
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    ASSERT_NE(nullptr, texture);
    std::string definition;
    ASSERT_TRUE(MakeBitmapFontDefinition(source, "", *texture, definition, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
    // Along the row through the glyph's middle: clear, then the ring's
    // colour, then white inside, then the ring again.
    int ring = 0, white = 0;
    bool sawRingBeforeWhite = false;
    // The whole image is scanned and ring adds up across rows, so "before" means earlier in scan
    // order, not necessarily in the same row.
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        // Steps by the image's row size in bytes, which need not equal four times its width.
        const std::uint8_t* row = image.GetImageData() + y * image.GetRowBytes();
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const std::uint8_t* p = row + 4 * x;
            // Partly transparent pixels are skipped. Among the opaque ones an exact match is
            // required, so blends between the ring and the glyph count as neither.
            if (p[3] != 255)
                continue;
            if (p[0] == 0x1D && p[1] == 0x2B && p[2] == 0x36)
                ++ring;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            {
                sawRingBeforeWhite = sawRingBeforeWhite || ring > 0;
                ++white;
            }
        }
    }
    EXPECT_GT(ring, 50);
    EXPECT_GT(white, 50);
    EXPECT_TRUE(sawRingBeforeWhite);
    // The texture was produced by hand above, so the test deletes it itself; image refers to its
    // pixels and must not be used after this.
    DeleteObjectLowLevel(texture);

    struct Case
    {
        const char* json;
        const char* error;
    };
    // The first case is one past the largest width allowed, the second a colour name in place of
    // hex digits. The messages are compared whole, so each call has to replace the previous error.
    const Case cases[] = {
        { R"({ "source": "F.ttf", "pixelSize": 8, "outline": 9 })", "outline: expected the outline's width in pixels, 0 to 8" },
        { R"({ "source": "F.ttf", "pixelSize": 8, "outline": 1, "outlineColor": "black" })", "outlineColor: expected a colour as \"#RRGGBB\"" },
    };
    for (const Case& c : cases)
    {
        Json bad = Json::parse(c.json);
        FontSource ignored;
        EXPECT_FALSE(ExtractFontSource(bad, ignored, present, error));
        EXPECT_EQ(c.error, error);
    }
}

namespace
{
// The number of entries in "levels" decides which data files the built folder is expected to hold,
// so the test below follows the settings when a level is added.
int CommittedLevelCount()
{
    Json settings;
    std::string error;
    EXPECT_TRUE(ParseJsonText(ReadAll(std::string(QUARN_SOURCE_DIR) + "/Content/BuildSettings.json"), settings, error)) << error;
    return static_cast<int>(settings["levels"].size());
}

// Assumes four bytes a pixel and rows without padding, and checks no bounds: callers keep x and y
// inside the texture. The pointer refers to the texture's own data.
const std::uint8_t* PixelAt(Texture2D& texture, int x, int y)
{
    return texture.GetRawImageData() + (static_cast<size_t>(y) * texture.GetDataWidth() + x) * 4;
}
} // namespace

// Two builds of the committed content from a fresh cache: the first
// rasterises every drawing, the second none, and both write the same bytes.
// The art's 2x atlases are the 1x layouts doubled (every flat 1x pixel is a
// flat 2x block of its colour at twice its place), no wider than 2048;
// scenery sprites come with their meshes.
TEST_F(DataBuilderTest, TheCommittedArtBuildsTheSameTwiceAndItsTwinAtlasesAreDoubled)
{
    ScratchFolder cache, first, second;
    ResetGeneratedFileCounts();
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(first, messages, cache.Path())) << ::AllErrors(messages);
    EXPECT_GT(GetGeneratedFileCounts().made, 200) << "each drawing at 1x and 2x";
    // Reset between the builds so that the zero below speaks for the second alone; both builds use
    // the same cache folder.
    ResetGeneratedFileCounts();
    ASSERT_TRUE(BuildCommittedContent(second, messages, cache.Path())) << ::AllErrors(messages);
    EXPECT_EQ(0, GetGeneratedFileCounts().made) << "an unchanged build regenerates nothing";
    const std::map<std::string, std::string> a = ReadFolder(first.Path()), b = ReadFolder(second.Path());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a)
    {
        // Files below Managed/ may differ in their bytes between builds, but they still count
        // towards the equal totals above.
        if (name.rfind("Managed/", 0) != 0)
        {
            EXPECT_TRUE(b.count(name) != 0 && b.at(name) == bytes) << name << " differs between two builds";
        }
    }

    const int levels = CommittedLevelCount();
    DataFolderReader reader(first.Path(), levels);
    std::map<std::string, Texture2D*> textures;
    std::set<std::string> meshes;
    std::vector<std::string> files = DataFileNames(levels);
    files.push_back(kResourcesFileName);
    for (const std::string& file : files)
    {
        for (const auto& [id, object] : reader.LoadAll(file))
        {
            // Textures are indexed by name across all the files, so if two share a name, the one
            // loaded last is the one checked.
            if (auto* texture = dynamic_cast<Texture2D*>(object))
                textures[texture->GetName()] = texture;
            if (auto* mesh = dynamic_cast<Mesh*>(object))
                meshes.insert(mesh->GetName());
        }
    }
    for (const char* set : { "Marks", "Stage", "Ui", "Mascot", "Intro", "Scenery", "Mover" })
    {
        SCOPED_TRACE(set);
        // Checked with count first because operator[] on the map would insert a null pointer for a
        // missing name, and the next lines dereference it.
        ASSERT_TRUE(textures.count(set) != 0 && textures.count(std::string(set) + "@2x") != 0);
        Texture2D& low = *textures[set];
        Texture2D& high = *textures[std::string(set) + "@2x"];
        // The exact doubling is asserted before any pixel is read: it keeps the lookups at 2x + 1
        // and 2y + 1 inside the larger atlas.
        ASSERT_EQ(2 * low.GetDataWidth(), high.GetDataWidth());
        ASSERT_EQ(2 * low.GetDataHeight(), high.GetDataHeight());
        EXPECT_LE(high.GetDataWidth(), 2048);
        EXPECT_LE(high.GetDataHeight(), 2048);
        int flat = 0, mismatched = 0;
        // The outermost rows and columns are left out so that the 3 by 3 neighbourhood read below
        // stays inside the texture.
        for (int y = 1; y + 1 < low.GetDataHeight(); ++y)
        {
            for (int x = 1; x + 1 < low.GetDataWidth(); ++x)
            {
                const std::uint8_t* p = PixelAt(low, x, y);
                // A pixel is flat when it is fully opaque and equal to its eight neighbours. Near
                // an edge the two scales are antialiased differently, so comparing there would
                // report differences that are not layout errors.
                bool uniform = p[3] == 255;
                for (int dy = -1; dy <= 1 && uniform; ++dy)
                    for (int dx = -1; dx <= 1 && uniform; ++dx)
                        uniform = std::equal(p, p + 4, PixelAt(low, x + dx, y + dy));
                if (!uniform)
                    continue;
                ++flat;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        // The 1x pixel (5, 7) covers x 10 to 11 and y 14 to 15 at 2x.
                        const std::uint8_t* q = PixelAt(high, 2 * x + dx, 2 * y + dy);
                        // Differences of up to 2 in a channel are accepted. The count goes up per
                        // channel, so one wrong 2x pixel can add four.
                        for (int c = 0; c < 4; ++c)
                            mismatched += std::abs(int(p[c]) - int(q[c])) > 2 ? 1 : 0;
                    }
            }
        }
        // Without enough flat pixels the zero mismatches below would prove nothing.
        EXPECT_GT(flat, 100);
        EXPECT_EQ(0, mismatched) << "of " << flat << " flat pixels";
    }
    // Every scenery piece has soft edges; the large ones opaque middles too.
    for (const char* mesh : { "TreeEdge", "BushEdge", "CloudEdge", "HillEdge", "RockEdge", "HillFill" })
        EXPECT_TRUE(meshes.count(mesh) != 0) << mesh;
    // The single textures the levels draw with. Their 2x twins are in the
    // art library for a level that draws at 2x; none does, so they stay out.
    for (const char* single : { "PlayBall", "Particle", "Trail", "Loading", "BarFill", "MeadowAtlas", "QuarryAtlas" })
        EXPECT_TRUE(textures.count(single) != 0) << single;
    for (const auto& [name, texture] : textures)
    {
        // Covers the pairs not named in the set list above. A texture without a twin is passed
        // over, and checking with count keeps the loop from adding null entries to the map it
        // walks.
        if (textures.count(name + "@2x") != 0)
        {
            EXPECT_EQ(2 * texture->GetDataWidth(), textures[name + "@2x"]->GetDataWidth()) << name;
        }
    }
    ASSERT_TRUE(textures.count("Loading") != 0);
    EXPECT_EQ(480, textures["Loading"]->GetDataWidth()) << "the loading card covers the screen at 1x";
}
