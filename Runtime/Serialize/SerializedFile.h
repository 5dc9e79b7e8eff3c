#pragma once
// One serialized asset file: opened over a block cache (a file on disk or blocks in memory), its header
// and metadata checked and parsed, its objects read one at a time into engine objects. The same class
// writes files: objects are serialized into an in-memory file that is then stored atomically.
//
// A SerializedFile has no lock of its own: the persistent manager uses it under its main mutex only.
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"

class CacheBase;
class ResourceImage;
class Object;

class SerializedFile
{
public:
    enum
    {
        // What the persistent manager uses for files on disk.
        kDefaultCacheBlockSize = 16384,
        // Transfer option bits the file sets for its objects.
        kSerializeForFileOption = 0x1,
        kSerializedFileOption = 0x100,
        kSwapEndianessOption = 0x200,
        kThreadedSerializationOption = 0x800000,
    };
    enum ReadMode
    {
        kReadOnMainThread = 0,
        kReadOnLoadingThread = 1,
    };

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens a file on disk. The three images (device data, plain, streamed) stay with the caller.
    bool InitializeRead(const std::string& pathName, ResourceImage* deviceDataImage, ResourceImage* plainImage,
                        ResourceImage* streamedImage, unsigned cacheBlockSize, unsigned cacheBlockCount, UInt32 options);
    // Opens a file held in memory as blocks of the in-memory cache's block size; the serialized file
    // starts baseOffset bytes into the stream. Neither the array nor the blocks are owned.
    bool InitializeReadFromMemory(UInt8** blocks, UInt32 totalLength, UInt32 baseOffset, UInt32 options);

    // --- Writing (always the current version, little-endian).
    // Starts an empty file to which objects are added.
    void InitializeWrite(UInt32 options = 0);
    // Serializes the object under the path ID (references become file-local: the caller has made this
    // file the one being written, see PersistentManager). False for a path ID already written or <= 0.
    bool WriteObject(Object& object, SInt32 pathID);
    // The whole file as bytes.
    std::vector<UInt8> BuildFileImage() const;
    // Stores the file atomically: a temporary file next to the target, then a rename. False (with a
    // message) when it cannot be written; the old file, if any, is left as it was.
    bool WriteToFile(const std::string& path) const;
    bool IsWriting() const { return m_Writing; }

    // --- Objects.
    // Reads one object. With object null, an object of the entry's class is created under instanceID
    // (readMode is the creation mode) and stored in `object`; otherwise the given object is read into.
    // Unknown or destroyed path IDs leave `object` as it was.
    void ReadObject(SInt32 pathID, InstanceID instanceID, int readMode, bool persistent, bool* didTypeTreeChange,
                    Object*& object);
    bool IsObjectAvailable(SInt32 pathID) const;
    // -1 for an unknown path ID.
    int GetClassIDOfObject(SInt32 pathID) const;
    // Appends the path IDs of the live entries whose class can be created, in path ID order.
    void CollectPathIDs(std::vector<SInt32>& pathIDs) const;
    SInt32 GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }
    // True when the entry existed (now destroyed); false when a destroyed entry had to be added.
    bool MarkObjectDestroyed(SInt32 pathID);
    const std::vector<SerializedObjectEntry>& GetObjectTable() const { return m_Objects; }

    // --- Other files.
    void AddExternalReference(const ExternalReference& reference) { m_Externals.push_back(reference); }
    const std::vector<ExternalReference>& GetExternalRefs() const { return m_Externals; }

    // --- Properties.
    UInt32 GetOptions() const { return m_Options; }
    bool ShouldSwapEndian() const { return m_OtherByteOrder; }
    bool IsMemoryFile() const { return m_MemoryFile; }
    bool IsModified() const { return m_Modified; }
    SInt32 GetTargetPlatform() const { return m_TargetPlatform; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    const std::string& GetUserInformation() const { return m_UserInformation; }
    void SetUserInformation(const std::string& text) { m_UserInformation = text; }
    // The cache's name: the file's path, or "none" for a file in memory.
    std::string GetPathName() const;
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

private:
    bool Open(UInt32 options);
    bool ReadHeaderAndMetadata();
    const SerializedObjectEntry* FindEntry(SInt32 pathID) const;

    UInt32 m_BaseOffset = 0;
    std::string m_EngineVersion;
    std::string m_UserInformation;
    std::vector<SerializedObjectEntry> m_Objects;
    bool m_OtherByteOrder = false;
    bool m_Modified = false;
    bool m_MemoryFile = false;
    bool m_Writing = false;
    UInt32 m_Options = 0;
    SInt32 m_TargetPlatform = -2;
    std::vector<ExternalReference> m_Externals;
    CacheBase* m_Cache = nullptr;
    ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
    // Written objects, concatenated; entries of a file being written are offsets into it.
    std::vector<UInt8> m_WrittenData;
};
