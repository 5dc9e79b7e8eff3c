#include "Runtime/Mono/MonoScriptFieldTransfer.h"

#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr TransferMetaFlags kScriptFieldFlags = 0x800;
constexpr TransferMetaFlags kScriptByteFieldFlags = 0x900;
constexpr int kMaxNestedDepth = 7;

constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;
constexpr uint32_t kFieldAccessMask = 0x7;
constexpr uint32_t kFieldPublic = 0x6;
constexpr uint32_t kTypeSerializable = 0x2000;

// The managed layer-mask value: one 32-bit word of layer bits.
struct ScriptLayerMaskBits
{
    UInt32 m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// One serialized field of a class, with what its transfer needs to know worked out once.
struct ScriptFieldPlanEntry
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    MonoType* type = nullptr;
    int typeCode = 0;                      // MONO_TYPE_*
    MonoClass* fieldClass = nullptr;
    uint32_t offset = 0;                   // of the field within an object of its class
    bool isReference = false;              // a class field holding an engine object
    int enumBaseType = 0;                  // MONO_TYPE_* of an enum's underlying type; 0 otherwise
    // Arrays and lists: where the elements live.
    bool isArray = false;
    bool isList = false;
    MonoClassField* listItems = nullptr;
    MonoClassField* listSize = nullptr;
    MonoClassField* listVersion = nullptr;
    MonoClass* elementClass = nullptr;
    bool elementIsReference = false;
};

struct ScriptFieldPlan
{
    MonoClass* klass = nullptr;
    const ScriptFieldPlan* base = nullptr;  // the serialized base class's plan, walked first
    std::vector<ScriptFieldPlanEntry> fields;
};

bool ClassHasAttribute(MonoClass* klass, MonoClass* attribute)
{
    if (klass == nullptr || attribute == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_class(klass);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attribute);
    mono_custom_attrs_free(info);
    return has;
}

bool FieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attribute)
{
    if (attribute == nullptr)
        return false;
    MonoCustomAttrInfo* info = mono_custom_attrs_from_field(klass, field);
    if (info == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(info, attribute);
    mono_custom_attrs_free(info);
    return has;
}

template<class T>
T& FieldValue(MonoObject* object, MonoClassField* field)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
}

// The runtime does not move objects: a field is read and written in place at its planned offset.
template<class T>
T& FieldValue(MonoObject* object, const ScriptFieldPlanEntry& entry)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + entry.offset);
}

// Reference fields are read in place too (the runtime's own getter checks and copies generically).
MonoObject* GetObjectField(MonoObject* object, MonoClassField* field)
{
    return FieldValue<MonoObject*>(object, field);
}

template<class TransferFunction>
constexpr bool kIsTypeDescription = std::is_same_v<TransferFunction, TypeDescriptionTransfer>;
template<class TransferFunction>
constexpr bool kIsRemap = std::is_same_v<TransferFunction, ReferenceRemapTransfer>;

// One byte wide rows (bool, byte, byte enums) pad the stream to 4 after the byte.
template<class TransferFunction>
void TransferByteField(UInt8& value, const char* name, TransferMetaFlags flags, bool isBool, TransferFunction& transfer)
{
    transfer.TransferBasicData(value, name, "UInt8", flags);
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // A managed bool must never hold another bit pattern than 0 or 1.
        if (isBool)
            value = value != 0 ? 1 : 0;
    }
    transfer.Align();
}

// The managed string for text read into a string field. Loading mostly reads back what the field
// initialiser already holds: that string is kept. A new one is made by the runtime's UTF-8 call,
// never by sizing an empty string: that call does not switch the thread's state, and a collection
// it starts from engine code outside a script call aborts the runtime under its default suspension.
MonoString* StringFieldValue(MonoString* current, const std::string& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii && current && (size_t)mono_string_length(current) == text.size())
    {
        const mono_unichar2* chars = mono_string_chars(current);
        if (std::equal(text.begin(), text.end(), chars, [](char a, mono_unichar2 b) { return (mono_unichar2)a == b; }))
            return current;
    }
    return CreateMonoStringFromStd(text);
}

template<class TransferFunction>
void TransferStringField(ScriptFieldContext& context, MonoClassField* field, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else
    {
        std::string text;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
            text = MonoStringToStd(reinterpret_cast<MonoString*>(GetObjectField(context.instance, field)));
        transfer.Transfer(text, name, kScriptFieldFlags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            MonoString* current = reinterpret_cast<MonoString*>(GetObjectField(context.instance, field));
            // Bytes that are not UTF-8 give the empty string, never null.
            MonoString* value = StringFieldValue(current, text);
            if (value != current)
                mono_field_set_value(context.instance, field, value);
        }
    }
}

// Stores the wrapper of the object only when the field can hold it: a file pointing the reference
// at an object of another class must not hand natives an object of the wrong class.
void StoreReference(MonoObject* instance, MonoClassField* field, MonoClass* fieldClass, InstanceID id, bool threaded)
{
    MonoObject* wrapper = id != 0 ? InstanceIDToManagedWrapper(id, threaded) : nullptr;
    if (wrapper && !mono_class_is_assignable_from(fieldClass, mono_object_get_class(wrapper)))
        wrapper = nullptr;
    mono_field_set_value(instance, field, wrapper);
}

template<class TransferFunction>
void TransferReferenceField(ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass,
                            const char* name, TransferFunction& transfer)
{
    if constexpr (kIsTypeDescription<TransferFunction>)
    {
        const std::string typeName = std::string("PPtr<$") + mono_class_get_name(fieldClass) + ">";
        transfer.BeginField(name, typeName.c_str(), nullptr, kScriptFieldFlags);
        SInt32 fileID = 0, pathID = 0;
        transfer.TransferBasicData(fileID, "m_FileID", "SInt32", kHideInEditorMask);
        transfer.TransferBasicData(pathID, "m_PathID", "SInt32", kHideInEditorMask);
        transfer.EndField();
    }
    else
    {
        PPtr<Object> reference;
        if constexpr (!std::is_same_v<TransferFunction, BinaryReadTransfer>)
            reference.SetInstanceID(GetWrapperInstanceID(GetObjectField(context.instance, field)));
        transfer.Transfer(reference, name, kScriptFieldFlags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            StoreReference(context.instance, field, fieldClass, reference.GetInstanceID(),
                           (transfer.GetFlags() & kThreadedSerialization) != 0);
        else if constexpr (kIsRemap<TransferFunction>)
        {
            if (transfer.IsWritingBack())
                StoreReference(context.instance, field, fieldClass, reference.GetInstanceID(), false);
        }
    }
}

template<class TransferFunction>
void ApplyGUIStyleAfterTransfer(ScriptFieldContext& context, TransferFunction& transfer)
{
    bool apply = false;
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        apply = true;
    else if constexpr (kIsRemap<TransferFunction>)
        apply = transfer.IsWritingBack();
    if (apply && context.instance && context.classes->guiStyle && context.klass == context.classes->guiStyle)
        InvokeScriptMethodByName(context.instance, "Apply", nullptr, context.owner);
}

template<class TransferFunction>
bool TransferValueTypeField(ScriptFieldContext& context, const ScriptFieldPlanEntry& field, TransferFunction& transfer)
{
    MonoClass* fieldClass = field.fieldClass;
    const int enumBaseType = field.enumBaseType;
    const char* name = field.name;
    const ScriptClassCache& c = *context.classes;
    MonoObject* o = context.instance;
    if (fieldClass == c.vector3)
        transfer.Transfer(FieldValue<Vector3f>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.vector2)
        transfer.Transfer(FieldValue<Vector2f>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.vector4)
        transfer.Transfer(FieldValue<Vector4f>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.rect)
        transfer.Transfer(FieldValue<Rectf>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.quaternion)
        transfer.Transfer(FieldValue<Quaternionf>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.matrix4x4)
        transfer.Transfer(FieldValue<Matrix4x4f>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.color)
        transfer.Transfer(FieldValue<ColorRGBAf>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.color32)
        transfer.Transfer(FieldValue<ColorRGBA8>(o, field), name, kScriptFieldFlags);
    else if (fieldClass == c.layerMask)
        transfer.Transfer(FieldValue<ScriptLayerMaskBits>(o, field), name, kScriptFieldFlags);
    else if (enumBaseType != 0)
    {
        if (enumBaseType == MONO_TYPE_U1)
            TransferByteField(FieldValue<UInt8>(o, field), name, kScriptFieldFlags, false, transfer);
        else if (enumBaseType == MONO_TYPE_I4)
            transfer.TransferBasicData(FieldValue<SInt32>(o, field), name, "int", kScriptFieldFlags);
        else
        {
            const std::string message = std::string("Unsupported enum type: ") + name;
            LogMessage(message.c_str(), 0, "Runtime/Mono/MonoBehaviourSerialization", 467, kLogModeError,
                       context.owner ? context.owner->GetInstanceID() : 0);
        }
    }
    return true;
}

// Returns false when the walk of the current class must stop at this field (too deep).
// A managed curve field goes through its native curve's own transfer. A null field gets a new
// curve first, in every kind, so that what is written and read back have the same shape.
template<class TransferFunction>
void TransferCurveField(ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass, const char* name,
                        TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;  // curves hold no references
    else
    {
        MonoObject* curveObject = GetObjectField(context.instance, field);
        if (curveObject == nullptr)
        {
            curveObject = CreateManagedObject(fieldClass);
            if (curveObject == nullptr)
                return;
            MonoObject* exception = nullptr;
            InvokeDefaultConstructor(curveObject, &exception);
            if (exception)
            {
                LogManagedException(exception, context.owner ? context.owner->GetInstanceID() : 0);
                return;
            }
            mono_field_set_value(context.instance, field, curveObject);
        }
        AnimationCurve* curve = static_cast<AnimationCurve*>(*GetManagedRecordField(curveObject));
        if (curve == nullptr)
            return;
        transfer.Transfer(*curve, name, kScriptFieldFlags);
    }
}

// A new object of a nested class with its field initialisers run; a throwing constructor is logged
// and the object kept, as the field must not stay null.
MonoObject* NewNestedObject(MonoClass* klass, const ScriptFieldContext& context)
{
    MonoObject* object = CreateManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception)
        LogManagedException(exception, context.owner ? context.owner->GetInstanceID() : 0);
    return object;
}

// A user class the walk descends into: marked serializable, not of the core library.
bool IsNestedScriptClass(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeSerializable) != 0 && mono_class_get_image(klass) != mono_get_corlib();
}

template<class TransferFunction>
bool TransferNestedClassField(ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass,
                              const char* name, TransferFunction& transfer)
{
    if (fieldClass == context.klass)
        return true;  // a direct self-reference would recurse without end
    if (context.depth > kMaxNestedDepth)
        return false;
    if (!IsNestedScriptClass(fieldClass))
        return true;

    MonoObject* nested = GetObjectField(context.instance, field);
    if (nested == nullptr)
    {
        // Null nested objects are filled in every kind, writing included, so that what is written
        // and what is read back have the same shape.
        nested = NewNestedObject(fieldClass, context);
        if (nested == nullptr)
            return true;
        mono_field_set_value(context.instance, field, nested);
    }

    ScriptFieldContext inner = context;
    inner.instance = nested;
    inner.klass = fieldClass;
    inner.depth = context.depth + 1;
    if constexpr (kIsTypeDescription<TransferFunction>)
    {
        transfer.BeginField(name, mono_class_get_name(fieldClass), nullptr, kScriptFieldFlags);
        TransferScriptFields(inner, transfer);
        transfer.EndField();
    }
    else if constexpr (kIsRemap<TransferFunction>)
    {
        transfer.PushFieldMetaFlag(kScriptFieldFlags);
        TransferScriptFields(inner, transfer);
        transfer.PopFieldMetaFlag();
    }
    else
        TransferScriptFields(inner, transfer);
    return true;
}

// Where an array field's elements live: the script object's own array, or the internal array of
// a core-library list together with its count and version slots.
struct ResolvedArrayField
{
    MonoObject* owner = nullptr;           // the script object, or the list object
    MonoClassField* arrayField = nullptr;  // the array field within the owner
    MonoClass* elementClass = nullptr;
    MonoClassField* countSlot = nullptr;   // the list's element count; none for a plain array
    MonoClassField* versionSlot = nullptr; // advanced on change so live enumerators notice
    bool elementIsReference = false;
};

bool ResolveArrayField(ScriptFieldContext& context, const ScriptFieldPlanEntry& entry, ResolvedArrayField& out)
{
    out.elementClass = entry.elementClass;
    out.elementIsReference = entry.elementIsReference;
    if (!entry.isList)
    {
        out.owner = context.instance;
        out.arrayField = entry.field;
        return true;
    }
    out.arrayField = entry.listItems;
    out.countSlot = entry.listSize;
    out.versionSlot = entry.listVersion;
    MonoObject* list = GetObjectField(context.instance, entry.field);
    if (list == nullptr)
    {
        list = CreateManagedObject(entry.fieldClass);
        if (list == nullptr)
            return false;
        InvokeDefaultConstructorLogged(list);
    }
    out.owner = list;
    return true;
}

MonoArray* GetArray(const ResolvedArrayField& r)
{
    return reinterpret_cast<MonoArray*>(GetObjectField(r.owner, r.arrayField));
}

// A list's count, never more than its internal array holds; an array's length; 0 for null.
size_t ElementCount(const ResolvedArrayField& r)
{
    MonoArray* array = GetArray(r);
    if (array == nullptr)
        return 0;
    const size_t length = mono_array_length(array);
    if (r.countSlot == nullptr)
        return length;
    const SInt32 count = FieldValue<SInt32>(r.owner, r.countSlot);
    return count < 0 ? 0 : std::min<size_t>((size_t)count, length);
}

void StoreArray(const ResolvedArrayField& r, MonoArray* array, size_t count)
{
    mono_field_set_value(r.owner, r.arrayField, array);
    if (r.countSlot)
        FieldValue<SInt32>(r.owner, r.countSlot) = (SInt32)count;
    if (r.versionSlot)
        FieldValue<SInt32>(r.owner, r.versionSlot)++;
}

// Plain-data elements go through a temporary native vector, so that the framework's array form
// (and its refusal of counts the remaining data cannot hold) applies to them as to its own arrays.
template<class T, class TransferFunction>
void TransferPlainArray(const ResolvedArrayField& r, const char* name, TransferMetaFlags flags, bool isBool,
                        TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsTypeDescription<TransferFunction> && std::is_same_v<T, SInt32>)
    {
        // Script ints are described as "int", in arrays as in single fields.
        transfer.BeginField(name, "vector", nullptr, flags);
        SInt32 size = 0, element = 0;
        transfer.BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        transfer.TransferBasicData(element, "data", "int", kNoTransferFlags);
        transfer.EndArrayField();
        transfer.EndField();
    }
    else
    {
        // The managed element must have the native row's layout to be copied as it is.
        if ((size_t)mono_class_array_element_size(r.elementClass) != sizeof(T))
            return;
        std::vector<T> values;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            if (MonoArray* array = GetArray(r))
            {
                const T* first = reinterpret_cast<const T*>(mono_array_addr_with_size(array, sizeof(T), 0));
                values.assign(first, first + ElementCount(r));
            }
        }
        transfer.Transfer(values, name, flags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            MonoArray* fresh = mono_array_new(mono_domain_get(), r.elementClass, values.size());
            T* target = reinterpret_cast<T*>(mono_array_addr_with_size(fresh, sizeof(T), 0));
            for (size_t i = 0; i < values.size(); i++)
            {
                target[i] = values[i];
                if constexpr (std::is_same_v<T, UInt8>)
                    if (isBool)
                        target[i] = target[i] != 0 ? 1 : 0;
            }
            StoreArray(r, fresh, values.size());
        }
    }
}

template<class TransferFunction>
void TransferStringArray(const ResolvedArrayField& r, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else
    {
        std::vector<std::string> values;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            if (MonoArray* array = GetArray(r))
            {
                const size_t count = ElementCount(r);
                values.reserve(count);
                for (size_t i = 0; i < count; i++)
                    values.push_back(MonoStringToStd(mono_array_get(array, MonoString*, i)));
            }
        }
        transfer.Transfer(values, name, kScriptFieldFlags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            MonoArray* fresh = mono_array_new(mono_domain_get(), mono_get_string_class(), values.size());
            for (size_t i = 0; i < values.size(); i++)
                mono_array_setref(fresh, i, CreateMonoStringFromStd(values[i]));
            StoreArray(r, fresh, values.size());
        }
    }
}

MonoObject* CheckedWrapper(InstanceID id, MonoClass* elementClass, bool threaded)
{
    MonoObject* wrapper = id != 0 ? InstanceIDToManagedWrapper(id, threaded) : nullptr;
    if (wrapper && !mono_class_is_assignable_from(elementClass, mono_object_get_class(wrapper)))
        return nullptr;
    return wrapper;
}

MonoArray* WrapperArray(const std::vector<PPtr<Object>>& references, MonoClass* elementClass, bool threaded)
{
    MonoArray* fresh = mono_array_new(mono_domain_get(), elementClass, references.size());
    for (size_t i = 0; i < references.size(); i++)
        mono_array_setref(fresh, i, CheckedWrapper(references[i].GetInstanceID(), elementClass, threaded));
    return fresh;
}

template<class TransferFunction>
void TransferReferenceArray(const ResolvedArrayField& r, const char* name, TransferFunction& transfer)
{
    if constexpr (kIsTypeDescription<TransferFunction>)
    {
        const std::string typeName = std::string("PPtr<$") + mono_class_get_name(r.elementClass) + ">";
        transfer.BeginField(name, "vector", nullptr, kScriptFieldFlags);
        SInt32 size = 0;
        transfer.BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        transfer.BeginField("data", typeName.c_str(), nullptr, kNoTransferFlags);
        SInt32 fileID = 0, pathID = 0;
        transfer.TransferBasicData(fileID, "m_FileID", "SInt32", kHideInEditorMask);
        transfer.TransferBasicData(pathID, "m_PathID", "SInt32", kHideInEditorMask);
        transfer.EndField();
        transfer.EndArrayField();
        transfer.EndField();
    }
    else
    {
        std::vector<PPtr<Object>> references;
        MonoArray* array = GetArray(r);
        if constexpr (!std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            const size_t count = ElementCount(r);
            references.resize(count);
            for (size_t i = 0; i < count; i++)
                references[i].SetInstanceID(GetWrapperInstanceID(mono_array_get(array, MonoObject*, i)));
        }
        transfer.Transfer(references, name, kScriptFieldFlags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            StoreArray(r, WrapperArray(references, r.elementClass, (transfer.GetFlags() & kThreadedSerialization) != 0),
                       references.size());
        else if constexpr (kIsRemap<TransferFunction>)
        {
            // Without write-back the managed array is left alone; with it a null array becomes empty.
            if (transfer.IsWritingBack())
                StoreArray(r, WrapperArray(references, r.elementClass, false), references.size());
        }
    }
}

// The walk context of one element of an array of a nested class.
ScriptFieldContext GetArrayElementContext(const ScriptFieldContext& context, MonoClass* elementClass, MonoObject* element)
{
    ScriptFieldContext inner = context;
    inner.instance = element;
    inner.klass = elementClass;
    inner.depth = context.depth + 1;
    return inner;
}

// A new managed array of `count` elements holding the old array's first elements, stored in the
// field (or the list, whose count and version follow).
MonoArray* ResizeScriptArray(const ResolvedArrayField& r, size_t count)
{
    MonoArray* old = GetArray(r);
    MonoArray* fresh = mono_array_new(mono_domain_get(), r.elementClass, count);
    const size_t keep = old ? std::min<size_t>(count, ElementCount(r)) : 0;
    for (size_t i = 0; i < keep; i++)
        mono_array_setref(fresh, i, mono_array_get(old, MonoObject*, i));
    StoreArray(r, fresh, count);
    return fresh;
}

// Gives every element a value before it is walked: null elements get a new object of the element
// class (in every kind, writing included, like nested fields). Returns the array and its count.
MonoArray* PrepareNestedClassArray(const ScriptFieldContext& context, const ResolvedArrayField& r, size_t& count)
{
    MonoArray* array = GetArray(r);
    count = ElementCount(r);
    for (size_t i = 0; i < count; i++)
    {
        if (mono_array_get(array, MonoObject*, i) == nullptr)
            mono_array_setref(array, i, NewNestedObject(r.elementClass, context));
    }
    return array;
}

// Elements of a nested class: the count, then each element's fields in walk order.
template<class TransferFunction>
void TransferNestedClassArray(ScriptFieldContext& context, const ResolvedArrayField& r, const char* name,
                              TransferFunction& transfer)
{
    const char* className = mono_class_get_name(r.elementClass);
    if constexpr (kIsTypeDescription<TransferFunction>)
    {
        // The element layout comes from a fresh element: the class's own fields and defaults.
        MonoObject* sample = NewNestedObject(r.elementClass, context);
        if (sample == nullptr)
            return;
        // The field's node carries the element class's name; each element is a "Generic Mono" record.
        transfer.BeginField(name, className, nullptr, kScriptFieldFlags);
        SInt32 size = 0;
        transfer.BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        transfer.BeginField("data", "Generic Mono", nullptr, kNoTransferFlags);
        ScriptFieldContext inner = GetArrayElementContext(context, r.elementClass, sample);
        TransferScriptFields(inner, transfer);
        transfer.EndField();
        transfer.EndArrayField();
        transfer.EndField();
    }
    else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // The count is checked against the bytes left before any array is made: a hostile file
        // must not size a managed array. Each element takes at least one byte.
        SInt32 count = 0;
        if (!transfer.ReadElementCount(count, 1))
        {
            ResizeScriptArray(r, 0);
            return;
        }
        MonoArray* array = mono_array_new(mono_domain_get(), r.elementClass, (size_t)count);
        size_t read = 0;
        for (; read < (size_t)count && !transfer.IsOutOfBounds(); read++)
        {
            MonoObject* element = NewNestedObject(r.elementClass, context);
            if (element == nullptr)
                break;
            mono_array_setref(array, read, element);
            ScriptFieldContext inner = GetArrayElementContext(context, r.elementClass, element);
            TransferScriptFields(inner, transfer);
        }
        StoreArray(r, array, (size_t)count);
        if (read < (size_t)count)
            ResizeScriptArray(r, read);
    }
    else
    {
        size_t count = 0;
        MonoArray* array = PrepareNestedClassArray(context, r, count);
        if constexpr (kIsRemap<TransferFunction>)
            transfer.PushFieldMetaFlag(kScriptFieldFlags);
        else
        {
            SInt32 stored = (SInt32)count;
            transfer.TransferBasicData(stored, "size", "int", kNoTransferFlags);
        }
        for (size_t i = 0; i < count; i++)
        {
            ScriptFieldContext inner = GetArrayElementContext(context, r.elementClass, mono_array_get(array, MonoObject*, i));
            TransferScriptFields(inner, transfer);
        }
        if constexpr (kIsRemap<TransferFunction>)
            transfer.PopFieldMetaFlag();
    }
}

// Returns false when the element type is not serialized (the field is skipped).
template<class TransferFunction>
bool TransferArrayElements(ScriptFieldContext& context, const ResolvedArrayField& r, const char* name,
                           TransferFunction& transfer)
{
    const ScriptClassCache& c = *context.classes;
    MonoClass* e = r.elementClass;
    switch (mono_type_get_type(mono_class_get_type(e)))
    {
    case MONO_TYPE_I4:
        TransferPlainArray<SInt32>(r, name, kScriptFieldFlags, false, transfer);
        return true;
    case MONO_TYPE_R4:
        TransferPlainArray<float>(r, name, kScriptFieldFlags, false, transfer);
        return true;
    case MONO_TYPE_U1:
        TransferPlainArray<UInt8>(r, name, kScriptFieldFlags, false, transfer);
        return true;
    case MONO_TYPE_STRING:
        TransferStringArray(r, name, transfer);
        return true;
    default:
        break;
    }
    if (e == c.vector3)
        TransferPlainArray<Vector3f>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.vector2)
        TransferPlainArray<Vector2f>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.vector4)
        TransferPlainArray<Vector4f>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.quaternion)
        TransferPlainArray<Quaternionf>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.matrix4x4)
        TransferPlainArray<Matrix4x4f>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.color)
        TransferPlainArray<ColorRGBAf>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.color32)
        TransferPlainArray<ColorRGBA8>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.rect)
        TransferPlainArray<Rectf>(r, name, kScriptFieldFlags, false, transfer);
    else if (e == c.layerMask)
        TransferPlainArray<ScriptLayerMaskBits>(r, name, kScriptFieldFlags, false, transfer);
    else if (mono_type_get_type(mono_class_get_type(e)) == MONO_TYPE_BOOLEAN)
        TransferPlainArray<UInt8>(r, name, kScriptByteFieldFlags, true, transfer);
    else if (mono_class_is_enum(e))
    {
        const int baseType = mono_type_get_type(mono_class_enum_basetype(e));
        if (baseType == MONO_TYPE_U1)
            TransferPlainArray<UInt8>(r, name, kScriptFieldFlags, false, transfer);
        else if (baseType == MONO_TYPE_I4)
            TransferPlainArray<SInt32>(r, name, kScriptFieldFlags, false, transfer);
        else
        {
            const std::string message = std::string("Unsupported enum type: ") + name;
            LogMessage(message.c_str(), 0, "./Runtime/Mono/MonoBehaviourSerialization_Array", 424, kLogModeError,
                       context.owner ? context.owner->GetInstanceID() : 0);
            return false;
        }
    }
    else if (r.elementIsReference)
        TransferReferenceArray(r, name, transfer);
    else if (mono_type_get_type(mono_class_get_type(e)) == MONO_TYPE_CLASS && IsNestedScriptClass(e))
    {
        // Elements are one level deeper than the array's owner; past the deepest level the
        // field is left out and the walk goes on with the next one.
        if (context.depth > kMaxNestedDepth)
            return false;
        TransferNestedClassArray(context, r, name, transfer);
    }
    else
        return false;  // nested arrays, generics, user structs, other classes
    return true;
}

template<class TransferFunction>
void TransferArrayField(ScriptFieldContext& context, const ScriptFieldPlanEntry& entry, TransferFunction& transfer)
{
    ResolvedArrayField resolved;
    if (!ResolveArrayField(context, entry, resolved))
        return;
    // A list created for a null field is kept only when its elements are serialized, and never by
    // a remap that does not write back (it leaves the script's arrays as they are).
    bool keepCreated = true;
    if constexpr (kIsRemap<TransferFunction>)
        keepCreated = transfer.IsWritingBack();
    if (TransferArrayElements(context, resolved, entry.name, transfer) && resolved.owner != context.instance && keepCreated)
        mono_field_set_value(context.instance, entry.field, resolved.owner);
}

// Returns false when the walk stops at this field.
template<class TransferFunction>
bool TransferOneField(ScriptFieldContext& context, const ScriptFieldPlanEntry& entry, TransferFunction& transfer)
{
    MonoClassField* field = entry.field;
    const char* name = entry.name;
    MonoObject* o = context.instance;
    switch (entry.typeCode)
    {
    case MONO_TYPE_BOOLEAN:
        TransferByteField(FieldValue<UInt8>(o, entry), name, kScriptByteFieldFlags, true, transfer);
        return true;
    case MONO_TYPE_U1:
        TransferByteField(FieldValue<UInt8>(o, entry), name, kScriptByteFieldFlags, false, transfer);
        return true;
    case MONO_TYPE_I4:
        transfer.TransferBasicData(FieldValue<SInt32>(o, entry), name, "int", kScriptFieldFlags);
        return true;
    case MONO_TYPE_R4:
        transfer.TransferBasicData(FieldValue<float>(o, entry), name, "float", kScriptFieldFlags);
        return true;
    case MONO_TYPE_R8:
        transfer.TransferBasicData(FieldValue<double>(o, entry), name, "double", kScriptFieldFlags);
        return true;
    case MONO_TYPE_STRING:
        TransferStringField(context, field, name, transfer);
        return true;
    case MONO_TYPE_VALUETYPE:
        return TransferValueTypeField(context, entry, transfer);
    case MONO_TYPE_CLASS:
        if (entry.isReference)
        {
            TransferReferenceField(context, field, entry.fieldClass, name, transfer);
            return true;
        }
        if (entry.fieldClass == context.classes->animationCurve)
        {
            TransferCurveField(context, field, entry.fieldClass, name, transfer);
            return true;
        }
        return TransferNestedClassField(context, field, entry.fieldClass, name, transfer);
    default:
        if (entry.isArray)
            TransferArrayField(context, entry, transfer);
        // 16- and 64-bit integers, char, user structs and other generics are not serialized.
        return true;
    }
}

// Array fields: one-dimensional arrays, and the core library's List`1 through its internal array,
// count and version found by name.
void PlanArrayField(ScriptFieldPlanEntry& entry)
{
    if (entry.typeCode == MONO_TYPE_SZARRAY)
    {
        entry.isArray = true;
        entry.elementClass = mono_class_get_element_class(entry.fieldClass);
    }
    else if (entry.typeCode == MONO_TYPE_GENERICINST && std::strcmp(mono_class_get_name(entry.fieldClass), "List`1") == 0 &&
             mono_class_get_image(entry.fieldClass) == mono_get_corlib())
    {
        entry.listItems = mono_class_get_field_from_name(entry.fieldClass, "_items");
        entry.listSize = mono_class_get_field_from_name(entry.fieldClass, "_size");
        entry.listVersion = mono_class_get_field_from_name(entry.fieldClass, "_version");
        if (entry.listItems == nullptr || entry.listSize == nullptr)
            return;
        entry.isArray = entry.isList = true;
        entry.elementClass = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(entry.listItems)));
    }
    if (entry.isArray)
        entry.elementIsReference = mono_type_get_type(mono_class_get_type(entry.elementClass)) == MONO_TYPE_CLASS &&
                                   ClassIDFromScriptClass(entry.elementClass) != -1;
}

struct ScriptFieldPlanCache
{
    // Transfers run on the main and the loading thread.
    std::mutex mutex;
    std::unordered_map<MonoClass*, std::unique_ptr<ScriptFieldPlan>> plans;
};

ScriptFieldPlanCache& PlanCache()
{
    static ScriptFieldPlanCache cache;
    return cache;
}

const ScriptFieldPlan& BuildScriptFieldPlan(MonoClass* klass, const ScriptClassCache& classes,
                                            std::unordered_map<MonoClass*, std::unique_ptr<ScriptFieldPlan>>& plans)
{
    auto found = plans.find(klass);
    if (found != plans.end())
        return *found->second;
    std::unique_ptr<ScriptFieldPlan> plan = std::make_unique<ScriptFieldPlan>();
    plan->klass = klass;
    MonoClass* parent = mono_class_get_parent(klass);
    if (parent && parent != classes.monoBehaviour && parent != classes.scriptableObject && parent != mono_get_object_class())
        plan->base = &BuildScriptFieldPlan(parent, classes, plans);

    // Private fields only when the class itself asks for them, or each with its own attribute.
    const bool privateFlag = HasSerializePrivateVariables(klass, classes);
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if (flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
            continue;
        if ((flags & kFieldAccessMask) != kFieldPublic && !privateFlag && !FieldHasAttribute(klass, field, classes.serializeField))
            continue;
        ScriptFieldPlanEntry entry;
        entry.field = field;
        entry.name = mono_field_get_name(field);
        entry.type = mono_field_get_type(field);
        entry.typeCode = mono_type_get_type(entry.type);
        entry.fieldClass = mono_class_from_mono_type(entry.type);
        entry.offset = mono_field_get_offset(field);
        entry.isReference = entry.typeCode == MONO_TYPE_CLASS && ClassIDFromScriptClass(entry.fieldClass) != -1;
        if (entry.typeCode == MONO_TYPE_VALUETYPE && mono_class_is_enum(entry.fieldClass))
            entry.enumBaseType = mono_type_get_type(mono_class_enum_basetype(entry.fieldClass));
        PlanArrayField(entry);
        plan->fields.push_back(entry);
    }
    const ScriptFieldPlan& result = *plan;
    plans[klass] = std::move(plan);
    return result;
}

// Plans live until the assemblies are loaded again, so a plan's address stays valid for a transfer.
const ScriptFieldPlan& GetScriptFieldPlan(MonoClass* klass, const ScriptClassCache& classes)
{
    ScriptFieldPlanCache& cache = PlanCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return BuildScriptFieldPlan(klass, classes, cache.plans);
}
} // namespace

bool HasSerializePrivateVariables(MonoClass* klass, const ScriptClassCache& classes)
{
    return ClassHasAttribute(klass, classes.serializePrivateVariables);
}

void ClearScriptFieldPlans()
{
    ScriptFieldPlanCache& cache = PlanCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.plans.clear();
}

namespace
{
template<class TransferFunction>
void TransferPlannedFields(ScriptFieldContext& context, const ScriptFieldPlan& plan, TransferFunction& transfer)
{
    if (plan.base)
    {
        ScriptFieldContext base = context;
        base.klass = plan.base->klass;
        TransferPlannedFields(base, *plan.base, transfer);
    }
    for (const ScriptFieldPlanEntry& entry : plan.fields)
        if (!TransferOneField(context, entry, transfer))
            break;
    ApplyGUIStyleAfterTransfer(context, transfer);
}
} // namespace

template<class TransferFunction>
void TransferScriptFields(ScriptFieldContext& context, TransferFunction& transfer)
{
    if (context.instance == nullptr || context.klass == nullptr || context.classes == nullptr)
        return;
    TransferPlannedFields(context, GetScriptFieldPlan(context.klass, *context.classes), transfer);
}

template void TransferScriptFields(ScriptFieldContext&, TypeDescriptionTransfer&);
template void TransferScriptFields(ScriptFieldContext&, BinaryWriteTransfer&);
template void TransferScriptFields(ScriptFieldContext&, BinaryReadTransfer&);
template void TransferScriptFields(ScriptFieldContext&, ReferenceRemapTransfer&);
