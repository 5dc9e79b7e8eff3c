#pragma once
// A dumped scene file printed in the nested scene form: every game object whose links agree becomes a
// node of the hierarchy (with path IDs kept, so building the text again gives the same bytes); every
// other object stays in "objects" as the raw form prints it.
#include <string>

#include "Tools/BundleBuilder/SceneSources.h"

namespace BundleTools
{
// `dumped` is DumpSerializedFile's result; names: the tag manager's names (numbers without a name stay
// numbers).
Json RaiseToSceneForm(const Json& dumped, const TagNames& names);

// Dumps the file and raises it, with the tag and layer names of the "mainData" beside it when there
// is one. False with *error like DumpSerializedFile.
bool DumpSceneFile(const std::string& path, Json& out, std::string* error);
}
