// Sprite lists that the tool packs: the 2x atlas repeats the 1x layout
// doubled, the packed layout becomes the set's sprite records as an atlas
// and rectangles would, and a build packs with the toolkit's own packer and
// names what is wrong with the images.

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tools/DataBuilder/SpritePacking.h"
#include "Tools/DataBuilder/SpriteSetSource.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace
{
// A twin whose pixel (x, y) is (x, y, 7, 255).
RgbaImage Numbered(int width, int height)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(), { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255 });
    return image;
}

// A PNG of that size, opaque inside the border, clear on it.
std::string BorderedPNG(int width, int height, int border)
{
    Image image(width, height, kTexFormatRGBA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool inside = x >= border && x < width - border && y >= border && y < height - border;
            const std::uint8_t pixel[4] = { 200, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(inside ? 255 : 0) };
            std::memcpy(image.GetRowPtr(y) + 4 * x, pixel, 4);
        }
    std::string png;
    EXPECT_TRUE(image.EncodePNG(png));
    return png;
}

class SpritePackingTest : public DataBuilderTest
{
protected:
    void SetUp() override
    {
        DataBuilderTest::SetUp();
        std::filesystem::create_directories(m_Data / "Managed");
        for (const char* file : { "QuarnEngine.dll", "Assembly-CSharp-firstpass.dll" })
            std::filesystem::copy_file(std::string(QUARN_DATA_DIR "/Managed/") + file, m_Data / ("Managed/" + std::string(file)));
        m_Content.Write("BuildSettings.json", R"({ "levels": ["Scenes/Main.json"] })");
        m_Content.Write("Settings/MonoManager.json", R"({ "class": "MonoManager",
            "m_AssemblyNames": ["QuarnEngine.dll", "", "Assembly-CSharp-firstpass.dll"] })");
        m_Content.Write("Assets/Sprites.json", R"({ "objects": [
            { "class": "MonoScript", "name": "SpriteSet", "m_Name": "SpriteSet", "m_ClassName": "SpriteSet", "m_Namespace": "",
              "m_AssemblyName": "Assembly-CSharp-firstpass.dll" },
            { "class": "MonoScript", "name": "Holder", "m_Name": "Holder", "m_ClassName": "SpriteSetHolder", "m_Namespace": "",
              "m_AssemblyName": "Assembly-CSharp-firstpass.dll" },
            { "class": "Texture2D", "name": "Packed", "m_Name": "Packed", "packedAtlas": "Sprites/Packed.json", "m_TextureFormat": 4 },
            { "class": "Texture2D", "name": "Packed@2x", "m_Name": "Packed@2x", "packedAtlas": "Sprites/Packed.json", "packedScale": 2,
              "m_TextureFormat": 4 },
            { "class": "MonoBehaviour", "name": "Set", "m_Name": "Set", "m_Script": "Assets/Sprites:SpriteSet", "spriteList": "Sprites/Packed.json" } ] })");
        // Loaded by path only: the resource manager keeps them in the build.
        m_Content.Write("Settings/ResourceManager.json", R"({ "class": "ResourceManager",
            "m_Container": { "packed": "Assets/Sprites:Packed", "packed@2x": "Assets/Sprites:Packed@2x" } })");
        m_Content.Write("Scenes/Main.json", R"({ "gameObjects": [ { "m_Name": "User", "components": [ { "class": "Transform" },
            { "class": "MonoBehaviour", "m_Script": "Assets/Sprites:Holder", "m_SpriteSet": "Assets/Sprites:Set" } ] } ] })");
        WriteImages();
    }

    // Two 16 x 16 images (12 x 12 once trimmed) and their twins.
    void WriteImages()
    {
        for (const char* name : { "A", "B" })
        {
            m_Content.Write(std::string("Sprites/") + name + ".png", BorderedPNG(16, 16, 2));
            m_Content.Write(std::string("Sprites/") + name + "@2x.png", BorderedPNG(32, 32, 4));
        }
    }

    void WriteList(const std::string& settings, const std::string& twinB = "Sprites/B@2x.png")
    {
        m_Content.Write("Sprites/Packed.json", R"({ "pack": { "sprites": [
            { "name": "A", "source": "Sprites/A.png", "source2x": "Sprites/A@2x.png" },
            { "name": "B", "source": "Sprites/B.png", "source2x": ")" + twinB + R"(" } ])" + settings + " } }");
    }
};
} // namespace

TEST(SpritePacking, TheTwinAtlasIsTheLayoutDoubled)
{
    // One 2 x 1 block at (1, 1) of a 32 x 32 atlas, with one pixel of
    // padding; trimmed from a 4 x 1 source at column 1.
    PackedSpriteList packed;
    packed.width = packed.height = 32;
    PackedSpriteList::Sprite sprite;
    sprite.x = sprite.y = 1;
    sprite.width = 2;
    sprite.height = 1;
    sprite.sourceWidth = 4;
    sprite.sourceHeight = 1;
    sprite.offsetX = 1;
    packed.sprites.push_back(sprite);
    const std::vector<std::uint8_t> atlas = LayOutDoubled(packed, { Numbered(8, 2) }, 1, 1);
    ASSERT_EQ(64u * 64u * 4u, atlas.size());
    auto at = [&](int x, int y) { return std::vector<int>(atlas.begin() + (y * 64 + x) * 4, atlas.begin() + (y * 64 + x) * 4 + 4); };
    // atlas pixel -> twin pixel (x, y), or none
    struct Case
    {
        int x, y;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 2, 2, { 2, 0, 7, 255 } },    // the block's first pixel: the twin's trimmed column 2
        { 5, 3, { 5, 1, 7, 255 } },    // its last
        { 0, 0, { 2, 0, 7, 255 } },    // the padding ring repeats the edge
        { 7, 5, { 5, 1, 7, 255 } },
        { 0, 4, { 2, 1, 7, 255 } },
        { 8, 2, { 0, 0, 0, 0 } },      // beyond the ring
        { 2, 6, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, at(c.x, c.y)) << c.x << ", " << c.y;
}

TEST(SpritePacking, APackedLayoutBecomesSpriteRecords)
{
    ScratchFolder content;
    content.Write("Sprites/P.json", R"({ "pack": { "sprites": [] } })");
    PackedSpriteList layout;
    layout.width = 64;
    layout.height = 32;
    PackedSpriteList::Sprite sprite;
    sprite.name = "Gem";
    sprite.key = "gem";
    sprite.x = 8;
    sprite.y = 4;        // from the bottom row
    sprite.width = 16;
    sprite.height = 12;
    sprite.sourceWidth = 20;
    sprite.sourceHeight = 18;
    sprite.offsetX = 2;
    sprite.offsetY = 4;
    layout.sprites.push_back(sprite);
    Json fields = Json::object();
    fields[kSpriteListKey] = "Sprites/P.json";
    std::string error;
    ASSERT_TRUE(ExpandSpriteList(content.Path(), fields, error, [&](const std::string&, const Json&, std::string&) { return &layout; })) << error;
    EXPECT_EQ(64, fields["textureWidth"]);
    EXPECT_EQ(32, fields["textureHeight"]);
    const Json& gem = fields["sprites"][0];
    EXPECT_EQ("gem", gem["key"]);
    EXPECT_EQ(Json::array({ 0.125, 0.125, 0.25, 0.375 }), gem["uvRect"]);
    EXPECT_EQ(Json::array({ 16.0, 12.0 }), gem["size"]);
    EXPECT_EQ(Json::array({ 20.0, 18.0 }), gem["sourceSize"]);
    EXPECT_EQ(Json::array({ 2.0, 4.0 }), gem["offset"]);

    fields[kSpriteListKey] = "Sprites/P.json";
    EXPECT_FALSE(ExpandSpriteList(content.Path(), fields, error)) << "packing needs the tool's runtime";
}

TEST_F(SpritePackingTest, TheBuildPacksWithTheToolkitsPacker)
{
    // Trimmed to 14 x 14 (a pixel of margin round the visible 12 x 12) with
    // 2 pixels of padding: 18 x 18 blocks, one above the other in 32 x 64.
    WriteList(R"(, "trimTransparent": true, "paddingX": 2, "paddingY": 2)");
    ASSERT_TRUE(Build()) << AllErrors();
    DataFolderReader reader(m_Data.Path(), 1);
    Texture2D* atlas = nullptr;
    Texture2D* twin = nullptr;
    std::vector<std::string> files = DataFileNames(1);
    files.push_back(kResourcesFileName);
    for (const std::string& file : files)
    {
        for (const auto& [id, object] : reader.LoadAll(file))
        {
            if (auto* texture = dynamic_cast<Texture2D*>(object))
                (std::string(texture->GetName()) == "Packed" ? atlas : twin) = texture;
        }
    }
    ASSERT_NE(nullptr, atlas);
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(32, atlas->GetDataWidth());
    EXPECT_EQ(64, atlas->GetDataHeight());
    EXPECT_EQ(64, twin->GetDataWidth());
    EXPECT_EQ(128, twin->GetDataHeight());
    const std::uint8_t* pixels = atlas->GetRawImageData();
    // The first block's image starts at (2, 2): source pixel (2, 2) of the
    // 16 x 16 image, whose trim kept columns and rows 1 to 14.
    EXPECT_EQ(std::vector<int>({ 200, 2, 2, 255 }), std::vector<int>(pixels + (3 * 32 + 3) * 4, pixels + (3 * 32 + 3) * 4 + 4));
    const std::uint8_t* doubled = twin->GetRawImageData();
    EXPECT_EQ(std::vector<int>({ 200, 4, 4, 255 }), std::vector<int>(doubled + (6 * 64 + 6) * 4, doubled + (6 * 64 + 6) * 4 + 4));
}

TEST_F(SpritePackingTest, MistakesInPackedImagesAreNamed)
{
    struct Case
    {
        const char* settings;
        const char* twinB;
        const char* message;
    };
    const Case cases[] = {
        { "", "Sprites/A.png", "sprite \"B\": its 2x image is 16 x 16, not twice its 16 x 16" },
        { R"(, "maxWidth": 16, "maxHeight": 16)", "Sprites/B@2x.png", "the images do not fit an atlas of at most 16 x 16" },
        { R"(, "growth": 4)", "Sprites/B@2x.png", "\"growth\" is 0 to 3" },
        { "", "Sprites/Nothing.png", "Sprites/Nothing.png is missing" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        WriteList(c.settings, c.twinB);
        EXPECT_FALSE(Build());
        EXPECT_TRUE(HasError(c.message)) << AllErrors();
    }
}

// A sprite list or one of its images with a folder, a file that cannot be
// read (a link in a circle; a link to /proc/self/mem, a regular file whose
// first read fails: tests run as root, whom permissions do not keep out) or
// an empty file in its place: the build stops naming it, never aborts.
TEST_F(SpritePackingTest, AListOrImageThatIsAFolderUnreadableOrEmptyIsNamed)
{
    const std::pair<const char*, const char*> files[] = {
        { "Sprites/Packed.json", "unexpected end of input" },
        { "Sprites/A.png", "is not a PNG that can be read" },
        { "Sprites/B@2x.png", "is not a PNG that can be read" },
    };
    for (const auto& [file, emptyWords] : files)
    {
        const std::filesystem::path path = m_Content / file;
        const std::pair<std::function<void()>, std::string> faults[] = {
            { [&] { std::filesystem::create_directory(path); }, "is not a regular file (a folder)" },
            { [&] {
                  std::filesystem::create_symlink(path.string() + ".other", path);
                  std::filesystem::create_symlink(path, path.string() + ".other");
              },
              "could not be opened (Too many levels of symbolic links)" },
            { [&] { std::filesystem::create_symlink("/proc/self/mem", path); }, "could not be read (Input/output error)" },
            { [&] { std::ofstream(path, std::ios::binary); }, emptyWords },
        };
        for (const auto& [make, words] : faults)
        {
            SCOPED_TRACE(std::string(file) + ": " + words);
            WriteList("");
            std::filesystem::remove(path);
            std::filesystem::remove(path.string() + ".other");
            make();
            EXPECT_FALSE(Build());
            ASSERT_FALSE(m_Messages.errors.empty());
            for (const std::string& error : m_Messages.errors)
            {
                EXPECT_NE(error.find(file), std::string::npos) << error;
                EXPECT_NE(error.find(words), std::string::npos) << error;
            }
            std::filesystem::remove_all(path);
            std::filesystem::remove(path.string() + ".other");
            WriteImages();
        }
    }
}
