// Object operations scripts reach through the object-model calls.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Tests/Scripts/ScriptTestSupport.h"

namespace
{
// The name selects a static method of the probe class TypeOf, which is invoked with no arguments.
// The lookups below take the returned object as the type to match.
MonoObject* TypeOf(const char* name) { return CallProbeStatic("TypeOf", name); }

// Reads the element class from the array's runtime class, so a test can tell whether the array was
// made as Component[] or as MonoBehaviour[].
std::string ElementClassName(MonoArray* array)
{
    return mono_class_get_name(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(array))));
}

TEST_F(ScriptTest, ComponentsAreFoundByScriptBaseTypeAndByName)
{
    // BaseUpdater gets a script of its own although no component uses it directly. Both lookups
    // must still return the DerivedUpdater component through its base class.
    CreateMonoScriptForClass(ProbeClass("BaseUpdater"));
    MonoBehaviour* order = MakeBehaviour("OrderProbe");
    GameObject& go = order->GetGameObject();
    MonoBehaviour* derived = AddScript(go, "DerivedUpdater");

    EXPECT_EQ(GetComponentByType(go, TypeOf("BaseUpdater")), derived->GetInstance());
    EXPECT_EQ(GetComponentByName(go, CreateMonoString("BaseUpdater")), derived->GetInstance());
    // An unknown name yields null rather than an error.
    EXPECT_EQ(GetComponentByName(go, CreateMonoString("NoSuchScript")), nullptr);

    // The typed flag chooses the element class of the returned array. False gives Component and
    // true gives MonoBehaviour. Either way, both scripts come back in the order they were added.
    struct Case { bool typed; const char* elementClass; };
    const Case cases[] = {{false, "Component"}, {true, "MonoBehaviour"}};
    for (const Case& c : cases)
    {
        MonoArray* all = GetComponentsByType(go, TypeOf("MonoBehaviourType"), c.typed);
        ASSERT_NE(all, nullptr);
        ASSERT_EQ(mono_array_length(all), 2u);
        EXPECT_EQ(mono_array_get(all, MonoObject*, 0), order->GetInstance());
        EXPECT_EQ(mono_array_get(all, MonoObject*, 1), derived->GetInstance());
        EXPECT_EQ(ElementClassName(all), c.elementClass);
    }
}

TEST_F(ScriptTest, DestroyedObjectComparesEqualToNull)
{
    MonoBehaviour* behaviour = MakeBehaviour("NoEnableProbe");
    MonoObject* instance = behaviour->GetInstance();
    EXPECT_TRUE(CompareBaseObjects(instance, instance));
    EXPECT_FALSE(CompareBaseObjects(instance, nullptr));
    EXPECT_TRUE(CompareBaseObjects(nullptr, nullptr));
    // After destruction the managed wrapper still exists, yet it compares equal to null, just as
    // two nulls do.
    DestroyNow(&behaviour->GetGameObject());
    EXPECT_TRUE(CompareBaseObjects(instance, nullptr));
}

TEST_F(ScriptTest, AddingScriptByTypeCreatesItsScriptAndWakesIt)
{
    GameObject& go = CreateGameObjectWithComponents("Holder", std::vector<std::string>{"Transform"});
    // Registering the object makes TearDown destroy it.
    m_Objects.push_back(&go);
    // Clears any earlier trace, so the next check sees only what adding the script traces.
    TakeTrace();
    MonoObject* instance = AddComponentWithTypeFromScript(go, TypeOf("NoEnableProbe"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(mono_object_get_class(instance), ProbeClass("NoEnableProbe"));
    // Awake runs inside the add call. Start and Update wait for the next frame, which is frame 1
    // because SetUp resets the count.
    EXPECT_EQ(TakeTrace(), "Awake");
    RunFrame();
    EXPECT_EQ(m_Events, (Events{"1.Start:Start", "1.Update:Update"}));
}

// Destroying with no delay stops the object and its direct children at once; the rest goes when
// the destruction runs.
TEST_F(ScriptTest, DestroyWithoutDelayDisablesObjectAndDirectChildrenAtOnce)
{
    // This builds a chain: Level1 is parented under Level0 and Level2 under Level1, and each level
    // carries an OrderProbe. None of them is put in m_Objects, because the test destroys them
    // itself.
    GameObject* level[3];
    for (int i = 0; i < 3; i++)
    {
        level[i] = &CreateGameObjectWithComponents(Format("Level%d", i), std::vector<std::string>{"Transform"});
        ASSERT_NE(AddComponentWithTypeFromScript(*level[i], TypeOf("OrderProbe")), nullptr);
        if (i > 0)
            level[i]->QueryComponent<Transform>()->SetParent(level[i - 1]->QueryComponent<Transform>());
    }
    TakeTrace();
    // The ID is kept because the pointer cannot be used once the object is destroyed.
    const InstanceID grandchild = level[2]->GetInstanceID();
    DestroyObjectFromScripting(level[0]->GetInstanceID(), 0.0f);
    EXPECT_EQ(TakeTrace(), "OnDisable|OnDisable");
    RunFrame();
    // The grandchild runs on until the destruction, which comes after the first fixed step; then
    // it is disabled and all three are destroyed (in the order the hierarchy is torn down).
    ASSERT_EQ(m_Events.size(), 2u);
    EXPECT_EQ(m_Events[0], "1.Start:Start");
    // rfind with start 0 is a prefix test. The second event must begin with frame 1's fixed pass.
    EXPECT_EQ(m_Events[1].rfind("1.Fixed:FixedUpdate|", 0), 0u) << m_Events[1];
    // Counts every occurrence of what in the second event. For example,
    // "OnDisable|OnDestroy|OnDestroy|OnDestroy" gives 1 for OnDisable and 3 for OnDestroy.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t pos = m_Events[1].find(what); pos != std::string::npos; pos = m_Events[1].find(what, pos + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("OnDisable"), 1u);
    EXPECT_EQ(count("OnDestroy"), 3u);
    EXPECT_EQ(LookupObjectByInstanceID(grandchild), nullptr);
}

TEST_F(ScriptTest, ScriptableObjectMadeWithNewWarnsAndStillWorks)
{
    // The capture opens before the call, so the warning logged during creation is kept.
    LogCapture log;
    MonoObject* made = CallProbeStatic("ScriptableProbe", "MakeWithNew");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(log.Contains("ScriptProbes.ScriptableProbe must be instantiated using the ScriptableObject.CreateInstance method instead of new ScriptableProbe."));
    Object* native = ObjectFromScriptingWrapper(made);
    ASSERT_NE(native, nullptr);
    // Even an object created with new is backed by a native object with the MonoBehaviour class
    // ID.
    EXPECT_EQ(native->GetClassID(), CLASS_MonoBehaviour);
    EXPECT_EQ(TakeTrace(), "SO OnEnable 7|SO Awake");
    // The object is not in m_Objects, so it has to be deleted here.
    DeleteObject(native);
}
} // namespace
