// A 64 MB download from a loopback server through a web request (its URL
// connection serviced as the main loop services it, the data kept by the
// request's delegate) beside curl_easy_perform of the same URL into a
// growing buffer: the request should keep at least four fifths of the
// library's throughput.

#include "Platform/URLLoading/Tests/LoopbackServer.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

namespace
{
const std::size_t kBytes = 64u << 20;

LoopbackTest::Server& TheServer()
{
    static LoopbackTest::Server server;
    return server;
}

// The URL of the 64 MB, or "" after skipping the benchmark.
std::string Url(benchmark::State& state)
{
    if (!TheServer().IsRunning())
    {
        state.SkipWithError(TheServer().GetError().c_str());
        return std::string();
    }
    return TheServer().Url("/bytes/" + std::to_string(kBytes));
}

void DownloadThroughWWW(benchmark::State& state)
{
    const std::string url = Url(state);
    if (url.empty())
        return;
    for (auto _ : state)
    {
        WWW* www = new iPhoneWWW(url.c_str(), nullptr, -1, {});
        www->Retain();
        while (!www->IsDone())
            ServiceURLConnections(0.25);
        if (www->GetError() || www->GetSize() != kBytes)
            state.SkipWithError("the download failed");
        www->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(DownloadThroughWWW)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t Append(char* data, std::size_t size, std::size_t count, void* buffer)
{
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

void DownloadWithCurlEasy(benchmark::State& state)
{
    const std::string url = Url(state);
    if (url.empty())
        return;
    for (auto _ : state)
    {
        std::string buffer;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
        if (curl_easy_perform(easy) != CURLE_OK || buffer.size() != kBytes)
            state.SkipWithError("the download failed");
        curl_easy_cleanup(easy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(DownloadWithCurlEasy)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
