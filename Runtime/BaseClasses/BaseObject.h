#pragma once
// Object: the base of every engine object (game objects, components, assets, managers), the table of
// live objects by instance ID, object references (PPtr, CachedRef), destruction and finding objects.
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ScriptingHost.h"

#if __has_include("Runtime/Serialize/SerializeUtility.h")
#include "Runtime/Serialize/SerializeUtility.h"
#endif
#ifndef DECLARE_OBJECT_SERIALIZE
// Stand-in until the transfer framework's header exists: same names, same declarations.
class TypeDescriptionTransfer;
class BinaryWriteTransfer;
class SwappedBinaryReadTransfer;
class BinaryReadTransfer;
class ReferenceRemapTransfer;
#define QUARN_OBJECT_SERIALIZE_STANDIN 1
// Empty transfer operations for a class while the transfer framework is not there yet.
#define QUARN_STANDIN_OBJECT_SERIALIZE(x)                                             \
    void x::VirtualRedirectTransfer(TypeDescriptionTransfer&) {}                      \
    void x::VirtualRedirectTransfer(BinaryWriteTransfer&) {}                          \
    void x::VirtualRedirectTransfer(BinaryReadTransfer&) {}                           \
    void x::VirtualRedirectTransfer(ReferenceRemapTransfer&) {}
#define DECLARE_OBJECT_SERIALIZE(x)                                                   \
public:                                                                               \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);       \
    using Super::VirtualRedirectTransfer;                                             \
    void VirtualRedirectTransfer(TypeDescriptionTransfer& transfer) override;         \
    void VirtualRedirectTransfer(BinaryWriteTransfer& transfer) override;             \
    void VirtualRedirectTransfer(BinaryReadTransfer& transfer) override;              \
    void VirtualRedirectTransfer(ReferenceRemapTransfer& transfer) override;          \
                                                                                      \
private:
#endif

typedef int InstanceID;

enum : ObjectCreationMode
{
    kCreateObjectDefault = 0,              // main thread
    kCreateObjectFromNonMainThread = 1,    // loading thread: enters the table only when integrated
    kCreateObjectDefaultNoLock = 2,        // the caller holds the object-table lock
};

// Object::AwakeAfterLoad modes.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1,
    kDidLoadThreaded = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

// Hide-flags value given to hidden internal objects and to components a game object's check dropped.
enum { kHideFlagsHiddenInternal = 13 };

class Object
{
public:
    typedef Object ThisType;
    static constexpr ClassID kClassID = CLASS_Object;
    static constexpr bool kIsAbstract = true;
    static ClassID GetClassIDStatic() { return CLASS_Object; }
    static const char* GetClassStringStatic() { return "Object"; }
    static bool IsAbstractStatic() { return true; }
    static void RegisterClass();

    Object(BaseAllocator* allocator, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- Virtual operations, in slot order.
    virtual ~Object();
    virtual void AwakeAfterLoad(int awakeMode) {}
    virtual void AwakeAfterLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetWithContext() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual void ClearState();
    virtual bool IgnoreReferencesWhenCollecting() { return false; }
    virtual ClassID GetClassID() const { return CLASS_Object; }
    virtual void SetHideFlags(int flags);
    virtual int GetMemorySize() const { return 0; }
    // True only for the script component.
    virtual bool IsScriptComponent() const { return false; }
    virtual void VirtualRedirectTransfer(TypeDescriptionTransfer& transfer) {}
    virtual void VirtualRedirectTransfer(BinaryWriteTransfer& transfer) {}
    // Data of the other byte order is not read in this system.
    virtual void VirtualRedirectTransfer(SwappedBinaryReadTransfer& transfer) {}
    virtual void VirtualRedirectTransfer(BinaryReadTransfer& transfer) {}
    virtual void VirtualRedirectTransfer(ReferenceRemapTransfer& transfer) {}

    // Object has no fields of its own.
    template<class TransferFunction> void Transfer(TransferFunction&) {}

    // --- Fields.
    BaseAllocator* GetAllocator() const { return m_Allocator; }
    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Only for the persistent manager and the factory: objects keep their ID for life.
    void SetInstanceIDForLoading(InstanceID id) { m_InstanceID = id; }

    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    int GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & 0xF; }
    int GetTemporaryFlags() const { return (m_Flags >> kTemporaryFlagsShift) & 0xFF; }
    void SetTemporaryFlags(int flags) { m_Flags = (uint16_t)((m_Flags & ~kTemporaryFlagsMask) | ((flags & 0xFF) << kTemporaryFlagsShift)); }
    uint16_t GetFlagWord() const { return m_Flags; }

    uint32_t GetGCHandle() const { return m_GCHandle; }
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    // While the object holds its wrapper strongly the cached pointer is the live wrapper: the hot
    // script accessors return it without asking the runtime about a weak handle.
    ScriptingObjectPtr GetStronglyHeldScriptingObject() const { return m_StrongScriptingHandle ? m_CachedScriptingObject : nullptr; }

    bool IsDerivedFrom(ClassID classID) const;
    template<class T> bool IsDerivedFrom() const { return IsDerivedFrom(T::GetClassIDStatic()); }
    const char* GetClassName() const;

    // --- Identity and the table.
    static void AssignNewInstanceID(Object* object);
    static void AssignNewInstanceIDUnlocked(Object* object);
    // Enters the object under the ID it holds; the first entry for an ID stays.
    static void RegisterInstanceID(Object* object);           // caller holds the lock (or is single-threaded)
    static void RegisterInstanceIDLocked(Object* object);     // takes the lock
    static void RegisterLoadedObject(Object* object);          // the persistent manager's integration
    // Loading-thread objects that asked for a run-time ID are entered here, on the main thread.
    static void IntegrateDeferredInstanceIDs();

    // --- Managed wrapper.
    void SetManagedWrapper(ScriptingObjectPtr wrapper);
    void MakeScriptingObjectStrong();
    bool MakeScriptingObjectWeak();

    // --- Messages (delivered when the object's class handles the message).
    void SendMessageAny(const struct MessageIdentifier& message, const struct MessagePayload& payload);

    // --- Finding objects. Neither takes the object-table lock.
    static int FindAllDerivedObjects(ClassID classID, std::vector<InstanceID>* result, bool sorted = false);
    static int CollectDerivedObjects(ClassID classID, std::vector<Object*>* result, bool sorted = false);

protected:
    friend void DeleteObjectThroughAllocator(Object* object);
    friend void SetPersistentFlag(Object* object, bool persistent);

private:
    enum : uint16_t
    {
        kPersistentBit = 1u << 0,
        kHideFlagsShift = 1,
        kHideFlagsMask = 0xFu << 1,
        kTemporaryFlagsShift = 5,
        kTemporaryFlagsMask = 0xFFu << 5,
    };

    BaseAllocator* m_Allocator;
    InstanceID m_InstanceID;
    uint16_t m_Flags;
    bool m_StrongScriptingHandle;
    uint32_t m_GCHandle;
    ScriptingObjectPtr m_CachedScriptingObject;
};

class EditorExtension : public Object
{
    REGISTER_DERIVED_CLASS(EditorExtension, Object)
public:
    EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode);
    ~EditorExtension() override;
    // Prefabs do not exist in this system; activation and reparenting test it anyway.
    virtual bool IsPrefab() const { return false; }
};

// --- The instance-ID table.
// Lookup without the lock and without loading; main thread only.
Object* LookupObjectByInstanceID(InstanceID id);
// Same lookup for the script host.
Object* LookupObjectByInstanceIDRaw(InstanceID id);
// Lookup under the object-table lock; any thread.
Object* LookupObjectByInstanceIDLocked(InstanceID id);
bool IsObjectAvailable(InstanceID id);
Object* LoadObjectFromPersistentStore(InstanceID id);
// Main thread: as PPtr dereference. Other threads: locked lookup, else load on the loading thread.
Object* ObjectFromInstanceID(InstanceID id);
void ClearLoadedInstanceIDs(InstanceID* ids, int count);
void SetPersistentFlag(Object* object, bool persistent);
InstanceID FileAndPathIDToInstanceID(int fileID, int pathID);
void InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID);

void LockObjectTable();
void UnlockObjectTable();
struct ObjectTableLock
{
    ObjectTableLock() { LockObjectTable(); }
    ~ObjectTableLock() { UnlockObjectTable(); }
    ObjectTableLock(const ObjectTableLock&) = delete;
    ObjectTableLock& operator=(const ObjectTableLock&) = delete;
};

// Called once the global game managers are loaded: later run-time IDs start below -10000.
void LowerInstanceIDCounter();
// Next run-time ID that would be handed out plus 2 (the counter itself).
InstanceID GetInstanceIDCounter();
// Test support: puts the run-time counter back to its start value.
void ResetInstanceIDCounterForTests();
// Number of live entries of the table (for tests and diagnostics).
size_t GetInstanceIDMapSize();
size_t GetInstanceIDMapBucketCount();
uint32_t HashInstanceID(InstanceID id);

// --- Destruction.
void DeleteObject(Object* object);
// Runs the destructor and frees through the object's allocator; the caller holds the object-table lock.
void DeleteObjectThroughAllocator(Object* object);

// Physics sets this while it dispatches trigger and contact callbacks; immediate destruction is refused then.
void SetDestroyImmediateBlocked(bool blocked);
bool IsDestroyImmediateBlocked();

// --- Persistence hooks: filled in by the persistent manager. Without them, only the table is consulted.
class PersistentStoreInterface
{
public:
    virtual ~PersistentStoreInterface() {}
    virtual bool IsObjectAvailable(InstanceID id) = 0;
    virtual Object* ReadObject(InstanceID id) = 0;
    virtual Object* ReadObjectOnLoadingThread(InstanceID id) = 0;
    // mode 1 also marks the object destroyed in its file.
    virtual void ClearObjectFileLink(InstanceID id, int mode) = 0;
    virtual InstanceID FileAndPathIDToInstanceID(int fileID, int pathID) = 0;
    virtual void InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID) = 0;
};
void SetPersistentStore(PersistentStoreInterface* store);
PersistentStoreInterface* GetPersistentStore();

// --- References.
// A persistent reference: one instance ID in memory.
template<class T>
class PPtr
{
public:
    typedef T ReferencedType;
    static constexpr bool kSerializeAsObjectReference = true;

    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(InstanceID id) { PPtr p; p.m_InstanceID = id; return p; }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }

    // The object, loaded when needed; null for 0, for an object that cannot be found or loaded,
    // and for an object of another class (a file may point a reference at the wrong class).
    T* Dereference() const;
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }
    T& operator*() const { return *Dereference(); }
    bool IsNull() const { return Dereference() == nullptr; }

    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }
    bool operator<(const PPtr& o) const { return m_InstanceID < o.m_InstanceID; }

private:
    InstanceID m_InstanceID;
};

// Untyped dereference: 0 gives null without touching the table; else the table, else the store.
Object* DereferenceInstanceID(InstanceID id);

template<class T>
T* PPtr<T>::Dereference() const
{
    Object* o = DereferenceInstanceID(m_InstanceID);
    if (o == nullptr)
        return nullptr;
    if constexpr (T::kClassID != CLASS_Object)
    {
        if (!o->IsDerivedFrom(T::GetClassIDStatic()))
            return nullptr;
    }
    return static_cast<T*>(o);
}

// A one-word reference for links followed often: the instance ID with bit 0 set (unresolved), the
// object pointer (resolved), or 0. Valid IDs are even, and objects are at least 2-aligned.
class CachedObjectRef
{
public:
    CachedObjectRef() : m_Word(0) {}

    // The ID the reference stands for.
    InstanceID GetInstanceID() const
    {
        if (m_Word == 0 || (m_Word & 1))
            return (InstanceID)(uint32_t)(m_Word & ~(uintptr_t)1);
        return reinterpret_cast<Object*>(m_Word)->GetInstanceID();
    }
    // Stores the ID unresolved.
    void SetInstanceID(InstanceID id) { m_Word = id == 0 ? 0 : ((uintptr_t)(uint32_t)id | 1); }
    void SetObject(Object* object) { m_Word = reinterpret_cast<uintptr_t>(object); }
    bool IsResolved() const { return (m_Word & 1) == 0; }
    bool IsZero() const { return m_Word == 0; }
    uintptr_t GetRawWord() const { return m_Word; }

    // Dereferences once and keeps the result (the pointer, or 0 when it can be neither found nor loaded).
    Object* Resolve()
    {
        if (m_Word & 1)
            m_Word = reinterpret_cast<uintptr_t>(DereferenceInstanceID(GetInstanceID()));
        return reinterpret_cast<Object*>(m_Word);
    }

    bool operator==(const CachedObjectRef& o) const { return GetInstanceID() == o.GetInstanceID(); }

private:
    uintptr_t m_Word;
};

// A CachedObjectRef that knows its referenced class (for its serialized type name and typed access).
// An ID is resolved only to an object of the class (a file may name anything); an object of another
// class reads as null and the reference keeps its ID. Pointers stored through the typed setters are
// of the class already, so the resolved path costs nothing.
template<class T>
class CachedRef : public CachedObjectRef
{
public:
    typedef T ReferencedType;
    static constexpr bool kSerializeAsObjectReference = true;

    CachedRef() {}
    CachedRef(T* object) { SetObject(object); }
    CachedRef& operator=(T* object) { SetObject(object); return *this; }

    T* Resolve()
    {
        if (IsResolved())
            return static_cast<T*>(CachedObjectRef::Resolve());
        Object* object = DereferenceInstanceID(GetInstanceID());
        if constexpr (T::kClassID != CLASS_Object)
        {
            if (object != nullptr && !object->IsDerivedFrom(T::GetClassIDStatic()))
                return nullptr;
        }
        SetObject(object);
        return static_cast<T*>(object);
    }
    T* operator->() { return Resolve(); }
    T& operator*() { return *Resolve(); }
    operator T*() { return Resolve(); }
};

// The registry and messages come with the object.
#include "Runtime/BaseClasses/ClassRegistry.h"
