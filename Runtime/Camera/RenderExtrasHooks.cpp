/*
 * Keeps the one installed RenderExtras behind a subsystem connection that is built on first use
 * and starts out holding the do-nothing base instance, so GetRenderExtras can be called before
 * anything is installed.
 */
#include "Runtime/Camera/RenderExtrasHooks.h"

#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

namespace
{
RenderExtras gNoExtras;

SubsystemConnection<RenderExtras>& ExtrasConnection()
{
    static SubsystemConnection<RenderExtras> connection("render extras", gNoExtras);
    return connection;
}
}

RenderExtras& GetRenderExtras()
{
    return ExtrasConnection().Get();
}

void SetRenderExtras(RenderExtras* extras, const char* name)
{
    ExtrasConnection().Install(extras, name);
}

SubsystemConnectionBase& RenderExtrasConnectionBase()
{
    return ExtrasConnection();
}
