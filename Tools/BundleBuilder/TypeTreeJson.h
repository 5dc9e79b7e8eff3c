#pragma once
// Converts one object's serialized bytes to and from JSON, driven by the class's type description.
// The bytes are exactly what the engine's own write transfer produces for the same tree, so a value
// encoded here reads back through the class's read transfer, and a file's object decodes to the text
// the builder accepts.
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Serialize/SerializeUtility.h"

class TypeDescription;

namespace BundleTools
{
using Json = nlohmann::ordered_json;

// How object references look on each side. Decoding gets the two stored words; encoding turns the
// source's reference value into them (or explains why it cannot).
class ReferenceCodec
{
public:
    virtual ~ReferenceCodec() = default;
    virtual Json DecodeReference(SInt32 fileID, SInt32 pathID) = 0;
    // referencedClass is the name inside "PPtr<...>". On failure return false with *error set.
    virtual bool EncodeReference(const Json& value, const std::string& referencedClass, SInt32& fileID,
                                 SInt32& pathID, std::string* error) = 0;
};

// Decodes the fields under `root` (the "Base" node) into a JSON object. False with *error on bytes
// that run out or are left over.
bool DecodeObjectBytes(const TypeDescription& root, const UInt8* data, size_t size, ReferenceCodec& references,
                       Json& out, std::string* error);

// Decodes the fields under `root` from the start of the bytes and says in *consumed how many they
// took; bytes after them are left alone (a script component's script fields follow its engine fields).
bool DecodeObjectPrefix(const TypeDescription& root, const UInt8* data, size_t size, ReferenceCodec& references,
                        Json& out, size_t* consumed, std::string* error);

// Encodes a complete value (every field present) of the tree under `root`. Strings and byte arrays
// also take {"hex": "..."}. On a value that does not fit
// the tree, returns false with *errorPath the '.'-separated field path and *error the reason.
bool EncodeObjectBytes(const TypeDescription& root, const Json& value, ReferenceCodec& references,
                       std::vector<UInt8>& out, std::string* errorPath, std::string* error);

// Lays `source` over `defaults` (a decoded object): objects merge key by key, anything else replaces.
// A key the defaults do not have is an unknown field: false with its path in *errorPath.
bool OverlayFields(Json& defaults, const Json& source, std::string* errorPath);

// Short JSON kind names for messages ("a number", "a string", ...).
const char* DescribeJsonKind(const Json& value);
}
