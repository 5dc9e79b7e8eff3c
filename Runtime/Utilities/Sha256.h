#pragma once
// SHA-256, used to recognise files that changed on disk (damaged or swapped assemblies).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256
{
public:
    Sha256();
    void Update(const void* data, size_t length);
    std::array<uint8_t, 32> Finish();

    static std::string HexDigest(const void* data, size_t length);

private:
    void Block(const uint8_t* block);

    uint32_t m_State[8];
    uint8_t m_Buffer[64];
    size_t m_BufferUsed = 0;
    uint64_t m_TotalBytes = 0;
};
