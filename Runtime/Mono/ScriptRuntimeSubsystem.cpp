/*
 * Connects the engine core's script-runtime interface to the embedded runtime through one global
 * object, which RegisterScriptRuntimeSubsystem hands over. The calls that reach into the runtime
 * first check that it is running, and otherwise do nothing or answer null or false.
 */
#include "Runtime/Mono/ScriptRuntimeSubsystem.h"

#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
class EmbeddedScriptRuntime final : public ScriptRuntimeInterface
{
public:
    // A full collection through the managed call: native code of an embedding thread runs in the
    // runtime's "blocking" state, and a collection started from the embedding API there aborts the
    // process while stopping the world; the managed call makes the state switch itself.
    void CollectGarbage() override
    {
        if (!IsScriptRuntimeRunning())
            return;
        // The GC.Collect handle is looked up on the first call and kept. If the lookup fails, the
        // collection is skipped and the lookup is tried again next time.
        if (m_Collect == nullptr)
            if (MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC"))
                m_Collect = mono_class_get_method_from_name(gc, "Collect", 0);
        if (m_Collect == nullptr)
            return;
        MonoObject* exception = nullptr;
        // Passing the exception slot makes a managed exception land in it instead of propagating
        // out of this call.
        mono_runtime_invoke(m_Collect, nullptr, nullptr, &exception);
    }

    void* CurrentDomain() override { return IsScriptRuntimeRunning() ? GetScriptRootDomain() : nullptr; }
    void AttachThread(void*) override { AttachCurrentThreadToScriptRuntime(); }
    void DetachThread() override { DetachCurrentThreadFromScriptRuntime(); }

    bool SendNativeMessage(Quarn::GameObject& target, const std::string& methodName, const ScriptMessageValue& argument) override
    {
        if (!IsScriptRuntimeRunning())
            return false;
        // The argument is converted to a managed value before the message is sent.
        return SendMonoMessage(target, methodName.c_str(), ToManagedValue(argument));
    }

    InstanceID GetBehaviourScriptID(Object* behaviour) override
    {
        if (behaviour == nullptr || !behaviour->IsDerivedFrom(CLASS_MonoBehaviour))
            return 0;
        // 0 for null or non-script objects; otherwise the instance ID of the behaviour's script
        // reference.
        return static_cast<MonoBehaviour*>(behaviour)->GetScript().GetInstanceID();
    }

    void SendShiftLightmapIndex(Object* behaviour, int offset) override
    {
        // Goes through the generic message path, so an object of any type may receive it; null is
        // ignored.
        if (behaviour)
            behaviour->SendMessageAny(kShiftLightmapIndex, MessagePayload::FromInt(offset));
    }

private:
    // Null until the first successful lookup in CollectGarbage.
    MonoMethod* m_Collect = nullptr;
};

// Lives for the whole program, so the pointer registered below stays valid.
EmbeddedScriptRuntime gEmbeddedScriptRuntime;
}

void RegisterScriptRuntimeSubsystem()
{
    SetScriptRuntime(&gEmbeddedScriptRuntime, "embedded script runtime");
}
