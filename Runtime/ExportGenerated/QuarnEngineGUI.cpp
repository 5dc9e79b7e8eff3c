#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// The GUI state the managed event record reads: whether GUI is enabled, whether the pointer lies
// inside the innermost clip, and which control holds keyboard focus. All plain reads and writes.
namespace
{
void GUI_CUSTOM_Internal_SetEnabled(MonoBoolean enabled)
{
    SetGUIEnabled(enabled != 0);
}

MonoBoolean GUIClip_Get_Custom_PropEnabled()
{
    return GUIClip::GetEnabled();
}

int GUIUtility_CUSTOM_Internal_GetKeyboardControl()
{
    return GetGUIState().keyboardControl;
}

void GUIUtility_CUSTOM_Internal_SetKeyboardControl(int control)
{
    GetGUIState().keyboardControl = control;
}
} // namespace

void ExportGUIBindings(InternalCallList& list)
{
    list.AddRaw("GUI", "Internal_SetEnabled", reinterpret_cast<const void*>(&GUI_CUSTOM_Internal_SetEnabled));
    list.AddRaw("GUIClip", "get_enabled", reinterpret_cast<const void*>(&GUIClip_Get_Custom_PropEnabled));
    list.AddRaw("GUIUtility", "Internal_GetKeyboardControl",
                reinterpret_cast<const void*>(&GUIUtility_CUSTOM_Internal_GetKeyboardControl));
    list.AddRaw("GUIUtility", "Internal_SetKeyboardControl",
                reinterpret_cast<const void*>(&GUIUtility_CUSTOM_Internal_SetKeyboardControl));
}
