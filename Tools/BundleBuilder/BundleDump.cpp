/*
 * Reads serialized files back into the builder's JSON source form: the header and object table are
 * parsed, each live object's bytes are decoded against a type description made from a temporary
 * instance of its registered class, and stored references become null, {"pathID"} or {"file",
 * "pathID"}. Script components are decoded with their script class's fields, which can need the
 * script runtime to be started from the Data folder's Managed assemblies once their digest list
 * checks out. DumpSerializedFile reads one file from disk and takes its folder as the Data folder.
 * DumpFolder does this for each serialized file in a folder and writes one JSON file per input.
 * Per-object problems are gathered, so one bad object does not stop the rest from being dumped.
 */
#include "Tools/BundleBuilder/BundleDump.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Mono/AssemblyDigestList.h"
#include "Runtime/Utilities/File.h"
#include "Tools/BundleBuilder/ScriptFieldSources.h"

namespace BundleTools
{
namespace
{
// Its disk name is only the last path component, so BundleNameForDiskName maps that one disk name
// back to this full bundle name.
const char kBuiltinResourceBundleName[] = "library/quarn default resources";

// File ID 0 is this file, and file IDs from 1 upward index the externals table. For example,
// fileID 2, pathID 7 with two externals gives {"file": second external's pathName, "pathID": 7}.
class FileReferenceDecoder : public ReferenceCodec
{
public:
    explicit FileReferenceDecoder(const std::vector<ExternalReference>& externals) : m_Externals(externals) {}
    Json DecodeReference(SInt32 fileID, SInt32 pathID) override
    {
        if (fileID == 0 && pathID == 0)
            return nullptr;
        if (fileID == 0)
            return Json{{"pathID", pathID}};
        if (fileID > 0 && (size_t)fileID <= m_Externals.size())
            return Json{{"file", m_Externals[size_t(fileID - 1)].pathName}, {"pathID", pathID}};
        // Kept visible: the builder refuses it, which is right for a reference that resolves nowhere.
        return Json{{"fileID", fileID}, {"pathID", pathID}};
    }
    // Decoding only: any encode request fails with an error message.
    bool EncodeReference(const Json&, const std::string&, SInt32&, SInt32&, std::string* error) override
    {
        *error = "not used for decoding";
        return false;
    }

private:
    // A reference to the metadata's externals, so the decoder must not outlive that metadata.
    const std::vector<ExternalReference>& m_Externals;
};

// Type descriptions of the registered classes, made once per class from a temporary object.
const TypeDescription* TypeDescriptionForClass(int classID)
{
    // A class that cannot be created is cached as a null entry too, so creation is not retried and
    // every later call returns null.
    static std::map<int, std::unique_ptr<TypeDescription>> cache;
    std::map<int, std::unique_ptr<TypeDescription>>::iterator it = cache.find(classID);
    if (it != cache.end())
        return it->second.get();
    // The class registry must be set up before CreateObjectByClassID can make anything.
    InitializeEngineClasses();
    std::unique_ptr<TypeDescription> tree;
    if (Object* object = CreateObjectByClassID(classID))
    {
        tree = std::make_unique<TypeDescription>();
        GenerateTypeDescription(*object, *tree, kReadWriteFromSerializedFile);
        // Only the description is kept; the temporary object is deleted here.
        DeleteObject(object);
    }
    const TypeDescription* result = tree.get();
    cache[classID] = std::move(tree);
    return result;
}

// A serialized file's header and object table.
bool ParseFileTable(const std::vector<UInt8>& bytes, const std::string& bundleName, SerializedFileMetadata& metadata,
                    std::string* error)
{
    SerializedFileLayout layout;
    if (bytes.size() < kSerializedFileHeaderSize)
    {
        *error = "too short for a serialized file";
        return false;
    }
    if (!DecodeSerializedFileHeader(bytes.data(), 0, bytes.size(), layout, error))
        return false;
    bool otherByteOrder = false;
    // The endianness byte must lie inside the bytes before it is read.
    if (layout.endiannessPosition >= bytes.size() ||
        !DecodeSerializedFileEndianness(bytes[layout.endiannessPosition], &otherByteOrder, error))
        return false;
    if (otherByteOrder)
    {
        *error = "the file is of the other byte order, which this engine does not read";
        return false;
    }
    // The metadata block must fit inside the bytes before it is parsed.
    return layout.metadataPosition + layout.metadataSize <= bytes.size() &&
           ParseSerializedFileMetadata(bytes.data() + layout.metadataPosition, layout.metadataSize, layout, false,
                                       kSerializedFileBuiltinResourcesOption, bundleName, metadata, error);
}

// *opened is false when the file cannot be opened, and the returned vector is then empty.
std::vector<UInt8> ReadBytes(const std::string& path, bool* opened)
{
    std::ifstream stream(path, std::ios::binary);
    *opened = (bool)stream;
    return std::vector<UInt8>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The type description of a script component: the engine part tells which script asset it runs (in
// this file or another file of the Data folder); the script's class gives its fields. Null, with
// *problem saying why, when the script cannot be had (the engine part alone is printed then).
const TypeDescription* ScriptComponentTree(const TypeDescription& engineTree, const UInt8* data, size_t size,
                                           const std::vector<UInt8>& fileBytes, const SerializedFileMetadata& metadata,
                                           const std::string& dataFolder, std::string* problem)
{
    FileReferenceDecoder references(metadata.externals);
    Json engineFields;
    size_t consumed = 0;
    // Only the engine part is decoded; consumed tells how many bytes it took, and the script's
    // fields follow after them.
    if (!DecodeObjectPrefix(engineTree, data, size, references, engineFields, &consumed, problem))
        return nullptr;
    const Json script = engineFields.value("m_Script", Json());
    // Null with no problem set: the engine part used every byte, or m_Script is null or has no
    // path ID, so the caller decodes with the engine part alone.
    if (consumed == size || !script.is_object() || !script.contains("pathID"))
        return nullptr;
    // A "fileID" key comes only from FileReferenceDecoder's unresolved case, a file ID past the
    // externals table.
    if (script.contains("fileID"))
    {
        *problem = "\"m_Script\" points outside the file's references";
        return nullptr;
    }
    // The runtime is first asked as it stands, with no folder; the Data folder's Managed
    // assemblies are loaded only if that fails.
    if (!EnsureToolScriptRuntime("", problem))
    {
        if (dataFolder.empty())
        {
            *problem = "the script fields need the file's Data folder";
            return nullptr;
        }
        const std::string managed = (std::filesystem::path(dataFolder) / "Managed").string();
        // The runtime trusts the assemblies it opens: only a whole, listed set is opened.
        const std::string damaged = VerifyAssemblyDigestList(managed);
        if (!damaged.empty())
        {
            *problem = damaged;
            return nullptr;
        }
        if (!EnsureToolScriptRuntime(managed, problem))
            return nullptr;
    }

    std::vector<UInt8> otherFile;
    SerializedFileMetadata otherMetadata;
    // The script asset is looked up in this file unless m_Script names another file.
    const std::vector<UInt8>* scriptFile = &fileBytes;
    const SerializedFileMetadata* scriptMetadata = &metadata;
    if (script.contains("file"))
    {
        const std::string name = script["file"].get<std::string>();
        bool opened = false;
        // The other file is found by its disk name inside the same Data folder.
        otherFile = ReadBytes((std::filesystem::path(dataFolder) / DiskNameForBundleName(name)).string(), &opened);
        if (!opened || !ParseFileTable(otherFile, name, otherMetadata, problem))
        {
            *problem = "the script asset's file \"" + name + "\" cannot be read" + (opened ? ": " + *problem : "");
            return nullptr;
        }
        scriptFile = &otherFile;
        scriptMetadata = &otherMetadata;
    }
    const SInt32 pathID = script["pathID"].get<SInt32>();
    for (const SerializedObjectEntry& entry : scriptMetadata->objects)
    {
        // Only the live entry with the script's path ID is considered.
        if (entry.pathID != pathID || entry.isDestroyed)
            continue;
        const TypeDescription* scriptTree = TypeDescriptionForClass(CLASS_MonoScript);
        // Wrong class, no description or bytes outside the file: the loop ends and the "names no
        // script asset" problem is reported.
        if (entry.classID != CLASS_MonoScript || !scriptTree || (uint64_t)entry.byteStart + entry.byteSize > scriptFile->size())
            break;
        FileReferenceDecoder scriptReferences(scriptMetadata->externals);
        Json names;
        if (!DecodeObjectBytes(*scriptTree, scriptFile->data() + entry.byteStart, entry.byteSize, scriptReferences, names, problem))
            return nullptr;
        // A missing or non-string name reads as an empty string.
        auto text = [&names](const char* key) {
            const Json::const_iterator it = names.find(key);
            return it != names.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const TypeDescription* tree = nullptr;
        // Assembly, namespace and class name together select the script class whose fields make
        // the full description.
        if (!ScriptComponentTypeDescription(text("m_AssemblyName"), text("m_Namespace"), text("m_ClassName"), tree, problem))
            return nullptr;
        return tree;
    }
    *problem = "\"m_Script\" names no script asset";
    return nullptr;
}
}

std::string BundleNameForDiskName(const std::string& diskName)
{
    // Any other disk name is returned unchanged as the bundle name.
    if (diskName == DiskNameForBundleName(kBuiltinResourceBundleName))
        return kBuiltinResourceBundleName;
    return diskName;
}

std::string DiskNameForBundleName(const std::string& bundleName)
{
    // Directories are dropped, so "library/quarn default resources" becomes "quarn default
    // resources".
    return std::filesystem::path(bundleName).filename().string();
}

bool DumpSerializedFileBytes(const std::vector<UInt8>& bytes, const std::string& bundleName, Json& out, std::string* error,
                             const std::string& dataFolder)
{
    // Needed before GetClassName and the type descriptions can answer.
    InitializeEngineClasses();
    SerializedFileMetadata metadata;
    if (!ParseFileTable(bytes, bundleName, metadata, error))
        return false;

    FileReferenceDecoder references(metadata.externals);
    out = Json::object();
    out["file"] = bundleName;
    Json objects = Json::array();
    std::string problems;
    for (const SerializedObjectEntry& entry : metadata.objects)
    {
        // Destroyed entries are skipped without any message.
        if (entry.isDestroyed)
            continue;
        const std::string& className = GetClassName(entry.classID);
        // An unregistered class ID has an empty name and is reported rather than decoded.
        const TypeDescription* tree = className.empty() ? nullptr : TypeDescriptionForClass(entry.classID);
        if (!tree)
        {
            problems += "path ID " + std::to_string(entry.pathID) + ": unknown class ID " + std::to_string(entry.classID) + "; ";
            continue;
        }
        if ((uint64_t)entry.byteStart + entry.byteSize > bytes.size())
        {
            problems += "path ID " + std::to_string(entry.pathID) + ": bytes outside the file; ";
            continue;
        }
        std::string scriptProblem;
        // If the script description cannot be had, the engine description is kept, and
        // scriptProblem is reported only if decoding then fails.
        if (entry.classID == CLASS_MonoBehaviour)
        {
            if (const TypeDescription* scriptTree = ScriptComponentTree(*tree, bytes.data() + entry.byteStart, entry.byteSize,
                                                                        bytes, metadata, dataFolder, &scriptProblem))
                tree = scriptTree;
        }
        Json fields;
        std::string objectError;
        if (!DecodeObjectBytes(*tree, bytes.data() + entry.byteStart, entry.byteSize, references, fields, &objectError))
        {
            problems += "path ID " + std::to_string(entry.pathID) + " (" + className + "): " + objectError +
                        (scriptProblem.empty() ? "" : " (" + scriptProblem + ")") + "; ";
            continue;
        }
        Json object = Json::object();
        object["pathID"] = entry.pathID;
        object["class"] = className;
        object["fields"] = std::move(fields);
        objects.push_back(std::move(object));
    }
    // out holds every object that did decode, even when the call returns false.
    out["objects"] = std::move(objects);
    if (!problems.empty())
    {
        *error = problems.substr(0, problems.size() - 2);
        return false;
    }
    return true;
}

bool DumpSerializedFile(const std::string& path, const std::string& bundleName, Json& out, std::string* error)
{
    std::vector<UInt8> bytes;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        *error = "cannot open \"" + path + "\"";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // With no bundle name given, it is worked out from the file's disk name.
    const std::string name = bundleName.empty() ? BundleNameForDiskName(std::filesystem::path(path).filename().string()) : bundleName;
    // The file's own folder serves as the Data folder for script lookups.
    if (!DumpSerializedFileBytes(bytes, name, out, error, std::filesystem::path(path).parent_path().string()))
    {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool DumpFolder(const std::string& dataFolder, const std::string& outputFolder, std::vector<std::string>& errors)
{
    std::error_code ec;
    // A failure here is not checked at this point; it surfaces later as write errors.
    std::filesystem::create_directories(outputFolder, ec);
    bool ok = true;
    std::vector<std::filesystem::path> files;
    // Not recursive. If the folder cannot be opened, ec is set and the loop finds nothing, so the
    // result is true.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dataFolder, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Sorted, so files are dumped and errors listed in path order.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
    {
        // Only serialized files: the header's version word is 9 in every file the builder writes.
        std::ifstream probe(file, std::ios::binary);
        UInt8 header[kSerializedFileHeaderSize] = {};
        probe.read((char*)header, sizeof(header));
        if (probe.gcount() != (std::streamsize)sizeof(header) || header[8] != 0 || header[9] != 0 || header[10] != 0 ||
            header[11] != kSerializedFileCurrentVersion)
            continue;
        Json dumped;
        std::string error;
        if (!DumpSerializedFile(file.string(), "", dumped, &error))
        {
            errors.push_back(error);
            ok = false;
            continue;
        }
        // The output is named after the disk name plus ".json", so "level0" becomes "level0.json".
        const std::string target = (std::filesystem::path(outputFolder) / (file.filename().string() + ".json")).string();
        if (!WriteTextFile(dumped.dump(2) + "\n", target))
        {
            errors.push_back("cannot write \"" + target + "\"");
            ok = false;
        }
    }
    // False if any file failed, though every other file was still tried.
    return ok;
}
}
