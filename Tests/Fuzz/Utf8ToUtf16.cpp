// Feeds arbitrary bytes to the UTF-8 decoder and checks that whatever it accepts re-encodes to a
// prefix of the input, that only a cut-off tail is dropped, and that no lone surrogate is produced.
#include "Runtime/Utilities/UTF8.h"
#include <cstdlib>
#include <string>

// Re-encodes the units to UTF-8 by hand and aborts on a high surrogate without a following low
// one, or on a lone low one, so the round trip also proves that surrogates come in pairs.
static std::string EncodeUTF16(const std::vector<uint16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                abort();
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch
            // below writes as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            abort();
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint16_t> units;
    if (!ConvertUTF8ToUTF16(text, units))
    {
        if (!units.empty())
            abort();
        return 0;
    }
    // Every unit needs at least one input byte, so more units than bytes means the decoder
    // invented output.
    if (units.size() > size)
        abort();
    std::string back = EncodeUTF16(units);
    // Only a cut-off tail of at most three bytes, the start of an unfinished four-byte sequence,
    // may be left out of the round trip.
    if (text.substr(0, back.size()) != back || size - back.size() > 3)
        abort();
    return 0;
}
