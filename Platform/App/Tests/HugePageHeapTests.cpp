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

std::string ReadKernelSetting(const char* name)
{
    std::ifstream file(std::string("/sys/kernel/mm/transparent_hugepage/") + name);
    std::string text;
    std::getline(file, text);
    return text;
}
} // namespace

// A marked region pays off only when its faults never wait for the kernel to
// compact memory: the choice in force is the bracketed one, whatever else the
// text lists.
TEST(HugePageHeap, HugePagesAreMarkedOnlyWhereTheirFaultsNeverWaitForCompaction)
{
    struct Case
    {
        const char* name;
        const char* enabled;
        const char* defrag;
        bool marked;
    };
    const Case cases[] = {
        { "defer", "always [madvise] never", "always [defer] defer+madvise madvise never", true },
        { "no compaction at a fault", "[always] madvise never", "always defer defer+madvise madvise [never]", true },
        { "marked regions compact at a fault", "always [madvise] never", "always defer defer+madvise [madvise] never", false },
        { "defer, but marked regions compact", "always [madvise] never", "always defer [defer+madvise] madvise never", false },
        { "every fault compacts", "[always] madvise never", "[always] defer defer+madvise madvise never", false },
        { "huge pages refused", "always madvise [never]", "always [defer] defer+madvise madvise never", false },
        { "settings unreadable", "", "", false },
        { "no choice in force", "always madvise never", "always defer never", false },
        { "an unclosed bracket", "always [madvise", "always [defer", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HugePagesComeWithoutStalls(c.enabled, c.defrag), c.marked) << c.name;
}

// The reserve is the heap's fresh top, marked for huge pages where the
// kernel's policy lets them come without stalls (else left unmarked), and a
// block of megabytes is carved from the heap rather than mapped on its own
// (where each use would touch fresh pages again).
TEST(HugePageHeap, TheReserveIsHeapMarkedForHugePagesAndLargeBlocksComeFromIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to grow";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    const bool marks = HugePagesComeWithoutStalls(ReadKernelSetting("enabled"), ReadKernelSetting("defrag"));
    EXPECT_EQ(ReserveHugePageHeap(std::size_t(16) << 20), marks);
    const std::size_t size = std::size_t(4) << 20;
    char* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    const HeapMapping mapping = MappingOf(block + size - 1);
    EXPECT_EQ(mapping.name, "[heap]");
    if (marks)
    {
        EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
        // The first block after the reserve begins in its huge pages, not below them.
        EXPECT_NE(MappingOf(block).flags.find(" hg"), std::string::npos);
    }
    else
        EXPECT_EQ(mapping.flags.find(" hg"), std::string::npos) << "marked where its faults would wait: " << mapping.flags;
    std::free(block);
}
