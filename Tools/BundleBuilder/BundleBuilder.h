#pragma once
// The content builder: JSON sources in, the application bundle's Data folder out. Objects are made
// through the class registry, filled through their own read transfer from bytes encoded against the
// class's type description, and written by the persistent manager, so the files are exactly what the
// engine's reader expects.
//
// A source is one JSON object:
//   {"file": "level0",                       bundle name of the output file
//    "objects": [{"class": "GameObject",     registered class name
//                 "pathID": 3,               optional: next free path ID of the file otherwise
//                 "id": "player",            optional: a name other sources can reference
//                 "generator": "cube", "params": {...},   optional: fields made by code
//                 "fields": {...}}]}         fields left out keep the class's defaults
// References: null, {"pathID": n} (same file), {"file": name, "pathID": n}, or {"id": name}.
// A string "${Name}" is the shared constant Name.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/TypeTreeJson.h"

class Object;

namespace BundleTools
{
struct BundleSource
{
    std::string name;   // where it came from, for messages
    std::string text;
};

struct BuildOptions
{
    std::string outputFolder;
    // The folder every file a source names is read from; empty: the checkout's Content/.
    std::string contentFolder;
    // Assemblies (*.dll and their *.mdb) to copy into <output>/Managed; empty: none.
    std::string managedFolder;
    // The C# class of shared constants; empty: none.
    std::string constantsFile;
    // Skip writing a file whose inputs are unchanged since the last build into the same folder.
    bool incremental = true;
    // Refuse objects the loader would have to repair (one-sided links, missing required components,
    // values its consistency checks change). Off only for tests of those repairs.
    bool refuseLoadRepairs = true;
};

struct BuildReport
{
    bool succeeded = false;
    std::vector<std::string> errors;
    std::vector<std::string> written;    // bundle names written by this run
    std::vector<std::string> upToDate;   // bundle names left as they were
    size_t generatorsRun = 0;            // generators that ran
    size_t generatorsReused = 0;         // generators whose cached fields were taken
    std::string Errors() const;
};

// Every *.json under the folder, in path order (names relative to the folder's parent).
bool CollectSources(const std::string& folder, std::vector<BundleSource>& sources, std::vector<std::string>& errors);

BuildReport BuildBundle(const std::vector<BundleSource>& sources, const BuildOptions& options);

// Convenience for tests and tools: sources given as JSON values.
BuildReport BuildBundle(const std::vector<std::pair<std::string, Json>>& sources, const BuildOptions& options);

// A bundle for a test: the Content folder's project settings and built-in resources, with
// `firstSceneObjects` (the "objects" array of a source) as the first scene in "mainData", plus any
// extra sources (other levels, shared assets). No assemblies are copied.
BuildReport BuildTestBundle(const Json& firstSceneObjects, const std::string& outputFolder,
                            const std::vector<std::pair<std::string, Json>>& extraSources = {},
                            bool refuseLoadRepairs = true);

// Engine test bundles keep the engine's own settings whatever the game's ask: a portrait 320 x 480 screen (their
// pictures and touch positions are laid out for a portrait drawable) and one level, the first scene
// they are given (the game's other levels have no source in them). Changes a PlayerSettings or
// BuildSettings object of a source's "objects"; any other object is left alone.
void UseEngineTestSettings(Json& object);

// The tree's Content folder and shared-constants file (compiled in).
std::string DefaultContentFolder();
std::string DefaultConstantsFile();

// Procedural content: a generator turns its params into field values of the object's class, which are
// checked like literal fields (literal "fields" are laid over them).
typedef std::function<bool(const Json& params, Json& fields, std::string* error)> ContentGenerator;
void RegisterContentGenerator(const std::string& name, ContentGenerator generator);

// An object's stored bytes, written through its own transfer (for generators that build an engine
// object and decode it into fields).
std::vector<UInt8> WriteObjectForMemory(Object& object);
}
