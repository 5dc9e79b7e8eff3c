#pragma once
// Reads each visited field's bytes back from a block cache. Counts read from the stream are checked
// against the bytes left before anything is allocated: files arrive from outside.
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions/TypeDescriptionTransfer.h"

#include <new>

// The fewest stream bytes one element of T occupies, compounds measured from their members.
template<class T>
size_t ElementMinimumStreamSize()
{
    if constexpr (IsSerializedPair<T>::value)
    {
        const size_t sum = ElementMinimumStreamSize<std::remove_const_t<typename T::first_type>>() +
                           ElementMinimumStreamSize<typename T::second_type>();
        return sum == 0 ? 1 : sum;
    }
    else if constexpr (kIsBasicSerializedType<T> || std::is_same_v<T, std::string> || SerializedObjectReference<T> ||
                       IsSerializedSequence<T>::value || IsSerializedSet<T>::value || IsSerializedMap<T>::value)
        return SerializeMinimumStreamSize<T>();
    else
        return CompoundMinimumStreamSize<T>();
}

class BinaryReadTransfer
{
public:
    enum ResourceImageGroup
    {
        kGPUDataImage = 0,
        kResourceImage = 1,
        kStreamingResourceImage = 2,
        kResourceImageCount = 3,
    };

    BinaryReadTransfer() = default;

    void SetFlags(UInt32 options) { m_Options = options; }
    UInt32 GetFlags() const { return m_Options; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsSerializingForFile() const { return (m_Options & kReadWriteFromSerializedFile) != 0; }
    CacheBlockReader& GetCachedReader() { return m_Cache; }

    // The file's three companion images (device data, plain, streamed), any of them null.
    void SetResourceImages(ResourceImage* gpuData, ResourceImage* plain, ResourceImage* streamed)
    {
        m_ResourceImages[kGPUDataImage] = gpuData;
        m_ResourceImages[kResourceImage] = plain;
        m_ResourceImages[kStreamingResourceImage] = streamed;
    }
    ResourceImage* GetResourceImage(int group) const { return m_ResourceImages[group]; }
    // A class attaches one image before a payload that lives in it; array reads detach it.
    void AttachResourceImage(int group) { m_ResourceImage = m_ResourceImages[group]; }
    ResourceImage* m_ResourceImage = nullptr;

    // The address of [offset, offset + size) in the attached image, or null (logged).
    UInt8* GetResourceImageOffset(UInt32 offset, UInt32 size);
    void GetStreamedDataInfo(UInt32 offset, UInt32 size, StreamedDataInfo& info);

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags flags = kNoTransferFlags);

    template<class T>
    void TransferBasicData(T& data, const char*, const char*, TransferMetaFlags) { m_Cache.Read(data); }

    // Typeless data: reads the byte count (a corrupt count reads as 0); the caller then sizes its
    // buffer and TransferRawBytesData copies the bytes into it (or skips them for a null buffer).
    void TransferRawBytes(SInt32& byteCount, const char*, TransferMetaFlags);
    void TransferRawBytesData(SInt32 byteCount, void* data);

    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}

    // Reads an element count for callers that build their own containers (script arrays). A
    // negative count, or one the object's remaining bytes cannot hold at minimumElementSize bytes an
    // element, marks the data corrupted (message, reader out of bounds) and gives false with 0.
    bool ReadElementCount(SInt32& count, size_t minimumElementSize) { return ReadCount(count, minimumElementSize); }
    bool IsOutOfBounds() const { return m_Cache.IsOutOfBounds(); }

private:
    template<class Container>
    void TransferElements(Container& data);
    template<class Container>
    void TransferCountedElements(Container& data, SInt32 count);
    bool ReadCount(SInt32& count, size_t minimumElementSize);
    // A field whose storage could not be allocated: logged, and the rest of the object is not read.
    void ReportAllocationFailure(SInt32 count);

    CacheBlockReader m_Cache;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {nullptr, nullptr, nullptr};
    UInt32 m_Options = 0;
};

// Data of the other byte order: no class of the engine reads it, so every object's slot for it is
// empty. It carries the same state so the file reader can set it up like the ordinary reader.
class SwappedBinaryReadTransfer : public BinaryReadTransfer
{
};

template<class Container>
void BinaryReadTransfer::TransferElements(Container& data)
{
    typedef typename Container::value_type Element;
    data.clear();
    if constexpr (std::is_same_v<Container, std::vector<Element>> && kIsPlainDataArrayElement<Element>)
    {
        if (m_ResourceImage)
        {
            // The elements live in the attached image: the stream holds their count and offset.
            UInt32 count = 0, offset = 0;
            m_Cache.Read(count);
            m_Cache.Read(offset);
            const uint64_t bytes = (uint64_t)count * sizeof(Element);
            UInt8* source = nullptr;
            if (bytes <= 0xFFFFFFFFu)
                source = GetResourceImageOffset(offset, (UInt32)bytes);
            else
                m_Cache.MarkCorrupted();
            m_ResourceImage = nullptr;
            if (source && count)
            {
                data.resize(count);
                std::memcpy(data.data(), source, (size_t)bytes);
            }
            return;
        }
    }
    SInt32 count = 0;
    if (!ReadCount(count, ElementMinimumStreamSize<std::remove_const_t<Element>>()))
        return;
    try
    {
        TransferCountedElements(data, count);
    }
    catch (const std::bad_alloc&)
    {
        data.clear();
        ReportAllocationFailure(count);
        return;
    }
    if constexpr (kIsBasicSerializedType<Element> && sizeof(Element) == 1)
        m_Cache.Align();
}

template<class Container>
void BinaryReadTransfer::TransferCountedElements(Container& data, SInt32 count)
{
    typedef typename Container::value_type Element;
    // Each loop stops at the first element read out of bounds: the rest of a corrupt count would
    // only read zeros.
    if constexpr (std::is_same_v<Container, std::vector<Element>> && kIsPlainDataArrayElement<Element>)
    {
        data.resize((size_t)count);
        if (count)
            m_Cache.ReadBytes(data.data(), sizeof(Element) * (size_t)count);
    }
    else if constexpr (IsSerializedMap<Container>::value)
    {
        for (SInt32 i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
        {
            std::pair<typename Container::key_type, typename Container::mapped_type> element{};
            Transfer(element, "data", kNoTransferFlags);
            data.insert(std::move(element));
        }
    }
    else if constexpr (IsSerializedSet<Container>::value)
    {
        for (SInt32 i = 0; i < count && !m_Cache.IsOutOfBounds(); ++i)
        {
            Element element{};
            Transfer(element, "data", kNoTransferFlags);
            data.insert(std::move(element));
        }
    }
    else if constexpr (std::is_same_v<Element, bool>)
    {
        data.resize((size_t)count);
        // Element by element through the container's own references: a std::list has no indexing.
        for (auto&& element : data)
        {
            UInt8 value = 0;
            m_Cache.Read(value);
            element = value != 0;
        }
    }
    else
    {
        data.resize((size_t)count);
        size_t read = 0;
        for (auto& element : data)
        {
            if (m_Cache.IsOutOfBounds())
                break;
            Transfer(element, "data", kNoTransferFlags);
            ++read;
        }
        if (read < data.size())
            data.resize(read);
    }
}

template<class T>
void BinaryReadTransfer::Transfer(T& data, const char* name, TransferMetaFlags flags)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        // Any byte other than 0 is true; a bool must never hold another bit pattern.
        UInt8 value = 0;
        m_Cache.Read(value);
        data = value != 0;
    }
    else if constexpr (kIsBasicSerializedType<T>)
        m_Cache.Read(data);
    else if constexpr (std::is_same_v<T, std::string>)
    {
        SInt32 count = 0;
        data.clear();
        if (!ReadCount(count, 1))
            return;
        try
        {
            data.resize((size_t)count);
        }
        catch (const std::bad_alloc&)
        {
            ReportAllocationFailure(count);
            return;
        }
        if (count)
            m_Cache.ReadBytes(data.data(), (size_t)count);
        m_Cache.Align();
    }
    else if constexpr (SerializedObjectReference<T>)
    {
        SInt32 fileID = 0, pathID = 0;
        m_Cache.Read(fileID);
        m_Cache.Read(pathID);
        if (m_Options & kReadWriteFromSerializedFile)
            data.SetInstanceID(SerializedFileAndPathIDToInstanceID(fileID, pathID));
        else
            data.SetInstanceID(fileID);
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
        static_assert(SerializedCompound<T>, "type cannot be serialized: declare it with DECLARE_SERIALIZE");
        data.Transfer(*this);
    }
}
