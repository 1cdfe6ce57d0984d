/*
 * Computes four CRC-32C values side by side and prints them as one hexadecimal string. Add gathers
 * input into 32-byte groups, hands whole groups to a routine chosen once for the processor, and
 * keeps the remainder in m_Pending for the next call. Hex folds that remainder into a copy of lane
 * 0 and inverts the lanes, so it can be called midway and adding can go on afterwards.
 */
#include "Runtime/Utilities/Crc32cLanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <nmmintrin.h>
#endif

namespace
{
constexpr std::size_t kLanes = 4;
constexpr std::size_t kGroupBytes = kLanes * 8;

// The reflected Castagnoli polynomial's byte table.
constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t crc = i;
        // Eight shifts reduce one byte, lowest bit first. For i = 128 the set bit reaches the
        // bottom only at the eighth step, so table[128] is the polynomial itself.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0x82F63B78u : 0u);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

// Carries the raw running value, without the initial or final inversion, so calls can be chained:
// 8 bytes and then 8 more give the same as 16 at once.
std::uint32_t AddBytesPortable(std::uint32_t crc, const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

// The lanes' running values (before the final inversion) over count groups.
void AddGroupsPortable(std::uint32_t lanes[kLanes], const unsigned char* groups, std::size_t count)
{
    for (std::size_t g = 0; g < count; ++g)
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            lanes[lane] = AddBytesPortable(lanes[lane], groups + g * kGroupBytes + lane * 8, 8);
}

#if defined(__x86_64__)
// The instruction takes a little-endian word, which is the bytes in memory
// order: the same as the table a byte at a time. The four lanes are
// independent, so their instructions overlap in the processor.
__attribute__((target("sse4.2"))) void AddGroupsWithCrcInstruction(std::uint32_t lanes[kLanes], const unsigned char* groups, std::size_t count)
{
    std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    for (std::size_t g = 0; g < count; ++g)
    {
        std::uint64_t words[kLanes];
        // Copied because a group may start at any address; reading through a 64-bit pointer would
        // require alignment.
        std::memcpy(words, groups + g * kGroupBytes, sizeof(words));
        a = _mm_crc32_u64(a, words[0]);
        b = _mm_crc32_u64(b, words[1]);
        c = _mm_crc32_u64(c, words[2]);
        d = _mm_crc32_u64(d, words[3]);
    }
    // The instruction leaves the upper 32 bits of its result zero, so narrowing loses nothing.
    lanes[0] = static_cast<std::uint32_t>(a);
    lanes[1] = static_cast<std::uint32_t>(b);
    lanes[2] = static_cast<std::uint32_t>(c);
    lanes[3] = static_cast<std::uint32_t>(d);
}

bool HasCrcInstruction()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1 reports SSE4.2 in ecx; __get_cpuid returns 0 if the processor lacks that leaf.
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSE4_2) != 0;
}
#endif

using AddGroupsFunction = void (*)(std::uint32_t lanes[kLanes], const unsigned char* groups, std::size_t count);

AddGroupsFunction ChooseAddGroups()
{
#if defined(__x86_64__)
    if (HasCrcInstruction())
        return &AddGroupsWithCrcInstruction;
#endif
    return &AddGroupsPortable;
}

bool gPortableOnly = false;
} // namespace

void SetCrc32cLanesPortableOnly(bool portableOnly)
{
    gPortableOnly = portableOnly;
}

namespace
{
AddGroupsFunction AddGroups()
{
    static const AddGroupsFunction s_AddGroups = ChooseAddGroups();
    // The processor is examined once, on first use, but gPortableOnly is read on each call, so
    // switching it takes effect at the next Add.
    return gPortableOnly ? &AddGroupsPortable : s_AddGroups;
}
} // namespace

void Crc32cLanes::Add(const void* data, std::size_t size)
{
    // No bytes may come with no address (an empty file's buffer), which
    // memcpy must not be handed even for a copy of nothing.
    if (size == 0)
        return;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (m_PendingSize > 0)
    {
        // With 20 bytes pending and 50 arriving, 12 complete the group. Of the other 38, 32 are
        // processed straight from the input and 6 become the new remainder.
        const std::size_t taken = std::min(size, kGroupBytes - m_PendingSize);
        std::memcpy(m_Pending + m_PendingSize, bytes, taken);
        m_PendingSize += taken;
        bytes += taken;
        size -= taken;
        if (m_PendingSize < kGroupBytes)
            return;
        AddGroups()(m_Lanes, m_Pending, 1);
        m_PendingSize = 0;
    }
    const std::size_t groups = size / kGroupBytes;
    AddGroups()(m_Lanes, bytes, groups);
    m_PendingSize = size - groups * kGroupBytes;
    std::memcpy(m_Pending, bytes + groups * kGroupBytes, m_PendingSize);
}

std::string Crc32cLanes::Hex() const
{
    std::uint32_t lanes[kLanes];
    std::memcpy(lanes, m_Lanes, sizeof(lanes));
    lanes[0] = AddBytesPortable(lanes[0], m_Pending, m_PendingSize);

    static const char kDigits[] = "0123456789abcdef";
    std::string hex(kLanes * 8, '0');
    for (std::size_t lane = 0; lane < kLanes; ++lane)
    {
        const std::uint32_t value = ~lanes[lane];
        for (int digit = 0; digit < 8; ++digit)
            hex[lane * 8 + static_cast<std::size_t>(digit)] = kDigits[(value >> (28 - 4 * digit)) & 0xFu];
    }
    return hex;
}

std::string Crc32cLanesHex(const void* data, std::size_t size)
{
    Crc32cLanes checksum;
    checksum.Add(data, size);
    return checksum.Hex();
}
