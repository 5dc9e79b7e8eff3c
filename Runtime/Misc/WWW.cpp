/*
 * Implements the platform-independent part of a download: spotting a streamed bundle header in the
 * partial data and feeding the new bytes to a QuarnWebStream, estimating the time remaining, and
 * making a coroutine wait that the delayed-call manager polls. StartBundleStream decides once per
 * download whether the bytes form a stream; each later call forwards only the bytes not yet fed. A
 * wait record holds a reference to its download from scheduling until FreeWWWWait releases it.
 */
#include "Runtime/Misc/WWW.h"

#include <algorithm>

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Threads/Thread.h"

WWW::WWW(bool cached, int version) : m_Cached(cached), m_Version(version), m_ThreadPriority(kNormalPriority) {}

WWW::~WWW()
{
    // This drops the download's own reference to the stream, taken when the stream was created.
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    // A stream that does not exist yet picks up the stored priority when StartBundleStream creates
    // it.
    if (m_WebStream != nullptr)
        m_WebStream->SetThreadPriority(priority);
}

void WWW::StartBundleStream(bool finished)
{
    if (!m_StreamDecided)
    {
        WebStreamHeader header;
        LockPartialData();
        const uint8_t* data = GetPartialData();
        // Having no data yet counts as needing more, so the decision waits for a later chunk.
        const int result = data ? ParseWebStreamHeader(header, data, data + GetPartialSize()) : kWebStreamHeaderNeedMore;
        UnlockPartialData();
        if (result == kWebStreamHeaderComplete)
        {
            m_WebStream = new QuarnWebStream(m_Cached ? GetUrl() : nullptr, m_Version);
            m_WebStream->SetThreadPriority(m_ThreadPriority);
            m_WebStream->Retain();
            m_StreamDecided = true;
        }
        else if (result == kWebStreamHeaderInvalid || finished)
            m_StreamDecided = true;  // plain data (also a transfer that ended inside a header)
    }
    if (m_WebStream == nullptr)
        return;
    LockPartialData();
    const size_t size = GetPartialSize();
    // The final call feeds even when no new bytes came, so the stream learns that the transfer
    // finished. For example, with 4096 bytes already fed and 6144 available, bytes 4096 to 6143
    // are sent.
    if (size > m_FedBytes || finished)
        m_WebStream->Feed(GetPartialData() + m_FedBytes, size - m_FedBytes, finished);
    m_FedBytes = size;
    UnlockPartialData();
}

int WWW::GetStreamTotalSize() const
{
    if (m_WebStream != nullptr && m_WebStream->IsHeaderParsed())
        return static_cast<int>(m_WebStream->GetCompleteSize());
    return 0;
}

float WWW::EstimateTimeRemaining(uint64_t received, uint64_t total, double startTime)
{
    // Elapsed time is floored at 0.1 s so an early call does not divide by nearly zero. For
    // example, 500 of 2000 bytes after 2 s gives 250 bytes/s and 6 s remaining.
    const double elapsed = std::max(0.1, GetTimeSinceStartup() - startTime);
    const float rate = static_cast<float>(static_cast<double>(received) / elapsed);
    // When more bytes arrived than the total, the remainder is 0 instead of wrapping around.
    const uint64_t remaining = total > received ? total - received : 0;
    return rate > 0 ? static_cast<float>(remaining) / rate : 0.0f;
}

WWW* CreateWWW(const char* url, const void* postData, int postLength, const WWW::HeaderFields& headers, bool cached,
               int version)
{
    return CreatePlatformWWW(url, postData, postLength, headers, cached, version);
}

namespace
{
struct WWWWaitRecord
{
    WWW* download;
    WWWResumeCallback* resume;
    Object* object;
    void* userData;
    WWWCleanupCallback* cleanup;
};

void PollWWWWait(Object* object, void* userData);

int IsThisRecord(void* callUserData, void* record)
{
    return callUserData == record;
}

void PollWWWWait(Object* object, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    // A wait without a download resumes on its first poll.
    if (record->download != nullptr && !record->download->IsDone())
        return;
    record->resume(object, record->userData);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelDelayedCall(PPtr<Object>(object), &PollWWWWait, &IsThisRecord, record);
}

void FreeWWWWait(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->download != nullptr)
        record->download->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    delete record;
}
} // namespace

void WaitForAsyncOperation(WWW* download, WWWResumeCallback* resume, Object* object, void* userData,
                           WWWCleanupCallback* cleanup)
{
    WWWWaitRecord* record = new WWWWaitRecord{download, resume, object, userData, cleanup};
    // The reference is taken before scheduling, so the release in FreeWWWWait balances it even
    // when no manager exists.
    if (download != nullptr)
        download->Retain();
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
    {
        // Without a manager, resume never runs, but the reference is still released and the
        // cleanup still called.
        FreeWWWWait(record);
        return;
    }
    calls->ScheduleDelayedCall(&PollWWWWait, PPtr<Object>(object), 0.0f, record, -1.0f, &FreeWWWWait,
                               DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
}
