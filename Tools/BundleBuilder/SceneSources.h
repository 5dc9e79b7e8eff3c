#pragma once
// The scene form of a builder source: game objects nested by hierarchy, lowered to the raw objects
// (GameObject, Transform, components, MonoScripts) before the build plans them, so both forms make
// exactly the same bytes.
//
//   {"file": "level0",
//    "templates": {"Bumper": <game object>},        optional: named sub-trees
//    "objects": [<raw object>, ...],                 optional: assets and anything the scene form cannot say
//    "scene": [<game object>, ...]}                  root game objects
//
// A game object:
//   {"name": "Ball", "id": "ball", "pathID": 20,     id and pathID optional
//    "tag": "Ball", "layer": "Board", "active": true,
//    "position": [0, 1, 0], "rotation": {"euler": [0, 90, 0]} or [x, y, z, w], "scale": [1, 1, 1],
//    "transform": {"id": "ballT", "pathID": 21},    optional
//    "components": [{"class": "SphereCollider", "fields": {"m_Radius": 0.5}},
//                   {"script": "Game.Flipper", "assembly": "Assembly-QuarnScript.dll", "fields": {...},
//                    "executionOrder": -10}],       optional: the script's m_ExecutionOrder
//    "children": [<game object>, ...],
//    "template": "Bumper"}                           an instance: keys given here override the template's
//
// Component fields take true/false for the integer flags the engine stores (m_Enabled, ...). A reference
// may name a game object by path: {"path": "Table/Ball"} (or {"file": "level0", "path": ...}); where a
// component is expected it is the game object's component of that class.
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

class TypeDescription;

namespace BundleTools
{
// Where every lowered game object sits, for references by path.
class SceneIndex
{
public:
    struct Entry
    {
        std::string gameObjectID;
        std::vector<std::pair<std::string, std::string>> components;   // class name, id
    };
    // file -> "Root/Child" -> the game objects at that path (more than one: ambiguous).
    std::map<std::string, std::map<std::string, std::vector<Entry>>> files;

    static bool IsPathReference(const Json& value);
    // The raw id a {"path": ...} reference stands for, given the class the field holds.
    bool Resolve(const Json& value, const std::string& currentFile, const std::string& referencedClass,
                 std::string& id, std::string* error) const;
};

struct SceneContext
{
    const std::map<std::string, std::string>* constants = nullptr;
    // Folder of the built assemblies, for checking script classes; empty: scripts name their assembly.
    std::string managedFolder;
};

bool IsSceneSource(const Json& source);

// Tag and layer names as a build's tag manager knows them.
struct TagNames
{
    std::map<std::string, int> tags;
    std::map<std::string, int> layers;
};
TagNames BuiltinTagNames();
// Adds the user tags and layers of a TagManager's fields ("tags", "User Layer N").
void AddTagManagerNames(const Json& fields, const std::map<std::string, std::string>& constants, TagNames& names);

// Rewrites every scene-form source into the raw form in place. Errors name the source, the object
// path and the key.
void LowerSceneSources(std::vector<std::pair<std::string, Json>>& sources, const SceneContext& context,
                       SceneIndex& index, std::vector<std::string>& errors);

// The key a lowered raw object carries with its place in the scene form, for messages.
extern const char kSceneOriginKey[];

// Scene-form fields may give true/false where the type stores an integer flag: turned into 1/0 here.
void IntegerFlagsFromBooleans(const TypeDescription& root, Json& fields);
}
