#include "Tools/BundleBuilder/ScriptFieldRules.h"

namespace BundleTools
{
namespace
{
using Kind = ScriptFieldRule::Kind;

// A reference to an asset ("id") or to an object of the same level ("path").
bool IsSet(const Json& value)
{
    if (!value.is_object())
        return false;
    for (const char* key : {"id", "path"})
        if (value.contains(key) && value[key].is_string() && !value[key].get<std::string>().empty())
            return true;
    return false;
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

// The length of `other`: a field of the same component, or "Script.field" of the first component of
// that script in the same source; false when that component is missing, as the pairing then has
// nothing to hold against.
bool PartnerLength(const Json& fields, const std::string& other, const std::vector<std::pair<std::string, const Json*>>& components,
                   size_t& length)
{
    const size_t dot = other.find('.');
    if (dot == std::string::npos)
    {
        length = ArrayLength(fields, other.c_str());
        return true;
    }
    const std::string script = other.substr(0, dot), field = other.substr(dot + 1);
    for (const auto& [name, partnerFields] : components)
        if (name == script)
        {
            length = ArrayLength(*partnerFields, field.c_str());
            return true;
        }
    return false;
}

void CheckComponent(const std::string& where, const std::string& script, const Json& fields,
                    const std::vector<std::pair<std::string, const Json*>>& components,
                    const std::vector<ScriptFieldRule>& rules, std::vector<std::string>& errors)
{
    for (const ScriptFieldRule& rule : rules)
    {
        if (script != rule.script)
            continue;
        const std::string field = where + ": " + script + "." + rule.field;
        size_t partner = 0;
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
        case Kind::SameLength:
            if (PartnerLength(fields, rule.other, components, partner) && ArrayLength(fields, rule.field) != partner)
                errors.push_back(field + " holds " + std::to_string(ArrayLength(fields, rule.field)) + " entries and " +
                                 rule.other + " " + std::to_string(partner) + ": one skin index reads both");
            break;
        }
    }
}

// Every {"script": ..., "fields": {...}} component of a source, in document order.
void Collect(const Json& value, std::vector<std::pair<std::string, const Json*>>& components)
{
    if (value.is_object())
    {
        if (value.contains("script") && value["script"].is_string())
        {
            static const Json kNoFields = Json::object();
            const Json& fields = value.contains("fields") && value["fields"].is_object() ? value["fields"] : kNoFields;
            components.emplace_back(value["script"].get<std::string>(), &fields);
        }
        for (const auto& item : value.items())
            Collect(item.value(), components);
    }
    else if (value.is_array())
        for (const Json& item : value)
            Collect(item, components);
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
        // The menu's browser draws five rating stars and fills them from its three pictures.
        {"TableBrowser", "stars", Kind::AtLeast, 5, nullptr},
        // The editor's toolbar draws fourteen tools; its palette an icon per part prefab.
        {"TableEditor", "toolIcons", Kind::AtLeast, 14, nullptr},
        {"TableEditor", "partIcons", Kind::NoShorterThan, 0, "partPrefabs"},
        // Every shipped preview has its playfield.
        {"BuiltinLayoutLoader", "assetsB", Kind::NoShorterThan, 0, "assetsA"},
        // The skin index runs over the table's materials; the parts' skins are read with the same
        // index, and a switcher's two materials change together.
        {"TableBuilder", "partSkins", Kind::SameLength, 0, "TableController.skinMaterials"},
        {"TableEditor", "partSkins", Kind::SameLength, 0, "TableController.skinMaterials"},
        {"SkinMaterialSwitcher", "secondaryMaterials", Kind::SameLength, 0, "primaryMaterials"},
        // The parts' grid switches write mask numbers 1 to 4 into the grid that the picture cuts.
        {"PlayfieldTexture", "maskTextures", Kind::AtLeast, 4, nullptr},
        // A ribbon's renderer takes its material as it is.
        {"TrailRibbon", "material", Kind::Set, 0, nullptr},
        // The plunger's spring model shows how far it is pulled.
        {"PlungerController", "springTransform", Kind::Set, 0, nullptr},
        // A track's second variant always wears its sixth material, whatever the skin.
        {"TrackMeshBuilder", "materials", Kind::AtLeast, 6, nullptr},
        // A fill is fanned between two ends along its path; the straight-backed fill takes its
        // depth from a third end and its direction from the third guide from either end.
        {"SweepMeshBuilder", "cornerEnds", Kind::AtLeast, 2, nullptr},
        {"SweepMeshBuilder", "cornerPath", Kind::AtLeast, 1, nullptr},
        {"SweepMeshBuilder", "backEnds", Kind::AtLeast, 3, nullptr},
        {"SweepMeshBuilder", "backPath", Kind::AtLeast, 3, nullptr},
    };
    return rules;
}

void CheckScriptFieldRules(const std::vector<std::pair<std::string, Json>>& sources,
                           const std::vector<ScriptFieldRule>& rules, std::vector<std::string>& errors)
{
    for (const auto& [name, source] : sources)
    {
        std::vector<std::pair<std::string, const Json*>> components;
        Collect(source, components);
        for (const auto& [script, fields] : components)
            CheckComponent(name, script, *fields, components, rules, errors);
    }
}

const std::vector<SharedFieldRule>& GameSharedFieldRules()
{
    static const std::vector<SharedFieldRule> rules = {
        {"the table's skin materials", {{"TableController", "skinMaterials"}}},
        {"the parts' skins", {{"TableEditor", "partSkins"}, {"TableBuilder", "partSkins"}}},
        {"the part models of the palette", {{"TableEditor", "partPrefabs"}, {"TableBuilder", "partPrefabs"}}},
    };
    return rules;
}

void CheckSharedFieldRules(const std::vector<std::pair<std::string, Json>>& sources,
                           const std::vector<SharedFieldRule>& rules, std::vector<std::string>& errors)
{
    std::vector<std::vector<std::pair<std::string, const Json*>>> components(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        Collect(sources[i].second, components[i]);
    for (const SharedFieldRule& rule : rules)
    {
        std::string firstWhere;
        const Json* first = nullptr;
        static const Json kEmpty = Json::array();
        for (size_t i = 0; i < sources.size(); ++i)
            for (const auto& [script, fields] : components[i])
                for (const auto& [ruleScript, ruleField] : rule.fields)
                {
                    if (script != ruleScript)
                        continue;
                    const Json& value = fields->contains(ruleField) && (*fields)[ruleField].is_array() ? (*fields)[ruleField] : kEmpty;
                    const std::string where = sources[i].first + ": " + script + "." + ruleField;
                    if (first == nullptr)
                    {
                        first = &value;
                        firstWhere = where;
                        continue;
                    }
                    if (value.size() != first->size())
                    {
                        errors.push_back(where + " holds " + std::to_string(value.size()) + " entries and " + firstWhere + " " +
                                         std::to_string(first->size()) + ": " + rule.what + " must be the same in every level");
                        continue;
                    }
                    for (size_t k = 0; k < value.size(); ++k)
                        if (value[k] != (*first)[k])
                        {
                            errors.push_back(where + " entry " + std::to_string(k) + " is " + value[k].dump() + " and in " +
                                             firstWhere + " " + (*first)[k].dump() + ": " + rule.what +
                                             " must be the same in every level");
                            break;
                        }
                }
    }
}

bool FirstFieldLength(const std::vector<std::pair<std::string, Json>>& sources, const std::string& script,
                      const std::string& field, size_t& length)
{
    for (const auto& [name, source] : sources)
    {
        std::vector<std::pair<std::string, const Json*>> components;
        Collect(source, components);
        for (const auto& [found, fields] : components)
            if (found == script)
            {
                length = ArrayLength(*fields, field.c_str());
                return true;
            }
    }
    return false;
}
}
