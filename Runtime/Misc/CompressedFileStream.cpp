#include "Runtime/Misc/CompressedFileStream.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
const char* const kPropertiesError = "Invalid Quarn Web File (Couldn't Decode Properties).";
const char* const kDecompressionError = "Invalid Quarn Web File (Decompression Failure).";
const char* const kDirectoryError = "Invalid Quarn Web File (Can't read Directory).";
const char* const kBlockError = "Could not allocate decompress buffer block.";
const char* const kDictionaryError = "Invalid Quarn Web File (Dictionary too large).";
const char* const kSizeError = "Invalid Quarn Web File (Declared size too large).";

// The largest dictionary any LZMA preset writes; a header asking for more is
// not one our tools made, and the decoder would allocate it up front.
const UInt32 kMaxDictionarySize = 64u << 20;

UInt32 ReadBigEndian32(const UInt8* p)
{
    return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}
} // namespace

CompressedFileStream::CompressedFileStream() = default;

CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
}

void CompressedFileStream::FreeDecoder()
{
    lzma_end(&m_Lzma);
    m_Lzma = LZMA_STREAM_INIT;
    std::free(m_OutputBuffer);
    m_OutputBuffer = nullptr;
    m_DecodingStarted = false;
}

void CompressedFileStream::FinishedDecompression()
{
    FreeDecoder();
}

bool CompressedFileStream::DecodeProperties(const UInt8*& bytes, int& count)
{
    // The header may come in pieces (a container header that ends just
    // before a chunk boundary leaves only a few bytes of it in that chunk).
    const int take = std::min(count, kLZMAHeaderSize - m_HeaderBytes);
    std::memcpy(m_Header + m_HeaderBytes, bytes, take);
    m_HeaderBytes += take;
    bytes += take;
    count -= take;
    if (m_HeaderBytes < kLZMAHeaderSize)
        return false;

    // The size is 64-bit: all ones means "unknown", which a stream read into
    // fixed 32-bit positions cannot take, and neither can 2^31 or more.
    UInt64 size = 0;
    for (int i = 12; i >= 5; --i)
        size = (size << 8) | m_Header[i];
    lzma_filter filters[2] = { { LZMA_FILTER_LZMA1EXT, nullptr }, { LZMA_VLI_UNKNOWN, nullptr } };
    if (size > static_cast<UInt64>(std::numeric_limits<SInt32>::max()) ||
        lzma_properties_decode(&filters[0], nullptr, m_Header, 5) != LZMA_OK)
    {
        SetError(kPropertiesError);
        return false;
    }
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > kMaxDictionarySize)
    {
        ConsolePrintf("Web stream asks for a %u-byte LZMA dictionary; at most %u is accepted\n", options->dict_size, kMaxDictionarySize);
        std::free(options);
        SetError(kDictionaryError);
        return false;
    }
    if (size > static_cast<UInt64>(GetMaxUncompressedSize()))
    {
        ConsolePrintf("Web stream declares %llu uncompressed bytes; at most %d fit this stream\n", static_cast<unsigned long long>(size),
                      GetMaxUncompressedSize());
        std::free(options);
        SetError(kSizeError);
        return false;
    }
    // No match reaches further back than the data's start, so a dictionary
    // larger than the declared data is memory the decoder never uses.
    options->dict_size = std::min<UInt64>(options->dict_size, std::max<UInt64>(size, LZMA_DICT_SIZE_MIN));
    // The declared size ends the data; an end marker right there is accepted too.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = static_cast<uint32_t>(size);
    options->ext_size_high = 0;
    const lzma_ret initialised = lzma_raw_decoder(&m_Lzma, filters);
    std::free(options);
    if (initialised != LZMA_OK)
    {
        SetError(kPropertiesError);
        return false;
    }
    m_OutputBuffer = static_cast<UInt8*>(std::malloc(kOutputBufferSize));
    if (!m_OutputBuffer)
    {
        lzma_end(&m_Lzma);
        m_Lzma = LZMA_STREAM_INIT;
        return false;
    }
    m_UncompressedSize = static_cast<int>(size);
    m_DecodingStarted = true;
    return true;
}

void CompressedFileStream::Feed(const UInt8* bytes, int count)
{
    if (GetError() || count <= 0)
        return;
    if (!m_DecodingStarted && !DecodeProperties(bytes, count))
        return;
    Decompress(bytes, count);
}

void CompressedFileStream::Decompress(const UInt8* bytes, int count)
{
    while (count > 0 && !GetError())
    {
        const int remaining = m_UncompressedSize - GetDecodedBytes();
        // Whatever follows the declared size is not data: dropped, so the
        // decoder never waits on it.
        if (remaining <= 0)
            return;
        m_Lzma.next_in = bytes;
        m_Lzma.avail_in = static_cast<size_t>(count);
        m_Lzma.next_out = m_OutputBuffer;
        m_Lzma.avail_out = static_cast<size_t>(std::min<int>(remaining, kOutputBufferSize));
        const lzma_ret result = lzma_code(&m_Lzma, LZMA_RUN);
        if (result != LZMA_OK && result != LZMA_STREAM_END)
        {
            SetError(kDecompressionError);
            return;
        }
        const int consumed = count - static_cast<int>(m_Lzma.avail_in);
        const int produced = static_cast<int>(m_Lzma.next_out - m_OutputBuffer);
        bytes += consumed;
        count -= consumed;
        if (produced > 0)
        {
            StoreDecompressed(produced);
            m_Decoded.store(GetDecodedBytes() + produced, std::memory_order_release);
        }
        // The stream ended (or its end marker came) before the declared size:
        // what remains cannot be decoded.
        if (result == LZMA_STREAM_END && GetDecodedBytes() < m_UncompressedSize)
        {
            SetError(kDecompressionError);
            return;
        }
        if (consumed == 0 && produced == 0)
            return;
    }
}

bool CompressedFileStream::ReadDirectory(const UInt8* bytes, int length)
{
    m_Directory.clear();
    const UInt8* p = bytes;
    const UInt8* end = bytes + std::max(length, 0);
    auto fail = [this] {
        m_Directory.clear();
        SetError(kDirectoryError);
        return false;
    };
    if (end - p < 4)
        return fail();
    UInt32 files = ReadBigEndian32(p);
    p += 4;
    for (; files > 0; --files)
    {
        const UInt8* nul = static_cast<const UInt8*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!nul || end - (nul + 1) < 8)
            return fail();
        const std::string name(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
        const UInt64 offset = ReadBigEndian32(nul + 1);
        const UInt64 size = ReadBigEndian32(nul + 5);
        p = nul + 9;
        // A file past the declared data would be read from blocks that do not exist.
        if (offset + size > static_cast<UInt64>(m_UncompressedSize))
            return fail();
        AddFile(name, static_cast<UInt32>(offset), static_cast<UInt32>(offset + size));
    }
    return true;
}

// ---- Memory ----

CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    for (int i = 0; i < m_BlockCount; ++i)
        std::free(m_Blocks[i]);
    std::free(m_Blocks);
}

void CompressedFileStreamMemory::StoreDecompressed(int count)
{
    if (!m_Blocks)
    {
        m_BlockCount = GetUncompressedSize() / kBlockSize + 1;
        m_Blocks = static_cast<UInt8**>(std::calloc(static_cast<size_t>(m_BlockCount), sizeof(UInt8*)));
        if (!m_Blocks)
        {
            ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n", GetUncompressedSize());
            m_BlockCount = 0;
            SetError(kBlockError);
            return;
        }
    }
    const UInt8* source = GetOutputBuffer();
    int position = GetDecodedBytes();
    while (count > 0)
    {
        const int block = position / kBlockSize;
        const int offset = position % kBlockSize;
        if (block >= m_BlockCount)
            return;
        // Blocks are made as the data reaches them, so a large declared size
        // costs nothing until it arrives.
        if (!m_Blocks[block] && !(m_Blocks[block] = static_cast<UInt8*>(std::malloc(kBlockSize))))
        {
            ConsolePrintf("Could not allocate small decompress buffer block (size %d)\n", static_cast<int>(kBlockSize));
            SetError(kBlockError);
            return;
        }
        const int n = std::min(count, kBlockSize - offset);
        std::memcpy(m_Blocks[block] + offset, source, static_cast<size_t>(n));
        source += n;
        position += n;
        count -= n;
    }
}

void CompressedFileStreamMemory::AddFile(const std::string& name, UInt32 start, UInt32 end)
{
    if (end > static_cast<UInt32>(GetDecodedBytes()))
        return;
    FileEntry& entry = m_Directory[name];
    entry.start = start;
    entry.end = end;
    entry.data = m_Blocks;
}

bool CompressedFileStreamMemory::ReadDirectoryFromMemory()
{
    const int decoded = GetDecodedBytes();
    if (decoded <= 0 || !m_Blocks || !m_Blocks[0])
        return true;
    return ReadDirectory(m_Blocks[0], std::min<int>(decoded, kBlockSize));
}
