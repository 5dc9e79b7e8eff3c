/*
 * Provides printf-style formatting into fixed stack buffers, case mapping, case-insensitive
 * comparison, prefix and suffix tests, splitting, in-place replacement and saturating integer
 * parsing. The results are std::string values built from copies of the input.
 */
#include "Runtime/Utilities/Word.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { kFormatBufferSize = 10240, kIntegerBufferSize = 256 };

std::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    // args is consumed here; the caller owns va_start and va_end.
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return std::string();
    // written is the untruncated length, so longer text is cut to the 10239 characters the buffer
    // holds.
    size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return std::string(buffer, length);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

std::string FormatIntegerString(long long value, const char* format)
{
    char buffer[kIntegerBufferSize];
    // The last byte of the buffer is kept spare: at most 254 characters reach the result.
    int written = snprintf(buffer, sizeof(buffer) - 1, format, value);
    if (written < 0)
        return std::string();
    size_t length = static_cast<size_t>(written) < sizeof(buffer) - 2 ? static_cast<size_t>(written) : sizeof(buffer) - 2;
    return std::string(buffer, length);
}

std::string ToLowerString(std::string_view text)
{
    std::string result(text);
    ToLowerInPlace(result);
    return result;
}

std::string ToUpperString(std::string_view text)
{
    std::string result(text);
    ToUpperInPlace(result);
    return result;
}

void ToLowerInPlace(std::string& text)
{
    for (char& c : text)
        c = ToLower(c);
}

void ToUpperInPlace(std::string& text)
{
    for (char& c : text)
        c = ToUpper(c);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // The mapped bytes are compared as signed char, so a byte of 0x80 or above is negative and
        // orders before any ASCII byte.
        signed char ca = static_cast<signed char>(ToLower(*a));
        signed char cb = static_cast<signed char>(ToLower(*b));
        if (ca != cb)
            return ca - cb;
        // Reached only when both characters are equal, so a zero here means both strings ended
        // together.
        if (ca == 0)
            return 0;
    }
}

bool BeginsWith(std::string_view text, std::string_view prefix)
{
    // An empty prefix or suffix matches any text.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ConcatCStrings(const char* a, const char* b)
{
    std::string result(a ? a : "");
    result += b ? b : "";
    return result;
}

std::vector<std::string> SplitString(const char* characters, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        // Empty pieces are dropped: "a,,b," gives {"a","b"}, and length 0 gives an empty vector.
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(characters + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

void ReplaceString(std::string& text, const std::string& from, const std::string& to, size_t start)
{
    // An empty pattern would match at every position without advancing.
    if (from.empty())
        return;
    size_t pos = start;
    while ((pos = text.find(from, pos)) != std::string::npos)
    {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text keeps it from being searched again, so replacing "a"
        // with "aa" terminates.
        pos += to.size();
    }
}

int StringToInt(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    // Parsing stops at the first non-digit: "12abc" gives 12, text with no digits gives 0, and
    // "3000000000" saturates to INT_MAX below.
    long long value = strtoll(text, nullptr, 10);
    // Saturate to the 32-bit range the value was stored in on the original device.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
