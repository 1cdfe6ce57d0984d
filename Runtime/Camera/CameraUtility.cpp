#include "Runtime/Camera/CameraUtility.h"

#include "Runtime/GfxDevice/GfxDevice.h"

DeviceMatrixGuard::DeviceMatrixGuard()
    : m_World(gGfxDevice->GetWorldMatrix())
    , m_View(gGfxDevice->GetViewMatrix())
    , m_Projection(gGfxDevice->GetProjectionMatrix())
{
}

DeviceMatrixGuard::~DeviceMatrixGuard()
{
    gGfxDevice->SetProjectionMatrix(m_Projection.GetPtr());
    gGfxDevice->SetViewMatrix(m_View.GetPtr());
    gGfxDevice->SetWorldMatrix(m_World.GetPtr());
}

void LoadFullScreenOrthoProjection(float nearPlane, float farPlane, bool)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    gGfxDevice->SetProjectionMatrix(projection.GetPtr());
    gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
}
