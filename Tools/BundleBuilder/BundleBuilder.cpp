/*
 * Turns JSON source files into serialized bundle files. BuildBundle parses the sources and runs
 * one Build. The Build plans objects, assigns path IDs and ids, and creates live engine objects.
 * It fills each object by decoding its written defaults and overlaying generator and source
 * fields, then encoding the result and reading it back in. It adds derived managers, checks the
 * layout and links, and writes each file through the persistent manager only when its inputs or
 * on-disk bytes changed. The steps share m_Objects and BuildReferences; BuildReferences finds
 * planned objects by file and path ID or by id and encodes references as instance IDs. The Build's
 * destructor unlinks and deletes every object it created.
 */
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/AdResources.h"
#include "Tools/BundleBuilder/AnimationClipSources.h"
#include "Tools/BundleBuilder/FontSources.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/TextureSources.h"
#include "Tools/BundleBuilder/MaterialSources.h"
#include "Tools/BundleBuilder/AudioSources.h"
#include "Tools/BundleBuilder/MeshSources.h"
#include "Tools/BundleBuilder/NetworkPrefabs.h"
#include "Tools/BundleBuilder/LayoutThumbnail.h"
#include "Tools/BundleBuilder/ShaderNames.h"
#include "Tools/BundleBuilder/PartCatalog.h"
#include "Tools/BundleBuilder/ScriptFieldRules.h"
#include "Tools/BundleBuilder/SceneChecks.h"
#include "Tools/BundleBuilder/ShapeMeshes.h"
#include "Tools/BundleBuilder/DrawnTextures.h"
#include "Tools/BundleBuilder/TextAssetSources.h"
#include "Tools/BundleBuilder/SceneSources.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/AssemblyDigestList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Utilities/File.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/BundleBuilder/GUISkinSources.h"
#include "Tools/BundleBuilder/ScriptFieldSources.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/TextAsset.h"

#ifndef QUARN_CONTENT_DIR
// Compile definitions can override these paths. An empty string means "not configured":
// StartScripts, for example, skips QUARN_BUILD_MANAGED_DIR when it is empty.
#define QUARN_CONTENT_DIR "Content"
#endif
#ifndef QUARN_SHARED_CONSTANTS_FILE
#define QUARN_SHARED_CONSTANTS_FILE ""
#endif
#ifndef QUARN_BUILD_MANAGED_DIR
#define QUARN_BUILD_MANAGED_DIR ""
#endif
#ifndef QUARN_ENGINE_CONSTANTS_FILE
#define QUARN_ENGINE_CONSTANTS_FILE ""
#endif

namespace BundleTools
{
namespace
{
// Part of every file's input key: bump when the builder starts producing different bytes.
const char kBuilderFormat[] = "bundlebuilder 2";
// Lives in the output folder and records, for each bundle file, the input key and output hash of
// its last write. Write compares against it to skip unchanged files.
const char kStateFileName[] = ".bundlebuilder-state.json";
// The generator cache lives under the output folder too, so it follows that folder.
const char kGeneratorCacheFolder[] = ".bundlebuilder-cache";
// Path IDs 1 to 17 of "mainData" are reserved for the global managers, in kManagerClassNames
// order. AssignPathIDs numbers other mainData objects from 18.
const int kGlobalManagerCount = 17;

// "shader-text": a shader asset whose text is a shader-language file of the content folder
// (params "file", a relative path inside the folder).
bool GenerateShaderText(const Json& params, Json& fields, std::string* error)
{
    if (!params.contains("file") || !params["file"].is_string() || params["file"].get<std::string>().empty())
    {
        *error = "\"file\" must name a shader file under Content/";
        return false;
    }
    const std::string file = params["file"].get<std::string>();
    const std::filesystem::path relative(file);
    // Any absolute path or ".." part is rejected, so "Shaders/a.shader" is read but "../x.shader"
    // is not. The file is read relative to GeneratorContentFolder.
    bool escapes = relative.is_absolute();
    for (const std::filesystem::path& part : relative)
        escapes = escapes || part == "..";
    if (escapes)
    {
        *error = "\"file\" must stay inside Content/: " + file;
        return false;
    }
    std::string text;
    if (!ReadTextFile(text, (std::filesystem::path(GeneratorContentFolder()) / relative).string()))
    {
        *error = "cannot read Content/" + file;
        return false;
    }
    RecordContentFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    // The asset's fields are the whole shader text and the path exactly as the source gave it.
    fields = {{"m_Script", text}, {"m_PathName", file}};
    return true;
}

std::map<std::string, ContentGenerator>& Generators()
{
    // Built once, on first call. It starts from the built-in generators and adds each module's
    // set. emplace and merge both keep an existing entry when a name clashes, so the first
    // registration of a name wins.
    static std::map<std::string, ContentGenerator> generators = []
    {
        std::map<std::string, ContentGenerator> all = BuiltinContentGenerators();
        all.emplace("shader-text", &GenerateShaderText);
        all.merge(AnimationClipGenerators());
        all.merge(FontContentGenerators());
        all.merge(GUISkinContentGenerators());
        all.emplace("material", [](const Json& params, Json& fields, std::string* error) {
            return MaterialFromShaderFile(GeneratorContentFolder(), params, fields, error);
        });
        all.emplace("audioclip", [](const Json& params, Json& fields, std::string* error) {
            return AudioClipFromSource(GeneratorContentFolder(), params, fields, error);
        });
        // Mesh generators are added one at a time with emplace, so a name already taken keeps its
        // earlier generator.
        for (auto& generator : MeshContentGenerators())
            all.emplace(generator);
        all.merge(ShapeMeshGenerators());
        all.merge(DrawnTextureGenerators());
        all.merge(TextAssetGenerators());
        all.merge(LayoutGenerators());
        for (const char* name : {"shader-text", "audioclip"})
            MarkGeneratorCached(name);
        return all;
    }();
    return generators;
}

// Serializes a type tree as text: type, name, array flag and meta flag, then the children in
// parentheses, recursively. A leaf "int x" with both flags 0 gives "int x 0 0()". Fill stores the
// result, so any change to a class's layout changes its file's input key.
std::string TreeSignature(const TypeDescription& node)
{
    std::string text = node.m_Type + " " + node.m_Name + " " + std::to_string(node.m_IsArray) + " " +
                       std::to_string(node.m_MetaFlag) + "(";
    for (const TypeDescription& child : node.m_Children)
        text += TreeSignature(child) + ",";
    return text + ")";
}

// One object of the build, from its source entry to its written bytes. Plan fills where, file,
// class and source data. AssignPathIDs sets pathID. CreateObjects sets object. Fill sets
// treeSignature, merged and bytesHash.
struct PlannedObject
{
    std::string where;     // "<source>: objects[i]"
    std::string file;
    // Stays 0 until AssignPathIDs numbers the object. A source-given path ID is 1 to INT32_MAX.
    SInt32 pathID = 0;
    std::string id;
    ClassID classID = -1;
    std::string className;
    Json fields = Json::object();
    std::string generator;
    Json params;
    // The engine object made for this plan. It is not owned here: Cleanup deletes it by instance
    // ID.
    Object* object = nullptr;
    // The full field set after Fill: decoded defaults with generator fields and then source fields
    // laid over them. CheckLayout reads BuildSettings' "levels" from it.
    Json merged;
    // The hash of the object's encoded bytes: what its file's input key holds of it.
    uint64_t bytesHash = 0;
    std::string treeSignature;
    // Set when the entry carries the scene-origin key. Such objects report errors under that
    // origin text, and their boolean flags become integers before overlaying.
    bool fromScene = false;

    std::string Where() const { return where + " (" + className + ")"; }
};

// References while building: sources name objects by file and path ID or by id; the object is read
// from memory, so the encoded reference is the target's instance ID.
class BuildReferences : public ReferenceCodec
{
public:
    // Filled by AssignPathIDs and AddDefaultObject. Keys are bundle file name and path ID.
    std::map<std::pair<std::string, SInt32>, const PlannedObject*> byLocation;
    std::map<std::string, const PlannedObject*> byID;
    // The file that a reference without "file" resolves against. Fill and FillAll set it before
    // every encode.
    std::string currentFile;
    // Set only when scene sources were lowered. Path-form references then resolve through the
    // scene index to an id.
    const SceneIndex* scenes = nullptr;

    Json DecodeReference(SInt32 fileID, SInt32) override
    {
        // Defaults of a fresh object: the first word is an instance ID.
        if (fileID == 0)
            return nullptr;
        return Json{{"instanceID", fileID}};
    }

    bool EncodeReference(const Json& value, const std::string& referencedClass, SInt32& fileID, SInt32& pathID,
                         std::string* error) override
    {
        // Both outputs are zeroed first, so a null reference and a pathID of 0 both encode as 0,
        // 0.
        fileID = 0;
        pathID = 0;
        if (value.is_null())
            return true;
        const char* usage = "expected a reference: null, {\"pathID\": n}, {\"file\": name, \"pathID\": n} or {\"id\": name}";
        if (!value.is_object())
        {
            *error = std::string(usage) + ", found " + DescribeJsonKind(value);
            return false;
        }
        const PlannedObject* target = nullptr;
        // A lone instanceID is what DecodeReference gives for a default reference, so re-encoding
        // defaults ends here. The target must still be alive and of the expected class.
        if (value.size() == 1 && value.contains("instanceID") && value["instanceID"].is_number_integer())
        {
            const InstanceID id = value["instanceID"].get<InstanceID>();
            Object* object = LookupObjectByInstanceID(id);
            if (!object)
            {
                *error = "the default reference points to no object";
                return false;
            }
            return CheckClass(*object, referencedClass, error) &&
                   (fileID = id, true);
        }
        std::string sceneID;
        // A scene path reference resolves to an id and then takes the id branch below. A resolve
        // failure ends here with the scene index's own error.
        if (scenes && SceneIndex::IsPathReference(value) && !scenes->Resolve(value, currentFile, referencedClass, sceneID, error))
            return false;
        if (!sceneID.empty() || (value.size() == 1 && value.contains("id") && value["id"].is_string()))
        {
            const std::string id = sceneID.empty() ? value["id"].get<std::string>() : sceneID;
            std::map<std::string, const PlannedObject*>::iterator it = byID.find(id);
            if (it == byID.end())
            {
                *error = "reference to id \"" + id + "\": no object has this id";
                return false;
            }
            target = it->second;
        }
        else
        {
            for (Json::const_iterator it = value.begin(); it != value.end(); ++it)
            {
                if (it.key() != "file" && it.key() != "pathID")
                {
                    *error = std::string(usage) + " (unexpected key \"" + it.key() + "\")";
                    return false;
                }
            }
            if (!value.contains("pathID") || !value["pathID"].is_number_integer() ||
                (value.contains("file") && !value["file"].is_string()))
            {
                *error = usage;
                return false;
            }
            // Without "file", the reference points into the referring object's own file.
            // {"pathID": 3} written in an object of "level0" means path ID 3 of "level0".
            const std::string file = value.contains("file") ? value["file"].get<std::string>() : currentFile;
            const int64_t path = value["pathID"].get<int64_t>();
            if (path == 0)
                return true;
            // Values outside 1..INT32_MAX match nothing, so the 64-bit value is never narrowed
            // into a wrong path ID.
            std::map<std::pair<std::string, SInt32>, const PlannedObject*>::iterator it =
                path > 0 && path <= INT32_MAX ? byLocation.find({file, (SInt32)path}) : byLocation.end();
            if (it == byLocation.end())
            {
                *error = "reference to path ID " + std::to_string(path) + " of \"" + file + "\": no such object in the build";
                return false;
            }
            target = it->second;
        }
        if (!CheckClass(*target->object, referencedClass, error))
            return false;
        // The file ID slot carries the target's live instance ID, because the bytes are read back
        // into memory objects rather than loaded from a file.
        fileID = target->object->GetInstanceID();
        return true;
    }

private:
    // A "$Name" is checked as an engine class when Name is registered, and otherwise by script
    // class through ScriptObjectIsA. Any other name must be the target's class or a base of it.
    // Names the registry does not know pass unchecked.
    static bool CheckClass(const Object& target, const std::string& referencedClass, std::string* error)
    {
        const ClassID actual = target.GetClassID();
        const std::string actualName = GetClassName(actual);
        // Script fields name the managed class ("$Name"): an engine class, or a script class whose
        // component must run that script or one derived from it.
        if (!referencedClass.empty() && referencedClass[0] == '$')
        {
            const std::string managed = referencedClass.substr(1);
            // The test is > 0, so only positive class IDs count as engine classes here.
            if (ClassIDFromNameString(managed) > 0)
                return CheckClass(target, managed, error);
            if (ScriptObjectIsA(target, managed))
                return true;
            const std::string script = target.IsDerivedFrom(CLASS_MonoBehaviour)
                                           ? static_cast<const MonoBehaviour&>(target).GetScriptClassName()
                                           : std::string();
            *error = "the reference points to a " + (script.empty() ? actualName : actualName + " running " + script) +
                     " where a " + managed + " is expected";
            return false;
        }
        const ClassID expected = ClassIDFromNameString(referencedClass);
        // Classes not (yet) registered cannot be checked; everything derives from Object.
        if (expected <= 0 || IsDerivedFromClassID(actual, expected))
            return true;
        *error = "the reference points to a " + actualName + " where a " + referencedClass + " is expected";
        return false;
    }
};

// Replaces constants in every string of a JSON value, in place, recursing through arrays and
// objects. It stops at the first failure and builds path from the inside out. A bad string at
// items[2].name inside fields yields "items[2].name", with no dot before a bracket. Strings
// substituted before the failure stay changed.
bool SubstituteConstants(Json& value, const std::map<std::string, std::string>& constants, std::string& path, std::string* error)
{
    if (value.is_string())
    {
        std::string result;
        if (!SubstituteConstant(value.get<std::string>(), constants, result, error))
            return false;
        value = result;
        return true;
    }
    if (value.is_array())
    {
        for (size_t i = 0; i < value.size(); ++i)
        {
            std::string inner;
            if (!SubstituteConstants(value[i], constants, inner, error))
            {
                path = "[" + std::to_string(i) + "]" + (inner.empty() || inner[0] == '[' ? "" : ".") + inner;
                return false;
            }
        }
    }
    else if (value.is_object())
    {
        for (Json::iterator it = value.begin(); it != value.end(); ++it)
        {
            std::string inner;
            if (!SubstituteConstants(it.value(), constants, inner, error))
            {
                path = it.key() + (inner.empty() || inner[0] == '[' ? "" : ".") + inner;
                return false;
            }
        }
    }
    return true;
}

// Serializes the object with its own write transfer, flags 0, into a fresh vector. Fill decodes
// these bytes as the object's current, default state.
std::vector<UInt8> WriteForMemory(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(0);
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads bytes into the object through its own read transfer; false unless it took exactly all of them.
bool ReadFromMemory(Object& object, std::vector<UInt8>& bytes, std::string* error)
{
    // The cacher covers all the bytes. After the transfer, IsOutOfBounds and End show whether
    // exactly that many were consumed.
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(0);
    CacheBlockReader& reader = transfer.GetCachedReader();
    reader.InitRead(cache, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    const size_t end = reader.End();
    if (reader.IsOutOfBounds() || end != bytes.size())
    {
        *error = "the class's read transfer took " + std::to_string(end) + " of the " + std::to_string(bytes.size()) +
                 " encoded bytes (its layout differs from its type description)";
        return false;
    }
    return true;
}

// exists reports whether ReadFileBytes succeeded; a missing file gives false.
std::vector<UInt8> ReadWholeFile(const std::string& path, bool* exists)
{
    std::vector<UInt8> bytes;
    *exists = ReadFileBytes(path, bytes);
    return bytes;
}

// Level 0's scene is "mainData", and level n is "level" followed by n - 1. Levels 0, 1 and 2 give
// mainData, level0 and level1.
std::string LevelFileName(size_t level)
{
    return level == 0 ? "mainData" : "level" + std::to_string(level - 1);
}

// One build run. Run calls the steps in a fixed order and returns as soon as a step leaves errors.
// All errors go into the shared report. The Build holds the planned objects, the references and
// the created instance IDs until its destructor cleans up.
class Build
{
public:
    Build(const BuildOptions& options, BuildReport& report) : m_Options(options), m_Report(report) {}
    // Cleanup runs after every Run, including early returns, so no created object outlives the
    // Build.
    ~Build() { Cleanup(); }

    void Run(const std::vector<std::pair<std::string, Json>>& sources);

private:
    void Error(const std::string& message) { m_Report.errors.push_back(message); }
    void Plan(const std::string& name, const Json& source);
    void PlanDefaultLevelManagers();
    void AssignPathIDs();
    bool CreateObjects();
    void FillAll();
    bool Fill(PlannedObject& planned, const Json& sourceFields);
    void StartScripts();
    void CheckLayout();
    void CheckLinks();
    void AddNetworkPrefabs();
    void AddShaderNames();
    // Plans an object of the class with its defaults at the given place; false when the class
    // cannot be made (nothing more to plan).
    bool AddDefaultObject(const std::string& file, SInt32 pathID, const std::string& className,
                          const std::string& where);
    void Write();
    void CopyManaged();
    void CopyManagedFiles(const std::filesystem::path& from, const std::filesystem::path& to);
    void Cleanup();

    const BuildOptions& m_Options;
    BuildReport& m_Report;
    std::vector<std::unique_ptr<PlannedObject>> m_Objects;
    // Every output file a source names, also those without objects.
    std::set<std::string> m_Files;
    // Constants by name: the game's file first, then the engine's file parsed into the same map.
    std::map<std::string, std::string> m_Constants;
    std::vector<std::string> m_PartModels;
    Json m_PartFootprints = Json::object();
    // Raw text of both constants files, game first. It is hashed into every file's input key, so
    // editing a constant rewrites every file.
    std::string m_ConstantsText;
    BuildReferences m_References;
    SceneIndex m_SceneIndex;
    // Made only when the process has no persistent manager. It is created in CreateObjects and
    // released last in Cleanup.
    std::unique_ptr<PathNamePersistentManager> m_OwnManager;
    // Instance IDs of every object this build created, whether or not its placement succeeded.
    // Cleanup deletes them all.
    std::vector<InstanceID> m_Created;
    // Script components get their script's fields only while the script runtime is there.
    bool m_ScriptsReady = false;
    // Why the script runtime did not start. It is appended to unknown-field errors of script
    // components.
    std::string m_ScriptsProblem;
    // Runs generators with a cache under the output folder. It is created at the start of Run,
    // before anything is planned.
    std::unique_ptr<GeneratorScope> m_Generators;
};

// Checks one source and appends a PlannedObject for each valid entry. Errors are collected rather
// than thrown, so one run reports every bad entry. An entry with a bad key or value is dropped,
// but its remaining keys are still checked and reported.
void Build::Plan(const std::string& name, const Json& source)
{
    if (!source.is_object())
    {
        Error(name + ": a source is a JSON object with \"file\" and \"objects\"");
        return;
    }
    // Unknown top-level keys are reported but do not stop planning.
    for (Json::const_iterator it = source.begin(); it != source.end(); ++it)
        if (it.key() != "file" && it.key() != "objects")
            Error(name + ": unknown key \"" + it.key() + "\"");
    if (!source.contains("file") || !source["file"].is_string() || source["file"].get<std::string>().empty())
    {
        Error(name + ": \"file\" must name the output file");
        return;
    }
    const std::string file = source["file"].get<std::string>();
    const std::string fileError = CheckBundleFileName(file);
    if (!fileError.empty())
    {
        Error(name + ": " + fileError);
        return;
    }
    if (!source.contains("objects") || !source["objects"].is_array())
    {
        Error(name + ": \"objects\" must be an array");
        return;
    }
    // The file is registered before its entries are checked, so a file with no valid objects is
    // still written.
    m_Files.insert(file);
    const Json& objects = source["objects"];
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const Json& entry = objects[i];
        std::unique_ptr<PlannedObject> planned = std::make_unique<PlannedObject>();
        planned->where = name + ": objects[" + std::to_string(i) + "]";
        planned->file = file;
        if (!entry.is_object())
        {
            Error(planned->where + ": expected an object, found " + DescribeJsonKind(entry));
            continue;
        }
        bool ok = true;
        for (Json::const_iterator it = entry.begin(); it != entry.end(); ++it)
        {
            static const std::set<std::string> keys = {"class", "pathID", "id", "fields", "generator", "params", kSceneOriginKey};
            if (!keys.count(it.key()))
            {
                Error(planned->where + ": unknown key \"" + it.key() + "\"");
                ok = false;
            }
        }
        // A scene origin replaces the objects[i] label, so errors point at the scene entry the
        // object was lowered from.
        if (entry.contains(kSceneOriginKey) && entry[kSceneOriginKey].is_string())
        {
            planned->where = entry[kSceneOriginKey].get<std::string>();
            planned->fromScene = true;
        }
        if (!entry.contains("class") || !entry["class"].is_string())
        {
            Error(planned->where + ": \"class\" must name a class");
            continue;
        }
        planned->className = entry["class"].get<std::string>();
        planned->classID = ClassIDFromNameString(planned->className);
        // A negative class ID has no record. A registered class without a factory is treated as
        // abstract below.
        const ClassRecord* record = planned->classID >= 0 ? FindClassRecord(planned->classID) : nullptr;
        if (!record)
        {
            Error(planned->where + ": unknown class \"" + planned->className + "\"");
            continue;
        }
        if (record->isAbstract || !record->factory)
        {
            Error(planned->where + ": class \"" + planned->className + "\" is abstract");
            continue;
        }
        if (entry.contains("pathID"))
        {
            const Json& p = entry["pathID"];
            // The path ID must fit in SInt32 and be positive. 0 is reserved for "assign one" in
            // AssignPathIDs.
            if (!p.is_number_integer() || p.get<int64_t>() <= 0 || p.get<int64_t>() > INT32_MAX)
            {
                Error(planned->where + ".pathID: expected a positive integer");
                ok = false;
            }
            else
                planned->pathID = p.get<SInt32>();
        }
        if (entry.contains("id"))
        {
            if (!entry["id"].is_string() || entry["id"].get<std::string>().empty())
            {
                Error(planned->where + ".id: expected a name");
                ok = false;
            }
            else
                planned->id = entry["id"].get<std::string>();
        }
        if (entry.contains("fields"))
        {
            if (!entry["fields"].is_object())
            {
                Error(planned->Where() + ".fields: expected an object, found " + DescribeJsonKind(entry["fields"]));
                ok = false;
            }
            else
                planned->fields = entry["fields"];
        }
        if (entry.contains("generator"))
        {
            if (!entry["generator"].is_string() || !Generators().count(entry["generator"].get<std::string>()))
            {
                Error(planned->Where() + ".generator: unknown generator " + entry["generator"].dump());
                ok = false;
            }
            else
                planned->generator = entry["generator"].get<std::string>();
            // Missing params default to an empty object. Params given without a generator are an
            // error in the branch below.
            planned->params = entry.contains("params") ? entry["params"] : Json::object();
        }
        else if (entry.contains("params"))
        {
            Error(planned->Where() + ".params: given without a generator");
            ok = false;
        }
        if (ok)
            m_Objects.push_back(std::move(planned));
    }
}

// Every level carries its scene database, render settings and lightmap settings; a source that
// leaves one out gets it with its default values.
void Build::PlanDefaultLevelManagers()
{
    // Every level draws its lights' halos through a halo manager of its own.
    static const char* const kLevelManagers[] = {"Scene", "RenderSettings", "LightmapSettings", "HaloManager"};
    // Classes present per level file. Only level files that already have objects appear here, so a
    // level named by no source gets no managers.
    std::map<std::string, std::set<std::string>> present;
    for (const std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (IsLevelFileName(planned->file))
            present[planned->file].insert(planned->className);
    }
    for (const auto& [file, classes] : present)
    {
        Json objects = Json::array();
        for (const char* manager : kLevelManagers)
            if (!classes.count(manager))
                objects.push_back(Json{{"class", manager}});
        // Missing managers are planned through Plan as a synthetic source, so they pass the same
        // checks as source objects.
        if (!objects.empty())
            Plan("(default level managers of \"" + file + "\")", Json{{"file", file}, {"objects", objects}});
    }
}

// Three passes. Explicit path IDs claim their slots, and duplicates are reported. Every other
// object takes the next number after its file's highest. Then ids are registered, and duplicates
// are reported.
void Build::AssignPathIDs()
{
    std::map<std::pair<std::string, SInt32>, const PlannedObject*>& taken = m_References.byLocation;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (!planned->pathID)
            continue;
        std::pair<std::map<std::pair<std::string, SInt32>, const PlannedObject*>::iterator, bool> inserted =
            taken.insert({{planned->file, planned->pathID}, planned.get()});
        if (!inserted.second)
            Error(planned->where + ": path ID " + std::to_string(planned->pathID) + " of \"" + planned->file +
                  "\" is already used by " + inserted.first->second->where);
    }
    std::map<std::string, SInt32> highest;
    // The global managers' path IDs are reserved even where a manager is left out.
    highest["mainData"] = kGlobalManagerCount;
    for (const auto& [location, planned] : taken)
        highest[location.first] = std::max(highest[location.first], location.second);
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (planned->pathID)
            continue;
        // In mainData with explicit IDs 3 and 20, the first unnumbered object gets 21. In a file
        // with no explicit IDs it gets 1.
        planned->pathID = ++highest[planned->file];
        // The same map is m_References.byLocation, so references can find automatically numbered
        // objects too.
        taken[{planned->file, planned->pathID}] = planned.get();
    }
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (planned->id.empty())
            continue;
        std::pair<std::map<std::string, const PlannedObject*>::iterator, bool> inserted =
            m_References.byID.insert({planned->id, planned.get()});
        if (!inserted.second)
            Error(planned->where + ": id \"" + planned->id + "\" is already used by " + inserted.first->second->where);
    }
}

// Uses the process's persistent manager, or a private one when there is none. Each object is
// recorded in m_Created as soon as it exists, so Cleanup deletes it even if placing it fails.
bool Build::CreateObjects()
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (!manager)
    {
        m_OwnManager = std::make_unique<PathNamePersistentManager>(2);
        manager = m_OwnManager.get();
    }
    // Each bundle file maps to its disk name under the output folder. This is where WriteFile
    // later puts it.
    for (const std::string& file : m_Files)
        manager->SetPathRemap(file, (std::filesystem::path(m_Options.outputFolder) / DiskNameForBundleName(file)).string());

    bool ok = true;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        planned->object = CreateObjectByClassID(planned->classID);
        if (!planned->object)
        {
            Error(planned->Where() + ": the class registry could not create the object");
            ok = false;
            continue;
        }
        m_Created.push_back(planned->object->GetInstanceID());
        planned->object->Reset();
        // Fails when an object already loaded in this process holds that file and path ID.
        if (!manager->MakeObjectPersistentAtPathID(planned->object->GetInstanceID(), planned->file, planned->pathID))
        {
            Error(planned->Where() + ": path ID " + std::to_string(planned->pathID) + " of \"" + planned->file +
                  "\" is held by an object loaded in this process");
            ok = false;
        }
    }
    return ok;
}

// True when the message ends with ": unknown field", the suffix Fill uses for fields missing from
// the type description. FillAll appends its hints only to such errors.
bool EndsWithUnknownField(const std::string& message)
{
    const std::string unknown = ": unknown field";
    return message.size() >= unknown.size() && message.compare(message.size() - unknown.size(), unknown.size(), unknown) == 0;
}

// Script components are filled last: each gets its script (and so its instance) first, then all
// fields over the type description that now holds the script's own fields and defaults. References between script
// components are checked against the target's script class, so every instance must exist first.
void Build::FillAll()
{
    // Script components are set aside and every other object is filled first.
    std::vector<PlannedObject*> behaviours;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (planned->object->IsDerivedFrom(CLASS_MonoBehaviour))
            behaviours.push_back(planned.get());
        else
            Fill(*planned, planned->fields);
    }
    // Without the runtime, script components are filled against the plain type description. An
    // unknown-field error then gets the runtime's problem appended.
    if (!m_ScriptsReady)
    {
        for (PlannedObject* planned : behaviours)
        {
            // Every failing Fill reports exactly one error before returning, so errors.back() is
            // the message this Fill just added.
            if (!Fill(*planned, planned->fields) && !m_ScriptsProblem.empty() && EndsWithUnknownField(m_Report.errors.back()))
                m_Report.errors.back() += " (script fields need the script runtime: " + m_ScriptsProblem + ")";
        }
        return;
    }
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (!planned->object->IsDerivedFrom(CLASS_MonoScript))
            continue;
        MonoScript& script = static_cast<MonoScript&>(*planned->object);
        // A null class after Rebuild is reported as a script class missing from its assembly.
        script.Rebuild();
        if (script.GetClass() == nullptr)
            Error(planned->Where() + ": script class \"" + script.GetFullClassName() + "\" does not exist in \"" +
                  script.GetAssemblyName() + "\"");
    }
    // Any missing class stops the run here, before scripts are assigned to components.
    if (!m_Report.errors.empty())
        return;
    for (PlannedObject* planned : behaviours)
    {
        if (!planned->fields.contains("m_Script"))
            continue;
        SInt32 scriptID = 0, unused = 0;
        std::string error;
        m_References.currentFile = planned->file;
        // m_Script is resolved before Fill, with the same reference rules, so the component has
        // its script when the next Fill generates its type description.
        if (!m_References.EncodeReference(planned->fields["m_Script"], "MonoScript", scriptID, unused, &error))
            Error(planned->Where() + ".m_Script: " + error);
        else
            static_cast<MonoBehaviour&>(*planned->object).SetScript(PPtr<MonoScript>::FromInstanceID(scriptID));
    }
    if (!m_Report.errors.empty())
        return;
    for (PlannedObject* planned : behaviours)
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*planned->object);
        // A failed Fill gets a hint only when the component has no script instance and the error
        // is about an unknown field. The hint says whether the script is not a component class or
        // m_Script names nothing.
        if (Fill(*planned, planned->fields) || behaviour.GetInstance() != nullptr || !EndsWithUnknownField(m_Report.errors.back()))
            continue;
        MonoScript* script = behaviour.GetScript();
        m_Report.errors.back() += " (the component has no script instance: " +
                                  (script ? "\"" + script->GetFullClassName() + "\" is not a script component class"
                                          : std::string("\"m_Script\" names no script")) + ")";
    }
}

// Starts the tool's script runtime only when some planned class derives from MonoBehaviour. The
// assembly folder is chosen in order: the managedFolder option, a Managed folder already in the
// output, then the build's own managed folder. m_ScriptsReady records the outcome and
// m_ScriptsProblem the reason for a failure.
void Build::StartScripts()
{
    bool hasScriptComponents = false;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        hasScriptComponents = hasScriptComponents || IsDerivedFromClassID(planned->classID, CLASS_MonoBehaviour);
    if (!hasScriptComponents)
        return;
    // The assemblies the player will load: those copied into the bundle, or already there.
    std::string folder = m_Options.managedFolder;
    const std::filesystem::path copied = std::filesystem::path(m_Options.outputFolder) / "Managed";
    std::error_code ec;
    if (folder.empty() && std::filesystem::is_directory(copied, ec))
        folder = copied.string();
    // Without either, the engine's own assemblies of this build: the built-in resources hold
    // engine script objects (the default GUI skin) whose fields must be written.
    if (folder.empty() && !std::string(QUARN_BUILD_MANAGED_DIR).empty())
        folder = QUARN_BUILD_MANAGED_DIR;
    // The folder may still be empty here. EnsureToolScriptRuntime then decides the result and
    // explains it in m_ScriptsProblem.
    m_ScriptsReady = EnsureToolScriptRuntime(folder, &m_ScriptsProblem);
}

// Produces the object's final state. The type description gives the layout. The object's written
// defaults, decoded through it, are the base. Generator fields and then source fields, with
// constants substituted, are overlaid. The result is encoded and read back into the object. Each
// failure reports one error and returns false.
bool Build::Fill(PlannedObject& planned, const Json& sourceFields)
{
    Object& object = *planned.object;
    TypeDescription tree;
    GenerateTypeDescription(object, tree, kReadWriteFromSerializedFile);
    planned.treeSignature = TreeSignature(tree);

    std::vector<UInt8> defaults = WriteForMemory(object);
    std::string error, path;
    Json merged;
    if (!DecodeObjectBytes(tree, defaults.data(), defaults.size(), m_References, merged, &error))
    {
        Error(planned.Where() + ": the class's written defaults do not match its type description: " + error);
        return false;
    }
    if (!planned.generator.empty())
    {
        Json generated = Json::object();
        Json params = planned.params;
        // The part catalog is added to a copy, so planned.params stays exactly as the source wrote
        // it.
        AddCatalogToLayoutParams(planned.generator, m_PartModels, params, m_PartFootprints);
        if (!m_Generators->Run(planned.generator, Generators()[planned.generator], params, generated, &error))
        {
            Error(planned.Where() + ": generator \"" + planned.generator + "\": " + error);
            return false;
        }
        // Generators may set only fields that the type description has. OverlayFields returns the
        // first unknown one in path.
        if (!generated.is_object() || !OverlayFields(merged, generated, &path))
        {
            Error(planned.Where() + ": generator \"" + planned.generator + "\" made an unknown field " + path);
            return false;
        }
    }
    Json fields = sourceFields;
    // Scene sources give flags as booleans; this turns them into the integers the type description
    // stores.
    if (planned.fromScene)
        IntegerFlagsFromBooleans(tree, fields);
    if (!SubstituteConstants(fields, m_Constants, path, &error))
    {
        Error(planned.Where() + "." + path + ": " + error);
        return false;
    }
    // Source fields are applied last, so they win over both generator output and defaults.
    if (!OverlayFields(merged, fields, &path))
    {
        Error(planned.Where() + "." + path + ": unknown field");
        return false;
    }
    std::vector<UInt8> bytes;
    // References without "file" resolve in this object's own file while encoding.
    m_References.currentFile = planned.file;
    if (!EncodeObjectBytes(tree, merged, m_References, bytes, &path, &error))
    {
        Error(planned.Where() + (path.empty() ? "" : "." + path) + ": " + error);
        return false;
    }
    if (!ReadFromMemory(object, bytes, &error))
    {
        Error(planned.Where() + ": " + error);
        return false;
    }
    // Hash of the exact bytes read back. Write folds it into the file's input key.
    planned.bytesHash = Fnv1a(kFnvStart, bytes.data(), bytes.size());
    planned.merged = std::move(merged);
    return true;
}

// Three checks run on the filled objects. Each component's recorded class must match the
// component. Each global manager slot of mainData must hold its manager class. Each level from
// BuildSettings needs a scene file and a PreloadData at path ID 1 of its shared-assets file.
void Build::CheckLayout()
{
    // A game object's component list records each component's class; the player trusts that record
    // for lookups by class, so a mismatch is a source error, not something to repair later.
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        if (planned->object == nullptr || !planned->object->IsDerivedFrom(CLASS_GameObject))
            continue;
        Quarn::GameObject& go = static_cast<Quarn::GameObject&>(*planned->object);
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            const Quarn::GameObject::ComponentPair& entry = go.GetComponentContainer()[i];
            const Object* target = LookupObjectByInstanceID(entry.second.GetInstanceID());
            // A component that no longer exists is skipped. Only a live component of another class
            // is an error.
            if (target != nullptr && target->GetClassID() != entry.first)
                Error(planned->Where() + ".m_Component[" + std::to_string(i) + "]: class ID " + std::to_string(entry.first) +
                      " but the component is a \"" + GetClassName(target->GetClassID()) + "\" (" +
                      std::to_string(target->GetClassID()) + ")");
        }
    }

    // The global managers sit at path IDs 1 to 17 of "mainData" in manager-table order.
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
    {
        // Only path IDs 1 to 17 of mainData are checked, with slot = pathID - 1, so path ID 1 is
        // kManagerClassNames[0]. The class there may also derive from the slot's class.
        if (planned->file != "mainData" || planned->pathID > kGlobalManagerCount)
            continue;
        const int slot = planned->pathID - 1;
        const ClassID expected = ClassIDFromName(kManagerClassNames[slot]);
        if (expected < 0 || !IsDerivedFromClassID(planned->classID, expected))
            Error(planned->Where() + ": path ID " + std::to_string(planned->pathID) + " of \"mainData\" is the slot of \"" +
                  kManagerClassNames[slot] + "\"");
    }

    // Levels listed by the build settings need their scene file and a shared-assets file whose path ID 1
    // is the level's preload data.
    const PlannedObject* buildSettings = nullptr;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        if (planned->className == "BuildSettings" && planned->file == "mainData")
            buildSettings = planned.get();
    if (!buildSettings || !buildSettings->merged.is_object() || !buildSettings->merged.contains("levels"))
        return;
    const Json& levels = buildSettings->merged["levels"];
    // With three levels, the files needed are mainData, level0 and level1, with
    // sharedassets0.assets to sharedassets2.assets beside them.
    for (size_t level = 0; level < levels.size(); ++level)
    {
        const std::string sceneFile = LevelFileName(level);
        bool hasScene = false;
        for (std::unique_ptr<PlannedObject>& planned : m_Objects)
            hasScene = hasScene || planned->file == sceneFile;
        if (!hasScene)
            Error(buildSettings->Where() + ".levels[" + std::to_string(level) + "]: level " + levels[level].dump() +
                  " has no source for its file \"" + sceneFile + "\"");

        const std::string shared = "sharedassets" + std::to_string(level) + ".assets";
        std::map<std::pair<std::string, SInt32>, const PlannedObject*>::iterator preload = m_References.byLocation.find({shared, 1});
        if (preload != m_References.byLocation.end())
        {
            if (preload->second->className != "PreloadData")
                Error(preload->second->Where() + ": path ID 1 of \"" + shared + "\" is the level's PreloadData");
            // An occupied path ID 1 settles this level, whether or not it was an error.
            continue;
        }
        // A shared file with objects but nothing at path ID 1 is an error. A file with no objects
        // at all gets a default PreloadData below; if that cannot be made, no later level is
        // checked.
        bool fileHasObjects = false;
        for (std::unique_ptr<PlannedObject>& planned : m_Objects)
            fileHasObjects = fileHasObjects || planned->file == shared;
        if (fileHasObjects)
        {
            Error("\"" + shared + "\": path ID 1 must hold the level's PreloadData");
            continue;
        }
        // A level without shared assets still gets its file with an empty preload list.
        if (!AddDefaultObject(shared, 1, "PreloadData", "(preload data of level " + std::to_string(level) + ")"))
            return;
    }
}

// Creates, places and fills one default object outside Plan, then registers it in byLocation,
// m_Files and m_Objects. It returns false only when the class is unknown or cannot be created.
// When the path ID is held, it reports the error and returns true without adding anything. Callers
// detect this by an unchanged m_Objects size.
bool Build::AddDefaultObject(const std::string& file, SInt32 pathID, const std::string& className,
                             const std::string& where)
{
    std::unique_ptr<PlannedObject> planned = std::make_unique<PlannedObject>();
    planned->where = where;
    planned->file = file;
    planned->pathID = pathID;
    planned->className = className;
    planned->classID = ClassIDFromName(className.c_str());
    if (planned->classID < 0)
        return false;
    planned->object = CreateObjectByClassID(planned->classID);
    if (!planned->object)
        return false;
    m_Created.push_back(planned->object->GetInstanceID());
    planned->object->Reset();
    PersistentManager& manager = GetPersistentManager();
    manager.SetPathRemap(file, (std::filesystem::path(m_Options.outputFolder) / file).string());
    if (!manager.MakeObjectPersistentAtPathID(planned->object->GetInstanceID(), file, pathID))
    {
        Error(planned->where + ": path ID " + std::to_string(pathID) + " of \"" + file +
              "\" is held by an object loaded in this process");
        return true;
    }
    // Filled with empty fields, so it keeps its class defaults. A Fill error is reported, but the
    // object is still added.
    Fill(*planned, planned->fields);
    m_References.byLocation[{file, pathID}] = planned.get();
    m_Files.insert(file);
    m_Objects.push_back(std::move(planned));
    return true;
}

// Lists every prefab of the asset files in the network manager, which the build adds when no source
// gives one; a source that sets "m_AssetToPrefab" itself keeps its own list.
void Build::AddNetworkPrefabs()
{
    // Prefabs are the root game objects of non-level files, listed by file and path ID.
    std::vector<PrefabLocation> prefabs;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        if (!IsLevelFileName(planned->file) && IsRootGameObject(*planned->object))
            prefabs.push_back({planned->file, planned->pathID});
    // Nothing to list, or no "mainData" file to hold the manager.
    if (prefabs.empty() || !m_Files.count("mainData"))
        return;
    // Manager indexes count from 0 and path IDs from 1, so a manager's slot is its index + 1.
    const SInt32 slot = kNetworkManager + 1;
    PlannedObject* manager = nullptr;
    const auto found = m_References.byLocation.find({"mainData", slot});
    if (found != m_References.byLocation.end())
    {
        manager = const_cast<PlannedObject*>(found->second);
        // Another class in the slot is reported by the layout check.
        if (manager->className != "NetworkManager" || manager->fields.contains("m_AssetToPrefab"))
            return;
    }
    else
    {
        const size_t before = m_Objects.size();
        // A false result or an unchanged object count means no manager was added. Any error has
        // already been reported.
        if (!AddDefaultObject("mainData", slot, "NetworkManager", "(network manager listing the prefabs)") || m_Objects.size() == before)
            return;
        manager = m_Objects.back().get();
    }
    Json table;
    std::string error;
    if (!NetworkPrefabTable(prefabs, table, &error))
    {
        Error(manager->Where() + ".m_AssetToPrefab: " + error);
        return;
    }
    manager->fields["m_AssetToPrefab"] = std::move(table);
    // Fill runs again, so the object, its merged fields and its bytes hash all include the table.
    Fill(*manager, manager->fields);
}

// Names every shader asset in the script mapper, which the build adds when no source gives one;
// a source that sets "m_Shaders" itself keeps its own table. Shaders stored in levels stay out: the
// mapper would keep a level's objects alive after the level is gone.
void Build::AddShaderNames()
{
    // Shaders of non-level files only, each given with its location and its own text.
    std::vector<ShaderLocation> shaders;
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        if (!IsLevelFileName(planned->file) && planned->object->IsDerivedFrom(CLASS_Shader))
            shaders.push_back({planned->file, planned->pathID, static_cast<TextAsset&>(*planned->object).GetScript()});
    if (shaders.empty() || !m_Files.count("mainData"))
        return;
    const SInt32 slot = kScriptMapper + 1;
    PlannedObject* mapper = nullptr;
    const auto found = m_References.byLocation.find({"mainData", slot});
    if (found != m_References.byLocation.end())
    {
        mapper = const_cast<PlannedObject*>(found->second);
        // Another class in the slot is reported by the layout check.
        if (mapper->className != "ScriptMapper" || mapper->fields.contains("m_Shaders"))
            return;
    }
    else
    {
        const size_t before = m_Objects.size();
        if (!AddDefaultObject("mainData", slot, "ScriptMapper", "(script mapper naming the shaders)") || m_Objects.size() == before)
            return;
        mapper = m_Objects.back().get();
    }
    Json table;
    std::string error;
    if (!ShaderNameTable(shaders, table, &error))
    {
        Error(mapper->Where() + ".m_Shaders: " + error);
        return;
    }
    mapper->fields["m_Shaders"] = std::move(table);
    // Refilled so the mapper's object and hash include the shader table.
    Fill(*mapper, mapper->fields);
}

// Link checks run on every planned object. The consistency check runs only when the link check
// found no errors.
void Build::CheckLinks()
{
    std::vector<CheckedObject> objects;
    objects.reserve(m_Objects.size());
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        objects.push_back({planned->Where(), planned->object});
    CheckObjectLinks(objects, m_Report.errors);
    if (m_Report.errors.empty())
        CheckConsistencyUnchanged(objects, m_References, m_Report.errors);
}

// Writes each bundle file unless it is up to date. A file's input key hashes the builder format
// and the constants text. It then hashes every object's location, class and id across the whole
// build, and finally the file's own objects in path ID order. For those objects it hashes the path
// ID, the type signature and the bytes hash, plus the script assembly digest for script
// components. A file is skipped only when it exists, its recorded input key matches, and the bytes
// on disk still hash to the recorded output. A hand edit of the file therefore forces a rewrite.
void Build::Write()
{
    const std::filesystem::path folder(m_Options.outputFolder);
    const std::string statePath = (folder / kStateFileName).string();
    Json oldState = Json::object();
    std::string stateText;
    if (m_Options.incremental && std::filesystem::exists(statePath) && ReadTextFile(stateText, statePath))
    {
        // Parsed without exceptions. A broken or badly shaped state is treated as empty, so every
        // file is written.
        oldState = Json::parse(stateText, nullptr, false);
        if (!oldState.is_object() || !oldState.contains("files") || !oldState["files"].is_object())
            oldState = Json::object();
    }

    // What every file's bytes depend on beyond its own objects: where each object of the build sits.
    uint64_t global = Fnv1a(kFnvStart, kBuilderFormat);
    // Editing a constant changes the key of every file, because the whole text is hashed.
    global = Fnv1a(global, m_ConstantsText);
    for (const auto& [location, planned] : m_References.byLocation)
        global = Fnv1a(global, location.first + "|" + std::to_string(location.second) + "|" + planned->className + "|" + planned->id);

    std::map<std::string, std::vector<const PlannedObject*>> files;
    // Every named file gets an entry, even one with no objects.
    for (const std::string& file : m_Files)
        files[file];
    for (std::unique_ptr<PlannedObject>& planned : m_Objects)
        files[planned->file].push_back(planned.get());

    Json newState = Json::object();
    newState["format"] = kBuilderFormat;
    newState["files"] = Json::object();
    for (auto& [file, objects] : files)
    {
        // Sorting by path ID makes the key independent of plan order.
        std::sort(objects.begin(), objects.end(), [](const PlannedObject* a, const PlannedObject* b) { return a->pathID < b->pathID; });
        uint64_t key = Fnv1a(global, file);
        for (const PlannedObject* planned : objects)
        {
            // Each object adds its path ID, type signature and bytes hash, in that order.
            key = Fnv1a(Fnv1a(Fnv1a(key, std::to_string(planned->pathID)), planned->treeSignature), HashText(planned->bytesHash));
            // A changed script assembly may change what its components' bytes mean.
            if (m_ScriptsReady && planned->object->IsDerivedFrom(CLASS_MonoBehaviour))
                key = Fnv1a(key, HashText(ToolScriptAssemblyDigest()));
        }
        const std::string inputHash = HashText(key);
        const std::string target = (folder / DiskNameForBundleName(file)).string();

        bool exists = false;
        std::vector<UInt8> current = ReadWholeFile(target, &exists);
        // old stays null for a file the last build did not record, and such a file is always
        // written.
        const Json* old = oldState.contains("files") && oldState["files"].contains(file) ? &oldState["files"][file] : nullptr;
        // A hand-edited state may hold anything: compare as JSON values, which never throws.
        auto recorded = [old](const char* key) {
            const Json::const_iterator it = old->find(key);
            return it != old->end() ? *it : Json();
        };
        if (exists && old && old->is_object() && recorded("inputs") == Json(inputHash) &&
            recorded("output") == Json(HashText(Fnv1a(kFnvStart, current.data(), current.size()))))
        {
            newState["files"][file] = *old;
            m_Report.upToDate.push_back(file);
            continue;
        }
        // The persistent manager writes the live objects placed in this file to the disk path
        // given in CreateObjects.
        if (!GetPersistentManager().WriteFile(file))
        {
            Error("\"" + file + "\": the file could not be written to \"" + target + "\"");
            continue;
        }
        // The output hash is taken from the file as it now stands on disk.
        current = ReadWholeFile(target, &exists);
        newState["files"][file] = Json{{"inputs", inputHash}, {"output", HashText(Fnv1a(kFnvStart, current.data(), current.size()))}};
        m_Report.written.push_back(file);
    }

    // Files an earlier build made that no source makes any more. A bundle name that changed while its
    // file on disk stayed the same names a file this build has just written.
    if (oldState.contains("files"))
    {
        std::set<std::string> diskNames;
        for (const auto& entry : files)
            diskNames.insert(DiskNameForBundleName(entry.first));
        for (Json::iterator it = oldState["files"].begin(); it != oldState["files"].end(); ++it)
        {
            // An old entry's file is removed only when neither its bundle name nor its disk name
            // is produced any more.
            if (files.count(it.key()) || diskNames.count(DiskNameForBundleName(it.key())))
                continue;
            std::error_code ec;
            std::filesystem::remove(folder / DiskNameForBundleName(it.key()), ec);
        }
    }
    // The state is written even after a file fails. A failed file has no entry, so the next
    // incremental run writes it again.
    if (!WriteTextFile(newState.dump(2) + "\n", statePath))
        Error("cannot write \"" + statePath + "\"");
}

// Copies the managed assemblies into <output>/Managed unless that is the source folder itself. It
// then writes the digest list over whatever that folder holds.
void Build::CopyManaged()
{
    if (m_Options.managedFolder.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path from(m_Options.managedFolder);
    const fs::path to = fs::path(m_Options.outputFolder) / "Managed";
    if (!fs::is_directory(from, ec))
    {
        Error("the assembly folder \"" + m_Options.managedFolder + "\" does not exist (build the managed assemblies first)");
        return;
    }
    fs::create_directories(to, ec);
    // When the two paths are the same folder, nothing is copied and only the digest list is
    // written.
    if (!fs::equivalent(from, to, ec))
        CopyManagedFiles(from, to);
    // The player checks every assembly against this list before its script runtime opens any.
    std::string error;
    if (!WriteAssemblyDigestList(to.string(), &error))
        Error(error);
}

void Build::CopyManagedFiles(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec))
    {
        if (!entry.is_regular_file() || !IsManagedFileName(entry.path().filename().string()))
            continue;
        bool exists = false;
        const std::vector<UInt8> bytes = ReadWholeFile(entry.path().string(), &exists);
        bool same = false;
        const std::vector<UInt8> old = ReadWholeFile((to / entry.path().filename()).string(), &same);
        // A file whose bytes already match is left untouched, so its timestamp stays.
        if (same && old == bytes)
            continue;
        if (!WriteBytesToFile(bytes.data(), bytes.size(), (to / entry.path().filename()).string()))
            Error("cannot copy \"" + entry.path().string() + "\" into \"" + to.string() + "\"");
    }
}

void Build::Cleanup()
{
    // The built objects leave their files first: deleting a persistent object would record it as
    // destroyed in the file's open stream, and whoever reads the bundle next in this process must
    // see the file as written.
    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        for (InstanceID id : m_Created)
            if (LookupObjectByInstanceID(id))
                manager->ClearObjectFileLink(id, 0);
        for (const std::string& file : m_Files)
            manager->UnloadStream(file);
    }
    // Game objects first: they take their components with them.
    for (ClassID pass : {(ClassID)CLASS_GameObject, (ClassID)CLASS_Object})
    {
        // Two passes over m_Created. The first deletes game objects, which take their components
        // with them. The second deletes whatever is still alive. The lookup before each delete
        // skips objects already gone.
        for (InstanceID id : m_Created)
        {
            Object* object = LookupObjectByInstanceID(id);
            if (object && IsDerivedFrom(object, pass))
                DeleteObject(object);
        }
    }
    m_Created.clear();
    // The private persistent manager, if any, goes last, after every object has left its files.
    m_OwnManager.reset();
}

void Build::Run(const std::vector<std::pair<std::string, Json>>& sources)
{
    // The steps below run in a fixed order. Each return on errors keeps later steps from seeing a
    // broken plan.
    InitializeEngineClasses();
    if (m_Options.outputFolder.empty())
    {
        Error("no output folder given");
        return;
    }
    // Created before any check can fail, so the destructor path and Ran/Reused always have a scope
    // to use.
    m_Generators = std::make_unique<GeneratorScope>(
        m_Options.contentFolder, (std::filesystem::path(m_Options.outputFolder) / kGeneratorCacheFolder).string(),
        m_Options.incremental);
    // Constants are read only when a constants file is given. The engine's constants follow the
    // game's. Only the game's file is checked against the constant rules.
    if (!m_Options.constantsFile.empty())
    {
        if (!ReadTextFile(m_ConstantsText, m_Options.constantsFile))
            Error("cannot read the shared constants \"" + m_Options.constantsFile + "\"");
        else if (ParseSharedConstants(m_ConstantsText, m_Constants, m_Report.errors, m_Options.constantsFile))
            CheckSharedConstantRules(m_Constants, m_Report.errors, m_Options.constantsFile);
        // The engine's own shared texts (the GUI skin's style names, ...) come with the game's.
        const std::string engineFile = QUARN_ENGINE_CONSTANTS_FILE;
        std::string engineText;
        if (!engineFile.empty() && ReadTextFile(engineText, engineFile))
        {
            ParseSharedConstants(engineText, m_Constants, m_Report.errors, engineFile);
            m_ConstantsText += engineText;
        }
    }
    std::string depthError;
    for (const auto& [name, source] : sources)
        if (!CheckSourceDepth(name, source, &depthError))
            Error(depthError);
    // The catalog and field-rule checks run on the sources as written, before any scene lowering.
    m_PartModels = PartModelNames(m_Constants);
    m_PartFootprints = PartFootprints(sources);
    CheckPartCatalog(sources, m_Constants, m_Report.errors);
    CheckTableContent(sources, m_Constants, m_Report.errors);
    CheckScriptFieldRules(sources, GameScriptFieldRules(), m_Report.errors);
    CheckSharedFieldRules(sources, GameSharedFieldRules(), m_Report.errors);
    if (!m_Report.errors.empty())
        return;
    // Scene-form sources become raw ones first; everything after sees one form.
    std::vector<std::pair<std::string, Json>> lowered;
    const std::vector<std::pair<std::string, Json>>* planned = &sources;
    // Scene sources are lowered on a copy. planned then points at the copy, and the caller's
    // sources stay untouched.
    if (std::any_of(sources.begin(), sources.end(), [](const auto& source) { return IsSceneSource(source.second); }))
    {
        lowered = sources;
        SceneContext context;
        context.constants = &m_Constants;
        context.managedFolder = m_Options.managedFolder;
        LowerSceneSources(lowered, context, m_SceneIndex, m_Report.errors);
        m_References.scenes = &m_SceneIndex;
        planned = &lowered;
    }
    if (!m_Report.errors.empty())
        return;
    for (const auto& [name, source] : *planned)
        Plan(name, source);
    PlanDefaultLevelManagers();
    // Two bundle names must not land on one file of the Data folder.
    std::map<std::string, std::string> onDisk;
    // Two bundle names that map to one disk name would overwrite each other, so the pair is
    // reported.
    for (const std::string& file : m_Files)
    {
        std::pair<std::map<std::string, std::string>::iterator, bool> inserted = onDisk.insert({DiskNameForBundleName(file), file});
        if (!inserted.second)
            Error("\"" + file + "\" and \"" + inserted.first->second + "\" would both be written to \"" + inserted.first->first + "\"");
    }
    AssignPathIDs();
    if (!m_Report.errors.empty())
        return;
    // Scripts start before objects exist, so FillAll knows whether script fields can be filled.
    StartScripts();
    if (!CreateObjects())
        return;
    FillAll();
    if (!m_Report.errors.empty())
        return;
    AddNetworkPrefabs();
    if (!m_Report.errors.empty())
        return;
    AddShaderNames();
    if (!m_Report.errors.empty())
        return;
    CheckLayout();
    if (!m_Report.errors.empty())
        return;
    // Link checks run only when the options refuse repairs at load time.
    if (m_Options.refuseLoadRepairs)
        CheckLinks();
    if (!m_Report.errors.empty())
        return;
    std::error_code ec;
    // The output folder is created only now, after every check has passed. Its error code is not
    // checked.
    std::filesystem::create_directories(m_Options.outputFolder, ec);
    Write();
    CopyManaged();
    // In an incremental build the existing banners are kept.
    WriteAdResources(m_Options.outputFolder, m_Constants, m_Report.errors, m_Options.incremental);
    m_Report.generatorsRun = m_Generators->Ran();
    m_Report.generatorsReused = m_Generators->Reused();
    // Unused cache entries are pruned only after a build without errors.
    if (m_Report.errors.empty())
        m_Generators->PruneUnused();
}
} // namespace

// One error per line, each ending in a newline. No errors give "".
std::string BuildReport::Errors() const
{
    std::string text;
    for (const std::string& e : errors)
        text += e + "\n";
    return text;
}

// Gathers every .json file below folder, sorted by path. Each is named relative to the folder's
// parent: folder "Content/ProjectSettings" and file "Content/ProjectSettings/Tags.json" give
// "ProjectSettings/Tags.json". A directory error returns false with nothing added. An unreadable
// file is reported and skipped.
bool CollectSources(const std::string& folder, std::vector<BundleSource>& sources, std::vector<std::string>& errors)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json")
            paths.push_back(it->path());
    if (ec)
    {
        errors.push_back("cannot read the content folder \"" + folder + "\": " + ec.message());
        return false;
    }
    std::sort(paths.begin(), paths.end());
    const fs::path base = fs::path(folder).lexically_normal().parent_path();
    bool ok = true;
    for (const fs::path& path : paths)
    {
        BundleSource source;
        source.name = path.lexically_normal().lexically_relative(base).string();
        // An empty relative name falls back to the full path.
        if (source.name.empty())
            source.name = path.string();
        if (!ReadTextFile(source.text, path.string()))
        {
            errors.push_back(source.name + ": cannot be read");
            ok = false;
            continue;
        }
        sources.push_back(std::move(source));
    }
    return ok;
}

// All parse errors are reported together, and no build runs if there are any.
BuildReport BuildBundle(const std::vector<BundleSource>& sources, const BuildOptions& options)
{
    BuildReport report;
    std::vector<std::pair<std::string, Json>> parsed;
    for (const BundleSource& source : sources)
    {
        Json value;
        std::string error;
        if (ParseSourceText(source.name, source.text, value, &error))
            parsed.emplace_back(source.name, std::move(value));
        else
            report.errors.push_back(error);
    }
    if (!report.errors.empty())
        return report;
    {
        // The block ends the Build, and with it Cleanup, before succeeded is set and the report
        // returned.
        Build build(options, report);
        build.Run(parsed);
    }
    report.succeeded = report.errors.empty();
    return report;
}

// For sources already parsed: no parsing step, otherwise the same as the text form.
BuildReport BuildBundle(const std::vector<std::pair<std::string, Json>>& sources, const BuildOptions& options)
{
    BuildReport report;
    {
        Build build(options, report);
        build.Run(sources);
    }
    report.succeeded = report.errors.empty();
    return report;
}

// Builds a test bundle from the content folder's ProjectSettings sources and
// BuiltinResources.json, each adjusted by UseEngineTestSettings. The given objects are added as
// another mainData source, followed by any extra sources. The build is always full, with the
// default constants file.
BuildReport BuildTestBundle(const Json& firstSceneObjects, const std::string& outputFolder,
                            const std::vector<std::pair<std::string, Json>>& extraSources, bool refuseLoadRepairs)
{
    BuildReport report;
    std::vector<BundleSource> texts;
    const std::filesystem::path content(DefaultContentFolder());
    if (!CollectSources((content / "ProjectSettings").string(), texts, report.errors))
        return report;
    BundleSource builtin;
    builtin.name = "Content/BuiltinResources.json";
    if (!ReadTextFile(builtin.text, (content / "BuiltinResources.json").string()))
    {
        report.errors.push_back(builtin.name + ": cannot be read");
        return report;
    }
    texts.push_back(builtin);
    std::vector<std::pair<std::string, Json>> sources;
    for (const BundleSource& text : texts)
    {
        // Parsed without exceptions. The first invalid file ends the build with an error.
        Json parsed = Json::parse(text.text, nullptr, false);
        if (parsed.is_discarded())
        {
            report.errors.push_back(text.name + ": invalid JSON");
            return report;
        }
        if (parsed.contains("objects") && parsed["objects"].is_array())
            for (Json& object : parsed["objects"])
                UseEngineTestSettings(object);
        sources.emplace_back(text.name, std::move(parsed));
    }
    // The test objects share mainData with the project settings, so AssignPathIDs numbers them
    // after the settings' IDs.
    sources.emplace_back("(test scene)", Json{{"file", "mainData"}, {"objects", firstSceneObjects}});
    sources.insert(sources.end(), extraSources.begin(), extraSources.end());
    BuildOptions options;
    options.outputFolder = outputFolder;
    options.constantsFile = DefaultConstantsFile();
    options.incremental = false;
    options.refuseLoadRepairs = refuseLoadRepairs;
    return BuildBundle(sources, options);
}

// Only entries that have "fields" are changed. PlayerSettings gets a fixed screen. BuildSettings
// keeps only its first level, so only mainData is needed as a scene file.
void UseEngineTestSettings(Json& object)
{
    if (!object.is_object() || !object.contains("fields"))
        return;
    Json& fields = object["fields"];
    if (object.value("class", "") == "PlayerSettings")
    {
        // A phone's portrait 320 x 480 screen: engine tests place touches and read pictures in it.
        fields["defaultScreenOrientation"] = 0;
        fields["defaultScreenWidth"] = 320;
        fields["defaultScreenHeight"] = 480;
    }
    if (object.value("class", "") == "BuildSettings" && fields.contains("levels") && fields["levels"].is_array() &&
        fields["levels"].size() > 1)
        fields["levels"] = Json::array({fields["levels"][0]});
}

std::string DefaultContentFolder()
{
    return QUARN_CONTENT_DIR;
}

std::string DefaultConstantsFile()
{
    return QUARN_SHARED_CONSTANTS_FILE;
}

// Assignment replaces any existing generator of that name, unlike the first-wins emplace and merge
// in Generators.
void RegisterContentGenerator(const std::string& name, ContentGenerator generator)
{
    Generators()[name] = std::move(generator);
}

// Exposes the builder's default-state serialization: the object's own write transfer with flags 0.
std::vector<UInt8> WriteObjectForMemory(Object& object)
{
    return WriteForMemory(object);
}
}
