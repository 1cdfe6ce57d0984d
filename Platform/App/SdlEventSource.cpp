#include "SdlEventSource.h"

#include "Platform/App/Application.h"
#include "Platform/GLContext/SdlGLHost.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
// Whether SDL's video driver of that name shows its windows on a screen.
bool IsDisplayDriver(const char* name)
{
    for (const char* blind : { "offscreen", "dummy", "evdev" })
        if (std::strcmp(name, blind) == 0)
            return false;
    return true;
}

// A key of SDL's keyboard as the engine numbers keys: the printable keys by
// their character, the rest in the engine's own ranges; 0 for a key the
// engine has no code for.
int EngineKeyCode(SDL_Keycode key)
{
    if (key >= SDLK_SPACE && key <= SDLK_z)
        return key >= 'A' && key <= 'Z' ? 0 : static_cast<int>(key);
    switch (key)
    {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_CLEAR: return 12;
    case SDLK_RETURN: return 13;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_DELETE: return 127;
    case SDLK_KP_PERIOD: return 266;
    case SDLK_KP_DIVIDE: return 267;
    case SDLK_KP_MULTIPLY: return 268;
    case SDLK_KP_MINUS: return 269;
    case SDLK_KP_PLUS: return 270;
    case SDLK_KP_ENTER: return 271;
    case SDLK_KP_EQUALS: return 272;
    case SDLK_UP: return 273;
    case SDLK_DOWN: return 274;
    case SDLK_RIGHT: return 275;
    case SDLK_LEFT: return 276;
    case SDLK_INSERT: return 277;
    case SDLK_HOME: return 278;
    case SDLK_END: return 279;
    case SDLK_PAGEUP: return 280;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_NUMLOCKCLEAR: return 300;
    case SDLK_CAPSLOCK: return 301;
    case SDLK_SCROLLLOCK: return 302;
    case SDLK_RSHIFT: return 303;
    case SDLK_LSHIFT: return 304;
    case SDLK_RCTRL: return 305;
    case SDLK_LCTRL: return 306;
    case SDLK_RALT: return 307;
    case SDLK_LALT: return 308;
    case SDLK_LGUI: return 311;
    case SDLK_RGUI: return 312;
    case SDLK_MODE: return 313;
    case SDLK_HELP: return 315;
    case SDLK_PRINTSCREEN: return 316;
    case SDLK_SYSREQ: return 317;
    case SDLK_MENU: return 319;
    case SDLK_POWER: return 320;
    case SDLK_UNDO: return 322;
    default: break;
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return 257 + static_cast<int>(key - SDLK_KP_1);
    if (key == SDLK_KP_0)
        return 256;
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 282 + static_cast<int>(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F15)
        return 294 + static_cast<int>(key - SDLK_F13);
    return 0;
}
}

bool SdlEventSource::StartVideo()
{
#if defined(__SANITIZE_ADDRESS__)
    // Starting its video, SDL asks for the session bus and, when there is
    // none, never frees the bus library's error record. Not ours to fix; the
    // sanitizer build's leak checker is told to pass over it.
    __lsan_disable();
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    __lsan_enable();
    return started;
#else
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#endif
}

void SdlEventSource::StopVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With nothing else of SDL in use, let it release what it set up beside
    // the video (its session-bus connection and its per-thread error records
    // among them).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

Size SdlEventSource::FitWindowToDisplay(Size points, float scale)
{
    const double width = std::max(1.0, std::round(static_cast<double>(points.width) * scale));
    const double height = std::max(1.0, std::round(static_cast<double>(points.height) * scale));
    // The area that windows may cover (without the desktop's panels), else
    // the whole display; with neither known the window keeps its size.
    SDL_Rect area {};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
    {
        if (SDL_GetDisplayBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
            return Size { static_cast<float>(width), static_cast<float>(height) };
    }
    // One factor for both sides keeps the screen's aspect; a window that fits
    // is never enlarged.
    const double fit = std::min({ 1.0, area.w / width, area.h / height });
    return Size { static_cast<float>(std::max(1.0, std::floor(width * fit))), static_cast<float>(std::max(1.0, std::floor(height * fit))) };
}

std::unique_ptr<SdlEventSource> SdlEventSource::Create(Size points, float scale, const char* title, std::string* error)
{
    std::unique_ptr<SdlEventSource> source(new SdlEventSource());
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + SDL_GetError();
        return nullptr;
    };
    // OpenGL ES 1 is reached through EGL; a click that focuses the window is
    // also a touch, as on a screen that is always focused.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!StartVideo())
        return fail("SDL video");
    source->m_VideoStarted = true;
    // When the display that DISPLAY or WAYLAND_DISPLAY names does not answer,
    // SDL goes on to drivers that show nothing, and a window there would run
    // for ever unseen: only a driver with a screen behind it makes a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !IsDisplayDriver(driver))
    {
        if (error)
            *error = std::string("no display answers; SDL's video has only its ") + (driver ? driver : "unnamed") + " driver";
        return nullptr;
    }
    source->m_Scale = scale > 0.0f ? scale : 1.0f;

    SdlGLHost::PrepareWindowAttributes();
    source->m_ScreenPoints = points;
    source->m_Held = Device::GetCurrent().GetHeldOrientation();
    const Size shown = PresentedSize(points, source->m_Held);
    const Size window = FitWindowToDisplay(shown, source->m_Scale);
    const int width = static_cast<int>(window.width);
    const int height = static_cast<int>(window.height);
    source->m_Window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!source->m_Window)
        return fail("SDL window");
    // The device's screen keeps its size in points whatever the window's:
    // the frame is presented stretched over the window, and the mouse is
    // mapped back from window pixels to points.
    source->m_PointsPerPixelX = shown.width / static_cast<float>(width);
    source->m_PointsPerPixelY = shown.height / static_cast<float>(height);
    source->m_WindowId = SDL_GetWindowID(source->m_Window);
    // Text comes only while the on-screen keyboard is up.
    SDL_StopTextInput();
    source->m_WakeEvent = SDL_RegisterEvents(1);
    if (source->m_WakeEvent == static_cast<uint32_t>(-1))
        return fail("SDL user event");
    return source;
}

void SdlEventSource::SetHeldOrientation(DeviceOrientation held)
{
    if (held == m_Held)
        return;
    m_Held = held;
    const Size shown = PresentedSize(m_ScreenPoints, held);
    const Size window = FitWindowToDisplay(shown, m_Scale);
    const int width = static_cast<int>(window.width);
    const int height = static_cast<int>(window.height);
    SDL_SetWindowSize(m_Window, width, height);
    SDL_SetWindowPosition(m_Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    m_PointsPerPixelX = shown.width / static_cast<float>(width);
    m_PointsPerPixelY = shown.height / static_cast<float>(height);
}

SdlEventSource::~SdlEventSource()
{
    if (m_Window)
        SDL_DestroyWindow(m_Window);
    if (m_VideoStarted)
        StopVideo();
}

void SdlEventSource::ShowWindow()
{
    SDL_ShowWindow(m_Window);
    SDL_RaiseWindow(m_Window);
}

void SdlEventSource::SetTextInputActive(bool active)
{
    m_TextInput = active;
    if (active)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void SdlEventSource::Wake()
{
    // Thread-safe in SDL; wakes a WaitForEvents in progress.
    SDL_Event event {};
    event.type = m_WakeEvent;
    SDL_PushEvent(&event);
}

void SdlEventSource::WaitForEvents(double timeout)
{
    const int milliseconds = std::max(0, static_cast<int>(timeout * 1000.0));
    // A null event only waits; the event stays queued for DispatchEvents.
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void SdlEventSource::DispatchEvents(Application& app)
{
    SDL_Event event;
    while (!app.IsTerminating() && SDL_PollEvent(&event))
    {
        PlatformEvent out;
        switch (event.type)
        {
        case SDL_QUIT:
            out.type = PlatformEvent::Type::Quit;
            break;
        case SDL_APP_LOWMEMORY:
            out.type = PlatformEvent::Type::MemoryWarning;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != m_WindowId)
                continue;
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_CLOSE:
                out.type = PlatformEvent::Type::Quit;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                out.type = PlatformEvent::Type::FocusLost;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out.type = PlatformEvent::Type::FocusGained;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                out.type = PlatformEvent::Type::EnterBackground;
                break;
            case SDL_WINDOWEVENT_RESTORED:
                out.type = PlatformEvent::Type::EnterForeground;
                break;
            default:
                continue;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != m_WindowId || event.button.button != SDL_BUTTON_LEFT)
                continue;
            out.type = event.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent::Type::PointerDown : PlatformEvent::Type::PointerUp;
            out.location = Point { event.button.x * m_PointsPerPixelX, event.button.y * m_PointsPerPixelY };
            out.tapCount = std::max<int>(1, event.button.clicks);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != m_WindowId || !(event.motion.state & SDL_BUTTON_LMASK))
                continue;
            out.type = PlatformEvent::Type::PointerMove;
            out.location = Point { event.motion.x * m_PointsPerPixelX, event.motion.y * m_PointsPerPixelY };
            break;
        case SDL_TEXTINPUT:
            if (!m_TextInput || event.text.windowID != m_WindowId)
                continue;
            out.type = PlatformEvent::Type::TypeText;
            out.text = event.text.text;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            if (event.key.windowID != m_WindowId)
                continue;
            const int key = EngineKeyCode(event.key.keysym.sym);
            if (key != 0 && !event.key.repeat)
            {
                PlatformEvent change;
                change.type = PlatformEvent::Type::Key;
                change.key = key;
                change.down = event.type == SDL_KEYDOWN;
                app.HandleEvent(change);
                if (app.IsTerminating())
                    return;
            }
            // The on-screen keyboard's own keys, besides, while it is up.
            if (!m_TextInput || event.type != SDL_KEYDOWN)
                continue;
            if (event.key.keysym.sym == SDLK_BACKSPACE)
                out.type = PlatformEvent::Type::DeleteBackward;
            else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                out.type = PlatformEvent::Type::Return;
            else
                continue;
            break;
        }
        default:
            // Wake-ups and everything the application does not use.
            continue;
        }
        app.HandleEvent(out);
    }
}
