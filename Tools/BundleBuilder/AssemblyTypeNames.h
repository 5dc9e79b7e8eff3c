#pragma once
// The names of the classes an assembly defines, read from its metadata tables, so the builder can check
// a script class without starting the script runtime.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace BundleTools
{
// "Namespace.Name" (or "Name") of every top-level type of the assembly file. False with *error when
// the file is no readable assembly.
bool ReadAssemblyTypeNames(const std::string& path, std::set<std::string>& names, std::string* error);

// Every *.dll of a folder: full type name -> the assembly file names that define it.
bool IndexAssemblyFolder(const std::string& folder, std::map<std::string, std::vector<std::string>>& index,
                         std::vector<std::string>& errors);
}
