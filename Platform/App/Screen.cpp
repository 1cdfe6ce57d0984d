#include "Screen.h"

namespace
{
Screen g_MainScreen;
}

const Screen& Screen::GetMain()
{
    return g_MainScreen;
}

void Screen::SetMain(Size points, float scale)
{
    g_MainScreen.m_Points = points;
    g_MainScreen.m_Scale = scale > 0.0f ? scale : 1.0f;
}

Device& Device::GetCurrent()
{
    static Device device;
    return device;
}

DeviceOrientation Device::GetOrientation() const
{
    if (!IsGeneratingOrientationNotifications())
        return DeviceOrientation::Unknown;
    const Rect bounds = Screen::GetMain().GetBounds();
    return bounds.size.width > bounds.size.height ? DeviceOrientation::LandscapeLeft : DeviceOrientation::Portrait;
}
