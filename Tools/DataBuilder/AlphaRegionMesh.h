#pragma once

// The sprite toolkit's alpha-region meshing, done by the data tool for the
// sprites it packs: an image's alpha becomes two quad lists that together
// cover every visible pixel, the fully opaque regions (drawn without
// blending) and the partly transparent ones (drawn blended). It splits as
// the toolkit's AlphaRegionMesher does (the same thresholds and halving
// order), so a sprite meshed here matches one meshed by a script in the
// player.

#include <cstdint>
#include <vector>

struct AlphaRegionQuad
{
    int x = 0, y = 0, width = 0, height = 0; // pixels, y up from the bottom row
};

struct AlphaRegionMeshes
{
    std::vector<AlphaRegionQuad> opaque;
    std::vector<AlphaRegionQuad> blended;
};

// rgba: width x height pixels, rows from the bottom, 4 bytes each.
AlphaRegionMeshes BuildAlphaRegionMeshes(const std::uint8_t* rgba, int width, int height);
