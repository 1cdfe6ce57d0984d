#pragma once

// PNG and JPEG bytes in memory into the pixels of a Texture2D, and images
// into PNG bytes. The codecs are libpng and libjpeg; nothing here reads or
// writes files, and a library error never escapes: each call reports failure.
// Main thread (textures); EncodePNGToBuffer on any thread.

#include <cstdint>
#include <string>
#include <vector>

class Texture2D;
class ImageReference;

// JPEG, else PNG, into texture, then Texture2D::Apply. Data that neither
// decoder reads leaves an 8x8 placeholder (a red question mark on white) in
// the texture and answers false; a JPEG that ends early keeps the rows it had
// and answers false.
bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, int size);
// RGB24 pixels (grey becomes three equal bytes); the texture is re-made only
// when its size or format differ. False when the data is not a JPEG the
// library can read, or when it ends early.
bool DecodeJPEGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size);
// ARGB32 pixels (16-bit channels stripped, palettes and low bit depths
// expanded, grey made RGB, no alpha read as opaque, gamma corrected for a
// screen gamma of 2.0 when the file names its gamma).
bool DecodePNGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size);

// 8-bit RGB (from RGB24 and RGB565 images) or RGBA PNG, rows top first,
// zlib level 1, appended to out. False when nothing could be written.
bool EncodePNGToBuffer(const ImageReference& image, std::vector<std::uint8_t>& out);
