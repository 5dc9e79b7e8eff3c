#pragma once
// Network-instantiable prefabs. Every root game object of an asset file (any file that is not a
// level) is a prefab; the builder lists each in the network manager's "m_AssetToPrefab" under a
// 16-byte identity derived from where it is stored, so every player running the same bundle names a
// prefab the same way on the wire and Network.Instantiate can find it on the other side.
#include <string>
#include <vector>

#include "Runtime/Utilities/GUID.h"
#include "Tools/BundleBuilder/TypeTreeJson.h"

class Object;

namespace BundleTools
{
struct PrefabLocation
{
    std::string file;
    SInt32 pathID = 0;
};

// "mainData" and "level<N>" hold scenes; their root objects are scene objects, not prefabs.
bool IsLevelFileName(const std::string& file);
// A game object whose transform has no father (a game object without a transform counts as a root).
bool IsRootGameObject(Object& object);
// The identity of the prefab stored at the location: the first 16 bytes of a SHA-256 of the file
// name and path ID, so it changes only when the prefab moves.
GUID NetworkPrefabIdentityFor(const PrefabLocation& location);
// The "m_AssetToPrefab" field value listing the prefabs (references by file and path ID); false with
// an error when two of them would share an identity.
bool NetworkPrefabTable(const std::vector<PrefabLocation>& prefabs, Json& table, std::string* error);
}
