/*
 * Blends an RGBA picture over a frame read back from GL, and leaves the frame untouched when a
 * dimension is not positive or the picture holds too few bytes.
 */
#include "Platform/GLContext/FrameOverlay.h"

#include <cstddef>

void BlendOverlay(const std::vector<uint8_t>& picture, int width, int height, uint8_t* bottomFirst)
{
    if (width <= 0 || height <= 0 || picture.size() < static_cast<size_t>(width) * height * 4)
        return;
    for (int y = 0; y < height; ++y)
    {
        // Flips the rows: with height 4, y 0 takes picture row 3.
        const uint8_t* source = picture.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* target = bottomFirst + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, source += 4, target += 4)
        {
            // For example, 200 at alpha 128 over 100 gives 38427 / 255 = 150.
            const int alpha = source[3];
            if (alpha == 0)
                continue;
            // Rounded to the nearest step, so a picture blends to the same
            // bytes on every machine.
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<uint8_t>((source[c] * alpha + target[c] * (255 - alpha) + 127) / 255);
            target[3] = 255;
        }
    }
}
