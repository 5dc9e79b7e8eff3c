#pragma once
// What the four transfer kinds share: options, meta flags, the engine's serialized type names and
// the compile-time classification of field types.
#include "Runtime/Serialize/SerializeUtility.h"

#include <concepts>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// Bits given to one transfer of one object.
enum TransferOptions : UInt32
{
    kNoTransferOptions = 0,
    // References are stored as file-local (m_FileID, m_PathID) pairs.
    kReadWriteFromSerializedFile = 0x1,
    // Type descriptions: nodes flagged kIgnoreInMetaFiles get index -1.
    kIgnoreDebugPropertiesForIndex = 0x20,
    kSerializedFileOption = 0x100,
    kSwapEndianess = 0x200,
    kThreadedSerialization = 0x800000,
    kIsBuiltinResourcesFile = 0x1000000,
};

// Bits passed with every field visit and kept in type-description nodes.
enum FieldMetaFlags : UInt32
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kNotEditableMask = 0x10,
    kStrongPPtrMask = 0x40,
    kIgnoreInMetaFiles = 0x1000,
    kTransferAsArrayEntryNameInMetaFiles = 0x2000,
    kAlignBytesFlag = 0x4000,
    kAnyChildUsesAlignBytesFlag = 0x8000,
};

// Registered name of an object class, for the root node of its type description and for the type
// name of references to it. Classes registered with the object model answer GetClassStringStatic;
// anything else falls back to its C++ name without namespaces.
namespace SerializeDetail
{
std::string ClassNameFromTypeInfoName(const char* mangled);

template<class T>
concept HasClassStringStatic = requires { { T::GetClassStringStatic() } -> std::convertible_to<const char*>; };
}

template<class T>
const char* SerializeClassName()
{
    if constexpr (SerializeDetail::HasClassStringStatic<T>)
        return T::GetClassStringStatic();
    else
    {
        static const std::string name = SerializeDetail::ClassNameFromTypeInfoName(typeid(T).name());
        return name.c_str();
    }
}

// Object references (PPtr<T>, CachedObjectRef) are recognised by a marker and stored as an InstanceID.
template<class T>
concept SerializedObjectReference = requires(T& ref, const T& constRef, InstanceID id) {
    requires T::kSerializeAsObjectReference;
    { constRef.GetInstanceID() } -> std::convertible_to<InstanceID>;
    ref.SetInstanceID(id);
};

// "PPtr<" + referenced class + ">", built once per class.
template<class Ref>
const char* SerializeReferenceTypeString()
{
    static const std::string name = [] {
        if constexpr (requires { typename Ref::ReferencedType; })
            return std::string("PPtr<") + SerializeClassName<typename Ref::ReferencedType>() + ">";
        else
            return std::string("PPtr<Object>");
    }();
    return name.c_str();
}

// Compound values: structs and classes that expose their own Transfer routine and type name.
template<class T>
concept SerializedCompound = requires { { T::GetTypeString() } -> std::convertible_to<const char*>; };

template<class T> struct IsSerializedSequence : std::false_type {};
template<class T, class A> struct IsSerializedSequence<std::vector<T, A>> : std::true_type {};
template<class T, class A> struct IsSerializedSequence<std::list<T, A>> : std::true_type {};

template<class T> struct IsSerializedSet : std::false_type {};
template<class T, class C, class A> struct IsSerializedSet<std::set<T, C, A>> : std::true_type {};

template<class T> struct IsSerializedMap : std::false_type {};
template<class K, class V, class C, class A> struct IsSerializedMap<std::map<K, V, C, A>> : std::true_type {};

template<class T> struct IsSerializedPair : std::false_type {};
template<class A, class B> struct IsSerializedPair<std::pair<A, B>> : std::true_type {};

// Values stored as their own bytes with no conversion (the platform is little-endian). Enums are
// stored as their underlying integer.
template<class T>
inline constexpr bool kIsBasicSerializedType = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template<class T> const char* BasicTypeString();
template<> inline const char* BasicTypeString<bool>() { return "bool"; }
template<> inline const char* BasicTypeString<char>() { return "char"; }
template<> inline const char* BasicTypeString<signed char>() { return "SInt8"; }
template<> inline const char* BasicTypeString<unsigned char>() { return "UInt8"; }
template<> inline const char* BasicTypeString<short>() { return "SInt16"; }
template<> inline const char* BasicTypeString<unsigned short>() { return "UInt16"; }
template<> inline const char* BasicTypeString<int>() { return "int"; }
template<> inline const char* BasicTypeString<unsigned int>() { return "unsigned int"; }
template<> inline const char* BasicTypeString<long>() { return "SInt64"; }
template<> inline const char* BasicTypeString<unsigned long>() { return "UInt64"; }
template<> inline const char* BasicTypeString<long long>() { return "SInt64"; }
template<> inline const char* BasicTypeString<unsigned long long>() { return "UInt64"; }
template<> inline const char* BasicTypeString<float>() { return "float"; }
template<> inline const char* BasicTypeString<double>() { return "double"; }

template<class T>
const char* BasicSerializedTypeName()
{
    if constexpr (std::is_enum_v<T>)
        return BasicTypeString<std::underlying_type_t<T>>();
    else
        return BasicTypeString<T>();
}

// Whether reference remapping has to look inside a value at all.
template<class T>
constexpr bool SerializeMightContainPPtr()
{
    if constexpr (kIsBasicSerializedType<T> || std::is_same_v<T, std::string>)
        return false;
    else if constexpr (SerializedObjectReference<T>)
        return true;
    else if constexpr (IsSerializedSequence<T>::value || IsSerializedSet<T>::value)
        return SerializeMightContainPPtr<typename T::value_type>();
    else if constexpr (IsSerializedMap<T>::value)
        return SerializeMightContainPPtr<typename T::key_type>() || SerializeMightContainPPtr<typename T::mapped_type>();
    else if constexpr (IsSerializedPair<T>::value)
        return SerializeMightContainPPtr<typename T::first_type>() || SerializeMightContainPPtr<typename T::second_type>();
    else if constexpr (requires { T::kSerializeMightContainPPtr; })
        return T::kSerializeMightContainPPtr;
    else
        return true;
}

// The fewest stream bytes one value of T can occupy. A count read from a stream is checked against
// the bytes left before anything is allocated for it.
template<class T>
constexpr size_t SerializeMinimumStreamSize()
{
    if constexpr (kIsBasicSerializedType<T>)
        return sizeof(T);
    else if constexpr (std::is_same_v<T, std::string>)
        return 4;
    else if constexpr (SerializedObjectReference<T>)
        return 8;
    else if constexpr (IsSerializedSequence<T>::value || IsSerializedSet<T>::value || IsSerializedMap<T>::value)
        return 4;
    else if constexpr (IsSerializedPair<T>::value)
    {
        size_t sum = SerializeMinimumStreamSize<std::remove_const_t<typename T::first_type>>() +
                     SerializeMinimumStreamSize<typename T::second_type>();
        return sum == 0 ? 1 : sum;
    }
    else
        // A compound's size is not known statically; no useful compound is smaller than one byte.
        return 1;
}

// Arrays of these elements are copied as one run of bytes.
template<class T>
inline constexpr bool kIsPlainDataArrayElement = kIsBasicSerializedType<T> && !std::is_same_v<T, bool>;

// Conversion between instance IDs and file-local (file ID, path ID) references of the file being
// read or written, through the persistent manager. 0 and unknown objects give (0, 0); path ID 0 and
// unresolvable references give 0.
InstanceID SerializedFileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID);
void SerializedInstanceIDToFileAndPathID(InstanceID instanceID, SInt32& fileID, SInt32& pathID);
