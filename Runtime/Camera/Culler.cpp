#include "Runtime/Camera/Culler.h"

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>

namespace
{
const char* const kFlushDuringRenderMessage =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";

int gCullAndRenderDepth = 0;
int gLiveCullInfoCount = 0;
// How many live records were stamped with gStampedFrame since the stamps
// moved to that frame. Never more than the live records that hold that
// stamp: a count reaching the live count means none is unused.
UInt16 gStampedFrame = 0;
int gStampedCount = 0;

void Stamp(RendererCullInfo& info, UInt16 frame, bool fresh)
{
    if (frame != gStampedFrame)
    {
        gStampedFrame = frame;
        gStampedCount = 0;
    }
    if (fresh || info.m_LastUsedFrame != frame)
        ++gStampedCount;
    info.m_LastUsedFrame = frame;
}

MemoryPool& CullInfoPool()
{
    static MemoryPool* const pool = new MemoryPool(true, "RendererCullInfo", sizeof(RendererCullInfo), 0x4000);
    return *pool;
}

std::set<Culler*>& CullerRegistry()
{
    static std::set<Culler*>* const registry = new std::set<Culler*>();
    return *registry;
}

// What the visitor needs besides the culler: the frame that stamps the
// records, and the renderers found for the first time, told only once the
// visit is over (a script that hears of it may change the scene, which the
// visit walks).
struct CullVisit
{
    UInt16 frame;
    TemporaryVector<RendererCullInfo*>* becameVisible;
};

// Whether a record taken during this cull still belongs to a node: a script
// called for an earlier record may have removed that renderer meanwhile.
bool IsLiveRecord(const RendererCullInfo* info)
{
    return info->m_Node != nullptr && info->m_Node->m_CullInfo == info;
}

RendererCullInfo* TakeRecord(SceneNode& node, UInt16 frame)
{
    RendererCullInfo* info = new (CullInfoPool().AllocateBlock()) RendererCullInfo();
    Stamp(*info, frame, true);
    info->m_Node = &node;
    node.m_CullInfo = info;
    ++gLiveCullInfoCount;
    return info;
}
} // namespace

CullAndRenderDepthScope::CullAndRenderDepthScope()
{
    ++gCullAndRenderDepth;
}

CullAndRenderDepthScope::~CullAndRenderDepthScope()
{
    --gCullAndRenderDepth;
}

int GetCullAndRenderDepth()
{
    return gCullAndRenderDepth;
}

void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // Row r of the matrix is (m[r], m[r + 4], m[r + 8], m[r + 12]).
    const auto row = [&m](int r) { return Vector4f(m[r], m[r + 4], m[r + 8], m[r + 12]); };
    const Vector4f r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4f rows[6] = { r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2 };
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& p = rows[i];
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        planes[i] = Plane(Vector3f(p.x / length, p.y / length, p.z / length), p.w / length);
    }
}

Culler::Culler()
{
    CullerRegistry().insert(this);
}

Culler::~Culler()
{
    Flush();
    CullerRegistry().erase(this);
}

void Culler::Cull(const Vector3f& position, const Matrix4x4f& worldToClip, UInt32 layerMask, const float layerFarOffsets[32],
                  IntermediateRendererList* extra, VisibleList& visible, bool useOcclusion, int frame)
{
    CullAndRenderDepthScope depth;
    if (m_CullInProgress)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        return;
    }
    m_CullInProgress = true;
    m_Visible = &visible;
    TemporaryVector<RendererCullInfo*> willRender;
    TemporaryVector<RendererCullInfo*> becameVisible;
    m_WillRender = &willRender;

    Quarn::Scene* scene = GetScene();
    if (layerMask != 0 && scene != nullptr)
    {
        Plane planes[6];
        ExtractFrustumPlanes(worldToClip, planes);
        float farDistances[32];
        for (int layer = 0; layer < 32; ++layer)
            farDistances[layer] = planes[5].m_Distance + layerFarOffsets[layer];
        CullVisit visit { static_cast<UInt16>(frame), &becameVisible };
        const bool keepable = !scene->UsesVisibilityData(useOcclusion);
        if (keepable && m_Kept.Matches(scene, planes, layerMask, farDistances))
        {
            // Nothing a walk reads changed since the kept one: it would
            // find the same records, none of them to refresh or new.
            for (RendererCullInfo* info : m_Kept.visible)
                Stamp(*info, visit.frame, false);
            visible.insert(visible.end(), m_Kept.visible.begin(), m_Kept.visible.end());
            willRender.assign(m_Kept.willRender.begin(), m_Kept.willRender.end());
            scene->VisitIntermediateRenderers(&Culler::CullCallback, this, planes, layerMask, farDistances, extra, &visit);
        }
        else
        {
            m_Kept.valid = false;
            const size_t first = visible.size();
            m_IntermediateFound = 0;
            scene->VisitRenderers(position, &Culler::CullCallback, this, planes, layerMask, farDistances, extra, useOcclusion, &visit);
            // The scene's renderers come before the intermediate ones.
            if (keepable)
                m_Kept.Keep(scene, planes, layerMask, farDistances, visible.begin() + static_cast<std::ptrdiff_t>(first),
                            visible.end() - static_cast<std::ptrdiff_t>(m_IntermediateFound), willRender);
        }
    }
    else
        m_Kept.valid = false;

    for (RendererCullInfo* info : becameVisible)
    {
        if (IsLiveRecord(info))
            info->m_Node->m_Renderer->BecameVisible();
    }
    for (RendererCullInfo* info : willRender)
    {
        // Drawing comes later: the script may still change the renderer.
        if (!IsLiveRecord(info))
            continue;
        BaseRenderer* renderer = info->m_Node->m_Renderer;
        if (renderer->GetRendererType() == kRendererIntermediate)
            continue;
        MessageData data;
        static_cast<Renderer*>(renderer)->SendMessageAny(kWillRenderObject, data);
    }

    m_WillRender = nullptr;
    m_CullInProgress = false;
}

bool Culler::KeptVisit::Matches(const Quarn::Scene* from, const Plane planes[6], UInt32 mask, const float farDistances[32]) const
{
    return valid && from == scene && listChanges == SceneNodeListChanges() && cullChanges == SceneNodeCullChanges() && mask == layerMask &&
           std::memcmp(planes, this->planes, sizeof(this->planes)) == 0 && std::memcmp(farDistances, this->farDistances, sizeof(this->farDistances)) == 0;
}

void Culler::KeptVisit::Keep(const Quarn::Scene* from, const Plane planes[6], UInt32 mask, const float farDistances[32], VisibleList::const_iterator begin,
                             VisibleList::const_iterator end, const TemporaryVector<RendererCullInfo*>& willRenderFound)
{
    valid = true;
    scene = from;
    // Read after the walk: the records it made count as seen.
    listChanges = SceneNodeListChanges();
    cullChanges = SceneNodeCullChanges();
    layerMask = mask;
    std::memcpy(this->planes, planes, sizeof(this->planes));
    std::memcpy(this->farDistances, farDistances, sizeof(this->farDistances));
    visible.assign(begin, end);
    willRender.assign(willRenderFound.begin(), willRenderFound.end());
}

void Culler::CullCallback(void* userData, SceneNode& node, const Plane*, void* argument, bool intermediate)
{
    Culler& culler = *static_cast<Culler*>(userData);
    if (intermediate)
    {
        if (node.m_CullInfo != nullptr)
        {
            culler.m_Visible->push_back(node.m_CullInfo);
            ++culler.m_IntermediateFound;
        }
        return;
    }
    CullVisit& visit = *static_cast<CullVisit*>(argument);
    RendererCullInfo* info = node.m_CullInfo;
    // The common case, a renderer found before and unchanged since, stays
    // here; the others take the full acquisition.
    if (info != nullptr && (info->m_Flags & (kCullInfoMatrixDirty | kCullInfoBoundsDirty | kCullInfoDrawDirty)) == 0)
        Stamp(*info, visit.frame, false);
    else
    {
        const bool isNew = info == nullptr;
        info = AcquireCullInfoQuietly(node, visit.frame);
        if (info == nullptr)
            return;
        if (isNew)
            visit.becameVisible->push_back(info);
    }
    if (info->m_NeedsWillRender != 0)
        culler.m_WillRender->push_back(info);
    culler.m_Visible->push_back(info);
}

// The acquisition without telling a new record's renderer: a cull tells it
// once the scene's walk is over, so scripts that answer cannot change the
// scene under the walk.
RendererCullInfo* Culler::AcquireCullInfoQuietly(SceneNode& node, UInt16 frame)
{
    RendererCullInfo* info = node.m_CullInfo;
    if (info == nullptr)
    {
        info = TakeRecord(node, frame);
        info->m_Center = node.m_WorldAABB.m_Center;
        if (node.m_Renderer != nullptr)
        {
            node.m_Renderer->UpdateTransformInfo(*info, kUpdateCullInfoMatrix | kUpdateCullInfoBounds);
            node.m_Renderer->FillDrawInfo(*info);
        }
        return info;
    }
    Stamp(*info, frame, false);
    const int dirty = info->m_Flags & (kCullInfoMatrixDirty | kCullInfoBoundsDirty);
    if (dirty != 0 && node.m_Renderer != nullptr)
        node.m_Renderer->UpdateTransformInfo(*info, dirty);
    if ((info->m_Flags & kCullInfoBoundsDirty) != 0)
        info->m_Center = node.m_WorldAABB.m_Center;
    if ((info->m_Flags & kCullInfoDrawDirty) != 0 && node.m_Renderer != nullptr)
        node.m_Renderer->FillDrawInfo(*info);
    info->m_Flags &= static_cast<UInt16>(~(kCullInfoMatrixDirty | kCullInfoBoundsDirty | kCullInfoDrawDirty));
    return info;
}

RendererCullInfo* Culler::AcquireCullInfo(SceneNode& node, UInt16 frame)
{
    const bool isNew = node.m_CullInfo == nullptr;
    RendererCullInfo* info = AcquireCullInfoQuietly(node, frame);
    BaseRenderer* renderer = node.m_Renderer;
    if (!isNew || info == nullptr || renderer == nullptr)
        return info;
    if (renderer->GetRendererType() == kRendererIntermediate)
    {
        renderer->BecameVisible();
        return node.m_CullInfo;
    }
    // The handler may destroy the renderer, and the node with it.
    const int instanceID = static_cast<Renderer*>(renderer)->GetInstanceID();
    renderer->BecameVisible();
    if (Object::IDToPointer(instanceID) == nullptr)
        return nullptr;
    return node.m_CullInfo;
}

void Culler::ReleaseCullInfo(SceneNode& node)
{
    RendererCullInfo* info = node.m_CullInfo;
    if (info == nullptr)
        return;
    node.m_CullInfo = nullptr;
    info->m_Node = nullptr;
    NoteSceneNodeCullChange();
    if ((info->m_Flags & kCullInfoDead) == 0 && node.m_Renderer != nullptr)
        node.m_Renderer->BecameInvisible();
    if (info->m_LastUsedFrame == gStampedFrame && gStampedCount > 0)
        --gStampedCount;
    info->~RendererCullInfo();
    CullInfoPool().Deallocate(info);
    --gLiveCullInfoCount;
}

void Culler::Flush()
{
    if (m_Visible == nullptr)
        return;
    if (gCullAndRenderDepth != 0 && !m_Visible->empty())
        ErrorString(kFlushDuringRenderMessage);
    m_Visible->clear();
}

void Culler::FlushAll()
{
    if (gCullAndRenderDepth != 0)
        ErrorString(kFlushDuringRenderMessage);
    for (Culler* culler : CullerRegistry())
        culler->Flush();
    if (Quarn::Scene* scene = GetScene())
        scene->ReleaseAllCullInfo();
}

bool Culler::AllCullInfoUsedIn(UInt16 frame)
{
    return frame == gStampedFrame && gStampedCount == gLiveCullInfoCount;
}

int Culler::GetLiveCullInfoCount()
{
    return gLiveCullInfoCount;
}

size_t Culler::GetLiveCullerCount()
{
    return CullerRegistry().size();
}
