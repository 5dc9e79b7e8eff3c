#pragma once
// Strings: printf-style formatting into std::string, ASCII case handling, splitting and replacing.
// Text is 8-bit; UTF-8 passes through untouched (only 'A'-'Z' and 'a'-'z' change case).
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// printf-style text through a 10240-byte buffer: at most 10239 characters, longer output is cut.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);
// One integer through a 256-byte buffer: at most 254 characters.
std::string FormatIntegerString(long long value, const char* format);

inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }
inline char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }
std::string ToLowerString(std::string_view text);
std::string ToUpperString(std::string_view text);
void ToLowerInPlace(std::string& text);
void ToUpperInPlace(std::string& text);

// Case-insensitive (ASCII) compare: the difference of the first differing pair as signed characters.
int StrICmp(const char* a, const char* b);
inline int StrICmp(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()); }

bool BeginsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
std::string ConcatCStrings(const char* a, const char* b);

// Pieces between separators, in order; empty pieces are dropped.
std::vector<std::string> SplitString(const char* characters, size_t length, char separator);
inline std::vector<std::string> SplitString(std::string_view text, char separator)
{
    return SplitString(text.data(), text.size(), separator);
}

// Replaces every occurrence of from at or after start with to, scanning on after each replacement.
void ReplaceString(std::string& text, const std::string& from, const std::string& to, size_t start = 0);

// Leading blanks and a sign allowed; 0 when no digits follow; out-of-range values saturate.
int StringToInt(const char* text);
inline int StringToInt(const std::string& text) { return StringToInt(text.c_str()); }
