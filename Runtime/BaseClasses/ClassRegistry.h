#pragma once
// The class registry: per class ID its name, base, size, factory and abstract flag, the life-cycle
// callbacks, and the derived-class bit matrix behind every type test.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

class Object;
typedef int InstanceID;

struct ClassRecord
{
    const ClassRecord* base;          // null when the base class ID is not registered
    ObjectFactoryFunction factory;    // null for "Object"
    ClassID classID;
    std::string name;
    size_t size;
    bool isAbstract;
};

struct ClassCallbacks
{
    ClassCallback registerClass = nullptr;
    ClassCallback postInitialize = nullptr;
    ClassCallback cleanup = nullptr;
};

// One registry lives for the process (GetClassRegistry); tests may build their own.
class ClassRegistry
{
public:
    void RegisterClassCallbacks(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup);
    void RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size,
                             ObjectFactoryFunction factory, bool isAbstract);
    const ClassRecord* FindClassRecord(ClassID classID) const;
    // "" for a class ID that is not registered.
    const std::string& GetClassName(ClassID classID) const;
    // 0 when there is no base or the class is not registered.
    ClassID GetBaseClassID(ClassID classID) const;
    // -1 when no class has exactly this name.
    ClassID ClassIDFromName(const char* name) const;
    // False for IDs outside the matrix, never reading past it.
    bool IsDerivedFromClassID(ClassID derived, ClassID base) const
    {
        if ((unsigned)derived >= (unsigned)m_MaxClassID || (unsigned)base >= (unsigned)m_MaxClassID)
            return false;
        size_t bit = (size_t)derived * (size_t)m_MaxClassID + (size_t)base;
        return (m_DerivedMatrix[bit >> 5] >> (bit & 31)) & 1;
    }
    bool ClassExists(ClassID classID) const
    {
        if ((unsigned)classID >= (unsigned)m_MaxClassID)
            return false;
        return (m_ClassExists[(unsigned)classID >> 5] >> (classID & 31)) & 1;
    }
    void CollectDerivedClassIDs(ClassID classID, std::vector<ClassID>& result, bool onlyConcrete) const;

    void SetDerivedClassMatrixWidth(int width) { m_MaxClassID = width; m_WidthWasSet = width > 0; }
    int GetDerivedClassMatrixWidth() const { return m_MaxClassID; }
    void InitializeObjectClasses();
    void PostInitializeObjectClasses();
    void CleanupObjectClasses();
    bool HasCallbacksTable() const { return m_HasCallbacks; }
    const std::map<ClassID, ClassRecord>& GetRecords() const { return m_Records; }
    ClassID GetLargestRegisteredClassID() const { return m_Records.empty() ? -1 : m_Records.rbegin()->first; }

private:
    std::map<ClassID, ClassRecord> m_Records;
    // Transparent ordering: names given as C strings (script type lookups) are found without a copy.
    std::map<std::string, ClassID, std::less<>> m_NameIndex;
    std::vector<ClassCallbacks> m_Callbacks;
    bool m_HasCallbacks = false;
    int m_MaxClassID = 0;
    bool m_WidthWasSet = false;
    std::vector<uint32_t> m_ClassExists;
    std::vector<uint32_t> m_DerivedMatrix;
};

ClassRegistry& GetClassRegistry();

// Process-wide forms of the registry operations.
void RegisterClassCallbacks(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup);
void RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size,
                         ObjectFactoryFunction factory, bool isAbstract);
const ClassRecord* FindClassRecord(ClassID classID);
const std::string& GetClassName(ClassID classID);
ClassID GetBaseClassID(ClassID classID);
ClassID ClassIDFromName(const char* name);
ClassID ClassIDFromNameString(const std::string& name);
bool IsDerivedFrom(const Object* object, ClassID classID);
bool IsDerivedFromClassID(ClassID derived, ClassID base);
void CollectDerivedClassIDs(ClassID classID, std::vector<ClassID>& result, bool onlyConcrete);
void SetDerivedClassMatrixWidth(int width);
void InitializeObjectClasses();
void PostInitializeObjectClasses();
void CleanupObjectClasses();

// Creates an object by class ID (null when the class is not registered or abstract). A nonzero ID is
// taken as given; 0 assigns a new run-time ID. Creation modes: see ObjectCreationMode.
Object* CreateObjectByClassID(ClassID classID, InstanceID instanceID = 0, BaseAllocator* allocator = nullptr,
                              ObjectCreationMode mode = 0);
template<class T>
T* CreateObject(BaseAllocator* allocator = nullptr)
{
    return static_cast<T*>(CreateObjectByClassID(T::kClassID, 0, allocator, 0));
}

// --- Engine start (in this order) and end.
// The start-up list: matrix width 200, then every linked class's callbacks, by class ID.
void RegisterAllEngineClasses();
// RegisterAllEngineClasses, InitializeObjectClasses, RegisterBuiltinMessages, ResolveManagerClassIDs.
// Runs once; later calls do nothing.
void InitializeEngineClasses();
// Engine graphics start: post-initialise callbacks (message handlers), then the handler tables. Once.
void PostInitializeEngineClasses();
// Shut-down: cleanup callbacks, message identifiers.
void CleanupEngineClasses();
bool AreEngineClassesInitialized();
