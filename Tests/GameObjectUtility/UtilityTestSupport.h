#pragma once
// Fixtures of the game-object utility tests: engine start with stand-in records for component classes
// this build does not have yet, a probe component that records its hooks, log capture and a fake
// script host with hand-made script classes.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"

namespace UtilityTest
{
// Every message logged since the fixture's SetUp; the capture runs for the whole process so that
// start-up messages do not reach the console either.
std::vector<TestSupport::LogCapture::Entry> Log();
bool LogContains(const std::string& text);
int CountLog(const std::string& text);

// Hook calls in order: "WillDestroy <name>", "Deactivate <name> <mode>", "Deleted <name>", "Message <name>".
std::vector<std::string>& Events();

extern MessageIdentifier kUtilityTestMessage;
}

// Records its hooks under its game object's name (taken when attached, kept after removal).
class UtilityProbe : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(UtilityProbe, Component, 199)
public:
    UtilityProbe(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~UtilityProbe() override;
    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void WillDestroy() override;
    void OnMessage();
    static void PostInitialize();

    std::string label;
    std::function<void()> onDeactivate;
    std::function<void()> onWillDestroy;
    std::function<void()> onMessage;
};

// A script asset stand-in: only its identity and name matter to the utility.
class UtilityScriptAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS_WITH_ID(UtilityScriptAsset, NamedObject, 198)
public:
    UtilityScriptAsset(BaseAllocator* a, ObjectCreationMode m) : NamedObject(a, m) {}
    ~UtilityScriptAsset() override {}
};

// A managed class as the fake script host sees it.
struct FakeClass
{
    std::string nameSpace;
    std::string name;
    FakeClass* parent = nullptr;
    ClassID engineClass = -1;                 // for classes standing for engine classes
    std::vector<FakeClass*> required;
    ScriptDescription description;            // state and flags of its script
    UtilityScriptAsset* script = nullptr;     // null: no script asset can be found for it
};

class FakeScriptHost : public GameObjectUtilityScriptHost
{
public:
    FakeScriptHost();
    ~FakeScriptHost() override;

    // A script class with its own script asset named like the class.
    FakeClass* AddScriptClass(const std::string& name, const std::string& nameSpace = "");
    FakeClass* EngineClass(ClassID classID);

    ScriptDescription DescribeScript(Object* script) override;
    ScriptClass GetBehaviourScriptClass(Component* behaviour) override;
    Object* GetBehaviourScript(Component* behaviour) override;
    std::vector<RequiredScriptType> GetRequiredTypes(ScriptClass scriptClass) override;
    bool IsComponentOfManagedClass(Component* component, ScriptClass managedClass) override;
    Object* FindScriptByClass(ScriptClass scriptClass) override;
    Object* FindScriptByClassName(const std::string& name) override;
    std::string GetScriptClassName(ScriptClass scriptClass) override;
    std::string GetScriptFullClassName(Component* behaviour) override;
    void SetScript(Component* behaviour, Object* script) override;
    bool IsBehaviourBeingDestroyed(Component* behaviour) override;
    bool IsScriptCallRunningOn(Object*) override { return false; }

    std::vector<Component*> beingDestroyed;

private:
    FakeClass* ClassOfScript(Object* script);
    std::vector<FakeClass*> m_Classes;
    std::map<InstanceID, InstanceID> m_ScriptOf;   // behaviour -> script asset
};

class UtilityFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object, tracked for clean-up.
    GameObject& NewObject(const std::string& name, GameObject* parent = nullptr);
    // The class IDs of the components, in list order.
    static std::vector<ClassID> ClassesOf(GameObject& go);
    static bool Alive(InstanceID id) { return LookupObjectByInstanceID(id) != nullptr; }

    std::vector<InstanceID> m_Created;
};
