#pragma once
// Prints a serialized file as the JSON source the builder reads: {"file": ..., "objects": [...]}.
#include <string>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
// The name the engine knows a bundle file by, from its name on disk: the built-in resource file
// lives in the Data folder under its last path component.
std::string BundleNameForDiskName(const std::string& diskName);
std::string DiskNameForBundleName(const std::string& bundleName);

// Decodes the whole file. `bundleName` is the "file" of the result (empty: derived from the path).
// False with *error when the file cannot be read as a whole; objects of unknown classes are errors too.
// Script components print their script fields too when the file's Data folder (`dataFolder`; for a
// path, the folder the file is in) holds the assemblies in "Managed" and the script assets they name.
bool DumpSerializedFile(const std::string& path, const std::string& bundleName, Json& out, std::string* error);
bool DumpSerializedFileBytes(const std::vector<UInt8>& bytes, const std::string& bundleName, Json& out, std::string* error,
                             const std::string& dataFolder = std::string());

// Writes "<output>/<diskName>.json" for every serialized file of a Data folder (the Managed folder and
// non-serialized files are skipped). Errors are appended; false when any file failed.
bool DumpFolder(const std::string& dataFolder, const std::string& outputFolder, std::vector<std::string>& errors);
}
