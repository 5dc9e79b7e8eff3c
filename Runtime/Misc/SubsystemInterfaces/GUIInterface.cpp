#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"

namespace
{
GUIEventManagerInterface gIdleGUI;
GUIEventManagerInterface* gGUI = &gIdleGUI;
}

GUIEventManagerInterface& GetGUIEventManager()
{
    return *gGUI;
}

void SetGUIEventManager(GUIEventManagerInterface* manager)
{
    gGUI = manager ? manager : &gIdleGUI;
}
