// SDL2, loaded when a window is first asked for rather than when a process
// starts. Linking it pulls in some thirty libraries (X11, Wayland, the sound
// server's client, D-Bus, ...) whose mapping, relocations and initialisers
// cost every process that links the platform layer, the headless player
// first among them, though only a run in a window uses SDL. The functions
// below carry SDL's own names and forward to the library, so the window code
// calls SDL as usual; without the library SDL's failure answers come back and
// SDL_GetError says why. Asking whether SDL is started, or stopping it, does
// not load it.
#include <SDL.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace
{
// Written once, inside the guarded load below, and not changed afterwards, so SDL_GetError can
// hand out its characters without a lock or a copy.
std::string gLoadError;
// Null both before the load has been tried and after it failed. The handle is not closed here, so
// function pointers taken from it stay good for as long as they are kept.
std::atomic<void*> gLibrary { nullptr };

// Gives the handle of SDL2, opening it first if `load` is set. The attempt is made once per
// process: after a failure each later call gets null again without another dlopen, even if the
// library has been installed meanwhile.
void* Library(bool load)
{
    // Returning before the once-flag keeps a mere question from spending the single load attempt.
    if (!load)
        return gLibrary.load(std::memory_order_acquire);
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW makes an unresolvable symbol fail here, where it can be reported, not in the
        // middle of a later call. RTLD_LOCAL keeps SDL's names out of the global scope, where
        // functions of the same names are already defined by this file.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            // dlerror clears its message when read and may return null, so it is asked once and
            // its text copied straight away.
            const char* reason = dlerror();
            gLoadError = std::string("cannot load libSDL2-2.0.so.0: ") + (reason ? reason : "unknown reason");
        }
        gLibrary.store(library, std::memory_order_release);
    });
    return gLibrary.load(std::memory_order_acquire);
}

// The library's function <name>, or null while the library is not loaded
// (mayLoad false) or cannot be; a function found is kept.
#define QUARN_SDL_FUNCTION(name, mayLoad)                                                                   \
    static std::atomic<decltype(&::name)> s_Function { nullptr };                                        \
    auto function = s_Function.load(std::memory_order_acquire);                                          \
    if (function == nullptr)                                                                             \
    {                                                                                                    \
        void* library = Library(mayLoad);                                                                \
        function = library ? reinterpret_cast<decltype(&::name)>(dlsym(library, #name)) : nullptr;     \
        s_Function.store(function, std::memory_order_release);                                          \
    }
} // namespace

extern "C" {

// Pattern for the forwarders here: the macro declares `function` in the body, looked up by dlsym
// on the first call and kept in a static of that function. Null is SDL's own answer for a window
// that could not be made, so the caller's usual check works without the library too.
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    QUARN_SDL_FUNCTION(SDL_CreateWindow, true);
    return function ? function(title, x, y, w, h, flags) : nullptr;
}

// Without the library this returns at once, with no waiting done.
void SDL_Delay(Uint32 ms)
{
    QUARN_SDL_FUNCTION(SDL_Delay, true);
    if (function)
        function(ms);
}

void SDL_DestroyWindow(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_DestroyWindow, true);
    if (function)
        function(window);
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_GL_CreateContext, true);
    return function ? function(window) : nullptr;
}

void SDL_GL_DeleteContext(SDL_GLContext context)
{
    QUARN_SDL_FUNCTION(SDL_GL_DeleteContext, true);
    if (function)
        function(context);
}

SDL_GLContext SDL_GL_GetCurrentContext(void)
{
    QUARN_SDL_FUNCTION(SDL_GL_GetCurrentContext, true);
    return function ? function() : nullptr;
}

SDL_Window* SDL_GL_GetCurrentWindow(void)
{
    QUARN_SDL_FUNCTION(SDL_GL_GetCurrentWindow, true);
    return function ? function() : nullptr;
}

// Without the library `w` and `h` are not written, so a caller has to give them values before the
// call.
void SDL_GL_GetDrawableSize(SDL_Window* window, int* w, int* h)
{
    QUARN_SDL_FUNCTION(SDL_GL_GetDrawableSize, true);
    if (function)
        function(window, w, h);
}

// SDL reports success as 0 here and failure as a negative number, so -1 reads as an ordinary
// failed call.
int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context)
{
    QUARN_SDL_FUNCTION(SDL_GL_MakeCurrent, true);
    return function ? function(window, context) : -1;
}

void SDL_GL_ResetAttributes(void)
{
    QUARN_SDL_FUNCTION(SDL_GL_ResetAttributes, true);
    if (function)
        function();
}

int SDL_GL_SetAttribute(SDL_GLattr attr, int value)
{
    QUARN_SDL_FUNCTION(SDL_GL_SetAttribute, true);
    return function ? function(attr, value) : -1;
}

int SDL_GL_SetSwapInterval(int interval)
{
    QUARN_SDL_FUNCTION(SDL_GL_SetSwapInterval, true);
    return function ? function(interval) : -1;
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_GL_SwapWindow, true);
    if (function)
        function(window);
}

// On -1 the rectangle has not been filled in; the result must be checked before its fields are
// used.
int SDL_GetDisplayBounds(int displayIndex, SDL_Rect* rect)
{
    QUARN_SDL_FUNCTION(SDL_GetDisplayBounds, true);
    return function ? function(displayIndex, rect) : -1;
}

int SDL_GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect)
{
    QUARN_SDL_FUNCTION(SDL_GetDisplayUsableBounds, true);
    return function ? function(displayIndex, rect) : -1;
}

const char* SDL_GetCurrentVideoDriver(void)
{
    QUARN_SDL_FUNCTION(SDL_GetCurrentVideoDriver, true);
    return function ? function() : nullptr;
}

// Chooses between two sources: SDL's own error text once the library is there, otherwise the text
// kept from the failed dlopen, which begins "cannot load libSDL2-2.0.so.0: ". Asking for the error
// is itself enough to trigger the load.
const char* SDL_GetError(void)
{
    QUARN_SDL_FUNCTION(SDL_GetError, true);
    return function ? function() : gLoadError.c_str();
}

SDL_Scancode SDL_GetScancodeFromKey(SDL_Keycode key)
{
    QUARN_SDL_FUNCTION(SDL_GetScancodeFromKey, true);
    return function ? function(key) : SDL_SCANCODE_UNKNOWN;
}

SDL_Window* SDL_GetWindowFromID(Uint32 id)
{
    QUARN_SDL_FUNCTION(SDL_GetWindowFromID, true);
    return function ? function(id) : nullptr;
}

// SDL uses 0 for "no such window", so the fallback cannot be mistaken for a real window's id.
Uint32 SDL_GetWindowID(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_GetWindowID, true);
    return function ? function(window) : 0;
}

void SDL_GetWindowPosition(SDL_Window* window, int* x, int* y)
{
    QUARN_SDL_FUNCTION(SDL_GetWindowPosition, true);
    if (function)
        function(window, x, y);
}

// As with the drawable size, both outputs keep their earlier values when there is no library.
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h)
{
    QUARN_SDL_FUNCTION(SDL_GetWindowSize, true);
    if (function)
        function(window, w, h);
}

// A negative answer tells the caller that video did not start, the same as on a machine where SDL
// is present but has no display.
int SDL_InitSubSystem(Uint32 flags)
{
    QUARN_SDL_FUNCTION(SDL_InitSubSystem, true);
    return function ? function(flags) : -1;
}

int SDL_PollEvent(SDL_Event* event)
{
    QUARN_SDL_FUNCTION(SDL_PollEvent, true);
    // Callers loop while events come: without the function none ever does.
    return function ? function(event) : 0;
}

// SDL answers 1 for a queued event, 0 for one dropped by a filter and a negative number for an
// error; -1 keeps a missing library apart from a filtered event.
int SDL_PushEvent(SDL_Event* event)
{
    QUARN_SDL_FUNCTION(SDL_PushEvent, true);
    return function ? function(event) : -1;
}

// With mayLoad false a null function means there is nothing to stop. That null does not stick: the
// macro looks again on the next call, so a quit after a later load does reach SDL.
void SDL_Quit(void)
{
    QUARN_SDL_FUNCTION(SDL_Quit, false);
    if (function)
        function();
}

void SDL_QuitSubSystem(Uint32 flags)
{
    QUARN_SDL_FUNCTION(SDL_QuitSubSystem, false);
    if (function)
        function(flags);
}

void SDL_RaiseWindow(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_RaiseWindow, true);
    if (function)
        function(window);
}

// SDL2 signals that no event numbers are left with the largest Uint32, 0xFFFFFFFF, not with 0, so
// callers must compare with that value.
Uint32 SDL_RegisterEvents(int numevents)
{
    QUARN_SDL_FUNCTION(SDL_RegisterEvents, true);
    return function ? function(numevents) : static_cast<Uint32>(-1);
}

// Loads the library, since a hint may have to be set before SDL is started and could then be the
// first SDL call made.
SDL_bool SDL_SetHint(const char* name, const char* value)
{
    QUARN_SDL_FUNCTION(SDL_SetHint, true);
    return function ? function(name, value) : SDL_FALSE;
}

void SDL_SetWindowPosition(SDL_Window* window, int x, int y)
{
    QUARN_SDL_FUNCTION(SDL_SetWindowPosition, true);
    if (function)
        function(window, x, y);
}

void SDL_SetWindowSize(SDL_Window* window, int w, int h)
{
    QUARN_SDL_FUNCTION(SDL_SetWindowSize, true);
    if (function)
        function(window, w, h);
}

void SDL_ShowWindow(SDL_Window* window)
{
    QUARN_SDL_FUNCTION(SDL_ShowWindow, true);
    if (function)
        function(window);
}

void SDL_StartTextInput(void)
{
    QUARN_SDL_FUNCTION(SDL_StartTextInput, true);
    if (function)
        function();
}

void SDL_StopTextInput(void)
{
    QUARN_SDL_FUNCTION(SDL_StopTextInput, true);
    if (function)
        function();
}

// 0 is also SDL's answer for a timeout that ran out, but without the library it comes back
// immediately, not after `timeout` milliseconds.
int SDL_WaitEventTimeout(SDL_Event* event, int timeout)
{
    QUARN_SDL_FUNCTION(SDL_WaitEventTimeout, true);
    return function ? function(event, timeout) : 0;
}

// Before the library is loaded no subsystem can be running, so 0, an empty set of flags, is the
// true answer and not a failure.
Uint32 SDL_WasInit(Uint32 flags)
{
    QUARN_SDL_FUNCTION(SDL_WasInit, false);
    return function ? function(flags) : 0;
}

} // extern "C"
