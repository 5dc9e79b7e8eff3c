#pragma once
// Collects every log message, from any thread, while it is alive. Only one capture is active at a
// time: the newest one takes the callback, and destroying it removes the callback.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Utilities/LogAssert.h"

namespace TestSupport
{
class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        LogType type;
    };

    LogCapture()
    {
        Active() = this;
        SetLogCallback(&LogCapture::Callback, true);
    }
    ~LogCapture()
    {
        SetLogCallback(nullptr, false);
        Active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> messages;
        for (const Entry& e : m_Entries)
            messages.push_back(e.message);
        return messages;
    }
    // The messages logged as errors, failed assertions or exceptions.
    std::vector<std::string> ErrorMessages() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> messages;
        for (const Entry& e : m_Entries)
            if (e.type == LogType_Error || e.type == LogType_Assert || e.type == LogType_Exception)
                messages.push_back(e.message);
        return messages;
    }
    // How many messages contain `fragment`.
    int Count(const std::string& fragment) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const Entry& e : m_Entries)
            count += e.message.find(fragment) != std::string::npos;
        return count;
    }
    // The same count under the name some test folders still use.
    int CountContaining(const std::string& fragment) const { return Count(fragment); }
    // Every message, one a line: for failure output.
    std::string All() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string all;
        for (const Entry& e : m_Entries)
            all += e.message + "\n";
        return all;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    // The callback takes no context, so the active capture is kept here.
    static std::atomic<LogCapture*>& Active()
    {
        static std::atomic<LogCapture*> active {nullptr};
        return active;
    }
    static void Callback(const std::string& message, const std::string&, LogType type)
    {
        if (LogCapture* self = Active().load())
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Entries.push_back({message, type});
        }
    }

    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
} // namespace TestSupport
