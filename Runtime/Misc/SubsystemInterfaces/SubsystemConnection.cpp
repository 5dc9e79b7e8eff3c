/*
 * Gathers every subsystem connection into one list, built once on the first call, and answers both
 * the start-up check and the connection listing from that list. Each entry is reached through its
 * connection's accessor, so the first call of AllSubsystemConnections also calls every one of
 * those accessors.
 */
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Camera/RenderingPassContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"

#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/AudioInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/GUIInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/InputInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/LevelStepsInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/PlayerPlatformInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"

const std::vector<SubsystemConnectionBase*>& AllSubsystemConnections()
{
    // Missing names and descriptions come out in this order. A connection that is not listed here
    // is seen by neither report, so start-up would never reject it.
    static const std::vector<SubsystemConnectionBase*> connections = {
        &ScriptRuntimeConnection(),
        &LevelStepsConnection(),
        &PlayerPlatformConnection(),
        &InputConnection(),
        &RenderingConnection(),
        &RenderExtrasConnectionBase(),
        &PassContextConnectionBase(),
        &GUIConnection(),
        &AudioConnection(),
        &AnimationConnection(),
        &PhysicsConnectionBase(),
    };
    return connections;
}

std::vector<std::string> FindMissingSubsystemConnections()
{
    std::vector<std::string> missing;
    // The result is empty only when every listed connection has an implementation name, and the
    // do-nothing registrations supply one.
    for (const SubsystemConnectionBase* connection : AllSubsystemConnections())
        if (!connection->IsInstalled())
            missing.push_back(connection->GetConnectionName());
    return missing;
}

std::vector<std::pair<std::string, std::string>> DescribeSubsystemConnections()
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const SubsystemConnectionBase* connection : AllSubsystemConnections())
        list.emplace_back(connection->GetConnectionName(), connection->GetImplementationName());
    return list;
}
