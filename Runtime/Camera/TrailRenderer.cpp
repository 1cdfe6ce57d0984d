/*
 * Turns an object's past positions into a ribbon. A transform message only raises m_Moved; the
 * scene update then drops expired points from the old end of the ring, adds one at the new end if
 * the object has gone far enough, and sets the visibility from the point count. Render copies the
 * ring, newest first, into a strip and replaces m_Bounds with the strip's widened box, which later
 * updates grow by the newest point.
 */
#include "Runtime/Camera/TrailRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"

#include <algorithm>

TrailRenderer::TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(kRendererTrail, allocator, mode)
    , m_Time(5.0f)
    , m_MinVertexDistance(0.1f)
    , m_Head(0)
    , m_Count(0)
    , m_AutodestructState(0)
    , m_Moved(true)
{
    SetVisible(false);
}

IMPLEMENT_OBJECT_CLASS(TrailRenderer)

void TrailRenderer::InitializeClass()
{
    // In place of the Renderer's handler: a move is recorded at the next
    // update, which refreshes the bounds itself.
    REGISTER_MESSAGE(TrailRenderer, kTransformChanged, TransformChanged, int);
}

void TrailRenderer::SetDefaults()
{
    Super::SetDefaults();
    for (int i = 0; i < 4; ++i)
        m_Colors.m_Colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.m_Colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_Moved = true;
    m_MinVertexDistance = 0.1f;
    m_Count = 0;
}

// State 2 survives being switched on again, so reading the flag once more does not disarm a trail
// that already had its points.
void TrailRenderer::SetAutodestruct(bool on)
{
    if (!on)
        m_AutodestructState = 0;
    else if (m_AutodestructState == 0)
        m_AutodestructState = 1;
}

void TrailRenderer::TransformChanged(int changeMask)
{
    (void)changeMask;
    m_Moved = true;
}

void TrailRenderer::PushNewest(const Point& point)
{
    if (m_Count == m_Ring.size())
    {
        // A full ring doubles, to eight slots at least. The points are unrolled into slots 1
        // onwards, newest first, which leaves slot 0 for the new one: 8 points go to slots 1 to 8
        // of 16, m_Head becomes 1 and then steps back to (1 + 15) % 16 = 0.
        std::vector<Point> grown(std::max<size_t>(8, 2 * m_Ring.size()));
        for (size_t i = 0; i < m_Count; ++i)
            grown[i + 1] = At(i);
        m_Ring.swap(grown);
        m_Head = 1;
    }
    m_Head = (m_Head + m_Ring.size() - 1) % m_Ring.size();
    m_Ring[m_Head] = point;
    ++m_Count;
}

void TrailRenderer::ApplyQueuedSceneUpdate()
{
    Super::ApplyQueuedSceneUpdate();
    const float now = static_cast<float>(GetTimeManager().GetCurTime());
    // A point lives m_Time seconds and dies strictly after.
    while (m_Count > 0 && now > At(m_Count - 1).time + m_Time)
        --m_Count;

    if (m_Moved)
    {
        if (const Transform* transform = QueryComponent<Transform>())
        {
            // Distances are compared squared: a minimum of 0.1 makes the limit 0.01, so a step of
            // 0.05 (0.0025) adds nothing. With no points the test is skipped, which also spares At
            // a remainder by zero while the ring has no slots.
            const Vector3f position = transform->GetPosition();
            if (m_Count == 0 || SqrMagnitude(At(0).position - position) > m_MinVertexDistance * m_MinVertexDistance)
                PushNewest(Point{ position, now });
            m_Bounds.Encapsulate(At(0).position);
        }
    }
    RefreshSceneBounds();

    if (m_Count > 2)
    {
        // Only a trail that has been this long is armed, so one that has yet to grow is not
        // destroyed for being short.
        SetVisible(true);
        if (m_AutodestructState != 0)
            m_AutodestructState = 2;
    }
    else
    {
        if (m_AutodestructState == 2 && IsWorldPlaying())
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        SetVisible(false);
    }
    SetQueuedForSceneUpdate(true);
    m_Moved = false;
}

void TrailRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    (void)subsetIndex;
    const int count = static_cast<int>(m_Count);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (count < 2 || camera == nullptr)
        return;
    std::vector<Vector3f>& points = GetStripScratch(m_Count);
    for (size_t i = 0; i < m_Count; ++i)
        points.push_back(At(i).position);
    // The head always sits at the object.
    if (const Transform* transform = QueryComponent<Transform>())
        points[0] = transform->GetPosition();

    StripVertex* vertices = nullptr;
    if (!BeginStripChunk(count, vertices))
        return;
    MinMaxAABB box;
    LineParameters parameters = m_Parameters;
    parameters.output = vertices;
    parameters.gradient = &m_Colors;
    parameters.matrix = camera->GetWorldToCameraMatrix();
    parameters.bounds = &box;
    BuildLineStrip(parameters, points.data(), count);

    // The full width on every axis: the ribbon turns with the camera.
    m_Bounds = MinMaxAABBToAABB(box);
    m_Bounds.m_Extent += Vector3f::one * std::max(m_Parameters.startWidth, m_Parameters.endWidth);
    DrawStripChunk(count, channels);
}

void TrailRenderer::GetWorldAABB(AABB& result)
{
    result = m_Bounds;
}

void TrailRenderer::GetLocalAABB(AABB& result)
{
    const Transform* transform = QueryComponent<Transform>();
    result = transform != nullptr ? InverseTransformAABBByPose(m_Bounds, transform->GetRotation(), transform->GetPosition()) : m_Bounds;
}
