/*
 * Connects networking to managed scripts. An incoming RPC is matched by name to a script method on
 * one of a game object's MonoBehaviours. Its arguments are read from a BitStream by parameter type
 * into native slots or managed objects, and the method is invoked through the Mono runtime.
 * PackRPCArguments writes the same per-type layout from a managed object array, so its write order
 * must stay in step with the reads in UnpackArguments. CallOnNetworkInstantiate walks a hierarchy
 * depth-first, and SerializeScriptState lends a StatePacker to OnSerializeNetworkView through a
 * managed BitStream whose native pointer is set only for that call. Each entry point fails or
 * returns early when the script class cache is not loaded.
 */
#include "Runtime/Network/NetworkScriptCalls.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::BitStream;

namespace
{
using ManagedMessageInfo = NetworkMessageInfoRecord;
// The message info is copied byte for byte into an argument slot and passed to Mono as a value
// type, so its native layout must match the managed struct; a 32-byte scratch slot has room for
// it.
static_assert(sizeof(ManagedMessageInfo) == 24, "NetworkMessageInfo is 24 bytes on the managed side");

// Marshalling category of a script parameter, chosen by KindOf and switched on by UnpackArguments;
// kPlayer shares the int path because a player travels as one 32-bit index.
enum class ArgumentKind
{
    kUnsupported,
    kBool,
    kInt,
    kFloat,
    kString,
    kBytes,
    kVector3,
    kQuaternion,
    kViewID,
    kPlayer,
    kMessageInfo,
};

// Primitive parameters are classified by their Mono type code, arrays only when their element
// class is byte, and value types by identity with the cached classes; anything else gives
// kUnsupported, which rejects the whole call.
ArgumentKind KindOf(MonoType* type, const ScriptClassCache& classes)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_BOOLEAN:
        return ArgumentKind::kBool;
    case MONO_TYPE_I4:
        return ArgumentKind::kInt;
    case MONO_TYPE_R4:
        return ArgumentKind::kFloat;
    case MONO_TYPE_STRING:
        return ArgumentKind::kString;
    case MONO_TYPE_SZARRAY:
        return mono_class_get_element_class(mono_class_from_mono_type(type)) == mono_get_byte_class() ? ArgumentKind::kBytes
                                                                                                     : ArgumentKind::kUnsupported;
    case MONO_TYPE_VALUETYPE:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        if (klass == classes.vector3)
            return ArgumentKind::kVector3;
        if (klass == classes.quaternion)
            return ArgumentKind::kQuaternion;
        // These cached classes are compared only when the runtime class is non-null.
        if (klass && klass == classes.networkViewID)
            return ArgumentKind::kViewID;
        if (klass && klass == classes.networkPlayer)
            return ArgumentKind::kPlayer;
        if (klass && klass == classes.networkMessageInfo)
            return ArgumentKind::kMessageInfo;
        return ArgumentKind::kUnsupported;
    }
    default:
        return ArgumentKind::kUnsupported;
    }
}

// False when the RPC attribute class is not in the cache or the method has no custom attributes;
// the attribute info is freed before returning, so the answer is kept in a local first.
bool HasRPCAttribute(MonoMethod* method, const ScriptClassCache& classes)
{
    if (!classes.rpc)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method);
    if (!attributes)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, classes.rpc);
    mono_custom_attrs_free(attributes);
    return has;
}

// Tries the behaviour's own lookup first, then searches the class hierarchy by name; null when
// neither finds the method or the behaviour has no class.
MonoMethod* FindScriptMethod(MonoBehaviour& behaviour, const char* name)
{
    if (MonoMethod* method = behaviour.FindMethod(name))
        return method;
    return behaviour.GetClass() ? FindMethodInHierarchy(behaviour.GetClass(), name, false) : nullptr;
}

// Managed arguments made while unpacking (strings, byte arrays): the collector does not scan the
// native argument list, and making the next argument may collect, so each is also stored in a
// managed array held by a handle until the call has returned.
class ManagedArgumentHolder
{
public:
    // One object element per parameter; the array is held by a non-pinned GC handle, which keeps
    // it and everything stored in it alive.
    explicit ManagedArgumentHolder(uint32_t count)
        : m_Array(mono_array_new(mono_domain_get(), mono_get_object_class(), count)),
          m_Handle(mono_gchandle_new(reinterpret_cast<MonoObject*>(m_Array), false))
    {
    }
    // Freeing the handle at scope exit releases the array and every kept argument to the
    // collector.
    ~ManagedArgumentHolder() { mono_gchandle_free(m_Handle); }
    ManagedArgumentHolder(const ManagedArgumentHolder&) = delete;
    ManagedArgumentHolder& operator=(const ManagedArgumentHolder&) = delete;
    // Returns the object unchanged so a caller can keep and assign it in one expression; index
    // must be below the count passed to the constructor.
    void* Keep(uint32_t index, void* object)
    {
        mono_array_setref(m_Array, index, static_cast<MonoObject*>(object));
        return object;
    }

private:
    MonoArray* m_Array;
    uint32_t m_Handle;
};

// Reads one argument per parameter into scratch storage; false when a kind is unsupported or a
// read runs short. Lengths read from the stream are checked against the bytes that remain before
// anything is allocated for them.
bool UnpackArguments(MonoMethod* method, BitStream& stream, const NetworkMessageInfoData& info, const ScriptClassCache& classes,
                     std::vector<std::array<uint64_t, 4>>& scratch, std::vector<void*>& arguments,
                     ManagedArgumentHolder& held)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    const uint32_t count = mono_signature_get_param_count(signature);
    // Each parameter gets a zeroed 32-byte slot. Value-type arguments are written into the slot,
    // while reference arguments replace the slot pointer with the managed object, as
    // mono_runtime_invoke expects.
    scratch.assign(count, {});
    arguments.assign(count, nullptr);
    // Mono's parameter iterator starts at null and advances on each call, yielding parameters in
    // declaration order.
    void* iterator = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoType* type = mono_signature_get_params(signature, &iterator);
        void* slot = scratch[i].data();
        // Defaults to the slot address; the string and byte-array cases overwrite it with the
        // object.
        arguments[i] = slot;
        switch (KindOf(type, classes))
        {
        case ArgumentKind::kBool:
        {
            bool value = false;
            // A bool is one bit on the wire and is widened to a MonoBoolean in the slot.
            if (!stream.ReadBit(&value))
                return false;
            *static_cast<MonoBoolean*>(slot) = value;
            break;
        }
        // A NetworkPlayer is read as its 32-bit index straight into the slot.
        case ArgumentKind::kInt:
        case ArgumentKind::kPlayer:
            if (!stream.ReadInt32(static_cast<int32_t*>(slot)))
                return false;
            break;
        case ArgumentKind::kFloat:
            if (!stream.ReadFloat(static_cast<float*>(slot)))
                return false;
            break;
        case ArgumentKind::kString:
        {
            std::string text;
            if (!stream.ReadString(&text))
                return false;
            // Kept in the holder before the next iteration allocates, so a collection set off by a
            // later argument cannot free this string.
            arguments[i] = held.Keep(i, CreateMonoStringFromStd(text));
            break;
        }
        case ArgumentKind::kBytes:
        {
            uint32_t length = 0;
            // The length must fit in the bytes still unread: with 40 unread bits, any length above
            // 5 is rejected before the array is allocated.
            if (!stream.ReadUInt32(&length) || length > stream.GetNumberOfUnreadBits() / 8)
                return false;
            MonoArray* array = static_cast<MonoArray*>(held.Keep(i, mono_array_new(mono_domain_get(), mono_get_byte_class(), length)));
            // A zero length skips the read, and the empty array is still passed.
            if (length && !stream.ReadBytes(mono_array_addr_with_size(array, 1, 0), length))
                return false;
            arguments[i] = array;
            break;
        }
        case ArgumentKind::kVector3:
        {
            float* v = static_cast<float*>(slot);
            if (!stream.ReadFloat(&v[0]) || !stream.ReadFloat(&v[1]) || !stream.ReadFloat(&v[2]))
                return false;
            break;
        }
        case ArgumentKind::kQuaternion:
        {
            float* q = static_cast<float*>(slot);
            if (!stream.ReadFloat(&q[0]) || !stream.ReadFloat(&q[1]) || !stream.ReadFloat(&q[2]) || !stream.ReadFloat(&q[3]))
                return false;
            break;
        }
        case ArgumentKind::kViewID:
        {
            NetworkViewID id;
            if (!id.Read(stream))
                return false;
            std::memcpy(slot, &id, sizeof id);
            break;
        }
        case ArgumentKind::kMessageInfo:
        {
            // The message info takes no stream data; it is built from info, so it may sit at any
            // position in the parameter list.
            ManagedMessageInfo managed {info.timeStamp, info.sender, info.viewID};
            std::memcpy(slot, &managed, sizeof managed);
            break;
        }
        // A single unsupported parameter fails the whole unpack; slots filled earlier are
        // discarded by the caller.
        case ArgumentKind::kUnsupported:
            return false;
        }
    }
    return true;
}

// kNotFound lets the caller try the next behaviour. kStop ends the search with its error already
// logged. kFailed means the method exists but the arguments did not fit. kInvoked means the method
// ran, even if it threw.
enum class InvokeResult
{
    kNotFound,
    kStop,
    kFailed,
    kInvoked,
};

InvokeResult InvokeOnBehaviour(MonoBehaviour& behaviour, const char* name, BitStream& stream, size_t argumentsStart,
                               const NetworkMessageInfoData& info, const ScriptClassCache& classes, bool requireAttribute)
{
    MonoMethod* method = FindScriptMethod(behaviour, name);
    if (!method)
    {
        // No method and no instance means the script did not load; this is reported and stops the
        // search instead of trying the other behaviours.
        if (!behaviour.GetInstance())
        {
            ErrorString(Format("RPC call failed because the script couldn't be loaded. The function was '%s'.", name));
            return InvokeResult::kStop;
        }
        return InvokeResult::kNotFound;
    }
    const std::string className = behaviour.GetScriptClassName();
    if (requireAttribute && !HasRPCAttribute(method, classes))
    {
        ErrorString(Format("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC "
                           "attribute in front of the function declaration",
                           name, className.c_str()));
        return InvokeResult::kStop;
    }
    // Each attempt rewinds to the argument start, because a failed unpack on an earlier behaviour
    // may have consumed part of the stream.
    stream.SetReadOffset(argumentsStart);
    std::vector<std::array<uint64_t, 4>> scratch;
    std::vector<void*> arguments;
    // Sized from the same signature that UnpackArguments walks, so every Keep index is in range.
    ManagedArgumentHolder held(mono_signature_get_param_count(mono_method_signature(method)));
    if (!UnpackArguments(method, stream, info, classes, scratch, arguments, held))
    {
        ErrorString(Format("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                           name, className.c_str()));
        return InvokeResult::kFailed;
    }
    // A script that destroys its own object here leaves the behaviour to be deleted after the call.
    MonoBehaviour::RunningScriptCall running(behaviour);
    MonoObject* exception = nullptr;
    // A parameterless method gets null rather than the data pointer of an empty vector.
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(), arguments.empty() ? nullptr : arguments.data(), &exception);
    if (exception)
    {
        LogManagedException(exception, behaviour.GetInstanceID());
        // A thrown exception still counts as invoked, so no other behaviour is tried.
        return InvokeResult::kInvoked;
    }
    // A method returning an enumerator is started as a coroutine on the behaviour with the
    // returned object.
    if (result && ReturnsEnumerator(method))
        behaviour.CreateCoroutine(method, result);
    return InvokeResult::kInvoked;
}
} // namespace

bool InvokeRPCOnGameObject(Quarn::GameObject& gameObject, const char* name, BitStream& arguments, const NetworkMessageInfoData& info)
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    // Remembered so that every behaviour tried reads the arguments from the same place.
    const size_t start = arguments.GetReadOffset();
    bool declared = false;
    if (classes)
    {
        // Components are tried in order, and the first MonoBehaviour whose method accepts the
        // arguments ends the search.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
                continue;
            auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
            if (!behaviour)
                continue;
            const InvokeResult result = InvokeOnBehaviour(*behaviour, name, arguments, start, info, *classes, true);
            if (result == InvokeResult::kInvoked)
                return true;
            if (result == InvokeResult::kStop)
                return false;
            // Records that a method of this name exists but rejected the arguments; that mismatch
            // was already logged, so the not-found error below is suppressed.
            declared = declared || result == InvokeResult::kFailed;
        }
    }
    // Also reached when the script class cache is not loaded, in which case the function is
    // reported as missing.
    if (!declared)
        ErrorString(Format("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name, gameObject.GetName()));
    return false;
}

void CallOnNetworkInstantiate(Quarn::GameObject& root, const NetworkMessageInfoData& info)
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes)
        return;
    for (int i = 0; i < root.GetComponentCount(); ++i)
    {
        if (root.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(root.GetComponentPtrAtIndex(i));
        if (!behaviour)
            continue;
        // A behaviour without an instance has a missing script; it is reported and skipped, and
        // the remaining behaviours still run.
        if (!behaviour->GetInstance())
        {
            ErrorString(Format("Network instantiated object, %s, has a missing script component attached", root.GetName()));
            continue;
        }
        // Scripts without the method are skipped before a holder or argument vectors are set up.
        if (!FindScriptMethod(*behaviour, "OnNetworkInstantiate"))
            continue;
        // An empty stream is enough when the method takes no parameters or only a
        // NetworkMessageInfo, which reads nothing; any other parameter fails the unpack and logs
        // the mismatch.
        BitStream empty;
        // The RPC attribute is not required for this callback.
        InvokeOnBehaviour(*behaviour, "OnNetworkInstantiate", empty, 0, info, *classes, false);
    }
    // Children are visited recursively after the root's own behaviours, so the walk is depth-first
    // with parents before children.
    if (Transform* transform = root.QueryComponent<Transform>())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (Quarn::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CallOnNetworkInstantiate(*child, info);
}

namespace
{
// The managed BitStream's native side while OnSerializeNetworkView runs.
MonoClassField* BitStreamPointerField(const ScriptClassCache& classes)
{
    // Null when the managed BitStream class is not cached; the field is looked up by name on every
    // call.
    return classes.bitStream ? mono_class_get_field_from_name(classes.bitStream, "m_Ptr") : nullptr;
}
} // namespace

bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfoData& info)
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes || !behaviour.IsActive() || !behaviour.GetInstance())
        return false;
    MonoMethod* method = FindScriptMethod(behaviour, "OnSerializeNetworkView");
    MonoClassField* pointerField = BitStreamPointerField(*classes);
    // Only a two-parameter OnSerializeNetworkView qualifies, taking the stream and then the
    // message info; the parameter types themselves are not checked.
    if (!method || !pointerField || mono_signature_get_param_count(mono_method_signature(method)) != 2)
        return false;
    MonoObject* stream = mono_object_new(mono_domain_get(), classes->bitStream);
    void* native = &packer;
    // The managed stream's pointer field is set to the packer's address, which is valid only while
    // this call runs.
    mono_field_set_value(stream, pointerField, &native);
    ManagedMessageInfo managed {info.timeStamp, info.sender, info.viewID};
    void* arguments[2] = {stream, &managed};
    MonoBehaviour::RunningScriptCall running(behaviour);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, behaviour.GetInstance(), arguments, &exception);
    void* cleared = nullptr;
    // Cleared after the call, even when it threw, so a stream object kept by the script no longer
    // points at the packer.
    mono_field_set_value(stream, pointerField, &cleared);
    if (exception)
        LogManagedException(exception, behaviour.GetInstanceID());
    // True once the method ran, whether or not it threw.
    return true;
}

bool PackRPCArguments(MonoArray* arguments, BitStream& out)
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes)
        return false;
    // A null array packs nothing and succeeds.
    const uintptr_t count = arguments ? mono_array_length(arguments) : 0;
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoObject* value = mono_array_get(arguments, MonoObject*, i);
        // A null element has no class to go by, so it fails the whole packing; values written
        // before it stay in out.
        if (!value)
        {
            ErrorString("RPC arguments may not be null.");
            return false;
        }
        MonoClass* klass = mono_object_get_class(value);
        // Value types are unboxed to reach their raw fields, while string and byte[] use the
        // object itself and data stays null.
        void* data = mono_class_is_valuetype(klass) ? mono_object_unbox(value) : nullptr;
        // The branch layouts mirror UnpackArguments: a bool as one bit, int and NetworkPlayer as
        // Int32, Vector3 as three floats and Quaternion as four.
        if (klass == mono_get_boolean_class())
            out.WriteBit(*static_cast<MonoBoolean*>(data) != 0);
        else if (klass == mono_get_int32_class() || klass == classes->networkPlayer)
            out.WriteInt32(*static_cast<int32_t*>(data));
        else if (klass == mono_get_single_class())
            out.WriteFloat(*static_cast<float*>(data));
        else if (klass == mono_get_string_class())
        {
            // WriteString refuses text that is too long, and the packing stops with an error.
            if (!out.WriteString(MonoStringToStd(reinterpret_cast<MonoString*>(value))))
            {
                ErrorString("RPC string arguments are limited to 4096 characters.");
                return false;
            }
        }
        else if (klass == mono_array_class_get(mono_get_byte_class(), 1))
        {
            MonoArray* array = reinterpret_cast<MonoArray*>(value);
            const uint32_t length = uint32_t(mono_array_length(array));
            // Writes the length prefix first; the receiver bounds it against its remaining bits
            // before allocating.
            out.WriteUInt32(length);
            out.WriteBytes(mono_array_addr_with_size(array, 1, 0), length);
        }
        else if (klass == classes->vector3)
        {
            const float* v = static_cast<float*>(data);
            out.WriteFloat(v[0]);
            out.WriteFloat(v[1]);
            out.WriteFloat(v[2]);
        }
        else if (klass == classes->quaternion)
        {
            const float* q = static_cast<float*>(data);
            for (int k = 0; k < 4; ++k)
                out.WriteFloat(q[k]);
        }
        else if (klass && klass == classes->networkViewID)
        {
            NetworkViewID id;
            std::memcpy(&id, data, sizeof id);
            // A view ID that cannot be written aborts the packing and shows the ID's text in the
            // error.
            if (!id.Write(out))
            {
                ErrorString(Format("The view ID %s given as an RPC argument has no wire form.", id.ToString().c_str()));
                return false;
            }
        }
        else
        {
            ErrorString(Format("Unsupported RPC argument type %s.", MonoClassNameToStd(klass).c_str()));
            return false;
        }
    }
    return true;
}
