#pragma once

// A picture the platform shows over every presented frame while it is set
// (GLHost::SetOverlay): a screen of the platform's own, drawn over the game
// the way a phone's system screens are, without the game's GL state or data.
// A present draws it over the window and blends it into the frames it reads
// back, so a saved frame shows what the window shows.
//
// Threads: main thread only.

#include <cstdint>
#include <vector>

class FrameOverlay
{
public:
    virtual ~FrameOverlay() = default;
    // The picture for a frame shown width × height pixels (turned as the
    // phone is held): RGBA, straight alpha, rows top first. A picture does
    // not change while the overlay is set; the caller may keep it for as long
    // as the same overlay is set and asked at that size.
    virtual const std::vector<uint8_t>& Picture(int width, int height) = 0;
};

// Blends a picture (as Picture gives it, width × height) over RGBA pixels of
// the same size whose rows run bottom first, as GL reads them. The result is
// opaque where the frame was.
void BlendOverlay(const std::vector<uint8_t>& picture, int width, int height, uint8_t* bottomFirst);
