/*
 * Backs the object-model tests with shared state. A global gtest environment starts the engine's
 * class system once, before any test, and installs a log callback that fills the start-up vector
 * until set-up ends and the per-test vector afterwards. The test classes' hooks and message
 * handlers append text lines to Calls() for tests to compare, and FakeStore counts reads and
 * records link clears instead of loading anything. The class-implementation macros below register
 * each test class, and the PostInitialize functions register their message handlers.
 */
#include "TestSupport.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace TestSupport
{
namespace
{
// Held by every writer and reader of the two log vectors.
std::mutex gLogMutex;
// Set once start-up has finished; lines logged before that go to StartupLog, which ClearLog never
// empties.
bool gStartupDone = false;

// The second argument is ignored; only the message text and its type are kept.
void CaptureLog(const std::string& message, const std::string&, LogType type)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    (gStartupDone ? Log() : StartupLog()).push_back(LogLine {message, (int)type});
}

// A line matches if the text appears anywhere in its message; the lock is held for the whole scan.
bool Contains(const std::vector<LogLine>& lines, const std::string& text)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) { return l.message.find(text) != std::string::npos; });
}

// Starts the object model once for the whole binary, as the engine does at start-up.
class EngineEnvironment : public ::testing::Environment
{
public:
    // The log callback is installed before the classes initialise, so their messages land in
    // StartupLog; gStartupDone is set only after PostInitializeEngineClasses.
    void SetUp() override
    {
        RecordMainThread();
        SetLogCallback(&CaptureLog, true);
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        gStartupDone = true;
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment());
}

std::vector<LogLine>& Log()
{
    // A function-local static exists as soon as the callback first runs, whatever order other
    // files initialise in.
    static std::vector<LogLine> lines;
    return lines;
}

std::vector<LogLine>& StartupLog()
{
    static std::vector<LogLine> lines;
    return lines;
}

// Only the per-test log is cleared.
void ClearLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    Log().clear();
}

bool LogContains(const std::string& text) { return Contains(Log(), text); }
bool StartupLogContains(const std::string& text) { return Contains(StartupLog(), text); }

std::vector<std::string>& Calls()
{
    // Nothing in this file empties it; tests compare and clear it themselves.
    static std::vector<std::string> calls;
    return calls;
}

bool FakeStore::IsObjectAvailable(InstanceID id)
{
    // Linear search of the IDs a test has marked loadable.
    return std::find(loadable.begin(), loadable.end(), id) != loadable.end();
}

void FakeStore::ClearObjectFileLink(InstanceID id, int mode)
{
    clearedLinks.emplace_back(id, mode);
    // Records whether the table still finds the object at the moment its link is cleared, which
    // the deletion-order test checks.
    objectAliveAtClear.push_back(LookupObjectByInstanceID(id) != nullptr);
}
}

using TestSupport::Calls;

// --- TestRecorder

IMPLEMENT_CLASS_FULL(TestRecorder, nullptr, &TestRecorder::PostInitialize, nullptr)

void TestRecorder::PostInitialize()
{
    // The last argument is the payload kind the handler expects.
    REGISTER_MESSAGE(TestRecorder, kOnLayersChanged, LayersChanged, 0);
    REGISTER_MESSAGE(TestRecorder, kOnDidAddComponent, DidAddComponent, CLASS_Component);
}

// Lines take the form "Awake <tag> <mode>", so tests can tell instances apart by their tag.
void TestRecorder::AwakeAfterLoad(int mode) { Calls().push_back("Awake " + tag + " " + std::to_string(mode)); }
void TestRecorder::Deactivate(int mode) { Calls().push_back("Deactivate " + tag + " " + std::to_string(mode)); }
void TestRecorder::WillDestroy() { Calls().push_back("WillDestroy " + tag); }
void TestRecorder::OnMessageInterestChanged(uint32_t mask) { Calls().push_back("Interest " + tag + " " + std::to_string(mask)); }

void TestRecorder::LayersChanged(MessagePayload&)
{
    Calls().push_back("Layers " + tag);
    // The optional action lets a test act from inside message dispatch.
    if (onLayersChanged)
        onLayersChanged(*this);
}

void TestRecorder::DidAddComponent(MessagePayload& payload)
{
    // The cast relies on the message carrying a Component, the kind this handler was registered
    // with.
    Component* added = static_cast<Component*>(payload.GetObject());
    Calls().push_back("DidAdd " + tag + " " + added->GetClassName());
}

// --- Handler inheritance

IMPLEMENT_CLASS_FULL(TestBaseHandler, nullptr, &TestBaseHandler::PostInitialize, nullptr)
void TestBaseHandler::PostInitialize() { REGISTER_MESSAGE_VOID(TestBaseHandler, kOnLayersChanged, BaseLayersChanged); }
void TestBaseHandler::BaseLayersChanged() { Calls().push_back(std::string("BaseHandler ") + GetClassName()); }

// Registers no handler of its own, so it receives only what it inherits from TestBaseHandler.
IMPLEMENT_CLASS(TestInherits)

IMPLEMENT_CLASS_FULL(TestOverrides, nullptr, &TestOverrides::PostInitialize, nullptr)
void TestOverrides::PostInitialize() { REGISTER_MESSAGE_VOID(TestOverrides, kOnLayersChanged, OwnLayersChanged); }
// TestOverrides registers its own handler for the same message.
void TestOverrides::OwnLayersChanged() { Calls().push_back(std::string("OwnHandler ") + GetClassName()); }

// --- Class-wide handler

namespace
{
void ScriptLikeHandler(Object* receiver, int messageID, MessagePayload*)
{
    // Records the name of each message that reaches the class-wide handler.
    Calls().push_back(std::string("Script ") + GetMessageHandler().GetMessageName(messageID));
}

bool ScriptLikeAccepts(Object* receiver, int, MessagePayload*)
{
    // Tests clear accepts to make the class-wide callback decline a message.
    return static_cast<TestScriptLike*>(receiver)->accepts;
}
}

IMPLEMENT_CLASS_FULL(TestScriptLike, nullptr, &TestScriptLike::PostInitialize, nullptr)
void TestScriptLike::PostInitialize() { RegisterAllMessagesCallback(kTestScriptLikeID, &ScriptLikeHandler, &ScriptLikeAccepts); }

// --- Kind mismatch

IMPLEMENT_CLASS_FULL(TestMismatch, nullptr, &TestMismatch::PostInitialize, nullptr)
void TestMismatch::PostInitialize() { REGISTER_MESSAGE(TestMismatch, kOnCollisionEnter, CollisionEnter, kPayloadInt); }
// A "Mismatch called" entry in Calls() would show that the kind check let the call through.
void TestMismatch::CollisionEnter(MessagePayload&) { Calls().push_back("Mismatch called"); }

IMPLEMENT_CLASS(TestPlainObject)

IMPLEMENT_CLASS(TestPersistent)
bool TestPersistent::lastWasPersistentInDestructor = true;
// Records whether the object was still persistent when its destructor ran.
TestPersistent::~TestPersistent() { lastWasPersistentInDestructor = IsPersistent(); }

IMPLEMENT_CLASS_FULL(TestLifeCycle, &TestLifeCycle::InitializeClass, nullptr, &TestLifeCycle::CleanupClass)
int TestLifeCycle::initializeCount = 0;
int TestLifeCycle::cleanupCount = 0;

GameObject* NewGameObject(const char* name)
{
    // Fresh run-time ID on the main thread; the name is set after creation.
    GameObject* go = static_cast<GameObject*>(CreateObjectByClassID(CLASS_GameObject, 0, nullptr, kCreateObjectDefault));
    go->SetName(name);
    return go;
}
