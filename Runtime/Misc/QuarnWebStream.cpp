/*
 * Moves a download through two threads until its levels can be used. FeedDownloadedData copies
 * bytes into fixed-size chunks at the back of m_Chunks; Decode takes them from the front, parses
 * the container header out of the first one and feeds the rest to m_Sink. UpdateProgress compares
 * the sink's decoded byte count with the level ends in m_Header and moves m_CompletedLevels and
 * m_Ready forward. m_ChunkMutex guards the chunk list, while fill counts, flags and the error
 * pointer cross threads as atomics. Once an error is stored, UpdateProgress counts no further.
 */
#include "Runtime/Misc/QuarnWebStream.h"

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const kSignature = "QuarnWeb";
const char* const kWebStreamHeaderError = "Invalid Quarn Web File (Can't parse header).";
const char* const kLengthError = "Bad file length.";
// How long an idle decoder waits before it looks for data again, unless
// the arrival of data wakes it sooner.
const double kWebStreamIdleSleep = 0.05;
// Bounds the memory the pool holds on to: 4 buffers of 0x20000 bytes are 524288 bytes.
const size_t kSpareChunks = 4;

// Guards the list of live streams and every stream's reference count.
Mutex& WebStreamLock()
{
    // Release and UpdateAllWebStreams reach Unlink while holding this lock, and Unlink takes it
    // again, so Mutex has to be recursive.
    static Mutex lock;
    return lock;
}

List<QuarnWebStream>& LiveStreams()
{
    static List<QuarnWebStream>* streams = new List<QuarnWebStream>();
    return *streams;
}

Mutex& ChunkPoolLock()
{
    static Mutex lock;
    return lock;
}

std::vector<UInt8*>& ChunkPool()
{
    static std::vector<UInt8*>* pool = new std::vector<UInt8*>();
    return *pool;
}

// Reads big-endian words and NUL-ended strings from a byte range; every read
// says whether the range held it.
struct HeaderReader
{
    const UInt8* p;
    const UInt8* end;

    bool Word(UInt32& out)
    {
        if (end - p < 4)
            return false;
        out = (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
        p += 4;
        return true;
    }
    bool String(std::string& out)
    {
        // The search stops at end, so an unterminated string reads as incomplete. An empty string
        // is valid and moves p by one byte, past its NUL.
        const UInt8* nul = static_cast<const UInt8*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (!nul)
            return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
        p = nul + 1;
        return true;
    }
};
} // namespace

QuarnWebStream::ParseResult QuarnWebStream::ParseHeader(Header& header, const UInt8* begin, const UInt8* end)
{
    if (!begin || end < begin)
        return kParseNeedMoreData;
    // The signature is known, so a download that begins otherwise is told
    // apart at its first bytes instead of being scanned for a NUL each time.
    const size_t signatureBytes = std::strlen(kSignature) + 1;
    const size_t available = static_cast<size_t>(end - begin);
    // Only the bytes at hand are compared: a lone "Qua" matches and gives kParseNeedMoreData
    // below, while "HTT" is rejected at once. The full signature is 9 bytes, NUL included.
    if (std::memcmp(begin, kSignature, std::min(available, signatureBytes)) != 0)
        return kParseNotAWebStream;
    if (available < signatureBytes)
        return kParseNeedMoreData;

    HeaderReader in { begin + signatureBytes, end };
    // Filled aside and moved out at the end, so the caller's header stays untouched unless the
    // result is kParseComplete.
    Header parsed;
    UInt32 levelCount = 0;
    if (!in.Word(parsed.streamVersion) || !in.String(parsed.playerVersion) || !in.String(parsed.engineVersion) ||
        !in.Word(parsed.sizeWord) || !in.Word(parsed.headerSize) || !in.Word(parsed.levelsNeeded) || !in.Word(levelCount))
        return kParseNeedMoreData;
    if (levelCount < parsed.levelsNeeded)
        return kParseNotAWebStream;
    // Checked before anything is allocated for the entries: a hostile count
    // only ever asks for more data.
    if (static_cast<UInt64>(end - in.p) < static_cast<UInt64>(levelCount) * 8)
        return kParseNeedMoreData;
    parsed.levels.resize(levelCount);
    // The size check above covers two words per level, so these reads cannot fail and their
    // results are ignored.
    for (LevelEntry& level : parsed.levels)
    {
        in.Word(level.first);
        in.Word(level.uncompressedEnd);
    }
    if (parsed.streamVersion >= 2 && !in.Word(parsed.completeSize))
        return kParseNeedMoreData;
    // headerSize counts from begin, signature included. Passing this test is what lets Decode skip
    // that many bytes without running past its chunk.
    if (available < parsed.headerSize)
        return kParseNeedMoreData;
    parsed.parsed = true;
    header = std::move(parsed);
    return kParseComplete;
}

QuarnWebStream::QuarnWebStream(const char* cacheName, int cacheVersion)
{
    if (cacheName)
        m_Sink = std::make_unique<CompressedFileStreamDiskCache>(cacheName, cacheVersion);
    else
        m_Sink = std::make_unique<CompressedFileStreamMemory>();
    // Decode uses m_Sink right away, so the sink must exist before the thread starts.
    m_DecoderThread.Run(&QuarnWebStream::DecoderThread, this);
    Mutex::AutoLock lock(WebStreamLock());
    LiveStreams().push_back(m_LiveNode);
}

QuarnWebStream::~QuarnWebStream()
{
    // Abort is set before the signal, so a woken decoder sees it and leaves its loop. The sink and
    // the chunks may go only after WaitForExit, because Decode works on both.
    m_Abort.store(true, std::memory_order_release);
    m_DataArrived.Signal();
    m_DecoderThread.WaitForExit();
    m_Sink.reset();
    Mutex::AutoLock chunks(m_ChunkMutex);
    while (!m_Chunks.empty())
    {
        Chunk* chunk = m_Chunks.front().GetData();
        chunk->node.RemoveFromList();
        FreeWebStreamChunk(chunk->buffer);
        delete chunk;
    }
    Unlink();
}

void QuarnWebStream::Retain()
{
    Mutex::AutoLock lock(WebStreamLock());
    ++m_ReferenceCount;
}

void QuarnWebStream::Release()
{
    // The lock is static, so it outlives the object deleted under it. The destructor waits for the
    // decoder with this lock held; code on the decoder thread must never take it.
    Mutex::AutoLock lock(WebStreamLock());
    if (--m_ReferenceCount <= 0)
        delete this;
}

void QuarnWebStream::Unlink()
{
    // Can run twice for one stream, when its last level completes and again from the destructor,
    // so removing an already unlinked node has to be harmless.
    Mutex::AutoLock lock(WebStreamLock());
    m_LiveNode.RemoveFromList();
}

void QuarnWebStream::SetError(const char* error)
{
    // Only the pointer is stored, so the text must outlive the stream. A later error replaces an
    // earlier one.
    m_Error.store(error, std::memory_order_release);
}

void QuarnWebStream::FeedDownloadedData(const UInt8* bytes, size_t count, bool downloadComplete)
{
    while (count > 0)
    {
        Chunk* chunk = nullptr;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (m_Chunks.empty() || m_Chunks.back()->filled.load(std::memory_order_relaxed) == kChunkSize)
            {
                chunk = new Chunk();
                chunk->buffer = AllocateWebStreamChunk();
                m_Chunks.push_back(chunk->node);
            }
            else
                chunk = m_Chunks.back().GetData();
        }
        // Only the feeding thread writes past the fill count, and the decoder
        // reads only up to it; the count rises once the bytes are there.
        const int filled = chunk->filled.load(std::memory_order_relaxed);
        // With 131000 bytes filled and 200 to add, 72 go into this chunk and the other 128 start a
        // new one.
        const size_t n = std::min(count, static_cast<size_t>(kChunkSize - filled));
        std::memcpy(chunk->buffer + filled, bytes, n);
        chunk->filled.store(filled + static_cast<int>(n), std::memory_order_release);
        // Tests the local count, since the decoder may take and delete a chunk as soon as it reads
        // as full. A partly filled chunk sends no signal because the decoder would leave it
        // waiting anyway.
        if (filled + static_cast<int>(n) == kChunkSize)
            m_DataArrived.Signal();
        bytes += n;
        count -= n;
    }
    if (downloadComplete)
    {
        m_DownloadComplete.store(true, std::memory_order_release);
        m_DataArrived.Signal();
    }
}

bool QuarnWebStream::ParseHeaderOrFail(const UInt8* begin, const UInt8* end)
{
    // Decode passes a chunk that is full or the last one, so kParseNeedMoreData is a failure here
    // too: the whole header has to fit in the first chunk.
    if (ParseHeader(m_Header, begin, end) == kParseComplete)
    {
        m_HeaderParsed.store(true, std::memory_order_release);
        return true;
    }
    SetError(kWebStreamHeaderError);
    m_Abort.store(true, std::memory_order_release);
    return false;
}

void* QuarnWebStream::DecoderThread(void* stream)
{
    static_cast<QuarnWebStream*>(stream)->Decode();
    return nullptr;
}

void QuarnWebStream::Decode()
{
    CompressedFileStream& sink = *m_Sink;
    while (!m_Abort.load(std::memory_order_acquire))
    {
        // Read before the list is inspected. Read afterwards, it could turn true just after the
        // list looked empty, and the loop would end with the last chunks still waiting.
        const bool complete = m_DownloadComplete.load(std::memory_order_acquire);
        Chunk* chunk = nullptr;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (!m_Chunks.empty())
                chunk = m_Chunks.front().GetData();
        }
        if (!chunk)
        {
            if (!complete)
            {
                m_DataArrived.WaitForSignal(kWebStreamIdleSleep);
                continue;
            }
            // Everything fed has been taken. A download that never started decoding or stopped
            // short of the announced size ends as an error.
            if (sink.IsDecodingStarted() && sink.GetDecodedBytes() == sink.GetUncompressedSize())
            {
                sink.FinishedDecompression();
                if (const char* error = sink.GetError())
                    SetError(error);
            }
            else if (!GetError())
                SetError(sink.GetError() ? sink.GetError() : kLengthError);
            break;
        }
        const int filled = chunk->filled.load(std::memory_order_acquire);
        if (filled < kChunkSize && !complete)
        {
            m_DataArrived.WaitForSignal(kWebStreamIdleSleep);
            continue;
        }
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            chunk->node.RemoveFromList();
        }
        const UInt8* data = chunk->buffer;
        int count = filled;
        bool usable = true;
        // Relaxed is enough, as this thread is the one that sets the flag.
        if (!m_HeaderParsed.load(std::memory_order_relaxed))
        {
            usable = ParseHeaderOrFail(data, data + count);
            if (usable)
            {
                data += m_Header.headerSize;
                count -= static_cast<int>(m_Header.headerSize);
            }
        }
        if (usable)
            sink.Feed(data, count);
        FreeWebStreamChunk(chunk->buffer);
        delete chunk;
        if (!usable)
            break;
        if (const char* error = sink.GetError())
        {
            SetError(error);
            break;
        }
        m_Consumed.fetch_add(count, std::memory_order_acq_rel);
    }
    // Set after success, error and abort alike, so it says only that the decoder has stopped.
    m_DecodingComplete.store(true, std::memory_order_release);
}

void QuarnWebStream::UpdateProgress()
{
    if (GetError() || !m_HeaderParsed.load(std::memory_order_acquire))
        return;
    const std::vector<LevelEntry>& levels = m_Header.levels;
    if (m_CompletedLevels >= static_cast<int>(levels.size()))
        return;
    const UInt32 decoded = static_cast<UInt32>(m_Sink->GetDecodedBytes());
    int completed = m_CompletedLevels;
    // Levels count only as an unbroken run from the first. With ends 1000, 5000 and 9000 and 5000
    // bytes decoded, two are complete.
    while (completed < static_cast<int>(levels.size()) && levels[completed].uncompressedEnd <= decoded)
        ++completed;
    if (completed == m_CompletedLevels)
        return;

    if (!m_Sink->IsDiskCache())
    {
        CompressedFileStreamMemory& memory = static_cast<CompressedFileStreamMemory&>(*m_Sink);
        // Must succeed before the new levels count; on failure m_CompletedLevels keeps its old
        // value.
        if (!memory.ReadDirectoryFromMemory())
        {
            SetError(memory.GetError());
            return;
        }
        if (m_RegisterFiles)
        {
            PersistentManager& persistent = GetPersistentManager();
            // The directory may still list files registered for earlier levels, so names already
            // loaded are skipped below.
            persistent.Lock();
            for (const auto& [name, entry] : memory.GetDirectory())
                if (!persistent.IsStreamLoaded(name))
                    persistent.LoadStreamFromMemory(name, entry.data, static_cast<int>(entry.start), static_cast<int>(entry.end));
            persistent.Unlock();
        }
        m_CompletedLevels = completed;
    }
    else if (IsDecodingComplete())
        m_CompletedLevels = completed;

    m_Ready = m_CompletedLevels >= static_cast<int>(m_Header.levelsNeeded);
    if (m_CompletedLevels >= static_cast<int>(levels.size()))
        Unlink();
}

void QuarnWebStream::WaitForDecoder()
{
    // The decoder ends only on a complete download, an error or an abort. Feeding happens on the
    // calling thread, so waiting before the last feed would block for good.
    m_DecoderThread.WaitForExit();
    UpdateProgress();
}

int QuarnWebStream::GetLiveStreamCount()
{
    Mutex::AutoLock lock(WebStreamLock());
    return static_cast<int>(LiveStreams().size());
}

void UpdateAllWebStreams()
{
    Mutex::AutoLock lock(WebStreamLock());
    List<QuarnWebStream>& streams = LiveStreams();
    for (List<QuarnWebStream>::iterator i = streams.begin(); i != streams.end();)
    {
        // Step first: a stream whose levels are all complete leaves the list.
        QuarnWebStream& stream = **i++;
        stream.UpdateProgress();
    }
}

UInt8* AllocateWebStreamChunk()
{
    {
        Mutex::AutoLock lock(ChunkPoolLock());
        std::vector<UInt8*>& pool = ChunkPool();
        if (!pool.empty())
        {
            // A reused buffer still holds old bytes; the chunk's fill count says which ones are
            // valid.
            UInt8* buffer = pool.back();
            pool.pop_back();
            return buffer;
        }
    }
    return new UInt8[QuarnWebStream::kChunkSize];
}

void FreeWebStreamChunk(UInt8* buffer)
{
    // Accepts only buffers from AllocateWebStreamChunk, since a pooled one is handed out again as
    // kChunkSize bytes and a surplus one ends in delete[].
    if (!buffer)
        return;
    {
        Mutex::AutoLock lock(ChunkPoolLock());
        std::vector<UInt8*>& pool = ChunkPool();
        if (pool.size() < kSpareChunks)
        {
            pool.push_back(buffer);
            return;
        }
    }
    delete[] buffer;
}
