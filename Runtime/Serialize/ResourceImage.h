#pragma once
// A companion file of a serialized file that holds bulk payloads (device data, plain, streamed).
#include "Runtime/Serialize/SerializeUtility.h"

#include <memory>
#include <string>

class ResourceImage
{
public:
    // The streamed image keeps only its path: its owner reads it later.
    ResourceImage(const std::string& path, bool streamed);

    // The address of [offset, offset + size) in the image, or null when that range is not inside it.
    UInt8* GetDataAtOffset(size_t offset, size_t size) const;
    const UInt8* GetData() const { return m_Data.get(); }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPathName() const { return m_Path; }

private:
    std::unique_ptr<UInt8[]> m_Data;
    size_t m_Size = 0;
    std::string m_Path;
};

struct StreamedDataInfo
{
    UInt32 offset = 0;
    UInt32 size = 0;
    std::string path;
};
