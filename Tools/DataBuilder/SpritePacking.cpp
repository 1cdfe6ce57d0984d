/*
 * Packs the separate images a sprite list names into one atlas by calling managed code through
 * Mono. PackSpriteList decodes the sources to RGBA, flattens them into plain arrays for the
 * packer, invokes it and copies what comes back into a PackedSpriteList. With 2x images at hand,
 * LayOutDoubled then paints a second atlas from the finished layout, so it has to run last.
 * SpriteListOfPacked turns a layout into list entries. Sizes, pixels, twins and the packer's
 * results are matched by position alone, so they all have to stay in list order.
 */
#include "Tools/DataBuilder/SpritePacking.h"

#include "Tools/DataBuilder/GeneratedFileCache.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <cstring>

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to this file.
const char* const kPackedAtlasKey = "packedAtlas";
const char* const kPackedScaleKey = "packedScale";

namespace
{
// Decodes through a temporary Texture2D, then blits its first image to tightly packed RGBA32 (a
// row is width * 4 bytes), whatever format the decoder chose. On failure image is left as it was
// and error is set.
bool ReadPNG(const std::string& path, RgbaImage& image, std::string& error)
{
    std::string bytes;
    const FileReadResult read = ReadRegularFile(path, bytes);
    if (!read)
    {
        error = read.Describe(path);
        return false;
    }
    Texture2D* decoded = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    if (decoded == nullptr)
    {
        error = "the class registry could not produce a Texture2D";
        return false;
    }
    ImageReference source;
    bool ok = DecodePNGIntoTexture(*decoded, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<int>(bytes.size())) && decoded->GetWriteImageReference(&source, 0, 0);
    if (!ok)
        error = path + " is not a PNG that can be read";
    else
    {
        image.width = source.GetWidth();
        image.height = source.GetHeight();
        image.pixels.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        BlitImage(ImageReference(image.width, image.height, image.width * 4, kTexFormatRGBA32, image.pixels.data()), source, kImageBlitCopy);
    }
    // The blit has to be done by now, because source refers to the texture's own pixels. Both the
    // good and the failed decode come through here, so the texture is released either way.
    DeleteObjectLowLevel(decoded);
    return ok;
}

// Reads one packer field as an int. A boolean becomes 1 or 0, so "trimTransparent": true passes as
// 1; an absent key, a fraction such as 2.5 or text gives the fallback without an error.
int IntSetting(const Json& pack, const char* key, int fallback)
{
    if (!pack.contains(key))
        return fallback;
    const Json& value = pack[key];
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return value.is_number_integer() ? value.get<int>() : fallback;
}

// Looks through the manager's assemblies in order and stops at the first that has the class in the
// global namespace. The result is null without a manager, without the class, or when the class has
// no PackBytes taking 3 parameters.
MonoMethod* FindPackMethod()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    for (size_t i = 0; i < manager->GetAssemblyNames().size(); ++i)
    {
        MonoImage* image = manager->GetAssemblyImage(static_cast<int>(i));
        MonoClass* klass = image != nullptr ? mono_class_from_name(image, "", "TextureAtlasPacker") : nullptr;
        if (klass != nullptr)
            return mono_class_get_method_from_name(klass, "PackBytes", 3);
    }
    return nullptr;
}

// Copies raw bytes into a new managed array. elementSize must be the size of element's type, and
// the type must hold no object references, since memcpy tells the collector nothing about them.
MonoArray* NewArray(MonoClass* element, const void* data, size_t count, size_t elementSize)
{
    MonoArray* array = mono_array_new(mono_domain_get(), element, count);
    if (count > 0)
        std::memcpy(mono_array_addr_with_size(array, static_cast<int>(elementSize), 0), data, count * elementSize);
    return array;
}

// Copies a managed array out to a vector, so the values no longer depend on the managed object. T
// must have the size of the array's elements; a null array gives an empty vector.
template<typename T>
std::vector<T> ArrayValues(MonoObject* object)
{
    MonoArray* array = reinterpret_cast<MonoArray*>(object);
    std::vector<T> values(array != nullptr ? mono_array_length(array) : 0);
    if (!values.empty())
        std::memcpy(values.data(), mono_array_addr_with_size(array, sizeof(T), 0), values.size() * sizeof(T));
    return values;
}

// The object must be a boxed value with T's layout: the cast checks nothing.
template<typename T>
T Unboxed(MonoObject* object)
{
    return *static_cast<T*>(mono_object_unbox(object));
}
} // namespace

// Works in three steps: load and check each source, run the packer, read its layout back. packed
// is filled along the way, so its contents count only when the result is true. list must already
// be known to hold "pack", which is indexed before any check.
bool PackSpriteList(const std::string& contentRoot, const std::string& listPath, const Json& list, PackedSpriteList& packed, std::string& error)
{
    const Json& pack = list["pack"];
    if (!pack.is_object() || !pack.contains("sprites") || !pack["sprites"].is_array() || pack["sprites"].empty())
    {
        error = listPath + ": \"pack\" needs \"sprites\", a list of { \"name\", \"source\" }";
        return false;
    }
    std::vector<RgbaImage> images, images2x;
    std::vector<int> sizes;
    std::vector<std::uint8_t> bytes;
    size_t with2x = 0;
    for (const Json& entry : pack["sprites"])
    {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("source") || !entry["source"].is_string())
        {
            error = listPath + ": a packed sprite needs a \"name\" and a \"source\" PNG";
            return false;
        }
        PackedSpriteList::Sprite sprite;
        sprite.name = entry["name"].get<std::string>();
        sprite.key = entry.contains("key") && entry["key"].is_string() ? entry["key"].get<std::string>() : sprite.name;
        // Anything but a literal true, even the number 1, leaves the sprite without meshes.
        sprite.mesh = entry.contains("mesh") && entry["mesh"].is_boolean() && entry["mesh"].get<bool>();
        const std::string source = entry["source"].get<std::string>();
        RgbaImage image;
        std::string png;
        if (!ResolveImageSource(contentRoot, source, 1, png, error) || !ReadPNG(png, image, error))
        {
            error = listPath + ": sprite \"" + sprite.name + "\": " + error;
            return false;
        }
        // A drawing's twin is the drawing itself at twice the size.
        const bool drawnTwin = IsSvgPath(source) && !entry.contains("source2x");
        // A drawing is resolved a second time at scale 2, while a named twin is read at scale 1
        // because its file is already the doubled image.
        if (entry.contains("source2x") || drawnTwin)
        {
            RgbaImage twin;
            const bool named = drawnTwin || entry["source2x"].is_string();
            const std::string twinSource = drawnTwin ? source : named ? entry["source2x"].get<std::string>() : std::string();
            if (!named || !ResolveImageSource(contentRoot, twinSource, drawnTwin ? 2 : 1, png, error) || !ReadPNG(png, twin, error))
            {
                error = listPath + ": sprite \"" + sprite.name + "\": \"source2x\": " + (error.empty() ? "expected a PNG path" : error);
                return false;
            }
            // The match must be exact: a 33 x 20 image takes a 66 x 40 twin and no other, because
            // LayOutDoubled finds twin pixels by doubling 1x coordinates.
            if (twin.width != 2 * image.width || twin.height != 2 * image.height)
            {
                error = listPath + ": sprite \"" + sprite.name + "\": its 2x image is " + std::to_string(twin.width) + " x " + std::to_string(twin.height) +
                        ", not twice its " + std::to_string(image.width) + " x " + std::to_string(image.height);
                return false;
            }
            images2x.push_back(std::move(twin));
            ++with2x;
        }
        else
            images2x.emplace_back();
        // The packer gets the pixels as one run and cuts it up by the sizes: a 2 x 2 and a 3 x 1
        // image give sizes 2, 2, 3, 1 and 16 + 12 bytes.
        sizes.push_back(image.width);
        sizes.push_back(image.height);
        bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
        // This copy has to come before the move below, which empties image.
        if (sprite.mesh)
            packed.meshImages.push_back(image);
        images.push_back(std::move(image));
        packed.sprites.push_back(sprite);
    }
    // Checked after the loop, when the count is final: 2 twins among 3 sprites fail, 0 or 3 pass.
    if (with2x != 0 && with2x != images.size())
    {
        error = listPath + ": give every packed sprite a \"source2x\", or none";
        return false;
    }

    // The paddings are kept apart from the settings because the 2x layout needs the same values
    // again.
    const int paddingX = IntSetting(pack, "paddingX", 2), paddingY = IntSetting(pack, "paddingY", 2);
    const int growth = IntSetting(pack, "growth", 0);
    if (growth < 0 || growth > 3)
    {
        error = listPath + ": \"growth\" is 0 to 3";
        return false;
    }
    // The packer receives these by position, so their order is part of the call and must match
    // what PackBytes reads.
    const int settings[8] = { paddingX, paddingY, IntSetting(pack, "maxWidth", 1024), IntSetting(pack, "maxHeight", 1024),
                              IntSetting(pack, "trimTransparent", 0), IntSetting(pack, "trimAlignment", 1),
                              IntSetting(pack, "buildWhenFull", 0), growth };
    MonoMethod* method = FindPackMethod();
    if (method == nullptr)
    {
        error = listPath + ": packing needs the sprite toolkit's TextureAtlasPacker among the scripts' assemblies";
        return false;
    }
    void* arguments[3] = { NewArray(mono_get_int32_class(), sizes.data(), sizes.size(), sizeof(int)),
                           NewArray(mono_get_byte_class(), bytes.data(), bytes.size(), 1),
                           NewArray(mono_get_int32_class(), settings, 8, sizeof(int)) };
    // A managed exception is stored here by the invoke, and its presence is treated as a failed
    // packing. The null second argument means PackBytes is called as a static method.
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
    {
        error = listPath + ": the images do not fit an atlas of at most " + std::to_string(settings[2]) + " x " + std::to_string(settings[3]);
        return false;
    }
    MonoArray* parts = reinterpret_cast<MonoArray*>(result);
    // The result is an array of objects in fixed order: success flag, width, height, atlas bytes,
    // rectangles, region sizes. The flag is unboxed as MonoBoolean, the type of a managed bool.
    const bool success = Unboxed<MonoBoolean>(mono_array_get(parts, MonoObject*, 0)) != 0;
    packed.width = Unboxed<int>(mono_array_get(parts, MonoObject*, 1));
    packed.height = Unboxed<int>(mono_array_get(parts, MonoObject*, 2));
    packed.atlas = ArrayValues<std::uint8_t>(mono_array_get(parts, MonoObject*, 3));
    const std::vector<float> rects = ArrayValues<float>(mono_array_get(parts, MonoObject*, 4));
    const std::vector<int> regionSizes = ArrayValues<int>(mono_array_get(parts, MonoObject*, 5));
    if (!success)
    {
        error = listPath + ": the images do not fit an atlas of at most " + std::to_string(settings[2]) + " x " + std::to_string(settings[3]);
        return false;
    }
    // Sprite i owns 4 floats from rects[4 * i] and 6 ints from regionSizes[6 * i]; sprite 2 starts
    // at 8 and 12.
    for (size_t i = 0; i < packed.sprites.size(); ++i)
    {
        PackedSpriteList::Sprite& sprite = packed.sprites[i];
        // Region rects are exact fractions of the atlas's power-of-two size.
        sprite.x = static_cast<int>(std::lround(rects[4 * i] * packed.width));
        // Rounding gives back the whole pixel: 0.2578125 of a height of 512 is row 132.
        sprite.y = static_cast<int>(std::lround(rects[4 * i + 1] * packed.height));
        // The six are the size as packed, the size before trimming, and the trimmed part's offset
        // in the untrimmed image.
        const int* six = &regionSizes[6 * i];
        sprite.width = six[0];
        sprite.height = six[1];
        sprite.sourceWidth = six[2];
        sprite.sourceHeight = six[3];
        sprite.offsetX = six[4];
        sprite.offsetY = six[5];
    }
    if (with2x == 0)
        return true;

    packed.atlas2x = LayOutDoubled(packed, images2x, paddingX, paddingY);
    return true;
}

// Visits each target pixel of a sprite's doubled block and ring and fetches the twin pixel for it.
// Clamping the source coordinate to the block is what repeats the edge in the ring.
std::vector<std::uint8_t> LayOutDoubled(const PackedSpriteList& packed, const std::vector<RgbaImage>& twins, int paddingX, int paddingY)
{
    const int width2 = 2 * packed.width, height2 = 2 * packed.height;
    std::vector<std::uint8_t> atlas(static_cast<size_t>(width2) * height2 * 4, 0);
    for (size_t i = 0; i < packed.sprites.size() && i < twins.size(); ++i)
    {
        const PackedSpriteList::Sprite& s = packed.sprites[i];
        const RgbaImage& twin = twins[i];
        // The twin must cover the trimmed part at its doubled offset, or the copy would read past
        // its pixels. A twin that is too small, such as an empty one, leaves its place
        // transparent.
        if (twin.width < 2 * (s.offsetX + s.width) || twin.height < 2 * (s.offsetY + s.height))
            continue;
        const int padX = s.width == packed.width ? 0 : paddingX;
        const int padY = s.height == packed.height ? 0 : paddingY;
        const int left = 2 * (s.x - padX), bottom = 2 * (s.y - padY);
        const int right = 2 * (s.x + s.width + padX), top = 2 * (s.y + s.height + padY);
        // The ring can reach over the atlas border: a sprite at y 0 with padding 2 has bottom -4,
        // and the rows start at 0 instead.
        for (int y = std::max(bottom, 0); y < std::min(top, height2); ++y)
        {
            // With y 10, height 8, offsetY 3 and padding 2, the target rows are 16 to 39. Row 16
            // clamps to 0 and reads twin row 6; row 39 clamps to 15 and reads row 21, the last of
            // the trimmed part.
            const int sy = std::clamp(y - 2 * s.y, 0, 2 * s.height - 1) + 2 * s.offsetY;
            for (int x = std::max(left, 0); x < std::min(right, width2); ++x)
            {
                const int sx = std::clamp(x - 2 * s.x, 0, 2 * s.width - 1) + 2 * s.offsetX;
                std::memcpy(&atlas[(static_cast<size_t>(y) * width2 + x) * 4], &twin.pixels[(static_cast<size_t>(sy) * twin.width + sx) * 4], 4);
            }
        }
    }
    return atlas;
}

// Only the rectangle's y is turned over: in an atlas 256 high, y 10 and height 20 give 256 - 10 -
// 20 = 226 from the top. The trim offsets keep counting from the bottom left, as MakeSprite and
// MakeTileEntry expect.
Json SpriteListOfPacked(const PackedSpriteList& packed)
{
    Json sprites = Json::array();
    for (const PackedSpriteList::Sprite& s : packed.sprites)
    {
        sprites.push_back({ { "name", s.name }, { "key", s.key },
                            { "rect", { s.x, packed.height - s.y - s.height, s.width, s.height } },
                            { "trim", { s.offsetX, s.offsetY, s.sourceWidth, s.sourceHeight } } });
    }
    return sprites;
}
