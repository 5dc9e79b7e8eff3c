/*
 * Generates random GUIDs and converts between a GUID and its 32-digit text, writing each word's
 * hexadecimal digits from its lowest four bits up.
 */
#include "Runtime/Utilities/GUID.h"
#include <cstring>
#include <random>
#include <sys/random.h>

GUID GenerateGUID()
{
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so it loops; on any failure all 16 bytes come
    // from std::random_device instead.
    while (got < sizeof(bytes))
    {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof(bytes))
    {
        std::random_device device;
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(device());
    }
    // Version 4 (random) and the standard variant, as the system's UUIDs carry.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    GUID guid;
    // The bytes fill the four words in memory order, so the word values depend on the host's byte
    // order.
    memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

std::string GUIDToString(const GUID& guid)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int digit = 0; digit < 8; ++digit)
        {
            // Example: data[0] = 0x12 gives "21000000" as the first eight characters.
            text[word * 8 + digit] = kHex[value & 0xF];
            value >>= 4;
        }
    }
    return text;
}

static int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StringToGUID(const std::string& text, GUID& guid)
{
    // Zeroed first, so every failure leaves a zero GUID.
    guid = GUID();
    if (text.size() != 32)
        return false;
    GUID result;
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        // Reads each group from its last character down, undoing the low-digit-first order of
        // GUIDToString.
        for (int digit = 7; digit >= 0; --digit)
        {
            int v = HexDigitValue(text[word * 8 + digit]);
            if (v < 0)
                return false;
            value = (value << 4) | static_cast<uint32_t>(v);
        }
        result.data[word] = value;
    }
    guid = result;
    return true;
}
