/*
 * Binds managed Input queries to the input manager and to the device touch, accelerometer and
 * orientation functions. When no input manager exists, reads return false, zero or an empty
 * string. Key queries still check the code or name in that case and raise for an invalid one.
 * Error text is gathered into a fixed buffer and raised only once the query is done.
 */
#include <cstdio>
#include <string>

#include "PlatformDependent/iPhonePlayer/iPhoneInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Natives raise by unwinding straight into managed code: the error text is copied into a plain
// buffer and every string that owns memory is gone before the raise.
namespace
{
// Error texts longer than 511 characters are cut to fit, leaving room for the terminating zero.
const size_t kErrorBuffer = 512;

// With a manager, its query result and error text are used. Without one, only the code is checked
// and the result stays false. Any non-empty text raises after the inner string has been destroyed.
bool QueryKeyCode(int code, KeyQuery query)
{
    char error[kErrorBuffer] = {0};
    bool result = false;
    if (const InputManager* input = GetInputManagerPtr())
    {
        std::string text;
        result = QueryKeyForScript(*input, code, query, &text);
        snprintf(error, sizeof(error), "%s", text.c_str());
    }
    else if (!IsValidKeyCode(code))
        snprintf(error, sizeof(error), "%s", "Invalid KeyCode enum.");
    if (error[0] != '\0')
        RaiseQuarnException("%s", error);
    return result;
}

// The inner block holds the converted name and the text, so both are destroyed before the raise.
// Without a manager, a name that KeyNameToKeyCode maps to 0 is unknown; for a name foo, the text
// becomes "Input Key named: foo is unknown".
bool QueryKeyName(MonoString* name, KeyQuery query)
{
    char error[kErrorBuffer] = {0};
    bool result = false;
    {
        const std::string keyName = MonoStringToStd(name);
        std::string text;
        if (const InputManager* input = GetInputManagerPtr())
            result = QueryKeyByNameForScript(*input, keyName, query, &text);
        else if (KeyNameToKeyCode(keyName) == 0)
            text = "Input Key named: " + keyName + " is unknown";
        snprintf(error, sizeof(error), "%s", text.c_str());
    }
    if (error[0] != '\0')
        RaiseQuarnException("%s", error);
    return result;
}

mono_bool Input_GetKeyInt(int code) { return QueryKeyCode(code, kKeyQueryHeld); }
mono_bool Input_GetKeyDownInt(int code) { return QueryKeyCode(code, kKeyQueryDown); }
mono_bool Input_GetKeyUpInt(int code) { return QueryKeyCode(code, kKeyQueryUp); }
mono_bool Input_GetKeyString(MonoString* name) { return QueryKeyName(name, kKeyQueryHeld); }
mono_bool Input_GetKeyDownString(MonoString* name) { return QueryKeyName(name, kKeyQueryDown); }

float Input_GetAxis(MonoString* name)
{
    const InputManager* input = GetInputManagerPtr();
    return input ? input->GetAxis(MonoStringToStd(name)) : 0.0f;
}

// Reads false when no manager exists, so mouse polling before input starts returns false.
bool QueryMouse(int button, KeyQuery query)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && QueryMouseButtonForScript(*input, button, query);
}

mono_bool Input_GetMouseButton(int button) { return QueryMouse(button, kKeyQueryHeld); }
mono_bool Input_GetMouseButtonDown(int button) { return QueryMouse(button, kKeyQueryDown); }
mono_bool Input_GetMouseButtonUp(int button) { return QueryMouse(button, kKeyQueryUp); }

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    // z is always 0, and without a manager the position is the origin.
    const InputManager* input = GetInputManagerPtr();
    *value = input ? Vector3f(input->GetMousePositionX(), input->GetMousePositionY(), 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
}

mono_bool Input_Get_Custom_PropAnyKeyDown()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetAnyKeyDown();
}

void Input_INTERNAL_get_acceleration(Vector3f* value) { GetAcceleration(value->x, value->y, value->z); }

int Input_Get_Custom_PropTouchCount() { return GetActiveTouchCount(); }

// A failed lookup raises with the text GetTouchForScript gives. That text is copied out first so
// its string is destroyed before the raise.
void Input_INTERNAL_CALL_GetTouch(int index, Touch* result)
{
    char error[kErrorBuffer] = {0};
    {
        std::string text;
        if (!GetTouchForScript(index, *result, text))
            snprintf(error, sizeof(error), "%s", text.c_str());
    }
    if (error[0] != '\0')
        RaiseQuarnException("%s", error);
}

int Input_Get_Custom_PropDeviceOrientation() { return GetDeviceOrientation(); }

MonoString* Input_Get_Custom_PropCompositionString()
{
    const InputManager* input = GetInputManagerPtr();
    // Gives an empty string when no manager exists.
    return CreateMonoStringFromStd(input ? input->GetCompositionString() : std::string());
}

void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    // The position is dropped when no manager exists.
    if (InputManager* input = GetInputManagerPtr())
        input->SetCompositionCursorPos(value->x, value->y);
}
} // namespace

// The plain reads that neither raise nor take strings register raw (see InternalCallList::AddRaw):
// scripts make them many times a frame.
void ExportInputBindings(InternalCallList& list)
{
    list.Add("Input", "GetKeyInt", &Input_GetKeyInt);
    list.Add("Input", "GetKeyString", &Input_GetKeyString);
    list.Add("Input", "GetKeyUpInt", &Input_GetKeyUpInt);
    list.Add("Input", "GetKeyDownInt", &Input_GetKeyDownInt);
    list.Add("Input", "GetKeyDownString", &Input_GetKeyDownString);
    list.Add("Input", "GetAxis", &Input_GetAxis);
    list.AddRaw("Input", "GetMouseButton", &Input_GetMouseButton);
    list.AddRaw("Input", "GetMouseButtonDown", &Input_GetMouseButtonDown);
    list.AddRaw("Input", "GetMouseButtonUp", &Input_GetMouseButtonUp);
    list.AddRaw("Input", "INTERNAL_get_mousePosition", &Input_INTERNAL_get_mousePosition);
    list.AddRaw("Input", "get_anyKeyDown", &Input_Get_Custom_PropAnyKeyDown);
    list.AddRaw("Input", "INTERNAL_get_acceleration", &Input_INTERNAL_get_acceleration);
    list.AddRaw("Input", "get_touchCount", &Input_Get_Custom_PropTouchCount);
    list.Add("Input", "INTERNAL_CALL_GetTouch", &Input_INTERNAL_CALL_GetTouch);
    list.AddRaw("Input", "get_deviceOrientation", &Input_Get_Custom_PropDeviceOrientation);
    list.Add("Input", "get_compositionString", &Input_Get_Custom_PropCompositionString);
    list.AddRaw("Input", "INTERNAL_set_compositionCursorPos", &Input_INTERNAL_set_compositionCursorPos);
}
