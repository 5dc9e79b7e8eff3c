/*
 * Gives the tests a one-call binary write and read of a single value through an in-memory cache.
 * WriteValue runs a BinaryWriteTransfer into a byte vector and checks that writing completes.
 * ReadValue runs a BinaryReadTransfer over the given bytes and reports where the reader ended and
 * whether it ran past the end.
 */
#pragma once
// Helpers of the serialization tests: one-call write/read of a plain value. Objects go through
// TestSupport::WriteObjectBytes / ReadObjectBytes, which call their transfer slots as files do.
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TestSupport::LogCapture;
using TestSupport::ReadObjectBytes;
using TestSupport::ReadResult;
using TestSupport::WriteObjectBytes;

// The common part of the corruption log message; tests count its occurrences to check a failure is
// reported exactly once.
inline const char* kCorruptedPart = "is corrupted! Remove it and launch quarn again!";

template<class T>
std::vector<UInt8> WriteValue(T& value, UInt32 options = 0)
{
    std::vector<UInt8> bytes;
    // The cache starts at size 0 and grows the vector as the writer fills it.
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedWriter().InitWrite(cache);
    transfer.Transfer(value, "Base");
    // A failed completion is recorded as a test failure, but the bytes are still returned to the
    // caller.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

template<class T>
ReadResult ReadValue(T& value, std::vector<UInt8>& bytes, UInt32 options = 0)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    // The read window is the whole vector, from offset 0 to its size.
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    transfer.Transfer(value, "Base");
    ReadResult result;
    // The end position is what tests compare with the stream size to see that every byte was used.
    result.endPosition = transfer.GetCachedReader().End();
    result.outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
    return result;
}
