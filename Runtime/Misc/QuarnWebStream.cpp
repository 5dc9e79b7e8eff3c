/*
 * Receives a streamed bundle in pieces on the main thread and unpacks it on a worker thread. Feed
 * copies bytes into fixed-size chunks taken from a small shared pool and queues them under
 * m_ChunkMutex. Decompress takes chunks from the front of that queue, parses the header from the
 * first chunk, skips the header bytes and passes the rest to the compressed stream. Update, run by
 * UpdateAll for every listed loader, turns the decompressed byte count into a count of completed
 * levels and unlists the loader once all levels are done. Errors are recorded once, and both
 * threads read them through atomics.
 */
#include "Runtime/Misc/QuarnWebStream.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"

namespace
{
const char* const kBadLength = "Bad file length.";
const char* const kHeaderError = "Invalid Quarn Web File (Can't parse header).";
const double kIdleSleep = 0.05;
// At most this many freed chunk buffers are kept for reuse; any beyond that are freed.
const size_t kMaxPooledChunks = 4;
// Level records beyond this cannot come from a real bundle and would only cost memory.
const uint32_t kMaxLevelCount = 65536;

typedef List<ListNode<QuarnWebStream>> LoaderList;

// Recursive: an update that finishes a loader unlinks it while the frame's pass holds the lock.
Mutex& LoaderMutex()
{
    static Mutex mutex;
    return mutex;
}

LoaderList& Loaders()
{
    static LoaderList list;
    return list;
}

// Recycles chunk buffers across loaders. Take returns a spare buffer or allocates kChunkSize
// bytes, and that allocation can return null. Give keeps up to kMaxPooledChunks buffers and frees
// the rest. Only the spare array is guarded; malloc and free run outside the lock.
struct ChunkPool
{
    Mutex mutex;
    uint8_t* spare[kMaxPooledChunks] = {};
    size_t count = 0;

    uint8_t* Take()
    {
        {
            Mutex::AutoLock lock(mutex);
            if (count > 0)
                return spare[--count];
        }
        return static_cast<uint8_t*>(std::malloc(QuarnWebStream::kChunkSize));
    }
    void Give(uint8_t* buffer)
    {
        if (buffer == nullptr)
            return;
        {
            Mutex::AutoLock lock(mutex);
            if (count < kMaxPooledChunks)
            {
                spare[count++] = buffer;
                return;
            }
        }
        std::free(buffer);
    }
};

ChunkPool& Pool()
{
    static ChunkPool pool;
    return pool;
}
} // namespace

// Reads the fields in order. It returns NeedMore when the bytes end early and Invalid when the
// magic is wrong or the level count is impossible. The count is checked before the whole header
// has to be present. For example, with 3 levels after a 40-byte fixed part in format 2, 40 + 3*8 +
// 4 = 68 bytes must fit within headerSize, or the header is rejected without waiting for more.
int ParseWebStreamHeader(WebStreamHeader& header, const uint8_t* begin, const uint8_t* end)
{
    WebStreamReader reader{begin, end};
    std::string magic;
    if (!reader.ReadText(magic))
        return kWebStreamHeaderNeedMore;
    if (magic != "QuarnWeb")
        return kWebStreamHeaderInvalid;
    if (!reader.ReadInteger(header.formatVersion) || !reader.ReadText(header.firstVersion) ||
        !reader.ReadText(header.secondVersion) || !reader.ReadInteger(header.carried) ||
        !reader.ReadInteger(header.headerSize))
        return kWebStreamHeaderNeedMore;
    uint32_t levelCount = 0;
    if (!reader.ReadInteger(header.levelsBeforeStreaming) || !reader.ReadInteger(levelCount))
    {
        // Only more bytes can complete these, unless the header claims to be complete already.
        return static_cast<size_t>(end - begin) >= header.headerSize ? kWebStreamHeaderInvalid : kWebStreamHeaderNeedMore;
    }
    const size_t fixedPart = static_cast<size_t>(reader.at - begin);
    // Every record must fit inside the header: a count that cannot is corrupt, not incomplete.
    if (levelCount < header.levelsBeforeStreaming || levelCount > kMaxLevelCount ||
        fixedPart + size_t(levelCount) * 8 + (header.formatVersion >= 2 ? 4 : 0) > header.headerSize)
        return kWebStreamHeaderInvalid;
    // Level records and the complete size are read only once all headerSize bytes are present. The
    // check above already showed that they fit inside that size.
    if (static_cast<size_t>(end - begin) < header.headerSize)
        return kWebStreamHeaderNeedMore;
    header.levels.resize(levelCount);
    for (auto& level : header.levels)
        if (!reader.ReadInteger(level.first) || !reader.ReadInteger(level.second))
            return kWebStreamHeaderNeedMore;
    // Format 1 headers carry no complete size, so it stays 0 for them.
    header.completeSize = 0;
    if (header.formatVersion >= 2 && !reader.ReadInteger(header.completeSize))
        return kWebStreamHeaderNeedMore;
    header.parsed = true;
    return kWebStreamHeaderComplete;
}

// The loader joins the shared list before its thread starts, so UpdateAll sees it from the start.
// The reference count begins at 0, so a single Release without a prior Retain destroys the loader.
QuarnWebStream::QuarnWebStream(const char* cacheUrl, int version)
{
    if (cacheUrl != nullptr)
        m_Stream = new CompressedFileStreamDiskCache(cacheUrl, version);
    else
        m_Stream = new CompressedFileStreamMemory();
    {
        Mutex::AutoLock lock(LoaderMutex());
        Loaders().push_back(m_Node);
    }
    m_Thread.Run(&QuarnWebStream::DecompressThread, this);
}

// The thread is aborted, woken and joined before the stream is deleted or the chunks are returned,
// because the thread reads both. Queued chunks that were never read go back to the pool.
QuarnWebStream::~QuarnWebStream()
{
    m_Abort.store(true, std::memory_order_release);
    WakeThread();
    m_Thread.WaitForExit(false);
    delete m_Stream;
    for (Chunk& chunk : m_Chunks)
        Pool().Give(chunk.bytes);
    m_Chunks.clear();
    Mutex::AutoLock lock(LoaderMutex());
    m_Node.RemoveFromList();
}

void QuarnWebStream::Retain()
{
    Mutex::AutoLock lock(LoaderMutex());
    m_RefCount++;
}

// Runs under the recursive loader mutex, which the destructor takes again when it unlinks the
// node.
void QuarnWebStream::Release()
{
    Mutex::AutoLock lock(LoaderMutex());
    if (--m_RefCount <= 0)
        delete this;
}

// The first error wins. The exchange succeeds only while no error is set, so later messages are
// dropped.
void QuarnWebStream::SetError(const char* error)
{
    const char* none = nullptr;
    m_Error.compare_exchange_strong(none, error, std::memory_order_acq_rel);
}

// Tops up the last queued chunk first, then starts new ones. With 100000 bytes in the back chunk
// and 50000 arriving, 31072 bytes fill that chunk and 18928 start a fresh one. A chunk is out of
// the deque while it is being written, so the thread cannot take it mid-copy.
void QuarnWebStream::Feed(const uint8_t* bytes, size_t length, bool downloadComplete)
{
    while (length > 0)
    {
        Chunk chunk;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (!m_Chunks.empty() && m_Chunks.back().length < kChunkSize)
            {
                chunk = m_Chunks.back();
                m_Chunks.pop_back();
            }
        }
        if (chunk.bytes == nullptr)
            chunk.bytes = Pool().Take();
        // A failed allocation stops the loader, because the thread sees m_Abort and exits its
        // loop.
        if (chunk.bytes == nullptr)
        {
            SetError("Invalid Quarn Web File (Out of memory).");
            m_Abort.store(true, std::memory_order_release);
            return;
        }
        const size_t count = std::min(length, kChunkSize - chunk.length);
        std::memcpy(chunk.bytes + chunk.length, bytes, count);
        chunk.length += count;
        bytes += count;
        length -= count;
        Mutex::AutoLock lock(m_ChunkMutex);
        m_Chunks.push_back(chunk);
    }
    // Completion is flagged only after the last bytes are queued, so a thread that sees the flag
    // also sees every chunk.
    if (downloadComplete)
        m_DownloadComplete.store(true, std::memory_order_release);
    WakeThread();
}

void QuarnWebStream::WakeThread()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_WakeRequested = true;
    }
    m_Wake.notify_one();
}

// Sleeps until WakeThread is called or kIdleSleep seconds pass, whichever comes first, then clears
// the request.
void QuarnWebStream::WaitForWork()
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_Wake.wait_for(lock, std::chrono::duration<double>(kIdleSleep), [this] { return m_WakeRequested; });
    m_WakeRequested = false;
}

void* QuarnWebStream::DecompressThread(void* self)
{
    static_cast<QuarnWebStream*>(self)->Decompress();
    return nullptr;
}

// Loops until aborted. While the download runs it takes only full chunks. Once the download is
// complete it also drains partial chunks, and an empty queue then ends the thread.
void QuarnWebStream::Decompress()
{
    size_t headerSkip = 0;
    while (!m_Abort.load(std::memory_order_acquire))
    {
        const bool complete = m_DownloadComplete.load(std::memory_order_acquire);
        Chunk chunk;
        bool wait = false;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (m_Chunks.empty())
                wait = !complete;
            else if (!complete && m_Chunks.front().length < kChunkSize)
                wait = true;  // only full chunks while the download runs: the decoder gets large pieces
            else
            {
                chunk = m_Chunks.front();
                m_Chunks.pop_front();
            }
        }
        if (wait)
        {
            WaitForWork();
            continue;
        }
        // A null chunk means the download is complete and the queue is drained. Success requires a
        // ready decoder that produced exactly the total size with no error, and then Finish runs.
        // Otherwise the error is chosen in this order: the stream's own error, then the length
        // error if the header was read, then the header error.
        if (chunk.bytes == nullptr)
        {
            // Everything has arrived and been consumed.
            if (m_Stream->IsDecoderReady() && m_Stream->GetDecompressed() == m_Stream->GetTotalSize() &&
                m_Stream->GetError() == nullptr)
            {
                m_Stream->Finish();
                if (m_Stream->GetError() != nullptr)
                    SetError(m_Stream->GetError());
            }
            else if (m_Stream->GetError() != nullptr)
                SetError(m_Stream->GetError());
            else if (m_HeaderParsed.load(std::memory_order_relaxed))
                SetError(kBadLength);
            else
                SetError(kHeaderError);
            m_DecompressionFinished.store(true, std::memory_order_release);
            return;
        }

        const uint8_t* bytes = chunk.bytes;
        size_t length = chunk.length;
        // The whole header must be inside the first chunk. If it is not, a header error is set and
        // the loader aborts.
        if (!m_HeaderParsed.load(std::memory_order_relaxed))
        {
            if (ParseWebStreamHeader(m_Header, bytes, bytes + length) != kWebStreamHeaderComplete)
            {
                SetError(kHeaderError);
                m_Abort.store(true, std::memory_order_release);
                length = 0;
            }
            else
            {
                headerSkip = m_Header.headerSize;
                m_HeaderParsed.store(true, std::memory_order_release);
            }
        }
        // Removes the header bytes from what the decoder receives. With a 68-byte header in a full
        // first chunk, the decoder gets 131072 - 68 = 131004 bytes.
        const size_t skipped = std::min(headerSkip, length);
        headerSkip -= skipped;
        bytes += skipped;
        length -= skipped;
        if (length > 0)
        {
            m_Stream->Feed(bytes, length, &m_Abort);
            if (m_Stream->GetError() != nullptr)
            {
                SetError(m_Stream->GetError());
                Pool().Give(chunk.bytes);
                return;
            }
        }
        // Counts the whole chunk, header bytes included.
        m_BytesFed += static_cast<int>(chunk.length);
        Pool().Give(chunk.bytes);
    }
}

// Counts the levels whose end offset lies within the decompressed bytes. With ends at 1000 and
// 5000 and 3000 bytes decompressed, one level is complete. A memory stream reparses its directory
// and advances to that count. A disk cache stream completes every level together, and only after
// the thread has finished. A header with no levels is ready at once.
void QuarnWebStream::Update()
{
    if (GetError() != nullptr || !IsHeaderParsed())
        return;
    const int levelCount = static_cast<int>(m_Header.levels.size());
    if (levelCount == 0)
    {
        m_StreamingReady.store(true, std::memory_order_release);
        Mutex::AutoLock lock(LoaderMutex());
        m_Node.RemoveFromList();
        return;
    }
    if (m_CompletedLevels >= levelCount)
        return;
    const uint32_t decompressed = m_Stream->GetDecompressed();
    int level = m_CompletedLevels;
    while (level < levelCount && m_Header.levels[level].second <= decompressed)
        level++;
    if (level == m_CompletedLevels)
        return;

    if (!m_Stream->IsDiskCache())
    {
        if (!static_cast<CompressedFileStreamMemory*>(m_Stream)->ParseDirectoryFromBlocks())
        {
            SetError(m_Stream->GetError());
            return;
        }
        m_CompletedLevels = level;
    }
    else if (IsDecompressionFinished())
        m_CompletedLevels = levelCount;

    if (m_CompletedLevels >= static_cast<int>(m_Header.levelsBeforeStreaming))
        m_StreamingReady.store(true, std::memory_order_release);
    if (m_CompletedLevels >= levelCount)
    {
        Mutex::AutoLock lock(LoaderMutex());
        m_Node.RemoveFromList();
    }
}

// The thread exits only on abort, on error, or after draining a complete download, so this call
// blocks until one of those happens.
void QuarnWebStream::WaitForCompletion()
{
    m_Thread.WaitForExit(false);
    Update();
}

// Holds the recursive loader mutex for the whole pass, including any Update that unlinks its own
// loader.
void QuarnWebStream::UpdateAll()
{
    Mutex::AutoLock lock(LoaderMutex());
    SafeListIterator<ListNode<QuarnWebStream>> it(Loaders());
    while (it.Next())
        (*it)->Update();
}

int QuarnWebStream::GetListedCount()
{
    Mutex::AutoLock lock(LoaderMutex());
    int count = 0;
    for (auto it = Loaders().begin(); it != Loaders().end(); ++it)
        count++;
    return count;
}

void UpdateQuarnWebStreams()
{
    QuarnWebStream::UpdateAll();
}
