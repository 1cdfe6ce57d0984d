#pragma once

// Texture2D assets whose pixels come from a PNG in the content folder: an
// entry names it as "source" ("Textures/ball.png", relative to the content
// folder). The PNG is decoded by the engine's PNG path, converted to the
// entry's (uncompressed) "m_TextureFormat", given its mip chain when
// "m_MipMap" is set, and stored rows bottom first through Texture2D's own
// transfer. No graphics device is needed.

#include <string>

class Texture2D;

// The key that names the PNG; not a serialized field. It may name an SVG
// drawing instead, which the tool rasterises (Tools/DataBuilder/GeneratedFileCache.h)
// at the size it gives times "sourceScale" (1, the default, or 2).
extern const char* const kTextureSourceKey;
extern const char* const kTextureSourceScaleKey;

// Fills texture (whose other fields are already applied) from the PNG at
// path. False with error set when the file cannot be read or decoded, or
// the format cannot be built here.
bool FillTextureFromPNG(Texture2D& texture, const std::string& path, std::string& error);
