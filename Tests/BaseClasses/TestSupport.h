#pragma once
// Shared fixtures of the object-model tests: log capture, a fake persistent store and script host,
// and small component classes registered under spare class IDs (190 and up).
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Tests/Support/GameObjects.h"

namespace TestSupport
{
struct LogLine
{
    std::string message;
    int type;
};
// Lines logged since the last ClearLog (start-up lines stay in StartupLog).
std::vector<LogLine>& Log();
std::vector<LogLine>& StartupLog();
void ClearLog();
bool LogContains(const std::string& text);
bool StartupLogContains(const std::string& text);

// Every hook call, in order, as text ("Awake 191 8", "Deactivate 191 0", "Msg 191 OnLayersChanged" ...).
std::vector<std::string>& Calls();

class FakeStore : public PersistentStoreInterface
{
public:
    std::vector<InstanceID> loadable;   // IDs ReadObject would load (it never really does)
    int readCalls = 0;
    std::vector<std::pair<InstanceID, int>> clearedLinks;
    // Recorded at ClearObjectFileLink: whether the object was still in the table (its destructor not run yet).
    std::vector<bool> objectAliveAtClear;

    bool IsObjectAvailable(InstanceID id) override;
    Object* ReadObject(InstanceID id) override { ++readCalls; return nullptr; }
    Object* ReadObjectOnLoadingThread(InstanceID id) override { ++readCalls; return nullptr; }
    void ClearObjectFileLink(InstanceID id, int mode) override;
    InstanceID FileAndPathIDToInstanceID(int, int) override { return 0; }
    void InstanceIDToFileAndPathID(InstanceID, int* f, int* p) override { *f = 0; *p = 0; }
};

// A store installed for the lifetime of the guard.
struct StoreGuard
{
    FakeStore store;
    StoreGuard() { SetPersistentStore(&store); }
    ~StoreGuard() { SetPersistentStore(nullptr); }
};
}

// --- Test classes.
enum : ClassID
{
    kTestRecorderID = 190,
    kTestBaseHandlerID = 191,
    kTestInheritsID = 192,
    kTestOverridesID = 193,
    kTestScriptLikeID = 194,
    kTestMismatchID = 195,
    kTestPlainObjectID = 196,
    kTestPersistentID = 197,
    kTestLifeCycleID = 198,
};

// Records its hooks; handles "OnLayersChanged" and "OnDidAddComponent"; an optional action runs inside its handler.
class TestRecorder : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestRecorder, Component, kTestRecorderID)
public:
    TestRecorder(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~TestRecorder() override {}
    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void WillDestroy() override;
    uint32_t GetMessageInterestMask() const override { return interestMask; }
    void OnMessageInterestChanged(uint32_t mask) override;
    void LayersChanged(MessagePayload& payload);
    void DidAddComponent(MessagePayload& payload);
    static void PostInitialize();

    std::string tag;
    uint32_t interestMask = 0;
    void (*onLayersChanged)(TestRecorder& self) = nullptr;
};

class TestBaseHandler : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestBaseHandler, Component, kTestBaseHandlerID)
public:
    TestBaseHandler(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~TestBaseHandler() override {}
    void BaseLayersChanged();
    static void PostInitialize();
};

class TestInherits : public TestBaseHandler
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestInherits, TestBaseHandler, kTestInheritsID)
public:
    TestInherits(BaseAllocator* a, ObjectCreationMode m) : TestBaseHandler(a, m) {}
    ~TestInherits() override {}
};

class TestOverrides : public TestBaseHandler
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestOverrides, TestBaseHandler, kTestOverridesID)
public:
    TestOverrides(BaseAllocator* a, ObjectCreationMode m) : TestBaseHandler(a, m) {}
    ~TestOverrides() override {}
    void OwnLayersChanged();
    static void PostInitialize();
};

// Receives every script message through a class-wide handler, like the script component.
class TestScriptLike : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestScriptLike, Component, kTestScriptLikeID)
public:
    TestScriptLike(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~TestScriptLike() override {}
    static void PostInitialize();
    bool accepts = true;
};

// Registers a handler whose expected kind differs from the message's: never called.
class TestMismatch : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestMismatch, Component, kTestMismatchID)
public:
    TestMismatch(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~TestMismatch() override {}
    void CollisionEnter(MessagePayload& payload);
    static void PostInitialize();
};

// An engine object that is no component.
class TestPlainObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestPlainObject, EditorExtension, kTestPlainObjectID)
public:
    TestPlainObject(BaseAllocator* a, ObjectCreationMode m) : EditorExtension(a, m) {}
    ~TestPlainObject() override {}
};

// Records, in its destructor, whether it was still persistent and still in the table.
class TestPersistent : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestPersistent, EditorExtension, kTestPersistentID)
public:
    TestPersistent(BaseAllocator* a, ObjectCreationMode m) : EditorExtension(a, m) {}
    ~TestPersistent() override;
    static bool lastWasPersistentInDestructor;
};

// Counts its class initialisations and clean-ups.
class TestLifeCycle : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(TestLifeCycle, EditorExtension, kTestLifeCycleID)
public:
    TestLifeCycle(BaseAllocator* a, ObjectCreationMode m) : EditorExtension(a, m) {}
    ~TestLifeCycle() override {}
    static void InitializeClass() { ++initializeCount; }
    static void CleanupClass() { ++cleanupCount; }
    static int initializeCount;
    static int cleanupCount;
};

// Creation helpers for tests (main thread, new run-time IDs).
GameObject* NewGameObject(const char* name = "Test");
template<class T>
T* NewComponent()
{
    return static_cast<T*>(CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}
using TestSupport::DestroyGameObjectAndComponents;
