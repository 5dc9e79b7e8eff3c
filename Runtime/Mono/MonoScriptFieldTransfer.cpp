#include "Runtime/Mono/MonoScriptFieldTransfer.h"

#include <string>
#include <type_traits>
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

MonoObject* GetObjectField(MonoObject* object, MonoClassField* field)
{
    MonoObject* value = nullptr;
    mono_field_get_value(object, field, &value);
    return value;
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
            // Bytes that are not UTF-8 give the empty string, never null.
            MonoString* value = CreateMonoStringFromStd(text);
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
bool TransferValueTypeField(ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass,
                            const char* name, TransferFunction& transfer)
{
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
    else if (mono_class_is_enum(fieldClass))
    {
        const int baseType = mono_type_get_type(mono_class_enum_basetype(fieldClass));
        if (baseType == MONO_TYPE_U1)
            TransferByteField(FieldValue<UInt8>(o, field), name, kScriptFieldFlags, false, transfer);
        else if (baseType == MONO_TYPE_I4)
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
template<class TransferFunction>
bool TransferNestedClassField(ScriptFieldContext& context, MonoClassField* field, MonoClass* fieldClass,
                              const char* name, TransferFunction& transfer)
{
    if (fieldClass == context.klass)
        return true;  // a direct self-reference would recurse without end
    if (context.depth > kMaxNestedDepth)
        return false;
    if ((mono_class_get_flags(fieldClass) & kTypeSerializable) == 0 ||
        mono_class_get_image(fieldClass) == mono_get_corlib())
        return true;

    MonoObject* nested = GetObjectField(context.instance, field);
    if (nested == nullptr)
    {
        // Null nested objects are filled in every kind, writing included, so that what is written
        // and what is read back have the same shape.
        nested = CreateManagedObject(fieldClass);
        if (nested == nullptr)
            return true;
        MonoObject* exception = nullptr;
        InvokeDefaultConstructor(nested, &exception);
        if (exception)
            LogManagedException(exception, context.owner ? context.owner->GetInstanceID() : 0);
        mono_field_set_value(context.instance, field, nested);
    }

    ScriptFieldContext inner = context;
    inner.instance = nested;
    inner.klass = fieldClass;
    inner.privateFlag = HasSerializePrivateVariables(fieldClass, *context.classes);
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

// Arrays of numbers go through a temporary native vector, so that the framework's array form
// (and its refusal of counts the remaining data cannot hold) applies to them as to its own arrays.
template<class T, class TransferFunction>
void TransferNumberArrayField(ScriptFieldContext& context, MonoClassField* field, MonoClass* elementClass,
                              const char* name, TransferMetaFlags flags, bool isBool, TransferFunction& transfer)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else
    {
        std::vector<T> values;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            if (MonoArray* array = reinterpret_cast<MonoArray*>(GetObjectField(context.instance, field)))
            {
                const T* first = reinterpret_cast<const T*>(mono_array_addr_with_size(array, sizeof(T), 0));
                values.assign(first, first + mono_array_length(array));
            }
        }
        transfer.Transfer(values, name, flags);
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            MonoArray* fresh = mono_array_new(mono_domain_get(), elementClass, values.size());
            T* target = reinterpret_cast<T*>(mono_array_addr_with_size(fresh, sizeof(T), 0));
            for (size_t i = 0; i < values.size(); i++)
                target[i] = isBool ? (T)(values[i] != 0) : values[i];
            mono_field_set_value(context.instance, field, fresh);
        }
    }
}

template<class TransferFunction>
void TransferArrayField(ScriptFieldContext& context, MonoClassField* field, MonoType* type, const char* name,
                        TransferFunction& transfer)
{
    MonoClass* elementClass = mono_class_get_element_class(mono_class_from_mono_type(type));
    switch (mono_type_get_type(mono_class_get_type(elementClass)))
    {
    case MONO_TYPE_I4:
        TransferNumberArrayField<SInt32>(context, field, elementClass, name, kScriptFieldFlags, false, transfer);
        break;
    case MONO_TYPE_R4:
        TransferNumberArrayField<float>(context, field, elementClass, name, kScriptFieldFlags, false, transfer);
        break;
    case MONO_TYPE_U1:
        TransferNumberArrayField<UInt8>(context, field, elementClass, name, kScriptFieldFlags, false, transfer);
        break;
    case MONO_TYPE_BOOLEAN:
        TransferNumberArrayField<UInt8>(context, field, elementClass, name, kScriptByteFieldFlags, true, transfer);
        break;
    default:
        break;  // other element types are not covered yet
    }
}

// Returns false when the walk stops at this field.
template<class TransferFunction>
bool TransferOneField(ScriptFieldContext& context, MonoClassField* field, TransferFunction& transfer)
{
    const char* name = mono_field_get_name(field);
    MonoType* type = mono_field_get_type(field);
    MonoObject* o = context.instance;
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_BOOLEAN:
        TransferByteField(FieldValue<UInt8>(o, field), name, kScriptByteFieldFlags, true, transfer);
        return true;
    case MONO_TYPE_U1:
        TransferByteField(FieldValue<UInt8>(o, field), name, kScriptByteFieldFlags, false, transfer);
        return true;
    case MONO_TYPE_I4:
        transfer.TransferBasicData(FieldValue<SInt32>(o, field), name, "int", kScriptFieldFlags);
        return true;
    case MONO_TYPE_R4:
        transfer.TransferBasicData(FieldValue<float>(o, field), name, "float", kScriptFieldFlags);
        return true;
    case MONO_TYPE_R8:
        transfer.TransferBasicData(FieldValue<double>(o, field), name, "double", kScriptFieldFlags);
        return true;
    case MONO_TYPE_STRING:
        TransferStringField(context, field, name, transfer);
        return true;
    case MONO_TYPE_VALUETYPE:
        return TransferValueTypeField(context, field, mono_class_from_mono_type(type), name, transfer);
    case MONO_TYPE_CLASS:
    {
        MonoClass* fieldClass = mono_class_from_mono_type(type);
        if (ClassIDFromScriptClass(fieldClass) != -1)
        {
            TransferReferenceField(context, field, fieldClass, name, transfer);
            return true;
        }
        // Curves need the native curve transfer; until it is wired the type is not covered.
        if (fieldClass == context.classes->animationCurve)
            return true;
        return TransferNestedClassField(context, field, fieldClass, name, transfer);
    }
    case MONO_TYPE_SZARRAY:
        TransferArrayField(context, field, type, name, transfer);
        return true;
    default:
        // Lists, lists, 16- and 64-bit integers, char, user structs and other generics are
        // not serialized.
        return true;
    }
}
} // namespace

bool HasSerializePrivateVariables(MonoClass* klass, const ScriptClassCache& classes)
{
    return ClassHasAttribute(klass, classes.serializePrivateVariables);
}

template<class TransferFunction>
void TransferScriptFields(ScriptFieldContext& context, TransferFunction& transfer)
{
    if (context.instance == nullptr || context.klass == nullptr || context.classes == nullptr)
        return;
    const ScriptClassCache& classes = *context.classes;

    MonoClass* parent = mono_class_get_parent(context.klass);
    if (parent && parent != classes.monoBehaviour && parent != classes.scriptableObject &&
        parent != mono_get_object_class())
    {
        ScriptFieldContext base = context;
        base.klass = parent;
        base.privateFlag = HasSerializePrivateVariables(parent, classes);
        TransferScriptFields(base, transfer);
    }

    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if (flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
            continue;
        if ((flags & kFieldAccessMask) != kFieldPublic && !context.privateFlag &&
            !FieldHasAttribute(context.klass, field, classes.serializeField))
            continue;
        if (!TransferOneField(context, field, transfer))
            break;
    }
    ApplyGUIStyleAfterTransfer(context, transfer);
}

template void TransferScriptFields(ScriptFieldContext&, TypeDescriptionTransfer&);
template void TransferScriptFields(ScriptFieldContext&, BinaryWriteTransfer&);
template void TransferScriptFields(ScriptFieldContext&, BinaryReadTransfer&);
template void TransferScriptFields(ScriptFieldContext&, ReferenceRemapTransfer&);
