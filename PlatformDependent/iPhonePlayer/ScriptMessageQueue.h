#pragma once
// Messages from native code (any thread) to scripts: the name or path of a game object, the name of
// a script method and one argument. The player loop delivers them once per frame on the main thread.
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Threads/Mutex.h"

namespace Quarn
{
class GameObject;
}

struct ScriptMessageValue
{
    enum Kind
    {
        kNone = 1,
        kInt = 2,
        kFloat = 3,
        kText = 4,
        kArray = 5,
    };

    ScriptMessageValue() = default;
    // An absent text stays absent (scripts then receive the empty string).
    static ScriptMessageValue FromText(const char* text);
    static ScriptMessageValue FromInt(int value);
    static ScriptMessageValue FromFloat(float value);
    static ScriptMessageValue FromArray(std::vector<ScriptMessageValue> elements);

    int kind = kNone;
    int intValue = 0;
    float floatValue = 0.0f;
    std::optional<std::string> text;
    std::vector<ScriptMessageValue> elements;
};

struct ScriptMessage
{
    std::optional<std::string> objectName;
    std::optional<std::string> methodName;
    ScriptMessageValue argument;
};

typedef struct _MonoObject MonoObject;
// The argument as scripts receive it: a boxed System.Int32 or System.Single, a string (empty for an
// absent text), an object[] of converted elements, or null for "none". Arrays nest at most 10
// deep; anything deeper becomes null. Main thread, with the script runtime running.
MonoObject* ToManagedValue(const ScriptMessageValue& value);

// Delivery goes through the script-runtime connection (ScriptRuntimeInterface::SendNativeMessage).

class ScriptMessageQueue
{
public:
    // Any thread: appends copies of the messages in order.
    void QueueScriptMessages(const ScriptMessage* messages, size_t count);
    // Main thread, once per frame: delivers what is pending. The lock is held only to take the
    // messages out, never while scripts run, so a script may wait on a thread that queues a message.
    // Messages that the delivering thread queues from inside a delivery are delivered in the same
    // flush; other threads' messages wait for the next one.
    void FlushScriptMessages();

    size_t GetPendingCount();

private:
    void Deliver(const ScriptMessage& message);

    Mutex m_Mutex;
    std::vector<ScriptMessage> m_Pending;
    // Messages queued by the flushing thread during delivery (guarded by the mutex too).
    std::vector<ScriptMessage> m_Nested;
    std::thread::id m_FlushingThread;
    bool m_Flushing = false;
};

// The process-wide queue, created on first use.
ScriptMessageQueue& GetScriptMessageQueue();
// Any thread: a message with one text argument.
void QueueScriptMessage(const char* objectName, const char* methodName, const char* text);

// The way in for native plug-in libraries the player loads (a script's DllImport): exported from
// the executable under a C name, so a library resolves it when it is loaded. Any thread; the
// message reaches the named object's scripts at the next frame, its text as the one argument.
extern "C" __attribute__((visibility("default"))) void QuarnSendScriptMessage(const char* objectName,
                                                                              const char* methodName,
                                                                              const char* message);
