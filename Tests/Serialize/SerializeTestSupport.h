#pragma once
// Shared helpers of the serialization tests: log capture and one-call write/read of a value.
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects every log message while alive.
class LogCapture
{
public:
    LogCapture()
    {
        Messages().clear();
        SetLogCallback(&LogCapture::Callback, true);
    }
    ~LogCapture() { SetLogCallback(nullptr, false); }

    const std::vector<std::string>& GetMessages() const { return Messages(); }
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : Messages())
            if (message.find(part) != std::string::npos)
                count++;
        return count;
    }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Callback(const std::string& message, const std::string&, LogType) { Messages().push_back(message); }
};

inline const char* kCorruptedPart = "is corrupted! Remove it and launch quarn again!";

template<class T>
std::vector<UInt8> WriteValue(T& value, UInt32 options = 0)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedWriter().InitWrite(cache);
    transfer.Transfer(value, "Base");
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

struct ReadResult
{
    size_t endPosition = 0;
    bool outOfBounds = false;
};

template<class T>
ReadResult ReadValue(T& value, std::vector<UInt8>& bytes, UInt32 options = 0)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    transfer.Transfer(value, "Base");
    ReadResult result;
    result.endPosition = transfer.GetCachedReader().End();
    result.outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
    return result;
}

// The same through an object's own transfer slots, as the file reader and writer use them.
template<class ObjectType>
std::vector<UInt8> WriteObject(ObjectType& object, UInt32 options = 0)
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

template<class ObjectType>
ReadResult ReadObject(ObjectType& object, std::vector<UInt8>& bytes, UInt32 options = 0)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    ReadResult result;
    result.endPosition = transfer.GetCachedReader().End();
    result.outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
    return result;
}
