#pragma once

// Sprite sets (the toolkit's SpriteSet script assets) whose sprites come from
// a sprite list in the content folder: the entry names the list as
// "spriteList" ("Sprites/Toolkit.json", relative to the content folder), and
// the tool turns it into the set's "sprites", "textureWidth" and
// "textureHeight" before the script's fields are filled.
//
// A sprite list:
//   { "atlas": "Sprites/Toolkit.png",        the 1x atlas the rectangles count in
//     "atlas2x": "Sprites/Toolkit@2x.png",   optional; must be twice the 1x size
//     "sprites": [ { "name": "Panel",
//                    "rect": [x, y, width, height],   pixels, y down from the top
//                    "key": "panel",                  optional; the name otherwise
//                    "trim": [left, bottom, sourceWidth, sourceHeight] } ] }
//   "trim" (optional) places a trimmed image in its untrimmed frame.

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <functional>
#include <string>

struct PackedSpriteList;

// The key that names the sprite list; not a script field.
extern const char* const kSpriteListKey;

// The packed layout of a list that gives "pack" (Tools/DataBuilder/SpritePacking.h),
// made once per list; null with error set when it cannot be made.
using PackedListLookup = std::function<const PackedSpriteList*(const std::string& listPath, const Json& list, std::string& error)>;

// The parsed JSON of a file of the content folder by its path there; null
// with error set when it cannot be read or parsed. The tool reads each list
// once however many objects name it; without a reader the file is read here.
using ContentJsonReader = std::function<const Json*(const std::string& path, std::string& error)>;

// Makes a mesh asset from a mesh source (Tools/DataBuilder/MeshSource.h)
// for a sprite of the set; returns the reference its fields name it by, or
// an empty one with error set.
using SpriteMeshMaker = std::function<std::string(const std::string& name, const Json& source, std::string& error)>;

// Replaces fields[kSpriteListKey] by the fields it describes. False with
// error set when the list, an atlas or a sprite is unusable, or the list
// packs and there is no packed lookup. Packed sprites that ask for "mesh"
// get their fill mesh (the opaque regions of their alpha) and edge mesh (the
// blended ones) through makeMesh, in coordinates of 0 to 1 across the
// sprite's image, its texture coordinates in the atlas.
bool ExpandSpriteList(const std::string& contentRoot, Json& fields, std::string& error, const PackedListLookup& packed = nullptr,
                      const SpriteMeshMaker& makeMesh = nullptr, const ContentJsonReader& read = nullptr);

// Tile sets (the game's TileSet script assets) whose entries come from a tile
// list in the content folder: the entry names it as "tileList"
// ("Tiles/Test.json"), and the tool turns it into the set's "entries".
//
// A tile list:
//   { "atlas": "Tiles/Test.png",             the PNG the set's "atlas" texture is made from
//     "tiles": [ { "key": "Fill",            a tile key by its name
//                  "rect": [x, y, width, height],   pixels, y down from the top row
//                  "trim": [left, bottom, sourceWidth, sourceHeight],   optional
//                  "offset": [x, y] } ] }    optional, in cells
//   "trim" places a trimmed image in its untrimmed frame (left and bottom
//   are the first kept column and row, counted from the bottom row).
//
// Or, for an atlas the tool packs from a sprite list (SpritePacking.h):
//   { "packed": "Art/Tiles/Meadow.json",     the list the set's "atlas" texture packs
//     "tiles": [ { "key": "Fill", "sprite": "MeadowFill",   a sprite of that list
//                  "offset": [x, y] } ] }     optional, in cells
//   each tile takes the sprite's packed rectangle and trim.

// The key that names the tile list; not a script field.
extern const char* const kTileListKey;

// Replaces fields[kTileListKey] by the "entries" it describes. atlasSource
// is the content path of the PNG that the set's "atlas" texture is made
// from; the list's atlas must be that one. False with error set (naming the
// list and the tile) when the list, its atlas or a tile is unusable.
bool ExpandTileList(const std::string& contentRoot, Json& fields, const std::string& atlasSource, std::string& error,
                    const PackedListLookup& packed = nullptr, const ContentJsonReader& read = nullptr);
