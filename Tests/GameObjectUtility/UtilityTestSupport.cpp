#include "Tests/GameObjectUtility/UtilityTestSupport.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

// Hands UtilityProbe::PostInitialize to the class record; that function is where the probe
// registers its response to kUtilityTestMessage.
IMPLEMENT_CLASS_FULL(UtilityProbe, nullptr, &UtilityProbe::PostInitialize, nullptr)
IMPLEMENT_CLASS(UtilityScriptAsset)

namespace UtilityTest
{
MessageIdentifier kUtilityTestMessage("OnUtilityTestMessage");

namespace
{
TestSupport::LogCapture& ProcessLog()
{
    // Never destroyed: objects deleted during static destruction may still log.
    static TestSupport::LogCapture* capture = new TestSupport::LogCapture();
    return *capture;
}
}

// Returns a copy of the entries, so later logging does not change a vector a test already holds.
std::vector<TestSupport::LogCapture::Entry> Log()
{
    return ProcessLog().Entries();
}

bool LogContains(const std::string& text)
{
    return CountLog(text) > 0;
}

int CountLog(const std::string& text)
{
    return ProcessLog().Count(text);
}

std::vector<std::string>& Events()
{
    // One list shared by every probe and every test; UtilityFixture::SetUp empties it, so each
    // test sees only its own hook calls.
    static std::vector<std::string> events;
    return events;
}
} // namespace UtilityTest

using namespace UtilityTest;

// --- Stand-in component classes. Real classes of the same ID take precedence when linked in.
namespace
{
// A concrete subclass that adds nothing but reporting the template ID, so for example a StandIn
// built on Component answers CLASS_Rigidbody.
template<ClassID ID, class Base>
class StandIn : public Base
{
public:
    static constexpr bool kIsAbstract = false;
    StandIn(BaseAllocator* a, ObjectCreationMode m) : Base(a, m) {}
    ~StandIn() override {}
    ClassID GetClassID() const override { return ID; }
};

struct StandInRecord
{
    ClassID classID;
    ClassID base;
    const char* name;
    bool isAbstract;
    ObjectFactoryFunction factory;
    size_t size;
};

template<ClassID ID, class Base>
StandInRecord Concrete(ClassID base, const char* name)
{
    // The factory and size both come from the same StandIn instantiation, so created objects match
    // the size the registry records.
    return StandInRecord {ID, base, name, false, &ProduceObject<StandIn<ID, Base>>, sizeof(StandIn<ID, Base>)};
}

StandInRecord Abstract(ClassID id, ClassID base, const char* name)
{
    // Abstract records get no factory and are only used as bases for derivation checks; their size
    // is simply that of Component.
    return StandInRecord {id, base, name, true, nullptr, sizeof(Component)};
}

class UtilityEnvironment : public ::testing::Environment
{
public:
    // The log capture is built before the engine classes start, so messages from start-up are
    // captured as well.
    void SetUp() override
    {
        RecordMainThread();
        ProcessLog();
        InitializeEngineClasses();
        // Bases before derived classes.
        const StandInRecord records[] = {
            Concrete<CLASS_Rigidbody, Component>(CLASS_Component, "Rigidbody"),
            Abstract(CLASS_Collider, CLASS_Component, "Collider"),
            Concrete<CLASS_BoxCollider, Component>(CLASS_Collider, "BoxCollider"),
            Concrete<CLASS_SphereCollider, Component>(CLASS_Collider, "SphereCollider"),
            Abstract(CLASS_Joint, CLASS_Component, "Joint"),
            Concrete<CLASS_HingeJoint, Component>(CLASS_Joint, "HingeJoint"),
            Abstract(CLASS_AudioBehaviour, CLASS_Behaviour, "AudioBehaviour"),
            Concrete<CLASS_AudioListener, Behaviour>(CLASS_AudioBehaviour, "AudioListener"),
            Concrete<CLASS_AudioSource, Behaviour>(CLASS_AudioBehaviour, "AudioSource"),
            Concrete<CLASS_AudioLowPassFilter, Behaviour>(CLASS_Behaviour, "AudioLowPassFilter"),
            Concrete<CLASS_Camera, Behaviour>(CLASS_Behaviour, "Camera"),
            Concrete<CLASS_GUILayer, Behaviour>(CLASS_Behaviour, "GUILayer"),
            Concrete<CLASS_ConstantForce, Behaviour>(CLASS_Behaviour, "ConstantForce"),
            Concrete<CLASS_MonoBehaviour, Behaviour>(CLASS_Behaviour, "MonoBehaviour"),
        };
        ClassRegistry& registry = GetClassRegistry();
        for (const StandInRecord& r : records)
        {
            if (!registry.FindClassRecord(r.classID))
                registry.RegisterObjectClass(r.classID, r.base, r.name, r.size, r.factory, r.isAbstract);
        }
        // Rebuilds the derivation matrix with the new records.
        registry.InitializeObjectClasses();
        // Runs after InitializeObjectClasses, so post-initialize hooks such as the probe's message
        // registration see the completed class table.
        PostInitializeEngineClasses();
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new UtilityEnvironment());
} // namespace

// --- UtilityProbe

UtilityProbe::~UtilityProbe()
{
    // Uses the label taken while attached, so the entry still names the object even when the probe
    // is deleted after leaving it.
    Events().push_back("Deleted " + label);
}

void UtilityProbe::AwakeAfterLoad(int mode)
{
    // Only an empty label is filled, so the first name is kept even if AwakeAfterLoad runs again
    // after a rename.
    if (label.empty())
        if (GameObject* go = GetGameObjectPtr())
            label = go->GetName();
}

void UtilityProbe::Deactivate(int mode)
{
    Events().push_back("Deactivate " + label + " " + std::to_string(mode));
    // The callback runs after the event is recorded, so any events it causes appear after this
    // entry.
    if (onDeactivate)
        onDeactivate();
}

void UtilityProbe::WillDestroy()
{
    Events().push_back("WillDestroy " + label);
    if (onWillDestroy)
        onWillDestroy();
}

void UtilityProbe::OnMessage()
{
    Events().push_back("Message " + label);
    // Same order as in the other hooks: "Message Actor" is logged before the deactivations and
    // deletion its callback performs.
    if (onMessage)
        onMessage();
}

void UtilityProbe::PostInitialize()
{
    REGISTER_MESSAGE_VOID(UtilityProbe, kUtilityTestMessage, OnMessage);
}

// --- FakeScriptHost

FakeScriptHost::FakeScriptHost()
{
    SetGameObjectUtilityScriptHost(this);
}

FakeScriptHost::~FakeScriptHost()
{
    // The host is unset first, so nothing deleted below runs with this host installed.
    SetGameObjectUtilityScriptHost(nullptr);
    for (FakeClass* c : m_Classes)
    {
        // The script is deleted only if its ID still resolves to this same pointer; a script a
        // test already destroyed is left alone.
        if (c->script && LookupObjectByInstanceID(c->script->GetInstanceID()) == c->script)
            DeleteObject(c->script);
        delete c;
    }
}

FakeClass* FakeScriptHost::AddScriptClass(const std::string& name, const std::string& nameSpace)
{
    FakeClass* c = new FakeClass();
    c->name = name;
    c->nameSpace = nameSpace;
    // The description points back to its own FakeClass, which is how GetBehaviourScriptClass turns
    // a script into a class.
    c->description.name = name;
    c->description.scriptClass = c;
    c->script = CreateObject<UtilityScriptAsset>();
    c->script->SetName(name.c_str());
    m_Classes.push_back(c);
    return c;
}

FakeClass* FakeScriptHost::EngineClass(ClassID classID)
{
    FakeClass* c = new FakeClass();
    c->nameSpace = "QuarnEngine";
    c->name = GetClassName(classID);
    // Engine classes get no script asset, so FindScriptByClass gives null for them, and
    // IsComponentOfManagedClass answers for them through class derivation.
    c->engineClass = classID;
    m_Classes.push_back(c);
    return c;
}

FakeClass* FakeScriptHost::ClassOfScript(Object* script)
{
    for (FakeClass* c : m_Classes)
    {
        // The null check stops a null script from matching an engine class, whose script is also
        // null.
        if (script != nullptr && c->script == script)
            return c;
    }
    return nullptr;
}

ScriptDescription FakeScriptHost::DescribeScript(Object* script)
{
    FakeClass* c = ClassOfScript(script);
    return c ? c->description : ScriptDescription();
}

ScriptClass FakeScriptHost::GetBehaviourScriptClass(Component* behaviour)
{
    FakeClass* c = ClassOfScript(GetBehaviourScript(behaviour));
    return c ? c->description.scriptClass : nullptr;
}

Object* FakeScriptHost::GetBehaviourScript(Component* behaviour)
{
    auto i = m_ScriptOf.find(behaviour->GetInstanceID());
    // The script is resolved again from its stored ID on each call, so a script that no longer
    // exists gives null here.
    return i == m_ScriptOf.end() ? nullptr : LookupObjectByInstanceID(i->second);
}

std::vector<RequiredScriptType> FakeScriptHost::GetRequiredTypes(ScriptClass scriptClass)
{
    std::vector<RequiredScriptType> types;
    for (FakeClass* r : static_cast<FakeClass*>(scriptClass)->required)
        types.push_back(RequiredScriptType {r, r ? r->nameSpace : "", r ? r->name : ""});
    return types;
}

bool FakeScriptHost::IsComponentOfManagedClass(Component* component, ScriptClass managedClass)
{
    FakeClass* wanted = static_cast<FakeClass*>(managedClass);
    if (wanted->engineClass != -1)
        return component->IsDerivedFrom(wanted->engineClass);
    // Walks up from the component's own script class. For example, if B's parent is A, a component
    // scripted with B also counts as an A.
    for (FakeClass* c = static_cast<FakeClass*>(GetBehaviourScriptClass(component)); c != nullptr; c = c->parent)
    {
        if (c == wanted)
            return true;
    }
    return false;
}

Object* FakeScriptHost::FindScriptByClass(ScriptClass scriptClass)
{
    return static_cast<FakeClass*>(scriptClass)->script;
}

Object* FakeScriptHost::FindScriptByClassName(const std::string& name)
{
    for (FakeClass* c : m_Classes)
    {
        // Only classes with a script asset can match, so engine classes are never found by name.
        if (c->script && c->name == name)
            return c->script;
    }
    return nullptr;
}

std::string FakeScriptHost::GetScriptClassName(ScriptClass scriptClass)
{
    return static_cast<FakeClass*>(scriptClass)->name;
}

std::string FakeScriptHost::GetScriptFullClassName(Component* behaviour)
{
    FakeClass* c = static_cast<FakeClass*>(GetBehaviourScriptClass(behaviour));
    if (c == nullptr)
        return "";
    // Namespace "Game" with name "Ball" gives "Game.Ball"; with an empty namespace it gives just
    // "Ball".
    return c->nameSpace.empty() ? c->name : c->nameSpace + "." + c->name;
}

void FakeScriptHost::SetScript(Component* behaviour, Object* script)
{
    m_ScriptOf[behaviour->GetInstanceID()] = script ? script->GetInstanceID() : 0;
}

bool FakeScriptHost::IsBehaviourBeingDestroyed(Component* behaviour)
{
    return std::find(beingDestroyed.begin(), beingDestroyed.end(), behaviour) != beingDestroyed.end();
}

// --- Fixture

void UtilityFixture::SetUp()
{
    ProcessLog().Clear();
    Events().clear();
}

void UtilityFixture::TearDown()
{
    // Cleared first, so the clean-up destruction below is not blocked by a setting a test left on.
    SetDestroyImmediateBlocked(false);
    // Roots last: a child destroyed with its root is no longer found.
    for (auto i = m_Created.rbegin(); i != m_Created.rend(); ++i)
    {
        if (Object* o = LookupObjectByInstanceID(*i))
        {
            GameObject* go = static_cast<GameObject*>(o);
            // Objects that are already destroyed or being destroyed are skipped, so nothing is
            // destroyed twice.
            if (!go->IsDestroying())
                DestroyGameObjectImmediately(*go);
        }
    }
}

GameObject& UtilityFixture::NewObject(const std::string& name, GameObject* parent)
{
    GameObject& go = CreateGameObjectWithComponents(name, {});
    m_Created.push_back(go.GetInstanceID());
    if (parent != nullptr)
    {
        Transform* father = parent->QueryComponent<Transform>();
        if (father == nullptr)
            father = static_cast<Transform*>(AddComponent(*parent, CLASS_Transform));
        Transform* t = static_cast<Transform*>(AddComponent(go, CLASS_Transform));
        t->SetParent(father);
    }
    return go;
}

std::vector<ClassID> UtilityFixture::ClassesOf(GameObject& go)
{
    std::vector<ClassID> ids;
    // Reads the components by index, so the IDs follow the object's own component order.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        ids.push_back(go.GetComponentPtrAtIndex(i)->GetClassID());
    return ids;
}
