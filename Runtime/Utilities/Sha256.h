#pragma once
// SHA-256, used to recognise files that changed on disk (damaged or swapped assemblies).
// Over the system's hashing library: the assemblies hashed at every start add up to megabytes, and
// its tuned rounds stay fast in the sanitized builds, where code of our own runs unoptimised.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t length);
    std::array<uint8_t, 32> Finish();

    static std::string HexDigest(const void* data, size_t length);
    static std::string ToHex(const std::array<uint8_t, 32>& digest);

private:
    struct Context;
    std::unique_ptr<Context> m_Context;
};
