#include "Platform/App/HugePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The text of a small kernel setting; empty when it cannot be read.
std::string_view ReadSetting(const char* path, char (&buffer)[128])
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return {};
    const std::size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    return std::string_view(buffer, length);
}
} // namespace

bool HugePagesComeWithoutStalls(std::string_view enabled, std::string_view defrag)
{
    const std::string_view mode = SelectedChoice(enabled);
    const std::string_view policy = SelectedChoice(defrag);
    return (mode == "always" || mode == "madvise") && (policy == "defer" || policy == "never");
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
    if (!HugePagesComeWithoutStalls(ReadSetting("/sys/kernel/mm/transparent_hugepage/enabled", enabled),
                                    ReadSetting("/sys/kernel/mm/transparent_hugepage/defrag", defrag)))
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
    std::free(grower);
    if (top == 0 || after < before || static_cast<std::size_t>(after - before) < bytes)
        return false;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    // The next blocks would be carved from the top's start, below the first
    // huge page, in small pages (the first large table of the engine among
    // them). A block that is never written holds that space instead; it
    // costs address space, not memory. Sized so that the next block begins
    // at the huge page, taking the allocator's word of overhead per block.
    if (gBelowFirstHugePage == nullptr && first > top + 4096 && first < reinterpret_cast<std::uintptr_t>(after))
        gBelowFirstHugePage = std::malloc(first - top - sizeof(std::size_t));
    return true;
}
