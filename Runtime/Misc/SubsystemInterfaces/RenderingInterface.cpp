/*
 * Holds the rendering connection, built on first use with a file-local do-nothing
 * RenderingInterface as its fallback. GetRendering reads through it and SetRendering installs into
 * it.
 */
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"


namespace
{
RenderingInterface gDoNothing;
}

SubsystemConnection<RenderingInterface>& RenderingConnection()
{
    static SubsystemConnection<RenderingInterface> connection("rendering", gDoNothing);
    return connection;
}

RenderingInterface& GetRendering()
{
    return RenderingConnection().Get();
}

void SetRendering(RenderingInterface* rendering, const char* implementationName)
{
    RenderingConnection().Install(rendering, implementationName);
}

void RegisterNoRenderingPipeline()
{
    // Installing the do-nothing object under a name marks the connection installed, so the
    // start-up check passes while every call still does nothing.
    SetRendering(&gDoNothing, "no rendering pipeline");
}
