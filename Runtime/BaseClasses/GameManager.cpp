/*
 * Holds the process-wide table of 21 manager slots and each slot's expected class ID, resolved by
 * name at engine start. Also implements the abstract manager bases. Slot getters and setters
 * ignore indices outside the table. The base destructor clears every slot still pointing at the
 * manager being destroyed, so the table never holds a destroyed manager.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ClassRegistry.h"

#ifndef QUARN_OBJECT_SERIALIZE_STANDIN
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#endif

namespace
{
ManagerTable& Table()
{
    // Built once on first use: all slots are null and all class IDs are -1 until
    // ResolveManagerClassIDs runs.
    static ManagerTable table = []() {
        ManagerTable t;
        for (int i = 0; i < kManagerCount; ++i)
        {
            t.managers[i] = nullptr;
            t.classIDs[i] = -1;
        }
        return t;
    }();
    return table;
}
}

// The order must match ManagerIndex, because slot i takes its class ID from name i.
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "RenderManager", "TimeManager", "AnimationManager", "DelayedCallManager", "PhysicsManager",
    "BuildSettings", "NotificationManager", "QualitySettings", "ResourceManager", "NetworkManager",
    "MasterServerInterface", "Scene", "RenderSettings", "HaloManager", "LightmapSettings",
};

ManagerTable& GetManagerTableSlots()
{
    return Table();
}

Object* ManagerFromTable(int index)
{
    // Out-of-range indices read as an empty slot.
    if (index < 0 || index >= kManagerCount)
        return nullptr;
    return Table().managers[index];
}

void SetManagerInTable(int index, Object* manager)
{
    if (index < 0 || index >= kManagerCount)
        return;
    Table().managers[index] = manager;
}

void ResolveManagerClassIDs(ManagerTable& table)
{
    // ClassIDFromName answers -1 for a name that is not registered.
    for (int i = 0; i < kManagerCount; ++i)
        table.classIDs[i] = ClassIDFromName(kManagerClassNames[i]);
}

// --- GameManager

IMPLEMENT_CLASS(GameManager)

GameManager::GameManager(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode)
{
}

GameManager::~GameManager()
{
    ManagerTable& table = Table();
    // Every slot is scanned, since one manager may be stored in more than one slot.
    for (int i = 0; i < kManagerCount; ++i)
    {
        if (table.managers[i] == this)
            table.managers[i] = nullptr;
    }
}

// --- GlobalGameManager: registered by the first global manager that needs it.

IMPLEMENT_CLASS_NO_STARTUP_ENTRY(GlobalGameManager)

GlobalGameManager::GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode)
{
}

GlobalGameManager::~GlobalGameManager()
{
}

const char* GlobalGameManager::GetName() const
{
    // Points into the registry's stored name, or into the static empty string for an unregistered
    // class, so the pointer outlives the call.
    return ::GetClassName(GetClassID()).c_str();
}

// --- LevelGameManager

IMPLEMENT_CLASS(LevelGameManager)

LevelGameManager::LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode)
{
}

LevelGameManager::~LevelGameManager()
{
}

const char* LevelGameManager::GetName() const
{
    return ::GetClassName(GetClassID()).c_str();
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(GlobalGameManager)
QUARN_STANDIN_OBJECT_SERIALIZE(LevelGameManager)
#else
// Managers without fields of their own serialize as empty objects.
template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    // With no fields of its own, only the base part is transferred.
    Super::Transfer(transfer);
}
template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
// Derived classes in other files run this routine first: every kind is instantiated here.
template void GlobalGameManager::Transfer(TypeDescriptionTransfer&);
template void GlobalGameManager::Transfer(BinaryWriteTransfer&);
template void GlobalGameManager::Transfer(BinaryReadTransfer&);
template void GlobalGameManager::Transfer(ReferenceRemapTransfer&);
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
// Derived classes in other files run this routine first: every kind is instantiated here.
template void LevelGameManager::Transfer(TypeDescriptionTransfer&);
template void LevelGameManager::Transfer(BinaryWriteTransfer&);
template void LevelGameManager::Transfer(BinaryReadTransfer&);
template void LevelGameManager::Transfer(ReferenceRemapTransfer&);
#endif
