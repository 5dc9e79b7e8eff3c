/*
 * Keeps, per class ID, a record of base link, factory, name, size and abstract flag, plus a table
 * of life-cycle callbacks, and builds from them bit tables for existence and derivation tests.
 * Static registrar objects add startup entries. RegisterAllEngineClasses sorts those entries by
 * class ID and turns them into callbacks. InitializeObjectClasses then runs every register
 * callback and builds the bit matrices from the records that exist at that point, so
 * IsDerivedFromClassID answers false for every pair before it runs. The free functions forward to
 * one heap-allocated registry, and two flags keep engine init and post-init to one run each until
 * cleanup resets them.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The registry's messages are reported under the object base's source name.
const char* const kRegistrySource = "Runtime/BaseClasses/BaseObject";

const std::string& EmptyString()
{
    // Unregistered class IDs get a reference to this static, so the returned reference stays valid
    // after the call.
    static const std::string empty;
    return empty;
}

// One registrar's callbacks, held until RegisterAllEngineClasses copies them into the registry.
struct StartupEntry
{
    ClassID classID;
    ClassCallback registerClass;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

std::vector<StartupEntry>& StartupList()
{
    // A function-local static is constructed on first use, so registrars in other translation
    // units can append during static initialisation whatever order those units run in.
    static std::vector<StartupEntry> list;
    return list;
}

// Both flags are set before their work runs and reset only by CleanupEngineClasses.
bool gEngineClassesInitialized = false;
bool gEngineClassesPostInitialized = false;
}

EngineClassRegistrar::EngineClassRegistrar(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup)
{
    StartupList().push_back(StartupEntry {classID, registerClass, postInitialize, cleanup});
}

// --- ClassRegistry

void ClassRegistry::RegisterClassCallbacks(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup)
{
    // Negative IDs cannot index the callback vector and are dropped without a message.
    if (classID < 0)
        return;
    m_HasCallbacks = true;
    // Growing to classID + 1 leaves null callbacks in the gaps, and the run loops skip those.
    if ((size_t)classID >= m_Callbacks.size())
        m_Callbacks.resize((size_t)classID + 1);
    ClassCallbacks& entry = m_Callbacks[(size_t)classID];
    // Any non-null callback already in the slot counts as a duplicate. The assignments below then
    // overwrite the whole entry.
    if (entry.registerClass || entry.postInitialize || entry.cleanup)
    {
        char buffer[128];
        snprintf(buffer, sizeof(buffer), "ClassID: %d is already registered. ClassID's have to be unique", classID);
        LogMessageString(buffer, 0, kRegistrySource, __LINE__, kLogModeFatal);
    }
    entry.registerClass = registerClass;
    entry.postInitialize = postInitialize;
    entry.cleanup = cleanup;
}

void ClassRegistry::RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size,
                                        ObjectFactoryFunction factory, bool isAbstract)
{
    // The first registration of an ID wins. Later calls change neither the record nor the name
    // index.
    if (m_Records.count(classID))
        return;
    ClassRecord record;
    // The base must already be registered or this stays null. The pointer stays valid because
    // std::map nodes do not move on insertion.
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.name = name ? name : "";
    record.size = size;
    record.isAbstract = isAbstract;
    m_Records.emplace(classID, record);
    // emplace keeps an existing key, so when two IDs share a name, lookup by name gives the first.
    m_NameIndex.emplace(record.name, classID);
}

const ClassRecord* ClassRegistry::FindClassRecord(ClassID classID) const
{
    auto it = m_Records.find(classID);
    return it == m_Records.end() ? nullptr : &it->second;
}

const std::string& ClassRegistry::GetClassName(ClassID classID) const
{
    const ClassRecord* record = FindClassRecord(classID);
    return record ? record->name : EmptyString();
}

ClassID ClassRegistry::GetBaseClassID(ClassID classID) const
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || record->base == nullptr)
        return 0;
    return record->base->classID;
}

ClassID ClassRegistry::ClassIDFromName(const char* name) const
{
    if (name == nullptr)
        return -1;
    // The transparent comparator lets a string_view search the index without building a
    // std::string.
    auto it = m_NameIndex.find(std::string_view(name));
    return it == m_NameIndex.end() ? -1 : it->second;
}

// Walks every record's base chain directly, so it works before the matrices exist. The class
// itself counts and is included if registered (and concrete when onlyConcrete is set). IDs are
// appended in ascending order and result is not cleared.
void ClassRegistry::CollectDerivedClassIDs(ClassID classID, std::vector<ClassID>& result, bool onlyConcrete) const
{
    for (const auto& kv : m_Records)
    {
        if (onlyConcrete && kv.second.isAbstract)
            continue;
        for (const ClassRecord* r = &kv.second; r != nullptr; r = r->base)
        {
            if (r->classID == classID)
            {
                result.push_back(kv.first);
                break;
            }
        }
    }
}

void ClassRegistry::InitializeObjectClasses()
{
    // With no callbacks registered, the matrices are left as they were.
    if (!m_HasCallbacks)
        return;
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].registerClass)
            m_Callbacks[i].registerClass();
    }

    // -1 when nothing is registered, which gives a width of 0 and empty tables.
    ClassID largest = GetLargestRegisteredClassID();
    // A width set beforehand is kept even when too small. Classes at or above it are then skipped
    // below, and every type test on them returns false.
    if (m_WidthWasSet)
    {
        if (m_MaxClassID < largest + 1)
            LogMessageString("ms_MaxClassID < (--gRTTI.end ())->first + 1", 0, kRegistrySource, __LINE__, kLogModeError);
    }
    else
        m_MaxClassID = largest + 1;

    size_t width = m_MaxClassID > 0 ? (size_t)m_MaxClassID : 0;
    // Sizes are rounded up to whole 32-bit words. For a width of 200, that is 7 words here and
    // 40000 bits, or 1250 words, for the matrix.
    m_ClassExists.assign((width + 31) / 32, 0);
    m_DerivedMatrix.assign((width * width + 31) / 32, 0);
    for (size_t k = 0; k < width; ++k)
    {
        const ClassRecord* record = FindClassRecord((ClassID)k);
        if (record == nullptr)
            continue;
        m_ClassExists[k >> 5] |= 1u << (k & 31);
        // The chain starts at the class itself, so every registered class is derived from itself.
        for (const ClassRecord* r = record; r != nullptr; r = r->base)
        {
            if (r->classID < 0 || (size_t)r->classID >= width)
                continue;
            // Row-major order, with the derived class as the row and the base as the column. For
            // width 200, derived 5 and base 2 give bit 1002, which is bit 10 of word 31.
            size_t bit = k * width + (size_t)r->classID;
            m_DerivedMatrix[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

void ClassRegistry::PostInitializeObjectClasses()
{
    // Runs in ascending class ID order, the same order as the register callbacks.
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].postInitialize)
            m_Callbacks[i].postInitialize();
    }
}

void ClassRegistry::CleanupObjectClasses()
{
    // After the cleanups run, the callback table is freed and the flag cleared. Records and
    // matrices remain, and InitializeObjectClasses returns early until callbacks are registered
    // again.
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i].cleanup)
            m_Callbacks[i].cleanup();
    }
    m_Callbacks.clear();
    m_Callbacks.shrink_to_fit();
    m_HasCallbacks = false;
}

// --- Process-wide registry

ClassRegistry& GetClassRegistry()
{
    // Because it is never deleted, no destructor runs at exit, and calls made during static
    // destruction still find the registry.
    static ClassRegistry* registry = new ClassRegistry();  // lives until the process ends
    return *registry;
}

void RegisterClassCallbacks(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup)
{
    GetClassRegistry().RegisterClassCallbacks(classID, registerClass, postInitialize, cleanup);
}

void RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size, ObjectFactoryFunction factory, bool isAbstract)
{
    GetClassRegistry().RegisterObjectClass(classID, baseClassID, name, size, factory, isAbstract);
}

const ClassRecord* FindClassRecord(ClassID classID) { return GetClassRegistry().FindClassRecord(classID); }
const std::string& GetClassName(ClassID classID) { return GetClassRegistry().GetClassName(classID); }
ClassID GetBaseClassID(ClassID classID) { return GetClassRegistry().GetBaseClassID(classID); }
ClassID ClassIDFromName(const char* name) { return GetClassRegistry().ClassIDFromName(name); }
ClassID ClassIDFromNameString(const std::string& name) { return GetClassRegistry().ClassIDFromName(name.c_str()); }

bool IsDerivedFrom(const Object* object, ClassID classID)
{
    // A null object is derived from nothing.
    return object != nullptr && GetClassRegistry().IsDerivedFromClassID(object->GetClassID(), classID);
}

bool IsDerivedFromClassID(ClassID derived, ClassID base) { return GetClassRegistry().IsDerivedFromClassID(derived, base); }

void CollectDerivedClassIDs(ClassID classID, std::vector<ClassID>& result, bool onlyConcrete)
{
    GetClassRegistry().CollectDerivedClassIDs(classID, result, onlyConcrete);
}

void SetDerivedClassMatrixWidth(int width) { GetClassRegistry().SetDerivedClassMatrixWidth(width); }
void InitializeObjectClasses() { GetClassRegistry().InitializeObjectClasses(); }
void PostInitializeObjectClasses() { GetClassRegistry().PostInitializeObjectClasses(); }
void CleanupObjectClasses() { GetClassRegistry().CleanupObjectClasses(); }

// --- Hooks used by the class macros

bool ClassRegistryHooks::IsClassRegistered(ClassID classID)
{
    return GetClassRegistry().FindClassRecord(classID) != nullptr;
}

void ClassRegistryHooks::RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size,
                                             ObjectFactoryFunction factory, bool isAbstract)
{
    GetClassRegistry().RegisterObjectClass(classID, baseClassID, name, size, factory, isAbstract);
}

BaseAllocator* ClassRegistryHooks::Resolve(BaseAllocator* allocator)
{
    // A null allocator means the default allocator.
    return allocator ? allocator : &GetQuarnDefaultAllocator();
}

void* ClassRegistryHooks::AllocateObjectMemory(BaseAllocator* allocator, size_t size, size_t alignment)
{
    return allocator->Allocate(size, (int)alignment);
}

void ClassRegistryHooks::FreeObjectMemory(BaseAllocator* allocator, void* memory)
{
    allocator->Deallocate(memory);
}

// --- Creation

Object* CreateObjectByClassID(ClassID classID, InstanceID instanceID, BaseAllocator* allocator, ObjectCreationMode mode)
{
    // Returns null for an unregistered class or a record without a factory, without logging.
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    if (allocator == nullptr)
        allocator = &GetQuarnDefaultAllocator();
    Object* object = record->factory(allocator, mode);
    if (object == nullptr)
    {
        // A null result from an abstract class's factory is not reported.
        if (!record->isAbstract)
            ErrorString(Format("Out of memory creating an object of class '%s'.", record->name.c_str()));
        return nullptr;
    }

    // A nonzero ID is kept as given. Only the two default modes enter it in the instance table,
    // with or without taking the lock.
    if (instanceID != 0)
    {
        object->SetInstanceIDForLoading(instanceID);
        if (mode == kCreateObjectDefault)
            Object::RegisterInstanceIDLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            Object::RegisterInstanceID(object);
        // Loading-thread objects enter the table when the persistent manager integrates them.
    }
    else if (mode == kCreateObjectDefaultNoLock)
        Object::AssignNewInstanceIDUnlocked(object);
    else
        Object::AssignNewInstanceID(object);
    return object;
}

// --- Engine start

void RegisterAllEngineClasses()
{
    // The width is fixed before the matrices are built, so they do not shrink to the largest
    // registered ID.
    SetDerivedClassMatrixWidth(kClassIDLimit);
    // Sorting a copy leaves the startup list in construction order. stable_sort keeps construction
    // order among equal IDs, so for a duplicate ID the later registrar is the one reported as
    // already registered.
    std::vector<StartupEntry> entries = StartupList();
    std::stable_sort(entries.begin(), entries.end(), [](const StartupEntry& a, const StartupEntry& b) { return a.classID < b.classID; });
    for (const StartupEntry& e : entries)
        RegisterClassCallbacks(e.classID, e.registerClass, e.postInitialize, e.cleanup);
}

void InitializeEngineClasses()
{
    // The flag is set before any work, so a nested call made during start-up returns at once.
    if (gEngineClassesInitialized)
        return;
    gEngineClassesInitialized = true;
    RegisterAllEngineClasses();
    InitializeObjectClasses();
    RegisterBuiltinMessages();
    // Manager class IDs are looked up by name only after the class callbacks have run.
    ResolveManagerClassIDs(GetManagerTableSlots());
}

void PostInitializeEngineClasses()
{
    if (gEngineClassesPostInitialized)
        return;
    gEngineClassesPostInitialized = true;
    PostInitializeObjectClasses();
    BuildMessageHandlerTables();
}

void CleanupEngineClasses()
{
    CleanupObjectClasses();
    CleanupMessageIdentifiers();
    // Resetting both flags lets a full start run again after shut-down.
    gEngineClassesInitialized = false;
    gEngineClassesPostInitialized = false;
}

bool AreEngineClassesInitialized()
{
    return gEngineClassesInitialized;
}
