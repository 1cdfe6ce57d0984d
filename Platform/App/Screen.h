#pragma once

// The device's screen and the device itself, as far as the player asks: the
// screen's bounds in points and its scale, and the device orientation.
//
// Threads: main thread only; the application sets the screen before its
// delegate is told that launching finished.

#include "Platform/App/Geometry.h"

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

class Device
{
public:
    static Device& GetCurrent();

    // The orientation is known only while notifications are being generated;
    // otherwise it is Unknown, as on the phone. A desktop window never turns,
    // so the known orientation is the one the screen's shape gives.
    DeviceOrientation GetOrientation() const;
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
};
