#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// The float results are plain internal calls: under the JIT the runtime's own call path returns
// them and checks for thread interruption, so no compiled wrapper is needed around them. The reads
// return at once and are made many times a frame, so they skip the thread-state switch.
namespace
{
float Time_Get_Custom_PropTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

float Time_Get_Custom_PropDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetDeltaTime() : 0.0f;
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? static_cast<float>(time->GetRealTimeSeconds()) : 0.0f;
}

float Time_Get_Custom_PropTimeScale()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetTimeScale() : 1.0f;
}

void Time_Set_Custom_PropTimeScale(float scale)
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetTimeScale(scale);
}
} // namespace

void ExportTimeBindings(InternalCallList& list)
{
    list.AddRaw("Time", "get_time", &Time_Get_Custom_PropTime);
    list.AddRaw("Time", "get_deltaTime", &Time_Get_Custom_PropDeltaTime);
    list.AddRaw("Time", "get_realtimeSinceStartup", &Time_Get_Custom_PropRealtimeSinceStartup);
    list.AddRaw("Time", "get_timeScale", &Time_Get_Custom_PropTimeScale);
    list.Add("Time", "set_timeScale", &Time_Set_Custom_PropTimeScale);
}
