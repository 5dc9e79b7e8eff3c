#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"

void BinaryWriteTransfer::TransferRawBytesData(SInt32 byteCount, const void* data)
{
    if (byteCount > 0 && data)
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
