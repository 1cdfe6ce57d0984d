#include "Platform/App/HugePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// The allocator's own default padding of each growth.
constexpr int kDefaultTopPad = 128 * 1024;
// Holds the heap's free space below the first huge page (see below).
void* gBelowFirstHugePage = nullptr;

// The choice in brackets of a setting's text, e.g. "madvise" of
// "always [madvise] never"; empty when there is none.
std::string_view SelectedChoice(std::string_view text)
{
    const std::size_t open = text.find('[');
    const std::size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close == std::string_view::npos)
        return {};
    return text.substr(open + 1, close - open - 1);
}

// The bytes in free blocks of at least a huge page, from /proc/buddyinfo's
// lines ("Node 0, zone Normal" and then the count of each order's free
// blocks), outside the DMA zone, which holds the first 16 MiB only and is
// kept for devices.
std::size_t FreeHugeBlockBytes(std::string_view text, std::size_t pageBytes)
{
    std::size_t total = 0;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t zone = line.find("zone");
        if (zone == std::string_view::npos)
            continue;
        line.remove_prefix(zone + 4);
        std::size_t order = 0;
        bool named = false;
        bool dma = false;
        while (!line.empty())
        {
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const std::size_t length = std::min(line.find(' '), line.size());
            const std::string_view field = line.substr(0, length);
            line.remove_prefix(length);
            if (!named)
            {
                named = true;
                dma = field == "DMA";
                continue;
            }
            std::size_t count = 0;
            const auto [rest, error] = std::from_chars(field.data(), field.data() + field.size(), count);
            if (error != std::errc() || rest != field.data() + field.size())
                return 0;
            if (!dma && order < 40 && (pageBytes << order) >= kHugePage)
                total += count * (pageBytes << order);
            ++order;
        }
    }
    return total;
}

// The text of a small kernel file; empty when it cannot be read.
template <std::size_t N>
std::string_view ReadSetting(const char* path, char (&buffer)[N])
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return {};
    const std::size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    return std::string_view(buffer, length);
}
} // namespace

bool HugePagesComeWithoutStalls(std::string_view enabled, std::string_view defrag, std::string_view freeBlocks,
                                std::size_t pageBytes, std::size_t bytes)
{
    const std::string_view mode = SelectedChoice(enabled);
    const std::string_view policy = SelectedChoice(defrag);
    if (mode != "always" && mode != "madvise")
        return false;
    // Where a fault would compact, it does so only when no free block is
    // large enough: with free 2 MiB blocks that hold the whole region, every
    // fault in it takes one at once.
    return policy == "defer" || policy == "never" || (pageBytes > 0 && FreeHugeBlockBytes(freeBlocks, pageBytes) >= bytes);
}

bool ReserveHugePageHeap(std::size_t bytes)
{
    // Blocks up to 32 MiB come from the heap (the runtime's own heap settings
    // say the same once its initializers run), so the first large tables
    // land in the huge pages too.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The reserve is free memory at the heap's top: kept, not given back at
    // the first free.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes + bytes / 2));

    char enabled[128];
    char defrag[128];
    char freeBlocks[2048];
    if (!HugePagesComeWithoutStalls(ReadSetting("/sys/kernel/mm/transparent_hugepage/enabled", enabled),
                                    ReadSetting("/sys/kernel/mm/transparent_hugepage/defrag", defrag),
                                    ReadSetting("/proc/buddyinfo", freeBlocks), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), bytes))
        return false;

    // Growing the heap for one block pads the growth by the reserve. The
    // block is larger than the free space at the heap's top (libraries'
    // initializers have allocated by now), so the heap must grow. Everything
    // above the old top is fresh; when the heap cannot grow in place the
    // allocator maps elsewhere, the top stays, and nothing is marked.
    char* const before = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    void* grower = std::malloc(mallinfo2().keepcost + 64 * 1024);
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(grower);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    char* const after = static_cast<char*>(sbrk(0));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    // The next blocks would be carved from the top's start, below the first
    // huge page, in small pages (the first large table of the engine among
    // them). A block that is never written holds that space instead; it
    // costs address space, not memory. Sized so that the next block begins
    // at the huge page, taking the allocator's word of overhead per block.
    // Worked out before the grower goes back, as nothing of it is read after.
    const bool grown = top != 0;
    const bool padBelow = first > top + 4096 && first < reinterpret_cast<std::uintptr_t>(after);
    const std::size_t padBytes = padBelow ? first - top - sizeof(std::size_t) : 0;
    std::free(grower);
    if (!grown || after < before || static_cast<std::size_t>(after - before) < bytes)
        return false;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    if (gBelowFirstHugePage == nullptr && padBelow)
        gBelowFirstHugePage = std::malloc(padBytes);
    // Every thread allocates from this heap: a thread of its own arena (the
    // loading thread, which makes the first level's objects) would grow that
    // arena in small fresh pages outside the reserve, a fault each.
    mallopt(M_ARENA_MAX, 1);
    return true;
}
