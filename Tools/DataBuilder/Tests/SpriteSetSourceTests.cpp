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
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (int value : { width, height })
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes + std::string("\x08\x06\0\0\0", 5);
}

// A content folder with a 256 x 128 atlas, its 2x atlas and the list.
struct SpriteListContent
{
    ScratchFolder content;

    explicit SpriteListContent(const std::string& list, int width2x = 512, int height2x = 256)
    {
        content.Write("Sprites/A.png", PNGHeader(256, 128));
        content.Write("Sprites/A@2x.png", PNGHeader(width2x, height2x));
        content.Write("Sprites/A.json", list);
    }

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
    SpriteListContent source(R"({ "atlas": "Sprites/A.png", "atlas2x": "Sprites/A@2x.png", "sprites": [
        // y counts down from the atlas's top row
        { "name": "Panel", "rect": [0, 0, 64, 32] },
        { "name": "Digit", "rect": [128, 96, 32, 32], "key": "d", "trim": [4, 2, 40, 36] } ] })");
    Json fields;
    std::string error;
    ASSERT_TRUE(source.Expand(fields, error)) << error;
    EXPECT_FALSE(fields.contains(kSpriteListKey));
    EXPECT_EQ(256, fields["textureWidth"]);
    EXPECT_EQ(128, fields["textureHeight"]);
    ASSERT_EQ(2u, fields["sprites"].size());

    const Json& panel = fields["sprites"][0];
    EXPECT_EQ("Panel", panel["key"]) << "the key is the name unless told otherwise";
    EXPECT_EQ(Json::array({ 0.0, 0.75, 0.25, 0.25 }), panel["uvRect"]) << "the top rows are the top of the texture";
    EXPECT_EQ(Json::array({ 64.0, 32.0 }), panel["size"]);
    EXPECT_EQ(Json::array({ 64.0, 32.0 }), panel["sourceSize"]);
    EXPECT_EQ(Json::array({ 0.0, 0.0 }), panel["offset"]);

    const Json& digit = fields["sprites"][1];
    EXPECT_EQ("d", digit["key"]);
    EXPECT_EQ(Json::array({ 0.5, 0.0, 0.125, 0.25 }), digit["uvRect"]);
    EXPECT_EQ(Json::array({ 40.0, 36.0 }), digit["sourceSize"]);
    EXPECT_EQ(Json::array({ 4.0, 2.0 }), digit["offset"]);
}

TEST(SpriteSetSource, MistakesAreNamed)
{
    struct Case
    {
        const char* list;
        int width2x;
        const char* message;
    };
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

    ScratchFolder empty;
    Json fields = Json::object();
    fields[kSpriteListKey] = "Sprites/Nothing.json";
    std::string error;
    EXPECT_FALSE(ExpandSpriteList(empty.Path(), fields, error));
    EXPECT_EQ("cannot read Sprites/Nothing.json", error);
    fields[kSpriteListKey] = 3;
    EXPECT_FALSE(ExpandSpriteList(empty.Path(), fields, error));
    EXPECT_EQ("expected the path of a sprite list in the content folder", error);
}
