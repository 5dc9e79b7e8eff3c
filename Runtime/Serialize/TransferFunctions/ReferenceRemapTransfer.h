#pragma once
// Skips all plain data and offers every object reference to a GenerateIDFunctor, which may
// replace it. Cloning, reference collection and unloading are built on it.
#include "Runtime/Serialize/TransferFunctions/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <vector>

class ReferenceRemapTransfer
{
public:
    ReferenceRemapTransfer(UInt32 options, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    UInt32 GetFlags() const { return m_Options; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool IsSerializingForFile() const { return (m_Options & kReadWriteFromSerializedFile) != 0; }
    bool IsWritingBack() const { return m_WriteBack; }

    // Makes (current | flags) the current meta flags until the matching pop.
    void PushFieldMetaFlag(TransferMetaFlags flags);
    void PopFieldMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_CurrentFlags; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags flags = kNoTransferFlags);

    template<class T>
    void TransferBasicData(T&, const char*, const char*, TransferMetaFlags) {}
    void TransferRawBytes(SInt32&, const char*, TransferMetaFlags) {}
    void TransferRawBytesData(SInt32, const void*) {}
    void Align() {}
    void SetVersion(int) {}

    // One reference: the functor's answer replaces it when writing back.
    InstanceID RemapInstanceID(InstanceID id, TransferMetaFlags flags);

private:
    template<class Container>
    void TransferElements(Container& data, TransferMetaFlags flags);

    // Nesting rarely goes deeper than a handful of levels; the stack lives inline so that
    // remapping allocates nothing on the heap.
    enum { kInlineDepth = 32 };
    TransferMetaFlags m_InlineStack[kInlineDepth];
    std::vector<TransferMetaFlags> m_OverflowStack;
    int m_Depth = 1;
    TransferMetaFlags m_CurrentFlags = 0;
    GenerateIDFunctor* m_Functor = nullptr;
    UInt32 m_Options;
    bool m_WriteBack;
};

template<class Container>
void ReferenceRemapTransfer::TransferElements(Container& data, TransferMetaFlags flags)
{
    if (flags)
        PushFieldMetaFlag(flags);
    for (auto& element : data)
    {
        if constexpr (IsSerializedMap<Container>::value)
        {
            // A copy: references the functor replaces inside a map are not stored back.
            std::pair<typename Container::key_type, typename Container::mapped_type> copy(element);
            Transfer(copy, "data", kNoTransferFlags);
        }
        else if constexpr (IsSerializedSet<Container>::value)
        {
            typename Container::value_type copy(element);
            Transfer(copy, "data", kNoTransferFlags);
        }
        else
            Transfer(element, "data", kNoTransferFlags);
    }
    if (flags)
        PopFieldMetaFlag();
}

template<class T>
void ReferenceRemapTransfer::Transfer(T& data, const char* name, TransferMetaFlags flags)
{
    if constexpr (!SerializeMightContainPPtr<T>())
        return;
    else if constexpr (SerializedObjectReference<T>)
    {
        const InstanceID remapped = RemapInstanceID(data.GetInstanceID(), flags);
        if (m_WriteBack)
            data.SetInstanceID(remapped);
    }
    else if constexpr (IsSerializedSequence<T>::value || IsSerializedSet<T>::value || IsSerializedMap<T>::value)
        TransferElements(data, flags);
    else
    {
        if (flags)
            PushFieldMetaFlag(flags);
        if constexpr (IsSerializedPair<T>::value)
        {
            Transfer(data.first, "first", kNoTransferFlags);
            Transfer(data.second, "second", kNoTransferFlags);
        }
        else
        {
            static_assert(SerializedCompound<T>, "type cannot be serialized: declare it with DECLARE_SERIALIZE");
            data.Transfer(*this);
        }
        if (flags)
            PopFieldMetaFlag();
    }
}
