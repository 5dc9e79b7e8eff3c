#pragma once
// Shader tag names and values interned case-insensitively as small ints (0, 1, 2... in order of
// first use), so subshaders and passes keep tags as int-to-int maps. The first spelling stays.
#include <map>

namespace Shivra
{
typedef std::map<int, int> TagMap;

int GetShaderTagID(const char* text);
// "<unknown tag>" for an ID never handed out.
const char* GetShaderTagName(int id);
// Empties the registry at shutdown of the shader runtime; numbering starts again at 0.
void ClearShaderTags();
// The value ID of a tag in a map, or -1.
inline int FindTag(const TagMap& tags, int tagID)
{
    auto found = tags.find(tagID);
    return found != tags.end() ? found->second : -1;
}
}
