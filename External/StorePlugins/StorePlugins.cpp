/*
 * Runs the plug-ins' requests on one background thread and carries their answers, pauses and log
 * lines to the host through a replaceable table of function pointers. A request enters through
 * RunRequest, waits in a queue guarded by the worker's mutex, and runs with that mutex released.
 * The in-flight count covers queued and running work, so waiting for it to reach zero means
 * everything taken has run. Settings and the call recording have a mutex each, while the screen
 * state has none and stays on the main thread.
 */
#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"
#include "External/StorePlugins/SocialWeb.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace storeplugins
{
namespace
{
// Stored with release and loaded with acquire, so a thread that sees a new table also sees the
// entries written before it was installed.
std::atomic<const StorePluginHooks*> gHooks{ nullptr };

// The worker and its queue live for the whole process (never destroyed); the
// thread runs from the first request until EndWorkerRequests joins it.
struct Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // Each request with its name (RunRequest), in the order taken.
    std::deque<std::pair<std::string, std::function<void()>>> queue;
    // The name of the request running now, while one runs.
    std::string running;
    int inFlight = 0;
    std::thread thread;
    // The thread leaves once the queue is empty.
    bool ending = false;
};

Worker& GetWorker()
{
    // Allocated and never deleted, because destroying a std::thread that is still joinable at
    // process exit would terminate the program.
    static Worker* worker = new Worker();
    return *worker;
}

void WorkerLoop()
{
    Worker& worker = GetWorker();
    std::unique_lock<std::mutex> lock(worker.mutex);
    while (true)
    {
        worker.wake.wait(lock, [&] { return !worker.queue.empty() || worker.ending; });
        if (worker.queue.empty())
            return;
        std::function<void()> work = std::move(worker.queue.front().second);
        worker.running = std::move(worker.queue.front().first);
        // Popped before the unlock, so the running request is counted in inFlight but no longer in
        // the queue; GetStorePluginRequestNamesInFlight relies on that difference.
        worker.queue.pop_front();
        // The request runs unlocked, since it may call RunRequest, which locks this same
        // non-recursive mutex.
        lock.unlock();
        work();
        lock.lock();
        worker.running.clear();
        // Lowered only after work has returned, so a waiter that sees 0 knows the last request has
        // finished.
        if (--worker.inFlight == 0)
            worker.idle.notify_all();
    }
}

std::mutex gRecordMutex;
std::atomic<bool> gRecording { false };
std::string gRecorded;

std::mutex gSettingsMutex;
// Never null: it starts as an empty object and the setter swaps null for one, so
// QuarnServiceSetting can dereference it unchecked.
std::shared_ptr<const nlohmann::json> gServiceSettings = std::make_shared<const nlohmann::json>(nlohmann::json::object());

// Main thread only.
bool gScreensCloseAtOnce = true;
bool gScreenShown = false;

void Log(const std::string& text)
{
    const StorePluginHooks* hooks = gHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->log != nullptr)
        hooks->log(text.c_str());
}
} // namespace

void PostAnswer(const char* objectName, const char* methodName, const std::string& argument)
{
    const StorePluginHooks* hooks = gHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->postMessage != nullptr)
        hooks->postMessage(objectName, methodName, argument.c_str());
}

void PausePlayer(bool pause)
{
    const StorePluginHooks* hooks = gHooks.load(std::memory_order_acquire);
    if (hooks != nullptr && hooks->pausePlayer != nullptr)
        hooks->pausePlayer(pause);
}

void LogLine(const std::string& text)
{
    Log(text);
}

void RunRequest(std::string name, std::function<void()> work)
{
    Worker& worker = GetWorker();
    std::lock_guard<std::mutex> lock(worker.mutex);
    // While the worker ends it still runs what is queued, a request that a
    // request makes among them.
    if (!worker.thread.joinable() && !worker.ending)
        worker.thread = std::thread(&WorkerLoop);
    ++worker.inFlight;
    worker.queue.emplace_back(std::move(name), std::move(work));
    worker.wake.notify_one();
}

char* CopyResult(const std::string* text)
{
    if (text == nullptr)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(text->size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, text->c_str(), text->size() + 1);
    return copy;
}

bool IsRecordingCalls()
{
    return gRecording.load(std::memory_order_relaxed);
}

void RecordCall(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    if (gRecording)
        gRecorded += line + "\n";
}

std::string Quoted(const char* text)
{
    // Invalid UTF-8 is replaced; the default handler would throw.
    return text ? nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : std::string("null");
}

void ShowScreen(const std::string& logTitle, SystemScreenContent screen)
{
    // An earlier screen is closed first, so each pause is matched by one resume.
    if (gScreenShown)
        CloseStorePluginScreen();
    PausePlayer(true);
    gScreenShown = true;
    Log(logTitle + (screen.rows.empty() ? " (empty)" : ""));
    for (const std::vector<std::string>& cells : screen.rows)
    {
        std::string row;
        for (const std::string& cell : cells)
            row += "  " + cell;
        Log(row);
    }
    // ShowSystemScreen is skipped here; gScreenShown is already true, so the close goes through
    // and undoes the pause.
    if (gScreensCloseAtOnce)
    {
        CloseStorePluginScreen();
        return;
    }
    if (screen.title.empty())
        screen.title = logTitle;
    ShowSystemScreen(std::move(screen));
}
} // namespace storeplugins

using namespace storeplugins;

void SetStorePluginHooks(const StorePluginHooks* hooks)
{
    gHooks.store(hooks, std::memory_order_release);
}

int GetStorePluginRequestsInFlight()
{
    Worker& worker = GetWorker();
    std::lock_guard<std::mutex> lock(worker.mutex);
    return worker.inFlight;
}

std::vector<std::string> GetStorePluginRequestNamesInFlight()
{
    Worker& worker = GetWorker();
    std::lock_guard<std::mutex> lock(worker.mutex);
    std::vector<std::string> names;
    // The counts differ by one just while a request runs: 3 in flight with 2 queued means running
    // holds a name.
    if (worker.inFlight > static_cast<int>(worker.queue.size()))
        names.push_back(worker.running);
    for (const auto& [name, work] : worker.queue)
        names.push_back(name);
    return names;
}

bool WaitForStorePluginRequests(double seconds)
{
    Worker& worker = GetWorker();
    std::unique_lock<std::mutex> lock(worker.mutex);
    // The condition is tested before sleeping, so 0 seconds merely polls. A request that waits
    // here counts itself and can only time out.
    return worker.idle.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return worker.inFlight == 0; });
}

void storeplugins::EndWorkerRequests()
{
    Worker& worker = GetWorker();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        if (!worker.thread.joinable())
            return;
        worker.ending = true;
        // Moved out so the join below happens without the mutex, which WorkerLoop needs to finish.
        // The member is then not joinable, and ending keeps RunRequest from starting a second
        // thread meanwhile.
        thread = std::move(worker.thread);
        worker.wake.notify_one();
    }
    // The requests still queued run too, each failing at once: every one
    // answers, and a login that paused the player resumes it.
    AbortWebCalls(true);
    thread.join();
    AbortWebCalls(false);
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.ending = false;
}

void SetStorePluginServiceSettings(const nlohmann::json& settings)
{
    SetStorePluginServiceSettings(std::make_shared<const nlohmann::json>(settings));
}

void SetStorePluginServiceSettings(std::shared_ptr<const nlohmann::json> settings)
{
    if (settings == nullptr)
        settings = std::make_shared<const nlohmann::json>(nlohmann::json::object());
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gServiceSettings = std::move(settings);
}

void SetStorePluginScreensCloseAtOnce(bool atOnce)
{
    gScreensCloseAtOnce = atOnce;
}

bool CloseStorePluginScreen()
{
    if (!gScreenShown)
        return false;
    gScreenShown = false;
    CloseSystemScreen();
    PausePlayer(false);
    return true;
}

bool IsStorePluginScreenShown()
{
    return gScreenShown;
}

// Compares part by part up to the first difference: for "4.10" and "4.9" the 4s match, then 10
// against 9 gives 1. An exhausted text keeps yielding 0, so "4" equals "4.0".
int CompareSystemVersions(const std::string& a, const std::string& b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size())
    {
        unsigned long partA = 0;
        unsigned long partB = 0;
        while (i < a.size() && a[i] != '.')
        {
            // Other characters are skipped, so "4b1" reads as 41. Digits are ignored once the part
            // reaches 100000000, which caps it at 999999999 and fits a 32-bit unsigned long.
            if (a[i] >= '0' && a[i] <= '9' && partA < 100000000)
                partA = partA * 10 + static_cast<unsigned long>(a[i] - '0');
            ++i;
        }
        while (j < b.size() && b[j] != '.')
        {
            if (b[j] >= '0' && b[j] <= '9' && partB < 100000000)
                partB = partB * 10 + static_cast<unsigned long>(b[j] - '0');
            ++j;
        }
        if (partA != partB)
            return partA < partB ? -1 : 1;
        if (i < a.size())
            ++i;
        if (j < b.size())
            ++j;
    }
    return 0;
}

extern "C"
{
// Turning it on or off both discard what was recorded, so take the calls before switching off.
void QuarnStorePluginsRecordCalls(int record)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gRecording = record != 0;
    gRecorded.clear();
}

char* QuarnStorePluginsTakeCalls()
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    char* taken = CopyResult(&gRecorded);
    gRecorded.clear();
    return taken;
}

int QuarnStorePluginsRequestsInFlight()
{
    return GetStorePluginRequestsInFlight();
}

int QuarnStorePluginsWaitForRequests(double seconds)
{
    return WaitForStorePluginRequests(seconds) ? 1 : 0;
}

int QuarnStorePluginsCloseScreen()
{
    return CloseStorePluginScreen() ? 1 : 0;
}

int QuarnStorePluginsIsScreenShown()
{
    return IsStorePluginScreenShown() ? 1 : 0;
}

void QuarnStorePluginsScreensCloseAtOnce(int atOnce)
{
    SetStorePluginScreensCloseAtOnce(atOnce != 0);
}

void QuarnStorePluginsPost(const char* objectName, const char* methodName, const char* argument)
{
    PostAnswer(Text(objectName).c_str(), Text(methodName).c_str(), Text(argument));
}

void QuarnStorePluginsPostFromThreads(const char* objectName, const char* methodName, int threads, int count)
{
    const std::string object = Text(objectName);
    const std::string method = Text(methodName);
    std::vector<std::thread> posters;
    std::atomic<int> ready { 0 };
    // t is captured by value since the loop changes it; the rest is by reference and outlives the
    // threads through the joins below. Two threads with count 2 post 0:0, 0:1, 1:0 and 1:1,
    // ordered only within a thread.
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            // Start together, so the posts interleave.
            ready.fetch_add(1);
            while (ready.load() < threads)
                std::this_thread::yield();
            for (int n = 0; n < count; ++n)
                PostAnswer(object.c_str(), method.c_str(), std::to_string(t) + ":" + std::to_string(n));
        });
    for (std::thread& poster : posters)
        poster.join();
}

void QuarnStorePluginsSetServiceSettings(const char* settingsJson)
{
    // Comments in the text are accepted, and a parse error gives a discarded value instead of an
    // exception; that is not an object, so it becomes empty settings.
    const nlohmann::json settings = nlohmann::json::parse(Text(settingsJson), nullptr, false, true);
    SetStorePluginServiceSettings(settings.is_object() ? settings : nlohmann::json::object());
}

char* QuarnServiceSetting(const char* dottedPath)
{
    const std::string path = Text(dottedPath);
    // Held for the whole walk, as node points into settings that a replacement could free.
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    const nlohmann::json* node = gServiceSettings.get();
    size_t start = 0;
    // For "scoreboard.enabled" start goes 0, 11, 19 and stops past the size of 18. An empty path
    // skips the loop and yields the whole settings, and a trailing dot looks up an empty name.
    while (!path.empty() && start <= path.size())
    {
        const size_t end = std::min(path.find('.', start), path.size());
        if (!node->is_object())
            return nullptr;
        auto member = node->find(path.substr(start, end - start));
        if (member == node->end())
            return nullptr;
        node = &*member;
        start = end + 1;
    }
    const std::string text = node->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return CopyResult(&text);
}
}
