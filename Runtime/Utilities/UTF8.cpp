#include "Runtime/Utilities/UTF8.h"

// Bytes a sequence takes, from its lead byte; 0 for bytes that cannot start one.
static int SequenceLength(uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0; // continuation bytes and the overlong two-byte leads
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 0; // beyond U+10FFFF and the five- and six-byte forms
}

// Allowed range of the byte after the lead: it excludes overlong forms, surrogates and values
// above U+10FFFF; every later continuation byte is 0x80-0xBF.
static bool SecondByteValid(uint8_t lead, uint8_t second)
{
    switch (lead)
    {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return second >= 0x80 && second <= 0xBF;
    }
}

bool ConvertUTF8ToUTF16(std::string_view text, std::vector<uint16_t>& output)
{
    output.resize(text.size());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t written = 0;
    size_t i = 0;
    while (i < size)
    {
        uint8_t lead = bytes[i];
        int length = SequenceLength(lead);
        if (length == 0)
        {
            output.clear();
            return false;
        }
        // Check the bytes that are there before deciding the sequence is merely cut off: a bad byte
        // inside a tail is an error, not a truncation that would swallow the text after it.
        size_t available = size - i;
        size_t present = available < static_cast<size_t>(length) ? available : static_cast<size_t>(length);
        for (size_t k = 1; k < present; ++k)
        {
            bool ok = k == 1 ? SecondByteValid(lead, bytes[i + 1]) : (bytes[i + k] >= 0x80 && bytes[i + k] <= 0xBF);
            if (!ok)
            {
                output.clear();
                return false;
            }
        }
        if (present < static_cast<size_t>(length))
            break;

        uint32_t c;
        switch (length)
        {
            case 1: c = lead; break;
            case 2: c = ((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu); break;
            case 3: c = ((lead & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu); break;
            default:
                c = ((lead & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu);
                break;
        }
        i += static_cast<size_t>(length);
        if (c <= 0xFFFF)
            output[written++] = static_cast<uint16_t>(c);
        else
        {
            c -= 0x10000;
            output[written++] = static_cast<uint16_t>(0xD800 + (c >> 10));
            output[written++] = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    output.resize(written);
    return true;
}

// The length of the well-formed sequence at i, or 0 when none starts there (cut short included).
static size_t WellFormedLength(const uint8_t* bytes, size_t size, size_t i)
{
    const int length = SequenceLength(bytes[i]);
    if (length == 0 || size - i < static_cast<size_t>(length))
        return 0;
    for (int k = 1; k < length; ++k)
    {
        const uint8_t b = bytes[i + static_cast<size_t>(k)];
        if (k == 1 ? !SecondByteValid(bytes[i], b) : (b < 0x80 || b > 0xBF))
            return 0;
    }
    return static_cast<size_t>(length);
}

std::string ToWellFormedUTF8(std::string_view text)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t length = WellFormedLength(bytes, text.size(), i);
        if (length == 0)
        {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(text.data() + i, length);
        i += length;
    }
    return out;
}
