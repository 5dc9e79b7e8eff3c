#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/InProcessStreamOption.h"

void BinaryWriteTransfer::TransferRawBytesData(SInt32 byteCount, const void* data)
{
    if (m_Options & kStreamStaysInProcess)
    {
        // The reader copies from here; null reads back as zeros.
        if (byteCount > 0)
            m_Cache.Write(reinterpret_cast<uintptr_t>(data));
    }
    else if (byteCount > 0 && data)
        m_Cache.WriteBytes(data, (size_t)byteCount);
    else
    {
        // Without a buffer the announced bytes are still owed to the stream.
        const UInt8 zero = 0;
        for (SInt32 i = 0; i < byteCount; ++i)
            m_Cache.Write(zero);
    }
    m_Cache.Align();
}
