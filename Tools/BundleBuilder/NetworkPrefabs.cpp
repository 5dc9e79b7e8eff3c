/*
 * Tells level files from asset files and root game objects from children, and builds the network
 * prefab table. NetworkPrefabIdentityFor hashes a prefab's file name and path ID into a GUID.
 * NetworkPrefabTable computes that identity for each location in input order, rejects any identity
 * already seen, and appends one entry per prefab in the same order.
 */
#include "Tools/BundleBuilder/NetworkPrefabs.h"

#include <cstring>
#include <map>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/Sha256.h"

namespace BundleTools
{
bool IsLevelFileName(const std::string& file)
{
    // "level" must be followed by at least one character, and all of them digits: "level3" passes,
    // while "level", "level3a" and "Level3" do not.
    return file == "mainData" ||
           (file.size() > 5 && file.compare(0, 5, "level") == 0 && file.find_first_not_of("0123456789", 5) == std::string::npos);
}

bool IsRootGameObject(Object& object)
{
    if (!object.IsDerivedFrom(CLASS_GameObject))
        return false;
    // An object derived from CLASS_GameObject is a Quarn::GameObject here.
    const Transform* transform = static_cast<Quarn::GameObject&>(object).QueryComponent<Transform>();
    return transform == nullptr || transform->GetParent() == nullptr;
}

GUID NetworkPrefabIdentityFor(const PrefabLocation& location)
{
    Sha256 hash;
    // The NUL keeps "a" + 12 apart from "a1" + 2.
    hash.Update(location.file.c_str(), location.file.size() + 1);
    // The path ID is hashed as decimal text, so a negative ID includes its minus sign.
    const std::string pathID = std::to_string(location.pathID);
    hash.Update(pathID.data(), pathID.size());
    const std::array<uint8_t, 32> digest = hash.Finish();
    GUID identity;
    // The GUID takes only as many leading digest bytes as its data holds.
    std::memcpy(identity.data, digest.data(), sizeof(identity.data));
    return identity;
}

bool NetworkPrefabTable(const std::vector<PrefabLocation>& prefabs, Json& table, std::string* error)
{
    table = Json::array();
    // Keeps the first location of each identity, so a collision error can name both prefabs.
    std::map<GUID, const PrefabLocation*> seen;
    for (const PrefabLocation& prefab : prefabs)
    {
        const GUID identity = NetworkPrefabIdentityFor(prefab);
        auto [other, inserted] = seen.emplace(identity, &prefab);
        // A collision writes *error directly, so callers must pass a non-null error.
        if (!inserted)
        {
            *error = "the prefabs at \"" + prefab.file + "\" path ID " + std::to_string(prefab.pathID) + " and \"" +
                     other->second->file + "\" path ID " + std::to_string(other->second->pathID) + " share one network identity";
            return false;
        }
        // Each entry pairs the identity's four data words with a reference given by file and path
        // ID.
        table.push_back({{"first", {{"data[0]", identity.data[0]}, {"data[1]", identity.data[1]},
                                    {"data[2]", identity.data[2]}, {"data[3]", identity.data[3]}}},
                         {"second", {{"file", prefab.file}, {"pathID", prefab.pathID}}}});
    }
    return true;
}
}
