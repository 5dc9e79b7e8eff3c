#pragma once
// The user's key/value defaults, kept in one file under $XDG_CONFIG_HOME/<app>/
// (~/.config/<app>/ without it). Writes happen only in Synchronize and replace the
// file atomically. A file that cannot be read back exactly is refused with a message
// and left untouched until the next Synchronize that has something to write (it is
// then kept beside the new file with the suffix ".corrupt").
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HostUserDefaults
{
public:
    enum Type
    {
        kInt,
        kFloat,
        kString,
    };
    struct Value
    {
        Type type = kInt;
        int intValue = 0;
        float floatValue = 0;
        std::string stringValue;
    };

    explicit HostUserDefaults(std::string filePath);

    // <config folder>/<appName>/preferences
    static std::string DefaultFilePath(const std::string& appName);
    // The process's store at DefaultFilePath(StandardApplicationName()), loaded on first use.
    static HostUserDefaults& Standard();
    static void SetStandardApplicationName(const std::string& appName);
    static std::string StandardApplicationName();

    // Replaces the contents with the file's. A missing file is an empty store. On a
    // refused file the store is empty, false is returned and LastError() says why.
    bool Load();
    // Writes the file when something changed since the last Load/Synchronize. False on
    // a write failure (the old file is then unchanged).
    bool Synchronize();

    bool Get(const std::string& key, Value& out) const;
    bool Has(const std::string& key) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    void RemoveAll();
    std::vector<std::string> Keys() const;

    bool WasLoadRefused() const;
    std::string LastError() const;
    const std::string& GetPath() const { return m_Path; }

    // The file format, exposed for tests and tools.
    static std::string Serialize(const std::map<std::string, Value>& values);
    static bool Parse(const std::string& text, std::map<std::string, Value>& out, std::string& error);

private:
    void Set(const std::string& key, const Value& value);

    std::string m_Path;
    std::map<std::string, Value> m_Values;
    bool m_Dirty = false;
    bool m_LoadRefused = false;
    std::string m_LastError;
    mutable std::mutex m_Mutex;
};
