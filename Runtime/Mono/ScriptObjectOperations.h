#pragma once
// The native operations behind the object-model calls of scripts: creating game objects and
// components, finding components by managed type or name, comparing, destroying and disabling
// objects, tags, and ScriptableObject construction.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoIncludes.h"

class MonoScript;

MonoObject* CreateGameObjectFromScript(MonoString* name);
MonoObject* AddComponentWithTypeFromScript(GameObject& gameObject, MonoObject* systemType);
MonoObject* AddComponentWithNameFromScript(GameObject& gameObject, MonoString* className);
MonoObject* GetComponentByType(GameObject& gameObject, MonoObject* systemType);
// A small number naming a component type for the raw lookups below (0: none, use
// GetComponentByType). The same type always gets the same key.
int GetComponentTypeKey(MonoObject* systemType);
// GetComponentByType's answer for a keyed type when it is a wrapper already held strongly (null
// when no component matches); false when only GetComponentByType can answer. They take no lock,
// allocate nothing and never raise: the objects are live, linked ones.
bool TryGetHeldComponentOnObject(GameObject* gameObject, int key, MonoObject** result);
bool TryGetHeldComponentOnOwner(Component* component, int key, MonoObject** result);
// The component's game object's wrapper when held strongly; false otherwise.
bool TryGetHeldOwner(Component* component, MonoObject** result);
MonoArray* GetComponentsByType(GameObject& gameObject, MonoObject* systemType, bool typedArray);
MonoObject* GetComponentByName(GameObject& gameObject, MonoString* className);
bool CompareBaseObjects(MonoObject* lhs, MonoObject* rhs);
void DestroyObjectFromScripting(InstanceID instanceID, float delay);
void DestroyObjectImmediateFromScripting(InstanceID instanceID, bool allowAssets);
void DisableAllBehaviours(GameObject& gameObject);
// Raises "QuarnException" for an undefined tag.
int TagIndexFromScriptString(MonoString* tagName);
void CheckScriptableObjectManagedConstruction(MonoObject* object);
MonoScript* CreateScriptableObjectInstance(MonoClass* klass);
void ResetAndAwakeScriptObject(Object& object);

// The script host's answers to the game-object utility (installed with the script component class).
void InstallGameObjectUtilityScriptHost();
