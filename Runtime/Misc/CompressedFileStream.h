#pragma once

// The decoding side of a web stream: the LZMA data after the container's
// header, in the stand-alone layout (5 property bytes, an 8-byte little-endian
// uncompressed size, the compressed bytes), decoded in steps of at most
// kOutputBufferSize bytes into a sink. The decoded data begins with a
// directory of the files it holds (count, then name, offset and size of each,
// big-endian). The memory sink keeps the data in 102400-byte blocks, the
// layout that persistent files read from memory; the disk-cache sink
// (CompressedFileStreamDiskCache.h) writes the files into a cache folder.
//
// Threads: the decoder thread feeds and stores; the main thread reads the
// decoded count, the error and (memory sink) rebuilds and reads the directory.

#include "Runtime/Serialize/SerializeTypes.h"

#include <lzma.h>

#include <atomic>
#include <limits>
#include <map>
#include <string>

class CompressedFileStream
{
public:
    enum
    {
        kOutputBufferSize = 0x40000,
        // The LZMA header this sink parses itself.
        kLZMAHeaderSize = 13,
    };

    // Where a contained file lies in the decoded data: [start, end). data is
    // the memory sink's block table, null for the disk-cache sink.
    struct FileEntry
    {
        UInt32 end = 0;
        UInt8** data = nullptr;
        UInt32 start = 0;
    };
    typedef std::map<std::string, FileEntry> Directory;

    CompressedFileStream();
    virtual ~CompressedFileStream();
    CompressedFileStream(const CompressedFileStream&) = delete;
    CompressedFileStream& operator=(const CompressedFileStream&) = delete;

    // Takes the count bytes just decoded into the output buffer; the decoded
    // count still excludes them during the call.
    virtual void StoreDecompressed(int count) = 0;
    // Records a directory entry.
    virtual void AddFile(const std::string& name, UInt32 start, UInt32 end) = 0;
    // Once, when every declared byte is decoded: frees the decoder and its buffer.
    virtual void FinishedDecompression();
    virtual bool IsDiskCache() const = 0;
    // The largest uncompressed size this sink takes from a header; a larger
    // one fails the stream with "Invalid Quarn Web File (Declared size too large).".
    virtual int GetMaxUncompressedSize() const { return std::numeric_limits<SInt32>::max(); }

    // The compressed bytes that follow the container's header, in order and in
    // pieces of any size. Ignored after an error and past the declared size.
    void Feed(const UInt8* bytes, int count);
    // (Re)builds the directory from the start of the decoded data; false, with
    // "Invalid Quarn Web File (Can't read Directory).", when it runs out of
    // bytes or names a file outside the declared size.
    bool ReadDirectory(const UInt8* bytes, int length);

    // A constant text, null while there is none. Any thread.
    const char* GetError() const { return m_Error.load(std::memory_order_acquire); }
    void SetError(const char* error) { m_Error.store(error, std::memory_order_release); }
    // Bytes decoded so far, and the declared total (0 before the properties).
    int GetDecodedBytes() const { return m_Decoded.load(std::memory_order_acquire); }
    int GetUncompressedSize() const { return m_UncompressedSize; }
    bool IsDecodingStarted() const { return m_DecodingStarted; }
    const Directory& GetDirectory() const { return m_Directory; }

protected:
    // The 13-byte header: allocates the decoder and the output buffer.
    // Consumes it from bytes and count; false once an error is set.
    bool DecodeProperties(const UInt8*& bytes, int& count);
    void Decompress(const UInt8* bytes, int count);
    void FreeDecoder();

    const UInt8* GetOutputBuffer() const { return m_OutputBuffer; }

    Directory m_Directory;

private:
    bool m_DecodingStarted = false;
    lzma_stream m_Lzma = LZMA_STREAM_INIT;
    int m_UncompressedSize = 0;
    std::atomic<int> m_Decoded { 0 };
    UInt8* m_OutputBuffer = nullptr;
    std::atomic<const char*> m_Error { nullptr };
    // Bytes of the LZMA header seen so far, when it arrives in pieces.
    UInt8 m_Header[kLZMAHeaderSize] = {};
    int m_HeaderBytes = 0;
};

// The decoded data in memory, in blocks of kBlockSize bytes (byte n in block
// n / kBlockSize at n % kBlockSize). A file enters the directory only once it
// is completely decoded.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    enum
    {
        kBlockSize = 102400,
        // Everything decoded stays in memory until the stream is released.
        kMaxMemorySize = 512 << 20,
    };

    CompressedFileStreamMemory() = default;
    ~CompressedFileStreamMemory() override;

    void StoreDecompressed(int count) override;
    void AddFile(const std::string& name, UInt32 start, UInt32 end) override;
    bool IsDiskCache() const override { return false; }
    int GetMaxUncompressedSize() const override { return kMaxMemorySize; }

    // Main thread: the directory from the first block, within the decoded
    // bytes. True at once while nothing is decoded.
    bool ReadDirectoryFromMemory();
    // The block table (null before the first decoded byte). The blocks that
    // hold decoded bytes exist.
    UInt8** GetBlocks() const { return m_Blocks; }

private:
    UInt8** m_Blocks = nullptr;
    int m_BlockCount = 0;
};
