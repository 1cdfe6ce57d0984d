#pragma once

// Another player stopped (SIGSTOP) inside its save of a file of the settings
// folder: a second process that takes the folder's lock as every save does,
// then stops itself, holding it until Release continues it. A watchdog
// continues it after a while all the same, so that a test of a save that
// would wait for ever fails instead of hanging.

#include "Platform/Preferences/SharedUserFile.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class StoppedFolderHolder
{
public:
    // file: one of the folder's files (the holder's own, written by nobody).
    explicit StoppedFolderHolder(const std::string& file)
    {
        m_Holder = ::fork();
        if (m_Holder == 0)
        {
            SharedUserFile own(file, "Held file", "nothing", 8);
            {
                SharedUserFile::Save save(own, SaveUrgency::kDuringPlay);
                ::raise(SIGSTOP);
            }
            ::_exit(0);
        }
        if (m_Holder < 0)
            return;
        int status = 0;
        m_Stopped = ::waitpid(m_Holder, &status, WUNTRACED) == m_Holder && WIFSTOPPED(status);
        const pid_t holder = m_Holder;
        m_Watchdog = ::fork();
        if (m_Watchdog == 0)
        {
            ::sleep(30);
            ::kill(holder, SIGCONT);
            ::_exit(0);
        }
    }
    ~StoppedFolderHolder() { Release(); }
    StoppedFolderHolder(const StoppedFolderHolder&) = delete;
    StoppedFolderHolder& operator=(const StoppedFolderHolder&) = delete;

    // Whether the holder took the lock and stopped.
    bool IsStopped() const { return m_Stopped; }

    // Continues the holder and waits until it has let the folder go and ended.
    // True when it ended as it should.
    bool Release()
    {
        if (m_Watchdog > 0)
        {
            ::kill(m_Watchdog, SIGKILL);
            ::waitpid(m_Watchdog, nullptr, 0);
            m_Watchdog = -1;
        }
        if (m_Holder <= 0)
            return false;
        ::kill(m_Holder, SIGCONT);
        int status = 0;
        const bool ended = ::waitpid(m_Holder, &status, 0) == m_Holder && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        m_Holder = -1;
        return ended;
    }

private:
    pid_t m_Holder = -1;
    pid_t m_Watchdog = -1;
    bool m_Stopped = false;
};
