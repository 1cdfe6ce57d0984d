#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// Tests turn the wide form off (SetPackedFloatsPlainUnpackOnly).
bool gPlainUnpackOnly = false;

// A bit-size-0 vector costs no bytes whatever its count: a file may claim
// any count for it, and a reader sizes arrays by it.
const size_t kMaxUnbackedItems = size_t(1) << 24;

// Appends items to a zeroed byte array, lowest bit first.
class BitWriter
{
public:
    explicit BitWriter(UInt8* data) : m_Data(data) {}

    void Write(UInt32 value, int bits)
    {
        while (bits > 0)
        {
            const int take = std::min(8 - m_Bit, bits);
            m_Data[m_Byte] |= static_cast<UInt8>((value & ((1u << take) - 1u)) << m_Bit);
            value >>= take;
            bits -= take;
            m_Bit += take;
            if (m_Bit == 8)
            {
                m_Bit = 0;
                ++m_Byte;
            }
        }
    }

private:
    UInt8* m_Data;
    size_t m_Byte = 0;
    int m_Bit = 0;
};

// Calls emit(i, code) for items first .. first + count - 1 (all inside the
// data). Items whose whole 8-byte window lies inside the data take a plain
// load; the last few take the bounded one.
template<class Emit>
void ReadCodesWindowed(const UInt8* data, size_t size, size_t first, size_t count, int bits, Emit emit)
{
    const size_t end = first + count;
    size_t fastEnd = first;
    if (size >= 8)
        fastEnd = std::min<size_t>(end, static_cast<size_t>((UInt64(size - 8) * 8 + 7) / static_cast<UInt64>(bits) + 1));
    const UInt64 mask = (UInt64(1) << bits) - 1;
    size_t i = first;
    for (; i < fastEnd; ++i)
    {
        const UInt64 position = UInt64(i) * static_cast<UInt64>(bits);
        UInt64 window;
        std::memcpy(&window, data + (position >> 3), 8);
        emit(i, static_cast<UInt32>((window >> (position & 7)) & mask));
    }
    for (; i < end; ++i)
        emit(i, PackedReadBits(data, size, UInt64(i) * static_cast<UInt64>(bits), bits));
}

// Whole-byte items (8 and 16 bits: indices, texture coordinates, normals)
// are plain little-endian numbers in a row.
template<int Bytes, class Emit>
void ReadWholeByteCodes(const UInt8* data, size_t first, size_t count, Emit emit)
{
    for (size_t i = first; i < first + count; ++i)
    {
        UInt32 code = data[i * Bytes];
        if constexpr (Bytes == 2)
        {
            if constexpr (std::endian::native == std::endian::little)
            {
                UInt16 word;
                std::memcpy(&word, data + i * 2, 2);
                code = word;
            }
            else
                code |= UInt32(data[i * Bytes + 1]) << 8;
        }
        emit(i, code);
    }
}

template<class Emit>
void ReadCodes(const UInt8* data, size_t size, size_t first, size_t count, int bits, Emit emit)
{
    // A damaged bit size holds no items; its mask must not even be formed.
    if (count == 0 || bits < 1 || bits > 32)
        return;
    if (bits == 8)
        ReadWholeByteCodes<1>(data, first, count, emit);
    else if (bits == 16)
        ReadWholeByteCodes<2>(data, first, count, emit);
    else
        ReadCodesWindowed(data, size, first, count, bits, emit);
}

// values[i] / divisor + start for every value, each quotient exactly the
// float division's. A division per value is the slowest step of unpacking,
// so the quotient is a product with the reciprocal taken in double: the
// values are floats of integer codes (24 significant bits at most), and a
// quotient of two such numbers lies at least 2^-49 of its size away from
// any point where rounding to float changes direction, while the double
// product strays at most about 2^-52 from it; so rounding the product gives
// the float the division gives (infinities, zeros and NaN included).
// Quotients below the smallest normal float have fewer bits and may fall
// exactly on such a point: a range that small divides. A processor with
// 32-byte vectors takes a copy compiled for them.
bool ReciprocalIsExact(double reciprocal)
{
    return reciprocal == 0.0 || std::fabs(reciprocal) >= static_cast<double>(std::numeric_limits<float>::min());
}

inline __attribute__((always_inline)) void DivideAndOffsetInline(float* values, size_t count, float divisor, float start)
{
    typedef float Float4 __attribute__((vector_size(16)));
    typedef double Double4 __attribute__((vector_size(32)));
    const double reciprocal = 1.0 / static_cast<double>(divisor);
    if (!ReciprocalIsExact(reciprocal))
    {
        for (size_t i = 0; i < count; ++i)
            values[i] = values[i] / divisor + start;
        return;
    }
    const Double4 reciprocals = { reciprocal, reciprocal, reciprocal, reciprocal };
    const Float4 starts = { start, start, start, start };
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 v;
        std::memcpy(&v, values + i, sizeof(v));
        v = __builtin_convertvector(__builtin_convertvector(v, Double4) * reciprocals, Float4) + starts;
        std::memcpy(values + i, &v, sizeof(v));
    }
    for (; i < count; ++i)
        values[i] = static_cast<float>(static_cast<double>(values[i]) * reciprocal) + start;
}

void DivideAndOffsetPlain(float* values, size_t count, float divisor, float start)
{
    DivideAndOffsetInline(values, count, divisor, start);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void DivideAndOffsetAvx2(float* values, size_t count, float divisor, float start)
{
    DivideAndOffsetInline(values, count, divisor, start);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// The copy for the processor, chosen here rather than by the loader: a
// choice the loader makes runs before a sanitizer's runtime is ready.
void DivideAndOffset(float* values, size_t count, float divisor, float start)
{
#if defined(__x86_64__)
    static const bool s_Avx2 = HasAvx2();
    if (s_Avx2)
    {
        DivideAndOffsetAvx2(values, count, divisor, start);
        return;
    }
#endif
    DivideAndOffsetPlain(values, count, divisor, start);
}

#if defined(__x86_64__)
// Eight items of b bits start on a byte boundary (at byte 8k * b / 8), and
// for b <= 25 each lies inside the four bytes from its first: one shuffle
// puts every item's four bytes in a lane of its own, one variable shift and
// a mask leave its code. The high four items are loaded from their own first
// byte, as the shuffle cannot cross the vector's halves.
struct GroupLayout
{
    alignas(32) UInt8 shuffle[32];
    alignas(32) UInt32 shift[8];
    size_t highOffset;
};

GroupLayout MakeGroupLayout(int bits)
{
    GroupLayout layout;
    layout.highOffset = static_cast<size_t>((4 * bits) >> 3);
    for (int j = 0; j < 8; ++j)
    {
        const int bit = j * bits;
        const int byte = (bit >> 3) - (j < 4 ? 0 : static_cast<int>(layout.highOffset));
        for (int k = 0; k < 4; ++k)
            layout.shuffle[4 * j + k] = static_cast<UInt8>(byte + k);
        layout.shift[j] = static_cast<UInt32>(bit & 7);
    }
    return layout;
}

// Codes of 1..24 bits (exact as floats, so exact as doubles) from item first
// (a multiple of 8) on, scaled and offset as DivideAndOffset does, eight at
// a time while both 16-byte loads of a group stay inside the data. Returns
// how many items it wrote: a multiple of 8, at most count.
__attribute__((target("avx2"))) size_t UnpackScaledGroupsAvx2(const UInt8* data, size_t size, int bits, size_t first, size_t count,
                                                               double reciprocal, float start, float* out)
{
    const GroupLayout layout = MakeGroupLayout(bits);
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.shuffle));
    const __m256i shifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.shift));
    const __m256i mask = _mm256_set1_epi32(static_cast<int>((1u << bits) - 1u));
    const __m256d scale = _mm256_set1_pd(reciprocal);
    const __m256 offset = _mm256_set1_ps(start);
    size_t done = 0;
    size_t byte = first / 8 * static_cast<size_t>(bits);
    for (; done + 8 <= count && byte + layout.highOffset + 16 <= size; done += 8, byte += static_cast<size_t>(bits))
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + byte));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + byte + layout.highOffset));
        __m256i codes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        codes = _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(codes, shuffle), shifts), mask);
        const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(codes)), scale);
        const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(codes, 1)), scale);
        const __m256 values = _mm256_add_ps(_mm256_set_m128(_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(a)), offset);
        _mm256_storeu_ps(out + done, values);
    }
    return done;
}

#endif

// (unsigned) of a float, truncated, without the undefined cases: NaN and
// negatives give 0, anything from 2^32 up the largest code.
UInt32 TruncateToUInt32(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<UInt32>(value);
}

// t clamped to 0..1; NaN counts as 0.
float Clamp01(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// A bit size from a float sum (which may be NaN or infinite), within 1..32.
int ClampBitSize(float bits)
{
    if (!(bits >= 1.0f))
        return 1;
    if (bits >= 32.0f)
        return 32;
    return static_cast<int>(bits);
}

float BitMaskAsFloat(int bits)
{
    return static_cast<float>((UInt64(1) << bits) - 1);
}

template<class T>
void PackIntValues(PackedIntVector& vector, const T* values, size_t count)
{
    UInt32 largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<UInt32>(largest, values[i]);
    // The exact width of the largest value: ceil(log2(largest + 1)).
    const int bits = largest == 0 ? 0 : 32 - std::countl_zero(largest);
    vector.m_NumItems = static_cast<UInt32>(count);
    vector.m_BitSize = static_cast<UInt8>(bits);
    vector.m_Data.assign(PackedByteCount(count, bits), 0);
    BitWriter writer(vector.m_Data.data());
    for (size_t i = 0; i < count && bits != 0; ++i)
        writer.Write(values[i], bits);
}

template<class T>
size_t UnpackIntValues(const PackedIntVector& vector, T* out)
{
    const int bits = vector.m_BitSize;
    const size_t count = PackedItemsAvailable(vector.m_NumItems, bits, vector.m_Data.size());
    if (bits == 0)
    {
        std::fill(out, out + count, T(0));
        return count;
    }
    // Codes as wide as the output (16-bit indices) are its own bytes.
    if (std::endian::native == std::endian::little && bits == 8 * static_cast<int>(sizeof(T)))
    {
        std::memcpy(out, vector.m_Data.data(), count * sizeof(T));
        return count;
    }
    ReadCodes(vector.m_Data.data(), vector.m_Data.size(), 0, count, bits, [out](size_t i, UInt32 code) { out[i] = static_cast<T>(code); });
    return count;
}

} // namespace

size_t PackedByteCount(size_t count, int bitSize)
{
    return static_cast<size_t>((static_cast<UInt64>(count) * static_cast<UInt64>(bitSize) + 7) / 8);
}

size_t PackedItemsAvailable(UInt32 numItems, int bitSize, size_t byteCount)
{
    if (bitSize > 32 || bitSize < 0)
        return 0;
    if (bitSize == 0)
        return std::min<size_t>(numItems, kMaxUnbackedItems);
    const UInt64 held = static_cast<UInt64>(byteCount) * 8 / static_cast<UInt64>(bitSize);
    return static_cast<size_t>(std::min<UInt64>(numItems, held));
}

void PackFloats(PackedFloatVector& vector, const float* values, size_t count, int bitSize, bool adjustBitSize)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < count; ++i)
    {
        if (values[i] < smallest)
            smallest = values[i];
        if (values[i] > largest)
            largest = values[i];
    }
    // An empty vector keeps the zero range and start of a new one.
    vector.m_Range = count != 0 ? largest - smallest : 0.0f;
    vector.m_Start = count != 0 ? smallest : 0.0f;
    vector.m_NumItems = static_cast<UInt32>(count);

    // log2 of a zero range is -infinity: such a bit size ends at 1, not at a
    // converted infinity.
    const float bits = adjustBitSize ? static_cast<float>(bitSize) + std::ceil(std::log2(vector.m_Range)) : static_cast<float>(bitSize);
    const int packedBits = ClampBitSize(bits);
    vector.m_BitSize = static_cast<UInt8>(packedBits);

    vector.m_Data.assign(PackedByteCount(count, packedBits), 0);
    BitWriter writer(vector.m_Data.data());
    const float mask = BitMaskAsFloat(packedBits);
    // A zero range makes the scale infinite and every t NaN, which stores 0.
    const float scale = 1.0f / vector.m_Range;
    for (size_t i = 0; i < count; ++i)
    {
        const float t = Clamp01((values[i] - vector.m_Start) * scale);
        writer.Write(TruncateToUInt32(mask * t), packedBits);
    }
}

size_t UnpackFloats(const PackedFloatVector& vector, float* out, size_t firstItem, long long count)
{
    const int bits = vector.m_BitSize;
    const size_t available = PackedItemsAvailable(vector.m_NumItems, bits, vector.m_Data.size());
    if (firstItem >= available)
        return 0;
    size_t n = available - firstItem;
    if (count >= 0)
        n = std::min(n, static_cast<size_t>(count));
    if (bits == 0)
    {
        // No bits, no codes: every value is the start.
        std::fill(out, out + n, vector.m_Start);
        return n;
    }
    const float divisor = BitMaskAsFloat(bits) * (1.0f / vector.m_Range);
    const float start = vector.m_Start;
    const UInt8* const data = vector.m_Data.data();
    const size_t size = vector.m_Data.size();
    // A block at a time, so that the scaling pass finds its codes in the
    // first-level cache.
    auto unpackInBlocks = [&](size_t from, size_t count) {
        const size_t kBlock = 2048;
        for (size_t done = 0; done < count; done += kBlock)
        {
            const size_t block = std::min(kBlock, count - done);
            float* const blockOut = out + from + done;
            const size_t blockFirst = firstItem + from + done;
            ReadCodes(data, size, blockFirst, block, bits,
                      [blockOut, blockFirst](size_t i, UInt32 code) { blockOut[i - blockFirst] = static_cast<float>(code); });
            // A zero range gives an infinite divisor: exactly the start.
            DivideAndOffset(blockOut, block, divisor, start);
        }
    };
#if defined(__x86_64__)
    static const bool s_Avx2 = HasAvx2();
    const double reciprocal = 1.0 / static_cast<double>(divisor);
    if (s_Avx2 && !gPlainUnpackOnly && bits <= 24 && ReciprocalIsExact(reciprocal))
    {
        // Up to the first item that starts a group of eight, then whole
        // groups, then what is left near the data's end.
        const size_t head = std::min(n, (8 - firstItem % 8) % 8);
        unpackInBlocks(0, head);
        const size_t grouped = UnpackScaledGroupsAvx2(data, size, bits, firstItem + head, n - head, reciprocal, start, out + head);
        unpackInBlocks(head + grouped, n - head - grouped);
        return n;
    }
#endif
    unpackInBlocks(0, n);
    return n;
}

void PackInts(PackedIntVector& vector, const UInt32* values, size_t count)
{
    PackIntValues(vector, values, count);
}

void PackInts(PackedIntVector& vector, const UInt16* values, size_t count)
{
    PackIntValues(vector, values, count);
}

size_t UnpackInts(const PackedIntVector& vector, UInt32* out)
{
    return UnpackIntValues(vector, out);
}

size_t UnpackInts(const PackedIntVector& vector, UInt16* out)
{
    return UnpackIntValues(vector, out);
}


namespace
{
// Bits of stored component `index` when `dropped` is left out.
int QuaternionComponentBits(int index, int dropped)
{
    return index == ((dropped + 1) & 3) ? 9 : 10;
}
} // namespace

void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count)
{
    vector.m_NumItems = static_cast<UInt32>(count);
    vector.m_Data.assign(PackedByteCount(count, 32), 0);
    BitWriter writer(vector.m_Data.data());
    for (size_t i = 0; i < count; ++i)
    {
        const float c[4] = { quaternions[i].x, quaternions[i].y, quaternions[i].z, quaternions[i].w };
        int dropped = 0;
        for (int k = 1; k < 4; ++k)
        {
            if (std::fabs(c[k]) > std::fabs(c[dropped]))
                dropped = k;
        }
        writer.Write(static_cast<UInt32>(dropped) | (c[dropped] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == dropped)
                continue;
            const int bits = QuaternionComponentBits(k, dropped);
            const float t = Clamp01((c[k] + 1.0f) * 0.5f);
            writer.Write(TruncateToUInt32(BitMaskAsFloat(bits) * t), bits);
        }
    }
}

size_t UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* out)
{
    const size_t count = PackedItemsAvailable(vector.m_NumItems, 32, vector.m_Data.size());
    const UInt8* data = vector.m_Data.data();
    const size_t size = vector.m_Data.size();
    for (size_t i = 0; i < count; ++i)
    {
        UInt64 position = UInt64(i) * 32;
        const UInt32 header = PackedReadBits(data, size, position, 3);
        position += 3;
        const int dropped = static_cast<int>(header & 3u);
        float c[4] = {};
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == dropped)
                continue;
            const int bits = QuaternionComponentBits(k, dropped);
            const double mask = static_cast<double>((1u << bits) - 1u);
            c[k] = static_cast<float>(static_cast<double>(PackedReadBits(data, size, position, bits)) / (mask * 0.5) - 1.0);
            position += static_cast<UInt64>(bits);
            sum += c[k] * c[k];
        }
        // Only damaged codes can make the rest negative; they give 0, not NaN.
        const float rest = 1.0f - sum;
        const float value = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        c[dropped] = (header & 4u) != 0 ? -value : value;
        out[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
    return count;
}

void SetPackedFloatsPlainUnpackOnly(bool plainOnly)
{
    gPlainUnpackOnly = plainOnly;
}
