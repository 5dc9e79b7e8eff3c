#include "Runtime/Mono/ScriptRuntimeSubsystem.h"

#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"

// Exported by the runtime but missing from its installed headers. Native code of an embedding thread
// runs in the runtime's "blocking" state; a call the runtime does not wrap itself (the collection)
// must switch to the unsafe state first, or stopping the world aborts the process.
extern "C" void* mono_threads_enter_gc_unsafe_region(void** stackData);
extern "C" void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackData);

namespace
{
class EmbeddedScriptRuntime final : public ScriptRuntimeInterface
{
public:
    void CollectGarbage() override
    {
        if (!IsScriptRuntimeRunning())
            return;
        void* stackData = nullptr;
        void* cookie = mono_threads_enter_gc_unsafe_region(&stackData);
        mono_gc_collect(mono_gc_max_generation());
        mono_threads_exit_gc_unsafe_region(cookie, &stackData);
    }

    void* CurrentDomain() override { return IsScriptRuntimeRunning() ? GetScriptRootDomain() : nullptr; }
    void AttachThread(void*) override { AttachCurrentThreadToScriptRuntime(); }
    void DetachThread() override { DetachCurrentThreadFromScriptRuntime(); }

    bool SendNativeMessage(Quarn::GameObject& target, const std::string& methodName, const ScriptMessageValue& argument) override
    {
        if (!IsScriptRuntimeRunning())
            return false;
        return SendMonoMessage(target, methodName.c_str(), ToManagedValue(argument));
    }

    InstanceID GetBehaviourScriptID(Object* behaviour) override
    {
        if (behaviour == nullptr || !behaviour->IsDerivedFrom(CLASS_MonoBehaviour))
            return 0;
        return static_cast<MonoBehaviour*>(behaviour)->GetScript().GetInstanceID();
    }

    void SendShiftLightmapIndex(Object* behaviour, int offset) override
    {
        if (behaviour)
            behaviour->SendMessageAny(kShiftLightmapIndex, MessagePayload::FromInt(offset));
    }
};

EmbeddedScriptRuntime gEmbeddedScriptRuntime;
}

void RegisterScriptRuntimeSubsystem()
{
    SetScriptRuntime(&gEmbeddedScriptRuntime, "embedded script runtime");
}
