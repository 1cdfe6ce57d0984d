#include "Platform/Preferences/SharedUserFile.h"

#include "Platform/Base/WholeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <pthread.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// What a save and the thread that waits in line for it share: the state,
// which the thread keeps as long as it waits; the wait itself, which the
// file keeps as long as a save may come for the lock.
struct SharedUserFile::LockWait
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable woken;
        // The thread holds the lock, on folder, for the save to take.
        bool done = false;
        // Nobody will take it: the thread lets the lock go at once.
        bool abandoned = false;
        // The thread is first in line: no other process's waiter is before
        // it at the gate.
        bool gateHeld = false;
        int folder = -1;
    };
    std::shared_ptr<State> state;

    ~LockWait()
    {
        // The file's owner is gone: the lock, had or yet to come, goes too.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->done && state->folder >= 0)
            ::close(state->folder);
        state->folder = -1;
        state->abandoned = true;
    }
};

namespace
{
// Rounds of a commit before it gives up for now: each one means another
// process wrote in the instant between this one's read and its write.
const int kCommitRounds = 16;

// Whether a lock attempt without waiting holds fd's lock: also when the
// file system has no such locks (the save goes on as it did before locks:
// they guard against losing another player's changes, never the player's
// own).
bool LockWithoutWaiting(int fd)
{
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return errno != EWOULDBLOCK;
    }
}

// Blocks until fd's lock is held (or the file system has none).
void LockWaiting(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

// The folders whose gate a thread of this process holds: the process's
// turn, which its other files' saves share rather than queue behind.
// Never destroyed: a thread in line is detached and may still be waiting
// for its turn while the process runs its exit, and it notes the gate the
// moment the kernel wakes it.
std::mutex& GatesMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, int>& GatesHeld()
{
    static std::map<std::string, int>* const held = new std::map<std::string, int>;
    return *held;
}

void NoteGate(const std::string& folder, int change)
{
    std::lock_guard<std::mutex> lock(GatesMutex());
    if ((GatesHeld()[folder] += change) <= 0)
        GatesHeld().erase(folder);
}

bool ProcessHoldsGate(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(GatesMutex());
    return GatesHeld().count(folder) != 0;
}

std::filesystem::path GateOf(const std::filesystem::path& folder)
{
    return folder.empty() ? std::filesystem::path(".lock") : folder / ".lock";
}

int OpenFolder(const std::filesystem::path& folder)
{
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

struct LineArguments
{
    std::shared_ptr<SharedUserFile::LockWait::State> state;
    std::string folderName;
    int gate = -1; // -1: no gate file (a folder that cannot have one)
    bool gateHeld = false;
    int folder = -1;
};

// The thread in line: the gate's turn first, then the folder's lock; the
// kernel wakes it at each unlock.
void* WaitInLine(void* argument)
{
    std::unique_ptr<LineArguments> line(static_cast<LineArguments*>(argument));
    if (line->gate >= 0 && !line->gateHeld)
    {
        LockWaiting(line->gate);
        NoteGate(line->folderName, 1);
        std::lock_guard<std::mutex> lock(line->state->mutex);
        line->state->gateHeld = true;
    }
    LockWaiting(line->folder);
    // The turn passes to whoever is next at the gate.
    if (line->gate >= 0)
    {
        NoteGate(line->folderName, -1);
        ::close(line->gate);
    }
    std::lock_guard<std::mutex> lock(line->state->mutex);
    if (line->state->abandoned)
    {
        ::close(line->folder);
        return nullptr;
    }
    line->state->done = true;
    line->state->folder = line->folder;
    line->state->woken.notify_all();
    return nullptr;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

// Set when a last chance waited for the folder in vain: the player is
// ending, and its other files need not wait the same time again.
std::atomic<bool> gLastChanceWaitedInVain { false };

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

const char kUnmergedMark[] = ".unmerged-";

// What players killed inside a save left beside path, whole: a checked write
// swaps its file in and takes out the one at the path under its temporary's
// name, so a killed player's temporary may hold another player's write it
// had yet to merge (or its own write that never went in). Those are moved
// from the temporaries' names, which a start clears, to names of their own
// for the next save to merge; a write cut short holds nobody's and is left
// for the start to remove. The names of all waiting to be merged.
std::vector<std::string> UnmergedWrites(const std::string& path, int maxNesting)
{
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string prefix = file.filename().string() + kUnmergedMark;
    std::vector<std::string> unmerged;
    int next = 1;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        const std::string name = entries->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string number = name.substr(prefix.size());
        std::error_code statusError;
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
            !std::filesystem::is_regular_file(entries->symlink_status(statusError)))
            continue;
        unmerged.push_back(entries->path().string());
        next = std::max(next, std::stoi(number) + 1);
    }
    for (const std::string& stale : StaleTemporaries(path))
    {
        std::string bytes;
        if (!ReadRegularFile(stale, bytes) || JsonNestsDeeperThan(bytes, maxNesting) ||
            !nlohmann::json::parse(bytes, nullptr, false).is_object())
            continue;
        for (;; ++next)
        {
            const std::string kept = path + kUnmergedMark + std::to_string(next);
            int moved = ::renameat2(AT_FDCWD, stale.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE);
            if (moved != 0 && errno == EINVAL)
                moved = ::rename(stale.c_str(), kept.c_str());
            if (moved == 0)
                unmerged.push_back(kept);
            // EEXIST: another player's start took the number a moment ago.
            if (moved == 0 || errno != EEXIST)
                break;
        }
    }
    std::sort(unmerged.begin(), unmerged.end());
    return unmerged;
}
} // namespace

SharedUserFile::SharedUserFile(std::string path, std::string what, std::string consequence, int maxNesting)
    : m_File(std::move(path), std::move(what), std::move(consequence))
    , m_MaxNesting(maxNesting)
{
}

SharedUserFile::Stamp SharedUserFile::StampOfFile() const
{
    return IdentityOfFile(GetPath());
}

UserFile::Outcome SharedUserFile::Load(nlohmann::json& document)
{
    // Stamped before the read: a file replaced during it is read again at
    // the next save rather than missed.
    m_Stamp = StampOfFile();
    UnmergedWrites(GetPath(), m_MaxNesting);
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

// What TakeFolderLock gives for a folder that cannot be opened: nothing
// holds it, and the write says what is wrong.
const int kNoFolder = -2;

// Far longer than a thread takes from getting the lock to saying so, short
// enough to pass unnoticed in a frame.
constexpr std::chrono::milliseconds kThreadHandOver(10);

// The folder's lock for a save: taken at once when the gate is free and
// nobody holds the folder, else through a thread in line, waited for until
// seconds have passed. The folder's descriptor holding the lock, or -1 when
// the wait ran out (the thread stays in line in wait, for the next save).
static int TakeFolderLock(const std::filesystem::path& folder, double seconds, std::shared_ptr<SharedUserFile::LockWait>& wait)
{
    if (!wait)
    {
        const int folderFd = OpenFolder(folder);
        if (folderFd < 0)
            return kNoFolder;
        const int gate = ::open(GateOf(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const bool gateHeld = gate < 0 || LockWithoutWaiting(gate);
        if (gateHeld && LockWithoutWaiting(folderFd))
        {
            if (gate >= 0)
                ::close(gate);
            return folderFd;
        }
        auto line = std::make_unique<LineArguments>();
        line->state = std::make_shared<SharedUserFile::LockWait::State>();
        line->state->gateHeld = gateHeld;
        line->folderName = folder.string();
        line->gate = gate;
        line->gateHeld = gateHeld;
        if (gateHeld && gate >= 0)
            NoteGate(line->folderName, 1);
        line->folder = folderFd;
        auto made = std::make_shared<SharedUserFile::LockWait>();
        made->state = line->state;
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, &WaitInLine, line.get()) != 0)
        {
            // No thread to wait in: one more try, as a save without a wait.
            made->state->abandoned = true;
            if (gateHeld && gate >= 0)
                NoteGate(line->folderName, -1);
            const bool held = LockWithoutWaiting(folderFd);
            if (gate >= 0)
                ::close(gate);
            if (held)
                return folderFd;
            ::close(folderFd);
            return -1;
        }
        line.release();
        ::pthread_detach(thread);
        wait = std::move(made);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    SharedUserFile::LockWait::State& state = *wait->state;
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.woken.wait_until(lock, deadline, [&] { return state.done; }))
    {
        // One try without waiting, as the unlock may not have woken the
        // thread yet: taken when the folder is free this moment and the
        // turn is this process's (a thread of it holds the gate) or nobody
        // else's (the gate is free); on descriptors of its own, and the
        // thread lets go of the lock once it gets it.
        const bool ourTurn = state.gateHeld || ProcessHoldsGate(folder.string());
        // A thread of this process may hold the folder this moment: this
        // save's own, about to hand it over, or one whose save gave up,
        // about to let it go.
        const Clock::time_point handOver = Clock::now() + kThreadHandOver;
        for (;;)
        {
            lock.unlock();
            const int gate = ourTurn ? -1 : ::open(GateOf(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const int now = OpenFolder(folder);
            const bool taken = now >= 0 && (ourTurn || gate < 0 || LockWithoutWaiting(gate)) && LockWithoutWaiting(now);
            if (gate >= 0)
                ::close(gate);
            if (taken)
            {
                wait.reset();
                return now;
            }
            if (now >= 0)
                ::close(now);
            lock.lock();
            if (!ourTurn || Clock::now() >= handOver)
                return -1;
            if (state.woken.wait_for(lock, std::chrono::milliseconds(1), [&] { return state.done; }))
                break;
        }
    }
    const int held = state.folder;
    state.folder = -1;
    lock.unlock();
    wait.reset();
    return held;
}

SharedUserFile::Save::Save(SharedUserFile& file, SaveUrgency urgency)
    : m_File(file)
{
    if (file.GetPath().empty())
        return;
    const std::filesystem::path folder = std::filesystem::path(file.GetPath()).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const bool last = urgency == SaveUrgency::kLastChance;
    const double wait = last ? (gLastChanceWaitedInVain ? 0.0 : kLastFolderWaitSeconds) : file.m_Waiting ? 0.0
                                                                                                         : kBriefFolderWaitSeconds;
    m_Folder = TakeFolderLock(folder, wait, file.m_LockWait);
    if (m_Folder == kNoFolder)
    {
        m_Folder = -1;
        return;
    }
    if (m_Folder >= 0)
    {
        file.m_Waiting = false;
        if (last)
            gLastChanceWaitedInVain = false;
        return;
    }
    m_Locked = false;
    const std::string held = "The settings folder " + (folder.empty() ? std::string(".") : folder.string()) +
        " is held by another player's save (waited " + Seconds(wait) + " s), so ";
    if (last)
    {
        gLastChanceWaitedInVain = true;
        m_Notice = held + file.GetPath() + " is written without its lock; should that player be an older copy that writes over it, the changes are lost";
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

bool SharedUserFile::Save::Commit(const Compose& compose, std::string& error)
{
    if (!m_MayWrite)
    {
        error = "The settings folder is held by another player's save";
        return false;
    }
    nlohmann::json onFile;
    Change change = ReadChanges(onFile);
    // What players killed in their saves left: merged on top, each removed
    // once what merged it is in place.
    std::vector<std::pair<std::string, nlohmann::json>> left;
    if (!m_File.GetPath().empty())
        for (const std::string& unmerged : UnmergedWrites(m_File.GetPath(), m_File.m_MaxNesting))
        {
            std::string bytes;
            nlohmann::json document;
            if (ReadRegularFile(unmerged, bytes) && !JsonNestsDeeperThan(bytes, m_File.m_MaxNesting))
                document = nlohmann::json::parse(bytes, nullptr, false);
            std::string why;
            if (document.is_object())
                left.emplace_back(unmerged, std::move(document));
            else
                SetDamagedFileAside(unmerged, why);
        }
    std::vector<std::string> merged;
    // Another process's write that a swap took out: kept on the disk until
    // what merged it is in place.
    std::string displaced;
    auto keepDisplaced = [&](bool written) {
        if (written)
            for (const std::string& name : merged)
                ::unlink(name.c_str());
        merged.clear();
        if (displaced.empty())
            return;
        std::string why;
        if (written)
            ::unlink(displaced.c_str());
        else
            SetDamagedFileAside(displaced, why);
        displaced.clear();
    };
    const int rounds = kCommitRounds + static_cast<int>(left.size());
    for (int round = 0; round < rounds; ++round)
    {
        std::string bytes;
        const Output output = compose(change, onFile, bytes, error);
        if (output == kWriteNothing)
        {
            keepDisplaced(false);
            return false;
        }
        if (!left.empty())
        {
            onFile = std::move(left.back().second);
            change = kLeftBehind;
            merged.push_back(std::move(left.back().first));
            left.pop_back();
            continue;
        }
        if (output == kRemoveFile)
        {
            if (m_File.StampOfFile() == m_File.m_Stamp)
            {
                m_File.m_File.Remove();
                m_File.m_Stamp = m_File.StampOfFile();
                keepDisplaced(true);
                return true;
            }
            change = ReadChanges(onFile);
            continue;
        }
        const CheckedWrite written = m_File.m_File.WriteIfUnchanged(bytes, m_File.m_Stamp);
        switch (written.outcome)
        {
        case CheckedWrite::kFailed:
            error = written.error;
            keepDisplaced(false);
            return false;
        case CheckedWrite::kChangedBefore:
            change = ReadChanges(onFile);
            continue;
        case CheckedWrite::kWritten:
            m_File.m_Stamp = written.written;
            keepDisplaced(true);
            return true;
        case CheckedWrite::kSwappedAnother:
            break;
        }
        m_File.m_Stamp = written.written;
        keepDisplaced(true);
        displaced = written.displaced;
        UserFile other(displaced, "Settings file written meanwhile", "what it held is not merged");
        switch (other.LoadJsonObject(onFile, m_File.m_MaxNesting))
        {
        case UserFile::kLoaded:
            change = kReplaced;
            break;
        case UserFile::kMissing:
            change = kGone;
            displaced.clear();
            break;
        case UserFile::kDamaged:
            // Set aside whole by the load, under its own name.
            change = kUnchanged;
            displaced.clear();
            break;
        }
    }
    keepDisplaced(false);
    error = "Another player kept writing " + m_File.GetPath() + " while this one saved";
    return false;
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
