/*
 * Spawns xdg-open with the address as its single argument and this process's environment, then
 * returns while a detached thread waits for the child.
 */
#include "Platform/App/OpenURL.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

OpenURLResult OpenURLWithDesktop(const std::string& url, bool displayAvailable)
{
    if (url.empty() || url[0] == '-')
        return OpenURLResult::kRefused;
    if (!displayAvailable)
        return OpenURLResult::kNoDisplay;
    std::string program = "xdg-open";
    // Copied because argv takes pointers to writable characters, which the const url cannot give.
    std::string argument = url;
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return OpenURLResult::kFailed;
    // Reaped in the background so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return OpenURLResult::kStarted;
}
