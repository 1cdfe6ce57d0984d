#pragma once

// Matrix helpers of drawing that bypasses the cameras (full-screen passes,
// image filters). Main thread, with the graphics device.

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

// Saves the device's world, view and projection matrices and sets them back
// when it goes.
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

// An orthographic projection over 0..1 in x and y between the near and far
// planes, with the identity view. noOffset is for devices that offset by half
// a pixel; this one does not.
void LoadFullScreenOrthoProjection(float nearPlane = -1.0f, float farPlane = 100.0f, bool noOffset = false);
