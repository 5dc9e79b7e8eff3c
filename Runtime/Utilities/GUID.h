#pragma once
// 128-bit identifiers as four 32-bit words, written as 32 lower-case hexadecimal digits.
#include <cstdint>
#include <string>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
    bool operator<(const GUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        return false;
    }
};

// A new random (version 4) UUID's 16 bytes.
GUID GenerateGUID();
// Each word's eight digits from its least significant four bits up.
std::string GUIDToString(const GUID& guid);
// The inverse of GUIDToString; false (and a zero GUID) for anything but 32 hexadecimal digits.
bool StringToGUID(const std::string& text, GUID& guid);
