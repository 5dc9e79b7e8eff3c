/*
 * Wraps the nettle SHA-256 state behind an incomplete Context type, so the header needs no nettle
 * include. Update feeds bytes, Finish yields the 32-byte digest, and ToHex turns it into 64
 * lowercase hex characters.
 */
#include "Runtime/Utilities/Sha256.h"

#include <nettle/sha2.h>

struct Sha256::Context
{
    sha256_ctx state;
};

Sha256::Sha256() : m_Context(std::make_unique<Context>()) { sha256_init(&m_Context->state); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t length)
{
    sha256_update(&m_Context->state, length, static_cast<const uint8_t*>(data));
}

std::array<uint8_t, 32> Sha256::Finish()
{
    std::array<uint8_t, 32> digest;
    // The library's digest call also resets the state, so a second Finish hashes an empty input.
    sha256_digest(&m_Context->state, SHA256_DIGEST_SIZE, digest.data());
    return digest;
}

std::string Sha256::HexDigest(const void* data, size_t length)
{
    Sha256 hash;
    hash.Update(data, length);
    return ToHex(hash.Finish());
}

std::string Sha256::ToHex(const std::array<uint8_t, 32>& digest)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (uint8_t byte : digest)
    {
        // High nibble first: the byte 0x3c becomes "3c".
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}
