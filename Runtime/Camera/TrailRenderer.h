#pragma once

// The renderer that draws a ribbon behind a moving object: while its
// Transform moves, world positions are recorded with their time (at most one
// a frame, and only past a minimum distance from the newest), points older
// than the trail's lifetime drop off the tail, and the points are drawn as a
// camera-facing strip coloured by a five-key gradient from head to tail. The
// recording runs in the renderer's scene update, which the trail queues again
// every frame. A trail can destroy its game object once it has shrunk away.
// Main thread. Times are seconds of the time manager's clock.

#include "Runtime/Camera/LineBuilder.h"
#include "Runtime/Camera/Renderer.h"

#include <vector>

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, 96)
public:
    TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;

    // Expires, records, refreshes the scene bounds and visibility, handles
    // autodestruction and queues itself again for the next frame.
    void ApplyQueuedSceneUpdate() override;
    // Draws the ribbon for the current camera, the head at the object.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    // The stored bounds, in world space.
    void GetWorldAABB(AABB& result) override;
    void GetLocalAABB(AABB& result) override;

    // "OnTransformChanged": the next update looks for a new point.
    void TransformChanged(int changeMask);
    static void InitializeClass();

    float GetStartWidth() const { return m_Parameters.startWidth; }
    void SetStartWidth(float width) { m_Parameters.startWidth = width; }
    float GetEndWidth() const { return m_Parameters.endWidth; }
    void SetEndWidth(float width) { m_Parameters.endWidth = width; }
    // "m_Autodestruct" as reading it sets it: on keeps a waiting or armed state.
    void SetAutodestruct(bool on);
    int GetAutodestructState() const { return m_AutodestructState; }

    // The recorded points, newest first.
    size_t GetPointCount() const { return m_Count; }
    const Vector3f& GetPoint(size_t newestFirst) const { return At(newestFirst).position; }
    float GetPointTime(size_t newestFirst) const { return At(newestFirst).time; }

    float m_Time;              // lifetime of a point
    float m_MinVertexDistance; // a new point only farther than this from the newest
    Gradient m_Colors;         // from the head (key 0) to the tail (key 4)

protected:
    ~TrailRenderer() override = default;

private:
    struct Point
    {
        Vector3f position;
        float time;
    };
    // The points live in a ring, newest at m_Head, so that steady recording
    // and expiry allocate nothing.
    const Point& At(size_t newestFirst) const { return m_Ring[(m_Head + newestFirst) % m_Ring.size()]; }
    void PushNewest(const Point& point);

    LineParameters m_Parameters; // its widths are the trail's; the rest is set for each draw
    std::vector<Point> m_Ring;
    size_t m_Head;
    size_t m_Count;
    AABB m_Bounds;
    int m_AutodestructState;   // 0 off, 1 on and waiting, 2 armed (had more than two points)
    bool m_Moved;
};

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", 0x800);
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", 0x800);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", 0x800);
    transfer.Transfer(m_Colors, "m_Colors", 0x800);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    bool autodestruct = m_AutodestructState != 0;
    transfer.Transfer(autodestruct, "m_Autodestruct");
    if (transfer.IsReading())
        SetAutodestruct(autodestruct);
}
