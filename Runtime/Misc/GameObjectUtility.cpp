/*
 * Adds, checks and removes components and destroys objects. AddComponent applies the rule tables,
 * which hold the components each class requires (built once from name rows) and the classes
 * allowed more than once. It adds missing requirements recursively, has the script host vet a
 * script and supply the types that script requires, and only then produces the component.
 * CanRemoveComponent is the reverse check: it refuses while another component needs the class,
 * unless a copy of the same kind remains. DestroyObjectImmediately runs destroy hooks and deletes,
 * looking the object up again after each hook because scripts may destroy it meanwhile, and it
 * defers to the delayed-call manager while a script method of the object is running.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <set>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Passed to the log as the source of every error this file reports.
const char* const kSource = "Runtime/Misc/GameObjectUtility";
// Fixed line numbers: they are part of the log lines users and tools match on.
enum
{
    kLineRequiredComponentFailed = 139,
    kLineScriptRequirementFailed = 272,
    kLineFirstNameRefused = 333,
    kLineOtherNameRefused = 341,
    kLineDestroyBlocked = 885,
    kLineBehaviourDestroyedTwice = 899,
    kLineComponentOfDyingObject = 909,
    kLineRemovalRefused = 916,
    kLineRemovingFailure = 954,
    kLineGameObjectDestroyedTwice = 969,
};

const char* const kDestroyedTwiceMessage =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

// Each error carries the object's instance ID as context and one of the fixed line numbers from
// the enum above.
void LogError(const std::string& message, int line, InstanceID context)
{
    LogMessageString(message, 0, kSource, line, kLogModeError, context);
}

// A null errorText means the caller does not want the message.
void SetError(std::string* errorText, const std::string& message)
{
    if (errorText)
        *errorText = message;
}

// Set by SetGameObjectUtilityScriptHost and null until then; every use below either checks it or
// runs only after a check that implies it is set.
GameObjectUtilityScriptHost* gScriptHost = nullptr;

// --- The rule tables.
struct RequirementRow
{
    const char* component;
    const char* requiredClass;
};

// Each row applies to every class that CollectDerivedClassIDs returns for the row's class; rows
// whose names are not registered classes are skipped when the tables are built.
const RequirementRow kRequirementRows[] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
};

// Only these exact class IDs may appear more than once on a game object; the flag does not pass to
// derived classes.
const char* const kMultipleAllowed[] = {
    "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "AudioSource", "Skybox", "MonoBehaviour", "NetworkView",
};

struct RuleTables
{
    // Per class, the sorted, duplicate-free IDs of the classes it requires; multipleAllowed stores
    // only true entries.
    std::map<ClassID, std::vector<ClassID>> required;
    std::map<ClassID, bool> multipleAllowed;
};

// Built on the first query, after every class is registered; main thread only.
const RuleTables& Rules()
{
    // The tables are built on the heap once and never freed or changed, so references into them
    // stay valid for the program's life.
    static const RuleTables* tables = []() {
        RuleTables* t = new RuleTables();
        for (const RequirementRow& row : kRequirementRows)
        {
            ClassID component = ClassIDFromName(row.component);
            ClassID requiredClass = ClassIDFromName(row.requiredClass);
            if (component == -1 || requiredClass == -1)
                continue;
            std::vector<ClassID> derived;
            CollectDerivedClassIDs(component, derived, false);
            for (ClassID d : derived)
            {
                std::vector<ClassID>& list = t->required[d];
                // Sorted insertion without duplicates: two rows that reach the same class add a
                // requirement once, and CanRemoveComponent can binary_search the list.
                auto at = std::lower_bound(list.begin(), list.end(), requiredClass);
                if (at == list.end() || *at != requiredClass)
                    list.insert(at, requiredClass);
            }
        }
        for (const char* name : kMultipleAllowed)
        {
            ClassID id = ClassIDFromName(name);
            if (id != -1)
                t->multipleAllowed[id] = true;
        }
        return t;
    }();
    return *tables;
}

// Script classes whose addition is under way, innermost last. A script that requires itself, or two
// scripts that require each other, would otherwise recurse without end.
std::vector<ScriptClass>& ScriptsBeingAdded()
{
    // Heap-allocated and kept for the program's life, it works as a plain stack of the script
    // classes in nested AddComponent calls.
    static std::vector<ScriptClass>* list = new std::vector<ScriptClass>();
    return *list;
}

bool IsScriptBeingAdded(ScriptClass scriptClass)
{
    const std::vector<ScriptClass>& list = ScriptsBeingAdded();
    return std::find(list.begin(), list.end(), scriptClass) != list.end();
}

// Pushes on construction and pops on destruction, so the stack matches the nesting of AddComponent
// calls on every return path.
struct ScriptAdditionScope
{
    explicit ScriptAdditionScope(ScriptClass c) { ScriptsBeingAdded().push_back(c); }
    ~ScriptAdditionScope() { ScriptsBeingAdded().pop_back(); }
};

bool IsScriptComponent(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(CLASS_MonoBehaviour);
}

// Null for non-script components or when no host is set, so callers can read a null result as "not
// a script" without checking the host themselves.
ScriptClass BehaviourScriptClass(Component* component)
{
    if (gScriptHost == nullptr || !IsScriptComponent(component))
        return nullptr;
    return gScriptHost->GetBehaviourScriptClass(component);
}

// True when the script can be added; otherwise false with the refusal in errorText.
bool CheckScript(Object* script, const ScriptDescription& d, std::string* errorText)
{
    if (script == nullptr)
    {
        SetError(errorText, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    // Without errorText the same acceptance is decided with no message formatted: only a zero
    // state, a script class and a non-generic script pass.
    if (errorText == nullptr)
        return d.state == 0 && d.scriptClass != nullptr && !d.isGeneric;
    const char* name = d.name.c_str();
    // The refusal text is chosen from the state and the flags; any nonzero state refuses,
    // whichever message it gets.
    if (d.state == 4)
        *errorText = Format("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name);
    else if (d.state != 0)
    {
        if (d.isEditorScript)
            *errorText = Format("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name);
        else if (d.state == -1)
            *errorText = Format("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name);
        else if (d.state == 5)
            *errorText = d.isInterface ? Format("Can't add script behaviour %s. The script can't be an interface!", name)
                                       : Format("Can't add script behaviour %s. The script class can't be abstract!", name);
        else
            *errorText = Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
    else if (d.scriptClass == nullptr)
        *errorText = Format("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!", name);
    else if (d.isGeneric)
        *errorText = Format("Can't add script behaviour '%s'. Generic MonoBehaviours are not supported.", name);
    else
        return true;
    return false;
}

ScriptDescription DescribeScriptObject(Object* script)
{
    // With a host the description comes from it; otherwise only the name is filled in, and it is
    // empty for a null script.
    if (gScriptHost && script)
        return gScriptHost->DescribeScript(script);
    // Without a script host no script has a usable class.
    ScriptDescription d;
    d.name = script ? script->GetName() : "";
    return d;
}

// Adds the components a script class declares as required. Failures are logged; the script is
// added regardless.
void AddScriptRequirements(GameObject& gameObject, ScriptClass scriptClass)
{
    // Runs only with a host set, since AddComponent checks for one. A required type already
    // present as a component of its managed class is skipped.
    std::vector<RequiredScriptType> types = gScriptHost->GetRequiredTypes(scriptClass);
    for (const RequiredScriptType& type : types)
    {
        if (type.managedClass == nullptr)
            continue;
        bool satisfied = false;
        for (int i = 0; i < gameObject.GetComponentCount() && !satisfied; ++i)
        {
            Component* c = gameObject.GetComponentPtrAtIndex(i);
            satisfied = c != nullptr && gScriptHost->IsComponentOfManagedClass(c, type.managedClass);
        }
        if (satisfied)
            continue;

        ClassID classID = -1;
        Object* script = nullptr;
        // A type in the engine namespace, compared ignoring case, whose name is a registered
        // component class is added as that engine class; any other type is looked up as a script.
        if (StrICmp(type.nameSpace.c_str(), "QuarnEngine") == 0)
        {
            ClassID engineClass = ClassIDFromName(type.name.c_str());
            if (engineClass != -1 && IsDerivedFromClassID(engineClass, CLASS_Component))
                classID = engineClass;
        }
        if (classID == -1)
        {
            // The class being added stands in for itself.
            if (IsScriptBeingAdded(type.managedClass))
                continue;
            // A required script class with no script object to attach is skipped without a
            // message.
            script = gScriptHost->FindScriptByClass(type.managedClass);
            if (script == nullptr)
                continue;
            classID = CLASS_MonoBehaviour;
        }

        std::string local;
        // Each requirement goes through the full AddComponent, so its own requirements are added
        // too; a failure is logged under kLineScriptRequirementFailed and the loop moves on.
        if (!CheckRequiredClassIsConcrete(gameObject, classID, &local) || AddComponent(gameObject, classID, script, &local) == nullptr)
            LogError(local, kLineScriptRequirementFailed, gameObject.GetInstanceID());
    }
}

// Runs each game object's destroy hook depth-first, the parent before its children, while the
// hierarchy is still whole.
void WillDestroyHierarchy(GameObject& gameObject)
{
    gameObject.WillDestroyGameObject();
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    // Hooks may change the child list: its size is read again every round.
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            WillDestroyHierarchy(*child);
    }
}

void DeleteHierarchy(GameObject& gameObject)
{
    if (Transform* transform = gameObject.QueryComponent<Transform>())
    {
        // The child pointers are gathered before any deletion, and children are deleted before
        // this object's components, so every transform goes after everything below it.
        std::vector<Transform*> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(&transform->GetChild(i));
        for (Transform* child : children)
        {
            if (GameObject* childObject = child->GetGameObjectPtr())
                DeleteHierarchy(*childObject);
        }
        // The children are gone: the list must not keep pointers to them.
        transform->GetChildrenInternal().clear();
    }

    // Components are gathered first and the container cleared after, so no entry is read once its
    // component has been deleted; the game object itself is deleted last.
    std::vector<Component*> components;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* c = gameObject.GetComponentPtrAtIndex(i))
            components.push_back(c);
    }
    for (Component* c : components)
        DeleteObject(c);
    gameObject.GetComponentContainer().clear();
    DeleteObject(&gameObject);
}

void DestroyDelayedCallback(Object* object, void*)
{
    // A delayed destroy still runs the removal check, because skipRemovalCheck is false here.
    DestroyObjectImmediately(object, false);
}

// The error text is discarded; the hook sees only null on failure.
Component* AddComponentForConsistencyCheck(GameObject& gameObject, ClassID classID)
{
    std::string error;
    return AddComponent(gameObject, classID, nullptr, &error);
}

// A game object's consistency check adds a missing transform through the guarded path.
struct ConsistencyHookInstaller
{
    // The hook is installed by this file-scope object's constructor during static initialization.
    ConsistencyHookInstaller() { Quarn::SetAddComponentHook(&AddComponentForConsistencyCheck); }
} gConsistencyHookInstaller;
} // namespace

void SetGameObjectUtilityScriptHost(GameObjectUtilityScriptHost* host)
{
    gScriptHost = host;
}

GameObjectUtilityScriptHost* GetGameObjectUtilityScriptHost()
{
    return gScriptHost;
}

const std::vector<ClassID>& GetRequiredComponents(ClassID classID)
{
    // Classes without a row get a shared empty list; the reference stays valid because neither
    // that list nor the tables ever change.
    static const std::vector<ClassID> none;
    const RuleTables& t = Rules();
    auto i = t.required.find(classID);
    return i == t.required.end() ? none : i->second;
}

bool IsMultipleComponentAllowed(ClassID classID)
{
    const RuleTables& t = Rules();
    auto i = t.multipleAllowed.find(classID);
    // A class that is not in the table counts as allowed only once.
    return i != t.multipleAllowed.end() && i->second;
}

Component* AddComponent(GameObject& gameObject, ClassID classID, Object* script, std::string* errorText)
{
    const std::string& className = GetClassName(classID);
    // The checks run in a fixed order: not a component, already present, missing requirements,
    // script checks, abstract class. Each failure returns null with errorText set, except a failed
    // requirement, which is logged instead.
    if (!IsDerivedFromClassID(classID, CLASS_Component))
    {
        if (errorText)
            *errorText = Format("Can't add component because '%s' is not derived from Component.", className.c_str());
        return nullptr;
    }

    // CountDerivedComponents includes derived classes, so a component whose class derives from
    // classID also blocks the addition unless classID is in kMultipleAllowed.
    if (gameObject.CountDerivedComponents(classID) > 0 && !IsMultipleComponentAllowed(classID))
    {
        if (errorText)
            *errorText = Format("Can't add component '%s' to %s because such a component is already added to the game object!",
                                className.c_str(), gameObject.GetName());
        return nullptr;
    }

    // The tables never change once built, so the reference stays valid across the nested additions.
    const std::vector<ClassID>& required = GetRequiredComponents(classID);
    // Requirements are added recursively before the component itself. Example: adding a class
    // whose row requires Rigidbody to an empty game object adds Transform first (required by
    // Rigidbody's own row), then Rigidbody, then the class.
    for (ClassID r : required)
    {
        if (gameObject.CountDerivedComponents(r) > 0)
            continue;
        std::string local;
        if (!CheckRequiredClassIsConcrete(gameObject, r, &local) || AddComponent(gameObject, r, nullptr, &local) == nullptr)
        {
            // The caller's errorText is left unchanged in this case; the reason goes to the log
            // under kLineRequiredComponentFailed.
            LogError(local, kLineRequiredComponentFailed, gameObject.GetInstanceID());
            return nullptr;
        }
    }

    if (classID == CLASS_MonoBehaviour)
    {
        ScriptDescription description = DescribeScriptObject(script);
        if (!CheckScript(script, description, errorText))
            return nullptr;
        // The script's required types are added while its class is on the being-added stack, so a
        // requirement naming that class is skipped instead of recursing.
        if (gScriptHost && description.scriptClass)
        {
            ScriptAdditionScope scope(description.scriptClass);
            AddScriptRequirements(gameObject, description.scriptClass);
        }
    }

    const ClassRecord* record = FindClassRecord(classID);
    // A class with no record counts as concrete and goes on to ProduceComponent.
    if (record != nullptr && record->isAbstract)
    {
        if (errorText)
            *errorText = Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                className.c_str(), className.c_str());
        return nullptr;
    }

    return ProduceComponent(gameObject, classID, script, errorText);
}

Component* ProduceComponent(GameObject& gameObject, ClassID classID, Object* script, std::string* errorText)
{
    // If creation fails or yields a non-component, nothing is attached and errorText names the
    // class.
    Object* object = CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
    if (object != nullptr && !object->IsDerivedFrom(CLASS_Component))
    {
        // Only components can be attached; anything else would corrupt the component list.
        DeleteObject(object);
        object = nullptr;
    }
    if (object == nullptr)
    {
        if (errorText)
            *errorText = Format("Can't add component because the component '%s' can't be produced.", GetClassName(classID).c_str());
        return nullptr;
    }
    Component* component = static_cast<Component*>(object);
    component->Reset();
    gameObject.AddComponentInternal(component);
    if (IsScriptComponent(component) && gScriptHost)
        gScriptHost->SetScript(component, script);
    // The second Reset and ResetWithContext run after attaching and after setting the script, so
    // the game object and script are in place; the awake uses the instantiate-from-code mode.
    component->Reset();
    component->ResetWithContext();
    component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

bool CheckRequiredClassIsConcrete(GameObject& gameObject, ClassID classID, std::string* errorText)
{
    const ClassRecord* record = FindClassRecord(classID);
    // With no class record, or with a non-abstract class, the class counts as concrete.
    if (record == nullptr || !record->isAbstract)
        return true;
    if (errorText)
    {
        std::vector<ClassID> concrete;
        // The message lists the concrete derived classes joined by "or"; with two of them it reads
        // 'A' or 'B'.
        CollectDerivedClassIDs(classID, concrete, true);
        std::string names;
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i != 0)
                names += " or ";
            names += "'" + GetClassName(concrete[i]) + "'";
        }
        *errorText = Format("Adding component failed. Add required component of type %s to the game object '%s' first.", names.c_str(),
                            gameObject.GetName());
    }
    return false;
}

Component* AddComponentByName(GameObject& gameObject, const std::string& fullName, std::string* errorText)
{
    static const std::string kPrefix = "QuarnEngine.";
    // A leading "QuarnEngine." is dropped, so "QuarnEngine.Light" becomes "Light"; any other name
    // is used as given.
    std::string name = fullName.compare(0, kPrefix.size(), kPrefix) == 0 ? fullName.substr(kPrefix.size()) : fullName;

    ClassID classID = ClassIDFromName(name.c_str());
    // Engine component classes win over scripts of the same name; a name matching a non-component
    // engine class still falls through to the script search.
    if (classID != -1 && IsDerivedFromClassID(classID, CLASS_Component))
        return AddComponent(gameObject, classID, nullptr, errorText);

    if (gScriptHost)
    {
        if (Object* script = gScriptHost->FindScriptByClassName(name))
            return AddComponent(gameObject, CLASS_MonoBehaviour, script, errorText);
    }

    if (errorText)
    {
        // The message tells an unknown name apart from an engine class that is not a component.
        if (classID == -1)
            *errorText = Format("Can't add component because class '%s' doesn't exist!", name.c_str());
        else
            *errorText = Format("Can't add component because '%s' is not derived from Component.", name.c_str());
    }
    return nullptr;
}

void AddComponentsByNames(GameObject& gameObject, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::string error;
        if (AddComponentByName(gameObject, names[i], &error) == nullptr)
            LogError(error, i == 0 ? kLineFirstNameRefused : kLineOtherNameRefused, gameObject.GetInstanceID());
    }
}

bool CanRemoveComponent(Component& component, std::string* errorText)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // A component without a game object, or not listed on its game object, is refused with no
    // message.
    if (gameObject == nullptr || gameObject->FindComponentIndex(&component) == -1)
        return false;

    // A transform is never removable, whatever else the game object holds.
    if (component.IsDerivedFrom(CLASS_Transform))
    {
        SetError(errorText, "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game "
                            "object instead. Destroying the transform component is not allowed.");
        return false;
    }

    const ClassID componentClass = component.GetClassID();
    const ScriptClass componentScript = BehaviourScriptClass(&component);
    std::string dependents;
    int sameKind = 0;
    auto addDependent = [&dependents](const std::string& name) {
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    };

    // One pass collects dependents and counts components of the same kind: the same script class
    // for a script, the same class ID otherwise. The component itself is in the list, so it
    // contributes one to sameKind.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const ClassID entryClass = gameObject->GetComponentClassIDAtIndex(i);
        Component* entry = gameObject->GetComponentPtrAtIndex(i);

        const std::vector<ClassID>& required = GetRequiredComponents(entryClass);
        // The required lists are sorted, so binary_search finds the component's exact class ID; a
        // match names the entry's class as a dependent.
        if (std::binary_search(required.begin(), required.end(), componentClass))
            addDependent(GetClassName(entryClass));

        ScriptClass entryScript = BehaviourScriptClass(entry);
        if (entryScript != nullptr)
        {
            // A script entry depends on the component when any of its required managed types
            // matches it; each match adds the script's class name with " (Script)".
            for (const RequiredScriptType& type : gScriptHost->GetRequiredTypes(entryScript))
            {
                if (type.managedClass != nullptr && gScriptHost->IsComponentOfManagedClass(&component, type.managedClass))
                    addDependent(gScriptHost->GetScriptClassName(entryScript) + " (Script)");
            }
            if (componentScript != nullptr && entryScript == componentScript)
                ++sameKind;
        }
        else if (entryClass == componentClass && componentScript == nullptr)
            ++sameKind;
    }

    // Another component of the same kind can take its place.
    if (dependents.empty() || sameKind > 1)
    {
        // On success errorText is cleared. Example: with two components of class X and a third
        // whose row requires X, sameKind is 2 and either X may go; with only one X the removal is
        // refused and the dependents are named.
        if (errorText)
            errorText->clear();
        return true;
    }
    if (errorText)
        *errorText = Format("Can't remove %s because %s depends on it", GetComponentDisplayName(component).c_str(), dependents.c_str());
    return false;
}

Component* GetComponentByClassIDAndScript(GameObject& gameObject, ClassID classID, Object* script)
{
    // Non-script classes use the game object's own lookup. For scripts the first script component
    // of the script's managed class is returned, and null if the script has no class.
    if (classID != CLASS_MonoBehaviour)
        return gameObject.GetComponentByClassID(classID);
    if (script == nullptr || gScriptHost == nullptr)
        return nullptr;
    ScriptClass scriptClass = gScriptHost->DescribeScript(script).scriptClass;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* c = gameObject.GetComponentPtrAtIndex(i);
        if (IsScriptComponent(c) && gScriptHost->IsComponentOfManagedClass(c, scriptClass))
            return c;
    }
    return nullptr;
}

bool IsComponentOfManagedClass(Component* component, ScriptClass managedClass)
{
    // Any null argument, or no host, gives false.
    if (component == nullptr || managedClass == nullptr || gScriptHost == nullptr)
        return false;
    return gScriptHost->IsComponentOfManagedClass(component, managedClass);
}

std::string GetComponentDisplayName(Component& component)
{
    // A script component shows its script's name with " (Script)"; without a host or a script it
    // falls back to the class name.
    if (IsScriptComponent(&component) && gScriptHost)
    {
        if (Object* script = gScriptHost->GetBehaviourScript(&component))
            return std::string(script->GetName()) + " (Script)";
    }
    return GetClassName(component.GetClassID());
}

Component* CastToMonoBehaviour(Object* object)
{
    return IsScriptComponent(object) ? static_cast<Component*>(object) : nullptr;
}

std::string DescribeObject(Object* object)
{
    if (object == nullptr)
        return "null";
    // Example: an engine object of class X named Lamp reads "Lamp (QuarnEngine.X)"; a script
    // component gets the host's full class name, which is empty without a host.
    std::string typeName;
    if (IsScriptComponent(object))
        typeName = gScriptHost ? gScriptHost->GetScriptFullClassName(static_cast<Component*>(object)) : std::string();
    else
        typeName = "QuarnEngine." + GetClassName(object->GetClassID());
    return Format("%s (%s)", object->GetName(), typeName.c_str());
}

GameObject& CreateGameObjectWithComponents(const std::string& name, const std::vector<std::string>& componentNames)
{
    // The game object is set up and active before the components are added; names that fail are
    // logged and skipped.
    GameObject* gameObject = CreateObject<GameObject>();
    SetUpNewGameObject(*gameObject, name);
    AddComponentsByNames(*gameObject, componentNames);
    return *gameObject;
}

GameObject& CreateGameObjectWithComponents(const char* name, const char* componentName, ...)
{
    // The variadic list ends at the first null pointer; a null name becomes an empty one.
    std::vector<std::string> names;
    va_list args;
    va_start(args, componentName);
    for (const char* n = componentName; n != nullptr; n = va_arg(args, const char*))
        names.push_back(n);
    va_end(args);
    return CreateGameObjectWithComponents(std::string(name ? name : ""), names);
}

void SetUpNewGameObject(GameObject& gameObject, const std::string& name)
{
    gameObject.Reset();
    gameObject.SetName(name.c_str());
    gameObject.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    gameObject.Activate();
}

void ResetObjectAndAwake(Object& object)
{
    // Unlike ProduceComponent, the awake here uses the default mode.
    object.Reset();
    object.ResetWithContext();
    object.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void DestroyObjectImmediately(Object* object, bool skipRemovalCheck)
{
    // The blocked check comes first, so even a null object logs this error, with context 0.
    if (IsDestroyImmediateBlocked())
    {
        LogError("Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.",
                 kLineDestroyBlocked, object ? object->GetInstanceID() : 0);
        return;
    }
    if (object == nullptr)
        return;

    // The engine frames below a running script method still use its behaviour and game object
    // when the script returns: an object whose method is on the stack leaves play now and is
    // deleted at the next delayed-call pass, when nothing holds it.
    if (gScriptHost && gScriptHost->IsScriptCallRunningOn(object))
    {
        // Objects that are neither game objects nor behaviours are only scheduled, not taken out
        // of play first.
        if (object->IsDerivedFrom(CLASS_GameObject))
            static_cast<GameObject*>(object)->Deactivate(3);
        else if (object->IsDerivedFrom(CLASS_Behaviour))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        DestroyObjectDelayed(object, 0.0f);
        return;
    }

    if (object->IsDerivedFrom(CLASS_Component))
    {
        Component* component = static_cast<Component*>(object);
        const InstanceID id = component->GetInstanceID();
        // A script already being destroyed is refused and logged as a repeated destroy.
        if (IsScriptComponent(component) && gScriptHost && gScriptHost->IsBehaviourBeingDestroyed(component))
        {
            LogError(kDestroyedTwiceMessage, kLineBehaviourDestroyedTwice, id);
            return;
        }
        GameObject* gameObject = component->GetGameObjectPtr();
        // A detached component skips the dying-owner check, the removal check and deactivation; it
        // gets only its hook.
        if (gameObject == nullptr)
        {
            component->WillDestroy();
            // The hook may have destroyed it already.
            if (LookupObjectByInstanceID(id) == component)
                DeleteObject(component);
            return;
        }
        if (gameObject->IsDestroying())
        {
            LogError(kDestroyedTwiceMessage, kLineComponentOfDyingObject, id);
            return;
        }
        // The caller may skip the removal check; the delayed path always runs it.
        if (!skipRemovalCheck)
        {
            std::string error;
            if (!CanRemoveComponent(*component, &error))
            {
                LogError(error, kLineRemovalRefused, id);
                return;
            }
        }
        // Scripts run in these hooks may destroy the component themselves: it is looked up again after each.
        if (gameObject->IsActive())
        {
            component->Deactivate(2);
            if (LookupObjectByInstanceID(id) != component)
                return;
        }
        component->WillDestroy();
        if (LookupObjectByInstanceID(id) != component)
            return;
        // The owner is read again because the hooks may have changed it; if the component is in no
        // list, the failure is logged but the component is still deleted.
        GameObject* owner = component->GetGameObjectPtr();
        int index = owner ? owner->FindComponentIndex(component) : -1;
        if (index == -1)
            LogError("Component Removing internal failure", kLineRemovingFailure, id);
        else
            owner->RemoveComponentAtIndex(index);
        DeleteObject(component);
        return;
    }

    if (object->IsDerivedFrom(CLASS_GameObject))
    {
        GameObject* gameObject = static_cast<GameObject*>(object);
        // A game object already being destroyed is refused and logged; otherwise its whole
        // hierarchy goes.
        if (gameObject->IsDestroying())
        {
            LogError(kDestroyedTwiceMessage, kLineGameObjectDestroyedTwice, gameObject->GetInstanceID());
            return;
        }
        DestroyGameObjectImmediately(*gameObject);
        return;
    }

    // Any other object is passed straight to DeleteObject.
    DeleteObject(object);
}

void DestroyGameObjectImmediately(GameObject& gameObject)
{
    // All hooks run first while the hierarchy is intact. The root then leaves its parent's child
    // list, so the parent keeps no pointer to it, and finally everything is deleted bottom-up.
    WillDestroyHierarchy(gameObject);
    if (Transform* transform = gameObject.QueryComponent<Transform>())
    {
        transform->RemoveFromFatherChildren();
        transform->SetParentInternal(nullptr);
    }
    DeleteHierarchy(gameObject);
}

void DeleteGameObjectAndComponents(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    // Deletes straight through the allocator under the object-table lock; no destroy hooks are
    // called here.
    ObjectTableLock lock;
    GameObject::Container& container = gameObject->GetComponentContainer();
    // A resolved entry's raw word is the object pointer; an unresolved one is found by its
    // instance ID.
    for (GameObject::ComponentPair& entry : container)
    {
        // Only what is in memory: nothing is loaded to be deleted.
        Object* component = entry.second.IsResolved() ? reinterpret_cast<Object*>(entry.second.GetRawWord())
                                                      : LookupObjectByInstanceID(entry.second.GetInstanceID());
        if (component != nullptr)
            DeleteObjectThroughAllocator(component);
    }
    // The container is cleared before the game object is deleted, so it holds no pointers to
    // deleted components.
    container.clear();
    DeleteObjectThroughAllocator(gameObject);
}

void DestroyObjectDelayed(Object* object, float seconds)
{
    if (object == nullptr)
        return;
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        // Nothing would ever run the call; destroying now is the closest to what was asked.
        DestroyObjectImmediately(object, false);
        return;
    }
    // The call runs in both the fixed and the dynamic frame-rate passes, and it destroys through
    // DestroyDelayedCallback, with the removal check.
    manager->ScheduleDelayedCall(&DestroyDelayedCallback, PPtr<Object>(object), seconds, nullptr, 0.0f, nullptr,
                                 DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
}

GameObject* FindGameObjectWithTag(int tag)
{
    // Only game objects in the active tagged list are searched; the first match in list order is
    // returned.
    for (ListNode<GameObject>& node : Quarn::GetActiveGameObjectLists().tagged)
    {
        GameObject* go = node.GetData();
        if (go != nullptr && go->GetTag() == tag)
            return go;
    }
    return nullptr;
}

// Matches are appended; result is not cleared first.
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& result)
{
    for (ListNode<GameObject>& node : Quarn::GetActiveGameObjectLists().tagged)
    {
        GameObject* go = node.GetData();
        if (go != nullptr && go->GetTag() == tag)
            result.push_back(go);
    }
}

Behaviour* FindMainCamera()
{
    // The first main-camera-tagged object whose camera is an enabled behaviour wins; disabled
    // cameras are passed over.
    for (ListNode<GameObject>& node : Quarn::GetActiveGameObjectLists().tagged)
    {
        GameObject* go = node.GetData();
        if (go == nullptr || go->GetTag() != kMainCameraTag)
            continue;
        Component* camera = go->GetComponentByClassID(CLASS_Camera);
        if (camera == nullptr || !camera->IsDerivedFrom(CLASS_Behaviour))
            continue;
        Behaviour* behaviour = static_cast<Behaviour*>(camera);
        if (behaviour->GetEnabled())
            return behaviour;
    }
    return nullptr;
}

void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessagePayload payload)
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_GameObject, &objects);
    // A std::set of IDs snapshots the active objects before any message is sent, and the messages
    // then go out in ascending instance-ID order.
    std::set<InstanceID> active;
    for (Object* o : objects)
    {
        if (static_cast<GameObject*>(o)->IsActive())
            active.insert(o->GetInstanceID());
    }
    // Receivers may destroy or deactivate others: each one is looked up and checked when its turn comes.
    for (InstanceID id : active)
    {
        Object* o = LookupObjectByInstanceID(id);
        if (o == nullptr || !o->IsDerivedFrom(CLASS_GameObject))
            continue;
        GameObject* go = static_cast<GameObject*>(o);
        if (go->IsActive())
            go->SendMessage(message, payload);
    }
}
