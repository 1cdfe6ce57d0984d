#pragma once

// The OpenGL ES side of texture uploads and pixel read-back: which format
// goes up for each texture format, the level loop with its conversions and
// decoding, and reading framebuffer rectangles into images. The device's
// texture calls forward here. Main thread, with the context current.

#include <cstdint>

class ImageReference;

// The format the data goes up in. compressedUpload: sent as compressed data;
// decode: a compressed format the GPU lacks, decoded to RGBA32 first (the
// console is told once per call).
int ChooseTextureUploadFormat(int format, bool& compressedUpload, bool& decode);

void UploadTexture2DGLES(int textureID, int dimension, const std::uint8_t* data, int width, int height, int format, int mipCount, bool firstUpload, int skipLevels, int lightmapFormat);
void UploadTextureSubData2DGLES(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width, int height, int format);
bool ReadPixelsGLES(const ImageReference& destination, int x, int y, int width, int height, int destinationX, int destinationY);
