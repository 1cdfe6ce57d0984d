#pragma once

// Image bytes into a texture, shared by the libFuzzer target
// (fuzz/fuzz_image_decode.cpp) and the test that replays its saved corpus.
//
// Input: one byte choosing the path (0: the loader, JPEG then PNG then the
// placeholder; 1: JPEG alone; 2: PNG alone), then the image. The caller has
// the texture classes registered. Whatever the bytes, nothing may crash, read
// outside them or ask for more than the size limits allow; a texture the
// decoders filled must hold a whole image of its size. A broken promise
// aborts (the fuzzer's signal); otherwise the result is 0.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

#include <cstdlib>
#include <vector>

inline int FuzzImageIntoTexture(const UInt8* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    // Exactly the image's bytes on the heap, so that the sanitizer sees any read past them.
    const std::vector<UInt8> bytes(data + 1, data + size);
    const int count = static_cast<int>(bytes.size());
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    bool read = false;
    switch (data[0] % 3)
    {
    case 0: read = LoadImageIntoTexture(*texture, bytes.data(), count); break;
    case 1: read = DecodeJPEGIntoTexture(*texture, bytes.data(), count); break;
    default: read = DecodePNGIntoTexture(*texture, bytes.data(), count); break;
    }
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    if (read && (texture->GetRawImageData() == nullptr || width <= 0 || height <= 0))
        abort();
    if (width > 10000 || height > 10000 || static_cast<long long>(width) * height > 4096LL * 4096LL)
        abort();
    // The whole first image is there to be read.
    if (texture->GetRawImageData() != nullptr && width > 0 && height > 0)
    {
        volatile UInt8 sum = 0;
        const UInt8* pixels = texture->GetRawImageData();
        const size_t imageBytes = static_cast<size_t>(width) * height * (texture->GetTextureFormat() == kTexFormatRGB24 ? 3 : 4);
        for (size_t i = 0; i < imageBytes; i += 997)
            sum = sum + pixels[i];
        sum = sum + pixels[imageBytes - 1];
    }
    DeleteObjectLowLevel(texture);
    return 0;
}
