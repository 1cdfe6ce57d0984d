/*
 * Cuts an image into rectangles and sorts them by alpha. Classify judges a region and either keeps
 * it as opaque, drops it as empty or hands it to Split, which halves it and sends both parts back
 * to Classify, until a region too small to halve lands in the blended list. Both write into the
 * one result that BuildAlphaRegionMeshes returns.
 */
#include "Tools/DataBuilder/AlphaRegionMesh.h"

#include <cstddef>

namespace
{
// Alpha at or below is transparent; at or above, opaque (of 1).
constexpr float kTransparent = 0.01f;
constexpr float kOpaque = 0.8f;
// Splits stop at halves of 64 columns or 32 rows.
constexpr int kMinSplitWidth = 128;
constexpr int kMinSplitHeight = 64;

struct Classifier
{
    const std::uint8_t* rgba;
    int stride;
    AlphaRegionMeshes& out;

    float Alpha(int x, int y) const { return rgba[(static_cast<std::size_t>(y) * stride + x) * 4 + 3] / 255.0f; }

    // The corners only guess; every pixel is checked before a region is
    // called opaque or empty.
    void Classify(const AlphaRegionQuad& r)
    {
        const int x1 = r.x + r.width - 1, y1 = r.y + r.height - 1;
        const float average = (Alpha(r.x, r.y) + Alpha(x1, r.y) + Alpha(x1, y1) + Alpha(r.x, y1)) / 4;
        if (average > kTransparent && average < kOpaque)
        {
            Split(r);
            return;
        }
        const bool opaque = average > kOpaque;
        for (int y = r.y; y <= y1; ++y)
        {
            for (int x = r.x; x <= x1; ++x)
            {
                const float a = Alpha(x, y);
                if (opaque ? a < kOpaque : a > kTransparent)
                {
                    Split(r);
                    return;
                }
            }
        }
        if (opaque)
            out.opaque.push_back(r);
    }

    void Split(const AlphaRegionQuad& r)
    {
        // If every part stays mixed, 128 x 128 is cut to 128 x 64, then 64 x 64, then 64 x 32,
        // which meets neither limit and is blended. The second part takes what the first leaves,
        // so a width of 129 gives 64 and 65 and no column is lost.
        AlphaRegionQuad a = r, b = r;
        if (r.width > r.height && r.width >= kMinSplitWidth)
        {
            a.width = r.width / 2;
            b.x = r.x + a.width;
            b.width = r.width - a.width;
        }
        else if (r.height >= kMinSplitHeight)
        {
            a.height = r.height / 2;
            b.y = r.y + a.height;
            b.height = r.height - a.height;
        }
        else
        {
            out.blended.push_back(r);
            return;
        }
        Classify(a);
        Classify(b);
    }
};
} // namespace

AlphaRegionMeshes BuildAlphaRegionMeshes(const std::uint8_t* rgba, int width, int height)
{
    AlphaRegionMeshes meshes;
    if (rgba == nullptr || width <= 0 || height <= 0)
        return meshes;
    Classifier classifier{ rgba, width, meshes };
    classifier.Classify({ 0, 0, width, height });
    return meshes;
}
