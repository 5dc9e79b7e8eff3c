/*
 * Exposes the processor count to managed SystemInfo by registering one internal call that returns
 * GetProcessorCount.
 */
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
int SystemInfo_Get_Custom_PropProcessorCount() { return GetProcessorCount(); }
} // namespace

void ExportSystemInfoBindings(InternalCallList& list)
{
    list.Add("SystemInfo", "get_processorCount", &SystemInfo_Get_Custom_PropProcessorCount);
}
