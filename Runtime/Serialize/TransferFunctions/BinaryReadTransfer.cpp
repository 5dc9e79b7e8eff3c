/*
 * Non-template half of the binary reader: count checks, failure reporting, resource-image lookup
 * and raw-byte reads. Every failure here goes through m_Cache.MarkCorrupted, which the element
 * loops in the header test through IsOutOfBounds so they stop early. Raw bytes come in two calls:
 * first the count, then the bytes once the caller has sized its buffer. Under
 * kStreamStaysInProcess the stream carries an address instead of the bytes, as BinaryWriteTransfer
 * writes it.
 */
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/InProcessStreamOption.h"

#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

bool BinaryReadTransfer::ReadCount(SInt32& count, size_t minimumElementSize)
{
    count = 0;
    m_Cache.Read(count);
    if (!m_Cache.CheckReadCount(count, minimumElementSize))
    {
        // Zeroed on refusal so that a caller that ignores the result, as TransferRawBytes does,
        // still sees an empty field.
        count = 0;
        return false;
    }
    return true;
}

void BinaryReadTransfer::ReportAllocationFailure(SInt32 count)
{
    const std::string path = m_Cache.GetCache() ? m_Cache.GetCache()->GetPathName() : std::string();
    ErrorString("Out of memory reading " + std::to_string(count) + " elements from '" + path + "'; the field is left empty.");
    m_Cache.MarkCorrupted();
}

UInt8* BinaryReadTransfer::GetResourceImageOffset(UInt32 offset, UInt32 size)
{
    // With no image attached the result is null, and TransferElements then leaves its vector
    // empty.
    if (!m_ResourceImage)
    {
        const std::string path = m_Cache.GetCache() ? m_Cache.GetCache()->GetPathName() : std::string();
        LogMessageString("Resource image for '" + path + "' couldn't be loaded!", 0, "Runtime/Serialize/CacheWrap",
                         0, kLogModeError);
        return nullptr;
    }
    UInt8* data = m_ResourceImage->GetDataAtOffset(offset, size);
    // A range outside the image is corrupt data, not a reason to read foreign memory.
    if (!data)
        m_Cache.MarkCorrupted();
    return data;
}

void BinaryReadTransfer::GetStreamedDataInfo(UInt32 offset, UInt32 size, StreamedDataInfo& info)
{
    info.offset = offset;
    info.size = size;
    info.path = m_ResourceImage ? m_ResourceImage->GetPathName() : std::string();
}

void BinaryReadTransfer::TransferRawBytes(SInt32& byteCount, const char*, TransferMetaFlags)
{
    if (m_Options & kStreamStaysInProcess)
    {
        // The bytes are not in the stream: only their address follows.
        byteCount = 0;
        m_Cache.Read(byteCount);
        // No bytes follow an in-process count, so it is not bounded by the bytes left in the
        // stream; only a negative value is refused.
        if (byteCount < 0)
            byteCount = 0;
        return;
    }
    ReadCount(byteCount, 1);
}

void BinaryReadTransfer::TransferRawBytesData(SInt32 byteCount, void* data)
{
    if (byteCount <= 0)
        return;
    if (m_Options & kStreamStaysInProcess)
    {
        uintptr_t source = 0;
        m_Cache.Read(source);
        if (data && source)
            std::memcpy(data, reinterpret_cast<const void*>(source), (size_t)byteCount);
        else if (data)
            std::memset(data, 0, (size_t)byteCount);
    }
    else if (data)
        m_Cache.ReadBytes(data, (size_t)byteCount);
    else
        m_Cache.Skip((size_t)byteCount);
    m_Cache.Align();
}
