/*
 * Replaces a reference to a sprite list or tile list in an asset's fields with the data the list
 * describes. ExpandSpriteList and ExpandTileList each take the path out of fields, load the list,
 * find the atlas size from a PNG header or a packed layout, and convert the entries one by one.
 * Rectangles come in as pixels from the top left and leave as fractions of the atlas from the
 * bottom left. Packed layouts are first rewritten as ordinary list entries, so MakeSprite and
 * MakeTileEntry check and convert both kinds. The converted fields are stored only once the whole
 * list has passed, but the path is gone from fields even after a failure.
 */
#include "Tools/DataBuilder/SpriteSetSource.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/Utilities/File.h"
#include "Tools/DataBuilder/AlphaRegionMesh.h"
#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/SpritePacking.h"

#include <cstdint>
#include <fstream>
#include <set>

// Each key is both the field that names a list and the one the matching function erases.
const char* const kSpriteListKey = "spriteList";
const char* const kTileListKey = "tileList";

namespace
{
// The list through the tool's reader, or read and parsed into own.
const Json* ReadContentList(const std::string& contentRoot, const std::string& listPath, const ContentJsonReader& read, Json& own, std::string& error)
{
    // With a reader, own stays untouched and the result points at the reader's Json, which must
    // outlive the caller's use of it.
    if (read)
        return read(listPath, error);
    std::string text;
    const FileReadResult fileRead = ReadRegularFile(contentRoot + "/" + listPath, text);
    if (!fileRead)
    {
        error = fileRead.Describe(listPath);
        return nullptr;
    }
    if (!ParseJsonText(text, own, error))
    {
        error = listPath + ": " + error;
        return nullptr;
    }
    // The result points into the caller's variable, so own has to live as long as the list is
    // used.
    return &own;
}

// A PNG's size from its header chunk, without decoding the pixels.
bool ReadPNGSize(const std::string& path, int& width, int& height, std::string& error)
{
    static const std::uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::ifstream file(path, std::ios::binary);
    // These 24 bytes are the signature (8), the first chunk's length (4) and type (4), then width
    // and height (4 each). A shorter file fails the read.
    std::uint8_t header[24] = {};
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof(header)))
    {
        error = "cannot read a PNG header from " + path;
        return false;
    }
    // PNG stores numbers with the high byte first: 0, 0, 4, 0 is 1024. The first byte is widened
    // to unsigned before the shift, as a value of 128 or more moved up by 24 bits does not fit a
    // signed int.
    auto word = [&](int at) { return (std::uint32_t(header[at]) << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    if (!std::equal(kSignature, kSignature + 8, header) || std::string(reinterpret_cast<char*>(header) + 12, 4) != "IHDR")
    {
        error = path + " is not a PNG";
        return false;
    }
    const std::uint32_t w = word(16), h = word(20);
    // The bounds are tested while the values are unsigned, so the casts to int and the callers'
    // doubling of the size cannot overflow.
    if (w == 0 || h == 0 || w > 16384 || h > 16384)
    {
        error = path + " has an unusable size";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Needs exactly count numbers, whole or fractional. A failure part of the way through leaves the
// first elements of out overwritten, so the callers give up on false instead of falling back to
// their defaults.
bool ReadNumbers(const Json& value, size_t count, double* out)
{
    if (!value.is_array() || value.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number())
            return false;
        out[i] = value[i].get<double>();
    }
    return true;
}

// Checks one list entry against an atlas of width x height pixels and builds the sprite's fields.
// The errors name the sprite but not the list, which the caller puts in front.
bool MakeSprite(const Json& entry, int width, int height, Json& sprite, std::string& error)
{
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
    {
        error = "a sprite needs a \"name\"";
        return false;
    }
    const std::string name = entry["name"].get<std::string>();
    double rect[4];
    if (!entry.contains("rect") || !ReadNumbers(entry["rect"], 4, rect))
    {
        error = "sprite \"" + name + "\": \"rect\" must be [x, y, width, height]";
        return false;
    }
    // Touching the border is allowed: x 192 with width 64 fits an atlas 256 wide, x 193 does not.
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > width || rect[1] + rect[3] > height)
    {
        error = "sprite \"" + name + "\": \"rect\" does not lie in the " + std::to_string(width) + " x " + std::to_string(height) + " atlas";
        return false;
    }
    // Without "trim" the sprite counts as untrimmed: no offset, and a source size equal to the
    // rectangle's.
    double trim[4] = { 0, 0, rect[2], rect[3] };
    if (entry.contains("trim") && !ReadNumbers(entry["trim"], 4, trim))
    {
        error = "sprite \"" + name + "\": \"trim\" must be [left, bottom, sourceWidth, sourceHeight]";
        return false;
    }
    std::string key = name;
    if (entry.contains("key"))
    {
        if (!entry["key"].is_string())
        {
            error = "sprite \"" + name + "\": \"key\" must be text";
            return false;
        }
        key = entry["key"].get<std::string>();
    }
    // Texture coordinates grow upwards from the atlas's bottom row.
    sprite = Json::object();
    sprite["name"] = name;
    sprite["key"] = key;
    // In a 256 x 128 atlas, [64, 32, 64, 32] becomes [0.25, 0.5, 0.25, 0.25], the second from (128
    // - 32 - 32) / 128. The rectangle is held in doubles, so none of these divisions truncates.
    sprite["uvRect"] = Json::array({ rect[0] / width, (height - rect[1] - rect[3]) / height, rect[2] / width, rect[3] / height });
    // The untrimmed size goes into both sourceSize and pixelSize, while size is that of the
    // rectangle in the atlas.
    sprite["sourceSize"] = Json::array({ trim[2], trim[3] });
    sprite["size"] = Json::array({ rect[2], rect[3] });
    sprite["offset"] = Json::array({ trim[0], trim[1] });
    sprite["pixelSize"] = Json::array({ trim[2], trim[3] });
    return true;
}
}

namespace
{
// One mesh source of quads: positions 0 to 1 across the image, texture
// coordinates where the image lies in the atlas.
Json QuadMeshSource(const std::vector<AlphaRegionQuad>& quads, const PackedSpriteList& layout, const PackedSpriteList::Sprite& sprite,
                    int imageWidth, int imageHeight, Json& elements)
{
    // Each quad gets four vertices of its own, shared between its two triangles but not with
    // neighbouring quads. The lists stay parallel: entry n of vertices, uv and elements is the
    // same corner.
    Json vertices = Json::array(), uv = Json::array(), triangles = Json::array();
    elements = Json::array();
    // The place the untrimmed image's lower left corner would have in the atlas, negative if the
    // trim cut off more than lies beside the sprite. With x 20 and offsetX 3, left is 17, so a
    // corner at image column 3 lands on atlas column 20.
    const double left = sprite.x - sprite.offsetX, bottom = sprite.y - sprite.offsetY;
    for (const AlphaRegionQuad& q : quads)
    {
        // The corners run lower left, upper left, upper right, lower right, which makes both
        // triangles below clockwise with y up.
        const int corners[4][2] = { { q.x, q.y }, { q.x, q.y + q.height }, { q.x + q.width, q.y + q.height }, { q.x + q.width, q.y } };
        // Taken before this quad's corners are added, so it is the index of the first: the third
        // quad starts at 8 and its triangles are 8, 9, 10 and 10, 11, 8.
        const int base = static_cast<int>(vertices.size());
        for (const auto& c : corners)
        {
            // Divided by the untrimmed image's size, while the texture coordinates are divided by
            // the atlas's.
            const double px = static_cast<double>(c[0]) / imageWidth, py = static_cast<double>(c[1]) / imageHeight;
            vertices.push_back(Json::array({ px, py, 0.0 }));
            elements.push_back(Json::array({ px, py }));
            uv.push_back(Json::array({ (left + c[0]) / layout.width, (bottom + c[1]) / layout.height }));
        }
        for (int i : { 0, 1, 2, 2, 3, 0 })
            triangles.push_back(base + i);
    }
    Json source = Json::object();
    source["vertices"] = vertices;
    source["uv"] = uv;
    source["submeshes"] = Json::array({ Json{ { "triangles", triangles } } });
    return source;
}

// Adds mesh data to the entries of sprites that ask for it. sprites must already hold one entry
// per layout sprite in the same order, because entry i is changed in place.
bool AddSpriteMeshes(const PackedSpriteList& layout, Json& sprites, const SpriteMeshMaker& makeMesh, std::string& error)
{
    // meshImages has images for mesh sprites alone, so it needs a counter of its own: if the
    // second and third sprites want meshes, the third has i 2 but image 1.
    size_t image = 0;
    for (size_t i = 0; i < layout.sprites.size(); ++i)
    {
        const PackedSpriteList::Sprite& sprite = layout.sprites[i];
        if (!sprite.mesh)
            continue;
        // Without a mesh maker this is an error only once a sprite asks for meshes; lists that ask
        // for none pass.
        if (!makeMesh || image >= layout.meshImages.size())
        {
            error = "sprite \"" + sprite.name + "\": its meshes cannot be made here";
            return false;
        }
        const RgbaImage& pixels = layout.meshImages[image++];
        const AlphaRegionMeshes meshes = BuildAlphaRegionMeshes(pixels.pixels.data(), pixels.width, pixels.height);
        Json& entry = sprites[i];
        // The two kinds of region differ just in their field names and mesh suffix. The quads are
        // held by reference, so meshes must stay alive through the loop below.
        const struct
        {
            const std::vector<AlphaRegionQuad>& quads;
            const char* data;
            const char* mesh;
            const char* suffix;
        } parts[2] = { { meshes.opaque, "fillData", "fillMesh", "Fill" }, { meshes.blended, "edgeData", "edgeMesh", "Edge" } };
        for (const auto& part : parts)
        {
            Json elements;
            const Json source = QuadMeshSource(part.quads, layout, sprite, pixels.width, pixels.height, elements);
            // The elements are written even when there are no quads, as an empty list; the mesh
            // field is then left out and no mesh is made.
            entry[part.data] = Json{ { "elements", elements } };
            if (part.quads.empty())
                continue;
            // An empty reference is the maker's sign of failure. The mesh name is the sprite's
            // name plus the suffix, so a sprite "Gem" gives "GemFill" and "GemEdge".
            const std::string reference = makeMesh(sprite.name + part.suffix, source, error);
            if (reference.empty())
            {
                error = "sprite \"" + sprite.name + "\": " + error;
                return false;
            }
            entry[part.mesh] = reference;
        }
    }
    return true;
}
} // namespace

// On success fields holds "sprites", "textureWidth" and "textureHeight" in place of the list's
// path. The size is that of the 1x atlas in both the packed and the plain case.
bool ExpandSpriteList(const std::string& contentRoot, Json& fields, std::string& error, const PackedListLookup& packed, const SpriteMeshMaker& makeMesh,
                      const ContentJsonReader& read)
{
    // Copied because the erase that follows destroys the value in fields.
    const Json reference = fields[kSpriteListKey];
    fields.erase(kSpriteListKey);
    if (!reference.is_string())
    {
        error = "expected the path of a sprite list in the content folder";
        return false;
    }
    const std::string listPath = reference.get<std::string>();
    Json own;
    const Json* parsed = ReadContentList(contentRoot, listPath, read, own, error);
    if (parsed == nullptr)
        return false;
    const Json& list = *parsed;
    if (list.is_object() && list.contains("pack"))
    {
        // An unset lookup and one that fails both end in null. The layout is borrowed from the
        // lookup and only read here.
        const PackedSpriteList* layout = packed ? packed(listPath, list, error) : nullptr;
        if (layout == nullptr)
        {
            // Text set by the lookup is kept; the general message is used when there is none.
            if (error.empty())
                error = listPath + ": \"pack\" needs the tool's managed runtime";
            return false;
        }
        Json sprites = Json::array();
        // The layout goes through list entries and back: SpriteListOfPacked counts y from the top
        // and MakeSprite turns it over again, so a packed sprite ends up with its own y divided by
        // the atlas height.
        for (const Json& entry : SpriteListOfPacked(*layout))
        {
            Json sprite;
            if (!MakeSprite(entry, layout->width, layout->height, sprite, error))
            {
                error = listPath + ": " + error;
                return false;
            }
            sprites.push_back(sprite);
        }
        // Runs after the loop because it looks entries up by the sprite's index in the layout.
        if (!AddSpriteMeshes(*layout, sprites, makeMesh, error))
        {
            error = listPath + ": " + error;
            return false;
        }
        fields["sprites"] = sprites;
        fields["textureWidth"] = layout->width;
        fields["textureHeight"] = layout->height;
        return true;
    }
    if (!list.is_object() || !list.contains("atlas") || !list["atlas"].is_string() || !list.contains("sprites") || !list["sprites"].is_array())
    {
        error = listPath + ": needs \"atlas\" (a PNG path) and \"sprites\" (a list)";
        return false;
    }
    int width = 0, height = 0;
    if (!ReadPNGSize(contentRoot + "/" + list["atlas"].get<std::string>(), width, height, error))
    {
        error = listPath + ": " + error;
        return false;
    }
    // The 2x atlas is checked but adds nothing to fields. The texture coordinates are fractions,
    // so they hold for both atlases as long as one is exactly twice the other.
    if (list.contains("atlas2x"))
    {
        int width2 = 0, height2 = 0;
        if (!list["atlas2x"].is_string() || !ReadPNGSize(contentRoot + "/" + list["atlas2x"].get<std::string>(), width2, height2, error))
        {
            error = listPath + ": \"atlas2x\": " + (error.empty() ? "expected a PNG path" : error);
            return false;
        }
        if (width2 != 2 * width || height2 != 2 * height)
        {
            error = listPath + ": \"atlas2x\" is " + std::to_string(width2) + " x " + std::to_string(height2) + ", not twice the atlas's " +
                    std::to_string(width) + " x " + std::to_string(height);
            return false;
        }
    }
    Json sprites = Json::array();
    for (const Json& entry : list["sprites"])
    {
        Json sprite;
        if (!MakeSprite(entry, width, height, sprite, error))
        {
            error = listPath + ": " + error;
            return false;
        }
        sprites.push_back(sprite);
    }
    fields["sprites"] = sprites;
    fields["textureWidth"] = width;
    fields["textureHeight"] = height;
    return true;
}

namespace
{
// The game's tile keys, by value.
const char* const kTileKeys[] = { "Top", "TopLeftEnd", "TopRightEnd", "Fill", "Bottom", "BottomLeftEnd", "BottomRightEnd", "Left", "Right" };

// Checks one tile and builds its entry. The errors leave out which tile is meant; the callers add
// its index and key.
bool MakeTileEntry(const Json& tile, int width, int height, Json& entry, std::string& error)
{
    if (!tile.is_object() || !tile.contains("key") || !tile["key"].is_string())
    {
        error = "needs a \"key\"";
        return false;
    }
    const std::string name = tile["key"].get<std::string>();
    int key = -1;
    // The stored key is the name's position in kTileKeys, so "Fill" becomes 3. Reordering the
    // table would change the values written.
    for (int k = 0; k < static_cast<int>(std::size(kTileKeys)); ++k)
    {
        if (name == kTileKeys[k])
            key = k;
    }
    if (key < 0)
    {
        error = "\"" + name + "\" is not a tile key";
        return false;
    }
    double rect[4];
    if (!tile.contains("rect") || !ReadNumbers(tile["rect"], 4, rect))
    {
        error = "\"rect\" must be [x, y, width, height]";
        return false;
    }
    // The region's sizes are stored as ints, so a width of 12.5 is refused here instead of being
    // cut to 12.
    for (double v : rect)
    {
        if (v != static_cast<double>(static_cast<int>(v)))
        {
            error = "\"rect\" must be whole pixels";
            return false;
        }
    }
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > width || rect[1] + rect[3] > height)
    {
        error = "\"rect\" does not lie in the " + std::to_string(width) + " x " + std::to_string(height) + " atlas";
        return false;
    }
    double trim[4] = { 0, 0, rect[2], rect[3] };
    // The untrimmed image has to enclose the rectangle: 30 pixels at left 4 need a source at least
    // 34 wide. The comparisons run only after ReadNumbers has filled trim.
    if (tile.contains("trim") &&
        (!ReadNumbers(tile["trim"], 4, trim) || trim[0] < 0 || trim[1] < 0 || trim[0] + rect[2] > trim[2] || trim[1] + rect[3] > trim[3]))
    {
        error = "\"trim\" must be [left, bottom, sourceWidth, sourceHeight] around the rectangle";
        return false;
    }
    // Kept as fractions and passed through without a range check; a tile without "offset" gets 0,
    // 0.
    double offset[2] = { 0, 0 };
    if (tile.contains("offset") && !ReadNumbers(tile["offset"], 2, offset))
    {
        error = "\"offset\" must be [x, y] in cells";
        return false;
    }
    // Texture coordinates grow upwards from the atlas's bottom row.
    Json region = Json::object();
    // The rectangle becomes fractions of the atlas, while the sizes and offsets beside it stay in
    // pixels.
    region["rect"] = Json::array({ rect[0] / width, (height - rect[1] - rect[3]) / height, rect[2] / width, rect[3] / height });
    region["width"] = static_cast<int>(rect[2]);
    region["height"] = static_cast<int>(rect[3]);
    region["sourceWidth"] = static_cast<int>(trim[2]);
    region["sourceHeight"] = static_cast<int>(trim[3]);
    region["offsetX"] = static_cast<int>(trim[0]);
    region["offsetY"] = static_cast<int>(trim[1]);
    entry = Json::object();
    entry["region"] = region;
    entry["m_Key"] = key;
    entry["offset"] = Json::array({ offset[0], offset[1] });
    return true;
}
} // namespace

namespace
{
// A tile list over a packed layout: each tile is a packed sprite's rectangle
// and trim, looked up by name.
bool ExpandPackedTileList(const std::string& listPath, const Json& list, const std::string& atlasSource, Json& fields, std::string& error,
                          const PackedListLookup& packed)
{
    // ExpandTileList has already made sure that "packed" is present and that "tiles" is an array,
    // so both are indexed directly.
    if (!list["packed"].is_string())
    {
        error = listPath + ": \"packed\" must be the path of a sprite list that packs";
        return false;
    }
    const std::string packedPath = list["packed"].get<std::string>();
    // The tiles' coordinates are valid only in the texture the set really uses. The paths are
    // compared as text, so two spellings of the same file do not match.
    if (packedPath != atlasSource)
    {
        error = listPath + ": the packed list " + packedPath + " is not the one the set's \"atlas\" packs (" +
                (atlasSource.empty() ? std::string("none") : atlasSource) + ")";
        return false;
    }
    // An empty Json stands in for the list's contents, leaving the lookup just the path to find
    // the layout by.
    const PackedSpriteList* layout = packed ? packed(packedPath, Json(), error) : nullptr;
    if (layout == nullptr)
    {
        error = listPath + ": " + (error.empty() ? packedPath + " cannot be packed here" : error);
        return false;
    }
    Json entries = Json::array();
    for (size_t i = 0; i < list["tiles"].size(); ++i)
    {
        const Json& tile = list["tiles"][i];
        std::string which = "tile " + std::to_string(i);
        if (tile.is_object() && tile.contains("key") && tile["key"].is_string())
            which += " (" + tile["key"].get<std::string>() + ")";
        // A tile with its own "rect" or "trim" is refused, since both are filled in from the
        // sprite below and would be overwritten.
        if (!tile.is_object() || !tile.contains("sprite") || !tile["sprite"].is_string() || tile.contains("rect") || tile.contains("trim"))
        {
            error = listPath + ": " + which + ": needs \"sprite\", a sprite of " + packedPath + ", in place of \"rect\" and \"trim\"";
            return false;
        }
        const std::string name = tile["sprite"].get<std::string>();
        const PackedSpriteList::Sprite* sprite = nullptr;
        // The search does not stop at a match, so among sprites of the same name the last one
        // counts.
        for (const PackedSpriteList::Sprite& s : layout->sprites)
        {
            if (s.name == name)
                sprite = &s;
        }
        if (sprite == nullptr)
        {
            error = listPath + ": " + which + ": " + packedPath + " packs no sprite \"" + name + "\"";
            return false;
        }
        // Works on a copy, which keeps the tile's "key" and "offset" and leaves the shared list
        // unchanged.
        Json located = tile;
        located.erase("sprite");
        // Counted from the top, as MakeTileEntry expects: in a layout 512 high, a sprite at y 100
        // and 32 high gets 380.
        located["rect"] = Json::array({ sprite->x, layout->height - sprite->y - sprite->height, sprite->width, sprite->height });
        located["trim"] = Json::array({ sprite->offsetX, sprite->offsetY, sprite->sourceWidth, sprite->sourceHeight });
        Json entry;
        if (!MakeTileEntry(located, layout->width, layout->height, entry, error))
        {
            error = listPath + ": " + which + ": " + error;
            return false;
        }
        entries.push_back(entry);
    }
    fields["entries"] = entries;
    return true;
}
} // namespace

// On success fields holds "entries" in place of the list's path. atlasSource is the source of the
// set's own atlas, and the list must name the same one; it may be empty, which the messages show
// as "none".
bool ExpandTileList(const std::string& contentRoot, Json& fields, const std::string& atlasSource, std::string& error, const PackedListLookup& packed,
                    const ContentJsonReader& read)
{
    const Json reference = fields[kTileListKey];
    fields.erase(kTileListKey);
    if (!reference.is_string())
    {
        error = "expected the path of a tile list in the content folder";
        return false;
    }
    const std::string listPath = reference.get<std::string>();
    Json own;
    const Json* parsed = ReadContentList(contentRoot, listPath, read, own, error);
    if (parsed == nullptr)
        return false;
    const Json& list = *parsed;
    // "packed" is looked at first, so a list that gives both it and "atlas" is read as packed.
    // Without a "tiles" array, the check below reports the error.
    if (list.is_object() && list.contains("packed") && list.contains("tiles") && list["tiles"].is_array())
        return ExpandPackedTileList(listPath, list, atlasSource, fields, error, packed);
    if (!list.is_object() || !list.contains("atlas") || !list["atlas"].is_string() || !list.contains("tiles") || !list["tiles"].is_array())
    {
        error = listPath + ": needs \"atlas\" (a PNG path) or \"packed\" (a sprite list), and \"tiles\" (a list)";
        return false;
    }
    const std::string atlas = list["atlas"].get<std::string>();
    // Compared before the PNG is opened, so a list for another atlas is reported as such even when
    // its file cannot be read.
    if (atlas != atlasSource)
    {
        error = listPath + ": the atlas " + atlas + " is not the source of the set's \"atlas\" (" +
                (atlasSource.empty() ? std::string("none") : atlasSource) + ")";
        return false;
    }
    int width = 0, height = 0;
    if (!ReadPNGSize(contentRoot + "/" + atlas, width, height, error))
    {
        error = listPath + ": " + error;
        return false;
    }
    Json entries = Json::array();
    for (size_t i = 0; i < list["tiles"].size(); ++i)
    {
        const Json& tile = list["tiles"][i];
        Json entry;
        // One bad tile fails the whole list, and fields then gets no entries at all.
        if (!MakeTileEntry(tile, width, height, entry, error))
        {
            std::string which = "tile " + std::to_string(i);
            if (tile.is_object() && tile.contains("key") && tile["key"].is_string())
                which += " (" + tile["key"].get<std::string>() + ")";
            error = listPath + ": " + which + ": " + error;
            return false;
        }
        entries.push_back(entry);
    }
    fields["entries"] = entries;
    return true;
}
