#pragma once

// The viewport and projection helpers of the camera module: pixel rectangles
// rounded for the device and turned into the window surface's pixels, pixel
// and full-screen orthographic projections, and a guard that saves and
// restores the device matrices. Main thread, with the graphics device.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class GfxDevice;

// A pixel rectangle, origin at the bottom left.
struct RectInt
{
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// x and y to the nearest integer (floor of value + 0.5, also below zero);
// width and height as value + 0.5 truncated, never below zero.
RectInt RectfToRectInt(const Rectf& rect);

// A rectangle in the current orientation's pixels to the pixels of the target
// the device draws into: unchanged for a render texture; for the window,
// whose surface stays in portrait order, width and height (and x and y)
// swapped in the landscape orientations. Mirroring for the orientation has
// been applied before (Camera::ComputeOrientedPixelRect).
void FlipViewportRectForDevice(RectInt& rect);

// RectfToRectInt, FlipViewportRectForDevice, then the device's viewport.
void SetDeviceViewport(const Rectf& rect);

// Saves the device's world, view and projection matrices and sets them back
// (view, world, then projection) when it goes.
class DeviceMatrixGuard
{
public:
    DeviceMatrixGuard();
    ~DeviceMatrixGuard();
    DeviceMatrixGuard(const DeviceMatrixGuard&) = delete;
    DeviceMatrixGuard& operator=(const DeviceMatrixGuard&) = delete;

private:
    Matrix4x4f m_World, m_View, m_Projection;
};

// An orthographic projection over left..right, bottom..top in pixels.
void SetPixelOrthoMatrix(Matrix4x4f& out, float left, float right, float bottom, float top, float nearPlane, float farPlane);
// The half-pixel shift a device that samples texel corners asks for (x, y),
// y negated when drawing to the window; (0, 0) on devices that do not ask,
// like this one.
Vector2f GetHalfTexelOffset();
// Moves projection's x and y translation by the half-texel offset (its scale
// terms times the offsets); nothing when the offset is zero.
void ApplyHalfTexelOffset(Matrix4x4f& projection);

// An orthographic projection over the rectangle's pixels (near -1, far 100);
// with resetView the view becomes the identity.
void LoadPixelOrthoProjection(const Rectf& rect, bool resetView);

// An orthographic projection over 0..1 in x and y between the near and far
// planes, with the identity view. noOffset is for devices that offset by half
// a pixel; this one does not.
void LoadFullScreenOrthoProjection(float nearPlane = -1.0f, float farPlane = 100.0f, bool noOffset = false);
