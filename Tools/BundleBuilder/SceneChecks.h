#pragma once
// Build-time checks of the built objects: anything the engine's loader would have to repair (a link
// written on one side only, a component without its required companion, a value the class's
// consistency check would change) is refused here, with the object's place and the field.
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

class Object;

namespace BundleTools
{
struct CheckedObject
{
    std::string where;   // "<source>: <place> (<Class>)"
    Object* object = nullptr;
};

// Game object / component and father / children links, required and single components.
void CheckObjectLinks(const std::vector<CheckedObject>& objects, std::vector<std::string>& errors);

// Runs each object's own consistency check and refuses every object it changes, naming the first
// field that changed. Only meaningful once CheckObjectLinks found nothing: the game object's and the
// transform's checks repair links, which that function reports field by field.
void CheckConsistencyUnchanged(const std::vector<CheckedObject>& objects, ReferenceCodec& references,
                               std::vector<std::string>& errors);
}
