#pragma once
// UTF-8 engine text to UTF-16 code units for the text and font code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when converted. An ill-formed sequence (bad lead or continuation byte, overlong form,
// encoded surrogate, beyond U+10FFFF) gives false and an empty output. A well-formed but incomplete
// sequence at the very end is dropped: the units before it remain and the result is true.
bool ConvertUTF8ToUTF16(std::string_view text, std::vector<uint16_t>& output);
inline bool ConvertUTF8ToUTF16(const char* text, size_t length, std::vector<uint16_t>& output)
{
    return ConvertUTF8ToUTF16(std::string_view(text, length), output);
}

// The text with every byte that does not start a well-formed sequence (an encoded surrogate, a
// stray continuation byte, a sequence cut short) replaced by U+FFFD; well-formed text is unchanged.
std::string ToWellFormedUTF8(std::string_view text);
