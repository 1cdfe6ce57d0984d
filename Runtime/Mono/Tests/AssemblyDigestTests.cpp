#include "Runtime/Mono/AssemblyDigest.h"

#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Larger than the buffer the file is read through, and not a whole number of
// its pieces.
std::string CodeBytes()
{
    std::string bytes(200003, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) % 256);
    return bytes;
}
} // namespace

// A file checked from its path is judged as its bytes are: it passes only as
// recorded, and each way it can differ from the record, or have none, is named.
TEST(AssemblyDigest, FileIsCheckedAgainstItsRecord)
{
    struct Case
    {
        const char* name;
        void (*damage)(const std::string& path);
        bool passes;
        const char* problem;
    };
    const Case cases[] = {
        { "as recorded", [](const std::string&) {}, true, "" },
        { "a byte changed past the first piece",
          [](const std::string& path) {
              std::string bytes = CodeBytes();
              bytes[150000] = static_cast<char>(bytes[150000] ^ 1);
              WriteBytes(path, bytes);
          },
          false, "its checksum differs from the one recorded" },
        { "cut short", [](const std::string& path) { WriteBytes(path, CodeBytes().substr(0, 70000)); }, false,
          "its length is 70000 bytes, not the 200003 recorded" },
        { "no record", [](const std::string& path) { std::filesystem::remove(AssemblyDigestPath(path)); }, false,
          "it has no readable length and checksum record" },
        { "a folder in its place",
          [](const std::string& path) {
              std::filesystem::remove(path);
              std::filesystem::create_directory(path);
          },
          false, "it cannot be read" },
    };
    for (const Case& c : cases)
    {
        ScratchFolder folder;
        const std::string path = folder / "Game.dll.so";
        WriteBytes(path, CodeBytes());
        std::string error;
        ASSERT_TRUE(WriteAssemblyDigest(path, error)) << error;
        c.damage(path);
        std::string problem;
        EXPECT_EQ(CheckAssemblyDigestOfFile(path, problem), c.passes) << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        if (!c.passes)
            continue;
        // The bytes in memory get the same verdict.
        EXPECT_TRUE(CheckAssemblyDigest(path, CodeBytes(), problem)) << c.name;
    }
}
