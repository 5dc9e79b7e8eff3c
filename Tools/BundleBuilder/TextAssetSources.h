#pragma once
// Text assets holding a file's bytes unchanged (binary data such as built-in layouts):
//   {"class": "TextAsset", "generator": "text-asset",
//    "params": {"file": "Layouts/Classic.layout",    path below the content folder
//               "name": "Classic"}}                    optional: the file's name without extension
// The asset's path name ends in ".bytes", which marks its text as raw bytes for the scripts that
// read it, so nothing is dropped as invalid text.
#include <map>
#include <string>

#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
// The fields of a text asset holding exactly these bytes.
void TextAssetFields(const std::string& name, const std::vector<uint8_t>& bytes, Json& fields);
std::map<std::string, ContentGenerator> TextAssetGenerators();
}
