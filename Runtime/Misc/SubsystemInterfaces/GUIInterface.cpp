/*
 * Keeps the GUI connection around a file-local do-nothing manager and forwards lookup and installs
 * to it.
 */
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"

namespace
{
GUIEventManagerInterface gDoNothing;
}

SubsystemConnection<GUIEventManagerInterface>& GUIConnection()
{
    // Built on the first call, so any file's static initializer can reach it.
    static SubsystemConnection<GUIEventManagerInterface> connection("GUI", gDoNothing);
    return connection;
}

GUIEventManagerInterface& GetGUIEventManager()
{
    return GUIConnection().Get();
}

void SetGUIEventManager(GUIEventManagerInterface* manager, const char* implementationName)
{
    GUIConnection().Install(manager, implementationName);
}

void RegisterNoGUI()
{
    SetGUIEventManager(&gDoNothing, "no GUI");
}
