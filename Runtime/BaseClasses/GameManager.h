#pragma once
// Game managers: engine-wide singletons configured by data. Global managers live once per player,
// level managers once per loaded level. The manager table gives direct access to the 21 well-known ones.
#include "Runtime/BaseClasses/BaseObject.h"

class GameManager : public Object
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GameManager, Object)
public:
    GameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Clears every manager-table slot that points to this manager.
    ~GameManager() override;

    // Per-frame hooks of the player loop; all empty by default.
    virtual void UpdateBeforeLateUpdate() {}
    virtual void BeginFixedUpdates() {}
    virtual void BeforeRendering() {}
    virtual void FixedUpdate() {}
    virtual void AfterFixedUpdates() {}
    virtual void AfterLevelObjectsUnloaded() {}
    // A ray query the physics manager answers for other modules (arguments are physics's).
    virtual bool Raycast(const void* ray, float distance, void* hit, int layerMask) { return false; }
    virtual void ZeroTimeStep() {}
    virtual void ResetOnQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE(GlobalGameManager)
public:
    GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GlobalGameManager() override;
    // Every manager is named after its class.
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    REGISTER_DERIVED_ABSTRACT_CLASS(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE(LevelGameManager)
public:
    LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LevelGameManager() override;
    const char* GetName() const override;
};

// Fixed indices of the manager table. 0 to 16 are global managers, 17 to 20 level managers.
enum ManagerIndex
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kRenderManager = 6,
    kTimeManager = 7,
    kAnimationManager = 8,
    kDelayedCallManager = 9,
    kPhysicsManager = 10,
    kBuildSettings = 11,
    kNotificationManager = 12,
    kQualitySettings = 13,
    kResourceManager = 14,
    kNetworkManager = 15,
    kMasterServerInterface = 16,
    kScene = 17,
    kRenderSettings = 18,
    kHaloManager = 19,
    kLightmapSettings = 20,
    kManagerCount = 21,
    kGlobalManagerCount = 17,
};

struct ManagerTable
{
    Object* managers[kManagerCount];
    ClassID classIDs[kManagerCount];   // expected class of each slot; -1 when its name is not registered
};

// The class name of each slot, in index order.
extern const char* const kManagerClassNames[kManagerCount];

ManagerTable& GetManagerTableSlots();
// Null when the slot is empty (or the index is outside the table).
Object* ManagerFromTable(int index);
inline Object* GetManagerFromContext(int index) { return ManagerFromTable(index); }
void SetManagerInTable(int index, Object* manager);
// Engine start, after the messages are numbered: every slot's class ID by its class name.
void ResolveManagerClassIDs(ManagerTable& table);
// The simulation always runs in this system.
inline bool IsSimulationRunning() { return true; }

// A manager class's getter: the slot cast to the class (every slot holds its expected class or null).
template<class T>
T* GetManagerFromTableAs(int index)
{
    return static_cast<T*>(ManagerFromTable(index));
}
