// The object-model classes as scripts use them: each probe does one thing through the managed API
// and reports what it saw.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Tests/Scripts/ScriptTestSupport.h"

namespace
{
class ObjectModelTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        TagManager::RegisterDefaultTagsAndLayers();
        m_Input = CreateObject<InputManager>();
        SetManagerInTable(kInputManager, m_Input);
    }

    void TearDown() override
    {
        SetManagerInTable(kInputManager, nullptr);
        DeleteObject(m_Input);
        ScriptTest::TearDown();
    }

    // A static probe of the ObjectModel class with its arguments; an exception fails the test.
    MonoObject* Call(const char* method, std::vector<void*> args = {})
    {
        MonoMethod* m = mono_class_get_method_from_name(ProbeClass("ObjectModel"), method, (int)args.size());
        EXPECT_NE(m, nullptr) << method;
        if (m == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(m, nullptr, args.empty() ? nullptr : args.data(), &exception);
        if (exception)
        {
            LogManagedException(exception);
            ADD_FAILURE() << method << " threw";
        }
        return result;
    }

    std::string Text(const char* method, std::vector<void*> args = {})
    {
        return MonoStringToStd(reinterpret_cast<MonoString*>(Call(method, args)));
    }

    // A boxed bool is one byte: a wider read takes in what the box's memory held before.
    bool Bool(const char* method, std::vector<void*> args) { return IsManagedTrue(Call(method, args)); }

    InputManager* m_Input = nullptr;
};

struct ProbeCase
{
    const char* probe;
    const char* expected;
};

TEST_F(ObjectModelTest, ProbesSeeWhatTheObjectModelPromises)
{
    const ProbeCase cases[] = {
        // Equal to null, false, ID kept, never equal to another class; dead members raise with no text.
        {"DestroyedObjectEqualsNullAndKeepsItsID",
         "True|False|True|True|False|null|NullReferenceException: |NullReferenceException: "},
        {"InstantiateRefusesNullAndDestroyedSources", "ArgumentException|NullReferenceException: |NullReferenceException: "},
        // The pose form places the clone's root; the plain form keeps the source's pose.
        {"CloneIsNamedAndPlacedByThePoseForm", "Bumper(Clone)|1 2 3|1 0 0|1|Cap|Bumper(Clone)|5 0 0|True"},
        {"NewGameObjectsAreNamedAndHaveATransform", "New Game Object|True|Flipper|True|True|True"},
        {"ToStringNamesTheObjectAndItsType",
         "Ball (QuarnEngine.Transform)|Ball (QuarnEngine.GameObject)|Ball (ScriptProbes.Marker)|null|null"},
        // Table/Flipper, /Flipper only among roots, no prefix match, inactive first names, empty path.
        {"GameObjectFindMatchesWholeNamesOfActiveObjects", "True|True|True|True|True|True"},
        {"TransformFindWalksUpAndFindsInactiveChildren", "True|True|True|True|True|True|False|NullReferenceException: "},
        {"GetChildOutsideTheChildrenRaises",
         "QuarnException: Transform child out of bounds|QuarnException: Transform child out of bounds|Only"},
        // An undefined tag raises even on a dead receiver; a defined one then raises for the receiver.
        {"TagsAreCheckedBeforeTheReceiver",
         "Player|True|False|QuarnException: Tag: NoSuchTag is not defined!|QuarnException: Tag: NoSuchTag is not defined!|Player|"
         "True|1|GameObject[]|QuarnException: Tag: NoSuchTag is not defined!|NullReferenceException: |0"},
        {"LayerOutsideTheRangeIsKept", "4"},
        {"SetActiveRecursivelyChangesChildrenFirst", "OnDisable A1|OnDisable A|OnDisable B|OnDisable Root|False|False"},
        {"SendMessageToAnInactiveObjectCallsNothing", "[]"},
        {"MessageOrder", "Ping Root/Ping A1|Ping A|Ping Root/Ping Root|Ping A|Ping A1|Ping B"},
        // Depth first: D0 holds D5, which holds D10, which holds D15.
        {"BroadcastOfAnArrayReachesAWideHierarchy",
         "R:0.5,1.25|C0:0.5,1.25|D0:0.5,1.25|D5:0.5,1.25|D10:0.5,1.25|D15:0.5,1.25"
         "|C1:0.5,1.25|C2:0.5,1.25|C3:0.5,1.25|C4:0.5,1.25|C5:0.5,1.25|C6:0.5,1.25"
         "|C7:0.5,1.25|C8:0.5,1.25|C9:0.5,1.25|C10:0.5,1.25|C11:0.5,1.25|C12:0.5,1.25"
         "|C13:0.5,1.25|C14:0.5,1.25|C15:0.5,1.25|C16:0.5,1.25|C17:0.5,1.25|C18:0.5,1.25"
         "|C19:0.5,1.25"},
        // Inactive objects give no components of their own but are descended into (A1 itself is active).
        {"ComponentSearchesInChildren", "True|1|2|Marker[]|3|1|True|True"},
        {"ChildEnumeratorSkipsTheChildMovedIntoADetachedPlace", "A,C|B,C"},
        // Own position: unchanged; straight up: +z turned onto up; a dead target: nothing.
        {"LookAtOwnPositionAndAlongUp", "0 45 0|0 1 0|0 0 1|none 0 0 1"},
        {"AccessorsOfAPlainObject", "True|True|True|True|True|True|True|False"},
        // A derived script comes first for its base class; after it goes, the base script answers.
        {"GenericLookupsAnswerLikeTheTypeLookup",
         "True|SubMarker|True|True|True|True|True|True|True|Marker|Marker|"
         "NullReferenceException: |NullReferenceException: |NullReferenceException: "},
        {"TrackedReferencesCompareByPointer", "True|True|True|True|0"},
    };
    for (const ProbeCase& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Text(c.probe), c.expected) << c.probe;
    }
}

// Turning by degrees goes through the quaternion members, whose natives come with the value types.
TEST_F(ObjectModelTest, RotateTurnsInSelfAndWorldAndAroundAPoint)
{
    bool quaternionNatives = false;
    for (const InternalCallEntry& e : CollectAllInternalCalls())
        quaternionNatives |= InternalCallName(e) == "QuarnEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad";
    if (!quaternionNatives)
        GTEST_SKIP() << "the quaternion natives are not in this build";
    // Tipped forward so that it looks down: Self turns about its own up (world +z) and the view
    // swings to +x; World turns about world up, which leaves a downward view where it is.
    EXPECT_EQ(Text("RotateInSelfAndWorld"), "1 0 0|0 -1 0|1 0 0|0 0 -1 1 0 0|2 0 0 2 0 2");
}

TEST_F(ObjectModelTest, AccessorsOfAComponentWithoutGameObjectRaise)
{
    Transform* loose = CreateObject<Transform>();
    MonoObject* wrapper = GetOrCreateManagedWrapper(loose);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Text("AccessorsOfALooseComponent", {wrapper}),
              "True|QuarnException: The component is not attached to any game object!|"
              "QuarnException: The component is not attached to any game object!|"
              "QuarnException: The component is not attached to any game object!|NullReferenceException");
    DeleteObject(loose);
}

// Liveness comes from the engine, not from the pointer the wrapper caches: a wrapper whose pointer
// was cleared still names its object by instance ID (as a persistent object that can be loaded again).
TEST_F(ObjectModelTest, ComparisonsAskTheEngineWhetherTheObjectLives)
{
    GameObject& go = CreateGameObjectWithComponents("Kept", std::vector<std::string>{"Transform"});
    m_Objects.push_back(&go);
    MonoObject* wrapper = GetOrCreateManagedWrapper(&go);
    MonoObject* other = GetOrCreateManagedWrapper(go.QueryComponent<Transform>());
    GetManagedObjectLink(wrapper)->cachedPtr = nullptr;
    EXPECT_TRUE(Bool("Exists", {wrapper}));
    EXPECT_TRUE(Bool("SameObject", {wrapper, wrapper}));
    EXPECT_FALSE(Bool("SameObject", {wrapper, other}));
    EXPECT_FALSE(Bool("SameObject", {wrapper, nullptr}));
    GetManagedObjectLink(wrapper)->cachedPtr = &go;
}

// Scene objects keep their wrappers strongly, so the hot accessors answer from the cached pointer;
// assets stay weak for the unused-asset check, and destruction still unlinks the wrapper.
TEST_F(ObjectModelTest, SceneObjectsHoldTheirWrappersAndAssetsDoNot)
{
    GameObject& go = CreateGameObjectWithComponents("Held", std::vector<std::string>{"Transform"});
    Transform* transform = go.QueryComponent<Transform>();
    MonoObject* wrapper = GetOrCreateManagedWrapper(transform);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(transform->GetStronglyHeldScriptingObject(), wrapper);
    MonoObject* goWrapper = GetOrCreateManagedWrapper(&go);
    EXPECT_EQ(go.GetStronglyHeldScriptingObject(), goWrapper);

    // The unused-asset check weakens every wrapper for its collection; the next access takes it back.
    ASSERT_TRUE(transform->MakeScriptingObjectWeak());
    EXPECT_EQ(transform->GetStronglyHeldScriptingObject(), nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapper(transform), wrapper);
    EXPECT_EQ(transform->GetStronglyHeldScriptingObject(), wrapper);

    Transform* asset = CreateObject<Transform>();
    SetPersistentFlag(asset, true);
    MonoObject* assetWrapper = GetOrCreateManagedWrapper(asset);
    ASSERT_NE(assetWrapper, nullptr);
    EXPECT_EQ(asset->GetStronglyHeldScriptingObject(), nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapper(asset), assetWrapper);
    SetPersistentFlag(asset, false);
    DeleteObject(asset);
    EXPECT_EQ(GetManagedObjectLink(assetWrapper)->cachedPtr, nullptr);

    DestroyObjectImmediately(&go);
    EXPECT_EQ(GetManagedObjectLink(wrapper)->cachedPtr, nullptr);
    EXPECT_FALSE(Bool("Exists", {wrapper}));
}

// A script's bool comes back boxed in one byte, and a box's other bytes keep whatever lay there
// before: a false answer made where boxed floats were collected still reads false.
TEST_F(ObjectModelTest, AFalseAnswerReadsFalseWhereBoxedFloatsWere)
{
    for (int round = 0; round < 4; ++round)
    {
        int count = 4096;
        Call("DropBoxedFloats", {&count});
        mono_gc_collect(mono_gc_max_generation());
        for (int i = 0; i < 64; ++i)
            ASSERT_FALSE(Bool("Exists", {nullptr})) << "round " << round << ", answer " << i;
    }
}

TEST_F(ObjectModelTest, LayerOutsideTheRangeIsLogged)
{
    LogCapture log;
    EXPECT_EQ(Text("LayerOutsideTheRangeIsKept"), "4");
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
}

// The walk gathers its targets first: a script that destroys or moves away part of the hierarchy
// leaves no freed transform under the walk, and what is gone is not called.
TEST_F(ObjectModelTest, MessagesSurviveScriptsThatChangeTheHierarchyOnTheWay)
{
    mono_bool destroy = false, reparent = true;
    EXPECT_EQ(Text("BroadcastSurvivesChangesDuringTheWalk", {&destroy}), "Ping Root|OnDisable A|OnDisable A1|Ping B");
    EXPECT_EQ(Text("BroadcastSurvivesChangesDuringTheWalk", {&reparent}), "Ping Root|Ping A|Ping A1|Ping B");
    EXPECT_EQ(Text("UpwardsSurvivesAFatherDestroyedOnTheWay"), "Ping Leaf|Ping Middle|OnDisable Root|True|True");
    // The receivers present at the send are called while they exist, however the list shifts.
    // An object destroyed from its own receiver leaves play at once (its other receivers are not
    // called) and is deleted after the call, so the script still sees it right after the send.
    mono_bool wholeObject = false, onlyItself = true;
    EXPECT_EQ(Text("SendSurvivesItsFirstReceiverDestroyingThings", {&wholeObject}),
              "Ping Self|OnDisable Self|OnDisable Self|False");
    EXPECT_EQ(Text("SendSurvivesItsFirstReceiverDestroyingThings", {&onlyItself}), "Ping Self|Ping Self|Ping Self|False");
}

TEST_F(ObjectModelTest, DestroyWithoutDelayStopsBehavioursAtOnceAndTheObjectGoesInTheNextPass)
{
    Call("BuildHierarchy");
    MonoClass* probes = ProbeClass("ObjectModel");
    MonoObject* root = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probes), mono_class_get_field_from_name(probes, "Roots"), &root);
    ASSERT_NE(root, nullptr);
    GameObject* rootObject = ObjectFromScriptingWrapper<GameObject>(root);
    ASSERT_NE(rootObject, nullptr);
    Transform& rootTransform = *rootObject->QueryComponent<Transform>();
    MonoObject* a = GetOrCreateManagedWrapper(rootTransform.GetChild(0).GetGameObjectPtr());
    MonoObject* a1 = GetOrCreateManagedWrapper(rootTransform.GetChild(0).GetChild(0).GetGameObjectPtr());

    Call("DestroyNoDelay", {root});
    EXPECT_TRUE(Bool("IsAlive", {root}));
    EXPECT_FALSE(Bool("IsBehaviourEnabled", {root}));
    EXPECT_FALSE(Bool("IsBehaviourEnabled", {a}));   // a direct child
    EXPECT_TRUE(Bool("IsBehaviourEnabled", {a1}));   // below that, it runs until the destruction
    RunFrame();
    EXPECT_FALSE(Bool("IsAlive", {root}));
    EXPECT_FALSE(Bool("IsAlive", {a1}));
}

TEST_F(ObjectModelTest, InputRefusesBadKeysAndTouchesAndReadsTheManager)
{
    EXPECT_EQ(Text("InputRefusesBadKeysAndTouches"),
              "False|QuarnException: Invalid KeyCode enum.|QuarnException: Invalid KeyCode enum.|"
              "QuarnException: Input Key named: no such key is unknown|False|False|"
              "QuarnException: Index out of bounds.|QuarnException: Index out of bounds.|0");
    m_Input->SetKeyState(kKeySpace, true);
    m_Input->SetKeyState(kKeyMouse0, true);
    m_Input->SetMousePosition(12.0f, 34.0f);
    EXPECT_EQ(Text("InputReadsTheManager"), "True True False True True True True 12 34 0");
    m_Input->InputEndFrame();
    m_Input->SetKeyState(kKeySpace, false);
    EXPECT_EQ(Text("InputReadsTheManager"), "False False True False False False True 12 34 0");
}
} // namespace
