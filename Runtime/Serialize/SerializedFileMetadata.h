#pragma once
// The on-disk description of a serialized asset file: its 20-byte header and the metadata block
// (engine version text, target platform, object table, external references, user text).
// Decoding and encoding live side by side so that the writer produces exactly what the reader accepts.
// Nothing here touches a cache or the log: callers read the bytes and report the returned text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text every file this engine writes carries, and that files with objects must carry to be read.
inline constexpr const char kSerializedFileEngineVersion[] = "3.4.2f2";

enum
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileCurrentVersion = 9,
    // The only build target whose files this player reads.
    kSerializedFileTargetPlatform = 9,
    // Transfer option of the built-in resource file: no engine-version check, hidden objects.
    kSerializedFileBuiltinResourcesOption = 0x1000000,
};

struct SerializedObjectEntry
{
    int32_t pathID = 0;
    uint32_t byteStart = 0; // data offset already added; relative to the file's base offset
    uint32_t byteSize = 0;
    int32_t typeID = 0;
    int16_t classID = 0;
    uint16_t isDestroyed = 0;
};

struct ExternalReference
{
    std::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
    std::string assetPath;
};

// Where the metadata lies, as the header words say, once they have been checked against the real length.
struct SerializedFileLayout
{
    uint32_t version = 0;
    uint32_t fileSize = 0;
    uint32_t dataOffset = 0;
    // Position (relative to the base offset) of the endianness byte, and of the metadata proper.
    uint64_t endiannessPosition = 0;
    uint64_t metadataPosition = 0;
    uint32_t metadataSize = 0;
    // Objects must end at or before this position.
    uint32_t objectBound = 0;
};

struct SerializedFileMetadata
{
    std::string engineVersion;
    int32_t targetPlatform = -2;
    bool hasTypeDescriptions = false;
    bool longPathIDs = false;
    std::vector<SerializedObjectEntry> objects; // ascending path ID
    std::vector<ExternalReference> externals;
    std::string userInformation;
};

// Checks the four big-endian header words against the real byte count available after the base offset.
// On refusal returns false with the reason in *error.
bool DecodeSerializedFileHeader(const uint8_t* header, uint64_t baseOffset, uint64_t cacheLength,
                                SerializedFileLayout& layout, std::string* error);

// Checks the endianness byte; true and *otherByteOrder set when it is 0 or 1.
bool DecodeSerializedFileEndianness(uint8_t endianness, bool* otherByteOrder, std::string* error);

// Parses the metadata bytes of a file of the given layout. Every count is bounded by the bytes left and
// every read by the end of the buffer. The platform and engine-version refusals produce the player's
// own messages; `options` (transfer options) exempts the built-in resource file from the version check.
bool ParseSerializedFileMetadata(const uint8_t* data, size_t size, const SerializedFileLayout& layout,
                                 bool otherByteOrder, uint32_t options, const std::string& pathName,
                                 SerializedFileMetadata& out, std::string* error);

// Encoding. The writer uses version 9 little-endian; older versions and the other byte order exist so
// that tests and tools can produce files of every kind the reader accepts.
struct SerializedFileEncoding
{
    uint32_t version = kSerializedFileCurrentVersion;
    bool bigEndian = false;
    bool longPathIDs = false;
};

// Metadata bytes as the reader expects them; object byte starts are written relative to dataOffset.
std::vector<uint8_t> EncodeSerializedFileMetadata(const SerializedFileMetadata& metadata, uint32_t dataOffset,
                                                  const SerializedFileEncoding& encoding);

// A whole file: header, metadata and object data. `objectData` holds the concatenated object bytes
// and each entry's byteStart is its offset inside objectData; the function places the data (at a
// 16-byte aligned offset after the metadata in version 9, after the header in older versions) and
// rewrites the starts accordingly.
std::vector<uint8_t> AssembleSerializedFile(const SerializedFileMetadata& metadata, const std::vector<uint8_t>& objectData,
                                            const SerializedFileEncoding& encoding = SerializedFileEncoding());
