#pragma once
// The toolbox for whole game objects: every addition of a component goes through AddComponent, which
// refuses what cannot be added and first adds what the new component requires; removal asks whether
// another component depends on the one going. Also creation of game objects with components, immediate
// and delayed destruction (components, hierarchies, assets), finds by tag and the broadcast.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"

class Behaviour;

// The managed side, as far as this utility needs it. The script host implements it and installs it with
// SetGameObjectUtilityScriptHost; without one, scripts cannot be described and script components are
// treated as having no script. `script` is a script asset (MonoScript); `ScriptClass` a managed class.
typedef void* ScriptClass;

struct ScriptDescription
{
    // 0 usable; -1 not compiled yet; 4 the class named by the file is missing; 5 abstract or interface;
    // other values: the class does not derive from the script component.
    int state = 0;
    bool isEditorScript = false;
    bool isInterface = false;
    bool isGeneric = false;   // a generic class definition or generic instance
    ScriptClass scriptClass = nullptr;
    std::string name;
};

// One type a script class declares as required.
struct RequiredScriptType
{
    ScriptClass managedClass = nullptr;
    std::string nameSpace;
    std::string name;
};

class GameObjectUtilityScriptHost
{
public:
    virtual ~GameObjectUtilityScriptHost() {}
    virtual ScriptDescription DescribeScript(Object* script) = 0;
    // The script class of a script component (null without a script or class).
    virtual ScriptClass GetBehaviourScriptClass(Component* behaviour) = 0;
    // The script asset of a script component, or null.
    virtual Object* GetBehaviourScript(Component* behaviour) = 0;
    // What the class declares as required, in declaration order (the managed attribute helper).
    virtual std::vector<RequiredScriptType> GetRequiredTypes(ScriptClass scriptClass) = 0;
    // Whether the managed class standing for the component's engine class (its script class for a
    // script component) is managedClass or derived from it.
    virtual bool IsComponentOfManagedClass(Component* component, ScriptClass managedClass) = 0;
    virtual Object* FindScriptByClass(ScriptClass scriptClass) = 0;
    virtual Object* FindScriptByClassName(const std::string& name) = 0;
    virtual std::string GetScriptClassName(ScriptClass scriptClass) = 0;
    // Namespace, ".", class name (the class name alone without a namespace; empty without a script).
    virtual std::string GetScriptFullClassName(Component* behaviour) = 0;
    virtual void SetScript(Component* behaviour, Object* script) = 0;
    // Set while the script component's own destruction runs.
    virtual bool IsBehaviourBeingDestroyed(Component* behaviour) = 0;
    // Whether a script method of the object (a script component), of a script component anywhere
    // in the object's hierarchy (a game object) or of one beside it (any other component) is on
    // the stack.
    virtual bool IsScriptCallRunningOn(Object* object) = 0;
};

void SetGameObjectUtilityScriptHost(GameObjectUtilityScriptHost* host);
GameObjectUtilityScriptHost* GetGameObjectUtilityScriptHost();

// --- Requirement rules (built from class names on the first query, then fixed).
// Sorted, without duplicates; empty when the class requires nothing.
const std::vector<ClassID>& GetRequiredComponents(ClassID classID);
bool IsMultipleComponentAllowed(ClassID classID);

// --- Adding.
// Null on refusal; the message goes to errorText when given (nothing is built otherwise). Failures of
// required components added on the way are logged here.
Component* AddComponent(GameObject& gameObject, ClassID classID, Object* script = nullptr, std::string* errorText = nullptr);
// By engine class name or script class name; a leading "QuarnEngine." is ignored.
Component* AddComponentByName(GameObject& gameObject, const std::string& name, std::string* errorText = nullptr);
// Logs each refusal as an error.
void AddComponentsByNames(GameObject& gameObject, const std::vector<std::string>& names);
// Creates and attaches without any check.
Component* ProduceComponent(GameObject& gameObject, ClassID classID, Object* script, std::string* errorText);
bool CheckRequiredClassIsConcrete(GameObject& gameObject, ClassID classID, std::string* errorText);

// --- Removing.
bool CanRemoveComponent(Component& component, std::string* errorText);

// --- Queries.
Component* GetComponentByClassIDAndScript(GameObject& gameObject, ClassID classID, Object* script);
bool IsComponentOfManagedClass(Component* component, ScriptClass managedClass);
std::string GetComponentDisplayName(Component& component);
Component* CastToMonoBehaviour(Object* object);
// "null", or "<name> (<type>)".
std::string DescribeObject(Object* object);

// --- Creating.
// A new active game object with these components.
GameObject& CreateGameObjectWithComponents(const std::string& name, const std::vector<std::string>& componentNames);
// The same with the names as arguments, ending with nullptr.
GameObject& CreateGameObjectWithComponents(const char* name, const char* componentName, ...) __attribute__((sentinel));
void SetUpNewGameObject(GameObject& gameObject, const std::string& name);
void ResetObjectAndAwake(Object& object);

// --- Destroying.
// A component, a whole game object hierarchy or any other object, at once.
void DestroyObjectImmediately(Object* object, bool skipRemovalCheck = false);
void DestroyGameObjectImmediately(GameObject& gameObject);
// For game objects nothing references any more: no hooks, no notification.
void DeleteGameObjectAndComponents(GameObject* gameObject);
// Destroys the object through the delayed-call manager after the given seconds (0: at the next pass).
void DestroyObjectDelayed(Object* object, float seconds);

// --- Finding and broadcasting.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& result);
// The enabled camera of the first game object tagged "MainCamera" that has one; null when none.
Behaviour* FindMainCamera();
// Every game object active when the broadcast starts and still active when its turn comes, in
// ascending instance-ID order.
void BroadcastMessageToActiveGameObjects(const MessageIdentifier& message, MessagePayload payload = MessagePayload());
