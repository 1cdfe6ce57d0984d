#include "Platform/Preferences/SharedUserFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Takes the lock of the folder fd names, waiting at most seconds. True when
// it is held, or when the folder's file system has no such locks (the save
// goes on as it did before locks: they guard against losing another
// player's changes, never the player's own).
bool LockFolder(int fd, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::chrono::microseconds pause(500);
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

// Set when a last chance waited for the folder in vain: the player is
// ending, and its other files need not wait the same time again.
std::atomic<bool> gLastChanceWaitedInVain{ false };

std::mutex& DeferredMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<DeferredUserFileSave>& DeferredSaves()
{
    static std::vector<DeferredUserFileSave> saves;
    return saves;
}
} // namespace

SharedUserFile::SharedUserFile(std::string path, std::string what, std::string consequence, int maxNesting)
    : m_File(std::move(path), std::move(what), std::move(consequence))
    , m_MaxNesting(maxNesting)
{
}

SharedUserFile::Stamp SharedUserFile::StampOfFile() const
{
    Stamp stamp;
    struct stat info {};
    if (GetPath().empty() || ::stat(GetPath().c_str(), &info) != 0)
        return stamp;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

UserFile::Outcome SharedUserFile::Load(nlohmann::json& document)
{
    // Stamped before the read: a file replaced during it is read again at
    // the next save rather than missed.
    m_Stamp = StampOfFile();
    const UserFile::Outcome outcome = m_File.LoadJsonObject(document, m_MaxNesting);
    if (outcome == UserFile::kDamaged)
        m_Stamp = StampOfFile();
    return outcome;
}

void SharedUserFile::SetAside(const std::string& problem)
{
    m_File.SetAside(problem);
    m_Stamp = StampOfFile();
}

SharedUserFile::Save::Save(SharedUserFile& file, SaveUrgency urgency)
    : m_File(file)
{
    if (file.GetPath().empty())
        return;
    const std::filesystem::path folder = std::filesystem::path(file.GetPath()).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    m_Folder = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Folder < 0)
        return;
    const bool last = urgency == SaveUrgency::kLastChance;
    const double wait = last ? (gLastChanceWaitedInVain ? 0.0 : kLastFolderWaitSeconds) : file.m_Waiting ? 0.0 : kBriefFolderWaitSeconds;
    if (LockFolder(m_Folder, wait))
    {
        file.m_Waiting = false;
        if (last)
            gLastChanceWaitedInVain = false;
        return;
    }
    const std::string held = "The settings folder " + (folder.empty() ? std::string(".") : folder.string()) +
                             " is held by another player's save (waited " + Seconds(wait) + " s), so ";
    if (last)
    {
        gLastChanceWaitedInVain = true;
        m_Notice = held + file.GetPath() + " is written without its lock, so that the changes are not lost";
        return;
    }
    m_MayWrite = false;
    if (!file.m_Waiting)
        m_Notice = held + "the changes to " + file.GetPath() + " are kept in memory and saved once it is free";
    file.m_Waiting = true;
}

SharedUserFile::Save::~Save()
{
    // Closing the folder lets its lock go.
    if (m_Folder >= 0)
        ::close(m_Folder);
}

SharedUserFile::Change SharedUserFile::Save::ReadChanges(nlohmann::json& document)
{
    document = nlohmann::json();
    if (m_File.StampOfFile() == m_File.m_Stamp)
        return kUnchanged;
    switch (m_File.Load(document))
    {
    case UserFile::kMissing:
        return kGone;
    case UserFile::kLoaded:
        return kReplaced;
    case UserFile::kDamaged:
        break;
    }
    return kDamaged;
}

bool SharedUserFile::Save::Write(const std::string& bytes, std::string& error)
{
    if (!m_File.m_File.Write(bytes, error))
        return false;
    m_File.m_Stamp = m_File.StampOfFile();
    return true;
}

void SharedUserFile::Save::Remove()
{
    m_File.m_File.Remove();
    m_File.m_Stamp = m_File.StampOfFile();
}

void DeferUserFileSave(DeferredUserFileSave save)
{
    std::lock_guard<std::mutex> lock(DeferredMutex());
    std::vector<DeferredUserFileSave>& saves = DeferredSaves();
    if (std::find(saves.begin(), saves.end(), save) == saves.end())
        saves.push_back(save);
}

void SaveDeferredUserFiles(SaveUrgency urgency)
{
    std::vector<DeferredUserFileSave> saves;
    {
        std::lock_guard<std::mutex> lock(DeferredMutex());
        // Nearly every frame: nothing waits.
        if (DeferredSaves().empty())
            return;
        saves.swap(DeferredSaves());
    }
    for (DeferredUserFileSave save : saves)
        save(urgency);
}
