#pragma once

// The event source with a real window, through SDL2: one window the size of
// the screen in pixels, hidden until the application's key window is shown.
// On a display too small for it the window is scaled down to fit, keeping the
// screen's aspect; the screen keeps its size in points and pixels, its frames
// are shown scaled, and mouse positions are mapped back to points of the
// picture shown (turned as the phone is held: see Device in Screen.h).
// The mouse is the touch screen: the left button down, dragged and up is
// finger 0 beginning, moving and ending. Every key pressed and released on
// the keyboard is a key event under the engine's key code (repeats dropped).
// Focus lost and gained are resign and
// become active, minimising is the background, closing the window terminates.

#include "Platform/App/EventSource.h"
#include "Platform/App/Screen.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

class SdlEventSource : public EventSource
{
public:
    // Null, with `error` filled, when there is no display or no window with an
    // OpenGL ES 1.1 surface can be made. `scale` is pixels per point.
    static std::unique_ptr<SdlEventSource> Create(Size points, float scale, const char* title, std::string* error);
    ~SdlEventSource() override;

    void DispatchEvents(Application& app) override;
    void WaitForEvents(double timeout) override;
    void Wake() override;
    void ShowWindow() override;
    bool HasWindow() const override { return true; }
    // SDL's text input: typed text, backspace and return while active.
    void SetTextInputActive(bool active) override;

    SDL_Window* GetWindow() const { return m_Window; }

    // The window takes the shape of the screen held that way (sides swapped
    // when sideways, fitted to the display again); pointer positions follow.
    void SetHeldOrientation(DeviceOrientation held);

    // The window size in pixels for a screen of `points` at `scale` pixels per
    // point on the first display: the screen's own size, or scaled down by one
    // factor to fit the display's usable area. SDL's video must be started.
    static Size FitWindowToDisplay(Size points, float scale);

    // SDL's video, started and stopped as the platform layer does it: each
    // StartVideo that succeeded needs its StopVideo, and the last one lets
    // SDL release everything it holds.
    static bool StartVideo();
    static void StopVideo();

private:
    SdlEventSource() = default;

    SDL_Window* m_Window = nullptr;
    uint32_t m_WindowId = 0;
    uint32_t m_WakeEvent = 0;
    float m_Scale = 1.0f;
    Size m_ScreenPoints;
    DeviceOrientation m_Held = DeviceOrientation::Portrait;
    // Points of the shown picture per window pixel; 1 / scale unless the
    // window was fitted.
    float m_PointsPerPixelX = 1.0f;
    float m_PointsPerPixelY = 1.0f;
    bool m_VideoStarted = false;
    bool m_TextInput = false;
};
