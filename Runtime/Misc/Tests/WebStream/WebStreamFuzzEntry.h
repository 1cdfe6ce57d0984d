#pragma once

// A web stream's header and body in pieces, shared by the libFuzzer target
// (fuzz/fuzz_web_stream.cpp) and the test that replays its saved corpus.
//
// Input: one byte giving the piece size (1 to 256 bytes), then a whole
// download. The header is parsed over growing prefixes as a download probes
// it; once complete, the bytes after it go to a memory sink in pieces, and
// the directory is read from the decoded data after each one. Whatever the
// bytes: no crash, no read outside them, nothing decoded past the declared
// size, and directory entries only over decoded bytes. A broken promise
// aborts (the fuzzer's signal); otherwise the result is 0.

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/QuarnWebStream.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

inline int FuzzWebStream(const UInt8* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const std::vector<UInt8> bytes(data + 1, data + size);

    QuarnWebStream::Header header;
    QuarnWebStream::ParseResult parsed = QuarnWebStream::kParseNeedMoreData;
    size_t seen = 0;
    while (parsed == QuarnWebStream::kParseNeedMoreData && seen < bytes.size())
    {
        seen = std::min(bytes.size(), seen + piece);
        // Exactly the downloaded prefix on the heap: a read past it is caught.
        const std::vector<UInt8> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(seen));
        header = QuarnWebStream::Header();
        parsed = QuarnWebStream::ParseHeader(header, prefix.data(), prefix.data() + prefix.size());
    }
    if (parsed != QuarnWebStream::kParseComplete)
        return 0;
    if (!header.parsed || header.headerSize > bytes.size())
        abort();

    CompressedFileStreamMemory sink;
    for (size_t at = header.headerSize; at < bytes.size() && sink.GetError() == nullptr; at += piece)
    {
        const std::vector<UInt8> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + piece)));
        sink.Feed(chunk.data(), static_cast<int>(chunk.size()));
        if (sink.GetDecodedBytes() > sink.GetUncompressedSize() || sink.GetDecodedBytes() < 0)
            abort();
        // A bomb of repeated bytes decodes as far as its declared size; the
        // fuzzer needs only its first megabytes.
        if (sink.GetDecodedBytes() > (8 << 20))
            break;
        if (sink.GetError() == nullptr && sink.ReadDirectoryFromMemory())
        {
            for (const auto& [name, entry] : sink.GetDirectory())
            {
                if (entry.start > entry.end || entry.end > static_cast<UInt32>(sink.GetDecodedBytes()))
                    abort();
            }
        }
    }
    return 0;
}
