#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// A null or destroyed target is ignored without raising. A component stands for its game object:
// the level switch keeps what the marked object references, and a component does not hold its game
// object that way, so keeping only the component would leave it without one in the new level.
void Object_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = ObjectFromScriptingWrapper(target);
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(ClassID(Component)))
        if (Quarn::GameObject* go = static_cast<Quarn::Component*>(object)->GetGameObjectPtr())
            object = go;
    DontDestroyOnLoad(*object);
}
} // namespace

void ExportObjectBindings(InternalCallList& list)
{
    list.Add("Object", "DontDestroyOnLoad", reinterpret_cast<const void*>(&Object_DontDestroyOnLoad));
    // The same operation under the application's name.
    list.Add("Application", "DontDestroyOnLoad", reinterpret_cast<const void*>(&Object_DontDestroyOnLoad));
}
