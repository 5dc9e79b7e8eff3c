#pragma once
// What the game's scripts take for granted in the fields their levels and prefabs set: a reference
// a script uses without a null test, an array it indexes up to a fixed count, two arrays it walks
// with one index. Content that breaks one would crash or fall silent in play, so the build refuses
// it, naming the source, the script and the field.
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
struct ScriptFieldRule
{
    enum class Kind
    {
        Set,          // the reference is set
        AtLeast,      // the array holds at least `count` set references
        NoShorterThan, // the array is no shorter than the array `other` of the same component
        SameLength     // the array is as long as `other`: a field of the same component, or
                       // "Script.field" of that script's component in the same source (no such
                       // component: nothing to check)
    };
    const char* script;
    const char* field;
    Kind kind;
    size_t count;
    const char* other;
};

// The game's rules.
const std::vector<ScriptFieldRule>& GameScriptFieldRules();

// Applies `rules` to every {"script": ..., "fields": {...}} component anywhere in the sources (a
// missing field counts as unset and empty). Appends one error per broken rule.
void CheckScriptFieldRules(const std::vector<std::pair<std::string, Json>>& sources,
                           const std::vector<ScriptFieldRule>& rules, std::vector<std::string>& errors);

// Fields that every level must hold alike: a table is saved in one level and played in another (and
// its skin index checked by the server against the same count), so each listed script field, in
// every source that has the script, holds the same entries in the same order.
struct SharedFieldRule
{
    const char* what;  // what the fields hold, for the error
    std::vector<std::pair<const char*, const char*>> fields;  // script, field
};

// The game's rules: the table's skin materials, the parts' skins, the palette's part models.
const std::vector<SharedFieldRule>& GameSharedFieldRules();

// Appends one error per source component whose field differs from the first one met.
void CheckSharedFieldRules(const std::vector<std::pair<std::string, Json>>& sources,
                           const std::vector<SharedFieldRule>& rules, std::vector<std::string>& errors);

// The entries of the first `script`.`field` array in the sources; false when no source has one.
bool FirstFieldLength(const std::vector<std::pair<std::string, Json>>& sources, const std::string& script,
                      const std::string& field, size_t& length);
}
