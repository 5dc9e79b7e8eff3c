/*
 * Hashes bytes with nettle's MD5 into a lower-case hex string, and compares two such strings with
 * one pass over every digit.
 */
#include "Tools/GameServer/RequestSignature.h"

#include <nettle/md5.h>

namespace GameServer
{
std::string Md5Hex(std::string_view bytes)
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex(2 * MD5_DIGEST_SIZE, '0');
    for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i)
    {
        // Each byte gives two digits, high nibble first: the byte 0xA7 becomes "a7".
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    return hex;
}

bool SignatureMatches(std::string_view given, std::string_view expected)
{
    // A length other than 32 is refused before the loop, so the loop always reads exactly 32
    // characters of each.
    if (given.size() != 32 || expected.size() != 32)
        return false;
    unsigned difference = 0;
    for (size_t i = 0; i < 32; ++i)
        difference |= unsigned((unsigned char)given[i] ^ (unsigned char)expected[i]);
    return difference == 0;
}
}
