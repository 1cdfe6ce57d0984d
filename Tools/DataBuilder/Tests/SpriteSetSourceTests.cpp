// Sprite lists as the sources of sprite sets: the rectangles of the 1x atlas
// become the set's sprite records, in texture coordinates that grow upwards,
// and the mistakes an author makes are named.

#include "Tools/DataBuilder/SpriteSetSource.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The start of a PNG of that size: as far as the size is read.
std::string PNGHeader(int width, int height)
{
    // The signature holds no zero byte, so building the string from a plain literal keeps all
    // eight bytes.
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The chunk length, 13, counts the two 4-byte sizes and the 5 bytes added at the end. Its
    // leading zero bytes need the explicit count of 4, since a plain literal would end at the
    // first of them.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (int value : { width, height })
    {
        // PNG stores numbers with the high byte first, so the shift runs down from 24: 256 becomes
        // 00 00 01 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    }
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0. No
    // checksum or pixel data follows, so these files serve to read a size but cannot be decoded.
    return bytes + std::string("\x08\x06\0\0\0", 5);
}

// A content folder with a 256 x 128 atlas, its 2x atlas and the list.
struct SpriteListContent
{
    ScratchFolder content;

    // The default 2x size is exactly twice 256 x 128; a test passes another width to make the two
    // atlases disagree.
    explicit SpriteListContent(const std::string& list, int width2x = 512, int height2x = 256)
    {
        content.Write("Sprites/A.png", PNGHeader(256, 128));
        content.Write("Sprites/A@2x.png", PNGHeader(width2x, height2x));
        content.Write("Sprites/A.json", list);
    }

    // Starts from an object that holds the list key alone, so whatever else the caller finds in
    // fields afterwards came from the expansion.
    bool Expand(Json& fields, std::string& error) const
    {
        fields = Json::object();
        fields[kSpriteListKey] = "Sprites/A.json";
        return ExpandSpriteList(content.Path(), fields, error);
    }
};
} // namespace

TEST(SpriteSetSource, RectanglesBecomeSpriteRecords)
{
    // The // line is inside the raw string and so part of the list: the test also requires that
    // the list's parser accepts comments.
    SpriteListContent source(R"({ "atlas": "Sprites/A.png", "atlas2x": "Sprites/A@2x.png", "sprites": [
        // y counts down from the atlas's top row
        { "name": "Panel", "rect": [0, 0, 64, 32] },
        { "name": "Digit", "rect": [128, 96, 32, 32], "key": "d", "trim": [4, 2, 40, 36] } ] })");
    Json fields;
    std::string error;
    // Asserted, not expected, because the lines below index into what a successful expansion
    // leaves in fields.
    ASSERT_TRUE(source.Expand(fields, error)) << error;
    EXPECT_FALSE(fields.contains(kSpriteListKey));
    EXPECT_EQ(256, fields["textureWidth"]);
    EXPECT_EQ(128, fields["textureHeight"]);
    ASSERT_EQ(2u, fields["sprites"].size());

    const Json& panel = fields["sprites"][0];
    EXPECT_EQ("Panel", panel["key"]) << "the key is the name unless told otherwise";
    // The rectangle is x, y, width and height over the atlas size, with y turned over: (128 - 0 -
    // 32) / 128 = 0.75, 64 / 256 = 0.25 and 32 / 128 = 0.25. The sizes are powers of two, so the
    // fractions are exact and can be compared for equality.
    EXPECT_EQ(Json::array({ 0.0, 0.75, 0.25, 0.25 }), panel["uvRect"]) << "the top rows are the top of the texture";
    EXPECT_EQ(Json::array({ 64.0, 32.0 }), panel["size"]);
    // Without "trim" the source size is the rectangle's own size and the offset is zero.
    EXPECT_EQ(Json::array({ 64.0, 32.0 }), panel["sourceSize"]);
    EXPECT_EQ(Json::array({ 0.0, 0.0 }), panel["offset"]);

    const Json& digit = fields["sprites"][1];
    EXPECT_EQ("d", digit["key"]);
    // This rectangle touches the atlas's bottom row, 96 + 32 = 128, so its v is 0; u is 128 / 256
    // = 0.5.
    EXPECT_EQ(Json::array({ 0.5, 0.0, 0.125, 0.25 }), digit["uvRect"]);
    // "trim" [4, 2, 40, 36] splits into the offset (4, 2) and the untrimmed size (40, 36); the 32
    // x 32 rectangle fits in it, as 4 + 32 <= 40 and 2 + 32 <= 36.
    EXPECT_EQ(Json::array({ 40.0, 36.0 }), digit["sourceSize"]);
    EXPECT_EQ(Json::array({ 4.0, 2.0 }), digit["offset"]);
}

TEST(SpriteSetSource, MistakesAreNamed)
{
    struct Case
    {
        const char* list;
        // Matters to the case that names "atlas2x"; the others pass the matching 512.
        int width2x;
        // A part of the expected error, so a case can leave out text such as a full path or the
        // parser's own words.
        const char* message;
    };
    // Each list is meant to fail for one reason. "Wide" ends at 200 + 57 = 257, one pixel past the
    // 256 wide atlas, and "Flat" has no width. The list that names A.json as its atlas points at
    // itself, a file that exists but lacks the PNG signature. The last list is cut off in
    // mid-JSON, so just the file name before the parser's message is checked.
    const Case cases[] = {
        { R"({ "sprites": [] })", 512, "Sprites/A.json: needs \"atlas\" (a PNG path) and \"sprites\" (a list)" },
        { R"({ "atlas": "Sprites/None.png", "sprites": [] })", 512, "cannot read a PNG header from" },
        { R"({ "atlas": "Sprites/A.json", "sprites": [] })", 512, "A.json is not a PNG" },
        { R"({ "atlas": "Sprites/A.png", "atlas2x": "Sprites/A@2x.png", "sprites": [] })", 510,
          "\"atlas2x\" is 510 x 256, not twice the atlas's 256 x 128" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "rect": [0, 0, 1, 1] } ] })", 512, "a sprite needs a \"name\"" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "name": "Wide", "rect": [200, 0, 57, 1] } ] })", 512,
          "sprite \"Wide\": \"rect\" does not lie in the 256 x 128 atlas" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "name": "Flat", "rect": [0, 0, 0, 4] } ] })", 512, "does not lie in" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "name": "Few", "rect": [0, 0, 4] } ] })", 512, "\"rect\" must be [x, y, width, height]" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "name": "T", "rect": [0, 0, 4, 4], "trim": [1] } ] })", 512, "\"trim\" must be" },
        { R"({ "atlas": "Sprites/A.png", "sprites": [ { "name": "K", "rect": [0, 0, 4, 4], "key": 3 } ] })", 512, "\"key\" must be text" },
        { R"({ "atlas": )", 512, "Sprites/A.json: " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        SpriteListContent source(c.list, c.width2x);
        Json fields;
        std::string error;
        EXPECT_FALSE(source.Expand(fields, error));
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    }

    // Nothing is written here, so the list file itself is absent. These two errors are compared
    // whole, which also shows that the second call replaces the first call's text instead of
    // adding to it.
    ScratchFolder empty;
    Json fields = Json::object();
    fields[kSpriteListKey] = "Sprites/Nothing.json";
    std::string error;
    EXPECT_FALSE(ExpandSpriteList(empty.Path(), fields, error));
    EXPECT_EQ("Sprites/Nothing.json is missing", error);
    // A number where the path should be is refused for its type, with a message that names no
    // file.
    fields[kSpriteListKey] = 3;
    EXPECT_FALSE(ExpandSpriteList(empty.Path(), fields, error));
    EXPECT_EQ("expected the path of a sprite list in the content folder", error);
}

namespace
{
// A content folder with a 64 x 32 tile atlas and the list.
struct TileListContent
{
    ScratchFolder content;

    explicit TileListContent(const std::string& list)
    {
        content.Write("Tiles/T.png", PNGHeader(64, 32));
        // The same size as T.png, so that a set built from this atlas can be told from the list's
        // by path alone.
        content.Write("Tiles/Other.png", PNGHeader(64, 32));
        content.Write("Tiles/T.json", list);
    }

    // atlasSource stands for the source of the set's own atlas texture, which must be the PNG the
    // list names; an empty string means the atlas has no source.
    bool Expand(Json& fields, std::string& error, const std::string& atlasSource = "Tiles/T.png") const
    {
        fields = Json::object();
        fields[kTileListKey] = "Tiles/T.json";
        return ExpandTileList(content.Path(), fields, atlasSource, error);
    }
};
} // namespace

TEST(TileListSource, TilesBecomeEntriesWithTheirRegions)
{
    TileListContent source(R"({ "atlas": "Tiles/T.png", "tiles": [
        { "key": "Fill", "rect": [0, 0, 16, 16] },
        { "key": "Top", "rect": [16, 24, 32, 8], "trim": [4, 8, 40, 16], "offset": [0.25, -0.5] } ] })");
    Json fields;
    std::string error;
    ASSERT_TRUE(source.Expand(fields, error)) << error;
    EXPECT_FALSE(fields.contains(kTileListKey));
    ASSERT_EQ(2u, fields["entries"].size());

    const Json& fill = fields["entries"][0];
    // The list's key names are stored as numbers: "Fill" as 3 and, below, "Top" as 0.
    EXPECT_EQ(3, fill["m_Key"]);
    // Turned over as for sprites: (32 - 0 - 16) / 32 = 0.5, with 16 / 64 = 0.25 wide and 16 / 32 =
    // 0.5 high.
    EXPECT_EQ(Json::array({ 0.0, 0.5, 0.25, 0.5 }), fill["region"]["rect"]) << "the top rows are the top of the texture";
    EXPECT_EQ(16, fill["region"]["sourceWidth"]);
    EXPECT_EQ(0, fill["region"]["offsetX"]);
    EXPECT_EQ(Json::array({ 0.0, 0.0 }), fill["offset"]);

    const Json& top = fields["entries"][1];
    EXPECT_EQ(0, top["m_Key"]);
    // v is (32 - 24 - 8) / 32 = 0, the atlas's bottom edge. The region's width and height below
    // stay in pixels.
    EXPECT_EQ(Json::array({ 0.25, 0.0, 0.5, 0.25 }), top["region"]["rect"]);
    EXPECT_EQ(32, top["region"]["width"]);
    EXPECT_EQ(8, top["region"]["height"]);
    EXPECT_EQ(40, top["region"]["sourceWidth"]);
    EXPECT_EQ(16, top["region"]["sourceHeight"]);
    EXPECT_EQ(4, top["region"]["offsetX"]);
    // The trim fits exactly in height: 8 below plus the 8 rows of the rectangle make the source
    // height of 16.
    EXPECT_EQ(8, top["region"]["offsetY"]);
    // The entry's offset is in cells and passes through unscaled, unlike the region's pixel
    // offsets from "trim".
    EXPECT_EQ(Json::array({ 0.25, -0.5 }), top["offset"]);
}

TEST(TileListSource, MistakesNameTheListAndTheTile)
{
    struct Case
    {
        const char* list;
        const char* atlasSource;
        const char* message;
    };
    // Tiles are counted from 0, so the bad key after a good "Fill" is reported as tile 1. The
    // "Left" rectangles run past the 64 x 32 atlas by a little: 60 + 5 = 65 across, 30 + 4 = 34
    // down. The trim [1, 0, 4, 4] fails because 1 + 4 = 5 does not fit in a source width of 4.
    const Case cases[] = {
        { R"({ "tiles": [] })", "Tiles/T.png", "Tiles/T.json: needs \"atlas\" (a PNG path) or \"packed\" (a sprite list), and \"tiles\" (a list)" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [] })", "Tiles/Other.png",
          "Tiles/T.json: the atlas Tiles/T.png is not the source of the set's \"atlas\" (Tiles/Other.png)" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [] })", "", "is not the source of the set's \"atlas\" (none)" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Fill", "rect": [0, 0, 4, 4] }, { "key": "Middle", "rect": [0, 0, 4, 4] } ] })",
          "Tiles/T.png", "Tiles/T.json: tile 1 (Middle): \"Middle\" is not a tile key" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "rect": [0, 0, 4, 4] } ] })", "Tiles/T.png", "tile 0: needs a \"key\"" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [60, 0, 5, 4] } ] })", "Tiles/T.png",
          "tile 0 (Left): \"rect\" does not lie in the 64 x 32 atlas" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [0, 30, 4, 4] } ] })", "Tiles/T.png", "does not lie in" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [0, 0, 4] } ] })", "Tiles/T.png", "\"rect\" must be [x, y, width, height]" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [0, 0, 4.5, 4] } ] })", "Tiles/T.png", "whole pixels" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [0, 0, 4, 4], "trim": [1, 0, 4, 4] } ] })", "Tiles/T.png",
          "\"trim\" must be [left, bottom, sourceWidth, sourceHeight] around the rectangle" },
        { R"({ "atlas": "Tiles/T.png", "tiles": [ { "key": "Left", "rect": [0, 0, 4, 4], "offset": 1 } ] })", "Tiles/T.png",
          "\"offset\" must be [x, y] in cells" },
        { R"({ "atlas": )", "Tiles/T.png", "Tiles/T.json: " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        TileListContent source(c.list);
        Json fields;
        std::string error;
        // The case's atlas source replaces the default, which is how the mismatched and the empty
        // source reach the check.
        EXPECT_FALSE(source.Expand(fields, error, c.atlasSource));
        EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    }
}
