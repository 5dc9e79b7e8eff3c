/*
 * Binds the managed GUI, GUIClip, GUIUtility and IDList members to native GUI state. The clip
 * bindings that change the clip stack (Begin, Pop, Push, SetMatrix) need the current event record.
 * EventRecord fetches it and raises on null, and End, EndThroughException and the point
 * conversions take no event. Bindings on the GUI event manager check for the manager on each call
 * and fall back to fixed values without it. IDList methods reach a native list whose address sits
 * in the managed object's memory. The managed text-field and copy-buffer properties pass through
 * to the input manager and the system copy buffer.
 */
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/ManagedEvent.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/GUISkinTable.h"
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// The GUI state the managed event record reads: whether GUI is enabled, whether the pointer lies
// inside the innermost clip, and which control holds keyboard focus. All plain reads and writes.
namespace
{
// Any non-zero managed boolean enables GUI.
void GUI_CUSTOM_Internal_SetEnabled(MonoBoolean enabled)
{
    SetGUIEnabled(enabled != 0);
}

MonoBoolean GUIClip_Get_Custom_PropEnabled()
{
    return GUIClip::GetEnabled();
}

// The keyboard-focus control is a plain field of the GUI state, read and written without checks.
int GUIUtility_CUSTOM_Internal_GetKeyboardControl()
{
    return GetGUIState().keyboardControl;
}

void GUIUtility_CUSTOM_Internal_SetKeyboardControl(int control)
{
    GetGUIState().keyboardControl = control;
}

// The clip calls write the mouse values of the event they are given; a null event has no record
// to write and is refused like any null argument.
InputEvent* EventRecord(MonoObject* current)
{
    // The record is taken from the managed event object; the clip calls below dereference it, so
    // null must be stopped here.
    InputEvent* record = GetManagedEventRecord(current);
    if (!record)
        RaiseNullReferenceException("The GUI event is null");
    return record;
}

// Begin, Pop, Push and SetMatrix take the event so they can write its mouse values, while End and
// EndThroughException take none.
void GUIClip_CUSTOM_Begin(MonoObject* current, int type)
{
    GUIClip::Begin(*EventRecord(current), type);
}

void GUIClip_CUSTOM_End(int type)
{
    GUIClip::End(type);
}

void GUIClip_CUSTOM_EndThroughException()
{
    GUIClip::EndThroughException();
}

void GUIClip_CUSTOM_Pop(MonoObject* current, int type)
{
    GUIClip::Pop(*EventRecord(current), type);
}

void GUIClip_CUSTOM_INTERNAL_CALL_Push(MonoObject* current, int type, const Rectf* rect, const Vector2f* scroll,
                                       const Vector2f* renderOffset, MonoBoolean resetOffset)
{
    // Any non-zero resetOffset counts as true.
    GUIClip::Push(*EventRecord(current), type, *rect, *scroll, *renderOffset, resetOffset != 0);
}

void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(MonoObject* current, int type, const Matrix4x4f* matrix)
{
    GUIClip::SetMatrix(*EventRecord(current), type, *matrix);
}

void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(Matrix4x4f* out)
{
    *out = GUIClip::GetMatrix();
}

// The converted value is also written back into the argument it came in.
Vector2f GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2(Vector2f* point)
{
    *point = GUIClip::Clip(*point);
    // The caller gets the clipped point both as the return value and in its own argument.
    return *point;
}

Vector2f GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2f* point)
{
    *point = GUIClip::Unclip(*point);
    // Same write-back as Clip: the unclipped point replaces the argument and is returned.
    return *point;
}

Rectf GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect(Rectf* rect)
{
    *rect = GUIClip::Unclip(*rect);
    // The rect is unclipped in place and returned.
    return *rect;
}

void GUIClip_CUSTOM_INTERNAL_GetAbsoluteMousePosition(Vector2f* out)
{
    *out = GUIClip::GetAbsoluteMousePosition();
}

// The event manager's shared state; outside the engine's lifetime (no manager) reads give the
// start-up values and writes are dropped.
int GUI_Get_Custom_PropDepth()
{
    GUIEventManager* manager = GUIEventManager::Get();
    // Without a manager, depth reads as 1.
    return manager ? manager->GetDepth() : 1;
}

void GUI_Set_Custom_PropDepth(int depth)
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetDepth(depth);
}

void GUIUtility_CUSTOM_SetMouseUsed(MonoBoolean used)
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetMouseUsed(used != 0);
}

MonoBoolean GUIUtility_CUSTOM_GetMouseUsed()
{
    GUIEventManager* manager = GUIEventManager::Get();
    // Without a manager the mouse counts as unused.
    return manager && manager->GetMouseUsed();
}

void GUIUtility_CUSTOM_SetKeyboardScriptInstanceID(int id)
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetKeyboardScriptInstanceID(id);
}

MonoBoolean GUIUtility_CUSTOM_CurrentScriptHasKeyboardFocus()
{
    GUIEventManager* manager = GUIEventManager::Get();
    // Without a manager no script has keyboard focus.
    return manager && manager->CurrentScriptHasKeyboardFocus();
}

int GUIUtility_CUSTOM_GetKeyboardDirection()
{
    GUIEventManager* manager = GUIEventManager::Get();
    // Without a manager the keyboard direction reads as 0.
    return manager ? manager->GetKeyboardDirection() : 0;
}

void GUIUtility_CUSTOM_SetKeyboardDirection(int direction)
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetKeyboardDirection(direction);
}

void GUIUtility_CUSTOM_SetHasKeyboardControl()
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetHasKeyboardControl();
}

void GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent(MonoBoolean ate)
{
    if (GUIEventManager* manager = GUIEventManager::Get())
        manager->SetDidGUIWindowsEatLastEvent(ate != 0);
}

// An IDList keeps the native list's address right after its object header; a list whose
// behaviour is gone holds none.
IDList* NativeIDList(MonoObject* self, const char* operation)
{
    // The native pointer is read from the bytes right after the MonoObject header, that is at self
    // + sizeof(MonoObject); a null self is treated like a null stored pointer.
    IDList* list = self ? *reinterpret_cast<IDList**>(reinterpret_cast<unsigned char*>(self) + sizeof(MonoObject))
                        : nullptr;
    // The operation name is put into the message so it shows which IDList call found no list.
    if (!list)
        RaiseQuarnException("%s accessing GUI state from destroyed monobehaviour", operation);
    return list;
}

void IDList_CUSTOM_ResetIdx(MonoObject* self)
{
    // Resetting only sets the cursor back to 0; the list contents are kept.
    NativeIDList(self, "ResetIDx")->cursor = 0;
}

int IDList_CUSTOM_CalculateNextFromHintList(MonoObject* self, int hint)
{
    return NativeIDList(self, "CalculateNextFromHintList")->CalculateNextFromHintList(hint);
}

void IDList_CUSTOM_Internal_SkipToControlID(MonoObject* self, int id)
{
    NativeIDList(self, "SkipToControlID")->SkipToControlID(id);
}

// Page scrollbars are always reported as in use.
MonoBoolean GUI_Get_Custom_PropUsePageScrollbars()
{
    return true;
}

// Repainting an editor window does nothing here.
void GUI_CUSTOM_InternalRepaintEditorWindow() {}

MonoObject* GUI_Get_Custom_PropBlitMaterial()
{
    return GetOrCreateManagedWrapper(GUIStyle::GetBlitMaterial());
}

MonoObject* GUI_Get_Custom_PropBlendMaterial()
{
    return GetOrCreateManagedWrapper(GUIStyle::GetBlendMaterial());
}

void GUI_CUSTOM_InitializeGUIClipTexture()
{
    GUIStyle::InitializeGUIClipTexture();
}

void GUI_CUSTOM_INTERNAL_CALL_Internal_UpdateColors(const ColorRGBAf* color, const ColorRGBAf* background,
                                                    const ColorRGBAf* content)
{
    SetGUIColor(*color);
    SetGUIBackgroundColor(*background);
    SetGUIContentColor(*content);
}

void GUI_CUSTOM_INTERNAL_CALL_Internal_DrawTexture(const Rectf* screenRect, MonoObject* texture, const Rectf* source,
                                                   int left, int right, int top, int bottom, ColorRGBA8* color,
                                                   MonoObject* material)
{
    Texture* image = ObjectFromScriptingWrapper<Texture>(texture);
    // A null texture raises even when there is no graphics device.
    if (!image)
        RaiseNullReferenceException("The texture to draw is null");
    // With no graphics device the call returns without drawing and without raising.
    if (!IsGfxDevice())
        return;
    DrawGUITexture(*screenRect, image, *source, left, right, top, bottom, color,
                   ObjectFromScriptingWrapper<Quarn::Material>(material));
}

// The size comes from the texture's data width and height and is written through the two out
// pointers.
void GUI_CUSTOM_Internal_GetTextureSize(MonoObject* texture, int* width, int* height)
{
    Texture* image = ObjectFromScriptingWrapper<Texture>(texture);
    if (!image)
        RaiseNullReferenceException("The texture is null");
    *width = image->GetDataWidth();
    *height = image->GetDataHeight();
}

// Exiting GUI does nothing here.
void GUIUtility_CUSTOM_Internal_ExitGUI() {}

MonoBoolean GUIUtility_Get_Custom_PropTextFieldInput()
{
    InputManager* input = GetInputManagerPtr();
    // Without an input manager, text-field input reads as false and writes to it are dropped.
    return input && input->GetTextFieldInput();
}

void GUIUtility_Set_Custom_PropTextFieldInput(MonoBoolean value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(value != 0);
}

MonoObject* GUIUtility_CUSTOM_GetInGameWindowsIDList()
{
    // A handle of 0 means no windows ID list has been stored, so null is returned; otherwise the
    // list is the target of that GC handle.
    uint32_t handle = GetGUIState().windowsIDListHandle;
    return handle ? mono_gchandle_get_target(handle) : nullptr;
}

// The copy buffer is converted between managed and std strings in both directions.
MonoString* GUIUtility_Get_Custom_PropSystemCopyBuffer()
{
    return CreateMonoStringFromStd(GetSystemCopyBuffer());
}

void GUIUtility_Set_Custom_PropSystemCopyBuffer(MonoString* text)
{
    SetSystemCopyBuffer(MonoStringToStd(text));
}

// The managed object argument is ignored; the skin is fetched from the skin table by index, with
// LookupBuiltinGUISkin passed along to the table's Get.
MonoObject* GUIUtility_CUSTOM_Internal_LoadSkin(int index, MonoObject*)
{
    return GetOrCreateManagedWrapper(GetGUISkinTable().Get(index, &LookupBuiltinGUISkin));
}
} // namespace

// Registers the GUI, GUIClip, GUIUtility and IDList bindings, each through Add or AddRaw as
// listed.
void ExportGUIBindings(InternalCallList& list)
{
    list.AddRaw("GUI", "get_usePageScrollbars", &GUI_Get_Custom_PropUsePageScrollbars);
    list.AddRaw("GUI", "InternalRepaintEditorWindow", &GUI_CUSTOM_InternalRepaintEditorWindow);
    list.Add("GUI", "get_blitMaterial", &GUI_Get_Custom_PropBlitMaterial);
    list.Add("GUI", "get_blendMaterial", &GUI_Get_Custom_PropBlendMaterial);
    list.Add("GUI", "InitializeGUIClipTexture", &GUI_CUSTOM_InitializeGUIClipTexture);
    list.AddRaw("GUI", "INTERNAL_CALL_Internal_UpdateColors",
                &GUI_CUSTOM_INTERNAL_CALL_Internal_UpdateColors);
    list.Add("GUI", "INTERNAL_CALL_Internal_DrawTexture",
             &GUI_CUSTOM_INTERNAL_CALL_Internal_DrawTexture);
    list.Add("GUI", "Internal_GetTextureSize", &GUI_CUSTOM_Internal_GetTextureSize);
    list.AddRaw("GUIUtility", "Internal_ExitGUI", &GUIUtility_CUSTOM_Internal_ExitGUI);
    list.AddRaw("GUIUtility", "get_textFieldInput", &GUIUtility_Get_Custom_PropTextFieldInput);
    list.AddRaw("GUIUtility", "set_textFieldInput", &GUIUtility_Set_Custom_PropTextFieldInput);
    list.Add("GUIUtility", "GetInGameWindowsIDList", &GUIUtility_CUSTOM_GetInGameWindowsIDList);
    list.Add("GUIUtility", "get_systemCopyBuffer", &GUIUtility_Get_Custom_PropSystemCopyBuffer);
    list.Add("GUIUtility", "set_systemCopyBuffer", &GUIUtility_Set_Custom_PropSystemCopyBuffer);
    list.Add("GUIUtility", "Internal_LoadSkin", &GUIUtility_CUSTOM_Internal_LoadSkin);
    list.AddRaw("GUI", "Internal_SetEnabled", &GUI_CUSTOM_Internal_SetEnabled);
    list.AddRaw("GUIClip", "get_enabled", &GUIClip_Get_Custom_PropEnabled);
    list.Add("GUIClip", "Begin", &GUIClip_CUSTOM_Begin);
    list.Add("GUIClip", "End", &GUIClip_CUSTOM_End);
    list.Add("GUIClip", "EndThroughException", &GUIClip_CUSTOM_EndThroughException);
    list.Add("GUIClip", "Pop", &GUIClip_CUSTOM_Pop);
    list.Add("GUIClip", "INTERNAL_CALL_Push", &GUIClip_CUSTOM_INTERNAL_CALL_Push);
    list.Add("GUIClip", "INTERNAL_CALL_SetMatrix", &GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix);
    list.AddRaw("GUIClip", "INTERNAL_CALL_GetMatrix", &GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix);
    list.AddRaw("GUIClip", "INTERNAL_CALL_Clip_Vector2",
                &GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2);
    list.AddRaw("GUIClip", "INTERNAL_CALL_Unclip_Vector2",
                &GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2);
    list.AddRaw("GUIClip", "INTERNAL_CALL_Unclip_Rect",
                &GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect);
    list.AddRaw("GUIClip", "INTERNAL_GetAbsoluteMousePosition",
                &GUIClip_CUSTOM_INTERNAL_GetAbsoluteMousePosition);
    // The event-manager bindings are registered raw, and each one checks for the manager itself.
    list.AddRaw("GUI", "get_depth", &GUI_Get_Custom_PropDepth);
    list.AddRaw("GUI", "set_depth", &GUI_Set_Custom_PropDepth);
    list.AddRaw("GUIUtility", "SetMouseUsed", &GUIUtility_CUSTOM_SetMouseUsed);
    list.AddRaw("GUIUtility", "GetMouseUsed", &GUIUtility_CUSTOM_GetMouseUsed);
    list.AddRaw("GUIUtility", "SetKeyboardScriptInstanceID",
                &GUIUtility_CUSTOM_SetKeyboardScriptInstanceID);
    list.Add("GUIUtility", "CurrentScriptHasKeyboardFocus",
             &GUIUtility_CUSTOM_CurrentScriptHasKeyboardFocus);
    list.AddRaw("GUIUtility", "GetKeyboardDirection", &GUIUtility_CUSTOM_GetKeyboardDirection);
    list.AddRaw("GUIUtility", "SetKeyboardDirection", &GUIUtility_CUSTOM_SetKeyboardDirection);
    list.AddRaw("GUIUtility", "SetHasKeyboardControl", &GUIUtility_CUSTOM_SetHasKeyboardControl);
    list.AddRaw("GUIUtility", "SetDidGUIWindowsEatLastEvent",
                &GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent);
    // The IDList bindings go through NativeIDList, so a destroyed behaviour's list raises instead
    // of being read.
    list.Add("IDList", "ResetIdx", &IDList_CUSTOM_ResetIdx);
    list.Add("IDList", "CalculateNextFromHintList", &IDList_CUSTOM_CalculateNextFromHintList);
    list.Add("IDList", "Internal_SkipToControlID", &IDList_CUSTOM_Internal_SkipToControlID);
    list.AddRaw("GUIUtility", "Internal_GetKeyboardControl",
                &GUIUtility_CUSTOM_Internal_GetKeyboardControl);
    list.AddRaw("GUIUtility", "Internal_SetKeyboardControl",
                &GUIUtility_CUSTOM_Internal_SetKeyboardControl);
}
