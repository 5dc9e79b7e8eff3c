#pragma once
// Builds a TypeDescription tree by running a class's transfer routine.
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeDescription.h"

class TypeDescriptionTransfer
{
public:
    // objectBase/objectSize locate the described object so that each field's offset is recorded;
    // pass null/0 to describe a value without offsets.
    TypeDescriptionTransfer(TypeDescription& root, UInt32 options, const void* objectBase, size_t objectSize);

    UInt32 GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsSerializingForFile() const { return (m_Options & kReadWriteFromSerializedFile) != 0; }

    // The root node "Base" of an object, typed with its registered class name.
    template<class T>
    void TransferRoot(T& object, const char* typeName)
    {
        BeginField("Base", typeName, &object, kNoTransferFlags);
        object.Transfer(*this);
        EndField();
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags flags = kNoTransferFlags);

    // A value of a basic type described under an explicit type name ("SInt32" for counts and IDs).
    template<class T>
    void TransferBasicData(T& data, const char* name, const char* typeName, TransferMetaFlags flags)
    {
        BeginField(name, typeName, &data, flags);
        m_Current->m_ByteSize = (SInt32)sizeof(T);
        EndField();
    }

    void TransferRawBytes(SInt32& byteCount, const char* name, TransferMetaFlags flags);
    void TransferRawBytesData(SInt32, void*) {}

    void Align();
    void SetVersion(int version);

    // Tree building, used by the per-type rules.
    void BeginField(const char* name, const char* typeName, const void* address, TransferMetaFlags flags);
    void EndField();
    void BeginArrayField(const char* name, const char* typeName, SInt32* sizeAddress, TransferMetaFlags flags);
    void EndArrayField();
    TypeDescription* GetCurrentNode() const { return m_Current; }

private:
    TypeDescription& m_Root;
    TypeDescription* m_Current = nullptr;
    UInt32 m_Options;
    const UInt8* m_ObjectBase;
    size_t m_ObjectSize;
    SInt32 m_NextIndex = 0;
};

template<class T>
void TypeDescriptionTransfer::Transfer(T& data, const char* name, TransferMetaFlags flags)
{
    if constexpr (kIsBasicSerializedType<T>)
        TransferBasicData(data, name, BasicSerializedTypeName<T>(), flags);
    else if constexpr (std::is_same_v<T, std::string>)
    {
        BeginField(name, "string", &data, flags);
        SInt32 size = 0;
        BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        char c = 0;
        Transfer(c, "data", kNoTransferFlags);
        EndArrayField();
        Align();
        EndField();
    }
    else if constexpr (SerializedObjectReference<T>)
    {
        BeginField(name, SerializeReferenceTypeString<T>(), &data, flags);
        SInt32 fileID = 0, pathID = 0;
        TransferBasicData(fileID, "m_FileID", "SInt32", kHideInEditorMask);
        TransferBasicData(pathID, "m_PathID", "SInt32", kHideInEditorMask);
        EndField();
    }
    else if constexpr (IsSerializedSequence<T>::value || IsSerializedSet<T>::value)
    {
        // The container node is named after the field; the array element is visited as "data".
        BeginField(name, IsSerializedSet<T>::value ? "set" : "vector", &data, flags);
        SInt32 size = 0;
        BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        typename T::value_type element{};
        Transfer(element, "data", kNoTransferFlags);
        EndArrayField();
        if constexpr (kIsBasicSerializedType<typename T::value_type> && sizeof(typename T::value_type) == 1)
            Align();
        EndField();
    }
    else if constexpr (IsSerializedMap<T>::value)
    {
        BeginField(name, "map", &data, flags);
        SInt32 size = 0;
        BeginArrayField("Array", "Array", &size, kNoTransferFlags);
        std::pair<typename T::key_type, typename T::mapped_type> element{};
        Transfer(element, "data", kNoTransferFlags);
        EndArrayField();
        EndField();
    }
    else if constexpr (IsSerializedPair<T>::value)
    {
        BeginField(name, "pair", &data, flags);
        Transfer(data.first, "first", kNoTransferFlags);
        Transfer(data.second, "second", kNoTransferFlags);
        EndField();
    }
    else
    {
        static_assert(SerializedCompound<T>, "type cannot be serialized: declare it with DECLARE_SERIALIZE");
        BeginField(name, T::GetTypeString(), &data, flags);
        data.Transfer(*this);
        EndField();
    }
}

// Builds the description of an object into `out` (reset first). instanceSize is the size of the
// object's class, so that fields outside it (heap storage) get offset -1.
template<class T>
void GenerateTypeDescription(T& object, TypeDescription& out, UInt32 options, size_t instanceSize)
{
    out.Reset();
    TypeDescriptionTransfer transfer(out, options, &object, instanceSize);
    object.VirtualRedirectTransfer(transfer);
}

// The fewest stream bytes a value described by the node can occupy: its fixed-size fields, and 4
// bytes (the count) for each array, which may be empty. Never less than 1.
size_t MinimumStreamSizeOfDescription(const TypeDescription& node);

// The same for a compound type, worked out from its members once and kept: reading a count of
// compound elements checks it against the bytes left with this.
template<class T>
size_t CompoundMinimumStreamSize()
{
    static const size_t size = [] {
        TypeDescription root;
        T value{};
        TypeDescriptionTransfer transfer(root, 0, nullptr, 0);
        transfer.Transfer(value, "data", kNoTransferFlags);
        return MinimumStreamSizeOfDescription(root);
    }();
    return size;
}
