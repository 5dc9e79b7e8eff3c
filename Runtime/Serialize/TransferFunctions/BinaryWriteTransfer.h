/*
 * Writes fields in exactly the layout BinaryReadTransfer reads, so the order of Transfer calls on
 * both sides must match. A sequence, set or map is an SInt32 count followed by its elements, and a
 * string is its count, then its bytes, then alignment. An object reference is two SInt32 words.
 * The kReadWriteFromSerializedFile option given to SetFlags decides whether references are turned
 * into file and path IDs.
 */
#pragma once
// Appends each visited field's bytes to a block cache.
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class BinaryWriteTransfer
{
public:
    BinaryWriteTransfer() = default;

    // userData is only stored for GetUserData; no method here reads it.
    void SetFlags(UInt32 options, SInt32 userData = 0)
    {
        m_Options = options;
        m_UserData = userData;
    }
    UInt32 GetFlags() const { return m_Options; }
    SInt32 GetUserData() const { return m_UserData; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsSerializingForFile() const { return (m_Options & kReadWriteFromSerializedFile) != 0; }
    CacheBlockWriter& GetCachedWriter() { return m_Cache; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags flags = kNoTransferFlags);

    template<class T>
    void TransferBasicData(T& data, const char*, const char*, TransferMetaFlags) { m_Cache.Write(data); }

    // Typeless data: the byte count here, the bytes (then alignment) in TransferRawBytesData.
    void TransferRawBytes(SInt32& byteCount, const char*, TransferMetaFlags) { m_Cache.Write(byteCount); }
    void TransferRawBytesData(SInt32 byteCount, const void* data);

    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}

private:
    template<class Container>
    void TransferElements(Container& data);

    CacheBlockWriter m_Cache;
    UInt32 m_Options = 0;
    SInt32 m_UserData = 0;
};

template<class Container>
void BinaryWriteTransfer::TransferElements(Container& data)
{
    typedef typename Container::value_type Element;
    SInt32 count = (SInt32)data.size();
    m_Cache.Write(count);
    // Plain-data vectors go out as one block; this writer never writes the count-and-offset form
    // that the reader expects while a resource image is attached.
    if constexpr (std::is_same_v<Container, std::vector<Element>> && kIsPlainDataArrayElement<Element>)
    {
        if (count)
            m_Cache.WriteBytes(data.data(), sizeof(Element) * (size_t)count);
    }
    else if constexpr (std::is_same_v<Element, bool>)
    {
        for (bool value : data)
            m_Cache.Write(value);
    }
    else
    {
        for (auto& element : data)
        {
            if constexpr (IsSerializedMap<Container>::value)
            {
                // Map keys are const: write a copy of the pair.
                std::pair<typename Container::key_type, typename Container::mapped_type> copy(element);
                Transfer(copy, "data", kNoTransferFlags);
            }
            else if constexpr (IsSerializedSet<Container>::value)
            {
                // Set elements are const as well, so a copy is written.
                Element copy(element);
                Transfer(copy, "data", kNoTransferFlags);
            }
            else
                Transfer(element, "data", kNoTransferFlags);
        }
    }
    // After one-byte elements, such as a three-element vector<UInt8>, padding is written so the
    // next field starts where the reader looks for it, since the reader aligns at the same point.
    if constexpr (kIsBasicSerializedType<Element> && sizeof(Element) == 1)
        m_Cache.Align();
}

template<class T>
void BinaryWriteTransfer::Transfer(T& data, const char* name, TransferMetaFlags flags)
{
    if constexpr (kIsBasicSerializedType<T>)
        m_Cache.Write(data);
    else if constexpr (std::is_same_v<T, std::string>)
    {
        SInt32 count = (SInt32)data.size();
        m_Cache.Write(count);
        if (count)
            m_Cache.WriteBytes(data.data(), (size_t)count);
        m_Cache.Align();
    }
    else if constexpr (SerializedObjectReference<T>)
    {
        SInt32 fileID, pathID;
        if (m_Options & kReadWriteFromSerializedFile)
            SerializedInstanceIDToFileAndPathID(data.GetInstanceID(), fileID, pathID);
        else
        {
            // Outside a serialized file the instance ID goes out unchanged with a zero path ID,
            // and the reader takes the first word back as the instance ID.
            fileID = data.GetInstanceID();
            pathID = 0;
        }
        m_Cache.Write(fileID);
        m_Cache.Write(pathID);
    }
    else if constexpr (IsSerializedSequence<T>::value || IsSerializedSet<T>::value || IsSerializedMap<T>::value)
        TransferElements(data);
    else if constexpr (IsSerializedPair<T>::value)
    {
        Transfer(data.first, "first", kNoTransferFlags);
        Transfer(data.second, "second", kNoTransferFlags);
    }
    else
    {
        // Anything else must be a compound that writes its own fields through this same writer.
        static_assert(SerializedCompound<T>, "type cannot be serialized: declare it with DECLARE_SERIALIZE");
        data.Transfer(*this);
    }
}
