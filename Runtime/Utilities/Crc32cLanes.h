#pragma once

// A 128-bit checksum for telling a file from a damaged or stale copy of it:
// four CRC-32C (Castagnoli) lanes, each over every fourth 8-byte word of the
// bytes (word i to lane i % 4) in whole 32-byte groups, and lane 0 then over
// the bytes after the last whole group. Written as 32 lower-case hexadecimal
// digits, lane 0 first, each lane most significant digit first. Bytes shorter
// than a group are thus the standard CRC-32C in lane 0 and zero elsewhere.
// It is no defence against someone who chooses the bytes. The processor's
// CRC instruction computes it where there is one, at tens of gigabytes a
// second. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>

std::string Crc32cLanesHex(const void* data, std::size_t size);
inline std::string Crc32cLanesHex(const std::string& bytes) { return Crc32cLanesHex(bytes.data(), bytes.size()); }

// The same checksum over bytes that come in pieces of any size (a file read
// through a small buffer, whose pages stay few however large the file).
class Crc32cLanes
{
public:
    void Add(const void* data, std::size_t size);
    // The checksum of every byte added so far.
    std::string Hex() const;

private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kGroupBytes = kLanes * 8;

    std::uint32_t m_Lanes[kLanes] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu };
    // The bytes of a group not yet whole.
    unsigned char m_Pending[kGroupBytes] = {};
    std::size_t m_PendingSize = 0;
};

// Tests: with portableOnly the checksum is computed without the processor's
// CRC instruction even where it has one, so both forms can be checked on one
// machine. Not for use while other threads compute checksums.
void SetCrc32cLanesPortableOnly(bool portableOnly);
