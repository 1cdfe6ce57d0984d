/*
 * Keeps one pair of screen sides and derives the current width and height from the orientation.
 * Orientation changes go through SetResolutionImmediate, which settles the orientation first and
 * then passes the result to the render manager, the simulated device and the preferences. Creation
 * sets only the device's held orientation, without that path.
 */
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"

#include "Platform/App/Screen.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"

#include <algorithm>
#include <memory>

namespace
{
bool IsPortrait(int orientation)
{
    // kScreenOrientationUnknown is not portrait, so it gets the landscape width and height.
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

// The desktop stands in for a person who turns the phone to match its
// picture. No orientation (0) is drawn and touched as landscape right.
void HoldDeviceFor(int orientation)
{
    DeviceOrientation held = DeviceOrientation::LandscapeRight;
    switch (orientation)
    {
    case kPortrait: held = DeviceOrientation::Portrait; break;
    case kPortraitUpsideDown: held = DeviceOrientation::PortraitUpsideDown; break;
    case kLandscapeLeft: held = DeviceOrientation::LandscapeLeft; break;
    default: break;
    }
    Device::GetCurrent().SetHeldOrientation(held);
}
} // namespace

void CreateScreenManager()
{
    if (GetScreenManagerPtr() == nullptr)
    {
        ScreenManager* screen = new ScreenManagerIPhone();
        SetScreenManager(screen);
        HoldDeviceFor(screen->GetScreenOrientation());
    }
}

void DestroyScreenManager()
{
    // Only this deletes the instance, at the start-up globals' exit or the
    // engine's clean-up, whichever comes first.
    delete GetScreenManagerPtr();
    // Clearing the pointer makes a second call delete null, which does nothing, and lets
    // CreateScreenManager make a new instance.
    SetScreenManager(nullptr);
}

void ScreenManagerIPhone::SetScreenSize(int a, int b)
{
    // The order of the arguments does not matter: (320, 480) and (480, 320) both store 480 by 320.
    // The window rectangle and the preferences keep the old size until SetResolutionImmediate
    // runs.
    m_LandscapeWidth = std::max(a, b);
    m_LandscapeHeight = std::min(a, b);
}

int ScreenManagerIPhone::GetWidth() const
{
    return IsPortrait(m_Orientation) ? m_LandscapeHeight : m_LandscapeWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return IsPortrait(m_Orientation) ? m_LandscapeWidth : m_LandscapeHeight;
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    if (orientation == m_Orientation || orientation < kScreenOrientationUnknown || orientation > kLandscapeRight)
        return;
    // Set before the call so that GetWidth and GetHeight give the new shape.
    // SetResolutionImmediate then sees a width equal to its own and leaves the orientation alone,
    // which is how landscape right and upside down survive here.
    m_Orientation = orientation;
    SetResolutionImmediate(GetWidth(), GetHeight(), true, 60);
}

bool ScreenManagerIPhone::SetResolutionImmediate(int width, int height, bool, int)
{
    // A request built from the screen's own sides may turn the screen. On 480 x 320 in portrait,
    // width 480 exceeds 320 and selects landscape left; GetWidth then returns 480, so the second
    // test does not undo it.
    const auto isSide = [this](int size) { return size == m_LandscapeWidth || size == m_LandscapeHeight; };
    if (isSide(width) && isSide(height))
    {
        if (width > GetWidth())
            m_Orientation = kLandscapeLeft;
        if (width < GetWidth())
            m_Orientation = kPortrait;
    }
    else if (width > height)
    {
        // A foreign size never switches between portrait and landscape: 800 x 600 turns landscape
        // right into left, but leaves portrait as it is.
        if (m_Orientation == kLandscapeRight)
            m_Orientation = kLandscapeLeft;
    }
    else if (width < height)
    {
        if (m_Orientation == kPortraitUpsideDown)
            m_Orientation = kPortrait;
    }

    const Rectf window(0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
    // The unrotated rectangle stays upright in every orientation, 320 x 480 on the default screen,
    // while window follows the orientation.
    const Rectf unrotated(0.0f, 0.0f, static_cast<float>(m_LandscapeHeight), static_cast<float>(m_LandscapeWidth));
    // Without a render manager only the rectangle is skipped; the held orientation and the
    // preferences are still updated.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(window, &unrotated);
    HoldDeviceFor(m_Orientation);

    PlayerPrefsSetInt("Screenmanager Resolution Width", GetWidth());
    PlayerPrefsSetInt("Screenmanager Resolution Height", GetHeight());
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", GetIsFullScreen() ? 1 : 0);
    return true;
}

int ScreenOrientationForDefault(int defaultScreenOrientation)
{
    switch (defaultScreenOrientation)
    {
    case 0:
        return kPortrait;
    case 1:
        return kPortraitUpsideDown;
    case 2:
        return kLandscapeRight;
    case 3:
        return kLandscapeLeft;
    default:
        // An unlisted setting leaves the orientation unknown, which GetWidth and GetHeight size as
        // landscape.
        return kScreenOrientationUnknown;
    }
}
