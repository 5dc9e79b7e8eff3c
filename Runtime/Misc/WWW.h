#pragma once
// A download a script starts and polls: one HTTP transfer of a URL, optionally a POST with header
// fields. The platform class does the transfer; this base recognises a streamed bundle in the bytes
// as they arrive and feeds them to its decompressor, estimates the time remaining and lets a
// coroutine wait for the download. Reference-counted; main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class AudioClip;
class Object;
class QuarnWebStream;

class WWW
{
public:
    typedef std::map<std::string, std::string> HeaderFields;

    WWW(bool cached, int version);
    virtual ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    virtual int Retain() = 0;
    // The download deletes itself when this brings its count to 0.
    virtual int Release() = 0;

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    // Complete for its user: the transfer ended, or its streamed bundle is ready to use.
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when there is none.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders() { return m_ResponseHeaders; }
    // The transfer itself has ended.
    virtual bool IsDownloadingDone() = 0;
    virtual void WaitForWebStream() = 0;
    virtual int GetSecurityPolicy() { return 1; }
    // 1 plain download, 2 cached download whose data only the asset bundle may read.
    virtual int GetType() = 0;
    QuarnWebStream* GetWebStream() const { return m_WebStream; }
    void SetThreadPriority(int priority);
    int GetThreadPriority() const { return m_ThreadPriority; }

    // Called by the platform after each chunk (finished false) and once at the end (finished true).
    void StartBundleStream(bool finished);
    // The complete size announced by a streamed bundle's header, 0 when there is none.
    int GetStreamTotalSize() const;

    static float EstimateTimeRemaining(uint64_t received, uint64_t total, double startTime);

    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }

protected:
    std::string m_ResponseHeaders;

private:
    QuarnWebStream* m_WebStream = nullptr;
    bool m_StreamDecided = false;
    size_t m_FedBytes = 0;
    AudioClip* m_AudioClip = nullptr;
    bool m_Cached;
    int m_Version;
    int m_ThreadPriority;
};

// Creates the platform download; its reference count is 0 until the caller retains it.
// postLength < 0: no body (a GET).
WWW* CreateWWW(const char* url, const void* postData, int postLength, const WWW::HeaderFields& headers, bool cached,
               int version);
WWW* CreatePlatformWWW(const char* url, const void* postData, int postLength, const WWW::HeaderFields& headers,
                       bool cached, int version);

// Makes a coroutine wait for a download: resume(object, userData) runs in the first pass after the
// scripts' update, from the next frame on, in which the download is done; cleanup(userData) when
// the wait ends or its object dies. The wait holds a reference to the download.
typedef void WWWResumeCallback(Object* object, void* userData);
typedef void WWWCleanupCallback(void* userData);
void WaitForAsyncOperation(WWW* download, WWWResumeCallback* resume, Object* object, void* userData,
                           WWWCleanupCallback* cleanup);
