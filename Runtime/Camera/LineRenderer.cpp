/*
 * Draws a line by rebuilding its strip on every Render call. The stored points are brought to
 * world space in a scratch list, BuildLineStrip writes the vertices into a strip chunk, and that
 * chunk is drawn at once. The two box methods work from the same points and the same
 * m_UseWorldSpace switch. Awake raises m_BoundsChanged, and the next queued scene update refreshes
 * the bounds once and lowers it.
 */
#include "Runtime/Camera/LineRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform/Transform.h"

LineRenderer::LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(kRendererLine, allocator, mode)
    , m_UseWorldSpace(true)
    , m_BoundsChanged(false)
{
    // There are no points yet; SetDefaults or Awake turns visibility on later.
    SetVisible(false);
}

IMPLEMENT_OBJECT_CLASS(LineRenderer)

void LineRenderer::SetDefaults()
{
    Super::SetDefaults();
    m_UseWorldSpace = true;
    m_Positions = { Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f) };
    m_Parameters.startColor = m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::Awake(int mode)
{
    Super::Awake(mode);
    SetVisible(m_Positions.size() > 1);
    if ((mode & kAwakeLoadedFromFile) == 0)
        m_BoundsChanged = true;
}

void LineRenderer::ApplyQueuedSceneUpdate()
{
    Super::ApplyQueuedSceneUpdate();
    if (m_BoundsChanged)
    {
        RefreshSceneBounds();
        m_BoundsChanged = false;
    }
}

void LineRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    (void)subsetIndex;
    const int count = static_cast<int>(m_Positions.size());
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (count < 2 || camera == nullptr)
        return;
    std::vector<Vector3f>& points = GetStripScratch(m_Positions.size());
    const Transform* transform = QueryComponent<Transform>();
    // The points are appended, so the scratch list has to arrive empty. Without a transform, local
    // points are taken as world points.
    for (const Vector3f& p : m_Positions)
        points.push_back(m_UseWorldSpace || transform == nullptr ? p : transform->TransformPoint(p));

    StripVertex* vertices = nullptr;
    if (!BeginStripChunk(count, vertices))
        return;
    MinMaxAABB bounds;
    LineParameters parameters = m_Parameters;
    parameters.output = vertices;
    parameters.bounds = &bounds;
    parameters.gradient = nullptr;
    // The points are already in world space, so the camera's matrix alone is enough here.
    parameters.matrix = camera->GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points.data(), count);
    DrawStripChunk(count, channels);
}

void LineRenderer::GetWorldAABB(AABB& result)
{
    MinMaxAABB box;
    const Transform* transform = QueryComponent<Transform>();
    const bool carry = !m_UseWorldSpace && transform != nullptr;
    const Matrix4x4f toWorld = carry ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    for (const Vector3f& p : m_Positions)
        box.Encapsulate(carry ? toWorld.MultiplyPoint3(p) : p);
    // With no points the box has enclosed nothing, so a default AABB is returned instead of a
    // conversion.
    result = m_Positions.empty() ? AABB() : MinMaxAABBToAABB(box);
}

void LineRenderer::GetLocalAABB(AABB& result)
{
    MinMaxAABB box;
    const Transform* transform = QueryComponent<Transform>();
    // The reverse of the test in GetWorldAABB: here world-space points need converting. Each point
    // is converted by itself, which keeps the box tighter under rotation than converting the
    // finished world box would.
    const bool carry = m_UseWorldSpace && transform != nullptr;
    const Matrix4x4f toLocal = carry ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const Vector3f& p : m_Positions)
        box.Encapsulate(carry ? toLocal.MultiplyPoint3(p) : p);
    result = m_Positions.empty() ? AABB() : MinMaxAABBToAABB(box);
}
