#pragma once
// The single owner of every open serialized file and the only place where an object of a file and an
// instance ID are tied together. Files are known by a file index (the subclass maps indices to names);
// an object of a file is the key (file index, path ID). Inside a file, references are (file ID, path ID)
// pairs where file ID 0 is the file itself and i + 1 its i-th external reference.
//
// Locks, always taken in this order: the main mutex (files, identity tables, the active-file stack,
// every read and write), then the integration mutex (objects read on the loading thread waiting for the
// main thread), then the object-table lock; the memory-file mutex only ever nests inside the main one.
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/MemoryPool.h"

class SerializedFile;
class ResourceImage;

struct FileObjectKey
{
    SInt32 fileIndex = -1;
    SInt32 pathID = 0;

    FileObjectKey() = default;
    FileObjectKey(SInt32 index, SInt32 path) : fileIndex(index), pathID(path) {}
    bool operator<(const FileObjectKey& o) const
    {
        return fileIndex != o.fileIndex ? fileIndex < o.fileIndex : pathID < o.pathID;
    }
    bool operator==(const FileObjectKey& o) const { return fileIndex == o.fileIndex && pathID == o.pathID; }
};

// Map nodes of the identity tables come from one pool instead of the general heap: a level load
// enters thousands of them. Requests that do not fit an element go to the heap.
template<class T>
class RemapperPoolAllocator
{
public:
    typedef T value_type;
    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template<class U> RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.GetPool()) {}

    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetElementSize() && alignof(T) <= 16)
        {
            if (void* element = m_Pool->Allocate(sizeof(T)))
                return static_cast<T*>(element);
            // The pool has logged the failure. A standard container builds its node at whatever
            // allocate returns, so null would be a write through null: throwing is its only signal.
            throw std::bad_alloc();
        }
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetElementSize() && alignof(T) <= 16)
            m_Pool->Deallocate(pointer);
        else
            std::allocator<T>().deallocate(pointer, count);
    }
    MemoryPool* GetPool() const { return m_Pool; }
    template<class U> bool operator==(const RemapperPoolAllocator<U>& other) const { return m_Pool == other.GetPool(); }

private:
    MemoryPool* m_Pool;
};

// Both directions between file objects and instance IDs. Used only under the main mutex.
class Remapper
{
public:
    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // Highest ID the file objects have reached before the reserved range is skipped.
    enum { kReservedInstanceIDs = 10000 };

    bool InstanceIDToKey(InstanceID id, FileObjectKey& key) const;
    // The ID of a file object, handing out the next even ID for a key not seen yet.
    InstanceID KeyToInstanceID(const FileObjectKey& key);
    // The ID of a key without creating one; 0 when unknown.
    InstanceID FindInstanceID(const FileObjectKey& key) const;
    // Ties an existing ID (a run-time object made persistent) to a key; false when either is taken.
    bool SetupRemapping(InstanceID id, const FileObjectKey& key);
    void Remove(InstanceID id);
    bool IsKnown(InstanceID id) const { FileObjectKey key; return InstanceIDToKey(id, key); }

    // Path ID -> instance ID of every object of the file that has an entry in the maps.
    std::map<SInt32, InstanceID> CollectFileObjects(SInt32 fileIndex) const;
    SInt32 GetHighestPathID(SInt32 fileIndex) const;

    // A scene's objects take one arithmetic run of IDs (first + 2 * path ID, path IDs 0..largestPathID)
    // instead of map entries. Returns the first ID, or 0 (nothing changed) when the run would not fit
    // below the largest instance ID: it would wrap into the negative run-time IDs.
    InstanceID PreallocateIDs(SInt32 fileIndex, SInt32 largestPathID);
    // Whether a run for this largest path ID still fits.
    bool CanPreallocateIDs(SInt32 largestPathID) const;
    void ClearPreallocatedIDs();
    bool IsPreallocatedID(InstanceID id) const;

    void SkipReservedIDs();
    InstanceID GetHighestInstanceID() const { return m_HighestInstanceID; }

private:
    typedef std::map<FileObjectKey, InstanceID, std::less<FileObjectKey>,
                     RemapperPoolAllocator<std::pair<const FileObjectKey, InstanceID>>> KeyToIDMap;
    typedef std::map<InstanceID, FileObjectKey, std::less<InstanceID>,
                     RemapperPoolAllocator<std::pair<const InstanceID, FileObjectKey>>> IDToKeyMap;

    MemoryPool m_Pool;
    KeyToIDMap m_KeyToID;
    IDToKeyMap m_IDToKey;
    InstanceID m_HighestInstanceID = 0;
    InstanceID m_PreallocatedFirst = 0;
    InstanceID m_PreallocatedLast = 0;
    SInt32 m_PreallocatedFileIndex = -1;
};

// An object the loading thread read, waiting for the main thread to enter it in the instance-ID table
// and wake it. Entries are kept in the order the loading thread started reading them.
struct ThreadLoadedObject
{
    InstanceID instanceID = 0;
    // Set as soon as the object exists; null when no object could be created.
    Object* object = nullptr;
    // The read and the threaded after-load work are done.
    bool completed = false;
};

class PersistentManager : public PersistentStoreInterface
{
public:
    // The files' cached blocks are of this size; cacheBlockCount of them per file opened from disk.
    explicit PersistentManager(int cacheBlockCount);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // --- The mapping between file indices and files, supplied by the subclass.
    virtual int FileIndexForReference(const ExternalReference& reference, bool create) = 0;
    // -1 for an unknown path without create.
    virtual int FileIndexForPath(const std::string& path, bool create) = 0;
    virtual std::string PathForFileIndex(int fileIndex) = 0;
    virtual ExternalReference ReferenceForFileIndex(int fileIndex) = 0;

    // --- Paths.
    // Files asked for under `path` are read from `replacement`; an empty replacement removes the entry.
    void SetPathRemap(const std::string& path, const std::string& replacement);
    std::string RemapPath(const std::string& path) const;

    // Called once the global game managers are loaded: file objects seen from now on get IDs above
    // 10000, run-time objects IDs below -10000.
    void SkipReservedInstanceIDs();

    // --- Files.
    // The open file of the index, opening it on first use; null when it is missing or refused.
    SerializedFile* GetStream(int fileIndex);
    // The open file that stores the object, and the object's key in it; null when it has none.
    SerializedFile* GetStreamOfObject(InstanceID id, FileObjectKey& key);
    SerializedFile* GetSerializedFile(const std::string& path);
    bool IsStreamLoaded(const std::string& path);
    // Registers a file held in memory under `path`. The path must not name an open file (callers
    // check IsStreamLoaded with the main mutex held across both calls).
    bool LoadFileFromMemory(const std::string& path, UInt8** blocks, UInt32 totalLength, UInt32 baseOffset);
    bool HasMemoryFile(const std::string& path);
    void UnloadStream(const std::string& path);
    // Closes every file not opened from memory; objects already read stay loaded with their IDs.
    void UnloadUnusedStreams();

    // --- Identity. The two file-local conversions need a file being read or written (they run inside
    // such an operation, which holds the main mutex).
    InstanceID FileLocalIDToInstanceID(SInt32 fileID, SInt32 pathID);
    void InstanceIDToFileLocalID(InstanceID id, SInt32* fileID, SInt32* pathID);
    InstanceID InstanceIDFromPathAndPathID(const std::string& path, SInt32 pathID);
    // -1 when the file cannot be opened or has no live object under the path ID.
    int ClassIDFromPathAndPathID(const std::string& path, SInt32 pathID);
    // "" when the ID belongs to no file.
    std::string GetPathNameOfInstanceID(InstanceID id);
    // The file object behind an ID: false for IDs of no file.
    bool InstanceIDToPathAndPathID(InstanceID id, std::string* path, SInt32* pathID);

    // --- Writing. A run-time object is given a place in a file, then the file is written with every
    // loaded object placed in it. References to objects of other files become external references.
    // False when the place is taken or the object already belongs to a file.
    bool MakeObjectPersistentAtPathID(InstanceID id, const std::string& path, SInt32 pathID);
    // Next free path ID of the file (path IDs start at 1); 0 on failure.
    SInt32 MakeObjectPersistent(InstanceID id, const std::string& path);
    // Writes the file of `path` (at its remapped place) atomically, holding every object placed in
    // it: those with an instance ID that are not loaded are read first. What the file on disk holds
    // beyond them (objects nothing ever asked for) is replaced, as a build writes a file anew.
    bool WriteFile(const std::string& path);

    // --- Preallocated ID ranges (scene loads read a whole file under one arithmetic range).
    // 0 when the range does not fit (see Remapper::PreallocateIDs).
    InstanceID PreallocateInstanceIDs(const std::string& path, SInt32 largestPathID);
    void ResetPreallocatedInstanceIDs();

    // --- The store hooks the object model calls.
    bool IsObjectAvailable(InstanceID id) override;
    // Main-thread load on demand: reads the object under its ID and runs its after-load hook (mode 1).
    // An object the loading thread has already read is integrated at once instead.
    Object* ReadObject(InstanceID id) override;
    // Load on demand from the loading thread: the object is created outside the instance-ID table and
    // waits on the integration list for the main thread.
    Object* ReadObjectOnLoadingThread(InstanceID id) override;
    // Reads the object's data again from its file into the existing object.
    bool ReloadFromDisk(Object& object);

    // --- Batch loads (loading thread).
    // Reads the objects of `path`: the given path IDs (count of them), or with count -1 every object
    // whose class can be created. Their instance IDs go to instanceIDs when it is not null. With
    // preallocate the objects take one arithmetic ID run and are not persistent (a scene). Returns
    // false when the file does not open or is refused as corrupt.
    bool LoadWholeFileOnLoadingThread(const std::string& path, const SInt32* pathIDs, InstanceID* instanceIDs, int count,
                                      bool preallocate);
    // Reads the objects of the IDs that are neither loaded nor already waiting for integration.
    void LoadObjectsOnLoadingThread(const InstanceID* ids, int count);
    // Loading thread: lets the main thread integrate and returns once the integration list is empty.
    void WaitUntilIntegrated();

    // --- Integration (main thread).
    // Integrates completed objects for about `budgetSeconds` (at least one), only while the loading
    // thread waits in WaitUntilIntegrated, and never waiting for the integration mutex.
    void IntegrateLoadedObjects(float budgetSeconds);
    // Integrates everything on the list and wakes it in class order. Only while the loading thread
    // cannot take the integration mutex (it waits for the main-thread step of its operation).
    void IntegrateAllThreadLoadedObjects();
    bool HasThreadLoadedObjects();
    bool IsBeingLoaded(InstanceID id);
    Object* FindThreadLoadedObject(InstanceID id);
    // Appends an entry not yet completed (the loading thread does this before reading an object).
    void AddThreadLoadedObject(InstanceID id);
    // Sets to 0 every ID that is on the integration list or already in the instance-ID table.
    void SkipLoadedInstanceIDs(InstanceID* ids, int count);
    bool IsIntegrationAllowed();

    // The clock the time-sliced integration measures its budget with (seconds); null restores the
    // engine's monotonic clock. Tests install their own.
    typedef double (*IntegrationClock)();
    void SetIntegrationClock(IntegrationClock clock) { m_IntegrationClock = clock; }
    // Detaches an object from its file; mode 1 also marks it destroyed in the (open) file.
    void ClearObjectFileLink(InstanceID id, int mode) override;
    InstanceID FileAndPathIDToInstanceID(int fileID, int pathID) override;
    void InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID) override;

    // --- Locking for callers that need several calls to be atomic.
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    Remapper& GetRemapper() { return m_Remapper; }
    int GetCacheBlockCount() const { return m_CacheBlockCount; }
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

protected:
    // The subclass calls this for every new file index so that every index has its slots.
    void AddStreamSlot();

private:
    struct StreamEntry
    {
        SerializedFile* file = nullptr;
        // Companion images of a file opened from disk; they live as long as the file is open.
        ResourceImage* images[3] = {nullptr, nullptr, nullptr};
    };

    // Makes a file the one whose references are being resolved, for the duration of a read or write.
    class ActiveFile
    {
    public:
        ActiveFile(PersistentManager& manager, int fileIndex) : m_Manager(manager) { manager.m_ActiveFiles.push_back(fileIndex); }
        ~ActiveFile() { m_Manager.m_ActiveFiles.pop_back(); }

    private:
        PersistentManager& m_Manager;
    };

    typedef std::list<ThreadLoadedObject, RemapperPoolAllocator<ThreadLoadedObject>> ThreadLoadedList;

    void RegisterExternalFiles(int fileIndex);
    // Main mutex held. Whether an external reference of a file may be opened at all.
    bool IsExternalReferenceAllowed(const std::string& path, const std::string& referringRealPath);
    // Both under the integration mutex.
    ThreadLoadedList::iterator FindThreadLoaded(InstanceID id);
    void RemoveThreadLoaded(ThreadLoadedList::iterator it);
    // Reads one object on the loading thread into a new entry and completes it. Main mutex held,
    // the key's file open.
    Object* ReadThreadLoadedObject(SerializedFile& file, const FileObjectKey& key, InstanceID id, bool persistent);
    // Integrates the ID's entry at once; onList tells whether the ID had one (an incomplete entry
    // stays and gives null).
    Object* ActivateThreadLoadedObject(InstanceID id, bool* onList);
    // Entered with the integration mutex held, which it releases; then wakes the object (mode 3).
    void IntegrateThreadLoadedObject(const ThreadLoadedObject& entry);
    void CloseStream(int fileIndex);
    SInt32 GlobalToLocalFileID(int fileIndex);
    void MarkDestroyedInFile(InstanceID id);

    std::vector<StreamEntry> m_Streams;
    std::vector<std::map<SInt32, SInt32>> m_LocalToGlobal;
    std::vector<std::map<SInt32, SInt32>> m_GlobalToLocal;
    Remapper m_Remapper;
    std::map<std::string, std::string> m_PathRemap;
    int m_CacheBlockCount;
    std::deque<int> m_ActiveFiles;
    std::set<std::string> m_MemoryFiles;

    // Guards everything above except the memory-file set.
    Mutex m_Mutex;
    // Objects the loading thread is reading now (guarded by m_Mutex), by the slot that holds each
    // one from its creation: a script field reached from inside an object's own read can refer
    // back to it, and must get that object, not a second one or nothing.
    std::unordered_map<InstanceID, Object* const*> m_ObjectsBeingRead;
    // Guards the memory-file set only; taken inside m_Mutex when both are needed.
    Mutex m_MemoryFileMutex;

    // Everything below is guarded by the integration mutex, which nests inside m_Mutex and outside the
    // object-table lock. The main thread only try-locks it, except in IntegrateAllThreadLoadedObjects.
    Mutex m_IntegrationMutex;
    MemoryPool m_IntegrationPool;
    ThreadLoadedList m_ThreadLoaded;
    // Finds a list entry by ID without walking the list (a scene holds thousands).
    std::unordered_map<InstanceID, ThreadLoadedList::iterator> m_ThreadLoadedIndex;
    // IDs the loading thread read on demand during the current batch, so the batch skips them.
    std::set<InstanceID> m_LoadingThreadSet;
    bool m_IntegrationAllowed = false;
    // Signalled (outside the mutex) when the main thread empties the list while a waiter allows it.
    Semaphore m_IntegratedSemaphore;

    IntegrationClock m_IntegrationClock = nullptr;
};

// The one persistent manager; null before it is created and after it is destroyed.
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
