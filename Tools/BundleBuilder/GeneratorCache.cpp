#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/Utilities/File.h"

namespace BundleTools
{
namespace
{
// Part of every cache key: bump when a generator starts producing different fields.
const char kCacheFormat[] = "generator cache 1";

thread_local GeneratorScope* t_Current = nullptr;

std::set<std::string>& CachedNames()
{
    static std::set<std::string> names;
    return names;
}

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

} // namespace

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
    return Fnv1a(hash, "\0", 1);
}

std::string HashText(uint64_t hash)
{
    char buffer[17];
    snprintf(buffer, sizeof(buffer), "%016llx", (unsigned long long)hash);
    return buffer;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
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
    if (m_CacheFolder.empty() || !IsCachedGenerator(name))
    {
        ++m_Ran;
        return generator(params, fields, error);
    }

    const std::string key = HashText(Fnv1a(Fnv1a(Fnv1a(kFnvStart, kCacheFormat), name), params.dump()));
    const std::string entryPath = (std::filesystem::path(m_CacheFolder) / (key + ".json")).string();
    m_Used.insert(key + ".json");
    std::vector<uint8_t> text;
    if (m_ReadCache && ReadFileBytes(entryPath, text))
    {
        const Json entry = Json::parse(text.begin(), text.end(), nullptr, false);
        bool fresh = entry.is_object() && entry.contains("files") && entry["files"].is_object() &&
                     entry.contains("fields") && entry["fields"].is_object();
        for (auto it = fresh ? entry["files"].begin() : Json::const_iterator(); fresh && it != entry["files"].end(); ++it)
        {
            std::vector<uint8_t> bytes;
            fresh = it->is_string() && ReadFileBytes((std::filesystem::path(m_ContentFolder) / it.key()).string(), bytes) &&
                    ContentHash(bytes.data(), bytes.size()) == it->get<std::string>();
        }
        if (fresh)
        {
            fields = entry["fields"];
            ++m_Reused;
            return true;
        }
    }

    std::map<std::string, std::string> read;
    m_Recording = &read;
    const bool ok = generator(params, fields, error);
    m_Recording = nullptr;
    ++m_Ran;
    if (!ok)
        return false;
    Json files = Json::object();
    for (const auto& [file, hash] : read)
        files[file] = hash;
    std::error_code ec;
    std::filesystem::create_directories(m_CacheFolder, ec);
    // A cache that cannot be written only costs the next build time.
    WriteTextFile(Json{{"generator", name}, {"files", files}, {"fields", fields}}.dump(), entryPath);
    return true;
}

void GeneratorScope::PruneUnused()
{
    if (m_CacheFolder.empty())
        return;
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(m_CacheFolder, ec))
        if (entry.path().extension() == ".json" && !m_Used.count(entry.path().filename().string()))
            stale.push_back(entry.path());
    for (const std::filesystem::path& path : stale)
        std::filesystem::remove(path, ec);
}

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
    RecordContentFile(relative, bytes);
    return true;
}

void RecordContentFile(const std::string& relative, const std::vector<uint8_t>& bytes)
{
    if (t_Current && t_Current->m_Recording)
        (*t_Current->m_Recording)[std::filesystem::path(relative).lexically_normal().string()] =
            ContentHash(bytes.data(), bytes.size());
}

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
