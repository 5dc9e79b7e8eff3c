#pragma once
// What the engine core asks of the script runtime beyond object wrappers (ScriptingHost.h): a full
// collection, attaching the loading thread, delivering native messages to scripts and the terrain's
// lightmap message. The script host installs itself (RegisterScriptRuntimeSubsystem); unset, no
// script ever runs, so collecting, attaching and sending do nothing.
#include <string>

#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class Object;
typedef int InstanceID;
struct ScriptMessageValue;
namespace Quarn
{
class GameObject;
}

class ScriptRuntimeInterface
{
public:
    virtual ~ScriptRuntimeInterface() = default;
    // A full collection of the script runtime (every generation).
    virtual void CollectGarbage() {}
    // Main thread, when the loading thread starts: the domain it is to join (null for none).
    virtual void* CurrentDomain() { return nullptr; }
    // Loading thread, first thing: join the domain. Last thing, after a successful attach: leave.
    virtual void AttachThread(void* domain) {}
    virtual void DetachThread() {}
    // Calls the method on every script of the game object with the argument converted for scripts;
    // false when no script has the method.
    virtual bool SendNativeMessage(Quarn::GameObject& target, const std::string& methodName, const ScriptMessageValue& argument)
    {
        return false;
    }
    // The script component's script object (instance ID), and the terrain's lightmap message.
    virtual InstanceID GetBehaviourScriptID(Object* behaviour) { return 0; }
    virtual void SendShiftLightmapIndex(Object* behaviour, int offset) {}
};

ScriptRuntimeInterface& GetScriptRuntime();
// null uninstalls. The caller keeps ownership.
void SetScriptRuntime(ScriptRuntimeInterface* runtime, const char* implementationName = "script runtime");
SubsystemConnection<ScriptRuntimeInterface>& ScriptRuntimeConnection();
