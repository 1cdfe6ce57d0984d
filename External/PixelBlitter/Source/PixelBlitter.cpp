#include "External/PixelBlitter/PixelBlitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Every conversion goes through one canonical pixel: a 32-bit word holding
// 8-bit red, green, blue and alpha from the lowest byte up. Rows are unpacked
// into it, sampled, and packed out again; the common formats skip the steps
// that would do nothing.

namespace PixelBlitter
{
namespace
{
const std::uint32_t kCanonicalMasks[4] = { 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u };

struct Channel
{
    int shift = 0;
    int bits = 0; // 0: absent
};

// How to move between one format and the canonical pixel.
struct Layout
{
    int bytesPerPixel = 0;
    Channel channels[4]; // red, green, blue, alpha
    bool canonical = false;
    // Every present channel is a whole byte: reading and writing are shifts.
    bool byteChannels = false;
    // Widening tables for channels narrower than 8 bits.
    std::uint8_t widen[4][256];
};

int CountBits(std::uint32_t v)
{
    return __builtin_popcount(v);
}

bool DescribeLayout(const PixelFormat& format, Layout& layout)
{
    if (format.isFloat || (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32))
        return false;
    layout.bytesPerPixel = format.bitsPerPixel / 8;
    const std::uint32_t masks[4] = { format.redMask, format.greenMask, format.blueMask, format.alphaMask };
    const std::uint32_t limit = format.bitsPerPixel == 32 ? 0xFFFFFFFFu : ((1u << format.bitsPerPixel) - 1);
    layout.canonical = format.bitsPerPixel == 32;
    layout.byteChannels = true;
    for (int c = 0; c < 4; ++c)
    {
        const std::uint32_t mask = masks[c];
        Channel& channel = layout.channels[c];
        channel = Channel();
        layout.canonical = layout.canonical && mask == kCanonicalMasks[c];
        if (mask == 0)
            continue;
        // A channel must be one run of bits inside the pixel.
        const int shift = __builtin_ctz(mask);
        const int bits = CountBits(mask);
        if ((mask & ~limit) != 0 || bits > 16 || ((mask >> shift) & ((mask >> shift) + 1)) != 0)
            return false;
        channel.shift = shift;
        channel.bits = bits;
        layout.byteChannels = layout.byteChannels && bits == 8 && shift % 8 == 0;
        if (bits < 8)
        {
            const unsigned top = (1u << bits) - 1;
            for (unsigned v = 0; v <= top; ++v)
                layout.widen[c][v] = static_cast<std::uint8_t>((v * 255 + top / 2) / top);
        }
    }
    return true;
}

inline std::uint32_t LoadPixel(const std::uint8_t* p, int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1:
        return p[0];
    case 2:
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
    case 3:
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    default:
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

inline void StorePixel(std::uint8_t* p, int bytesPerPixel, std::uint32_t v)
{
    switch (bytesPerPixel)
    {
    case 1:
        p[0] = static_cast<std::uint8_t>(v);
        break;
    case 2:
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        break;
    case 3:
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        break;
    default:
        std::memcpy(p, &v, 4);
        break;
    }
}

// One row of the source as canonical pixels.
// A 32-bit word at any byte address: lets loops over pixel words vectorise.
typedef std::uint32_t UnalignedWord __attribute__((aligned(1), may_alias));

// Both formats 32-bit with whole-byte channels: each destination byte is one
// source byte, zero, or full (a channel the source lacks), the same in every
// pixel. pattern holds, per destination byte of four pixels, the source byte
// it takes or 0x80 for none; fill the full bytes of one pixel.
struct WordShuffle
{
    std::uint8_t pattern[16];
    std::uint32_t fill = 0;
};

void DescribeShuffle(const Layout& from, const Layout& to, WordShuffle& shuffle)
{
    std::uint8_t pixel[4] = { 0x80, 0x80, 0x80, 0x80 };
    shuffle.fill = 0;
    for (int c = 0; c < 4; ++c)
    {
        if (to.channels[c].bits == 0)
            continue;
        if (from.channels[c].bits == 0)
            shuffle.fill |= 0xFFu << to.channels[c].shift;
        else
            pixel[to.channels[c].shift / 8] = static_cast<std::uint8_t>(from.channels[c].shift / 8);
    }
    for (int i = 0; i < 16; ++i)
        shuffle.pattern[i] = pixel[i % 4] == 0x80 ? 0x80 : static_cast<std::uint8_t>(pixel[i % 4] + (i & ~3));
}

// The shuffle eight pixels at a time; returns the pixels done, the caller does the rest.
typedef int (*ShuffleWordsFunction)(const WordShuffle&, const std::uint8_t*, int, std::uint8_t*);

#if defined(__SSE2__)
__attribute__((target("avx2"))) int ShuffleWordsAvx2(const WordShuffle& shuffle, const std::uint8_t* source, int width, std::uint8_t* destination)
{
    const __m256i pattern = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.pattern)));
    const __m256i fill = _mm256_set1_epi32(static_cast<int>(shuffle.fill));
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * x), _mm256_or_si256(_mm256_shuffle_epi8(pixels, pattern), fill));
    }
    return x;
}
#endif

// The same as a pass of shifts per pixel.
void ConvertWords(const Layout& from, const Layout& to, const std::uint8_t* source, int width, std::uint8_t* destination)
{
    std::uint32_t fill = 0;
    int fromShift[4];
    int toShift[4];
    std::uint32_t mask[4];
    for (int c = 0; c < 4; ++c)
    {
        const bool inSource = from.channels[c].bits != 0;
        const bool inDestination = to.channels[c].bits != 0;
        fromShift[c] = inSource ? from.channels[c].shift : 0;
        toShift[c] = inDestination ? to.channels[c].shift : 0;
        mask[c] = inSource && inDestination ? 0xFFu : 0u;
        if (!inSource && inDestination)
            fill |= 0xFFu << toShift[c];
    }
    const UnalignedWord* in = reinterpret_cast<const UnalignedWord*>(source);
    UnalignedWord* out = reinterpret_cast<UnalignedWord*>(destination);
    for (int x = 0; x < width; ++x)
    {
        const std::uint32_t p = in[x];
        out[x] = fill | (((p >> fromShift[0]) & mask[0]) << toShift[0]) | (((p >> fromShift[1]) & mask[1]) << toShift[1])
            | (((p >> fromShift[2]) & mask[2]) << toShift[2]) | (((p >> fromShift[3]) & mask[3]) << toShift[3]);
    }
}

// Row blend in place of a per-pixel lerp: every byte (a * (256 - w) + b * w + 128) >> 8,
// which fits 16 bits and so vectorises.
void BlendRowsPlain(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t w, std::size_t bytes, std::uint8_t* out)
{
    const std::uint16_t wb = static_cast<std::uint16_t>(w);
    const std::uint16_t wa = static_cast<std::uint16_t>(256 - w);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * wb + 128) >> 8);
}

typedef void (*BlendRowsFunction)(const std::uint8_t*, const std::uint8_t*, std::uint32_t, std::size_t, std::uint8_t*);

#if defined(__SSE2__)
// One stretched row from pairs of neighbouring source pixels: destination
// pixel x is (left * w + right * w' + 128) >> 8 per channel, its pair at byte
// pairOffset[x] of row and its eight weights at pairWeights[8 * x]. Starts at
// pixel x and returns where it stopped (it steps several pixels at a time);
// the caller does the rest.
int StretchPairsSse2(const std::uint8_t* row, const int* pairOffset, const std::uint16_t* pairWeights, int x, int width, std::uint8_t* into)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 2 <= width; x += 2)
    {
        // Words: left pixel's four channels, then the right pixel's.
        const __m128i first = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pairOffset[x])), zero);
        const __m128i second = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pairOffset[x + 1])), zero);
        const __m128i a = _mm_mullo_epi16(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairWeights + 8 * x)));
        const __m128i b = _mm_mullo_epi16(second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairWeights + 8 * x + 8)));
        __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), half);
        sum = _mm_srli_epi16(sum, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(into + 4 * x), _mm_packus_epi16(sum, sum));
    }
    return x;
}

// The same four pixels at a time with 32-byte vectors: the same integers.
__attribute__((target("avx2"))) int StretchPairsAvx2(const std::uint8_t* row, const int* pairOffset, const std::uint16_t* pairWeights, int x, int width, std::uint8_t* into)
{
    const __m256i half = _mm256_set1_epi16(128);
    for (; x + 4 <= width; x += 4)
    {
        // Pairs of pixels x and x + 1, then x + 2 and x + 3: after widening,
        // each 16-byte lane holds one pair's words.
        __m128i pairs01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pairOffset[x]));
        pairs01 = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(pairs01), reinterpret_cast<const double*>(row + pairOffset[x + 1])));
        __m128i pairs23 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pairOffset[x + 2]));
        pairs23 = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(pairs23), reinterpret_cast<const double*>(row + pairOffset[x + 3])));
        const __m256i a = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(pairs01), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairWeights + 8 * x)));
        const __m256i b = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(pairs23), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairWeights + 8 * x + 16)));
        // Lane 0 sums pixels x and x + 2, lane 1 pixels x + 1 and x + 3.
        const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)), half), 8);
        const __m256i packed = _mm256_packus_epi16(sum, sum);
        const __m128i ordered = _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + 4 * x), ordered);
    }
    return x;
}

// Both blends below multiply bytes by byte weights in one instruction, which
// takes one operand unsigned and the other signed: the weights (1..255, the
// two of a blend summing to 256) go unsigned and the pixels signed, moved
// down by 128. Then w * (p - 128) + w' * (q - 128) = w * p + w' * q - 32768
// lies in [-32768, 32512], and adding 32768 + 128 gives back the exact
// unsigned sum plus the rounding half, ready for the shift by 8.
__attribute__((target("avx2"))) inline __m256i BlendBytePairsAvx2(__m256i weights, __m256i signedPixels)
{
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(32768 + 128));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(weights, signedPixels), bias), 8);
}

__attribute__((target("avx2"))) void BlendRowsAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t w, std::size_t bytes, std::uint8_t* out)
{
    // Byte pairs (a, b) against (256 - w, w); w is never 0 here.
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
    {
        const __m256i va = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), flip);
        const __m256i vb = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), flip);
        // Unpacking and packing both work within 16-byte lanes, so the bytes
        // come out in the order they went in.
        const __m256i low = BlendBytePairsAvx2(weights, _mm256_unpacklo_epi8(va, vb));
        const __m256i high = BlendBytePairsAvx2(weights, _mm256_unpackhi_epi8(va, vb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    BlendRowsPlain(a + i, b + i, w, bytes - i, out + i);
}

// Eight destination pixels from four 16-byte windows of the source row: per
// window a byte shuffle lays out the (left, right) byte pairs of two
// destination pixels, channel by channel, which are then blended as above.
// The tables are in the order the loop takes them (see StretchWindows).
__attribute__((target("avx2"))) int StretchWindowsAvx2(const std::uint8_t* row, const int* windowOffset, const std::uint8_t* shuffles, const std::uint8_t* weights, int blocks, std::uint8_t* into)
{
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    for (int k = 0; k < blocks; ++k)
    {
        const int* at = windowOffset + 4 * k;
        __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[0]))),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[1])), 1);
        __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[2]))),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[3])), 1);
        a = _mm256_xor_si256(_mm256_shuffle_epi8(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 64 * k))), flip);
        b = _mm256_xor_si256(_mm256_shuffle_epi8(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 64 * k + 32))), flip);
        a = BlendBytePairsAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 64 * k)), a);
        b = BlendBytePairsAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 64 * k + 32)), b);
        // Packing interleaves the lanes: a holds pixels 0-1 and 4-5, b 2-3 and 6-7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(into + 32 * k), _mm256_packus_epi16(a, b));
    }
    return 8 * blocks;
}

typedef int (*StretchPairsFunction)(const std::uint8_t*, const int*, const std::uint16_t*, int, int, std::uint8_t*);
typedef int (*StretchWindowsFunction)(const std::uint8_t*, const int*, const std::uint8_t*, const std::uint8_t*, int, std::uint8_t*);
#endif

// The row loops this processor runs, chosen once.
struct RowKernels
{
    BlendRowsFunction blendRows = &BlendRowsPlain;
    ShuffleWordsFunction shuffleWords = nullptr;
#if defined(__SSE2__)
    StretchPairsFunction stretchPairs = &StretchPairsSse2;
    StretchWindowsFunction stretchWindows = nullptr; // none without 32-byte vectors
#endif
};

bool gPlainKernelsOnly = false;

const RowKernels& Kernels()
{
    static const RowKernels s_Plain;
    if (gPlainKernelsOnly)
        return s_Plain;
    static const RowKernels kernels = [] {
        RowKernels chosen;
#if defined(__SSE2__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
        {
            chosen.blendRows = &BlendRowsAvx2;
            chosen.shuffleWords = &ShuffleWordsAvx2;
            chosen.stretchPairs = &StretchPairsAvx2;
            chosen.stretchWindows = &StretchWindowsAvx2;
        }
#endif
        return chosen;
    }();
    return kernels;
}

inline void Put(std::uint8_t* row, int x, std::uint32_t v)
{
    std::memcpy(row + 4 * x, &v, 4);
}

inline std::uint32_t Get(const std::uint8_t* row, int x)
{
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

void UnpackRow(const Layout& layout, const std::uint8_t* source, int width, std::uint8_t* out)
{
    if (layout.canonical)
    {
        std::memcpy(out, source, static_cast<std::size_t>(width) * 4);
        return;
    }
    const int bpp = layout.bytesPerPixel;
    if (layout.byteChannels)
    {
        // Absent channels read as 255.
        std::uint32_t fill = 0;
        int shifts[4];
        for (int c = 0; c < 4; ++c)
        {
            shifts[c] = layout.channels[c].shift;
            if (layout.channels[c].bits == 0)
                fill |= 0xFFu << (8 * c);
        }
        const std::uint32_t present[4] = {
            layout.channels[0].bits ? 0xFFu : 0u, layout.channels[1].bits ? 0xFFu : 0u,
            layout.channels[2].bits ? 0xFFu : 0u, layout.channels[3].bits ? 0xFFu : 0u,
        };
        if (bpp == 4)
        {
            for (int x = 0; x < width; ++x)
            {
                std::uint32_t p;
                std::memcpy(&p, source + 4 * x, 4);
                Put(out, x, fill | ((p >> shifts[0]) & present[0]) | (((p >> shifts[1]) & present[1]) << 8)
                    | (((p >> shifts[2]) & present[2]) << 16) | (((p >> shifts[3]) & present[3]) << 24));
            }
            return;
        }
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t p = LoadPixel(source + bpp * x, bpp);
            Put(out, x, fill | ((p >> shifts[0]) & present[0]) | (((p >> shifts[1]) & present[1]) << 8)
                | (((p >> shifts[2]) & present[2]) << 16) | (((p >> shifts[3]) & present[3]) << 24));
        }
        return;
    }
    for (int x = 0; x < width; ++x)
    {
        const std::uint32_t p = LoadPixel(source + bpp * x, bpp);
        std::uint32_t value = 0;
        for (int c = 0; c < 4; ++c)
        {
            const Channel& channel = layout.channels[c];
            std::uint32_t v;
            if (channel.bits == 0)
                v = 255;
            else
            {
                v = (p >> channel.shift) & ((1u << channel.bits) - 1);
                v = channel.bits < 8 ? layout.widen[c][v] : v >> (channel.bits - 8);
            }
            value |= v << (8 * c);
        }
        Put(out, x, value);
    }
}

// Canonical pixels into one row of the destination.
void PackRow(const Layout& layout, const std::uint8_t* in, int width, std::uint8_t* destination)
{
    if (layout.canonical)
    {
        std::memcpy(destination, in, static_cast<std::size_t>(width) * 4);
        return;
    }
    const int bpp = layout.bytesPerPixel;
    if (layout.byteChannels)
    {
        int shifts[4];
        std::uint32_t present[4];
        for (int c = 0; c < 4; ++c)
        {
            shifts[c] = layout.channels[c].shift;
            present[c] = layout.channels[c].bits ? 0xFFu : 0u;
        }
        if (bpp == 4)
        {
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t p = Get(in, x);
                const std::uint32_t v = ((p & present[0]) << shifts[0]) | (((p >> 8) & present[1]) << shifts[1])
                    | (((p >> 16) & present[2]) << shifts[2]) | (((p >> 24) & present[3]) << shifts[3]);
                std::memcpy(destination + 4 * x, &v, 4);
            }
            return;
        }
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t p = Get(in, x);
            const std::uint32_t v = ((p & present[0]) << shifts[0]) | (((p >> 8) & present[1]) << shifts[1])
                | (((p >> 16) & present[2]) << shifts[2]) | (((p >> 24) & present[3]) << shifts[3]);
            StorePixel(destination + bpp * x, bpp, v);
        }
        return;
    }
    for (int x = 0; x < width; ++x)
    {
        const std::uint32_t p = Get(in, x);
        std::uint32_t value = 0;
        for (int c = 0; c < 4; ++c)
        {
            const Channel& channel = layout.channels[c];
            if (channel.bits == 0)
                continue;
            std::uint32_t v = (p >> (8 * c)) & 0xFF;
            if (channel.bits <= 8)
                v >>= 8 - channel.bits;
            else
                v = (v * ((1u << channel.bits) - 1) + 127) / 255;
            value |= v << channel.shift;
        }
        StorePixel(destination + bpp * x, bpp, value);
    }
}

bool IsUsable(const Surface& s, int bytesPerPixel)
{
    if (s.data == nullptr || s.width <= 0 || s.height <= 0 || bytesPerPixel <= 0)
        return false;
    const long long rowBytes = static_cast<long long>(s.width) * bytesPerPixel;
    return s.rowBytes >= rowBytes || s.height == 1;
}

inline std::uint8_t* Row(const Surface& s, int y)
{
    return static_cast<std::uint8_t*>(s.data) + static_cast<std::ptrdiff_t>(y) * s.rowBytes;
}

// Where destination pixel i samples a source of n pixels when stretched over
// m: centres line up, positions are clamped to the edge pixels. Index of the
// left pixel and the weight (0..256) of the right one.
void BilinearTaps(int n, int m, std::vector<int>& index, std::vector<std::uint32_t>& weight)
{
    index.resize(m);
    weight.resize(m);
    for (int i = 0; i < m; ++i)
    {
        // In 1/256 of a source pixel: (i + 0.5) * n / m - 0.5.
        long long position = ((2LL * i + 1) * n * 256) / (2LL * m) - 128;
        if (position < 0)
            position = 0;
        int left = static_cast<int>(position >> 8);
        std::uint32_t w = static_cast<std::uint32_t>(position & 255);
        if (left >= n - 1)
        {
            left = n - 1;
            w = 0;
        }
        index[i] = left;
        weight[i] = w;
    }
}

bool BlitCopy(const Surface& destination, const Surface& source, const Layout& dl, const Layout& sl)
{
    const int width = std::min(destination.width, source.width);
    const int height = std::min(destination.height, source.height);
    if (destination.format == source.format)
    {
        for (int y = 0; y < height; ++y)
            std::memmove(Row(destination, y), Row(source, y), static_cast<std::size_t>(width) * sl.bytesPerPixel);
        return true;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    const bool words = sl.bytesPerPixel == 4 && dl.bytesPerPixel == 4 && sl.byteChannels && dl.byteChannels;
    const ShuffleWordsFunction shuffleWords = words ? Kernels().shuffleWords : nullptr;
    WordShuffle shuffle;
    if (shuffleWords)
        DescribeShuffle(sl, dl, shuffle);
    for (int y = 0; y < height; ++y)
    {
        if (words)
        {
            const int done = shuffleWords ? shuffleWords(shuffle, Row(source, y), width, Row(destination, y)) : 0;
            ConvertWords(sl, dl, Row(source, y) + 4 * done, width - done, Row(destination, y) + 4 * done);
        }
        else if (dl.canonical)
            UnpackRow(sl, Row(source, y), width, Row(destination, y));
        else if (sl.canonical)
            PackRow(dl, Row(source, y), width, Row(destination, y));
        else
        {
            UnpackRow(sl, Row(source, y), width, row.data());
            PackRow(dl, row.data(), width, Row(destination, y));
        }
    }
    return true;
}

bool BlitNearest(const Surface& destination, const Surface& source, const Layout& dl, const Layout& sl)
{
    std::vector<int> columns(destination.width);
    for (int x = 0; x < destination.width; ++x)
        columns[x] = static_cast<int>(((2LL * x + 1) * source.width) / (2LL * destination.width));
    const bool sameFormat = destination.format == source.format;
    const int bpp = sl.bytesPerPixel;
    std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(source.width) * 4);
    std::vector<std::uint8_t> sampled(static_cast<std::size_t>(destination.width) * 4);
    int unpackedRow = -1;
    for (int y = 0; y < destination.height; ++y)
    {
        const int sy = static_cast<int>(((2LL * y + 1) * source.height) / (2LL * destination.height));
        const std::uint8_t* sourceRow = Row(source, sy);
        std::uint8_t* destinationRow = Row(destination, y);
        if (sameFormat)
        {
            for (int x = 0; x < destination.width; ++x)
                std::memcpy(destinationRow + bpp * x, sourceRow + bpp * columns[x], bpp);
            continue;
        }
        if (sy != unpackedRow)
        {
            UnpackRow(sl, sourceRow, source.width, unpacked.data());
            unpackedRow = sy;
        }
        for (int x = 0; x < destination.width; ++x)
            Put(sampled.data(), x, Get(unpacked.data(), columns[x]));
        PackRow(dl, sampled.data(), destination.width, destinationRow);
    }
    return true;
}

bool BlitBilinear(const Surface& destination, const Surface& source, const Layout& dl, const Layout& sl)
{
    std::vector<int> xIndex, yIndex;
    std::vector<std::uint32_t> xWeight, yWeight;
    BilinearTaps(source.width, destination.width, xIndex, xWeight);
    BilinearTaps(source.height, destination.height, yIndex, yWeight);

    // Two source rows stretched horizontally, kept while the next destination
    // row samples the same source rows.
    const std::size_t stretchedBytes = static_cast<std::size_t>(destination.width) * 4;
    std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(source.width) * 4);
    std::vector<std::uint8_t> stretched[2] = { std::vector<std::uint8_t>(stretchedBytes), std::vector<std::uint8_t>(stretchedBytes) };
    int stretchedRow[2] = { -1, -1 };
    std::vector<std::uint8_t> out(stretchedBytes);

    // Per destination column: the byte offset of a pair of neighbouring
    // source pixels and their weights, each repeated for its four channels,
    // so that the row loop reads both pixels with one load and does 16-bit
    // arithmetic on two destination pixels at a time. A column on the last
    // source pixel (its right weight is 0) takes the pair ending there with
    // the weights turned round; a one-pixel-wide source has no pair.
    const bool pairs = source.width >= 2;
    std::vector<int> pairOffset(destination.width);
    std::vector<std::uint16_t> pairWeights(static_cast<std::size_t>(destination.width) * 8);
    for (int x = 0; x < destination.width; ++x)
    {
        const bool atEnd = xIndex[x] + 1 >= source.width;
        pairOffset[x] = (atEnd ? source.width - 2 : xIndex[x]) * 4;
        const std::uint16_t right = static_cast<std::uint16_t>(xWeight[x]);
        const std::uint16_t left = static_cast<std::uint16_t>(256 - xWeight[x]);
        for (int c = 0; c < 4; ++c)
        {
            pairWeights[8 * x + c] = atEnd ? right : left;
            pairWeights[8 * x + 4 + c] = atEnd ? left : right;
        }
    }
    const RowKernels& kernels = Kernels();
#if defined(__SSE2__)
    // With 32-byte vectors, whole blocks of eight destination pixels are
    // stretched from 16-byte windows of the source row (see
    // StretchWindowsAvx2) when every two neighbouring destination pixels
    // sample within four source pixels: any enlargement, and reductions down
    // to half. A column's pair is (left, right) with weights (256 - w, w),
    // or (left, left) with (128, 128) when w is 0, since 256 does not fit
    // a byte.
    const int windowBlocks = kernels.stretchWindows != nullptr && source.width >= 4 ? destination.width / 8 : 0;
    std::vector<int> windowOffset(static_cast<std::size_t>(windowBlocks) * 4);
    std::vector<std::uint8_t> windowShuffles(static_cast<std::size_t>(windowBlocks) * 64);
    std::vector<std::uint8_t> windowWeights(static_cast<std::size_t>(windowBlocks) * 64);
    bool windows = windowBlocks > 0;
    for (int slot = 0; windows && slot < windowBlocks * 4; ++slot)
    {
        // Within a block the slots take the pixel pairs 0-1, 4-5, 2-3, 6-7.
        static const int kPairOfSlot[4] = { 0, 2, 1, 3 };
        const int firstColumn = 8 * (slot / 4) + 2 * kPairOfSlot[slot % 4];
        const int start = std::min(xIndex[firstColumn], source.width - 4);
        windowOffset[slot] = 4 * start;
        for (int k = 0; k < 2; ++k)
        {
            const int column = firstColumn + k;
            const int left = xIndex[column] - start;
            const int w = static_cast<int>(xWeight[column]);
            const int right = w != 0 ? left + 1 : left;
            if (left < 0 || right > 3)
            {
                windows = false;
                break;
            }
            for (int c = 0; c < 4; ++c)
            {
                const std::size_t at = static_cast<std::size_t>(slot) * 16 + 8 * k + 2 * c;
                windowShuffles[at] = static_cast<std::uint8_t>(4 * left + c);
                windowShuffles[at + 1] = static_cast<std::uint8_t>(4 * right + c);
                windowWeights[at] = static_cast<std::uint8_t>(w != 0 ? 256 - w : 128);
                windowWeights[at + 1] = static_cast<std::uint8_t>(w != 0 ? w : 128);
            }
        }
    }
#endif
    auto stretchRow = [&](int sy, std::uint8_t* into) {
        const std::uint8_t* row = Row(source, sy);
        if (!sl.canonical)
        {
            UnpackRow(sl, row, source.width, unpacked.data());
            row = unpacked.data();
        }
        if (!pairs)
        {
            // Every column samples the one pixel.
            for (int x = 0; x < destination.width; ++x)
                std::memcpy(into + 4 * x, row, 4);
            return;
        }
        int x = 0;
#if defined(__SSE2__)
        if (windows)
            x = kernels.stretchWindows(row, windowOffset.data(), windowShuffles.data(), windowWeights.data(), windowBlocks, into);
        x = kernels.stretchPairs(row, pairOffset.data(), pairWeights.data(), x, destination.width, into);
#endif
        for (; x < destination.width; ++x)
        {
            const std::uint8_t* pair = row + pairOffset[x];
            const std::uint16_t* w = &pairWeights[8 * x];
            for (int c = 0; c < 4; ++c)
                into[4 * x + c] = static_cast<std::uint8_t>((pair[c] * w[c] + pair[4 + c] * w[4 + c] + 128) >> 8);
        }
    };

    for (int y = 0; y < destination.height; ++y)
    {
        const int top = yIndex[y];
        const int bottom = std::min(top + 1, source.height - 1);
        const std::uint32_t w = yWeight[y];
        // Reuse what is already stretched, in either slot.
        int slotTop = stretchedRow[0] == top ? 0 : (stretchedRow[1] == top ? 1 : -1);
        if (slotTop < 0)
        {
            slotTop = stretchedRow[0] == bottom ? 1 : 0;
            stretchRow(top, stretched[slotTop].data());
            stretchedRow[slotTop] = top;
        }
        const int slotBottom = 1 - slotTop;
        const std::uint8_t* a = stretched[slotTop].data();
        std::uint8_t* destinationRow = Row(destination, y);
        std::uint8_t* target = dl.canonical ? destinationRow : out.data();
        if (w == 0)
        {
            if (dl.canonical)
                std::memcpy(destinationRow, a, stretchedBytes);
            else
                PackRow(dl, a, destination.width, destinationRow);
            continue;
        }
        if (stretchedRow[slotBottom] != bottom)
        {
            stretchRow(bottom, stretched[slotBottom].data());
            stretchedRow[slotBottom] = bottom;
        }
        const std::uint8_t* b = stretched[slotBottom].data();
        kernels.blendRows(a, b, w, stretchedBytes, target);
        if (!dl.canonical)
            PackRow(dl, target, destination.width, destinationRow);
    }
    return true;
}
} // namespace

bool Blit(const Surface& destination, const Surface& source, BlitMode mode)
{
    const bool sameFormat = destination.format == source.format;
    const bool sameSize = destination.width == source.width && destination.height == source.height;
    if (mode != kBlitCopy && sameSize)
        mode = kBlitCopy;

    // Float formats: only an unchanged copy.
    if (destination.format.isFloat || source.format.isFloat)
    {
        if (!sameFormat || mode != kBlitCopy || destination.format.bitsPerPixel % 8 != 0)
            return false;
        const int bpp = destination.format.bitsPerPixel / 8;
        if (!IsUsable(destination, bpp) || !IsUsable(source, bpp))
            return false;
        const int width = std::min(destination.width, source.width);
        const int height = std::min(destination.height, source.height);
        for (int y = 0; y < height; ++y)
            std::memmove(Row(destination, y), Row(source, y), static_cast<std::size_t>(width) * bpp);
        return true;
    }

    static thread_local Layout sourceLayout;
    static thread_local Layout destinationLayout;
    if (!DescribeLayout(source.format, sourceLayout) || !DescribeLayout(destination.format, destinationLayout))
        return false;
    if (!IsUsable(destination, destinationLayout.bytesPerPixel) || !IsUsable(source, sourceLayout.bytesPerPixel))
        return false;

    switch (mode)
    {
    case kBlitStretchNearest:
        return BlitNearest(destination, source, destinationLayout, sourceLayout);
    case kBlitStretchBilinear:
        return BlitBilinear(destination, source, destinationLayout, sourceLayout);
    default:
        return BlitCopy(destination, source, destinationLayout, sourceLayout);
    }
}

bool FlipRows(const Surface& surface)
{
    if (surface.format.bitsPerPixel <= 0 || surface.format.bitsPerPixel % 8 != 0)
        return false;
    const int bpp = surface.format.bitsPerPixel / 8;
    if (!IsUsable(surface, bpp))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(surface.width) * bpp;
    std::vector<std::uint8_t> temporary(rowBytes);
    for (int top = 0, bottom = surface.height - 1; top < bottom; ++top, --bottom)
    {
        std::memcpy(temporary.data(), Row(surface, top), rowBytes);
        std::memcpy(Row(surface, top), Row(surface, bottom), rowBytes);
        std::memcpy(Row(surface, bottom), temporary.data(), rowBytes);
    }
    return true;
}
void SetPlainKernelsOnly(bool plainOnly)
{
    gPlainKernelsOnly = plainOnly;
}
} // namespace PixelBlitter
