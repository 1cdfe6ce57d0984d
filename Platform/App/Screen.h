#pragma once

// The device's screen and the device itself, as far as the player asks: the
// screen's bounds in points and its scale, and the device orientation.
//
// Threads: main thread only; the application sets the screen before its
// delegate is told that launching finished.

#include "Platform/App/Geometry.h"

#include <functional>

// Numbered as the platform's device orientations.
enum class DeviceOrientation : int
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};

class Screen
{
public:
    // The screen of this device: 320 × 480 points at scale 2 unless the
    // application was started with another size (PlatformConfig).
    static const Screen& GetMain();
    static void SetMain(Size points, float scale);

    // Origin (0, 0), size in points.
    Rect GetBounds() const { return Rect { Point {}, m_Points }; }
    // Pixels per point.
    float GetScale() const { return m_Scale; }

private:
    Size m_Points { 320.0f, 480.0f };
    float m_Scale = 2.0f;
};

// How the phone is held in front of the person at the desk: the window (or a
// saved frame) shows the screen turned so that a picture drawn for that
// orientation stands upright, and pointer positions in the window are turned
// back into the screen's own (portrait) points. Portrait and the face-up,
// face-down and unknown orientations show the screen as it is.
bool IsHeldSideways(DeviceOrientation held);
// The size of the picture the window shows for a screen of `screenPoints`
// (portrait, as the phone's screen is): its sides swapped when held sideways.
Size PresentedSize(Size screenPoints, DeviceOrientation held);
// A point of that picture (origin top left) as a point of the screen (origin
// top left, portrait), where the phone's touches are reported.
Point PresentedToScreenPoint(Point presented, Size screenPoints, DeviceOrientation held);

class Device
{
public:
    static Device& GetCurrent();

    // The orientation is known only while notifications are being generated;
    // otherwise it is Unknown, as on the phone. A desktop stand-in has no
    // sensor: the known orientation is the one it is held in.
    DeviceOrientation GetOrientation() const;
    // Portrait until the player turns its screen: the person at the desk
    // always holds the phone the way its picture is drawn (the screen
    // manager sets this whenever its orientation changes). The listener, when
    // set, hears each change (the window turns with it).
    DeviceOrientation GetHeldOrientation() const { return m_Held; }
    void SetHeldOrientation(DeviceOrientation held);
    void SetHeldOrientationListener(std::function<void(DeviceOrientation)> listener) { m_HeldListener = std::move(listener); }
    bool IsGeneratingOrientationNotifications() const { return m_GeneratingCount > 0; }
    // Calls nest: each begin needs its end.
    void BeginGeneratingOrientationNotifications() { ++m_GeneratingCount; }
    void EndGeneratingOrientationNotifications()
    {
        if (m_GeneratingCount > 0)
            --m_GeneratingCount;
    }

private:
    int m_GeneratingCount = 0;
    DeviceOrientation m_Held = DeviceOrientation::Portrait;
    std::function<void(DeviceOrientation)> m_HeldListener;
};
