#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Threads/Thread.h"

namespace
{
OnScreenKeyboard*& KeyboardRecord(MonoObject* self)
{
    return *reinterpret_cast<OnScreenKeyboard**>(GetManagedRecordField(self));
}

void iPhoneKeyboard_InternalConstructorHelper(MonoObject* self, const KeyboardOpenArguments* arguments, MonoString* text,
                                              MonoString* placeholder)
{
    OnScreenKeyboard*& record = KeyboardRecord(self);
    // A constructor run twice on one object would otherwise lose the first record.
    DestroyScriptKeyboard(record);
    record = CreateScriptKeyboard(MonoStringToStd(text), *arguments, MonoStringToStd(placeholder));
}

MonoString* iPhoneKeyboard_Get_Custom_PropText(MonoObject* self)
{
    return CreateMonoStringFromStd(GetScriptKeyboardText(KeyboardRecord(self)));
}

mono_bool iPhoneKeyboard_Get_Custom_PropDone(MonoObject* self)
{
    return GetScriptKeyboardDone(KeyboardRecord(self));
}

void ReleaseKeyboardRecord(void* record)
{
    OnScreenKeyboard* keyboard = static_cast<OnScreenKeyboard*>(record);
    DestroyScriptKeyboard(keyboard);
}

// The finalizer calls this on the runtime's finalizer thread, while the main thread may be reading
// the keyboard: there the record only changes hands, and the main thread releases it.
void iPhoneKeyboard_Destroy(MonoObject* self)
{
    OnScreenKeyboard*& field = KeyboardRecord(self);
    OnScreenKeyboard* record = field;
    if (record == nullptr)
        return;
    field = nullptr;
    if (IsMainThread())
        ReleaseKeyboardRecord(record);
    else
        EnqueueMainThreadRelease(&ReleaseKeyboardRecord, record);
}
} // namespace

void ExportiPhoneKeyboardBindings(InternalCallList& list)
{
    list.Add("iPhoneKeyboard", "iPhoneKeyboard_InternalConstructorHelper",
             &iPhoneKeyboard_InternalConstructorHelper);
    list.Add("iPhoneKeyboard", "get_text", &iPhoneKeyboard_Get_Custom_PropText);
    list.Add("iPhoneKeyboard", "get_done", &iPhoneKeyboard_Get_Custom_PropDone);
    list.Add("iPhoneKeyboard", "Destroy", &iPhoneKeyboard_Destroy);
}
