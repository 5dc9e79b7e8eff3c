/*
 * Interns tag strings as ints in one process-wide map that compares case-insensitively, so two
 * spellings differing only in case share an ID. Looking up a name by its ID scans the whole map.
 */
#include "External/shivra/Library/ShaderTags.h"

#include <string>
#include <strings.h>

namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<std::string, int, CaseInsensitiveLess> TagRegistry;

TagRegistry& Registry()
{
    static TagRegistry registry;
    return registry;
}
}

int Shivra::GetShaderTagID(const char* text)
{
    TagRegistry& registry = Registry();
    // Null text is interned as the empty string.
    const std::string key(text ? text : "");
    auto found = registry.find(key);
    if (found != registry.end())
        return found->second;
    // The new ID is the size before insertion, so IDs run 0, 1, 2... until the registry is
    // cleared.
    const int id = int(registry.size());
    registry.emplace(key, id);
    return id;
}

const char* Shivra::GetShaderTagName(int id)
{
    for (const auto& entry : Registry())
    {
        if (entry.second == id)
            return entry.first.c_str();
    }
    return "<unknown tag>";
}

void Shivra::ClearShaderTags()
{
    Registry().clear();
}
