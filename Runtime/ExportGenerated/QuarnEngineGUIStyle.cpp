/*
 * Backs the managed GUIStyle with a native GUIStyle record whose address sits in a slot of the
 * managed object. Init creates the record and registers it in a process-wide set. Cleanup runs at
 * finalization: it empties the slot and queues the record, and the main thread then frees it
 * through ReleaseStyleRecord, which deletes only records still in the set. After managed settings
 * change, Internal_ApplyToCache must copy them into the record, using field handles that FieldsOf
 * caches per class. The draw, measure and cursor calls receive the record pointer directly, raise
 * when it is null, and convert the managed text and image on each call.
 */
#include <cstddef>
#include <mutex>
#include <unordered_set>

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/GUIStyleCallArguments.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// The managed GUIStyle keeps its native record's address as its first field and copies its
// settings into it field by field; drawing and measuring then read only the native record.
namespace
{
// Returns a reference to the pointer-sized slot inside the managed object, so assigning through it
// changes what the managed style holds. Init and Cleanup write the slot; every other caller only
// loads it.
GUIStyle*& RecordSlot(MonoObject* self)
{
    return *reinterpret_cast<GUIStyle**>(GetManagedRecordField(self));
}

// A style whose record is gone (never made, or released by its finalizer) cannot be used.
GUIStyle& Record(GUIStyle* style)
{
    if (!style)
        RaiseNullReferenceException("The GUI style has no native record");
    return *style;
}

// A null managed receiver raises the null-object exception before the slot is read. A live
// receiver with an empty slot raises through Record instead.
GUIStyle& RecordOf(MonoObject* self)
{
    if (!self)
        RaiseNullExceptionObject();
    return Record(RecordSlot(self));
}

// A null managed string yields an empty text rather than raising. Otherwise the text is built from
// the string's own UTF-16 characters and length, with no conversion to another encoding here.
UTF16Text TextOf(void* managedString)
{
    MonoString* s = static_cast<MonoString*>(managedString);
    if (!s)
        return UTF16Text();
    return MakeUTF16TextView(reinterpret_cast<const uint16_t*>(mono_string_chars(s)), mono_string_length(s));
}

Texture* ImageOf(void* wrapper)
{
    return ObjectFromScriptingWrapper<Texture>(static_cast<MonoObject*>(wrapper));
}

// Every record a managed style owns, so that none is ever held only by managed memory: records of
// styles still alive at exit stay reachable, and a record is freed exactly once.
std::mutex gRecordsLock;
std::unordered_set<GUIStyle*>& LiveRecords()
{
    // Never destroyed: finalizers and exit-time checks may look at it after static destructors.
    static std::unordered_set<GUIStyle*>* records = new std::unordered_set<GUIStyle*>();
    return *records;
}

// Runs on the main thread for each queued record. Erasing under the lock decides ownership: only
// the call that actually removes the pointer deletes it, so a record that is no longer in the set
// is left alone. The delete runs after the lock is released, so the GUIStyle destructor never runs
// while another thread waits on the set.
void ReleaseStyleRecord(void* record)
{
    GUIStyle* style = static_cast<GUIStyle*>(record);
    {
        std::lock_guard<std::mutex> lock(gRecordsLock);
        if (LiveRecords().erase(style) == 0)
            return;
    }
    delete style;
}

// Creates a record only when the slot is empty, so a repeated Init keeps the existing record
// instead of replacing it. The record is stored in the slot first and then registered under the
// same lock that ReleaseStyleRecord takes.
void GUIStyle_CUSTOM_Init(MonoObject* self)
{
    if (!self)
        RaiseNullExceptionObject();
    GUIStyle*& slot = RecordSlot(self);
    if (!slot)
    {
        slot = new GUIStyle();
        std::lock_guard<std::mutex> lock(gRecordsLock);
        LiveRecords().insert(slot);
    }
}

// Runs on the finalizer thread: the record is only queued; the main thread frees it.
void GUIStyle_CUSTOM_Cleanup(MonoObject* self)
{
    // Unlike the other calls, a null receiver is ignored rather than raised, since this runs
    // during finalization.
    if (!self)
        return;
    GUIStyle*& slot = RecordSlot(self);
    if (GUIStyle* record = slot)
    {
        // Clearing the slot before queuing means a second Cleanup finds nothing and queues
        // nothing. Any later call on this object then raises in Record instead of reaching a
        // record that is about to be freed.
        slot = nullptr;
        EnqueueMainThreadRelease(&ReleaseStyleRecord, record);
    }
}

// Field handles of the managed style classes, looked up by name once per class.
struct StyleFields
{
    // The class these handles were looked up for; FieldsOf compares it to decide whether the cache
    // is current.
    MonoClass* styleClass = nullptr;
    // Handles for the eight state fields, in the order normal, hover, active, focused, then the
    // four on-states. ApplyToCache relies on this order matching its own state array.
    MonoClassField* looks[8] = {};
    MonoClassField* offsets[4] = {};  // border, padding, margin, overflow (managed order)
    MonoClassField *font = nullptr, *imagePosition = nullptr, *alignment = nullptr, *wordWrap = nullptr,
                   *clipping = nullptr, *contentOffset = nullptr, *clipOffset = nullptr, *fixedWidth = nullptr,
                   *fixedHeight = nullptr, *fontSize = nullptr, *fontStyle = nullptr;
    // The class of the state objects, taken from the declared type of the first state field,
    // together with the two fields read from each state.
    MonoClass* lookClass = nullptr;
    MonoClassField *background = nullptr, *textColor = nullptr;
    // The class of the offset objects, taken from the declared type of the border field.
    MonoClass* offsetClass = nullptr;
    MonoClassField* edges[4] = {};  // left, right, top, bottom
};

// Keeps a single cached entry. A call with the same class returns at once, while a call with
// another class resets every handle and looks all of them up again; for example, classes A, then
// B, then A cause three full lookups. A field name the class lacks leaves its handle null, and
// ValueOf turns that into a default value.
const StyleFields& FieldsOf(MonoClass* styleClass)
{
    static StyleFields fields;
    if (fields.styleClass == styleClass)
        return fields;
    fields = StyleFields();
    fields.styleClass = styleClass;
    auto field = [](MonoClass* klass, const char* name) { return mono_class_get_field_from_name(klass, name); };
    static const char* const lookNames[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < 8; ++i)
        fields.looks[i] = field(styleClass, lookNames[i]);
    static const char* const offsetNames[4] = {"m_Border", "m_Padding", "m_Margin", "m_Overflow"};
    for (int i = 0; i < 4; ++i)
        fields.offsets[i] = field(styleClass, offsetNames[i]);
    fields.font = field(styleClass, "m_Font");
    fields.imagePosition = field(styleClass, "m_ImagePosition");
    fields.alignment = field(styleClass, "m_Alignment");
    fields.wordWrap = field(styleClass, "m_WordWrap");
    fields.clipping = field(styleClass, "m_Clipping");
    fields.contentOffset = field(styleClass, "m_ContentOffset");
    fields.clipOffset = field(styleClass, "m_ClipOffset");
    fields.fixedWidth = field(styleClass, "m_FixedWidth");
    fields.fixedHeight = field(styleClass, "m_FixedHeight");
    fields.fontSize = field(styleClass, "m_FontSize");
    fields.fontStyle = field(styleClass, "m_FontStyle");
    // State fields are resolved only when the first state field exists, because its type supplies
    // their class; otherwise background and textColor stay null.
    if (fields.looks[0])
    {
        fields.lookClass = mono_class_from_mono_type(mono_field_get_type(fields.looks[0]));
        fields.background = field(fields.lookClass, "m_Background");
        fields.textColor = field(fields.lookClass, "m_TextColor");
    }
    // The edge handles likewise depend on the border field's type. With no border field, every
    // offset edge reads as 0.
    if (fields.offsets[0])
    {
        fields.offsetClass = mono_class_from_mono_type(mono_field_get_type(fields.offsets[0]));
        static const char* const edgeNames[4] = {"m_Left", "m_Right", "m_Top", "m_Bottom"};
        for (int i = 0; i < 4; ++i)
            fields.edges[i] = field(fields.offsetClass, edgeNames[i]);
    }
    return fields;
}

// Returns a value-initialised T (0 for int, 0.0f for float, null for a pointer) when either the
// object or the field handle is null. A missing managed sub-object or an unknown field therefore
// never stops the copy.
template<class T>
T ValueOf(MonoObject* object, MonoClassField* field)
{
    T value{};
    if (object && field)
        mono_field_get_value(object, field, &value);
    return value;
}

MonoObject* ObjectOf(MonoObject* object, MonoClassField* field)
{
    return ValueOf<MonoObject*>(object, field);
}

// Copies the whole managed style into its record in one pass. The managed side must call it after
// changing settings, since drawing and measuring read only the record. Every field is overwritten,
// so settings the managed object lacks fall back to the defaults ValueOf gives.
void GUIStyle_CUSTOM_Internal_ApplyToCache(MonoObject* self)
{
    GUIStyle& n = RecordOf(self);
    const StyleFields& f = FieldsOf(mono_object_get_class(self));
    GUIStyleState* states[8] = {&n.normal, &n.hover, &n.active, &n.focused,
                                &n.onNormal, &n.onHover, &n.onActive, &n.onFocused};
    for (int i = 0; i < 8; ++i)
    {
        MonoObject* look = ObjectOf(self, f.looks[i]);
        states[i]->background.SetInstanceID(InstanceIDFromScriptingWrapper(ObjectOf(look, f.background)));
        // A null state object gets opaque black with alpha 1; a present one is read through
        // ValueOf.
        states[i]->textColor = look ? ValueOf<ColorRGBAf>(look, f.textColor) : ColorRGBAf(0, 0, 0, 1);
    }
    // The managed order is border, padding, margin, overflow; the record keeps margin before padding.
    RectOffset* offsets[4] = {&n.border, &n.padding, &n.margin, &n.overflow};
    // Each managed offset object lands on the record member of the same name, so the record's own
    // member order does not matter. A null offset object sets all four edges to 0.
    for (int i = 0; i < 4; ++i)
    {
        MonoObject* edges = ObjectOf(self, f.offsets[i]);
        offsets[i]->left = ValueOf<int>(edges, f.edges[0]);
        offsets[i]->right = ValueOf<int>(edges, f.edges[1]);
        offsets[i]->top = ValueOf<int>(edges, f.edges[2]);
        offsets[i]->bottom = ValueOf<int>(edges, f.edges[3]);
    }
    n.font.SetInstanceID(InstanceIDFromScriptingWrapper(ObjectOf(self, f.font)));
    n.alignment = ValueOf<int>(self, f.alignment);
    // MonoBoolean is a byte, and any nonzero value counts as true.
    n.wordWrap = ValueOf<MonoBoolean>(self, f.wordWrap) != 0;
    n.clipping = ValueOf<int>(self, f.clipping);
    n.imagePosition = ValueOf<int>(self, f.imagePosition);
    n.contentOffset = ValueOf<Vector2f>(self, f.contentOffset);
    n.clipOffset = ValueOf<Vector2f>(self, f.clipOffset);
    n.fixedWidth = ValueOf<float>(self, f.fixedWidth);
    n.fixedHeight = ValueOf<float>(self, f.fixedHeight);
    n.fontSize = ValueOf<int>(self, f.fontSize);
    n.fontStyle = ValueOf<int>(self, f.fontStyle);
}

// The record pointer travels inside the argument block, so the check falls on arguments->target
// rather than on a managed receiver. A released record raises even when there is no graphics
// device; with no device, the call returns without drawing.
void GUIStyle_CUSTOM_Internal_Draw(GUIStyleDrawArguments* arguments, MonoBoolean isHover, MonoBoolean isActive,
                                   MonoBoolean on, MonoBoolean hasKeyboardFocus)
{
    GUIStyle& style = Record(arguments->target);
    if (!IsGfxDevice())
        return;
    style.Draw(arguments->position, TextOf(arguments->text), ImageOf(arguments->image), isHover != 0, isActive != 0,
               on != 0, hasKeyboardFocus != 0);
}

// Uses the same checks in the same order as Internal_Draw. The selection range and colours come
// from the argument block and are passed through unchanged.
void GUIStyle_CUSTOM_Internal_DrawWithTextSelection(GUIStyleDrawWithTextSelectionArguments* arguments,
                                                    MonoBoolean isHover, MonoBoolean isActive, MonoBoolean on,
                                                    MonoBoolean hasKeyboardFocus, MonoBoolean composition)
{
    GUIStyle& style = Record(arguments->target);
    if (!IsGfxDevice())
        return;
    style.DrawWithTextSelection(arguments->position, TextOf(arguments->text), ImageOf(arguments->image), isHover != 0,
                                isActive != 0, on != 0, hasKeyboardFocus != 0, composition != 0, arguments->firstPos,
                                arguments->lastPos, arguments->cursorColor, arguments->selectionColor);
}

// Checks the record before the device, like the other draw calls. Position and colour arrive by
// pointer from the managed side and are dereferenced for DrawCursor.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor(GUIStyle* target, const Rectf* position, MonoString* text,
                                                       MonoObject* image, int index, const ColorRGBAf* cursorColor)
{
    GUIStyle& style = Record(target);
    if (!IsGfxDevice())
        return;
    style.DrawCursor(*position, TextOf(text), ImageOf(image), index, *cursorColor);
}

// The measured size is written through the out pointer; measuring does not check for a graphics
// device.
void GUIStyle_CUSTOM_Internal_CalcSize(GUIStyle* target, MonoString* text, MonoObject* image, Vector2f* size)
{
    *size = Record(target).CalcSize(TextOf(text), ImageOf(image));
}

int GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(GUIStyle* target, const Rectf* position, MonoString* text,
                                                                MonoObject* image, const Vector2f* point)
{
    return Record(target).GetCursorStringIndex(*position, TextOf(text), ImageOf(image), *point);
}

Vector2f GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(GUIStyle* target, const Rectf* position,
                                                                       MonoString* text, MonoObject* image, int index)
{
    return Record(target).GetCursorPixelPosition(*position, TextOf(text), ImageOf(image), index);
}

float GUIStyle_CUSTOM_Internal_GetLineHeight(GUIStyle* target)
{
    return Record(target).GetLineHeight();
}

// Returns 0 when no event manager exists yet, so callers still get a value before GUI events
// start.
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset()
{
    GUIEventManager* manager = GUIEventManager::Get();
    return manager ? manager->GetCursorFlashOffset() : 0.0f;
}

void GUIStyle_CUSTOM_SetDefaultFont(MonoObject* font)
{
    GUIStyle::SetDefaultFont(ObjectFromScriptingWrapper<Font>(font));
}

// Returns a fixed value and reads no state. It neither raises nor takes arguments, which is why it
// is registered raw.
float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}
} // namespace

// Binds each managed method name to its native entry point. The two calls that neither raise nor
// take arguments are registered raw.
void ExportGUIStyleBindings(InternalCallList& list)
{
    list.Add("GUIStyle", "Init", &GUIStyle_CUSTOM_Init);
    list.Add("GUIStyle", "Cleanup", &GUIStyle_CUSTOM_Cleanup);
    list.Add("GUIStyle", "Internal_ApplyToCache", &GUIStyle_CUSTOM_Internal_ApplyToCache);
    list.Add("GUIStyle", "Internal_Draw", &GUIStyle_CUSTOM_Internal_Draw);
    list.Add("GUIStyle", "Internal_DrawWithTextSelection",
             &GUIStyle_CUSTOM_Internal_DrawWithTextSelection);
    list.Add("GUIStyle", "INTERNAL_CALL_Internal_DrawCursor",
             &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor);
    list.Add("GUIStyle", "Internal_CalcSize", &GUIStyle_CUSTOM_Internal_CalcSize);
    list.Add("GUIStyle", "INTERNAL_CALL_Internal_GetCursorStringIndex",
             &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex);
    list.Add("GUIStyle", "INTERNAL_CALL_Internal_GetCursorPixelPosition",
             &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition);
    list.Add("GUIStyle", "Internal_GetLineHeight", &GUIStyle_CUSTOM_Internal_GetLineHeight);
    list.AddRaw("GUIStyle", "Internal_GetCursorFlashOffset",
                &GUIStyle_CUSTOM_Internal_GetCursorFlashOffset);
    list.Add("GUIStyle", "SetDefaultFont", &GUIStyle_CUSTOM_SetDefaultFont);
    list.AddRaw("GUISettings", "Internal_GetCursorFlashSpeed",
                &GUISettings_CUSTOM_Internal_GetCursorFlashSpeed);
}
