/*
 * Carries messages from native code to scripts. Any thread appends copies under the mutex.
 * FlushScriptMessages swaps the pending list out under the lock and then delivers it unlocked.
 * Messages that the flushing thread queues meanwhile go to a separate nested list, which the same
 * flush drains in rounds until it stays empty. Deliver resolves the object by path and hands the
 * argument to the script runtime; ToManagedValue turns arguments into script objects.
 */
#include "PlatformDependent/iPhonePlayer/ScriptMessageQueue.h"

#include <utility>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::optional<std::string> OptionalText(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}
}

ScriptMessageValue ScriptMessageValue::FromText(const char* text)
{
    ScriptMessageValue v;
    v.kind = kText;
    // Text values also carry -1 in both numeric fields; a null text stays absent rather than
    // becoming empty.
    v.intValue = -1;
    v.floatValue = -1.0f;
    v.text = OptionalText(text);
    return v;
}

ScriptMessageValue ScriptMessageValue::FromInt(int value)
{
    ScriptMessageValue v;
    v.kind = kInt;
    v.intValue = value;
    return v;
}

ScriptMessageValue ScriptMessageValue::FromFloat(float value)
{
    ScriptMessageValue v;
    v.kind = kFloat;
    v.floatValue = value;
    return v;
}

ScriptMessageValue ScriptMessageValue::FromArray(std::vector<ScriptMessageValue> elements)
{
    ScriptMessageValue v;
    v.kind = kArray;
    v.elements = std::move(elements);
    return v;
}

namespace
{
// Current nesting of ToManagedValue, counted by DepthGuard; the guard's destructor undoes each
// increment on every return path, including the early null.
int gManagedValueDepth = 0;

struct DepthGuard
{
    DepthGuard() { ++gManagedValueDepth; }
    ~DepthGuard() { --gManagedValueDepth; }
};
}

MonoObject* ToManagedValue(const ScriptMessageValue& value)
{
    DepthGuard depth;
    // The top-level value runs at depth 1, so a value reached at depth 11 becomes null in its
    // parent array.
    if (gManagedValueDepth > 10)
        return nullptr;
    MonoDomain* domain = mono_domain_get();
    switch (value.kind)
    {
        case ScriptMessageValue::kInt:
        {
            int32_t v = value.intValue;
            return mono_value_box(domain, mono_get_int32_class(), &v);
        }
        case ScriptMessageValue::kFloat:
        {
            float v = value.floatValue;
            return mono_value_box(domain, mono_get_single_class(), &v);
        }
        case ScriptMessageValue::kText:
            return (MonoObject*)CreateMonoString(value.text ? value.text->c_str() : "");
        case ScriptMessageValue::kArray:
        {
            MonoArray* array = mono_array_new(domain, mono_get_object_class(), value.elements.size());
            for (size_t i = 0; i < value.elements.size(); ++i)
                mono_array_setref(array, i, ToManagedValue(value.elements[i]));
            return (MonoObject*)array;
        }
        default:
            return nullptr;
    }
}

void ScriptMessageQueue::QueueScriptMessages(const ScriptMessage* messages, size_t count)
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<ScriptMessage>& target =
        m_Flushing && m_FlushingThread == std::this_thread::get_id() ? m_Nested : m_Pending;
    target.insert(target.end(), messages, messages + count);
}

size_t ScriptMessageQueue::GetPendingCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Pending.size() + m_Nested.size();
}

void ScriptMessageQueue::Deliver(const ScriptMessage& message)
{
    // An absent object or method name is looked up and sent as the empty string.
    const std::string name = message.objectName.value_or(std::string());
    Transform* transform = FindGameObjectByPath(name.c_str());
    GameObject* target = transform ? transform->GetGameObjectPtr() : nullptr;
    if (target == nullptr)
    {
        ConsolePrintf("SendMessage: object %s not found!\n", name.c_str());
        return;
    }
    const std::string method = message.methodName.value_or(std::string());
    const bool received = GetScriptRuntime().SendNativeMessage(*target, method, message.argument);
    if (!received)
        ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", name.c_str(), method.c_str());
}

void ScriptMessageQueue::FlushScriptMessages()
{
    std::vector<ScriptMessage> batch;
    {
        Mutex::AutoLock lock(m_Mutex);
        // A flush started from inside a delivery (a script that runs the frame again) leaves the
        // messages to the outer flush.
        if (m_Flushing)
            return;
        // The swap moves every pending message into the local batch at once and leaves the pending
        // list empty for other threads.
        batch.swap(m_Pending);
        m_Flushing = true;
        m_FlushingThread = std::this_thread::get_id();
    }
    for (;;)
    {
        for (const ScriptMessage& message : batch)
            Deliver(message);
        batch.clear();
        Mutex::AutoLock lock(m_Mutex);
        // The flushing state is cleared under the same lock that found the nested list empty, so a
        // message this thread queues afterwards lands in the pending list rather than in a list
        // nobody drains.
        if (m_Nested.empty())
        {
            m_Flushing = false;
            m_FlushingThread = std::thread::id();
            break;
        }
        batch.swap(m_Nested);
    }
}

ScriptMessageQueue& GetScriptMessageQueue()
{
    // Allocated once and never destroyed, so the queue stays usable for calls made during static
    // destruction.
    static ScriptMessageQueue* queue = new ScriptMessageQueue();
    return *queue;
}

void QueueScriptMessage(const char* objectName, const char* methodName, const char* text)
{
    ScriptMessage message;
    message.objectName = OptionalText(objectName);
    message.methodName = OptionalText(methodName);
    message.argument = ScriptMessageValue::FromText(text);
    GetScriptMessageQueue().QueueScriptMessages(&message, 1);
}

extern "C" void QuarnSendScriptMessage(const char* objectName, const char* methodName, const char* message)
{
    QueueScriptMessage(objectName, methodName, message);
}
