#pragma once

// Culling: once per camera and frame, which renderers the camera may draw.
//
// A camera hands its culler a position, a world-to-clip matrix, a layer mask
// and per-layer far offsets; the culler derives six frustum planes, has the
// scene visit its renderer nodes with them and collects what passes into the
// camera's visible list. A renderer found for the first time gets its cull
// record (RendererCullInfo, from a pool) and hears that it became visible;
// renderers whose scripts ask for it receive "OnWillRenderObject" once the
// culling is done. The scene releases records that no cull found in a frame
// (the renderer becomes invisible then) and those of renderers that leave it.
// A culler keeps what its last walk of the scene found: a cull through the
// same planes, layers and distances while no renderer entered, left, moved,
// changed layer or had its record released or marked stale finds the same
// records, and takes them without the walk (the one-frame renderers are
// still tested each time).
//
// A process-wide cull-and-render depth counter is non-zero while a camera
// culls or renders; flushing cullers meanwhile is reported as an error.
//
// Main thread only; scripts called from culling may re-enter it.

#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <vector>

struct RendererCullInfo;
namespace Quarn
{
class Scene;
}
struct SceneNode;
class IntermediateRendererList;

// What a camera's cull fills and its render draws.
typedef std::vector<RendererCullInfo*> VisibleList;

class Culler
{
public:
    // Joins the registry of live cullers.
    Culler();
    // Flushes, then leaves the registry.
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    // Appends to visible what the camera at position sees through worldToClip
    // on the layers of layerMask (extra: the camera's one-frame renderers, may
    // be null). layerFarOffsets: per layer, added to the far plane's distance.
    // frame stamps the records found. A cull started from inside this
    // culler's own cull logs an error and does nothing.
    void Cull(const Vector3f& position, const Matrix4x4f& worldToClip, UInt32 layerMask, const float layerFarOffsets[32],
              IntermediateRendererList* extra, VisibleList& visible, bool useOcclusion, int frame);

    // The visitor the scene calls for each node that passes.
    static void CullCallback(void* culler, SceneNode& node, const Plane* planes, void* frame, bool intermediate);

    // The node's record, made on first need (it tells the renderer it became
    // visible) or refreshed where it is marked dirty; stamped with frame. Null
    // when the renderer's became-visible handler took it out of the scene.
    static RendererCullInfo* AcquireCullInfo(SceneNode& node, UInt16 frame);
    // Detaches and frees the node's record; unless it is marked dead the
    // renderer hears that it became invisible. Nothing without a record.
    static void ReleaseCullInfo(SceneNode& node);

    // Empties the culler's visible list (the camera's), with an error when a
    // camera is culling or rendering and the list still holds records.
    void Flush();
    // Flushes every live culler in registry order, then releases every
    // record of the scene's renderers. For level changes.
    static void FlushAll();

    // True when every record in use is known to be stamped with frame, so a
    // release of the records unused in frame has nothing to do. False when
    // that is not known (the scene's walk then decides).
    static bool AllCullInfoUsedIn(UInt16 frame);

    // Records in use, for tests and statistics.
    static int GetLiveCullInfoCount();
    static size_t GetLiveCullerCount();

private:
    static RendererCullInfo* AcquireCullInfoQuietly(SceneNode& node, UInt16 frame);

    // What the last walk of the scene's renderers found and what it read:
    // the same planes, layers and far distances over an unchanged scene
    // find the same records.
    struct KeptVisit
    {
        bool valid = false;
        const Quarn::Scene* scene = nullptr;
        UInt64 listChanges = 0, cullChanges = 0;
        UInt32 layerMask = 0;
        Plane planes[6];
        float farDistances[32] = {};
        VisibleList visible;
        std::vector<RendererCullInfo*> willRender;

        bool Matches(const Quarn::Scene* scene, const Plane planes[6], UInt32 layerMask, const float farDistances[32]) const;
        void Keep(const Quarn::Scene* scene, const Plane planes[6], UInt32 layerMask, const float farDistances[32], VisibleList::const_iterator begin,
                  VisibleList::const_iterator end, const TemporaryVector<RendererCullInfo*>& willRender);
    };

    KeptVisit m_Kept;
    size_t m_IntermediateFound = 0;
    VisibleList* m_Visible = nullptr;
    TemporaryVector<RendererCullInfo*>* m_WillRender = nullptr;
    bool m_CullInProgress = false;
};

// The six planes of a view volume (left, right, bottom, top, near, far) from
// the rows of worldToClip, each normalised by its normal's length.
void ExtractFrustumPlanes(const Matrix4x4f& worldToClip, Plane planes[6]);

// The cull-and-render depth counter: non-zero while a camera culls or renders.
int GetCullAndRenderDepth();

// Raises the counter while it lives.
class CullAndRenderDepthScope
{
public:
    CullAndRenderDepthScope();
    ~CullAndRenderDepthScope();
    CullAndRenderDepthScope(const CullAndRenderDepthScope&) = delete;
    CullAndRenderDepthScope& operator=(const CullAndRenderDepthScope&) = delete;
};
