#pragma once
// One object through the binary transfer in memory, the way the file writer and reader call it, and
// builders for bytes laid out as that transfer stores them.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace TestSupport
{
// Where reading stopped, and whether the object asked for bytes past the end.
struct ReadResult
{
    size_t endPosition = 0;
    bool outOfBounds = false;
};

// The object's stored bytes; the writer's completion is expected to succeed.
inline std::vector<UInt8> WriteObjectBytes(Object& object, UInt32 options = 0)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

inline ReadResult ReadObjectBytes(Object& object, const std::vector<UInt8>& bytes, UInt32 options = 0)
{
    // The cache wants a vector it may change; the caller's bytes stay as they are.
    std::vector<UInt8> copy = bytes;
    MemoryCacher cache(copy, (UInt32)copy.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedReader().InitRead(cache, 0, copy.size());
    object.VirtualRedirectTransfer(transfer);
    ReadResult result;
    result.endPosition = transfer.GetCachedReader().End();
    result.outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
    return result;
}

// Each value as four little-endian bytes.
inline std::vector<UInt8> LittleEndianWords(std::initializer_list<SInt32> words)
{
    std::vector<UInt8> bytes;
    for (SInt32 word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back((UInt8)((UInt32)word >> (8 * i)));
    return bytes;
}

// A stored string: its length as a word, the bytes, then zeros up to a four-byte boundary.
inline void AppendAlignedString(std::vector<UInt8>& bytes, const std::string& text)
{
    std::vector<UInt8> length = LittleEndianWords({(SInt32)text.size()});
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4)
        bytes.push_back(0);
}
} // namespace TestSupport
