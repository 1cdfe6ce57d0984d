#pragma once

// A virtual X display for the windowed tests: starts Xvfb on a free display
// number (Xvfb picks it and writes it back through -displayfd), points DISPLAY
// at it, and stops it again. Start fails, saying why, when Xvfb is missing or
// does not come up; the tests then skip.

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    ~XvfbDisplay()
    {
        if (m_Pid > 0)
        {
            ::kill(m_Pid, SIGTERM);
            int status = 0;
            ::waitpid(m_Pid, &status, 0);
        }
    }

    bool Start(std::string* why)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return Fail(why, "no pipe");
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string writeEnd = std::to_string(fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", writeEnd.c_str(), "-screen", "0", "1024x1024x24", "-nolisten", "tcp", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0)
        {
            m_Pid = 0;
            ::close(fds[0]);
            return Fail(why, "Xvfb cannot be started (is it installed?)");
        }
        // The display number arrives as digits and a newline once the server accepts clients.
        std::string number;
        pollfd waiting { fds[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&waiting, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty() || c != '\n')
            return Fail(why, "Xvfb did not come up");
        m_Display = ":" + number;
        ::setenv("DISPLAY", m_Display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        return true;
    }

    const std::string& GetDisplay() const { return m_Display; }

    // Mesa's X11 driver keeps a few allocations past eglTerminate and is then
    // unloaded, so the sanitizer build's leak checker cannot even name it.
    // Kept loaded, the leaks carry the driver's name and the suppression below
    // passes over them. Call while a window context exists.
    static void KeepGLDriverLoaded()
    {
        ::dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        }, nullptr);
    }

private:
    static bool Fail(std::string* why, const char* what)
    {
        if (why)
            *why = what;
        return false;
    }

    pid_t m_Pid = 0;
    std::string m_Display;
};

// Read by the sanitizer build's leak checker only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\n";
}
