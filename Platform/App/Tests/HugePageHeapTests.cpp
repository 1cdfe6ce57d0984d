#include "Platform/App/HugePageHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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
// text lists; under a policy that compacts at a fault, free blocks of 2 MiB
// or more that already hold the region mean no fault has to.
TEST(HugePageHeap, HugePagesAreMarkedOnlyWhereTheirFaultsNeverWaitForCompaction)
{
    const char* const compactsAtFault = "always defer defer+madvise [madvise] never";
    // 4 KiB pages: order 9 is 2 MiB, order 10 4 MiB.
    const char* const plenty = "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3\n"
                               "Node 0, zone    DMA32   1634   1103    848    514    335    314    218    148    110    140    423\n"
                               "Node 0, zone   Normal  90782  52210  29953  19419   7515   2397    818    319     39     64     50\n";
    // 6 MiB in free blocks of 2 MiB and more outside the DMA zone, whose
    // 80 MiB do not count; many smaller blocks do not either.
    const char* const scarce = "Node 0, zone      DMA      0      0      0      0      0      0      0      0      0      0     20\n"
                               "Node 0, zone   Normal  90782  52210  29953  19419   7515   2397    818    319   9000      1      1\n";
    struct Case
    {
        const char* name;
        const char* enabled;
        const char* defrag;
        const char* freeBlocks;
        std::size_t bytes;
        bool marked;
    };
    const std::size_t MiB = std::size_t(1) << 20;
    const Case cases[] = {
        { "defer", "always [madvise] never", "always [defer] defer+madvise madvise never", "", 48 * MiB, true },
        { "no compaction at a fault", "[always] madvise never", "always defer defer+madvise madvise [never]", "", 48 * MiB, true },
        { "marked regions compact at a fault, free huge blocks hold the region", "always [madvise] never", compactsAtFault, plenty, 48 * MiB, true },
        { "marked regions compact at a fault, too few free huge blocks", "always [madvise] never", compactsAtFault, scarce, 48 * MiB, false },
        { "marked regions compact at a fault, a region the free huge blocks hold", "always [madvise] never", compactsAtFault, scarce, 6 * MiB, true },
        { "marked regions compact at a fault, free blocks unreadable", "always [madvise] never", compactsAtFault, "", 2 * MiB, false },
        { "marked regions compact at a fault, free blocks damaged", "always [madvise] never", compactsAtFault, "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 5 x", 2 * MiB, false },
        { "defer, but marked regions compact", "always [madvise] never", "always defer [defer+madvise] madvise never", scarce, 48 * MiB, false },
        { "every fault compacts", "[always] madvise never", "[always] defer defer+madvise madvise never", scarce, 48 * MiB, false },
        { "every fault compacts, free huge blocks hold the region", "[always] madvise never", "[always] defer defer+madvise madvise never", plenty, 48 * MiB, true },
        { "huge pages refused", "always madvise [never]", "always [defer] defer+madvise madvise never", plenty, 48 * MiB, false },
        { "settings unreadable", "", "", plenty, 48 * MiB, false },
        { "no choice in force", "always madvise never", "always defer never", plenty, 48 * MiB, false },
        { "an unclosed bracket", "always [madvise", "always [defer", plenty, 48 * MiB, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HugePagesComeWithoutStalls(c.enabled, c.defrag, c.freeBlocks, 4096, c.bytes), c.marked) << c.name;
}

// The reserve is the heap's fresh top, marked for huge pages where the
// kernel's policy and its free memory let them come without stalls (else left
// unmarked), and a block of megabytes is carved from the heap rather than
// mapped on its own (where each use would touch fresh pages again).
TEST(HugePageHeap, TheReserveIsHeapMarkedForHugePagesAndLargeBlocksComeFromIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to grow";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    // Whether the free memory holds the huge pages may change between a look
    // and the reserve: what the reserve did is checked against what it said.
    const bool marks = ReserveHugePageHeap(std::size_t(16) << 20);
    // Where the settings alone decide, the answer is theirs.
    const bool withoutFreeBlocks = HugePagesComeWithoutStalls(ReadKernelSetting("enabled"), ReadKernelSetting("defrag"), "", 4096, 1);
    const bool withAllFreeBlocks = HugePagesComeWithoutStalls(ReadKernelSetting("enabled"), ReadKernelSetting("defrag"),
        "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 0 1000000", 4096, 1);
    if (withoutFreeBlocks == withAllFreeBlocks)
    {
        EXPECT_EQ(marks, withoutFreeBlocks);
    }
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

// Another thread's blocks come from the marked heap too, not from an arena of
// its own in small fresh pages. In a process of its own, started for the
// check, as the player's reserve is made before any thread exists.
TEST(HugePageHeapDeathTest, AnotherThreadsBlocksComeFromTheMarkedHeap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator has no heap to grow";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool marks = ReserveHugePageHeap(std::size_t(16) << 20);
            std::string where;
            std::thread([&where] {
                // Written to, so that its page is taken as a program would.
                char* block = static_cast<char*>(std::malloc(64 * 1024));
                if (block != nullptr)
                {
                    block[0] = 1;
                    where = MappingOf(block).name;
                }
                std::free(block);
            }).join();
            std::exit(!marks || where == "[heap]" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
