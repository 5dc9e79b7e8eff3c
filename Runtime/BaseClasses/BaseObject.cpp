#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>
#include <atomic>

#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct InstanceIDHash
{
    size_t operator()(InstanceID id) const { return HashInstanceID(id); }
};

typedef google::dense_hash_map<InstanceID, Object*, InstanceIDHash> InstanceIDMap;

// Built on first use, which static initialisation reaches before any object exists; never destroyed,
// since objects may be deleted during static teardown.
InstanceIDMap& IDMap()
{
    static InstanceIDMap* map = []() {
        // Room for a scene's objects (8192 buckets, 128 kB); a bigger level grows it, as deletions
        // shrink it. Every bucket is written when the table is built, at every launch: a table for
        // 65535 objects (2 MB) cost more page faults than the whole rest of static initialisation.
        InstanceIDMap* m = new InstanceIDMap(4095);
        m->set_empty_key(-1);
        m->set_deleted_key(-2);
        return m;
    }();
    return *map;
}

// The table exists from program start, so the first object never pays for building it.
[[maybe_unused]] const bool gInstanceIDMapReady = (IDMap(), true);

Mutex& ObjectTableMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}

const InstanceID kInstanceIDCounterStart = -10;
const InstanceID kLoweredInstanceIDCounter = -10000;
InstanceID gInstanceIDCounter = kInstanceIDCounterStart;

// Objects that a non-main thread gave a run-time ID. They wait here, under the lock, until the main
// thread integrates them: the main thread reads the table without the lock, so only the main thread
// may insert (an insert can rehash under a reader).
std::vector<Object*>& DeferredObjects()
{
    static std::vector<Object*>* list = new std::vector<Object*>();
    return *list;
}

std::atomic<bool> gDestroyImmediateBlocked {false};
PersistentStoreInterface* gPersistentStore = nullptr;
ScriptingHostInterface* gScriptingHost = nullptr;

// Registers with the table under the lock held by the caller.
void InsertIntoTable(Object* object)
{
    IDMap().insert(std::make_pair(object->GetInstanceID(), object));
}

bool CanInsertFromThisThread()
{
    return IsMainThread();
}
}

uint32_t HashInstanceID(InstanceID id)
{
    uint32_t a = (uint32_t)id;
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

void LockObjectTable() { ObjectTableMutex().Lock(); }
void UnlockObjectTable() { ObjectTableMutex().Unlock(); }

// --- Object

void Object::RegisterClass()
{
    if (!ClassRegistryHooks::IsClassRegistered(CLASS_Object))
        ClassRegistryHooks::RegisterObjectClass(CLASS_Object, -1, "Object", sizeof(Object), nullptr, true);
}

Object::Object(BaseAllocator* allocator, ObjectCreationMode mode)
    : m_Allocator(allocator), m_InstanceID(0), m_Flags(0), m_StrongScriptingHandle(false), m_GCHandle(0), m_CachedScriptingObject(nullptr)
{
}

Object::~Object()
{
    // Erasing does not lock: every path that destroys objects holds the object-table lock.
    if (m_InstanceID != 0)
    {
        InstanceIDMap& map = IDMap();
        auto it = map.find(m_InstanceID);
        if (it != map.end() && it->second == this)
            map.erase(it);
        std::vector<Object*>& deferred = DeferredObjects();
        if (!deferred.empty())
            deferred.erase(std::remove(deferred.begin(), deferred.end(), this), deferred.end());
    }
    if (m_GCHandle != 0)
        SetManagedWrapper(nullptr);
    m_InstanceID = 0;
}

void Object::ClearState()
{
    m_Flags = (uint16_t)(m_Flags & ~kHideFlagsMask);
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (uint16_t)((m_Flags & ~kHideFlagsMask) | ((flags & 0xF) << kHideFlagsShift));
}

bool Object::IsDerivedFrom(ClassID classID) const
{
    return GetClassRegistry().IsDerivedFromClassID(GetClassID(), classID);
}

const char* Object::GetClassName() const
{
    return ::GetClassName(GetClassID()).c_str();
}

void Object::AssignNewInstanceIDUnlocked(Object* object)
{
    gInstanceIDCounter -= 2;
    object->m_InstanceID = gInstanceIDCounter;
    RegisterInstanceID(object);
}

void Object::AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectTableMutex());
    AssignNewInstanceIDUnlocked(object);
}

void Object::RegisterInstanceID(Object* object)
{
    if (CanInsertFromThisThread())
        InsertIntoTable(object);
    else
        DeferredObjects().push_back(object);
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(ObjectTableMutex());
    RegisterInstanceID(object);
}

void Object::RegisterLoadedObject(Object* object)
{
    RegisterInstanceID(object);
}

void Object::IntegrateDeferredInstanceIDs()
{
    if (!IsMainThread())
        return;
    Mutex::AutoLock lock(ObjectTableMutex());
    std::vector<Object*>& deferred = DeferredObjects();
    for (Object* o : deferred)
        InsertIntoTable(o);
    deferred.clear();
}

// --- Managed wrapper

void Object::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    ScriptingHostInterface* host = gScriptingHost;
    if (host == nullptr)
        return;
    if (wrapper != nullptr)
    {
        // A handle left from an earlier wrapper would otherwise never be released.
        if (m_GCHandle != 0)
            host->FreeHandle(m_GCHandle);
        m_GCHandle = host->NewWeakHandle(wrapper, true);
        m_StrongScriptingHandle = false;
        m_CachedScriptingObject = wrapper;
        return;
    }
    m_StrongScriptingHandle = false;
    if (m_GCHandle == 0)
    {
        m_CachedScriptingObject = nullptr;
        return;
    }
    // The wrapper is held weakly: the collector may have freed it, so the cached pointer cannot be
    // written through. The handle's target is the wrapper only while it is alive.
    if (ScriptingObjectPtr live = host->GetHandleTarget(m_GCHandle))
    {
        if (ManagedObjectLink* link = host->GetObjectLink(live))
            link->cachedPtr = nullptr;
    }
    host->FreeHandle(m_GCHandle);
    m_GCHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::MakeScriptingObjectStrong()
{
    ScriptingHostInterface* host = gScriptingHost;
    if (host == nullptr || m_GCHandle == 0)
        return;
    ScriptingObjectPtr target = host->GetHandleTarget(m_GCHandle);
    uint32_t strong = target ? host->NewStrongHandle(target, true) : 0;
    // Only the handle changes: the wrapper stays linked to this object.
    host->FreeHandle(m_GCHandle);
    m_GCHandle = strong;
    m_CachedScriptingObject = target;
    m_StrongScriptingHandle = strong != 0;
}

bool Object::MakeScriptingObjectWeak()
{
    ScriptingHostInterface* host = gScriptingHost;
    if (host == nullptr || m_GCHandle == 0)
        return false;
    ScriptingObjectPtr target = host->GetHandleTarget(m_GCHandle);
    host->FreeHandle(m_GCHandle);
    m_GCHandle = 0;
    m_StrongScriptingHandle = false;
    m_CachedScriptingObject = nullptr;
    if (target == nullptr)
        return false;
    SetManagedWrapper(target);
    return true;
}

void SetScriptingHost(ScriptingHostInterface* host) { gScriptingHost = host; }
ScriptingHostInterface* GetScriptingHost() { return gScriptingHost; }

// --- Messages to one object

void Object::SendMessageAny(const MessageIdentifier& message, const MessagePayload& payload)
{
    MessageHandler& handler = GetMessageHandler();
    ClassID classID = GetClassID();
    if (handler.HasMessageCallback(classID, message.messageID))
    {
        MessagePayload copy = payload;
        handler.HandleMessage(this, classID, message.messageID, copy);
    }
}

// --- Finding objects

namespace
{
// Calls visit(id, object) for every live object whose class derives from classID; returns how many.
template <class Visit>
int VisitDerivedObjects(ClassID classID, Visit visit)
{
    int count = 0;
    const ClassRegistry& registry = GetClassRegistry();
    for (const auto& kv : IDMap())
    {
        if (registry.IsDerivedFromClassID(kv.second->GetClassID(), classID))
        {
            ++count;
            visit(kv.first, kv.second);
        }
    }
    return count;
}
} // namespace

int Object::FindAllDerivedObjects(ClassID classID, std::vector<InstanceID>* result, bool sorted)
{
    const int count = VisitDerivedObjects(classID, [result](InstanceID id, Object*) {
        if (result)
            result->push_back(id);
    });
    if (result && sorted)
        std::sort(result->end() - count, result->end());
    return count;
}

int Object::CollectDerivedObjects(ClassID classID, std::vector<Object*>* result, bool sorted)
{
    const int count = VisitDerivedObjects(classID, [result](InstanceID, Object* object) {
        if (result)
            result->push_back(object);
    });
    if (result && sorted)
        std::sort(result->end() - count, result->end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return count;
}

// --- EditorExtension

IMPLEMENT_CLASS(EditorExtension)

EditorExtension::EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode)
{
}

EditorExtension::~EditorExtension()
{
}

// --- The table

Object* LookupObjectByInstanceID(InstanceID id)
{
    InstanceIDMap& map = IDMap();
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
}

Object* LookupObjectByInstanceIDRaw(InstanceID id)
{
    return LookupObjectByInstanceID(id);
}

Object* LookupObjectByInstanceIDLocked(InstanceID id)
{
    Mutex::AutoLock lock(ObjectTableMutex());
    if (Object* o = LookupObjectByInstanceID(id))
        return o;
    for (Object* o : DeferredObjects())
    {
        if (o->GetInstanceID() == id)
            return o;
    }
    return nullptr;
}

bool IsObjectAvailable(InstanceID id)
{
    if (id == 0)
        return false;
    if (LookupObjectByInstanceID(id))
        return true;
    return gPersistentStore != nullptr && gPersistentStore->IsObjectAvailable(id);
}

Object* LoadObjectFromPersistentStore(InstanceID id)
{
    if (id <= 0 || gPersistentStore == nullptr)
        return nullptr;
    return gPersistentStore->ReadObject(id);
}

Object* DereferenceInstanceID(InstanceID id)
{
    if (id == 0)
        return nullptr;
    // Off the main thread (the loading thread following a reference while it reads a file) the
    // object must be read as a thread-loaded one: read the main thread's way it would enter the
    // table and wake on this thread, or be read a second time by the batch under the same ID.
    if (!IsMainThread())
        return ObjectFromInstanceID(id);
    if (Object* o = LookupObjectByInstanceID(id))
        return o;
    return LoadObjectFromPersistentStore(id);
}

Object* ObjectFromInstanceID(InstanceID id)
{
    if (IsMainThread())
        return DereferenceInstanceID(id);
    if (id == 0)
        return nullptr;
    if (Object* o = LookupObjectByInstanceIDLocked(id))
        return o;
    return gPersistentStore ? gPersistentStore->ReadObjectOnLoadingThread(id) : nullptr;
}

void ClearLoadedInstanceIDs(InstanceID* ids, int count)
{
    InstanceIDMap& map = IDMap();
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] != 0 && map.find(ids[i]) != map.end())
            ids[i] = 0;
    }
}

void SetPersistentFlag(Object* object, bool persistent)
{
    if (persistent)
        object->m_Flags = (uint16_t)(object->m_Flags | Object::kPersistentBit);
    else
        object->m_Flags = (uint16_t)(object->m_Flags & ~Object::kPersistentBit);
}

InstanceID FileAndPathIDToInstanceID(int fileID, int pathID)
{
    return gPersistentStore ? gPersistentStore->FileAndPathIDToInstanceID(fileID, pathID) : 0;
}

void InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID)
{
    if (gPersistentStore)
    {
        gPersistentStore->InstanceIDToFileAndPathID(id, fileID, pathID);
        return;
    }
    *fileID = 0;
    *pathID = 0;
}

void SetPersistentStore(PersistentStoreInterface* store) { gPersistentStore = store; }
PersistentStoreInterface* GetPersistentStore() { return gPersistentStore; }

void LowerInstanceIDCounter()
{
    Mutex::AutoLock lock(ObjectTableMutex());
    if (gInstanceIDCounter > kLoweredInstanceIDCounter)
        gInstanceIDCounter = kLoweredInstanceIDCounter;
}

InstanceID GetInstanceIDCounter()
{
    return gInstanceIDCounter;
}

void ResetInstanceIDCounterForTests()
{
    Mutex::AutoLock lock(ObjectTableMutex());
    gInstanceIDCounter = kInstanceIDCounterStart;
}

size_t GetInstanceIDMapSize()
{
    return IDMap().size();
}

size_t GetInstanceIDMapBucketCount()
{
    return IDMap().bucket_count();
}

// --- Destruction

void DeleteObjectThroughAllocator(Object* object)
{
    BaseAllocator* allocator = object->GetAllocator();
    object->~Object();
    allocator->Deallocate(object);
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        if (gPersistentStore)
            gPersistentStore->ClearObjectFileLink(object->GetInstanceID(), 1);
        // The link is gone either way; the store clears the bit too, this keeps it true without one.
        SetPersistentFlag(object, false);
    }
    Mutex::AutoLock lock(ObjectTableMutex());
    DeleteObjectThroughAllocator(object);
}

void SetDestroyImmediateBlocked(bool blocked) { gDestroyImmediateBlocked.store(blocked); }
bool IsDestroyImmediateBlocked() { return gDestroyImmediateBlocked.load(); }
