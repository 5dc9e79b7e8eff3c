/*
 * Checks scene and object sources against the part catalog taken from the shared constant
 * PartModelList, and builds binary layout text assets. PartModelNames splits the catalog.
 * CheckPartCatalog checks parts that carry variant elements, the partPrefabs lists of the catalog
 * scripts, and the prefab root for each model. CheckTableContent checks the table level's tagged
 * parts and holder, the default table, the loader listings and palette coverage. For the "layout"
 * generator, AddCatalogToLayoutParams must first add models and footprints to the params, because
 * LayoutBytesFromDescription rejects params without models. It then builds, checks, thumbnails and
 * writes a LayoutFile::Layout, which GenerateLayout wraps as a text asset. Check failures are
 * added to an error list and do not stop the checks.
 */
#include "Tools/BundleBuilder/PartCatalog.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/LayoutThumbnail.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/BundleBuilder/SourceParsing.h"
#include "Tools/BundleBuilder/TextAssetSources.h"
#include "Tools/LayoutFile/LayoutCheck.h"
#include "Tools/LayoutFile/LayoutFile.h"
#include "ContentNames.h"

namespace BundleTools
{
namespace
{
// Scripts whose components must list the catalog's prefabs in "partPrefabs"; a scene using either
// one is treated as a table scene.
const char* const kCatalogScripts[] = {"TableBuilder", "TableEditor"};
// The id of model m's prefab is this prefix followed by m, so "Bumper" gives "partBumper".
const char* const kPrefabIdPrefix = "part";

// Root objects of scene-form sources by id: their (substituted) names.
void CollectRootNames(const std::vector<std::pair<std::string, Json>>& sources,
                      const std::map<std::string, std::string>& constants, std::map<std::string, std::string>& names)
{
    // Only top-level scene roots with string id and name are recorded. A name whose substitution
    // fails is kept raw, and a later duplicate id overwrites an earlier one.
    for (const auto& [sourceName, source] : sources)
    {
        if (!source.is_object() || !source.contains("scene") || !source["scene"].is_array())
            continue;
        for (const Json& root : source["scene"])
            if (root.is_object() && root.contains("id") && root["id"].is_string() && root.contains("name") &&
                root["name"].is_string())
            {
                std::string name, error;
                if (!SubstituteConstant(root["name"].get<std::string>(), constants, name, &error))
                    name = root["name"].get<std::string>();
                names[root["id"].get<std::string>()] = name;
            }
    }
}

// Walks the object and its children at every depth. Each catalog-script component must list "part"
// + model at each position, and only its first mismatch is reported.
void CheckObject(const std::string& where, const Json& object, const std::vector<std::string>& models,
                 std::vector<std::string>& errors)
{
    if (!object.is_object())
        return;
    if (object.contains("components") && object["components"].is_array())
        for (const Json& component : object["components"])
        {
            if (!component.is_object() || !component.contains("script") || !component["script"].is_string())
                continue;
            const std::string script = component["script"].get<std::string>();
            for (const char* owner : kCatalogScripts)
            {
                if (script != owner)
                    continue;
                const std::string field = where + ": " + script + ".partPrefabs";
                const Json* list = component.contains("fields") && component["fields"].contains("partPrefabs")
                                       ? &component["fields"]["partPrefabs"] : nullptr;
                // A missing or non-array list yields one error for that component, and checking
                // moves on.
                if (list == nullptr || !list->is_array())
                {
                    errors.push_back(field + " must list the part catalog (ContentNames.PartModelList)");
                    continue;
                }
                // The loop runs to the longer of the two lengths, so missing or extra entries show
                // as "(nothing)". For example, models [A, B] with list [{"id": "partA"}] fail at
                // index 1 with "(nothing)" against "partB".
                for (size_t i = 0; i < std::max(list->size(), models.size()); ++i)
                {
                    const std::string expected = i < models.size() ? kPrefabIdPrefix + models[i] : "(nothing)";
                    const Json& entry = i < list->size() ? (*list)[i] : Json();
                    const std::string given = entry.is_object() && entry.contains("id") && entry["id"].is_string()
                                                  ? entry["id"].get<std::string>() : i < list->size() ? entry.dump() : "(nothing)";
                    if (given != expected)
                    {
                        errors.push_back(field + "[" + std::to_string(i) + "] is " + given + " but model " + std::to_string(i) +
                                         " of the part catalog (ContentNames.PartModelList) is " + expected +
                                         ": list the catalog's prefabs in its order");
                        break;
                    }
                }
            }
        }
    if (object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"])
            CheckObject(where, child, models, errors);
}

// Accepts exactly three numbers; when it fails, out may already be partly written.
bool ReadVector(const Json& value, float out[3])
{
    if (!value.is_array() || value.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
    {
        if (!value[i].is_number())
            return false;
        out[i] = value[i].get<float>();
    }
    return true;
}

bool GenerateLayout(const Json& params, Json& fields, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!LayoutBytesFromDescription(params, bytes, error))
        return false;
    // LayoutBytesFromDescription has already rejected params without a string "name".
    TextAssetFields(params["name"].get<std::string>(), bytes, fields);
    return true;
}
} // namespace

// Splits PartModelList at each occurrence of the single-character separator, keeping empty pieces.
// A missing list or a separator that is not one character gives no models.
std::vector<std::string> PartModelNames(const std::map<std::string, std::string>& constants)
{
    std::vector<std::string> names;
    const std::string list = SharedConstant(constants, "PartModelList");
    const std::string separator = SharedConstant(constants, "PartModelListSeparator");
    if (list.empty() || separator.size() != 1)
        return names;
    size_t start = 0;
    // For "A,B", at = 1 pushes "A" and start becomes 2; the next find returns npos, which pushes
    // "B" and ends the loop. "A,,B" also yields an empty name between them.
    for (size_t at = list.find(separator[0]); ; at = list.find(separator[0], start))
    {
        names.push_back(list.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return names;
}

namespace
{
// A part script whose variants the snapping part hands to its element, and the name marker the
// snapping part tests the placed part's name for.
struct VariantElementRule
{
    // The component script a part's element carries.
    const char* script;
    // The shared-constant key whose value must occur in the part's name.
    const char* marker;
};
const VariantElementRule kVariantElementRules[] = {{"MovingBouncer", "MovingBouncerMarker"}, {"Spinner", "SpinnerMarker"}};

// Looks only at the object's own components, not its children's.
bool VariantObjectCarries(const Json& object, const std::string& script)
{
    if (!object.is_object() || !object.contains("components") || !object["components"].is_array())
        return false;
    for (const Json& component : object["components"])
        if (component.is_object() && component.value("script", "") == script)
            return true;
    return false;
}

// Searches the object and every descendant.
bool VariantTreeCarries(const Json& object, const std::string& script)
{
    if (VariantObjectCarries(object, script))
        return true;
    if (object.is_object() && object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"])
            if (VariantTreeCarries(child, script))
                return true;
    return false;
}

// A part prefab carrying a variant element's script takes a variant only through a snapping-part
// root whose name holds the script's marker and whose element child carries the script: anything
// else leaves the part in its first variant in play, whatever the layout stores.
void CheckVariantElements(const std::string& where, const Json& root, const std::map<std::string, std::string>& constants,
                          std::vector<std::string>& errors)
{
    // Only roots whose id starts with "part" and that have a string name are checked.
    if (!root.is_object() || root.value("id", "").rfind(kPrefabIdPrefix, 0) != 0 || !root.contains("name") ||
        !root["name"].is_string())
        return;
    std::string name, error;
    if (!SubstituteConstant(root["name"].get<std::string>(), constants, name, &error))
        name = root["name"].get<std::string>();
    // The name that a direct child of the root must have to hold the element.
    const std::string element = SharedConstant(constants, "ElementChildName");
    for (const VariantElementRule& rule : kVariantElementRules)
    {
        // For each rule whose script appears anywhere in the part, up to three separate errors can
        // be added.
        if (!VariantTreeCarries(root, rule.script))
            continue;
        const std::string prefix = where + ": the part \"" + name + "\" carries " + rule.script + " but ";
        if (!VariantObjectCarries(root, "SnappingPart"))
            errors.push_back(prefix + "its root has no SnappingPart to hand it a variant");
        const std::string marker = SharedConstant(constants, rule.marker);
        // An empty or missing marker constant always counts as absent.
        if (marker.empty() || name.find(marker) == std::string::npos)
            errors.push_back(prefix + "its name does not hold \"" + marker + "\" (ContentNames." + rule.marker + ")");
        bool held = false;
        // Only direct children are searched, and a child whose name cannot be substituted is
        // skipped.
        if (root.contains("children") && root["children"].is_array())
            for (const Json& child : root["children"])
            {
                std::string childName;
                if (!child.is_object() || !child.contains("name") || !child["name"].is_string() ||
                    !SubstituteConstant(child["name"].get<std::string>(), constants, childName, &error))
                    continue;
                held = held || (childName == element && VariantObjectCarries(child, rule.script));
            }
        if (!held)
            errors.push_back(prefix + "no child named \"" + element + "\" (ContentNames.ElementChildName) carries it");
    }
}
} // namespace

// The variant-element check runs even when there is no catalog; the remaining checks need models.
void CheckPartCatalog(const std::vector<std::pair<std::string, Json>>& sources,
                      const std::map<std::string, std::string>& constants, std::vector<std::string>& errors)
{
    for (const auto& [sourceName, source] : sources)
        if (source.is_object() && source.contains("scene") && source["scene"].is_array())
            for (const Json& root : source["scene"])
                CheckVariantElements(sourceName, root, constants, errors);
    const std::vector<std::string> models = PartModelNames(constants);
    if (models.empty())
        return;
    bool listed = false;
    for (const auto& [sourceName, source] : sources)
    {
        if (!source.is_object() || !source.contains("scene") || !source["scene"].is_array())
            continue;
        // Detects catalog scripts by searching the compact JSON text, which has no spaces, for
        // "script":"<name>".
        const std::string text = source.dump();
        for (const char* owner : kCatalogScripts)
            listed = listed || text.find(std::string("\"script\":\"") + owner + "\"") != std::string::npos;
        for (const Json& root : source["scene"])
            CheckObject(sourceName, root, models, errors);
    }
    // Root prefab checks run only when some scene uses a catalog script.
    if (!listed)
        return;
    std::map<std::string, std::string> roots;
    CollectRootNames(sources, constants, roots);
    // Each model needs a top-level root with id "part" + model whose substituted name is exactly
    // the model's name.
    for (size_t i = 0; i < models.size(); ++i)
    {
        const std::string id = kPrefabIdPrefix + models[i];
        const auto found = roots.find(id);
        if (found == roots.end())
            errors.push_back("part catalog: model " + std::to_string(i) + " \"" + models[i] + "\" has no prefab: no root object has the id \"" + id + "\"");
        else if (found->second != models[i])
            errors.push_back("part catalog: the prefab \"" + id + "\" is named \"" + found->second + "\", not \"" + models[i] + "\"");
    }
}

namespace
{
// Counts the object and its descendants whose tag substitutes to exactly tag; tags whose
// substitution fails are not counted.
size_t CountTagged(const Json& object, const std::string& tag, const std::map<std::string, std::string>& constants)
{
    if (!object.is_object())
        return 0;
    size_t count = 0;
    if (object.contains("tag") && object["tag"].is_string())
    {
        std::string value, error;
        if (SubstituteConstant(object["tag"].get<std::string>(), constants, value, &error) && value == tag)
            ++count;
    }
    if (object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"])
            count += CountTagged(child, tag, constants);
    return count;
}

// True when the object or any descendant has a name that substitutes to name.
bool HoldsNamed(const Json& object, const std::string& name, const std::map<std::string, std::string>& constants)
{
    if (!object.is_object())
        return false;
    if (object.contains("name") && object["name"].is_string())
    {
        std::string value, error;
        if (SubstituteConstant(object["name"].get<std::string>(), constants, value, &error) && value == name)
            return true;
    }
    if (object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"])
            if (HoldsNamed(child, name, constants))
                return true;
    return false;
}
} // namespace

namespace
{
const char kLayoutLoaderScript[] = "BuiltinLayoutLoader";

// The ids the loader components at and below `object` list.
void CollectListedLayouts(const Json& object, std::set<std::string>& listed)
{
    if (!object.is_object())
        return;
    if (object.contains("components") && object["components"].is_array())
        for (const Json& component : object["components"])
        {
            if (!component.is_object() || component.value("script", "") != kLayoutLoaderScript)
                continue;
            if (component.contains("fields") && component["fields"].contains("builtinLayouts") &&
                component["fields"]["builtinLayouts"].is_array())
                for (const Json& entry : component["fields"]["builtinLayouts"])
                    if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
                        listed.insert(entry["id"].get<std::string>());
        }
    if (object.contains("children") && object["children"].is_array())
        for (const Json& child : object["children"])
            CollectListedLayouts(child, listed);
}
} // namespace

// Makes one pass over the sources. It gathers the layout objects and the part kinds they place,
// plus the ids the loaders list. For each scene source that uses a catalog script, it checks the
// fixed-part count and the holder. The checks across sources follow after the loop.
void CheckTableContent(const std::vector<std::pair<std::string, Json>>& sources,
                       const std::map<std::string, std::string>& constants, std::vector<std::string>& errors)
{
    const std::string fixedTag = SharedConstant(constants, "TagFixedPart");
    const std::string holder = SharedConstant(constants, "PartsContainerName");
    std::vector<std::string> builtin;
    std::set<std::string> placed, listed;
    struct LayoutObject
    {
        std::string source, id, name;
    };
    std::vector<LayoutObject> builtinIds;
    for (const auto& [sourceName, source] : sources)
    {
        if (!source.is_object())
            continue;
        if (source.contains("objects") && source["objects"].is_array())
            for (const Json& object : source["objects"])
                if (object.is_object() && object.value("generator", "") == "layout" && object.contains("params") &&
                    object["params"].is_object() && object["params"].contains("name") && object["params"]["name"].is_string())
                {
                    builtin.push_back(object["params"]["name"].get<std::string>());
                    // The layout is keyed by its source and object id for the listing check, and
                    // by its params name for the default-table check.
                    builtinIds.push_back({sourceName, object.value("id", std::string()), builtin.back()});
                    if (object["params"].contains("parts") && object["params"]["parts"].is_array())
                        for (const Json& part : object["params"]["parts"])
                            if (part.is_object() && part.contains("kind") && part["kind"].is_string())
                                placed.insert(part["kind"].get<std::string>());
                }
        if (source.contains("scene") && source["scene"].is_array())
            for (const Json& root : source["scene"])
                CollectListedLayouts(root, listed);
        // With no TagFixedPart constant, both the count and the holder checks are skipped for
        // every source.
        if (fixedTag.empty() || !source.contains("scene") || !source["scene"].is_array())
            continue;
        const std::string text = source.dump();
        bool table = false;
        for (const char* owner : kCatalogScripts)
            table = table || text.find(std::string("\"script\":\"") + owner + "\"") != std::string::npos;
        if (!table)
            continue;
        size_t fixedParts = 0;
        for (const Json& root : source["scene"])
            fixedParts += CountTagged(root, fixedTag, constants);
        // A table scene must hold exactly ten tagged objects, counted at any depth across all its
        // roots.
        if (fixedParts != 10)
            errors.push_back(sourceName + ": the table's level holds " + std::to_string(fixedParts) +
                             " objects tagged \"" + fixedTag + "\"; its builder moves exactly ten");
        // An empty PartsContainerName counts as held, so the holder check passes.
        bool held = holder.empty();
        for (const Json& root : source["scene"])
            held = held || HoldsNamed(root, holder, constants);
        if (!held)
            errors.push_back(sourceName + ": the table's level holds no object named \"" + holder +
                             "\"; the parts placed in it hang under that holder");
    }
    const std::string defaultTable = SharedConstant(constants, "DefaultTableName");
    // The default table is matched against layout names, not ids, and only when some layout
    // exists.
    if (!builtin.empty() && !defaultTable.empty() && std::find(builtin.begin(), builtin.end(), defaultTable) == builtin.end())
        errors.push_back("the menu's default table \"" + defaultTable + "\" (ContentNames.DefaultTableName) is no built-in layout");
    // A layout beside those the loader lists is a built-in table too, built but never offered by the
    // menu unless it is listed as well. Layouts of other files (the editor's new table) are not.
    std::set<std::string> builtinFiles;
    // Files that contain at least one listed layout; an unlisted layout is reported only when it
    // shares a file with a listed one.
    for (const LayoutObject& layout : builtinIds)
        if (listed.count(layout.id))
            builtinFiles.insert(layout.source);
    for (const LayoutObject& layout : builtinIds)
        if (builtinFiles.count(layout.source) && !listed.count(layout.id))
            errors.push_back("the built-in layout \"" + layout.name + "\" (" + layout.id + ") is listed by no " +
                             kLayoutLoaderScript + ".builtinLayouts: the menu never offers it");
    // The built-in tables are where a player first meets the parts: each model the editor's palette
    // offers is placed by at least one of them.
    if (!builtin.empty())
        for (const std::string& model : PartModelNames(constants))
            if (!placed.count(model))
                errors.push_back("no built-in layout places the part model \"" + model +
                                 "\" of the palette (ContentNames.PartModelList)");
}

// Only "layout" params that are objects are changed, and any models or footprints given in the
// source are replaced.
void AddCatalogToLayoutParams(const std::string& generator, const std::vector<std::string>& models, Json& params,
                              const Json& footprints)
{
    if (generator == "layout" && params.is_object())
    {
        params["models"] = models;
        params["footprints"] = footprints;
    }
}

bool LayoutBytesFromDescription(const Json& params, std::vector<uint8_t>& bytes, std::string* error)
{
    // "models" and "footprints" are allowed because AddCatalogToLayoutParams adds them.
    static const char* const keys[] = {"name", "info", "texture", "skin", "parts", "guides", "models", "footprints"};
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return it.key() == k; }) == std::end(keys))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    if (!params.contains("name") || !params["name"].is_string())
        return Fail(error, "\"name\" must name the layout");
    if (!params.contains("models") || !params["models"].is_array() || params["models"].empty())
        return Fail(error, "no part catalog: the shared constants need PartModelList");
    // Maps each model name to its catalog index; a repeated name keeps its last index.
    std::map<std::string, int32_t> numbers;
    for (size_t i = 0; i < params["models"].size(); ++i)
        numbers[params["models"][i].get<std::string>()] = int32_t(i);

    LayoutFile::Layout layout;
    layout.layoutName = params["name"].get<std::string>();
    layout.infoText = params.value("info", std::string());
    layout.textureNumber = params.value("texture", 0);
    layout.skinIndex = params.value("skin", 0);
    const Json parts = params.value("parts", Json::array());
    if (!parts.is_array())
        return Fail(error, "\"parts\" must be an array");
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const Json& part = parts[i];
        const std::string where = "parts[" + std::to_string(i) + "]";
        if (!part.is_object() || !part.contains("kind") || !part["kind"].is_string())
            return Fail(error, where + ": \"kind\" must name a part model");
        for (auto it = part.begin(); it != part.end(); ++it)
            if (it.key() != "kind" && it.key() != "at" && it.key() != "turn" && it.key() != "variant" && it.key() != "suffix")
                return Fail(error, where + ": unknown key \"" + it.key() + "\"");
        const std::string kind = part["kind"].get<std::string>();
        const auto model = numbers.find(kind);
        if (model == numbers.end())
            return Fail(error, where + ": \"" + kind + "\" is no part of the catalog (ContentNames.PartModelList)");
        LayoutFile::LayoutEntry entry;
        const std::string field(ContentNames::PartFieldSeparator);
        // For example, the third part of kind "Bumper" with model number 2 is named "Bumper",
        // separator, "2", separator, "3", followed by any suffix.
        entry.objectName = kind + field + std::to_string(model->second) + field + std::to_string(i + 1) + part.value("suffix", std::string());
        if (!part.contains("at") || !ReadVector(part["at"], entry.position))
            return Fail(error, where + ": \"at\" must be [x, y, z]");
        // Only the turn about y is set; the other angles keep their default values.
        entry.eulerAngles[1] = part.value("turn", 0.0f);
        entry.variant = part.value("variant", 0);
        layout.entries.push_back(entry);
    }
    if (params.contains("guides"))
    {
        const Json& guides = params["guides"];
        // Given guides must be exactly ten points of three numbers each.
        if (!guides.is_array() || guides.size() != 10)
            return Fail(error, "\"guides\" must hold ten [x, y, z] points");
        for (const Json& point : guides)
        {
            float p[3];
            if (!ReadVector(point, p))
                return Fail(error, "\"guides\" must hold ten [x, y, z] points");
            layout.points.insert(layout.points.end(), p, p + 3);
        }
    }
    else
        for (int i = 0; i < 10; ++i)
        {
            // Without guides, ten points are placed at y 0 in two rows of five, x -4, -2, 0, 2, 4,
            // with the first five at z -2 and the rest at z 2.
            const float p[3] = {i < 5 ? -4.0f + 2 * i : -4.0f + 2 * (i - 5), 0, i < 5 ? -2.0f : 2.0f};
            layout.points.insert(layout.points.end(), p, p + 3);
        }
    LayoutFile::LayoutLimits limits;
    // The model limit is the number of distinct catalog names.
    limits.modelCount = int32_t(numbers.size());
    // The skin limit is set one above the stored skinIndex.
    limits.skinCount = layout.skinIndex + 1;
    std::string fault;
    if (!LayoutFile::CheckLayout(layout, limits, fault))
        return Fail(error, "layout \"" + layout.layoutName + "\" fails the layout check: " + fault);
    // The thumbnail is drawn into the layout before WriteLayout, so it is part of the bytes.
    if (!DrawLayoutThumbnail(layout, params.value("footprints", Json::object()), layout.thumbnail))
        return Fail(error, "layout \"" + layout.layoutName + "\": its thumbnail cannot be encoded");
    bytes = LayoutFile::WriteLayout(layout);
    return true;
}

// Registers GenerateLayout under "layout" after passing "layout" to MarkGeneratorCached.
std::map<std::string, ContentGenerator> LayoutGenerators()
{
    MarkGeneratorCached("layout");
    return {{"layout", &GenerateLayout}};
}
}
