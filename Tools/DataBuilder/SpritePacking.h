#pragma once

// Sprite lists that give "pack" in place of an atlas and rectangles: the
// tool packs the listed 1x images with the toolkit's own packer (the
// scripts' TextureAtlasPacker, run in the tool's managed runtime, so the
// layout is the one the player's packer makes), and lays their 2x twins out
// the same, doubled.
//
//   { "pack": { "sprites": [ { "name": "Gem", "source": "Sprites/Gems/Gem.png",
//                              "source2x": "Sprites/Gems/Gem@2x.png",   optional for all or none
//                              "key": "gem",                             optional
//                              "mesh": true } ],                         optional: fill and edge meshes
//               "paddingX": 2, "paddingY": 2, "maxWidth": 1024, "maxHeight": 1024,
//               "trimTransparent": false, "trimAlignment": 1,
//               "buildWhenFull": false, "growth": 0 } }                 the packer's fields
//
// A "source" may be an SVG drawing ("Art/Gem.svg"): it is rasterised at its
// own size, and, unless "source2x" is given, at twice that for its twin
// (Tools/DataBuilder/GeneratedFileCache.h).
//
// Textures take the atlases with "packedAtlas" (the list's path) and
// "packedScale" (1, the default, or 2) in place of "source".

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kPackedAtlasKey;
extern const char* const kPackedScaleKey;

// An image as RGBA bytes, rows from the bottom.
struct RgbaImage
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PackedSpriteList
{
    struct Sprite
    {
        std::string name, key;
        // Pixels of the 1x atlas, y up from its bottom row.
        int x = 0, y = 0, width = 0, height = 0;
        int sourceWidth = 0, sourceHeight = 0, offsetX = 0, offsetY = 0;
        // Whether the sprite gets fill and edge meshes from its alpha.
        bool mesh = false;
    };
    int width = 0, height = 0;
    std::vector<std::uint8_t> atlas;     // RGBA, rows from the bottom
    std::vector<std::uint8_t> atlas2x;   // empty without 2x sources
    std::vector<Sprite> sprites;
    // The 1x images of the sprites that ask for meshes, in list order.
    std::vector<RgbaImage> meshImages;
};


// The 2x atlas of a packed layout: each sprite's block and its padding ring
// at twice the place and size, from its twin (twice its 1x source's size),
// the ring repeating the twin's edge as the packer's ring repeats the 1x
// image's. The padding is the packer's (none on a side the image fills).
std::vector<std::uint8_t> LayOutDoubled(const PackedSpriteList& packed, const std::vector<RgbaImage>& twins, int paddingX, int paddingY);

// Packs list (read from listPath, relative to contentRoot). Needs the
// managed runtime started with the toolkit's assembly among the Mono
// manager's. False with error set when a source is unusable, a 2x image is
// not twice its 1x one, or the images do not fit.
bool PackSpriteList(const std::string& contentRoot, const std::string& listPath, const Json& list, PackedSpriteList& packed, std::string& error);

// The 1x or 2x atlas of packed, as the list describes it for a sprite list:
// { "rect": [x, y down from the top, w, h], "trim": [...] } per sprite.
Json SpriteListOfPacked(const PackedSpriteList& packed);
