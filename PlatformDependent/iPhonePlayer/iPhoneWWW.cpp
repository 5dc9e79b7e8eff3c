#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

#include "Kits/Host/HostURLConnection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Utilities/LogAssert.h"

struct iPhoneWWW::ConnectionDelegate
{
    bool finished = false;
    bool uploadFinished = false;
    bool aborted = false;
    uint8_t* data = nullptr;
    std::string error;
    bool hasError = false;
    double eta = INFINITY;
    uint64_t estimatedSize = 0;
    uint64_t allocSize = 2;
    uint64_t size = 0;
    double startTime = 0;
    iPhoneWWW* www = nullptr;
    HostURLConnection* connection = nullptr;

    ~ConnectionDelegate() { std::free(data); }

    void Fail(const std::string& text)
    {
        error = text;
        hasError = true;
        finished = true;
        // The stream learns that nothing more comes, so it ends instead of waiting forever.
        if (www != nullptr)
            www->StartBundleStream(true);
    }

    void Received(const uint8_t* bytes, size_t length)
    {
        if (www == nullptr)
        {
            connection->Cancel();
            return;
        }
        if (size + length > allocSize)
        {
            if (size + length > kMaxBodySize)
            {
                OutOfMemory();
                return;
            }
            // The announced size is taken at its word only within reach of what has arrived: a
            // server announcing gigabytes gets the ordinary growth instead of a reservation.
            const uint64_t estimated = www->GetEstimatedDownloadSize();
            uint64_t capacity = estimated >= allocSize + length && estimated - size <= kMaxAnnouncedReserve
                                    ? estimated
                                    : length + static_cast<uint64_t>(static_cast<double>(allocSize) * 1.5);
            capacity = std::max(std::min(capacity, kMaxBodySize), size + length);
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, capacity));
            if (grown == nullptr)
            {
                OutOfMemory();
                return;
            }
            data = grown;
            allocSize = capacity;
        }
        std::memcpy(data + size, bytes, length);
        size += length;
        eta = WWW::EstimateTimeRemaining(size, estimatedSize, startTime);
        www->StartBundleStream(false);
        if (aborted)
            connection->Cancel();
    }

    void OutOfMemory()
    {
        LogMessage("WWW: out of memory", 0, "PlatformDependent/iPhonePlayer/iPhoneWWW", 118, kLogModeError);
        connection->Cancel();
        Fail("WWW: out of memory");
    }
};

std::string iPhoneWWW::StripCredentials(const std::string& url, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
    const size_t at = url.rfind('@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (at == std::string::npos || at < hostStart)
        return url;
    const std::string userInfo = url.substr(hostStart, at - hostStart);
    const size_t colon = userInfo.find(':');
    user = userInfo.substr(0, std::min<size_t>(colon, 255));
    if (colon != std::string::npos)
        password = userInfo.substr(colon + 1, 255);
    return url.substr(0, hostStart) + url.substr(at + 1);
}

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, int postLength, const HeaderFields& headers, bool cached,
                     int version)
    : WWW(cached, version), m_Delegate(std::make_shared<ConnectionDelegate>())
{
    ConnectionDelegate& delegate = *m_Delegate;
    delegate.www = this;
    delegate.data = static_cast<uint8_t*>(std::calloc(2, 1));
    delegate.startTime = GetTimeSinceStartup();

    HostURLRequest request;
    m_Url = StripCredentials(url ? url : "", request.user, request.password);
    request.url = m_Url;
    if (postData != nullptr && postLength > 0)
    {
        request.hasBody = true;
        request.body.assign(static_cast<const uint8_t*>(postData), static_cast<const uint8_t*>(postData) + postLength);
        request.headers.emplace_back("Content-Length", std::to_string(postLength));
        // Fields come in name order; one named like an earlier field replaces its value.
        for (const auto& field : headers)
        {
            auto same = std::find_if(request.headers.begin(), request.headers.end(), [&](const auto& earlier) {
                return strcasecmp(earlier.first.c_str(), field.first.c_str()) == 0;
            });
            if (same != request.headers.end())
                same->second = field.second;
            else
                request.headers.push_back(field);
        }
    }

    std::shared_ptr<ConnectionDelegate> shared = m_Delegate;
    HostURLCallbacks callbacks;
    callbacks.response = [shared](const HostURLResponse& response) {
        if (response.contentLength > 0)
            shared->estimatedSize = static_cast<uint64_t>(response.contentLength);
        shared->uploadFinished = true;
        if (shared->www != nullptr)
            shared->www->m_ResponseHeaders = response.headers;
    };
    callbacks.data = [shared](const uint8_t* bytes, size_t length) { shared->Received(bytes, length); };
    callbacks.finished = [shared] {
        shared->finished = true;
        if (shared->www != nullptr)
            shared->www->StartBundleStream(true);
    };
    callbacks.failed = [shared](const std::string& error) { shared->Fail(error); };
    m_Connection = HostURLConnection::Start(request, std::move(callbacks));
    delegate.connection = m_Connection.get();
}

iPhoneWWW::~iPhoneWWW()
{
    m_Delegate->www = nullptr;
    m_Connection->Cancel();
}

int iPhoneWWW::Retain()
{
    return m_Counter.Retain();
}

int iPhoneWWW::Release()
{
    const int remaining = m_Counter.GetCount() - 1;
    if (m_Counter.Release())
    {
        delete this;
        return 0;
    }
    return remaining;
}

const uint8_t* iPhoneWWW::GetData()
{
    return m_Delegate->data;
}

const uint8_t* iPhoneWWW::GetPartialData()
{
    return m_Delegate->data;
}

size_t iPhoneWWW::GetSize()
{
    return m_Delegate->size;
}

size_t iPhoneWWW::GetPartialSize()
{
    return m_Delegate->size;
}

double iPhoneWWW::GetETA()
{
    return m_Delegate->finished ? 0.0 : m_Delegate->eta;
}

void iPhoneWWW::Cancel()
{
    if (!m_Delegate->finished)
        m_Delegate->aborted = true;
}

bool iPhoneWWW::IsDone()
{
    if (QuarnWebStream* stream = GetWebStream())
        return stream->IsStreamingReady() || stream->GetError() != nullptr ||
               (m_Delegate->finished && m_Delegate->hasError);
    return m_Delegate->finished;
}

float iPhoneWWW::GetProgress()
{
    const ConnectionDelegate& delegate = *m_Delegate;
    return delegate.estimatedSize > 0 ? static_cast<float>(delegate.size) / static_cast<float>(delegate.estimatedSize)
                                      : 0.0f;
}

float iPhoneWWW::GetUploadProgress()
{
    return m_Delegate->uploadFinished ? 1.0f : 0.0f;
}

const char* iPhoneWWW::GetError()
{
    if (m_Delegate->hasError)
        return m_Delegate->error.c_str();
    if (QuarnWebStream* stream = GetWebStream())
        return stream->GetError();
    return nullptr;
}

bool iPhoneWWW::IsDownloadingDone()
{
    return m_Delegate->finished;
}

void iPhoneWWW::WaitForWebStream()
{
    QuarnWebStream* stream = GetWebStream();
    if (stream == nullptr)
        return;
    // The transfer is pumped by this thread: waiting without pumping would never end.
    while (!m_Delegate->finished && m_Connection->IsActive())
    {
        HostURLPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_Delegate->finished)
        stream->WaitForCompletion();
}

uint64_t iPhoneWWW::GetEstimatedDownloadSize()
{
    return m_Delegate->estimatedSize != 0 ? m_Delegate->estimatedSize : static_cast<uint64_t>(std::max(0, GetStreamTotalSize()));
}

uint64_t iPhoneWWW::GetAllocatedSize() const
{
    return m_Delegate->allocSize;
}

WWW* CreatePlatformWWW(const char* url, const void* postData, int postLength, const WWW::HeaderFields& headers,
                       bool cached, int version)
{
    return new iPhoneWWW(url, postData, postLength, headers, cached, version);
}
