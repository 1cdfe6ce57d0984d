#include "Platform/App/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// The name and flags of the mapping that holds address, from /proc/self/smaps.
struct HeapMapping
{
    std::string name;
    std::string flags;
};

HeapMapping MappingOf(const void* address)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    HeapMapping found;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.find("VmFlags:") == 0)
        {
            if (inside)
                found.flags = line;
            continue;
        }
        if (!(fields >> std::hex >> start >> dash >> end) || dash != '-')
            continue;
        inside = at >= start && at < end;
        if (inside)
        {
            std::string permissions, offset, device, inode;
            fields >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, found.name);
        }
    }
    return found;
}
} // namespace

// The reserve is the heap's fresh top, marked for huge pages, and a block of
// megabytes is carved from it rather than mapped on its own (where each use
// would touch fresh pages again).
TEST(HugePageHeap, TheReserveIsHeapMarkedForHugePagesAndLargeBlocksComeFromIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator has no heap to grow";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    ASSERT_TRUE(ReserveHugePageHeap(std::size_t(16) << 20));
    const std::size_t size = std::size_t(4) << 20;
    char* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    const HeapMapping mapping = MappingOf(block + size - 1);
    EXPECT_EQ(mapping.name, "[heap]");
    EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
    // The first block after the reserve begins in its huge pages, not below them.
    EXPECT_NE(MappingOf(block).flags.find(" hg"), std::string::npos);
    std::free(block);
}
