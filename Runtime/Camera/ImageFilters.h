#pragma once

// A camera's image filters: components (script components with an image
// render method) that post-process the camera's picture. The camera draws
// into an intermediate render texture while it has filters; afterwards the
// filters run one after another, each reading the previous result, the last
// writing the camera's real target, with two temporaries alternating in
// between. Also the full-screen blit with a material, and the copy through
// the built-in copy material. Main thread.

#include <vector>

class GfxDevice;
class Object;
class RenderTexture;
namespace Quarn
{
class Material;
}

struct ImageFilterEntry
{
    Object* object; // the filter's component; not owned
    // Renders source into destination (null: the window).
    void (*render)(Object* object, RenderTexture* source, RenderTexture* destination);
    // The sort key: filters run in ascending order, equal keys as added.
    int (*order)(Object* object);

    bool operator==(const ImageFilterEntry& other) const
    {
        return object == other.object && render == other.render && order == other.order;
    }
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    void AddFilter(const ImageFilterEntry& entry);
    // Removes every entry equal to entry.
    void RemoveFilter(const ImageFilterEntry& entry);
    const std::vector<ImageFilterEntry>& GetFilters() const { return m_Filters; }

    // Before the camera renders: takes the intermediate texture the camera
    // draws into when there are filters (or forceIntermediate).
    void PrepareTarget(bool forceIntermediate);
    // The intermediate texture, between PrepareTarget and ApplyFilters; null
    // when the camera draws straight to its target.
    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    // After the camera rendered: runs the filters into destination (null:
    // the window), or copies the intermediate picture there when forced
    // without filters; hands every temporary back.
    void ApplyFilters(RenderTexture* destination, bool forceIntermediate);

    // Draws a full-screen quad into destination (null: the window) with
    // material's pass (-1: every pass), source as its "_MainTex".
    static void Blit(RenderTexture* source, RenderTexture* destination, Quarn::Material* material, int pass);
    // Blit with the built-in copy material.
    static void BlitCopy(RenderTexture* source, RenderTexture* destination);
    // A temporary of the current camera's size (a 24-bit depth buffer when
    // withDepth); null when there is no camera or no pool.
    static RenderTexture* GetTemporary(bool withDepth);

private:
    std::vector<ImageFilterEntry> m_Filters;
    RenderTexture* m_FirstTarget = nullptr;
};

// Quads over 0..1 at depth 0.1 in white, texture coordinates following x and
// y (v upside down when flip), through the immediate mode.
void DrawFullScreenQuad(GfxDevice& device, bool flip);
