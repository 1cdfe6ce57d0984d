/*
 * Keeps the process's one screen and one device, and maps points of the picture as shown back to
 * the portrait screen. A change of held orientation is stored in the device and passed to its
 * listener.
 */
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
    // Zero, a negative scale and NaN all fail the comparison and become 1.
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
    return m_Held;
}

void Device::SetHeldOrientation(DeviceOrientation held)
{
    if (held == m_Held)
        return;
    // Stored before the listener runs, so a listener that sets the same orientation again returns
    // at once.
    m_Held = held;
    if (m_HeldListener)
        m_HeldListener(held);
}

bool IsHeldSideways(DeviceOrientation held)
{
    return held == DeviceOrientation::LandscapeLeft || held == DeviceOrientation::LandscapeRight;
}

Size PresentedSize(Size screenPoints, DeviceOrientation held)
{
    return IsHeldSideways(held) ? Size { screenPoints.height, screenPoints.width } : screenPoints;
}

Point PresentedToScreenPoint(Point p, Size screen, DeviceOrientation held)
{
    // The inverse of the turn the player's touch conversion makes for the
    // matching screen orientation, so a click lands where the picture shows.
    switch (held)
    {
    case DeviceOrientation::PortraitUpsideDown: return Point { screen.width - p.x, screen.height - p.y };
    // On a 320 × 480 screen the picture is 480 × 320: its corner (0, 0) becomes (320, 0), and
    // (480, 320) becomes (0, 480).
    case DeviceOrientation::LandscapeLeft: return Point { screen.width - p.y, p.x };
    case DeviceOrientation::LandscapeRight: return Point { p.y, screen.height - p.x };
    default: return p;
    }
}
