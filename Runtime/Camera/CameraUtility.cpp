/*
 * Turns float pixel rectangles into integer device viewports and loads orthographic projections
 * for drawing in pixels or in a 0..1 square. A viewport is rounded first, then has its axes
 * swapped if the window is in landscape. Both the swap and the half-texel shift depend on the
 * render texture active at the time of the call, so the target must be set beforehand.
 */
#include "Runtime/Camera/CameraUtility.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <cmath>
#include <utility>

RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt result;
    // floor, unlike a bare cast, also rounds negatives to the nearest: -0.6 + 0.5 = -0.1 gives -1,
    // where a cast gives 0.
    result.x = static_cast<int>(std::floor(rect.x + 0.5f));
    result.y = static_cast<int>(std::floor(rect.y + 0.5f));
    const float width = rect.width + 0.5f, height = rect.height + 0.5f;
    result.width = width > 0.0f ? static_cast<int>(width) : 0;
    result.height = height > 0.0f ? static_cast<int>(height) : 0;
    return result;
}

void FlipViewportRectForDevice(RectInt& rect)
{
    if (RenderTexture::GetActive() != nullptr)
        return;
    // The device's viewport has its origin at the bottom left of the window
    // surface, as pixel rectangles do: no vertical flip is needed.
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the window counts as portrait, so nothing is swapped.
    const int orientation = screen != nullptr ? screen->GetScreenOrientation() : kPortrait;
    if (orientation == kLandscapeLeft || orientation == kLandscapeRight)
    {
        // In landscape (10, 20, 300, 200) becomes (20, 10, 200, 300).
        std::swap(rect.x, rect.y);
        std::swap(rect.width, rect.height);
    }
}

void SetDeviceViewport(const Rectf& rect)
{
    RectInt viewport = RectfToRectInt(rect);
    FlipViewportRectForDevice(viewport);
    gGfxDevice->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

DeviceMatrixGuard::DeviceMatrixGuard()
    : m_World(gGfxDevice->GetWorldMatrix())
    , m_View(gGfxDevice->GetViewMatrix())
    , m_Projection(gGfxDevice->GetProjectionMatrix())
{
}

// Writes through gGfxDevice unchecked, so the device must outlive the guard.
DeviceMatrixGuard::~DeviceMatrixGuard()
{
    gGfxDevice->SetViewMatrix(m_View.GetPtr());
    gGfxDevice->SetWorldMatrix(m_World.GetPtr());
    gGfxDevice->SetProjectionMatrix(m_Projection.GetPtr());
}

void SetPixelOrthoMatrix(Matrix4x4f& out, float left, float right, float bottom, float top, float nearPlane, float farPlane)
{
    out.SetOrtho(left, right, bottom, top, nearPlane, farPlane);
}

Vector2f GetHalfTexelOffset()
{
    if (gGfxDevice == nullptr || !gGfxDevice->UsesHalfTexelOffset())
        return Vector2f(0.0f, 0.0f);
    return Vector2f(0.5f, RenderTexture::GetActive() != nullptr ? 0.5f : -0.5f);
}

void ApplyHalfTexelOffset(Matrix4x4f& projection)
{
    const Vector2f offset = GetHalfTexelOffset();
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    // Same as moving the input by -offset before scaling: over 200 pixels projection[0] is 2 / 200
    // = 0.01, so an offset of 0.5 takes 0.005 off the translation, half a pixel.
    projection[12] -= projection[0] * offset.x;
    projection[13] -= projection[5] * offset.y;
}

void LoadPixelOrthoProjection(const Rectf& rect, bool resetView)
{
    Matrix4x4f projection;
    SetPixelOrthoMatrix(projection, rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    // Must precede the upload, since the shift changes only this local matrix.
    ApplyHalfTexelOffset(projection);
    gGfxDevice->SetProjectionMatrix(projection.GetPtr());
    if (resetView)
        gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
}

void LoadFullScreenOrthoProjection(float nearPlane, float farPlane, bool)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    gGfxDevice->SetProjectionMatrix(projection.GetPtr());
    // The view is replaced unconditionally; a caller that needs the old one can hold a
    // DeviceMatrixGuard around the call.
    gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
}
