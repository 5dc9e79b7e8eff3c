/*
 * Binds Behaviour.enabled to the native component's enabled flag.
 */
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
mono_bool Behaviour_Get_Custom_PropEnabled(MonoObject* self)
{
    return ScriptingSelf<Behaviour>(self).GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(MonoObject* self, mono_bool value)
{
    // Any non-zero managed boolean counts as enabled.
    ScriptingSelf<Behaviour>(self).SetEnabled(value != 0);
}
} // namespace

void ExportBehaviourBindings(InternalCallList& list)
{
    list.Add("Behaviour", "get_enabled", &Behaviour_Get_Custom_PropEnabled);
    list.Add("Behaviour", "set_enabled", &Behaviour_Set_Custom_PropEnabled);
}
