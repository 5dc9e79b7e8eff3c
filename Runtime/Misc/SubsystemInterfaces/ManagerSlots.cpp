#include "Runtime/Misc/SubsystemInterfaces/NetworkingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PhysicsInterface.h"

namespace
{
// A slot may only ever hold its own manager class, but a wrong object must not become a GameManager.
GameManager* GameManagerInSlot(int index)
{
    Object* o = ManagerFromTable(index);
    return o && o->IsDerivedFrom(ClassID(GameManager)) ? static_cast<GameManager*>(o) : nullptr;
}
}

GameManager* GetPhysicsManagerPtr()
{
    return GameManagerInSlot(kPhysicsManager);
}

GameManager* GetNetworkManagerPtr()
{
    return GameManagerInSlot(kNetworkManager);
}

GameManager* GetMasterServerInterfacePtr()
{
    return GameManagerInSlot(kMasterServerInterface);
}
