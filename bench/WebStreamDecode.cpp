// A web stream's decoding (chunks handed to its decoder thread, decoded in
// steps into the memory blocks) beside one lzma_code pass over the same
// compressed data into one new buffer: the stream should keep at least four
// fifths of the library's pace.

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/QuarnWebStream.h"

#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds one compressed payload and decodes it in two ways, through the engine's web stream and
// through liblzma directly. Payload makes the data, Compress packs it, and Data wraps the result
// in the container that the stream reads, while the direct decoder takes the bare LZMA data. Both
// benchmarks share a single Data, fetched before their timed loops, and count decoded bytes, so
// their rates compare directly.
const std::size_t kPayloadBytes = 24u << 20;

// Appends the value with its highest byte first, whatever the machine's byte order: 19 becomes 00
// 00 00 13 in hexadecimal.
void PutWord(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Level data that compresses about as game data does: runs of repeated
// records with noise between them.
std::string Payload()
{
    std::string files;
    // A fixed seed gives the same payload on each run, and it must not be zero, since these shifts
    // and xors would then yield zero for ever.
    std::uint32_t x = 12345;
    // A step adds 1 or 64 bytes, so the final size is only near kPayloadBytes; later code has to
    // use payload.size().
    while (files.size() < kPayloadBytes - 64)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x % 3 == 0)
            files.append(64, static_cast<char>(x));
        else
            files += static_cast<char>(x);
    }
    std::string directory;
    PutWord(directory, 1);
    directory += std::string("level0") + '\0';
    // Where the file's data starts: 4 bytes of count, 7 of name with its terminator and 8 for the
    // two words here make 19, the directory's whole length.
    PutWord(directory, static_cast<std::uint32_t>(4 + 7 + 8));
    PutWord(directory, static_cast<std::uint32_t>(files.size()));
    return directory + files;
}

// The stand-alone LZMA layout with the true size in its header.
std::string Compress(const std::string& payload)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return std::string();
    // Room for half as much again, because a single lzma_code call must finish the stream; if it
    // does not, the result is an empty string.
    std::string out(payload.size() + payload.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(payload.data());
    stream.avail_in = payload.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    const bool finished = lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END;
    const std::size_t left = stream.avail_out;
    lzma_end(&stream);
    if (!finished)
        return std::string();
    out.resize(out.size() - left);
    // The size field follows 5 bytes of properties and dictionary size, lowest byte first, unlike
    // the words PutWord writes. The encoder leaves it marked as unknown.
    for (int i = 0; i < 8; ++i)
        out[5 + i] = static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xFF);
    return out;
}

struct Data
{
    // Members are initialised in declaration order, so payload must stay ahead of lzma, which is
    // made from it.
    std::string payload = Payload();
    std::string lzma = Compress(payload);
    std::string container;

    Data()
    {
        std::string fields;
        PutWord(fields, 2);
        fields += std::string("3.3.0f4") + '\0' + std::string("3.x.x") + '\0';
        PutWord(fields, 0);
        // Counts everything before the compressed data: 9 bytes of signature, 22 of fields and 24
        // for the six words below give 55.
        const std::uint32_t headerSize = static_cast<std::uint32_t>(9 + fields.size() + 4 + 4 + 4 + 8 + 4);
        container = std::string("QuarnWeb") + '\0' + fields;
        PutWord(container, headerSize);
        PutWord(container, 1);
        PutWord(container, 1);
        PutWord(container, 0);
        PutWord(container, static_cast<std::uint32_t>(payload.size()));
        PutWord(container, static_cast<std::uint32_t>(payload.size()));
        container += lzma;
    }
};

const Data& TheData()
{
    static Data data;
    return data;
}

void WebStreamDecoding(benchmark::State& state)
{
    const Data& data = TheData();
    for (auto _ : state)
    {
        QuarnWebStream* stream = new QuarnWebStream(nullptr, 0);
        stream->Retain();
        stream->FeedDownloadedData(reinterpret_cast<const UInt8*>(data.container.data()), data.container.size(), true);
        // Decoding runs on another thread, so the result can be checked only after this wait; it
        // is also why the benchmark is timed by real time.
        stream->WaitForDecoder();
        if (stream->GetError() || !stream->IsReady())
            state.SkipWithError("the stream did not decode");
        stream->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.payload.size()));
}
BENCHMARK(WebStreamDecoding)->Unit(benchmark::kMillisecond)->UseRealTime();

void LzmaCodeOnePass(benchmark::State& state)
{
    const Data& data = TheData();
    for (auto _ : state)
    {
        // Fresh memory for the decoded data, as the stream's blocks are.
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[data.payload.size()]);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        {
            state.SkipWithError("lzma_alone_decoder failed");
            break;
        }
        stream.next_in = reinterpret_cast<const std::uint8_t*>(data.lzma.data());
        stream.avail_in = data.lzma.size();
        stream.next_out = out.get();
        stream.avail_out = data.payload.size();
        const lzma_ret decoded = lzma_code(&stream, LZMA_RUN);
        // A full output buffer is the real test: the decoder may return LZMA_OK, not
        // LZMA_STREAM_END, once the last byte is out.
        if ((decoded != LZMA_OK && decoded != LZMA_STREAM_END) || stream.avail_out != 0)
            state.SkipWithError("lzma_code did not decode everything");
        lzma_end(&stream);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.payload.size()));
}
BENCHMARK(LzmaCodeOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
