#pragma once

// Test support: "QuarnWeb" containers built the way a container writer
// builds them, the LZMA data made by xz (--format=lzma) with the true size
// written into its header (xz leaves it unknown). Header only, for the web
// request tests too.

#include "Platform/URLLoading/Tests/LoopbackServer.h"
#include "cmake/ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace WebStreamTest
{
struct ContainedFile
{
    std::string name;
    std::string bytes;
};

inline void PutWord(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Where a file may start in the decoded data: serialized files are read
// with their fields aligned to 4 bytes of the stream, so writers align them.
const std::uint32_t kFileAlignment = 16;

// The decoded data: the directory, then the files one after another, each
// aligned. ends receives each file's end offset.
inline std::string MakePayload(const std::vector<ContainedFile>& files, std::vector<std::uint32_t>* ends = nullptr)
{
    size_t directorySize = 4;
    for (const ContainedFile& file : files)
        directorySize += file.name.size() + 1 + 8;
    auto aligned = [](std::uint32_t offset) { return (offset + kFileAlignment - 1) / kFileAlignment * kFileAlignment; };
    std::string out;
    PutWord(out, static_cast<std::uint32_t>(files.size()));
    std::vector<std::uint32_t> starts;
    std::uint32_t offset = static_cast<std::uint32_t>(directorySize);
    for (const ContainedFile& file : files)
    {
        offset = aligned(offset);
        starts.push_back(offset);
        out += file.name;
        out += '\0';
        PutWord(out, offset);
        PutWord(out, static_cast<std::uint32_t>(file.bytes.size()));
        offset += static_cast<std::uint32_t>(file.bytes.size());
        if (ends)
            ends->push_back(offset);
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        out.resize(starts[i], '\0');
        out += files[i].bytes;
    }
    return out;
}

// payload compressed by xz into the stand-alone LZMA layout. With
// trueSize the 8-byte size field says the payload's length, as the
// container needs; otherwise it keeps xz's "unknown". Empty when xz failed.
inline std::string CompressWithXz(const std::string& payload, bool trueSize = true)
{
    const ScratchFolder folder("webstream");
    const std::string input = folder / "payload";
    std::ofstream(input, std::ios::binary).write(payload.data(), static_cast<std::streamsize>(payload.size()));
    std::string compressed;
    if (LoopbackTest::RunQuietly({ "xz", "--format=lzma", "-k", "-f", input }) == 0)
    {
        std::ifstream in(input + ".lzma", std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (trueSize && compressed.size() >= 13)
    {
        const std::uint64_t size = payload.size();
        for (int i = 0; i < 8; ++i)
            compressed[5 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    return compressed;
}

struct ContainerOptions
{
    std::uint32_t version = 2;
    std::uint32_t levelsNeeded = 1;
    // Bytes of padding between the header's fields and the data, to move
    // where the data starts.
    std::uint32_t padding = 0;
    std::string signature = "QuarnWeb";
};

// The container header for data that starts right after it.
inline std::string MakeHeader(const std::vector<std::uint32_t>& levelEnds, const ContainerOptions& options)
{
    std::string fields;
    PutWord(fields, options.version);
    fields += std::string("3.3.0f4") + '\0';
    fields += std::string("3.x.x") + '\0';
    PutWord(fields, 0x1234);
    const size_t fixed = options.signature.size() + 1 + fields.size() + 4 + 8 + 8 * levelEnds.size() + (options.version >= 2 ? 4 : 0);
    const std::uint32_t headerSize = static_cast<std::uint32_t>(fixed + options.padding);
    std::string out = options.signature + '\0' + fields;
    PutWord(out, headerSize);
    PutWord(out, options.levelsNeeded);
    PutWord(out, static_cast<std::uint32_t>(levelEnds.size()));
    for (std::uint32_t end : levelEnds)
    {
        PutWord(out, 7);
        PutWord(out, end);
    }
    if (options.version >= 2)
        PutWord(out, 0);
    out.append(options.padding, '\0');
    return out;
}

// A whole container of files; levelFiles[i] is how many files level i
// completes (all of them in one level when empty).
inline std::string MakeContainer(const std::vector<ContainedFile>& files, std::vector<int> levelFiles = {},
                                 const ContainerOptions& options = ContainerOptions())
{
    std::vector<std::uint32_t> ends;
    const std::string payload = MakePayload(files, &ends);
    if (levelFiles.empty())
        levelFiles.push_back(static_cast<int>(files.size()));
    std::vector<std::uint32_t> levelEnds;
    int last = 0;
    for (int count : levelFiles)
    {
        last += count;
        levelEnds.push_back(last == 0 ? 0 : ends[static_cast<size_t>(last - 1)]);
    }
    return MakeHeader(levelEnds, options) + CompressWithXz(payload);
}

// Bytes that compress to about their own size.
inline std::string NoiseBytes(size_t count, std::uint32_t seed)
{
    std::string out(count, '\0');
    std::uint32_t x = seed | 1;
    for (char& c : out)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}
} // namespace WebStreamTest
