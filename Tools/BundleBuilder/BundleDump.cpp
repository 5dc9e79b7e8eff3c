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
#include "Runtime/Utilities/File.h"

namespace BundleTools
{
namespace
{
const char kBuiltinResourceBundleName[] = "library/quarn default resources";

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
    bool EncodeReference(const Json&, const std::string&, SInt32&, SInt32&, std::string* error) override
    {
        *error = "not used for decoding";
        return false;
    }

private:
    const std::vector<ExternalReference>& m_Externals;
};

// Type descriptions of the registered classes, made once per class from a temporary object.
const TypeDescription* TypeDescriptionForClass(int classID)
{
    static std::map<int, std::unique_ptr<TypeDescription>> cache;
    std::map<int, std::unique_ptr<TypeDescription>>::iterator it = cache.find(classID);
    if (it != cache.end())
        return it->second.get();
    InitializeEngineClasses();
    std::unique_ptr<TypeDescription> tree;
    if (Object* object = CreateObjectByClassID(classID))
    {
        tree = std::make_unique<TypeDescription>();
        GenerateTypeDescription(*object, *tree, kReadWriteFromSerializedFile);
        DeleteObject(object);
    }
    const TypeDescription* result = tree.get();
    cache[classID] = std::move(tree);
    return result;
}
}

std::string BundleNameForDiskName(const std::string& diskName)
{
    if (diskName == DiskNameForBundleName(kBuiltinResourceBundleName))
        return kBuiltinResourceBundleName;
    return diskName;
}

std::string DiskNameForBundleName(const std::string& bundleName)
{
    return std::filesystem::path(bundleName).filename().string();
}

bool DumpSerializedFileBytes(const std::vector<UInt8>& bytes, const std::string& bundleName, Json& out, std::string* error)
{
    InitializeEngineClasses();
    SerializedFileLayout layout;
    if (bytes.size() < kSerializedFileHeaderSize)
    {
        *error = "too short for a serialized file";
        return false;
    }
    if (!DecodeSerializedFileHeader(bytes.data(), 0, bytes.size(), layout, error))
        return false;
    bool otherByteOrder = false;
    if (layout.endiannessPosition >= bytes.size() ||
        !DecodeSerializedFileEndianness(bytes[layout.endiannessPosition], &otherByteOrder, error))
        return false;
    if (otherByteOrder)
    {
        *error = "the file is of the other byte order, which this engine does not read";
        return false;
    }
    SerializedFileMetadata metadata;
    if (layout.metadataPosition + layout.metadataSize > bytes.size() ||
        !ParseSerializedFileMetadata(bytes.data() + layout.metadataPosition, layout.metadataSize, layout, false,
                                     kSerializedFileBuiltinResourcesOption, bundleName, metadata, error))
        return false;

    FileReferenceDecoder references(metadata.externals);
    out = Json::object();
    out["file"] = bundleName;
    Json objects = Json::array();
    std::string problems;
    for (const SerializedObjectEntry& entry : metadata.objects)
    {
        if (entry.isDestroyed)
            continue;
        const std::string& className = GetClassName(entry.classID);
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
        Json fields;
        std::string objectError;
        if (!DecodeObjectBytes(*tree, bytes.data() + entry.byteStart, entry.byteSize, references, fields, &objectError))
        {
            problems += "path ID " + std::to_string(entry.pathID) + " (" + className + "): " + objectError + "; ";
            continue;
        }
        Json object = Json::object();
        object["pathID"] = entry.pathID;
        object["class"] = className;
        object["fields"] = std::move(fields);
        objects.push_back(std::move(object));
    }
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
    const std::string name = bundleName.empty() ? BundleNameForDiskName(std::filesystem::path(path).filename().string()) : bundleName;
    if (!DumpSerializedFileBytes(bytes, name, out, error))
    {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool DumpFolder(const std::string& dataFolder, const std::string& outputFolder, std::vector<std::string>& errors)
{
    std::error_code ec;
    std::filesystem::create_directories(outputFolder, ec);
    bool ok = true;
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dataFolder, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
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
        const std::string target = (std::filesystem::path(outputFolder) / (file.filename().string() + ".json")).string();
        if (!WriteTextFile(dumped.dump(2) + "\n", target))
        {
            errors.push_back("cannot write \"" + target + "\"");
            ok = false;
        }
    }
    return ok;
}
}
