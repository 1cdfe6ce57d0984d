// Posting native-to-script messages from four threads at once, as the store
// plug-ins do, beside pushing the same three strings onto a vector under a
// mutex: meant to stay within 1.5 times that push. Each run posts a fixed
// number of messages; the queue is emptied after it (delivered to no game
// object, with the console's reports thrown away).

#include "Runtime/Misc/Player/ScriptMessageQueue.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const kObject = "GameCenterManager";
const char* const kMethod = "playerAuthenticated";
const char* const kArgument = "{\"playerId\":\"G:1234567\",\"alias\":\"Quarn\"}";
const int kPostsPerThread = 50000;

// Delivers (to nobody) what is queued, with stdout sent nowhere meanwhile.
void DropQueuedMessages()
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    SendMessage(GetScriptMessageQueue());
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(null);
    ::close(saved);
}

struct PlainMessage
{
    std::string objectName;
    std::string methodName;
    std::string argument;
};

std::mutex gPlainMutex;
std::vector<PlainMessage> gPlainMessages;
} // namespace

static void BM_PostScriptMessageFourThreads(benchmark::State& state)
{
    for (auto _ : state)
        PostScriptMessage(kObject, kMethod, kArgument);
    if (state.thread_index() == 0)
    {
        // Every thread's loop has ended when the run's time is taken, not
        // necessarily here: wait for the others' posts to be in.
        while (GetScriptMessageQueue().GetCount() < static_cast<size_t>(kPostsPerThread) * state.threads())
            std::this_thread::yield();
        DropQueuedMessages();
    }
}
BENCHMARK(BM_PostScriptMessageFourThreads)->Threads(4)->Iterations(kPostsPerThread)->UseRealTime();

static void BM_MutexVectorPushFourThreadsBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        PlainMessage message { kObject, kMethod, kArgument };
        std::lock_guard<std::mutex> lock(gPlainMutex);
        gPlainMessages.push_back(std::move(message));
    }
    if (state.thread_index() == 0)
    {
        for (;;)
        {
            std::lock_guard<std::mutex> lock(gPlainMutex);
            if (gPlainMessages.size() >= static_cast<size_t>(kPostsPerThread) * state.threads())
                break;
        }
        std::lock_guard<std::mutex> lock(gPlainMutex);
        gPlainMessages.clear();
    }
}
BENCHMARK(BM_MutexVectorPushFourThreadsBaseline)->Threads(4)->Iterations(kPostsPerThread)->UseRealTime();
