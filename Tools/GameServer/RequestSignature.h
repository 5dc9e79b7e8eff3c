#pragma once
// The digest the game signs its requests with, and its comparison.
#include <string>
#include <string_view>

namespace GameServer
{
// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// True when `given` is exactly `expected` (32 lower-case hex digits). The time taken does not
// depend on where the two differ, so a caller cannot find a valid signature digit by digit.
bool SignatureMatches(std::string_view given, std::string_view expected);
}
