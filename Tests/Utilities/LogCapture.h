#pragma once
// Collects what reaches the script log callback, from any thread, while it is alive.
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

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
        Instance() = this;
        SetLogCallback(&LogCapture::Callback, true);
    }
    ~LogCapture()
    {
        SetLogCallback(nullptr, false);
        Instance() = nullptr;
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (const Entry& e : Entries())
            messages.push_back(e.message);
        return messages;
    }
    int CountContaining(const std::string& text)
    {
        std::vector<std::string> messages = Messages();
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.clear();
    }

private:
    static LogCapture*& Instance()
    {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static void Callback(const std::string& message, const std::string&, LogType type)
    {
        if (LogCapture* self = Instance())
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            self->m_Entries.push_back({message, type});
        }
    }

    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};
