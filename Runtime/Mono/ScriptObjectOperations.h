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
