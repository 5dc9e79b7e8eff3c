#pragma once
// Script components in the content tools. A script component's stored form ends with its script's
// serialized fields, which only the script class knows: the tools run the embedded script runtime on
// the bundle's own assemblies, give the component its script instance, and take the component's type
// description from the engine's transfer, so that field names, kinds and defaults (the field
// initialisers) are the script's own and the bytes are the ones the player reads.
#include <string>

class Object;
class TypeDescription;

namespace BundleTools
{
// Script classes are available: a runtime already runs in this process with its engine assembly, or
// one is started now on `assemblyFolder` (a bundle's "Managed" folder, holding the core library). The
// runtime cannot start twice in a process: a later folder whose assemblies differ from the ones in
// use is loaded into a script domain of its own, so every bundle is built against its own scripts.
// False with *error when no runtime can be had; an empty folder only asks whether one already runs.
bool EnsureToolScriptRuntime(const std::string& assemblyFolder, std::string* error);

// Which bytes the tools read scripts from; empty when no runtime was started by them.
std::string ToolScriptRuntimeFolder();

// Digest of the script assemblies the runtime was started on (0 when none): part of the input key of
// every built file that holds script components.
unsigned long long ToolScriptAssemblyDigest();

// The type description of a script component running the named class, as written by the engine.
// Descriptions are kept per class for the process. False with *error when the class does not exist
// or is not a script class.
bool ScriptComponentTypeDescription(const std::string& assemblyName, const std::string& nameSpace,
                                    const std::string& className, const TypeDescription*& out, std::string* error);

// True when `target` is a script component whose script class, or one of its bases, is named
// `managedClassName`: what a script field of that class can hold.
bool ScriptObjectIsA(const Object& target, const std::string& managedClassName);
}
