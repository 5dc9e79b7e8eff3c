/*
 * Caches the fields that generators produce, on disk, between builds. The cache key is a hash of
 * the cache format, the generator's name and its dumped parameters. A GeneratorScope makes itself
 * the current scope of its thread for as long as it lives. While Run executes a cached generator,
 * ReadContentFile and ResolveContentFile resolve paths under the scope's content folder and record
 * each file's hash into the run's map. That map becomes the entry's "files", and a later Run
 * checks them again before it reuses the entry. Long strings go to a .bin side file, which is
 * written before the .json entry. PruneUnused deletes files no Run of this scope touched.
 */
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/Utilities/File.h"

namespace BundleTools
{
namespace
{
// Part of every cache key: bump when a generator starts producing different fields.
const char kCacheFormat[] = "generator cache 3";

// The innermost live scope on this thread. The constructor pushes and the destructor pops back to
// m_Outer, so nested scopes must end in reverse order of creation.
thread_local GeneratorScope* t_Current = nullptr;

// A process-wide set, shared by every scope and thread. A generator is only cached once
// MarkGeneratorCached has named it before its Run.
std::set<std::string>& CachedNames()
{
    static std::set<std::string> names;
    return names;
}

// Rejects empty and absolute paths and any ".." component, even one that would land back inside,
// so "a/../b.png" is refused.
bool StaysBelow(const std::string& relative)
{
    const std::filesystem::path path(relative);
    if (relative.empty() || path.is_absolute())
        return false;
    for (const std::filesystem::path& part : path)
        if (part == "..")
            return false;
    return true;
}

// The long strings of a generator's fields (the hex text of pixels, samples, vertices) are kept
// beside the entry as raw bytes, listed in the entry by their JSON pointers: read back as JSON text
// they cost most of a rebuild.
constexpr size_t kLongString = 4096;

// Depth first, in the tree's iteration order. It keeps raw pointers into `value`, so the tree must
// not be restructured while the list is used. Strings under kLongString bytes stay inline.
void CollectLongStrings(Json& value, const Json::json_pointer& at, std::vector<std::pair<std::string, std::string*>>& out)
{
    if (value.is_string() && value.get_ref<std::string&>().size() >= kLongString)
        out.emplace_back(at.to_string(), &value.get_ref<std::string&>());
    else if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it)
            CollectLongStrings(it.value(), at / it.key(), out);
    else if (value.is_array())
        for (size_t i = 0; i < value.size(); ++i)
            CollectLongStrings(value[i], at / i, out);
}

// Puts the entry's long strings back from its side file (each a 64-bit length and the bytes); false
// when the file does not hold exactly what the entry lists.
bool RestoreLongStrings(Json& entry, const std::string& sidePath)
{
    // An entry without a "long" array counts as stale. An empty list needs no side file, so none
    // is read.
    if (!entry.contains("long") || !entry["long"].is_array())
        return false;
    if (entry["long"].empty())
        return true;
    std::vector<uint8_t> side;
    if (!ReadFileBytes(sidePath, side))
        return false;
    // Two builds writing one cache at once can leave one's entry beside the other's side file.
    if (!entry.contains("sideHash") || entry["sideHash"] != ContentHash(side.data(), side.size()))
        return false;
    // `at` walks the side file. Each record is an 8-byte length in host byte order followed by
    // that many bytes, in the order the entry lists them.
    size_t at = 0;
    try
    {
        for (const Json& pointer : entry["long"])
        {
            uint64_t length = 0;
            // The check subtracts rather than adds, so it cannot overflow while `at` stays at or
            // below the size.
            if (!pointer.is_string() || side.size() - at < sizeof length)
                return false;
            std::memcpy(&length, side.data() + at, sizeof length);
            at += sizeof length;
            if (side.size() - at < length)
                return false;
            // A malformed pointer or a missing path throws a Json exception, which the catch below
            // turns into a stale entry.
            Json& target = entry["fields"].at(Json::json_pointer(pointer.get<std::string>()));
            if (!target.is_string())
                return false;
            target.get_ref<std::string&>().assign(reinterpret_cast<const char*>(side.data() + at), size_t(length));
            at += size_t(length);
        }
    }
    catch (const Json::exception&)
    {
        return false;
    }
    // Trailing bytes that no pointer claimed also mean a mismatch.
    return at == side.size();
}
} // namespace

// FNV-1a with the 64-bit prime. Passing a previous result as `hash` chains several inputs into one
// key.
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t Fnv1a(uint64_t hash, const std::string& text)
{
    hash = Fnv1a(hash, text.data(), text.size());
    // The zero byte separates texts, so "ab" then "c" hashes differently from "a" then "bc".
    return Fnv1a(hash, "\0", 1);
}

std::string HashText(uint64_t hash)
{
    char buffer[17];
    // Zero-padded lowercase hex, always 16 digits; the buffer has room for the terminator.
    snprintf(buffer, sizeof(buffer), "%016llx", (unsigned long long)hash);
    return buffer;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Opened at the end so tellg gives the size before the single read from the start.
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream)
        return false;
    const std::streamoff size = stream.tellg();
    if (size < 0)
        return false;
    bytes.resize(size_t(size));
    stream.seekg(0);
    return bool(stream.read(reinterpret_cast<char*>(bytes.data()), size));
}

std::string ContentHash(const void* data, size_t size)
{
    return HashText(Fnv1a(kFnvStart, data, size));
}

// An empty content folder falls back to DefaultContentFolder. The previous current scope is saved
// so the destructor can restore it.
GeneratorScope::GeneratorScope(const std::string& contentFolder, const std::string& cacheFolder, bool readCache)
    : m_ContentFolder(contentFolder.empty() ? DefaultContentFolder() : contentFolder), m_CacheFolder(cacheFolder),
      m_ReadCache(readCache), m_Outer(t_Current)
{
    t_Current = this;
}

GeneratorScope::~GeneratorScope()
{
    t_Current = m_Outer;
}

bool GeneratorScope::Run(const std::string& name, const ContentGenerator& generator, const Json& params, Json& fields,
                         std::string* error)
{
    // Uncached runs compute no key and record nothing; they count in Ran only.
    if (m_CacheFolder.empty() || !IsCachedGenerator(name))
    {
        ++m_Ran;
        return generator(params, fields, error);
    }

    const std::string key = HashText(Fnv1a(Fnv1a(Fnv1a(kFnvStart, kCacheFormat), name), params.dump()));
    const std::string entryPath = (std::filesystem::path(m_CacheFolder) / (key + ".json")).string();
    const std::string sidePath = (std::filesystem::path(m_CacheFolder) / (key + ".bin")).string();
    // Both names are marked used before any reading, so PruneUnused keeps them even when reading
    // is off or the generator fails.
    m_Used.insert(key + ".json");
    m_Used.insert(key + ".bin");
    std::vector<uint8_t> text;
    if (m_ReadCache && ReadFileBytes(entryPath, text))
    {
        // Parsing without exceptions yields a discarded value on bad text, which fails is_object
        // and forces a fresh run.
        Json entry = Json::parse(text.begin(), text.end(), nullptr, false);
        bool fresh = entry.is_object() && entry.contains("files") && entry["files"].is_object() &&
                     entry.contains("fields") && entry["fields"].is_object();
        const Json& read = entry;
        // When the entry is malformed, a default iterator is used and the loop never starts.
        // Otherwise each recorded file is re-read under this scope's folder, and any missing or
        // changed file ends the loop with fresh false.
        for (auto it = fresh ? read["files"].begin() : Json::const_iterator(); fresh && it != read["files"].end(); ++it)
        {
            std::vector<uint8_t> bytes;
            fresh = it->is_string() && ReadFileBytes((std::filesystem::path(m_ContentFolder) / it.key()).string(), bytes) &&
                    ContentHash(bytes.data(), bytes.size()) == it->get<std::string>();
        }
        if (fresh && RestoreLongStrings(entry, sidePath))
        {
            // On a hit the cached fields move out. Any miss falls through to running the
            // generator.
            fields = std::move(entry["fields"]);
            ++m_Reused;
            return true;
        }
    }

    // RecordContentFile writes into this map only while m_Recording points at it, so reads after
    // the generator returns are not inputs.
    std::map<std::string, std::string> read;
    m_Recording = &read;
    const bool ok = generator(params, fields, error);
    m_Recording = nullptr;
    ++m_Ran;
    // A failed generator leaves the cache untouched.
    if (!ok)
        return false;
    Json files = Json::object();
    for (const auto& [file, hash] : read)
        files[file] = hash;
    // The error is ignored; a write below then fails and only the caching is lost.
    std::error_code ec;
    std::filesystem::create_directories(m_CacheFolder, ec);
    // The long strings go to the side file and leave the fields for the entry's text, to be put
    // back once it is written. A cache that cannot be written only costs the next build time.
    std::vector<std::pair<std::string, std::string*>> longStrings;
    CollectLongStrings(fields, Json::json_pointer(), longStrings);
    std::string side;
    Json pointers = Json::array();
    // Each long string is swapped out, so the dumped fields hold "" at its pointer, and then
    // swapped back, so the caller's fields end up intact. For example, a 10000-byte string at
    // "/pixels" becomes 8 length bytes plus 10000 bytes in the side file and "/pixels" in "long".
    std::vector<std::string> kept(longStrings.size());
    for (size_t i = 0; i < longStrings.size(); ++i)
    {
        const uint64_t length = longStrings[i].second->size();
        side.append(reinterpret_cast<const char*>(&length), sizeof length);
        side += *longStrings[i].second;
        pointers.push_back(longStrings[i].first);
        kept[i].swap(*longStrings[i].second);
    }
    const std::string entryText = Json{{"generator", name}, {"files", files}, {"fields", fields}, {"long", pointers},
                                       {"sideHash", ContentHash(side.data(), side.size())}}.dump();
    for (size_t i = 0; i < longStrings.size(); ++i)
        kept[i].swap(*longStrings[i].second);
    // The side file first; an entry names its side file's hash, so it is never read against another
    // build's side file of the same key.
    if (WriteTextFile(side, sidePath))
        WriteTextFile(entryText, entryPath);
    // Success depends on the generator alone, not on whether the cache files were written.
    return true;
}

// Only the top level of the cache folder is scanned, and errors are ignored. Paths are gathered
// first and removed afterwards, so the directory is not changed while it is iterated.
void GeneratorScope::PruneUnused()
{
    if (m_CacheFolder.empty())
        return;
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(m_CacheFolder, ec))
        if ((entry.path().extension() == ".json" || entry.path().extension() == ".bin") &&
            !m_Used.count(entry.path().filename().string()))
            stale.push_back(entry.path());
    for (const std::filesystem::path& path : stale)
        std::filesystem::remove(path, ec);
}

// Outside any scope, the default content folder.
std::string GeneratorContentFolder()
{
    return t_Current ? t_Current->m_ContentFolder : DefaultContentFolder();
}

// Both readers: the path checked, the bytes read and recorded for the running generator.
bool ReadRecorded(const std::string& relative, std::string& path, std::vector<uint8_t>& bytes, std::string* error)
{
    if (!StaysBelow(relative))
        return Fail(error, "\"" + relative + "\" must be a path below the content folder");
    const std::string folder = GeneratorContentFolder();
    path = (std::filesystem::path(folder) / relative).string();
    if (!ReadFileBytes(path, bytes))
        return Fail(error, "\"" + relative + "\" cannot be read from the content folder \"" + folder + "\"");
    // The relative name, not the full path, is recorded; Run joins it with its own content folder
    // when it checks the entry.
    RecordContentFile(relative, bytes);
    return true;
}

void RecordContentFile(const std::string& relative, const std::vector<uint8_t>& bytes)
{
    // Records nothing outside a scope or during an uncached run. Names are normalised, so
    // "a/./b.png" and "a/b.png" share one entry.
    if (t_Current && t_Current->m_Recording)
        (*t_Current->m_Recording)[std::filesystem::path(relative).lexically_normal().string()] =
            ContentHash(bytes.data(), bytes.size());
}

// The bytes are still read so that their hash can be recorded.
bool ResolveContentFile(const std::string& relative, std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    return ReadRecorded(relative, path, bytes, error);
}

bool ReadContentFile(const std::string& relative, std::vector<uint8_t>& bytes, std::string* error)
{
    std::string path;
    return ReadRecorded(relative, path, bytes, error);
}

bool IsCachedGenerator(const std::string& name)
{
    return CachedNames().count(name) != 0;
}

void MarkGeneratorCached(const std::string& name)
{
    CachedNames().insert(name);
}
}
