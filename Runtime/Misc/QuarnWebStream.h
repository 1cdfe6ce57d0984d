#pragma once

// A web stream: a downloaded "QuarnWeb" container that carries several
// serialized files (levels and their assets) in one LZMA stream, with a header
// that says where in the decoded data each level's files are complete, so the
// first levels are usable before the download ends. The web request hands
// every downloaded byte to the stream; a decoder thread per stream decodes
// them into a sink (in memory, or into the disk cache for a cached request);
// the main thread counts, once per frame, the levels that are complete.
//
// Container header (integers unsigned 32-bit big-endian, strings NUL-ended):
// "QuarnWeb", stream version, player version, engine version, a size word,
// the header size (where the LZMA data starts), the levels needed before the
// stream is ready, the level count and per level two words (kept, and the
// decoded offset at which its files are complete); version 2 and above add
// the complete size.
//
// Threads: data is fed from the web request (main thread), decoded on the
// stream's own thread, and progress is read on the main thread. Reference
// counts and the list of live streams share one lock.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LinkedList.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CompressedFileStream;

class QuarnWebStream
{
public:
    enum
    {
        // Downloaded data waits for the decoder in chunks of this size.
        kChunkSize = 0x20000,
    };
    enum ParseResult
    {
        kParseComplete = 0,
        kParseNeedMoreData = 1,
        kParseNotAWebStream = 2,
    };

    struct LevelEntry
    {
        UInt32 first = 0; // kept, not interpreted
        UInt32 uncompressedEnd = 0;
    };
    struct Header
    {
        UInt32 streamVersion = 0;
        std::string playerVersion;
        std::string engineVersion;
        UInt32 sizeWord = 0;
        UInt32 headerSize = 0;
        UInt32 completeSize = 0; // version 2 and above
        UInt32 levelsNeeded = 0;
        std::vector<LevelEntry> levels;
        bool parsed = false;
    };

    // The header from [begin, end): kParseComplete (header filled and marked
    // parsed) once header size bytes are there, kParseNeedMoreData while a
    // field or the header size runs past end, kParseNotAWebStream for another
    // signature or fewer levels than needed.
    static ParseResult ParseHeader(Header& header, const UInt8* begin, const UInt8* end);

    // cacheName: the request's URL to decode into the disk cache, or null to
    // decode into memory. Starts the decoder thread. Reference count 0.
    QuarnWebStream(const char* cacheName, int cacheVersion);
    QuarnWebStream(const QuarnWebStream&) = delete;
    QuarnWebStream& operator=(const QuarnWebStream&) = delete;

    void Retain();
    // The last release destroys the stream (stopping its decoder).
    void Release();

    // Main thread: appends downloaded bytes; the last call says the download
    // is complete.
    void FeedDownloadedData(const UInt8* bytes, size_t count, bool downloadComplete);
    // Main thread, once per frame through UpdateAllWebStreams.
    void UpdateProgress();
    // Main thread: waits until the decoder has ended (the download complete
    // and decoded, or an error), then updates the progress.
    void WaitForDecoder();

    // A constant text, null while there is none. Any thread.
    const char* GetError() const { return m_Error.load(std::memory_order_acquire); }
    bool IsReady() const { return m_Ready; }
    int GetCompletedLevels() const { return m_CompletedLevels; }
    bool IsDecodingComplete() const { return m_DecodingComplete.load(std::memory_order_acquire); }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    // Compressed bytes the decoder took, the container's header excluded.
    int GetConsumedBytes() const { return m_Consumed.load(std::memory_order_acquire); }
    // Valid once the decoder has parsed it.
    const Header& GetHeader() const { return m_Header; }
    CompressedFileStream& GetSink() { return *m_Sink; }
    Thread& GetDecoderThread() { return m_DecoderThread; }
    // Whether complete levels register their files with the persistent
    // manager (off: the player's web requests only download).
    void SetRegisterFiles(bool registerFiles) { m_RegisterFiles = registerFiles; }

    // The live streams (tests).
    static int GetLiveStreamCount();

private:
    struct Chunk
    {
        UInt8* buffer = nullptr;
        std::atomic<int> filled { 0 };
        ListNode<Chunk> node { this };
    };

    ~QuarnWebStream();
    static void* DecoderThread(void* stream);
    void Decode();
    // The header from a chunk; false (with the error and abort set) unless complete.
    bool ParseHeaderOrFail(const UInt8* begin, const UInt8* end);
    void SetError(const char* error);
    void Unlink();

    int m_CompletedLevels = 0;
    int m_ReferenceCount = 0;
    std::atomic<int> m_Consumed { 0 };
    bool m_RegisterFiles = false;
    bool m_Ready = false;
    std::atomic<bool> m_HeaderParsed { false };
    std::atomic<bool> m_Abort { false };
    std::atomic<bool> m_DownloadComplete { false };
    std::atomic<bool> m_DecodingComplete { false };
    std::atomic<const char*> m_Error { nullptr };
    Header m_Header;
    Thread m_DecoderThread;
    ListNode<QuarnWebStream> m_LiveNode { this };
    std::unique_ptr<CompressedFileStream> m_Sink;
    List<Chunk> m_Chunks;
    Mutex m_ChunkMutex;
    // Signalled when a chunk fills up, the download completes or the stream
    // goes: an idle decoder waits on it (at most its polling interval).
    Semaphore m_DataArrived;
};

// Main thread, once per frame: the progress of every live stream.
void UpdateAllWebStreams();

// The pool of spare chunk buffers (at most 4 are kept). Any thread.
UInt8* AllocateWebStreamChunk();
void FreeWebStreamChunk(UInt8* buffer);
