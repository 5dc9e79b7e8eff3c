#pragma once
// The platform download: one transfer through the host's URL connection, the body collected in a
// growing buffer. Every connection callback and every call arrives on the main thread.
#include <memory>
#include <string>

#include "Runtime/Misc/RefCounter.h"
#include "Runtime/Misc/WWW.h"

class HostURLConnection;

class iPhoneWWW : public WWW
{
public:
    // Largest body a download keeps; a bigger one ends with "WWW: out of memory".
    static constexpr uint64_t kMaxBodySize = 0x7FFFFFFFu - 1;
    // How far beyond the bytes received an announced size may reserve the buffer at once.
    static constexpr uint64_t kMaxAnnouncedReserve = 64u << 20;

    iPhoneWWW(const char* url, const void* postData, int postLength, const HeaderFields& headers, bool cached,
              int version);

    int Retain() override;
    int Release() override;
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    size_t GetSize() override;
    size_t GetPartialSize() override;
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    bool IsDownloadingDone() override;
    void WaitForWebStream() override;
    int GetType() override { return 1; }
    virtual uint64_t GetEstimatedDownloadSize();

    // The body buffer's capacity (tests watch how it grows).
    uint64_t GetAllocatedSize() const;
    int GetRetainCount() const { return m_Counter.GetCount(); }

    // Splits "scheme://user:password@host/..." into the URL without the credentials and the
    // credentials; an '@' after the host (in the path or query) is not a credential separator.
    static std::string StripCredentials(const std::string& url, std::string& user, std::string& password);

    struct ConnectionDelegate;

private:
    ~iPhoneWWW() override;

    std::shared_ptr<ConnectionDelegate> m_Delegate;
    std::shared_ptr<HostURLConnection> m_Connection;
    std::string m_Url;
    RefCounter m_Counter;
};
