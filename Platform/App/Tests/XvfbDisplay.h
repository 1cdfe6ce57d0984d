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
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

    // screen: Xvfb's WIDTHxHEIGHTxDEPTH of its one screen.
    bool Start(std::string* why, const char* screen = "1024x1024x24")
    {
        const std::string program = FindInPath("Xvfb");
        if (program.empty())
            return Fail(why, "Xvfb is not installed");
        int fds[2];
        if (::pipe(fds) != 0)
            return Fail(why, "no pipe");
        const std::string writeEnd = std::to_string(fds[1]);
        const char* argv[] = { "Xvfb", "-displayfd", writeEnd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr };
        const pid_t parent = ::getpid();
        m_Pid = ::fork();
        if (m_Pid == 0)
        {
            // The server goes with the test, even when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(fds[0]);
            ::execv(program.c_str(), const_cast<char**>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_Pid < 0)
        {
            m_Pid = 0;
            ::close(fds[0]);
            return Fail(why, "Xvfb cannot be started");
        }
        // The display number arrives as digits and a newline once the server accepts clients.
        std::string number;
        pollfd waiting { fds[0], POLLIN, 0 };
        char c = 0;
        while (::poll(&waiting, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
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
    static std::string FindInPath(const char* name)
    {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= folders.size())
        {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            if (end > start && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
        return std::string();
    }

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
