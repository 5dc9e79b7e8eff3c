/*
 * Keeps a map from key to a typed value (int, float or string) in memory under a mutex. Load fills
 * it from a line-based text file, and Synchronize writes it back atomically, and only when
 * something changed. The file is a header line, then one tab-separated line per entry (tag,
 * escaped key, value), then "end", a tab and the entry count. Parse refuses the whole file on any
 * deviation. A refused file leaves the map empty and is kept on disk, and on the next save it is
 * linked aside as ".corrupt" before the new file replaces it. Standard lazily builds one
 * process-wide instance from the application name.
 */
#include "Kits/Host/HostUserDefaults.h"
#include "Kits/Host/HostFiles.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

// The first line must equal this exactly.
static const char kHeader[] = "QuarnUserDefaults 1";

// Guards only the application name; each instance has its own mutex.
static std::mutex gStandardMutex;
static std::string gStandardAppName = "QuarnPlayer";

HostUserDefaults::HostUserDefaults(std::string filePath) : m_Path(std::move(filePath)) {}

std::string HostUserDefaults::DefaultFilePath(const std::string& appName)
{
    return HostConfigFolder() + "/" + appName + "/preferences";
}

void HostUserDefaults::SetStandardApplicationName(const std::string& appName)
{
    std::lock_guard<std::mutex> lock(gStandardMutex);
    gStandardAppName = appName;
}

std::string HostUserDefaults::StandardApplicationName()
{
    std::lock_guard<std::mutex> lock(gStandardMutex);
    return gStandardAppName;
}

HostUserDefaults& HostUserDefaults::Standard()
{
    // Built once, with the name set at the time of the first call; a name set later does not
    // change it. It is never deleted.
    static HostUserDefaults* standard = [] {
        auto* defaults = new HostUserDefaults(DefaultFilePath(StandardApplicationName()));
        defaults->Load();
        return defaults;
    }();
    return *standard;
}

namespace
{
// Escapes tab, CR and LF so a key or value cannot split a field or a line, and doubles the
// backslash so the escaping can be undone: a tab inside a key is written as a backslash followed
// by "t".
std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A lone backslash at the end or any other escape fails, which makes Parse refuse the file.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}
}

std::string HostUserDefaults::Serialize(const std::map<std::string, Value>& values)
{
    // The map is sorted by key, so the same contents always serialize to the same text.
    std::string out = kHeader;
    out += '\n';
    char number[64];
    for (const auto& [key, value] : values)
    {
        switch (value.type)
        {
        case kInt:
            std::snprintf(number, sizeof number, "%d", value.intValue);
            out += "i\t" + Escape(key) + "\t" + number + "\n";
            break;
        case kFloat:
            // Hexadecimal keeps every bit of the float, NaN payloads aside.
            std::snprintf(number, sizeof number, "%a", static_cast<double>(value.floatValue));
            out += "f\t" + Escape(key) + "\t" + number + "\n";
            break;
        case kString:
            out += "s\t" + Escape(key) + "\t" + Escape(value.stringValue) + "\n";
            break;
        }
    }
    // The count lets Parse detect a file that was cut short.
    out += "end\t" + std::to_string(values.size()) + "\n";
    return out;
}

bool HostUserDefaults::Parse(const std::string& text, std::map<std::string, Value>& out, std::string& error)
{
    // Entries collect in a local map and reach out only on success, so on any failure out is left
    // empty.
    out.clear();
    std::map<std::string, Value> values;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    bool ended = false;
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(lineNumber) + ": " + reason;
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNumber;
        // Any line after the end marker, even an empty one, refuses the file.
        if (ended)
            return fail("text after the end marker");
        if (lineNumber == 1)
        {
            if (line != kHeader)
                return fail("not a defaults file");
            continue;
        }
        const size_t tab1 = line.find('\t');
        if (tab1 == std::string::npos)
            return fail("malformed entry");
        const std::string tag = line.substr(0, tab1);
        if (tag == "end")
        {
            // Compared as text: three entries need exactly "3", so "03" fails.
            if (line.substr(tab1 + 1) != std::to_string(values.size()))
                return fail("entry count does not match");
            ended = true;
            continue;
        }
        const size_t tab2 = line.find('\t', tab1 + 1);
        // An entry has exactly two tabs; tabs inside keys and values are escaped, so a third one
        // is malformed.
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
            return fail("malformed entry");
        std::string key;
        if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), key))
            return fail("bad escape in key");
        const std::string raw = line.substr(tab2 + 1);
        Value value;
        errno = 0;
        char* end = nullptr;
        // The number must use the whole field: a NUL inside it ("4\0junk") would otherwise
        // stop the parse early and read as a valid prefix.
        const char* const rawEnd = raw.c_str() + raw.size();
        if (tag == "i")
        {
            value.type = kInt;
            const long parsed = std::strtol(raw.c_str(), &end, 10);
            // The value is range-checked against 32-bit int even where long is wider; errno
            // catches values that overflow long itself.
            if (raw.empty() || end != rawEnd || errno || parsed < -2147483648L || parsed > 2147483647L)
                return fail("bad integer");
            value.intValue = static_cast<int>(parsed);
        }
        else if (tag == "f")
        {
            value.type = kFloat;
            const double parsed = std::strtod(raw.c_str(), &end);
            // ERANGE with an infinite result, meaning overflow, is accepted as infinity; ERANGE
            // with a finite result, meaning underflow, is refused.
            if (raw.empty() || end != rawEnd || (errno && std::isfinite(parsed)))
                return fail("bad float");
            // Values written from floats come back to the same float.
            value.floatValue = static_cast<float>(parsed);
        }
        else if (tag == "s")
        {
            value.type = kString;
            if (!Unescape(raw, value.stringValue))
                return fail("bad escape in value");
        }
        else
            return fail("unknown entry type");
        // A key that appears twice refuses the whole file.
        if (!values.emplace(key, value).second)
            return fail("duplicate key");
    }
    // A zero-length file is refused, not read as empty defaults.
    if (lineNumber == 0)
        return fail("empty file");
    if (!ended)
        return fail("file is cut short");
    out = std::move(values);
    return true;
}

bool HostUserDefaults::Load()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values.clear();
    m_Dirty = false;
    m_LoadRefused = false;
    m_LastError.clear();
    // No file at all is normal, for example on a first run: the map stays empty and nothing is
    // refused. Other errors fall through to the open.
    if (access(m_Path.c_str(), F_OK) != 0 && errno == ENOENT)
        return true;
    std::ifstream file(m_Path, std::ios::binary);
    std::string error;
    if (file)
    {
        std::ostringstream content;
        content << file.rdbuf();
        // A read error or a parse failure both refuse the file; Parse has already left m_Values
        // empty.
        if (!file.bad() && Parse(content.str(), m_Values, error))
            return true;
    }
    else
        error = std::strerror(errno);
    m_LoadRefused = true;
    m_LastError = "User defaults file " + m_Path + " refused (" + (error.empty() ? "unreadable" : error) +
                  "); starting empty, the file is kept until the next save";
    std::fprintf(stderr, "%s\n", m_LastError.c_str());
    return false;
}

bool HostUserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Nothing changed: no write, and success is reported.
    if (!m_Dirty)
        return true;
    std::string error;
    if (m_LoadRefused)
    {
        // Keep the refused file for the user: the new one replaces it under its name.
        const std::string aside = m_Path + ".corrupt";
        // link will not overwrite, so any older aside copy is removed first. ENOENT means the
        // refused file is gone and there is nothing to keep.
        std::remove(aside.c_str());
        if (link(m_Path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "Could not keep refused user defaults as %s: %s\n", aside.c_str(),
                         std::strerror(errno));
    }
    // The hard link made above keeps the refused contents under the aside name after this replaces
    // the file.
    if (!HostWriteFileAtomically(m_Path, Serialize(m_Values), &error))
    {
        // m_Dirty stays true, so a later Synchronize tries again.
        m_LastError = "Could not save user defaults to " + m_Path + ": " + error;
        std::fprintf(stderr, "%s\n", m_LastError.c_str());
        return false;
    }
    m_Dirty = false;
    m_LoadRefused = false;
    return true;
}

bool HostUserDefaults::Get(const std::string& key, Value& out) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end())
        return false;
    out = it->second;
    return true;
}

bool HostUserDefaults::Has(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Values.count(key) != 0;
}

void HostUserDefaults::Set(const std::string& key, const Value& value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Marks the store dirty even when the value is unchanged.
    m_Values[key] = value;
    m_Dirty = true;
}

void HostUserDefaults::SetInt(const std::string& key, int value)
{
    Value v;
    v.type = kInt;
    v.intValue = value;
    Set(key, v);
}

void HostUserDefaults::SetFloat(const std::string& key, float value)
{
    Value v;
    v.type = kFloat;
    v.floatValue = value;
    Set(key, v);
}

void HostUserDefaults::SetString(const std::string& key, const std::string& value)
{
    Value v;
    v.type = kString;
    v.stringValue = value;
    Set(key, v);
}

void HostUserDefaults::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Dirty only when the key existed.
    if (m_Values.erase(key))
        m_Dirty = true;
}

void HostUserDefaults::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values.clear();
    // Always dirty, even when already empty, so the next Synchronize writes a file with no
    // entries.
    m_Dirty = true;
}

std::vector<std::string> HostUserDefaults::Keys() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> keys;
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

bool HostUserDefaults::WasLoadRefused() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LoadRefused;
}

std::string HostUserDefaults::LastError() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LastError;
}
