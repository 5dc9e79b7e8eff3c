#pragma once
// Streamed bundles: a file beginning "QuarnWeb" whose LZMA-packed data holds several files one after
// another. While the download arrives a thread of the loader decompresses it, and the per-frame
// update records which levels are complete, so the first ones are usable before the rest is in.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class CompressedFileStream;

struct WebStreamHeader
{
    uint32_t formatVersion = 0;
    std::string firstVersion;
    std::string secondVersion;
    uint32_t carried = 0;
    uint32_t headerSize = 0;
    uint32_t completeSize = 0;
    uint32_t levelsBeforeStreaming = 0;
    std::vector<std::pair<uint32_t, uint32_t>> levels;  // (carried, end in the decompressed data)
    bool parsed = false;
};

enum WebStreamHeaderResult
{
    kWebStreamHeaderComplete = 0,
    kWebStreamHeaderNeedMore = 1,
    kWebStreamHeaderInvalid = 2,
};

// Sizes beyond this are refused: nothing this player streams comes near it.
const uint32_t kMaxWebStreamSize = 0x7FFFFFFFu;

int ParseWebStreamHeader(WebStreamHeader& header, const uint8_t* begin, const uint8_t* end);

class QuarnWebStream
{
public:
    static constexpr size_t kChunkSize = 131072;

    // With a cache URL the packed files go into the bundle cache, otherwise they stay in memory.
    // Starts the decompression thread and lists the loader for the per-frame update.
    QuarnWebStream(const char* cacheUrl, int version);

    void Retain();
    // The last release destroys the loader.
    void Release();

    // Main thread: queues bytes for the decompression thread.
    void Feed(const uint8_t* bytes, size_t length, bool downloadComplete);
    // Main thread, once per frame, for every listed loader.
    void Update();
    // Blocks until the decompression thread has ended (the download must be complete or the
    // stream failed), then updates once.
    void WaitForCompletion();

    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    bool IsStreamingReady() const { return m_StreamingReady.load(std::memory_order_acquire); }
    const char* GetError() const { return m_Error.load(std::memory_order_acquire); }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    uint32_t GetCompleteSize() const { return IsHeaderParsed() ? m_Header.completeSize : 0; }
    int GetCompletedLevels() const { return m_CompletedLevels; }
    bool IsDecompressionFinished() const { return m_DecompressionFinished.load(std::memory_order_acquire); }
    CompressedFileStream& GetStream() { return *m_Stream; }

    static void UpdateAll();
    // Loaders still listed (tests).
    static int GetListedCount();

private:
    ~QuarnWebStream();
    static void* DecompressThread(void* self);
    void Decompress();
    void SetError(const char* error);

    struct Chunk
    {
        size_t length = 0;
        uint8_t* bytes = nullptr;
    };

    int m_CompletedLevels = 0;
    int m_RefCount = 0;
    bool m_RegisterFiles = false;
    std::atomic<bool> m_StreamingReady{false};
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Abort{false};
    std::atomic<bool> m_DownloadComplete{false};
    std::atomic<bool> m_DecompressionFinished{false};
    std::atomic<const char*> m_Error{nullptr};
    WebStreamHeader m_Header;
    Thread m_Thread;
    ListNode<QuarnWebStream> m_Node{this};
    CompressedFileStream* m_Stream = nullptr;
    std::deque<Chunk> m_Chunks;
    Mutex m_ChunkMutex;
    // Wakes the idle thread when bytes arrive, instead of letting it sleep out its poll interval.
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    bool m_WakeRequested = false;
    void WakeThread();
    void WaitForWork();
    int m_BytesFed = 0;
};

void UpdateQuarnWebStreams();
