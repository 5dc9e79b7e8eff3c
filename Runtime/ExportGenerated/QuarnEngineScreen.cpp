/*
 * Binds Screen's width, height, orientation and cursor properties to the screen manager. Each call
 * reads or writes the manager directly and keeps no state here.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
int Screen_Get_Custom_PropWidth() { return GetScreenManager().GetWidth(); }
int Screen_Get_Custom_PropHeight() { return GetScreenManager().GetHeight(); }
// Reads back the requested orientation held by the manager.
int Screen_Get_Custom_PropOrientation() { return GetScreenManager().GetRequestedOrientation(); }
// Written as given: the shell applies only the values that name an orientation.
void Screen_Set_Custom_PropOrientation(int orientation) { GetScreenManager().SetTargetOrientationFromScript(orientation); }
// Any nonzero mono_bool shows the cursor.
void Screen_Set_Custom_PropShowCursor(mono_bool show) { GetScreenManager().SetShowCursor(show != 0); }
} // namespace

void ExportScreenBindings(InternalCallList& list)
{
    list.Add("Screen", "get_width", &Screen_Get_Custom_PropWidth);
    list.Add("Screen", "get_height", &Screen_Get_Custom_PropHeight);
    list.Add("Screen", "get_orientation", &Screen_Get_Custom_PropOrientation);
    list.Add("Screen", "set_orientation", &Screen_Set_Custom_PropOrientation);
    list.Add("Screen", "set_showCursor", &Screen_Set_Custom_PropShowCursor);
}
