#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/ComponentOwnerRepair.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PersistentManager* gPersistentManager = nullptr;

// The built-in resource file's name as the engine asks for it; the player remaps it to the file in
// the data folder. Its objects skip the engine-version check and are hidden.
const char kBuiltinResourcesPath[] = "library/quarn default resources";

// Companion images, in the order the transfers index them: device data, plain, streamed.
const char* const kResourceImageExtensions[3] = {"gpuResourceImage", "resourceImage", "streamingResourceImage"};

// True when the absolute path lies inside the folder, judged on the names alone ("." and ".."
// resolved, nothing on disk consulted).
bool IsInsideFolder(const std::string& absolutePath, const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::filesystem::path relative =
        std::filesystem::path(absolutePath).lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
    if (relative.empty() || relative == ".")
        return false;
    return *relative.begin() != "..";
}
} // namespace

PersistentManager* GetPersistentManagerPtr()
{
    return gPersistentManager;
}

PersistentManager& GetPersistentManager()
{
    return *gPersistentManager;
}

// --- Remapper -------------------------------------------------------------------------------------

// 64 bytes hold a node of either map on 64-bit.
Remapper::Remapper()
    : m_Pool(false, "Remapper pool", 64, 16384)
    , m_KeyToID(KeyToIDMap::key_compare(), KeyToIDMap::allocator_type(&m_Pool))
    , m_IDToKey(IDToKeyMap::key_compare(), IDToKeyMap::allocator_type(&m_Pool))
{
}

bool Remapper::InstanceIDToKey(InstanceID id, FileObjectKey& key) const
{
    if (IsPreallocatedID(id))
    {
        key = FileObjectKey(m_PreallocatedFileIndex, (id - m_PreallocatedFirst) / 2);
        return true;
    }
    IDToKeyMap::const_iterator found = m_IDToKey.find(id);
    if (found == m_IDToKey.end())
    {
        key = FileObjectKey(-1, 0);
        return false;
    }
    key = found->second;
    return true;
}

InstanceID Remapper::KeyToInstanceID(const FileObjectKey& key)
{
    // Only path IDs inside the preallocated run take its arithmetic IDs: one beyond it would collide
    // with IDs handed out after the run.
    if (m_PreallocatedFileIndex != -1 && key.fileIndex == m_PreallocatedFileIndex && key.pathID >= 0 &&
        int64_t(m_PreallocatedFirst) + 2 * int64_t(key.pathID) <= int64_t(m_PreallocatedLast))
        return m_PreallocatedFirst + 2 * key.pathID;

    KeyToIDMap::const_iterator found = m_KeyToID.find(key);
    if (found != m_KeyToID.end())
        return found->second;

    m_HighestInstanceID += 2;
    m_KeyToID.emplace(key, m_HighestInstanceID);
    m_IDToKey.emplace(m_HighestInstanceID, key);
    return m_HighestInstanceID;
}

InstanceID Remapper::FindInstanceID(const FileObjectKey& key) const
{
    KeyToIDMap::const_iterator found = m_KeyToID.find(key);
    return found == m_KeyToID.end() ? 0 : found->second;
}

bool Remapper::SetupRemapping(InstanceID id, const FileObjectKey& key)
{
    if (id == 0 || m_IDToKey.count(id) || m_KeyToID.count(key) || IsPreallocatedID(id))
        return false;
    m_KeyToID.emplace(key, id);
    m_IDToKey.emplace(id, key);
    return true;
}

void Remapper::Remove(InstanceID id)
{
    IDToKeyMap::iterator found = m_IDToKey.find(id);
    if (found == m_IDToKey.end())
        return;
    m_KeyToID.erase(found->second);
    m_IDToKey.erase(found);
}

std::map<SInt32, InstanceID> Remapper::CollectFileObjects(SInt32 fileIndex) const
{
    std::map<SInt32, InstanceID> result;
    KeyToIDMap::const_iterator it = m_KeyToID.lower_bound(FileObjectKey(fileIndex, INT32_MIN));
    for (; it != m_KeyToID.end() && it->first.fileIndex == fileIndex; ++it)
        result.emplace(it->first.pathID, it->second);
    return result;
}

SInt32 Remapper::GetHighestPathID(SInt32 fileIndex) const
{
    KeyToIDMap::const_iterator it = m_KeyToID.lower_bound(FileObjectKey(fileIndex + 1, INT32_MIN));
    if (it == m_KeyToID.begin())
        return 0;
    --it;
    return it->first.fileIndex == fileIndex ? it->first.pathID : 0;
}

bool Remapper::CanPreallocateIDs(SInt32 largestPathID) const
{
    const int64_t m = std::max<int64_t>(largestPathID, 0);
    return int64_t(m_HighestInstanceID) + 2 + 2 * m <= int64_t(INT32_MAX);
}

InstanceID Remapper::PreallocateIDs(SInt32 fileIndex, SInt32 largestPathID)
{
    // A run that passed the largest ID would wrap into the negative run-time IDs and hand live
    // objects' IDs to the file's objects.
    if (!CanPreallocateIDs(largestPathID))
        return 0;
    const SInt32 m = std::max(largestPathID, 0);
    m_PreallocatedFirst = m_HighestInstanceID + 2;
    m_HighestInstanceID = m_PreallocatedFirst + 2 * m;
    m_PreallocatedLast = m_HighestInstanceID;
    m_PreallocatedFileIndex = fileIndex;
    return m_PreallocatedFirst;
}

void Remapper::ClearPreallocatedIDs()
{
    m_PreallocatedFirst = 0;
    m_PreallocatedLast = 0;
    m_PreallocatedFileIndex = -1;
}

bool Remapper::IsPreallocatedID(InstanceID id) const
{
    return m_PreallocatedFileIndex != -1 && id >= m_PreallocatedFirst && id <= m_PreallocatedLast;
}

void Remapper::SkipReservedIDs()
{
    if (m_HighestInstanceID < kReservedInstanceIDs)
        m_HighestInstanceID = kReservedInstanceIDs;
}

// --- PersistentManager ----------------------------------------------------------------------------

// One element holds a node of the integration list on 64-bit (two links and the entry).
PersistentManager::PersistentManager(int cacheBlockCount)
    : m_CacheBlockCount(cacheBlockCount)
    , m_IntegrationPool(false, "Remapper pool", 64, 16384)
    , m_ThreadLoaded(ThreadLoadedList::allocator_type(&m_IntegrationPool))
{
    gPersistentManager = this;
    SetPersistentStore(this);
}

PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_Mutex);
    {
        // Objects still waiting for integration belong to nobody else: they are in no table.
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        ObjectTableLock tableLock;
        for (ThreadLoadedObject& entry : m_ThreadLoaded)
        {
            if (entry.object)
            {
                SetPersistentFlag(entry.object, false);
                DeleteObjectThroughAllocator(entry.object);
            }
        }
        m_ThreadLoaded.clear();
        m_ThreadLoadedIndex.clear();
        m_LoadingThreadSet.clear();
    }
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseStream(int(i));
    if (gPersistentManager == this)
    {
        gPersistentManager = nullptr;
        if (GetPersistentStore() == this)
            SetPersistentStore(nullptr);
    }
}

void PersistentManager::AddStreamSlot()
{
    m_Streams.emplace_back();
    m_LocalToGlobal.emplace_back();
    m_GlobalToLocal.emplace_back();
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& replacement)
{
    Mutex::AutoLock lock(m_Mutex);
    if (replacement.empty())
        m_PathRemap.erase(path);
    else
        m_PathRemap[path] = replacement;
}

std::string PersistentManager::RemapPath(const std::string& path) const
{
    std::map<std::string, std::string>::const_iterator found = m_PathRemap.find(path);
    if (found != m_PathRemap.end())
        return found->second;
    return MakeAbsolutePath(path);
}

void PersistentManager::SkipReservedInstanceIDs()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper.SkipReservedIDs();
    LowerInstanceIDCounter();
}

// --- Files

void PersistentManager::CloseStream(int fileIndex)
{
    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    delete entry.file;
    entry.file = nullptr;
    for (ResourceImage*& image : entry.images)
    {
        delete image;
        image = nullptr;
    }
    m_LocalToGlobal[size_t(fileIndex)].clear();
    m_GlobalToLocal[size_t(fileIndex)].clear();
}

SerializedFile* PersistentManager::GetStreamOfObject(InstanceID id, FileObjectKey& key)
{
    if (!m_Remapper.InstanceIDToKey(id, key))
        return nullptr;
    return GetStream(key.fileIndex);
}

SerializedFile* PersistentManager::GetStream(int fileIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    if (m_Streams[size_t(fileIndex)].file)
        return m_Streams[size_t(fileIndex)].file;

    const std::string path = PathForFileIndex(fileIndex);
    if (path.empty())
        return nullptr;
    const std::string realPath = RemapPath(path);
    if (!IsFileCreated(realPath))
        return nullptr;

    // Unlike other file names, the built-in resource file is recognised in any letter case.
    const UInt32 options = StrICmp(path.c_str(), kBuiltinResourcesPath) == 0 ? kSerializedFileBuiltinResourcesOption : 0;

    StreamEntry& entry = m_Streams[size_t(fileIndex)];
    for (int i = 0; i < 3; ++i)
    {
        const std::string imagePath = AppendPathNameExtension(realPath, kResourceImageExtensions[i]);
        if (IsFileCreated(imagePath))
            entry.images[i] = new ResourceImage(imagePath, i == 2);
    }

    SerializedFile* file = new SerializedFile();
    if (!file->InitializeRead(realPath, entry.images[0], entry.images[1], entry.images[2], SerializedFile::kDefaultCacheBlockSize,
                              unsigned(m_CacheBlockCount), options))
    {
        delete file;
        CloseStream(fileIndex);
        return nullptr;
    }
    entry.file = file;
    RegisterExternalFiles(fileIndex);
    return file;
}

bool PersistentManager::IsExternalReferenceAllowed(const std::string& path, const std::string& referringRealPath)
{
    // Names the program itself mapped or placed in memory (a bundle's own files) are trusted.
    if (m_PathRemap.count(path))
        return true;
    {
        Mutex::AutoLock memoryLock(m_MemoryFileMutex);
        if (m_MemoryFiles.count(path))
            return true;
    }
    // Anything else must stay inside the data folder or beside the file that names it: a file's
    // metadata must not make the player open (and read whole companion images of) arbitrary files.
    if (path.empty())
        return true; // names no file: it never opens anything
    if (!IsAbsolutePath(path))
    {
        // Relative names resolve against the data folder (the working folder).
        const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        return !normal.empty() && *normal.begin() != ".." && normal != ".";
    }
    return IsInsideFolder(path, GetCurrentDirectory()) || IsInsideFolder(path, DeleteLastPathNameComponent(referringRealPath));
}

void PersistentManager::RegisterExternalFiles(int fileIndex)
{
    // Creating indices for the external files may grow the per-file tables: index them afresh each time.
    const std::vector<ExternalReference> externals = m_Streams[size_t(fileIndex)].file->GetExternalRefs();
    const std::string referringPath = PathForFileIndex(fileIndex);
    const std::string referringRealPath = RemapPath(referringPath);
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // A refused reference keeps no file index: references through it read as no object.
        if (!IsExternalReferenceAllowed(externals[i].pathName, referringRealPath))
        {
            ErrorString("The file \"" + referringPath + "\" refers to \"" + externals[i].pathName +
                        "\", which lies outside the data folder; the reference is ignored.");
            continue;
        }
        const int global = FileIndexForReference(externals[i], true);
        const SInt32 local = SInt32(i + 1);
        m_LocalToGlobal[size_t(fileIndex)][local] = global;
        m_GlobalToLocal[size_t(fileIndex)][global] = local;
    }
    m_LocalToGlobal[size_t(fileIndex)][0] = fileIndex;
    m_GlobalToLocal[size_t(fileIndex)][fileIndex] = 0;
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return GetStream(FileIndexForPath(path, true));
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = FileIndexForPath(path, false);
    return index != -1 && m_Streams[size_t(index)].file != nullptr;
}

bool PersistentManager::LoadFileFromMemory(const std::string& path, UInt8** blocks, UInt32 totalLength, UInt32 baseOffset)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = FileIndexForPath(path, true);
    if (m_Streams[size_t(index)].file)
    {
        // Replacing an open file would leave its objects' keys pointing at other data.
        ErrorString("The file \"" + path + "\" is already loaded.");
        return false;
    }
    SerializedFile* file = new SerializedFile();
    if (!file->InitializeReadFromMemory(blocks, totalLength, baseOffset, SerializedFile::kSerializedFileOption))
    {
        delete file;
        return false;
    }
    m_Streams[size_t(index)].file = file;
    RegisterExternalFiles(index);
    // The memory-file mutex nests inside the main mutex, never the other way round.
    Mutex::AutoLock memoryLock(m_MemoryFileMutex);
    m_MemoryFiles.insert(path);
    return true;
}

bool PersistentManager::HasMemoryFile(const std::string& path)
{
    Mutex::AutoLock lock(m_MemoryFileMutex);
    return m_MemoryFiles.count(path) != 0;
}

void PersistentManager::UnloadStream(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = FileIndexForPath(path, false);
    if (index == -1 || !m_Streams[size_t(index)].file)
        return;
    CloseStream(index);
    Mutex::AutoLock memoryLock(m_MemoryFileMutex);
    m_MemoryFiles.erase(path);
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        SerializedFile* file = m_Streams[i].file;
        if (!file)
            continue;
        if (file->IsMemoryFile())
        {
            ++kept;
            continue;
        }
        CloseStream(int(i));
        ++unloaded;
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n",
                  unloaded, kept, 0);
}

// --- Identity

InstanceID PersistentManager::FileLocalIDToInstanceID(SInt32 fileID, SInt32 pathID)
{
    if (pathID == 0)
        return 0;
    if (m_ActiveFiles.empty())
    {
        ErrorString("File-local references can only be resolved while a file is read or written.");
        return 0;
    }
    int fileIndex = m_ActiveFiles.back();
    if (fileID != 0)
    {
        const std::map<SInt32, SInt32>& table = m_LocalToGlobal[size_t(fileIndex)];
        std::map<SInt32, SInt32>::const_iterator found = table.find(fileID);
        if (found == table.end())
            return 0;
        fileIndex = found->second;
    }
    return m_Remapper.KeyToInstanceID(FileObjectKey(fileIndex, pathID));
}

SInt32 PersistentManager::GlobalToLocalFileID(int fileIndex)
{
    const int top = m_ActiveFiles.back();
    std::map<SInt32, SInt32>& globalToLocal = m_GlobalToLocal[size_t(top)];
    std::map<SInt32, SInt32>::const_iterator found = globalToLocal.find(fileIndex);
    if (found != globalToLocal.end())
        return found->second;

    SerializedFile* file = m_Streams[size_t(top)].file;
    if (!file)
        return 0;
    file->AddExternalReference(ReferenceForFileIndex(fileIndex));
    const SInt32 local = SInt32(file->GetExternalRefs().size());
    globalToLocal[fileIndex] = local;
    m_LocalToGlobal[size_t(top)][local] = fileIndex;
    return local;
}

void PersistentManager::InstanceIDToFileLocalID(InstanceID id, SInt32* fileID, SInt32* pathID)
{
    *fileID = 0;
    *pathID = 0;
    if (id == 0)
        return;
    if (m_ActiveFiles.empty())
    {
        ErrorString("File-local references can only be resolved while a file is read or written.");
        return;
    }
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToKey(id, key))
        return;
    *fileID = GlobalToLocalFileID(key.fileIndex);
    *pathID = key.pathID;
}

InstanceID PersistentManager::FileAndPathIDToInstanceID(int fileID, int pathID)
{
    return FileLocalIDToInstanceID(fileID, pathID);
}

void PersistentManager::InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID)
{
    InstanceIDToFileLocalID(id, fileID, pathID);
}

InstanceID PersistentManager::InstanceIDFromPathAndPathID(const std::string& path, SInt32 pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    if (pathID == 0)
        return 0;
    return m_Remapper.KeyToInstanceID(FileObjectKey(FileIndexForPath(path, true), pathID));
}

int PersistentManager::ClassIDFromPathAndPathID(const std::string& path, SInt32 pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedFile* file = GetStream(FileIndexForPath(path, true));
    if (!file || !file->IsObjectAvailable(pathID))
        return -1;
    return file->GetClassIDOfObject(pathID);
}

bool PersistentManager::InstanceIDToPathAndPathID(InstanceID id, std::string* path, SInt32* pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToKey(id, key))
        return false;
    if (path)
        *path = PathForFileIndex(key.fileIndex);
    if (pathID)
        *pathID = key.pathID;
    return true;
}

std::string PersistentManager::GetPathNameOfInstanceID(InstanceID id)
{
    std::string path;
    InstanceIDToPathAndPathID(id, &path, nullptr);
    return path;
}

bool PersistentManager::IsObjectAvailable(InstanceID id)
{
    Mutex::AutoLock lock(m_Mutex);
    if (IsBeingLoaded(id))
        return true;
    FileObjectKey key;
    SerializedFile* file = GetStreamOfObject(id, key);
    if (!file || !file->IsObjectAvailable(key.pathID))
        return false;
    const ClassRecord* record = FindClassRecord(file->GetClassIDOfObject(key.pathID));
    return record && record->factory && !record->isAbstract;
}

Object* PersistentManager::ReadObject(InstanceID id)
{
    // Lock order everywhere: main mutex, integration mutex, object-table lock.
    Mutex::AutoLock lock(m_Mutex);
    bool onIntegrationList = false;
    Object* integrated = ActivateThreadLoadedObject(id, &onIntegrationList);
    if (onIntegrationList)
        return integrated;

    FileObjectKey key;
    SerializedFile* file = GetStreamOfObject(id, key);
    if (!file)
        return nullptr;

    Object* object = nullptr;
    {
        // Creating the object takes the object-table lock inside the main mutex.
        ActiveFile active(*this, key.fileIndex);
        file->ReadObject(key.pathID, id, SerializedFile::kReadOnMainThread, true, nullptr, object);
    }
    // The after-load hook runs with the main mutex still held: a loading-thread batch cannot start
    // reading the objects this one reaches for.
    if (object)
    {
        object->CheckConsistency();
        DetachComponentNotListedByItsGameObject(*object);
        object->AwakeAfterLoad(kDidLoadFromDisk);
    }
    return object;
}

Object* PersistentManager::ReadObjectOnLoadingThread(InstanceID id)
{
    // Main mutex, then integration mutex.
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        ThreadLoadedList::iterator it = FindThreadLoaded(id);
        // Already read (or being read further up this thread's stack): never read an object twice,
        // two objects would claim one ID.
        if (it != m_ThreadLoaded.end())
        {
            std::unordered_map<InstanceID, Object* const*>::const_iterator reading = m_ObjectsBeingRead.find(id);
            return it->object == nullptr && reading != m_ObjectsBeingRead.end() ? *reading->second : it->object;
        }
    }
    FileObjectKey key;
    SerializedFile* file = GetStreamOfObject(id, key);
    if (!file)
        return nullptr;
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_LoadingThreadSet.insert(id);
    }
    // Objects of the scene being read under a preallocated range are not tied to the file.
    return ReadThreadLoadedObject(*file, key, id, !m_Remapper.IsPreallocatedID(id));
}

Object* PersistentManager::ReadThreadLoadedObject(SerializedFile& file, const FileObjectKey& key, InstanceID id, bool persistent)
{
    ThreadLoadedList::iterator it;
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        it = m_ThreadLoaded.insert(m_ThreadLoaded.end(), ThreadLoadedObject {id, nullptr, false});
        m_ThreadLoadedIndex[id] = it;
    }
    Object* object = nullptr;
    m_ObjectsBeingRead[id] = &object;
    {
        ActiveFile active(*this, key.fileIndex);
        file.ReadObject(key.pathID, id, SerializedFile::kReadOnLoadingThread, persistent, nullptr, object);
    }
    m_ObjectsBeingRead.erase(id);
    // The entry's fields are shared with the main thread's queries: written under the integration
    // mutex only. The main thread removes entries only once they are completed, so `it` stays valid.
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        it->object = object;
    }
    if (object)
        object->AwakeAfterLoadThreaded();
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        it->completed = true;
    }
    return object;
}

PersistentManager::ThreadLoadedList::iterator PersistentManager::FindThreadLoaded(InstanceID id)
{
    std::unordered_map<InstanceID, ThreadLoadedList::iterator>::const_iterator found = m_ThreadLoadedIndex.find(id);
    return found == m_ThreadLoadedIndex.end() ? m_ThreadLoaded.end() : found->second;
}

void PersistentManager::RemoveThreadLoaded(ThreadLoadedList::iterator it)
{
    std::unordered_map<InstanceID, ThreadLoadedList::iterator>::iterator found = m_ThreadLoadedIndex.find(it->instanceID);
    if (found != m_ThreadLoadedIndex.end() && found->second == it)
        m_ThreadLoadedIndex.erase(found);
    m_ThreadLoaded.erase(it);
}

void PersistentManager::AddThreadLoadedObject(InstanceID id)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    ThreadLoadedList::iterator it = m_ThreadLoaded.insert(m_ThreadLoaded.end(), ThreadLoadedObject {id, nullptr, false});
    m_ThreadLoadedIndex[id] = it;
}

Object* PersistentManager::ActivateThreadLoadedObject(InstanceID id, bool* onList)
{
    m_IntegrationMutex.Lock();
    ThreadLoadedList::iterator it = FindThreadLoaded(id);
    *onList = it != m_ThreadLoaded.end();
    if (!*onList)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!it->completed)
    {
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    const ThreadLoadedObject entry = *it;
    RemoveThreadLoaded(it);
    IntegrateThreadLoadedObject(entry);
    return entry.object;
}

void PersistentManager::IntegrateThreadLoadedObject(const ThreadLoadedObject& entry)
{
    if (entry.object)
    {
        // Integration mutex, then object-table lock.
        {
            ObjectTableLock tableLock;
            Object::RegisterLoadedObject(entry.object);
        }
        // The hook runs without the integration mutex, so it may load or integrate further objects.
        m_IntegrationMutex.Unlock();
        entry.object->CheckConsistency();
        DetachComponentNotListedByItsGameObject(*entry.object);
        entry.object->AwakeAfterLoad(kDidLoadThreaded);
    }
    else
        m_IntegrationMutex.Unlock();
}

void PersistentManager::SkipLoadedInstanceIDs(InstanceID* ids, int count)
{
    // Integration mutex, then object-table lock.
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] != 0 && FindThreadLoaded(ids[i]) != m_ThreadLoaded.end())
            ids[i] = 0;
    }
    ObjectTableLock tableLock;
    ClearLoadedInstanceIDs(ids, count);
}

void PersistentManager::LoadObjectsOnLoadingThread(const InstanceID* ids, int count)
{
    if (count <= 0)
        return;
    // Main mutex for the whole batch; the integration mutex inside it.
    Mutex::AutoLock lock(m_Mutex);
    std::vector<InstanceID> pending(ids, ids + count);
    SkipLoadedInstanceIDs(pending.data(), count);
    for (InstanceID id : pending)
    {
        if (id == 0 || IsBeingLoaded(id))
            continue;
        FileObjectKey key;
        if (SerializedFile* file = GetStreamOfObject(id, key))
            ReadThreadLoadedObject(*file, key, id, true);
    }
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    m_LoadingThreadSet.clear();
}

bool PersistentManager::LoadWholeFileOnLoadingThread(const std::string& path, const SInt32* pathIDs, InstanceID* instanceIDs,
                                                     int count, bool preallocate)
{
    // Main mutex for the whole batch; the integration mutex inside it.
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = FileIndexForPath(path, true);
    SerializedFile* file = GetStream(fileIndex);
    if (!file)
        return false;

    std::vector<SInt32> collected;
    if (pathIDs == nullptr && count >= 0)
        count = 0;
    if (count < 0)
    {
        file->CollectPathIDs(collected);
        pathIDs = collected.data();
        count = int(collected.size());
        instanceIDs = nullptr;
    }
    std::vector<InstanceID> temporary;
    if (instanceIDs == nullptr)
    {
        temporary.resize(size_t(count));
        instanceIDs = temporary.data();
    }

    if (!preallocate)
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = pathIDs[i] == 0 ? 0 : m_Remapper.KeyToInstanceID(FileObjectKey(fileIndex, pathIDs[i]));
        SkipLoadedInstanceIDs(instanceIDs, count);
    }
    else
    {
        SInt32 largest = 0;
        bool negative = false;
        for (int i = 0; i < count; ++i)
        {
            largest = std::max(largest, pathIDs[i]);
            negative = negative || pathIDs[i] < 0;
        }
        // The run of IDs is sized from the largest path ID. One so large that the run would pass the
        // largest instance ID (or a negative one, below the run) can only come from a damaged file:
        // its objects would take IDs of live objects.
        if (negative || !m_Remapper.CanPreallocateIDs(largest))
        {
            ErrorString("The file '" + file->GetPathName() + "' is corrupted: its object identifiers are out of range. It will not be loaded.");
            std::fill(instanceIDs, instanceIDs + count, 0);
            return false;
        }
        const InstanceID first = m_Remapper.PreallocateIDs(fileIndex, largest);
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = first + 2 * pathIDs[i];
    }

    for (int i = 0; i < count; ++i)
    {
        const InstanceID id = instanceIDs[i];
        // An object read on demand earlier in this batch (or listed twice) is not read again.
        if (id == 0 || IsBeingLoaded(id))
            continue;
        ReadThreadLoadedObject(*file, FileObjectKey(fileIndex, pathIDs[i]), id, !preallocate);
    }

    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_LoadingThreadSet.clear();
    }
    // The scene's objects are not persistent: once the range is gone they have no link to the file.
    if (preallocate)
        m_Remapper.ClearPreallocatedIDs();
    return true;
}

bool PersistentManager::IsIntegrationAllowed()
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    return m_IntegrationAllowed;
}

void PersistentManager::WaitUntilIntegrated()
{
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_IntegrationAllowed = true;
    }
    for (;;)
    {
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            if (m_ThreadLoaded.empty())
                break;
        }
        // Woken when a slice empties the list; the interval bounds the wait for anything else.
        m_IntegratedSemaphore.WaitForSignal(0.1);
    }
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    m_IntegrationAllowed = false;
}

void PersistentManager::IntegrateLoadedObjects(float budgetSeconds)
{
    // The frame never waits for the loading thread: only a free integration mutex is taken.
    if (!m_IntegrationMutex.TryLock())
        return;
    if (!m_IntegrationAllowed)
    {
        m_IntegrationMutex.Unlock();
        return;
    }
    Object::IntegrateDeferredInstanceIDs();
    const IntegrationClock clock = m_IntegrationClock ? m_IntegrationClock : &GetTimeSinceStartup;
    const double start = clock();
    while (!m_ThreadLoaded.empty())
    {
        ThreadLoadedList::iterator first = m_ThreadLoaded.begin();
        if (!first->completed)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            break;
        }
        const ThreadLoadedObject entry = *first;
        RemoveThreadLoaded(first);
        // Releases the integration mutex while the object wakes.
        IntegrateThreadLoadedObject(entry);
        if (!m_IntegrationMutex.TryLock())
            return;
        if (!m_IntegrationAllowed)
            break;
        // A budget of zero is one object, however coarse the clock: a clock that has not moved
        // since the start would otherwise let such a slice drain the whole list.
        if (m_ThreadLoaded.empty() || budgetSeconds <= 0.0f || clock() - start > double(budgetSeconds))
            break;
    }
    const bool drained = m_IntegrationAllowed && m_ThreadLoaded.empty();
    m_IntegrationMutex.Unlock();
    if (drained)
        m_IntegratedSemaphore.Signal();
}

void PersistentManager::IntegrateAllThreadLoadedObjects()
{
    // Blocking lock: only called while the loading thread waits for its operation's main-thread
    // step, so it cannot hold the integration mutex. The after-load hooks run with it still held.
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    Object::IntegrateDeferredInstanceIDs();
    LoadedObjectQueue queue;
    queue.Reserve(m_ThreadLoaded.size());
    {
        // Integration mutex, then object-table lock.
        ObjectTableLock tableLock;
        while (!m_ThreadLoaded.empty())
        {
            const ThreadLoadedObject entry = m_ThreadLoaded.front();
            RemoveThreadLoaded(m_ThreadLoaded.begin());
            if (entry.object)
            {
                Object::RegisterLoadedObject(entry.object);
                queue.Add(*entry.object);
            }
        }
    }
    queue.SortAndCallAfterLoad(kDidLoadThreaded);
    if (m_IntegrationAllowed)
        m_IntegratedSemaphore.Signal();
}

bool PersistentManager::HasThreadLoadedObjects()
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    return !m_ThreadLoaded.empty();
}

bool PersistentManager::IsBeingLoaded(InstanceID id)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    return FindThreadLoaded(id) != m_ThreadLoaded.end() || m_LoadingThreadSet.count(id) != 0;
}

Object* PersistentManager::FindThreadLoadedObject(InstanceID id)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    ThreadLoadedList::iterator it = FindThreadLoaded(id);
    return it == m_ThreadLoaded.end() ? nullptr : it->object;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    const InstanceID id = object.GetInstanceID();
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToKey(id, key))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = GetStream(key.fileIndex);
    if (!file || !file->IsObjectAvailable(key.pathID))
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    Object* target = &object;
    {
        ActiveFile active(*this, key.fileIndex);
        file->ReadObject(key.pathID, id, SerializedFile::kReadOnMainThread, !m_Remapper.IsPreallocatedID(id), nullptr, target);
    }
    object.AwakeAfterLoad(kDidLoadFromDisk);
    return true;
}

void PersistentManager::MarkDestroyedInFile(InstanceID id)
{
    FileObjectKey key;
    if (SerializedFile* file = GetStreamOfObject(id, key))
        file->MarkObjectDestroyed(key.pathID);
}

void PersistentManager::ClearObjectFileLink(InstanceID id, int mode)
{
    Object* object = LookupObjectByInstanceID(id);
    if (object && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (mode == 1)
        MarkDestroyedInFile(id);
    m_Remapper.Remove(id);
    if (object)
        SetPersistentFlag(object, false);
}

// --- Writing

bool PersistentManager::MakeObjectPersistentAtPathID(InstanceID id, const std::string& path, SInt32 pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    if (pathID <= 0)
        return false;
    const int index = FileIndexForPath(path, true);
    if (!m_Remapper.SetupRemapping(id, FileObjectKey(index, pathID)))
        return false;
    if (Object* object = LookupObjectByInstanceID(id))
        SetPersistentFlag(object, true);
    return true;
}

SInt32 PersistentManager::MakeObjectPersistent(InstanceID id, const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = FileIndexForPath(path, true);
    SInt32 highest = m_Remapper.GetHighestPathID(index);
    // The file on disk may hold objects no one has asked for yet: open it to see them.
    if (SerializedFile* file = GetStream(index))
        highest = std::max(highest, file->GetHighestPathID());
    const SInt32 pathID = highest + 1;
    return MakeObjectPersistentAtPathID(id, path, pathID) ? pathID : 0;
}

bool PersistentManager::WriteFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = FileIndexForPath(path, true);
    if (m_Streams[size_t(index)].file && m_Streams[size_t(index)].file->IsMemoryFile())
    {
        ErrorString("The file \"" + path + "\" was loaded from memory and cannot be written.");
        return false;
    }

    // Everything the file will hold must be in memory before the old file is closed.
    std::vector<std::pair<SInt32, Object*>> objects;
    for (const std::pair<const SInt32, InstanceID>& placed : m_Remapper.CollectFileObjects(index))
    {
        Object* object = LookupObjectByInstanceID(placed.second);
        if (!object)
            object = ReadObject(placed.second);
        if (object)
            objects.emplace_back(placed.first, object);
    }

    CloseStream(index);
    SerializedFile* file = new SerializedFile();
    file->InitializeWrite();
    m_Streams[size_t(index)].file = file;
    m_LocalToGlobal[size_t(index)][0] = index;
    m_GlobalToLocal[size_t(index)][index] = 0;

    bool ok = true;
    {
        ActiveFile active(*this, index);
        for (const std::pair<SInt32, Object*>& placed : objects)
            ok = file->WriteObject(*placed.second, placed.first) && ok;
    }
    ok = ok && file->WriteToFile(RemapPath(path));
    // The next use reads the file back from disk; its externals come back in the same order.
    CloseStream(index);
    return ok;
}

InstanceID PersistentManager::PreallocateInstanceIDs(const std::string& path, SInt32 largestPathID)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.PreallocateIDs(FileIndexForPath(path, true), largestPathID);
}

void PersistentManager::ResetPreallocatedInstanceIDs()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper.ClearPreallocatedIDs();
}
