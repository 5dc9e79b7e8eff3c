/*
 * Turns the flat object list that DumpSerializedFile produces into the nested scene form. Raise
 * indexes every dumped object by path ID, and Accept gives a node to each game object whose
 * component and transform links agree in both directions. Run then drops, until nothing changes,
 * every node whose father or a child has no node. NodeJson writes the surviving nodes from the
 * roots down, and every other object is copied unchanged into "objects" in path ID order. The
 * dumped JSON is held by reference, so it must outlive the Raise that reads it.
 */
#include "Tools/BundleBuilder/SceneDump.h"

#include <filesystem>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Tools/BundleBuilder/BundleDump.h"

namespace BundleTools
{
namespace
{
// Only a bare {"pathID": n} with an integer n counts. A reference with any extra key is never
// followed, so its owner stays raw.
bool IsLocalReference(const Json& value)
{
    return value.is_object() && value.size() == 1 && value.contains("pathID") && value["pathID"].is_number_integer();
}

class Raise
{
public:
    // Tags and layers are turned around into number -> name for printing; when two names share a
    // number, the first in the map's order is kept. A repeated path ID in the dump overwrites the
    // earlier object in m_ByPathID.
    Raise(const Json& dumped, const TagNames& names) : m_Dumped(dumped)
    {
        for (const auto& [name, number] : names.tags)
            m_TagNames.emplace(number, name);
        for (const auto& [name, number] : names.layers)
            m_LayerNames.emplace(number, name);
        for (const Json& object : dumped["objects"])
            m_ByPathID[object["pathID"].get<int64_t>()] = &object;
    }

    Json Run()
    {
        // A game object joins the tree when its components and transform links agree both ways.
        for (const auto& [pathID, object] : m_ByPathID)
            if ((*object)["class"] == "GameObject")
                Accept(pathID, *object);
        // A game object whose father or child stays raw cannot be nested either: the nested form would
        // write the link differently. Repeat until nothing changes.
        for (bool changed = true; changed;)
        {
            changed = false;
            // Erasing one node can orphan another that this pass already checked, hence the outer
            // loop. Example: with A the father of B and B the father of C, refusing C removes B,
            // which in turn removes A in the same pass or the next one.
            for (std::map<int64_t, Node>::iterator it = m_Nodes.begin(); it != m_Nodes.end();)
            {
                const int64_t father = it->second.fatherGameObject;
                bool childrenNested = true;
                for (int64_t child : it->second.childGameObjects)
                    childrenNested = childrenNested && m_Nodes.count(child);
                if ((father != 0 && !m_Nodes.count(father)) || !childrenNested)
                {
                    it = m_Nodes.erase(it);
                    changed = true;
                }
                else
                    ++it;
            }
        }
        // Everything a surviving node stands for leaves the raw list: the game object, its
        // transform and its components. The components of erased nodes stay raw.
        std::set<int64_t> nested;
        for (const auto& [pathID, node] : m_Nodes)
        {
            nested.insert(pathID);
            nested.insert(node.members.begin(), node.members.end());
        }
        Json objects = Json::array();
        for (const auto& [pathID, object] : m_ByPathID)
            if (!nested.count(pathID))
                objects.push_back(*object);
        // Only roots start a tree; NodeJson reaches the rest through childGameObjects.
        Json scene = Json::array();
        for (const auto& [pathID, node] : m_Nodes)
            if (node.fatherGameObject == 0)
                scene.push_back(NodeJson(pathID));
        // "objects" is left out when every object was nested, while "scene" is written even when
        // it is empty.
        Json out = {{"file", m_Dumped["file"]}};
        if (!objects.empty())
            out["objects"] = std::move(objects);
        out["scene"] = std::move(scene);
        return out;
    }

private:
    // What Accept learned about one game object. A path ID of 0 means none: transform 0 is a
    // refused object, and fatherGameObject 0 marks a root.
    struct Node
    {
        int64_t transform = 0;
        int64_t fatherGameObject = 0;
        std::vector<int64_t> childGameObjects;
        std::vector<int64_t> components;   // after the transform
        std::set<int64_t> members;         // transform and components
    };

    // Follows a local reference to its dumped object; nullptr for any other reference or for a
    // path ID that is absent from the file.
    const Json* Object(const Json& reference) const
    {
        if (!IsLocalReference(reference))
            return nullptr;
        std::map<int64_t, const Json*>::const_iterator it = m_ByPathID.find(reference["pathID"].get<int64_t>());
        return it == m_ByPathID.end() ? nullptr : it->second;
    }

    // True only when fields is an object with exactly these keys. Any extra or missing field keeps
    // the object raw, because NodeJson writes only these.
    static bool HasExactly(const Json& fields, std::initializer_list<const char*> keys)
    {
        if (!fields.is_object() || fields.size() != keys.size())
            return false;
        for (const char* key : keys)
            if (!fields.contains(key))
                return false;
        return true;
    }

    // Every refusal is a plain return: the game object then gets no node and stays raw, together
    // with its transform and components.
    void Accept(int64_t pathID, const Json& go)
    {
        const Json& fields = go["fields"];
        if (!HasExactly(fields, {"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}))
            return;
        Node node;
        for (const Json& entry : fields["m_Component"])
        {
            const Json* component = Object(entry["second"]);
            // Each component must point back to this game object, and its class ID must match its
            // dumped class name. NodeJson keeps neither link: it drops m_GameObject and writes
            // only the class name.
            if (!component || !IsLocalReference((*component)["fields"].value("m_GameObject", Json())) ||
                (*component)["fields"]["m_GameObject"]["pathID"] != pathID ||
                ClassIDFromNameString((*component)["class"].get<std::string>()) != entry["first"].get<ClassID>())
                return;
            const int64_t componentID = entry["second"]["pathID"].get<int64_t>();
            // A component listed twice is refused, since a node lists each member once.
            if (!node.members.insert(componentID).second)
                return;
            if ((*component)["class"] == "Transform")
            {
                // The nested form writes the transform as the first component.
                if (node.transform != 0 || !node.components.empty())
                    return;
                node.transform = componentID;
            }
            else
                node.components.push_back(componentID);
        }
        if (node.transform == 0)
            return;
        // node.transform came from a successful Object lookup, so its map entry exists.
        const Json& transform = m_ByPathID[node.transform]->at("fields");
        if (!HasExactly(transform, {"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"}))
            return;
        // A father must be a Transform that lists this transform among its children. The father is
        // recorded by its game object, whose own node is checked later in Run.
        if (!transform["m_Father"].is_null())
        {
            const Json* father = Object(transform["m_Father"]);
            if (!father || (*father)["class"] != "Transform" || !IsLocalReference((*father)["fields"]["m_GameObject"]))
                return;
            bool listed = false;
            for (const Json& child : (*father)["fields"]["m_Children"])
                listed = listed || child == Json{{"pathID", node.transform}};
            if (!listed)
                return;
            node.fatherGameObject = (*father)["fields"]["m_GameObject"]["pathID"].get<int64_t>();
        }
        // Each child transform must name this transform as its father. Children keep their
        // m_Children order, which NodeJson reproduces.
        for (const Json& child : transform["m_Children"])
        {
            const Json* childTransform = Object(child);
            if (!childTransform || (*childTransform)["fields"].value("m_Father", Json()) != Json{{"pathID", node.transform}} ||
                !IsLocalReference((*childTransform)["fields"]["m_GameObject"]))
                return;
            node.childGameObjects.push_back((*childTransform)["fields"]["m_GameObject"]["pathID"].get<int64_t>());
        }
        m_Nodes[pathID] = std::move(node);
    }

    // A number that has a name prints as the name, anything else as the number. Example: with a
    // layer "Water" at 4, m_Layer 4 prints as "Water", while an unnamed 9 stays 9.
    static Json Named(const std::map<int, std::string>& names, const Json& number)
    {
        std::map<int, std::string>::const_iterator it = names.find(number.get<int>());
        return it == names.end() ? number : Json(it->second);
    }

    Json NodeJson(int64_t pathID) const
    {
        const Node& node = m_Nodes.at(pathID);
        const Json& fields = m_ByPathID.at(pathID)->at("fields");
        const Json& transform = m_ByPathID.at(node.transform)->at("fields");
        Json out = {{"name", fields["m_Name"]}, {"pathID", pathID}};
        // Defaults are left out: tag 0, layer 0 and any nonzero active flag.
        if (fields["m_Tag"] != 0)
            out["tag"] = Named(m_TagNames, fields["m_Tag"]);
        if (fields["m_Layer"] != 0)
            out["layer"] = Named(m_LayerNames, fields["m_Layer"]);
        if (fields["m_IsActive"] == 0)
            out["active"] = false;
        // A fresh transform's values are left out; compared as text so that -0 is kept.
        if (transform["m_LocalPosition"].dump() != R"({"x":0.0,"y":0.0,"z":0.0})")
            out["position"] = transform["m_LocalPosition"];
        // Because the comparison is textual, an integer 0 in place of 0.0 also differs and gets
        // printed.
        if (transform["m_LocalRotation"].dump() != R"({"x":0.0,"y":0.0,"z":0.0,"w":1.0})")
            out["rotation"] = transform["m_LocalRotation"];
        if (transform["m_LocalScale"].dump() != R"({"x":1.0,"y":1.0,"z":1.0})")
            out["scale"] = transform["m_LocalScale"];
        // The transform is written by its path ID alone. Its other fields come out as the
        // position, rotation and scale above and as the nesting itself.
        out["transform"] = {{"pathID", node.transform}};
        Json components = Json::array();
        for (int64_t componentID : node.components)
        {
            const Json& component = *m_ByPathID.at(componentID);
            // The copy drops m_GameObject, which the nesting implies.
            Json componentFields = component["fields"];
            componentFields.erase("m_GameObject");
            components.push_back({{"class", component["class"]}, {"pathID", componentID}, {"fields", std::move(componentFields)}});
        }
        if (!components.empty())
            out["components"] = std::move(components);
        Json children = Json::array();
        // After Run's pruning every listed child has a node; the count check skips any that has
        // none.
        for (int64_t child : node.childGameObjects)
            if (m_Nodes.count(child))
                children.push_back(NodeJson(child));
        if (!children.empty())
            out["children"] = std::move(children);
        return out;
    }

    const Json& m_Dumped;
    std::map<int, std::string> m_TagNames;
    std::map<int, std::string> m_LayerNames;
    std::map<int64_t, const Json*> m_ByPathID;
    std::map<int64_t, Node> m_Nodes;
};
} // namespace

// A one-shot Raise: construction indexes the dump, and Run builds the result.
Json RaiseToSceneForm(const Json& dumped, const TagNames& names)
{
    return Raise(dumped, names).Run();
}

bool DumpSceneFile(const std::string& path, Json& out, std::string* error)
{
    Json dumped;
    if (!DumpSerializedFile(path, "", dumped, error))
        return false;
    // Tag and layer names beyond the built-in ones come from the TagManager of a "mainData" file
    // in the same folder. If that file is missing or fails to dump, the built-in names alone are
    // used and its error is discarded.
    TagNames names = BuiltinTagNames();
    const std::filesystem::path settings = std::filesystem::path(path).parent_path() / "mainData";
    Json managers;
    std::string ignored;
    if (std::filesystem::exists(settings) && DumpSerializedFile(settings.string(), "", managers, &ignored))
        for (const Json& object : managers["objects"])
            if (object["class"] == "TagManager")
                AddTagManagerNames(object["fields"], {}, names);
    out = RaiseToSceneForm(dumped, names);
    return true;
}
}
