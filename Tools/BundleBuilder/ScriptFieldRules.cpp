#include "Tools/BundleBuilder/ScriptFieldRules.h"

namespace BundleTools
{
namespace
{
using Kind = ScriptFieldRule::Kind;

bool IsSet(const Json& value)
{
    return value.is_object() && value.contains("id") && value["id"].is_string() && !value["id"].get<std::string>().empty();
}

size_t ArrayLength(const Json& fields, const char* field)
{
    return fields.contains(field) && fields[field].is_array() ? fields[field].size() : 0;
}

size_t SetCount(const Json& fields, const char* field)
{
    size_t set = 0;
    if (fields.contains(field) && fields[field].is_array())
        for (const Json& item : fields[field])
            set += IsSet(item);
    return set;
}

void CheckComponent(const std::string& where, const std::string& script, const Json& fields,
                    const std::vector<ScriptFieldRule>& rules, std::vector<std::string>& errors)
{
    for (const ScriptFieldRule& rule : rules)
    {
        if (script != rule.script)
            continue;
        const std::string field = where + ": " + script + "." + rule.field;
        switch (rule.kind)
        {
        case Kind::Set:
            if (!fields.contains(rule.field) || !IsSet(fields[rule.field]))
                errors.push_back(field + " must be set: the script uses it without a test");
            break;
        case Kind::AtLeast:
            if (const size_t set = SetCount(fields, rule.field); set < rule.count)
                errors.push_back(field + " holds " + std::to_string(set) + " set references; the script uses " +
                                 std::to_string(rule.count));
            break;
        case Kind::NoShorterThan:
            if (ArrayLength(fields, rule.field) < ArrayLength(fields, rule.other))
                errors.push_back(field + " is shorter (" + std::to_string(ArrayLength(fields, rule.field)) + ") than " +
                                 rule.other + " (" + std::to_string(ArrayLength(fields, rule.other)) +
                                 "): the script reads both with one index");
            break;
        }
    }
}

void Walk(const std::string& source, const Json& value, const std::vector<ScriptFieldRule>& rules,
          std::vector<std::string>& errors)
{
    if (value.is_object())
    {
        if (value.contains("script") && value["script"].is_string())
        {
            static const Json kNoFields = Json::object();
            const Json& fields = value.contains("fields") && value["fields"].is_object() ? value["fields"] : kNoFields;
            CheckComponent(source, value["script"].get<std::string>(), fields, rules, errors);
        }
        for (const auto& item : value.items())
            Walk(source, item.value(), rules, errors);
    }
    else if (value.is_array())
        for (const Json& item : value)
            Walk(source, item, rules, errors);
}
} // namespace

const std::vector<ScriptFieldRule>& GameScriptFieldRules()
{
    static const std::vector<ScriptFieldRule> rules = {
        // The HUD plays a clip per milestone and event and draws its pictures.
        {"GameHud", "milestoneClips", Kind::AtLeast, 5, nullptr},
        {"GameHud", "gameOverClip", Kind::Set, 0, nullptr},
        {"GameHud", "multiBallClip", Kind::Set, 0, nullptr},
        {"GameHud", "tiltClip", Kind::Set, 0, nullptr},
        {"GameHud", "stars", Kind::AtLeast, 5, nullptr},
        {"GameHud", "emptyStar", Kind::Set, 0, nullptr},
        {"GameHud", "halfStar", Kind::Set, 0, nullptr},
        {"GameHud", "fullStar", Kind::Set, 0, nullptr},
        {"GameHud", "helpPicture", Kind::Set, 0, nullptr},
        // The editor's toolbar draws fourteen tools; its palette an icon per part prefab.
        {"TableEditor", "toolIcons", Kind::AtLeast, 14, nullptr},
        {"TableEditor", "partIcons", Kind::NoShorterThan, 0, "partPrefabs"},
        // Every shipped preview has its playfield.
        {"BuiltinLayoutLoader", "assetsB", Kind::NoShorterThan, 0, "assetsA"},
    };
    return rules;
}

void CheckScriptFieldRules(const std::vector<std::pair<std::string, Json>>& sources,
                           const std::vector<ScriptFieldRule>& rules, std::vector<std::string>& errors)
{
    for (const auto& [name, source] : sources)
        Walk(name, source, rules, errors);
}
}
