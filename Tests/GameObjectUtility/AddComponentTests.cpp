/*
 * Tests that adding components puts each required class before the requested one, returns refusals
 * through the caller's error string with exact wording, and logs failures that come from
 * requirements rather than from the requested class. The tests cover the requirement table rows,
 * adding by class ID and by name, and script components whose usability and declared requirements
 * come from a FakeScriptHost. Each case builds a fresh object with UtilityFixture's NewObject. It
 * then reads the component classes in order through ClassesOf and the captured messages through
 * Log().
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/GameObjectUtility/UtilityTestSupport.h"

using namespace UtilityTest;

namespace
{
// Turns a braced list into a ClassID vector, so an empty list `Ids({})` or a single ID compares
// directly with the vectors returned by GetRequiredComponents and ClassesOf.
std::vector<ClassID> Ids(std::initializer_list<ClassID> ids)
{
    return std::vector<ClassID>(ids);
}
}

// Each row is a class's own direct requirements. HingeJoint lists only Rigidbody, and the
// Transform arrives through Rigidbody's row. BoxCollider carries the same row as its base
// Collider. The multiple flag holds for the exact class only: HingeJoint allows multiples while
// its base Joint does not.
TEST(RequirementTable, RowsCoverDerivedClassesAndMultipleIsExactClass)
{
    struct Case
    {
        ClassID classID;
        std::vector<ClassID> required;
        bool multiple;
    };
    const Case cases[] = {
        {CLASS_BoxCollider, Ids({CLASS_Transform}), false},
        {CLASS_Collider, Ids({CLASS_Transform}), false},
        // Joint requires the rigid body; the transform comes through the rigid body's own row.
        {CLASS_HingeJoint, Ids({CLASS_Rigidbody}), true},
        {CLASS_Joint, Ids({CLASS_Rigidbody}), false},
        {CLASS_Rigidbody, Ids({CLASS_Transform}), false},
        {CLASS_AudioListener, Ids({CLASS_Transform}), false},
        {CLASS_AudioSource, Ids({CLASS_Transform}), true},
        {CLASS_AudioLowPassFilter, Ids({CLASS_AudioBehaviour}), false},
        {CLASS_GUILayer, Ids({CLASS_Camera}), false},
        {CLASS_ConstantForce, Ids({CLASS_Rigidbody}), false},
        {CLASS_MonoBehaviour, Ids({}), true},
        {CLASS_Transform, Ids({}), false},
        {CLASS_GameObject, Ids({}), false},
    };
    for (const Case& c : cases)
    {
        // Streaming the class name onto each expectation identifies which row failed inside the
        // loop.
        EXPECT_EQ(c.required, GetRequiredComponents(c.classID)) << GetClassName(c.classID);
        EXPECT_EQ(c.multiple, IsMultipleComponentAllowed(c.classID)) << GetClassName(c.classID);
    }
}

class AddComponentTest : public UtilityFixture
{
};

// Resulting orders show requirements resolved before the requested component and chained through
// their own requirements. For example, adding HingeJoint to an empty object yields Transform,
// Rigidbody, HingeJoint. Duplicates are refused only for the same class: a SphereCollider beside a
// BoxCollider is accepted.
TEST_F(AddComponentTest, AddsRequiredComponentsFirstOrRefusesWithExactText)
{
    struct Case
    {
        const char* title;
        std::vector<ClassID> existing;
        ClassID add;
        const char* refusal;               // null: accepted
        std::vector<ClassID> resulting;
    };
    // In the abstract case the Transform that Collider requires stays on the object although
    // Collider itself is refused. The "no component" case shows that NewObject alone adds no
    // Transform. In the last case, the filter's abstract AudioBehaviour requirement is met by the
    // existing AudioSource, so nothing more is added.
    const Case cases[] = {
        {"collider brings a transform", {}, CLASS_BoxCollider, nullptr, Ids({CLASS_Transform, CLASS_BoxCollider})},
        {"hinge joint brings rigid body and transform", {}, CLASS_HingeJoint, nullptr,
         Ids({CLASS_Transform, CLASS_Rigidbody, CLASS_HingeJoint})},
        {"second hinge joint accepted", Ids({CLASS_HingeJoint}), CLASS_HingeJoint, nullptr,
         Ids({CLASS_Transform, CLASS_Rigidbody, CLASS_HingeJoint, CLASS_HingeJoint})},
        {"second rigid body refused", Ids({CLASS_Rigidbody}), CLASS_Rigidbody,
         "Can't add component 'Rigidbody' to Subject because such a component is already added to the game object!",
         Ids({CLASS_Transform, CLASS_Rigidbody})},
        {"second audio listener refused", Ids({CLASS_AudioListener}), CLASS_AudioListener,
         "Can't add component 'AudioListener' to Subject because such a component is already added to the game object!",
         Ids({CLASS_Transform, CLASS_AudioListener})},
        {"second audio source accepted", Ids({CLASS_AudioSource}), CLASS_AudioSource, nullptr,
         Ids({CLASS_Transform, CLASS_AudioSource, CLASS_AudioSource})},
        {"a sibling collider class is no duplicate", Ids({CLASS_BoxCollider}), CLASS_SphereCollider, nullptr,
         Ids({CLASS_Transform, CLASS_BoxCollider, CLASS_SphereCollider})},
        {"abstract class", {}, CLASS_Collider,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead.",
         Ids({CLASS_Transform})},
        {"no component", {}, CLASS_GameObject, "Can't add component because 'GameObject' is not derived from Component.", Ids({})},
        {"filter with an audio source present", Ids({CLASS_AudioSource}), CLASS_AudioLowPassFilter, nullptr,
         Ids({CLASS_Transform, CLASS_AudioSource, CLASS_AudioLowPassFilter})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A fresh object per case named "Subject", which is the name quoted in the duplicate
        // refusal texts.
        GameObject& go = NewObject("Subject");
        for (ClassID id : c.existing)
            ASSERT_NE(nullptr, AddComponent(go, id));
        std::string error;
        Component* added = AddComponent(go, c.add, nullptr, &error);
        if (c.refusal)
        {
            EXPECT_EQ(nullptr, added);
            EXPECT_EQ(c.refusal, error);
        }
        else
        {
            ASSERT_NE(nullptr, added);
            EXPECT_EQ(c.add, added->GetClassID());
            EXPECT_EQ(&go, added->GetGameObjectPtr());
            // On success the caller's error string must stay empty.
            EXPECT_EQ("", error);
        }
        // Checked for refusals as well, so each refused case also pins down what remains on the
        // object.
        EXPECT_EQ(c.resulting, ClassesOf(go));
    }
    // Refusals go to the caller's text only; nothing was logged.
    EXPECT_TRUE(Log().empty());
}

// With no AudioSource or AudioListener present, the filter's abstract requirement cannot be
// satisfied. The failure is logged once as an error naming the concrete choices and the object's
// name, the call returns null, and the object keeps no components.
TEST_F(AddComponentTest, AbstractRequiredClassLogsItsConcreteChoicesAndKeepsEarlierAdditions)
{
    GameObject& go = NewObject("Speaker");
    std::string error;
    EXPECT_EQ(nullptr, AddComponent(go, CLASS_AudioLowPassFilter, nullptr, &error));
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ("Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Speaker' first.",
              Log()[0].message);
    EXPECT_EQ(LogType_Error, Log()[0].type);
    EXPECT_EQ(Ids({}), ClassesOf(go));
}

// The probe's label equals its game object's name, it resolves by instance ID, and it sits at
// index 0 because the probe brings no required components ahead of it.
TEST_F(AddComponentTest, AddedComponentIsResetAttachedAndAwakened)
{
    GameObject& go = NewObject("Probe");
    Component* c = AddComponent(go, UtilityProbe::GetClassIDStatic());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("Probe", static_cast<UtilityProbe*>(c)->label);
    EXPECT_EQ(c, LookupObjectByInstanceID(c->GetInstanceID()));
    EXPECT_EQ(0, go.FindComponentIndex(c));
}

// The "QuarnEngine." prefix is dropped before lookup. Both "Wheelbarrow" and
// "QuarnEngine.Wheelbarrow" report the bare name 'Wheelbarrow' as missing.
TEST_F(AddComponentTest, ByNameDropsTheEnginePrefixAndNamesWhatIsMissing)
{
    GameObject& go = NewObject("Named");
    std::string error;
    Component* body = AddComponentByName(go, "QuarnEngine.Rigidbody", &error);
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(CLASS_Rigidbody, body->GetClassID());
    EXPECT_EQ(Ids({CLASS_Transform, CLASS_Rigidbody}), ClassesOf(go));

    struct Case
    {
        const char* name;
        const char* refusal;
    };
    const Case cases[] = {
        {"Wheelbarrow", "Can't add component because class 'Wheelbarrow' doesn't exist!"},
        {"QuarnEngine.Wheelbarrow", "Can't add component because class 'Wheelbarrow' doesn't exist!"},
        {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        // Cleared per case because the whole error string is compared.
        error.clear();
        EXPECT_EQ(nullptr, AddComponentByName(go, c.name, &error)) << c.name;
        EXPECT_EQ(c.refusal, error) << c.name;
    }
}

// Names that cannot be added are skipped and each is logged, while the rest are added. Here the
// unknown class and the second BoxCollider each produce one message, leaving Transform and one
// BoxCollider.
TEST_F(AddComponentTest, CreatedGameObjectIsActiveAndLogsEachRefusedName)
{
    // The trailing nullptr ends the variadic list of component names.
    GameObject& go = CreateGameObjectWithComponents("Crate", "Transform", "Wheelbarrow", "BoxCollider", "BoxCollider", nullptr);
    m_Created.push_back(go.GetInstanceID());
    EXPECT_STREQ("Crate", go.GetName());
    EXPECT_TRUE(go.IsActive());
    EXPECT_EQ(Ids({CLASS_Transform, CLASS_BoxCollider}), ClassesOf(go));
    ASSERT_EQ(2u, Log().size());
    EXPECT_EQ("Can't add component because class 'Wheelbarrow' doesn't exist!", Log()[0].message);
    EXPECT_EQ("Can't add component 'BoxCollider' to Crate because such a component is already added to the game object!", Log()[1].message);
    EXPECT_EQ(LogType_Error, Log()[1].type);
}

// --- Scripts

class ScriptComponentTest : public UtilityFixture
{
protected:
    FakeScriptHost host;
};

// One script class is mutated per case and the add retried, so each row isolates one description
// field combination and its refusal text. With state 5, the interface flag decides between the
// interface and abstract messages. With state 0, a missing script class or the generic flag
// decides between the two quoted-name messages.
TEST_F(ScriptComponentTest, UnusableScriptsAreRefusedWithTheirReason)
{
    struct Case
    {
        int state;
        bool editor;
        bool interface;
        bool generic;
        bool hasClass;
        const char* refusal;
    };
    const Case cases[] = {
        {4, false, false, false, true, "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the script!"},
        {3, true, false, false, true, "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside the 'Editor' folder."},
        {-1, false, false, false, true, "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and try again."},
        {5, false, true, false, true, "Can't add script behaviour Mover. The script can't be an interface!"},
        {5, false, false, false, true, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {3, false, false, false, true, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {0, false, false, false, false, "Can't add script behaviour 'Mover'. The script needs to derive from MonoBehaviour!"},
        {0, false, false, true, true, "Can't add script behaviour 'Mover'. Generic MonoBehaviours are not supported."},
    };
    // Every case is refused, so the single reused object must still have no components at the end.
    FakeClass* mover = host.AddScriptClass("Mover");
    GameObject& go = NewObject("Scripted");
    for (const Case& c : cases)
    {
        mover->description.state = c.state;
        mover->description.isEditorScript = c.editor;
        mover->description.isInterface = c.interface;
        mover->description.isGeneric = c.generic;
        mover->description.scriptClass = c.hasClass ? mover : nullptr;
        std::string error;
        EXPECT_EQ(nullptr, AddComponent(go, CLASS_MonoBehaviour, mover->script, &error));
        EXPECT_EQ(c.refusal, error);
    }
    std::string error;
    // A MonoBehaviour add with a null script is refused with its own message.
    EXPECT_EQ(nullptr, AddComponent(go, CLASS_MonoBehaviour, nullptr, &error));
    EXPECT_EQ("Can't add script behaviour because the script couldn't be found.", error);
    EXPECT_EQ(0, go.GetComponentCount());
}

// Mover's declared requirements are walked in order. Rigidbody brings its Transform first. The
// null entry and Lost, whose script asset is null, are skipped without any log. Helper becomes a
// MonoBehaviour at index 2, and Mover comes last at index 3.
TEST_F(ScriptComponentTest, DeclaredRequirementsAreAddedFirstAndMissingScriptsSkipped)
{
    FakeClass* body = host.EngineClass(CLASS_Rigidbody);
    FakeClass* helper = host.AddScriptClass("Helper", "Game");
    FakeClass* lost = host.AddScriptClass("Lost");
    lost->script = nullptr;   // its script asset cannot be found
    FakeClass* mover = host.AddScriptClass("Mover", "Game");
    mover->required = {body, nullptr, lost, helper};

    GameObject& go = NewObject("Scripted");
    std::string error;
    Component* c = AddComponentByName(go, "Mover", &error);
    ASSERT_NE(nullptr, c) << error;
    EXPECT_EQ(Ids({CLASS_Transform, CLASS_Rigidbody, CLASS_MonoBehaviour, CLASS_MonoBehaviour}), ClassesOf(go));
    EXPECT_EQ(helper, host.GetBehaviourScriptClass(go.GetComponentPtrAtIndex(2)));
    EXPECT_EQ(mover, host.GetBehaviourScriptClass(c));
    // The description is the object's name followed by the namespace-qualified class in
    // parentheses. Engine classes carry the QuarnEngine prefix, and a null object prints "null".
    EXPECT_EQ("Scripted (Game.Mover)", DescribeObject(c));
    EXPECT_EQ("Scripted (QuarnEngine.Rigidbody)", DescribeObject(go.GetComponentPtrAtIndex(1)));
    EXPECT_EQ("null", DescribeObject(nullptr));
    EXPECT_EQ(c, GetComponentByClassIDAndScript(go, CLASS_MonoBehaviour, mover->script));

    // Already satisfied: adding a second one adds nothing else.
    ASSERT_NE(nullptr, AddComponent(go, CLASS_MonoBehaviour, mover->script));
    // Four earlier components plus the new Mover. The requirements already present are not added
    // again.
    EXPECT_EQ(5, go.GetComponentCount());
    EXPECT_TRUE(Log().empty());
}

// A requires itself and B, and B requires A. Only one of each ends up on the object, with B first,
// because neither the self-requirement nor the cycle adds another instance.
TEST_F(ScriptComponentTest, ScriptsRequiringEachOtherEndWithOneOfEach)
{
    FakeClass* a = host.AddScriptClass("A");
    FakeClass* b = host.AddScriptClass("B");
    a->required = {a, b};
    b->required = {a};
    GameObject& go = NewObject("Loop");
    ASSERT_NE(nullptr, AddComponent(go, CLASS_MonoBehaviour, a->script));
    ASSERT_EQ(2, go.GetComponentCount());
    EXPECT_EQ(b, host.GetBehaviourScriptClass(go.GetComponentPtrAtIndex(0)));
    EXPECT_EQ(a, host.GetBehaviourScriptClass(go.GetComponentPtrAtIndex(1)));
}

// Broken fails its usability check as a requirement. That refusal is logged rather than returned,
// and Mover is still added as the only component.
TEST_F(ScriptComponentTest, FailedScriptRequirementIsLoggedAndTheScriptStillAdded)
{
    FakeClass* broken = host.AddScriptClass("Broken");
    broken->description.state = 4;
    FakeClass* mover = host.AddScriptClass("Mover");
    mover->required = {broken};
    GameObject& go = NewObject("Scripted");
    ASSERT_NE(nullptr, AddComponent(go, CLASS_MonoBehaviour, mover->script));
    EXPECT_EQ(1, go.GetComponentCount());
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ("Can't add script behaviour Broken. The scripts file name does not match the name of the class defined in the script!",
              Log()[0].message);
}
