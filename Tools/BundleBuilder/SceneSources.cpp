/*
 * Lowers scene sources, which describe game objects as a nested hierarchy with optional templates,
 * into the flat object lists of the raw form, and answers path references to the game objects they
 * made. LowerSceneSources drives the work: it collects tag and layer names from every source's
 * TagManager, lets Lowering record the MonoScripts that raw sources already have, and replaces
 * each scene source by Lowering::Lower's output. It then lists the newly made mainData scripts in
 * mainData's MonoManager. One Lowering carries state across all sources: the id counter, scripts
 * keyed by file and class, execution orders per script, and the SceneIndex entries keyed by file
 * and hierarchy path that SceneIndex::Resolve reads. Every object it makes carries "$origin", the
 * place its messages name.
 */
#include "Tools/BundleBuilder/SceneSources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tools/BundleBuilder/AssemblyTypeNames.h"
#include "Tools/BundleBuilder/SharedConstants.h"

namespace BundleTools
{
const char kSceneOriginKey[] = "$origin";

namespace
{
const char kScriptComponentClass[] = "MonoBehaviour";

// Top-level game objects have an empty parent path, so the paths read "Root", then "Root/Child".
std::string JoinPath(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

// A string goes through the build constants. A non-string gives the empty text, and a failed
// substitution gives the text unchanged, with its error dropped.
std::string Substituted(const Json& value, const std::map<std::string, std::string>& constants)
{
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    std::string result, error;
    return SubstituteConstant(text, constants, result, &error) ? result : text;
}

// Names come from every source's TagManager, raw sources included, on top of the built-in ones.
// Malformed sources and objects are passed over.
TagNames CollectTagNames(const std::vector<std::pair<std::string, Json>>& sources,
                         const std::map<std::string, std::string>& constants)
{
    TagNames names = BuiltinTagNames();
    for (const auto& [name, source] : sources)
    {
        if (!source.is_object() || !source.contains("objects") || !source["objects"].is_array())
            continue;
        for (const Json& object : source["objects"])
            if (object.is_object() && object.value("class", Json()) == "TagManager" && object.contains("fields") &&
                object["fields"].is_object())
                AddTagManagerNames(object["fields"], constants, names);
    }
    return names;
}

// Joins the names in the map's alphabetical order for error messages, skipping empty ones.
std::string KnownNames(const std::map<std::string, int>& names)
{
    std::string text;
    for (const auto& [name, number] : names)
        if (!name.empty())
            text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Accepts [x, y, z] or {"x": …, "y": …, "z": …} with exactly count entries. The object form needs
// precisely the first count axis names, so {"x":1,"y":2,"w":3} fails for count 3. out is written
// as reading goes on, so it may hold partial values when this returns false.
bool ReadVector(const Json& value, int count, double* out)
{
    static const char* const axes[] = {"x", "y", "z", "w"};
    if (value.is_array() && (int)value.size() == count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!value[i].is_number())
                return false;
            out[i] = value[i].get<double>();
        }
        return true;
    }
    if (value.is_object() && (int)value.size() == count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!value.contains(axes[i]) || !value[axes[i]].is_number())
                return false;
            out[i] = value[axes[i]].get<double>();
        }
        return true;
    }
    return false;
}

Json VectorJson(const double* v, int count)
{
    static const char* const axes[] = {"x", "y", "z", "w"};
    Json out = Json::object();
    for (int i = 0; i < count; ++i)
        out[axes[i]] = v[i];
    return out;
}

// Objects merge key by key, anything else replaces.
void Overlay(Json& base, const Json& over)
{
    // Arrays and scalars are replaced whole; an instance's array field is never merged element by
    // element.
    if (!base.is_object() || !over.is_object())
    {
        base = over;
        return;
    }
    for (Json::const_iterator it = over.begin(); it != over.end(); ++it)
        Overlay(base[it.key()], it.value());
}

// Matches an instance's component to a template's: script components by their script value, the
// others by class. Example: {"class": "X"} gives class:"X". The dumped text is compared, so a
// script spelled differently never matches.
std::string ComponentKey(const Json& component)
{
    if (component.contains("script"))
        return "script:" + component["script"].dump();
    return "class:" + component.value("class", Json()).dump();
}

class Lowering
{
public:
    Lowering(const SceneContext& context, SceneIndex& index, std::vector<std::string>& errors, const TagNames& tags)
        : m_Context(context), m_Index(index), m_Errors(errors), m_Tags(tags)
    {
    }

    // Existing MonoScripts of the raw sources, reused by script components of the same file.
    void NoteRawScripts(const std::string& file, Json& objects)
    {
        // A raw MonoScript without a string id gets a generated one, written into the source
        // itself, so that script components of the same file can refer to it. When two raw scripts
        // share a key, the first one's id is kept.
        for (Json& object : objects)
        {
            if (!object.is_object() || object.value("class", Json()) != "MonoScript" || !object.contains("fields"))
                continue;
            const Json& f = object["fields"];
            const std::string key = ScriptKey(f.value("m_AssemblyName", ""), f.value("m_Namespace", ""), f.value("m_ClassName", ""));
            if (!object.contains("id") || !object["id"].is_string())
                object["id"] = NewID(file);
            m_Scripts.emplace(std::make_pair(file, key), object["id"].get<std::string>());
        }
    }

    // Only scripts that some script component gave an execution order receive m_ExecutionOrder,
    // and it overwrites any order already in their fields.
    void ApplyExecutionOrder(Json& script)
    {
        if (!script.is_object() || script.value("class", Json()) != "MonoScript" || !script.contains("id") || !script["id"].is_string())
            return;
        const auto order = m_ExecutionOrders.find(script["id"].get<std::string>());
        if (order == m_ExecutionOrders.end())
            return;
        if (!script.contains("fields") || !script["fields"].is_object())
            script["fields"] = Json::object();
        script["fields"]["m_ExecutionOrder"] = order->second;
    }

    // Turns one scene source into {"file", "objects"}: the raw objects come first in their own
    // order, then the lowered hierarchy, then the MonoScripts made for this source. "scene" and
    // "templates" are not carried over. Errors never stop the lowering: whatever could be made is
    // still returned.
    Json Lower(const std::string& sourceName, const Json& source)
    {
        m_Source = sourceName;
        m_File = source["file"].get<std::string>();
        m_Templates = source.contains("templates") ? &source["templates"] : nullptr;
        if (m_Templates && !m_Templates->is_object())
        {
            Error("templates", "expected an object of named game objects");
            m_Templates = nullptr;
        }
        m_Objects = Json::array();
        const bool hasRaw = source.contains("objects");
        if (hasRaw && !source["objects"].is_array())
            Error("objects", "expected an array");
        const Json& scene = source["scene"];
        if (!scene.is_array())
            Error("scene", "expected an array of game objects");
        else
            for (size_t i = 0; i < scene.size(); ++i)
                LowerGameObject(scene[i], "", "scene[" + std::to_string(i) + "]", nullptr);
        Json objects = hasRaw && source["objects"].is_array() ? source["objects"] : Json::array();
        for (Json& object : m_Objects)
            objects.push_back(std::move(object));
        // Raw MonoScripts get orders too, since script components may reuse them through
        // NoteRawScripts.
        for (Json& script : objects)
            ApplyExecutionOrder(script);
        for (Json& script : m_NewScripts)
        {
            ApplyExecutionOrder(script);
            // Only scripts made here are listed for the MonoManager; raw mainData scripts are not
            // added.
            if (m_File == "mainData")
                m_MainDataScripts.push_back(script["id"].get<std::string>());
            objects.push_back(std::move(script));
        }
        m_NewScripts.clear();
        // Assigned, not listed in braces: a braced list would copy every object once more.
        Json out = Json::object();
        out["file"] = m_File;
        out["objects"] = std::move(objects);
        return out;
    }

private:
    static std::string ScriptKey(const std::string& assembly, const std::string& space, const std::string& name)
    {
        return assembly + "|" + space + "|" + name;
    }

    // The counter runs across all sources, and the id names its file, so generated ids never
    // repeat within one Lowering.
    std::string NewID(const std::string& file) { return "scene object " + std::to_string(++m_Counter) + " of " + file; }

    void Error(const std::string& where, const std::string& message) { m_Errors.push_back(m_Source + ": " + where + ": " + message); }

    // The node with its template (and the template's templates) laid under it: the node itself when it
    // names no template, else `holder` filled with the merged copy.
    const Json* Resolve(const Json& node, const std::string& where, Json& holder, std::vector<std::string>& chain)
    {
        if (!node.is_object())
        {
            Error(where, "a game object is a JSON object, found " + std::string(DescribeJsonKind(node)));
            return nullptr;
        }
        if (!node.contains("template"))
            return &node;
        const Json& name = node["template"];
        if (!name.is_string() || !m_Templates || !m_Templates->contains(name.get<std::string>()))
        {
            Error(where + ".template", "no template " + name.dump() + " in this source");
            return nullptr;
        }
        const std::string text = name.get<std::string>();
        // Example: an instance of A, whose template uses B, whose template uses A again, leaves
        // the chain at [A, B] and reports "A -> B -> A".
        const std::vector<std::string>::iterator again = std::find(chain.begin(), chain.end(), text);
        if (again != chain.end())
        {
            std::string cycle;
            for (std::vector<std::string>::iterator link = again; link != chain.end(); ++link)
                cycle += *link + " -> ";
            Error(where + ".template", "templates instantiate each other: " + cycle + text);
            return nullptr;
        }
        // The name stays on the chain after this returns; LowerGameObject's ChainScope removes it
        // once the node and its children are done.
        chain.push_back(text);
        Json inner;
        const Json* resolved = Resolve((*m_Templates)[text], "templates." + text, inner, chain);
        if (!resolved)
            return nullptr;
        // Instance keys apply over the fully resolved template. Example: template components
        // [class A, class B] with instance components [class A with fields, script S] give A
        // merged with those fields, B unchanged, and S appended.
        Json base = *resolved;
        for (Json::const_iterator it = node.begin(); it != node.end(); ++it)
        {
            if (it.key() == "template")
                continue;
            // Children are appended after the template's own. When either side is not an array,
            // the instance's value replaces the template's.
            if (it.key() == "children" && it.value().is_array() && base.contains("children") && base["children"].is_array())
            {
                for (const Json& child : it.value())
                    base["children"].push_back(child);
            }
            else if (it.key() == "components" && it.value().is_array() && base.contains("components") && base["components"].is_array())
            {
                // An instance's component of a class the template has changes it; others are added.
                std::set<size_t> taken;
                // Each template component is matched at most once: with a template holding one A,
                // instance components A1 and A2 change that A with A1 and append A2.
                for (const Json& component : it.value())
                {
                    size_t match = base["components"].size();
                    for (size_t i = 0; i < base["components"].size() && component.is_object(); ++i)
                        if (!taken.count(i) && base["components"][i].is_object() && ComponentKey(base["components"][i]) == ComponentKey(component))
                        {
                            match = i;
                            break;
                        }
                    if (match == base["components"].size())
                        base["components"].push_back(component);
                    else
                    {
                        Overlay(base["components"][match], component);
                        taken.insert(match);
                    }
                }
            }
            else
                base[it.key()] = it.value();
        }
        holder = std::move(base);
        return &holder;
    }

    // Lowers the node and its children; returns the id of its Transform (empty on error).
    std::string LowerGameObject(const Json& node, const std::string& parentPath, const std::string& key,
                                const std::string* fatherID)
    {
        // The templates being instantiated stay on the chain while this node's children are lowered: a
        // template among its own descendants is a cycle too.
        struct ChainScope
        {
            std::vector<std::string>& chain;
            size_t size;
            // Runs on every return path, including the early ones on a bad node.
            ~ChainScope() { chain.resize(size); }
        } scope{m_TemplateChain, m_TemplateChain.size()};
        Json holder;
        const std::string nodeWhere = parentPath.empty() ? key : parentPath + " " + key;
        const Json* resolved = Resolve(node, nodeWhere, holder, m_TemplateChain);
        if (!resolved)
            return "";
        const Json& go = *resolved;
        static const std::set<std::string> keys = {"name", "id", "pathID", "tag", "layer", "active", "position", "rotation",
                                                   "scale", "transform", "components", "children"};
        // Unknown keys are reported, but the node is still lowered.
        for (Json::const_iterator it = go.begin(); it != go.end(); ++it)
            if (!keys.count(it.key()))
                Error(nodeWhere, "unknown key \"" + it.key() + "\"");
        // A name that is no UTF-8 text stays in the hex form the dump prints.
        const bool hexName = go.contains("name") && go["name"].is_object() && go["name"].size() == 1 && go["name"].contains("hex");
        if (!go.contains("name") || (!go["name"].is_string() && !hexName))
        {
            Error(nodeWhere, "\"name\" must name the game object");
            return "";
        }
        // A hex name joins the path as its JSON text, so a path reference must spell that segment
        // the same way.
        const std::string name = hexName ? go["name"].dump() : Substituted(go["name"], *m_Context.constants);
        const std::string path = JoinPath(parentPath, name);
        // Messages name the object by its path in the hierarchy.
        const std::string where = m_Source + ": " + path;
        auto error = [&](const std::string& field, const std::string& message) { m_Errors.push_back(where + "." + field + ": " + message); };

        // m_Name keeps the value as written; only the hierarchy path uses the substituted name.
        Json goFields = {{"m_Component", Json::array()}, {"m_Name", go["name"]}};
        int tag = kUntagged;
        // A tag number up to kLastUserTag is taken as given, even one that no name defines.
        // Anything else must be a string that names a known tag after substitution; on error the
        // tag stays kUntagged.
        if (go.contains("tag") && go["tag"].is_number_unsigned() && go["tag"].get<uint64_t>() <= kLastUserTag)
            tag = go["tag"].get<int>();
        else if (go.contains("tag"))
        {
            const std::string tagName = Substituted(go["tag"], *m_Context.constants);
            std::map<std::string, int>::const_iterator it = m_Tags.tags.find(tagName);
            if (!go["tag"].is_string() || it == m_Tags.tags.end())
                error("tag", "unknown tag " + go["tag"].dump() + " (the tag manager knows " + KnownNames(m_Tags.tags) + ")");
            else
                tag = it->second;
        }
        int layer = kDefaultLayer;
        // Layers work like tags: a number below kNumLayers as given, otherwise a known name, else
        // an error and kDefaultLayer.
        if (go.contains("layer") && go["layer"].is_number_unsigned() && go["layer"].get<uint64_t>() < kNumLayers)
            layer = go["layer"].get<int>();
        else if (go.contains("layer"))
        {
            const std::string layerName = Substituted(go["layer"], *m_Context.constants);
            std::map<std::string, int>::const_iterator it = m_Tags.layers.find(layerName);
            if (!go["layer"].is_string() || it == m_Tags.layers.end())
                error("layer", "unknown layer " + go["layer"].dump() + " (the tag manager knows " + KnownNames(m_Tags.layers) + ")");
            else
                layer = it->second;
        }
        goFields["m_Tag"] = tag;
        goFields["m_Layer"] = layer;
        bool active = true;
        if (go.contains("active"))
        {
            if (!go["active"].is_boolean())
                error("active", "expected true or false, found " + std::string(DescribeJsonKind(go["active"])));
            else
                active = go["active"].get<bool>();
        }
        goFields["m_IsActive"] = active ? 1 : 0;

        Json goObject = {{"class", "GameObject"}};
        // The game object's id, generated when absent, is fixed before the transform and
        // components, which point back to it.
        const std::string goID = TakeID(go, "id", goObject, error);
        TakePathID(go, goObject, error);
        goObject[kSceneOriginKey] = where;

        // The transform.
        Json transformObject = {{"class", "Transform"}};
        // The "transform" key names only the transform's id and pathID; its values come from the
        // node's position, rotation and scale.
        Json transformKeys = go.contains("transform") ? go["transform"] : Json::object();
        if (!transformKeys.is_object())
        {
            error("transform", "expected an object with \"id\" and/or \"pathID\"");
            transformKeys = Json::object();
        }
        for (Json::const_iterator it = transformKeys.begin(); it != transformKeys.end(); ++it)
            if (it.key() != "id" && it.key() != "pathID")
                error("transform", "unknown key \"" + it.key() + "\"");
        const std::string transformID = TakeID(transformKeys, "id", transformObject, error);
        TakePathID(transformKeys, transformObject, error);
        transformObject[kSceneOriginKey] = where;
        Json transformFields = {{"m_GameObject", {{"id", goID}}}};
        double v[4];
        // Only the values that are given are written here.
        if (go.contains("position"))
        {
            if (!ReadVector(go["position"], 3, v))
                error("position", "expected [x, y, z]");
            else
                transformFields["m_LocalPosition"] = VectorJson(v, 3);
        }
        if (go.contains("rotation"))
        {
            const Json& r = go["rotation"];
            // Euler angles are degrees, converted through Deg2Rad and EulerToQuaternion in float,
            // so the stored quaternion carries single-precision rounding.
            if (r.is_object() && r.size() == 1 && r.contains("euler"))
            {
                if (!ReadVector(r["euler"], 3, v))
                    error("rotation.euler", "expected [x, y, z] in degrees");
                else
                {
                    const Quaternionf q = EulerToQuaternion(Vector3f(Deg2Rad((float)v[0]), Deg2Rad((float)v[1]), Deg2Rad((float)v[2])));
                    const double qv[4] = {q.x, q.y, q.z, q.w};
                    transformFields["m_LocalRotation"] = VectorJson(qv, 4);
                }
            }
            else if (!ReadVector(r, 4, v))
                error("rotation", "expected {\"euler\": [x, y, z]} in degrees or a quaternion [x, y, z, w]");
            else
                transformFields["m_LocalRotation"] = VectorJson(v, 4);
        }
        if (go.contains("scale"))
        {
            if (!ReadVector(go["scale"], 3, v))
                error("scale", "expected [x, y, z]");
            else
                transformFields["m_LocalScale"] = VectorJson(v, 3);
        }
        // A root's m_Father is null; a child's names its father's transform id, passed down by the
        // recursive call.
        transformFields["m_Father"] = fatherID ? Json{{"id", *fatherID}} : Json();
        // The transform is always the first component entry, ahead of those under "components".
        goFields["m_Component"].push_back({{"first", ClassIDFromNameString("Transform")}, {"second", {{"id", transformID}}}});

        SceneIndex::Entry entry;
        entry.gameObjectID = goID;
        entry.components.emplace_back("Transform", transformID);

        // Components in their order after the transform.
        std::vector<Json> components;
        static const Json none = Json::array();
        const Json& list = go.contains("components") ? go["components"] : none;
        if (!list.is_array())
            error("components", "expected an array");
        // A component that fails to lower is left out of m_Component and the index, while the
        // others still go in.
        for (size_t i = 0; list.is_array() && i < list.size(); ++i)
        {
            const std::string at = "components[" + std::to_string(i) + "]";
            Json component;
            std::string className;
            if (LowerComponent(list[i], where + " " + at, goID, component, className,
                               [&](const std::string& field, const std::string& message) { error(at + (field.empty() ? "" : "." + field), message); }))
            {
                // Script components register under MonoBehaviour's class ID, the className that
                // LowerComponent sets for them.
                goFields["m_Component"].push_back({{"first", ClassIDFromNameString(className)}, {"second", {{"id", component["id"]}}}});
                entry.components.emplace_back(className, component["id"].get<std::string>());
                components.push_back(std::move(component));
            }
        }
        goObject["fields"] = std::move(goFields);
        // Game objects with the same path each add an entry, and SceneIndex::Resolve then refuses
        // path references to them as ambiguous.
        m_Index.files[m_File][path].push_back(entry);

        // The objects go out in hierarchy order: the game object, its transform, its components, then
        // each child's the same way.
        const size_t transformSlot = m_Objects.size() + 1;
        m_Objects.push_back(std::move(goObject));
        transformObject["fields"] = std::move(transformFields);
        m_Objects.push_back(std::move(transformObject));
        for (Json& component : components)
            m_Objects.push_back(std::move(component));

        Json children = Json::array();
        const Json& childList = go.contains("children") ? go["children"] : none;
        if (!childList.is_array())
            error("children", "expected an array of game objects");
        for (size_t i = 0; childList.is_array() && i < childList.size(); ++i)
        {
            const std::string childTransform = LowerGameObject(childList[i], path, "children[" + std::to_string(i) + "]", &transformID);
            // A child that failed to lower returns an empty id and is left out of m_Children.
            if (!childTransform.empty())
                children.push_back({{"id", childTransform}});
        }
        m_Objects[transformSlot]["fields"]["m_Children"] = std::move(children);
        return transformID;
    }

    template<class ErrorFn>
    bool LowerComponent(const Json& component, const std::string& where, const std::string& goID, Json& out,
                        std::string& className, ErrorFn error)
    {
        // Hard mistakes return false and drop the component. Unknown keys and a misplaced
        // "assembly" or "executionOrder" are only reported, and the component is still made.
        if (!component.is_object())
        {
            error("", "a component is a JSON object, found " + std::string(DescribeJsonKind(component)));
            return false;
        }
        static const std::set<std::string> keys = {"class", "script", "assembly", "executionOrder", "id", "pathID", "fields",
                                                   "generator", "params"};
        for (Json::const_iterator it = component.begin(); it != component.end(); ++it)
            if (!keys.count(it.key()))
                error("", "unknown key \"" + it.key() + "\"");
        Json fields = component.contains("fields") ? component["fields"] : Json::object();
        if (!fields.is_object())
        {
            error("fields", "expected an object, found " + std::string(DescribeJsonKind(fields)));
            return false;
        }
        if (component.contains("script") == component.contains("class"))
        {
            error("", "a component names either its \"class\" or its \"script\"");
            return false;
        }
        if (component.contains("class"))
        {
            if (!component["class"].is_string())
            {
                error("class", "expected a class name");
                return false;
            }
            className = component["class"].get<std::string>();
            const ClassID id = ClassIDFromNameString(className);
            // A negative ID is an unknown name; a known class must also derive from Component.
            if (id < 0 || !IsDerivedFromClassID(id, ClassIDFromNameString("Component")))
            {
                error("class", "\"" + className + "\" is not a component class");
                return false;
            }
            if (className == "Transform")
            {
                error("class", "the Transform is every game object's own: give \"position\", \"rotation\" and \"scale\"");
                return false;
            }
        }
        else
        {
            className = kScriptComponentClass;
            std::string scriptID;
            if (!ScriptFor(component, where, scriptID, error) || !TakeExecutionOrder(component, scriptID, error))
                return false;
            fields["m_Script"] = {{"id", scriptID}};
        }
        if (component.contains("assembly") && !component.contains("script"))
            error("assembly", "only a script component names an assembly");
        if (component.contains("executionOrder") && !component.contains("script"))
            error("executionOrder", "only a script component has an execution order");
        out = {{"class", className}};
        TakeID(component, "id", out, error);
        TakePathID(component, out, error);
        out[kSceneOriginKey] = where;
        // generator and params are copied unchanged beside the fields; nothing here reads them.
        for (const char* key : {"generator", "params"})
            if (component.contains(key))
                out[key] = component[key];
        // m_GameObject always points at the owning game object and overrides any value given in
        // fields.
        fields["m_GameObject"] = {{"id", goID}};
        out["fields"] = std::move(fields);
        return true;
    }

    // The order is the script's, so every component running it that gives one must give the same.
    template<class ErrorFn>
    bool TakeExecutionOrder(const Json& component, const std::string& scriptID, ErrorFn error)
    {
        // The first order given for a script id wins, and a repeat of the same value is accepted.
        // Example: two components of script S giving 10 and then 20 report the second.
        if (!component.contains("executionOrder"))
            return true;
        const Json& order = component["executionOrder"];
        if (!order.is_number_integer() || order.get<int64_t>() < INT32_MIN || order.get<int64_t>() > INT32_MAX)
        {
            error("executionOrder", "expected a whole number");
            return false;
        }
        const auto inserted = m_ExecutionOrders.emplace(scriptID, order.get<int>());
        if (!inserted.second && inserted.first->second != order.get<int>())
        {
            error("executionOrder", "the script already has execution order " + std::to_string(inserted.first->second) +
                                        " from another of its components");
            return false;
        }
        return true;
    }

    template<class ErrorFn>
    bool ScriptFor(const Json& component, const std::string& where, std::string& scriptID, ErrorFn error)
    {
        if (!component["script"].is_string() || component["script"].get<std::string>().empty())
        {
            error("script", "expected a script class name");
            return false;
        }
        const std::string fullName = component["script"].get<std::string>();
        // The namespace is everything before the last dot: "Game.UI.Menu" gives namespace
        // "Game.UI" and class "Menu". A name without a dot has an empty namespace.
        const size_t dot = fullName.rfind('.');
        const std::string space = dot == std::string::npos ? "" : fullName.substr(0, dot);
        const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        std::string assembly;
        if (component.contains("assembly"))
        {
            if (!component["assembly"].is_string() || component["assembly"].get<std::string>().empty())
            {
                error("assembly", "expected an assembly file name");
                return false;
            }
            assembly = component["assembly"].get<std::string>();
        }
        // When built assemblies are known, the class must be found in them: in the named assembly
        // if one is given, else in exactly one assembly. Without them the assembly must be named,
        // and it is not checked.
        if (!m_Context.managedFolder.empty())
        {
            const std::map<std::string, std::vector<std::string>>& types = AssemblyTypes();
            std::map<std::string, std::vector<std::string>>::const_iterator it = types.find(fullName);
            std::vector<std::string> holders = it == types.end() ? std::vector<std::string>() : it->second;
            if (!assembly.empty())
            {
                if (std::find(holders.begin(), holders.end(), assembly) == holders.end())
                {
                    error("script", "no script class \"" + fullName + "\" in the built assembly \"" + assembly + "\"");
                    return false;
                }
            }
            else if (holders.empty())
            {
                error("script", "no script class \"" + fullName + "\" in the built assemblies");
                return false;
            }
            else if (holders.size() > 1)
            {
                error("script", "\"" + fullName + "\" is defined by several assemblies: name one with \"assembly\"");
                return false;
            }
            else
                assembly = holders.front();
        }
        else if (assembly.empty())
        {
            error("script", "no assemblies were given to find \"" + fullName + "\" in: name its \"assembly\"");
            return false;
        }
        // Components of the same class in the same file share one MonoScript, whether raw or made
        // here; another file gets its own.
        const std::pair<std::string, std::string> key(m_File, ScriptKey(assembly, space, name));
        std::map<std::pair<std::string, std::string>, std::string>::iterator found = m_Scripts.find(key);
        if (found != m_Scripts.end())
        {
            scriptID = found->second;
            return true;
        }
        scriptID = NewID(m_File);
        m_Scripts.emplace(key, scriptID);
        // The new script joins the output only at the end of Lower.
        m_NewScripts.push_back({{"class", "MonoScript"}, {"id", scriptID}, {kSceneOriginKey, where + " script"},
                                {"fields", {{"m_Name", name}, {"m_ClassName", name}, {"m_Namespace", space}, {"m_AssemblyName", assembly}}}});
        return true;
    }

    const std::map<std::string, std::vector<std::string>>& AssemblyTypes()
    {
        // Built on the first script lookup and reused for all sources.
        if (!m_AssemblyTypes)
        {
            m_AssemblyTypes = std::make_unique<std::map<std::string, std::vector<std::string>>>();
            // A file that is no assembly (a native library beside them) only means its classes are unknown.
            std::vector<std::string> ignored;
            IndexAssemblyFolder(m_Context.managedFolder, *m_AssemblyTypes, ignored);
        }
        return *m_AssemblyTypes;
    }

    template<class ErrorFn>
    std::string TakeID(const Json& node, const char* key, Json& object, ErrorFn error)
    {
        std::string id;
        // An id that is not a non-empty string is reported, and a generated one is used in its
        // place.
        if (node.contains(key))
        {
            if (!node[key].is_string() || node[key].get<std::string>().empty())
                error(key, "expected a name");
            else
                id = node[key].get<std::string>();
        }
        if (id.empty())
            id = NewID(m_File);
        object["id"] = id;
        return id;
    }

    template<class ErrorFn>
    void TakePathID(const Json& node, Json& object, ErrorFn error)
    {
        if (!node.contains("pathID"))
            return;
        // Path IDs must lie in 1 to INT32_MAX; a bad one is reported and the object gets none.
        if (!node["pathID"].is_number_integer() || node["pathID"].get<int64_t>() <= 0 || node["pathID"].get<int64_t>() > INT32_MAX)
            error("pathID", "expected a positive integer");
        else
            object["pathID"] = node["pathID"];
    }

    const SceneContext& m_Context;
    SceneIndex& m_Index;
    std::vector<std::string>& m_Errors;
    const TagNames& m_Tags;
    std::string m_Source;
    std::string m_File;
    const Json* m_Templates = nullptr;
    std::vector<std::string> m_TemplateChain;
    Json m_Objects;
    std::vector<Json> m_NewScripts;
    // Script id -> the execution order its components give.
    std::map<std::string, int> m_ExecutionOrders;

public:
    // The scripts made for "mainData", which the script manager there lists so that they load with it.
    std::vector<std::string> m_MainDataScripts;

private:
    std::map<std::pair<std::string, std::string>, std::string> m_Scripts;
    std::unique_ptr<std::map<std::string, std::vector<std::string>>> m_AssemblyTypes;
    size_t m_Counter = 0;
};

bool IsIntegerType(const std::string& type)
{
    static const std::set<std::string> types = {"char", "SInt8", "UInt8", "SInt16", "UInt16", "int", "SInt32", "unsigned int",
                                                "UInt32", "SInt64", "UInt64"};
    return types.count(type) > 0;
}

// Walks a JSON value alongside its type tree and turns a boolean into 1 or 0 wherever the tree has
// a leaf of an integer type. Booleans anywhere else, and keys the tree does not name, are left as
// they are.
void FlagsFromBooleans(const TypeDescription& node, Json& value)
{
    if (value.is_boolean())
    {
        if (node.m_Children.empty() && IsIntegerType(node.m_Type))
            value = value.get<bool>() ? 1 : 0;
        return;
    }
    // Containers are a node around one array whose second child is the element.
    const TypeDescription* array = node.m_IsArray ? &node
                                   : node.m_Children.size() == 1 && node.m_Children.front().m_IsArray ? &node.m_Children.front()
                                                                                                       : nullptr;
    // The element type is the array node's second child; an array whose tree lacks that shape is
    // left untouched.
    if (value.is_array() && array && array->m_Children.size() == 2)
    {
        for (Json& element : value)
            FlagsFromBooleans(array->m_Children.back(), element);
        return;
    }
    if (!value.is_object())
        return;
    for (const TypeDescription& child : node.m_Children)
        if (value.contains(child.m_Name))
            FlagsFromBooleans(child, value[child.m_Name]);
}
} // namespace

TagNames BuiltinTagNames()
{
    // The names that exist before any TagManager adds its own; AddTagManagerNames never overwrites
    // them.
    TagNames names;
    names.tags = {{"Untagged", kUntagged}, {"Respawn", kRespawnTag}, {"Finish", kFinishTag}, {"EditorOnly", kEditorOnlyTag},
                  {"MainCamera", kMainCameraTag}, {"Player", kPlayerTag}, {"GameController", kGameControllerTag}};
    names.layers = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}};
    return names;
}

void AddTagManagerNames(const Json& fields, const std::map<std::string, std::string>& constants, TagNames& names)
{
    // Entry i of the tags list gets kFirstUserTag + i, so an empty entry still uses up its number.
    // A name that is already known keeps its first number.
    if (fields.contains("tags") && fields["tags"].is_array())
        for (size_t i = 0; i < fields["tags"].size(); ++i)
            if (!Substituted(fields["tags"][i], constants).empty())
                names.tags.emplace(Substituted(fields["tags"][i], constants), kFirstUserTag + (int)i);
    // User layers come from fields named "User Layer N"; a missing or empty one leaves that layer
    // unnamed.
    for (int layer = kFirstUserLayer; layer < kNumLayers; ++layer)
    {
        const std::string key = "User Layer " + std::to_string(layer);
        if (fields.contains(key) && !Substituted(fields[key], constants).empty())
            names.layers.emplace(Substituted(fields[key], constants), layer);
    }
}

bool SceneIndex::IsPathReference(const Json& value)
{
    // A path reference is {"path": "..."}, with at most a "file" beside it.
    return value.is_object() && value.contains("path") && value["path"].is_string() &&
           (value.size() == 1 || (value.size() == 2 && value.contains("file")));
}

bool SceneIndex::Resolve(const Json& value, const std::string& currentFile, const std::string& referencedClass,
                         std::string& id, std::string* error) const
{
    // The file defaults to the referencing one, and the path must belong to exactly one game
    // object there.
    const std::string file = value.contains("file") && value["file"].is_string() ? value["file"].get<std::string>() : currentFile;
    const std::string path = value["path"].get<std::string>();
    std::map<std::string, std::map<std::string, std::vector<Entry>>>::const_iterator inFile = files.find(file);
    const std::vector<Entry>* entries = nullptr;
    if (inFile != files.end())
    {
        std::map<std::string, std::vector<Entry>>::const_iterator at = inFile->second.find(path);
        entries = at == inFile->second.end() ? nullptr : &at->second;
    }
    if (!entries)
    {
        *error = "reference to path \"" + path + "\" of \"" + file + "\": no game object has this path";
        return false;
    }
    if (entries->size() > 1)
    {
        *error = "reference to path \"" + path + "\" of \"" + file + "\": " + std::to_string(entries->size()) +
                 " game objects have this path";
        return false;
    }
    const Entry& entry = entries->front();
    // Script fields name the managed class ("$Name"): an engine class by its name, or a script class,
    // which only a script component can be (the class itself is checked when the reference is encoded).
    std::string engineClass = referencedClass;
    // Example: "$MyScript", which is no engine class, becomes MonoBehaviour, so the game object's
    // single script component is chosen.
    if (!engineClass.empty() && engineClass[0] == '$')
    {
        engineClass = engineClass.substr(1);
        if (ClassIDFromNameString(engineClass) <= 0)
            engineClass = "MonoBehaviour";
    }
    const ClassID expected = ClassIDFromNameString(engineClass);
    // An unknown or empty class, or GameObject and its bases, selects the game object itself. Any
    // other class needs exactly one component derived from it; two such components give "2
    // components of class …" and ask for an id.
    if (expected <= 0 || IsDerivedFromClassID(ClassIDFromNameString("GameObject"), expected))
    {
        id = entry.gameObjectID;
        return true;
    }
    std::vector<std::string> matches;
    for (const auto& [className, componentID] : entry.components)
        if (IsDerivedFromClassID(ClassIDFromNameString(className), expected))
            matches.push_back(componentID);
    if (matches.size() != 1)
    {
        *error = "reference to path \"" + path + "\" of \"" + file + "\": the game object has " +
                 (matches.empty() ? std::string("no ") : std::to_string(matches.size()) + " components of class ") +
                 (matches.empty() ? engineClass : engineClass + ": give the component's \"id\" instead");
        return false;
    }
    id = matches.front();
    return true;
}

bool IsSceneSource(const Json& source)
{
    return source.is_object() && source.contains("scene");
}

void LowerSceneSources(std::vector<std::pair<std::string, Json>>& sources, const SceneContext& context, SceneIndex& index,
                       std::vector<std::string>& errors)
{
    static const std::map<std::string, std::string> noConstants;
    // A context without constants gets an empty table, so the lowering can always read one.
    SceneContext withConstants = context;
    if (!withConstants.constants)
        withConstants.constants = &noConstants;
    bool any = false;
    for (const auto& source : sources)
        any = any || IsSceneSource(source.second);
    // With no scene source nothing is changed, not even the ids of raw scripts.
    if (!any)
        return;
    const TagNames tags = CollectTagNames(sources, *withConstants.constants);
    Lowering lowering(withConstants, index, errors, tags);
    // Raw scripts are noted before any scene source is lowered, so script components reuse them
    // whatever the order of the sources.
    for (auto& [name, source] : sources)
        if (source.is_object() && source.contains("file") && source["file"].is_string() && source.contains("objects") &&
            source["objects"].is_array())
            lowering.NoteRawScripts(source["file"].get<std::string>(), source["objects"]);
    for (auto& [name, source] : sources)
    {
        if (!IsSceneSource(source))
            continue;
        for (Json::const_iterator it = source.begin(); it != source.end(); ++it)
            if (it.key() != "file" && it.key() != "objects" && it.key() != "scene" && it.key() != "templates")
                errors.push_back(name + ": unknown key \"" + it.key() + "\"");
        if (!source.contains("file") || !source["file"].is_string())
            continue;   // the raw planning names this mistake
        // The scene source is replaced in place by its raw form and keeps its name.
        source = lowering.Lower(name, source);
    }
    // The script manager lists the scripts it loads with; only those of its own file, so that loading
    // it never reaches into a level.
    if (lowering.m_MainDataScripts.empty())
        return;
    // Every MonoManager in a mainData source gets the new ids appended, including one in a source
    // lowered just above. A MonoManager without fields has them made.
    for (auto& [name, source] : sources)
    {
        if (!source.is_object() || source.value("file", Json()) != "mainData" || !source.contains("objects") || !source["objects"].is_array())
            continue;
        for (Json& object : source["objects"])
        {
            if (!object.is_object() || object.value("class", Json()) != "MonoManager")
                continue;
            if (!object.contains("fields"))
                object["fields"] = Json::object();
            Json& fields = object["fields"];
            if (!fields.is_object())
                continue;   // planning names the mistake
            if (!fields.contains("m_Scripts"))
                fields["m_Scripts"] = Json::array();
            if (!fields["m_Scripts"].is_array())
                continue;
            for (const std::string& id : lowering.m_MainDataScripts)
                fields["m_Scripts"].push_back({{"id", id}});
        }
    }
}

void IntegerFlagsFromBooleans(const TypeDescription& root, Json& fields)
{
    // Converts the booleans in fields to 1 or 0 wherever root's type tree has an integer leaf.
    FlagsFromBooleans(root, fields);
}
}
