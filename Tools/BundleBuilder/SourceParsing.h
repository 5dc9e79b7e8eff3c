#pragma once
// Reading source text safely: every value is read with its place known, so a number beyond double
// range or nesting deeper than any source needs is refused with the source name and the value's path
// instead of aborting the builder or overflowing its stack later.
#include <cstdint>
#include <string>

#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
// Containers nested deeper than this are refused; real sources stay far below it.
constexpr size_t kMaxSourceDepth = 128;

// False with *error = "<name>: <path>: <reason>" (or "<name>: invalid JSON: ...").
bool ParseSourceText(const std::string& name, const std::string& text, Json& out, std::string* error);

// Empty when the bundle can hold a file of this name; otherwise why not (a name that leaves the Data
// folder, hides, holds control characters such as a NUL that would cut it short, or takes the
// assemblies' folder).
std::string CheckBundleFileName(const std::string& file);

// The same depth rule for a source given as a value; false with *error naming the path.
bool CheckSourceDepth(const std::string& name, const Json& source, std::string* error);

// Bytes as lower-case hexadecimal pairs: how sources and generators write binary field values.
std::string HexBytes(const uint8_t* data, size_t size);

// Sets *error (when asked for) and returns false: the one-line failure of every source reader.
inline bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

// A generator's optional true/false parameter: left as it is when absent, refused when not a flag.
inline bool ReadOptionalFlag(const Json& params, const char* key, bool& value, std::string* error)
{
    if (!params.contains(key))
        return true;
    if (!params[key].is_boolean())
        return Fail(error, std::string("\"") + key + "\" must be true or false");
    value = params[key].get<bool>();
    return true;
}
}
