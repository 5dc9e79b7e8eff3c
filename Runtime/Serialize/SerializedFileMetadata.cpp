/*
 * Decodes and encodes the outer format of a serialized file. The 20-byte header is read big-endian
 * and turned into a layout: where the endianness byte and the metadata lie and where object data
 * may end, with the metadata right after the header (version 9) or at the end of the file (other
 * versions). ParseSerializedFileMetadata then walks the metadata with a bounds-checked cursor in
 * the file's byte order, gating fields by version and checking counts, object ranges and ordering.
 * EncodeSerializedFileMetadata and AssembleSerializedFile write the same structures in the reverse
 * direction, and the fields of each version are written in the order the parser reads them.
 */
#include "Runtime/Serialize/SerializedFileMetadata.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Output longer than 1023 characters is cut off by vsnprintf; the buffer is always terminated.
std::string Printf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Callers may pass a null error pointer to skip the message.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Header words are big-endian whatever the endianness byte says.
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A cursor over the metadata buffer. Every read checks the bytes left, so a block that declares more
// than it holds fails cleanly instead of reading past the buffer.
class MetadataReader
{
public:
    MetadataReader(const uint8_t* data, size_t size, bool bigEndian) : m_Data(data), m_Size(size), m_BigEndian(bigEndian) {}

    size_t Remaining() const { return m_Size - m_Position; }

    // Assembles the value most significant byte first; for example, bytes 01 02 give 0x0102 when
    // big-endian and 0x0201 otherwise. A short read leaves the cursor and value untouched.
    bool ReadUnsigned(uint64_t& value, size_t bytes)
    {
        if (Remaining() < bytes)
            return false;
        const uint8_t* p = m_Data + m_Position;
        value = 0;
        for (size_t i = 0; i < bytes; ++i)
        {
            uint64_t byte = m_BigEndian ? p[i] : p[bytes - 1 - i];
            value = (value << 8) | byte;
        }
        m_Position += bytes;
        return true;
    }

    bool Read32(int32_t& value)
    {
        uint64_t v;
        if (!ReadUnsigned(v, 4))
            return false;
        // Narrowing through the unsigned type keeps the bit pattern; for example, FFFFFFFF reads
        // as -1.
        value = int32_t(uint32_t(v));
        return true;
    }

    bool Read16(int16_t& value)
    {
        uint64_t v;
        if (!ReadUnsigned(v, 2))
            return false;
        value = int16_t(uint16_t(v));
        return true;
    }

    bool Read64(int64_t& value)
    {
        uint64_t v;
        if (!ReadUnsigned(v, 8))
            return false;
        value = int64_t(v);
        return true;
    }

    // Up to the first 0 byte or the end of the buffer; the cursor moves past the terminator.
    void ReadText(std::string& text)
    {
        const uint8_t* begin = m_Data + m_Position;
        // memchr is not called on an empty remainder; the text is then empty and the cursor stays
        // put.
        const void* nul = Remaining() ? memchr(begin, 0, Remaining()) : nullptr;
        size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - begin) : Remaining();
        text.assign(reinterpret_cast<const char*>(begin), length);
        // Without a terminator the rest of the buffer is taken, so every later text reads empty
        // and every later numeric read fails.
        m_Position += nul ? length + 1 : length;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_BigEndian;
};

// Appends fields in either byte order to a growing buffer; it is the write-side mirror of
// MetadataReader, with text always followed by a 0 byte.
class MetadataWriter
{
public:
    explicit MetadataWriter(bool bigEndian) : m_BigEndian(bigEndian) {}

    void WriteUnsigned(uint64_t value, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
        {
            // Shift per byte: for a 2-byte 0x0102, big-endian emits 01 then 02 and little-endian
            // emits 02 then 01.
            size_t shift = m_BigEndian ? (bytes - 1 - i) * 8 : i * 8;
            m_Bytes.push_back(uint8_t(value >> shift));
        }
    }
    void Write32(int32_t v) { WriteUnsigned(uint32_t(v), 4); }
    void Write16(int16_t v) { WriteUnsigned(uint16_t(v), 2); }
    void Write64(int64_t v) { WriteUnsigned(uint64_t(v), 8); }
    void WriteText(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        m_Bytes.push_back(0);
    }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    bool m_BigEndian;
};

std::string HeaderError(const char* reason) { return std::string("Invalid serialized file header: ") + reason; }

std::string MetadataError(const std::string& pathName, const std::string& reason)
{
    return "Invalid serialized file metadata. File: \"" + pathName + "\". " + reason;
}

std::string Truncated(const std::string& pathName, const char* field)
{
    return MetadataError(pathName, std::string("The metadata ends inside the ") + field + ".");
}

// The smallest number of bytes one entry can occupy: counts are checked against it before any
// memory is reserved, so a forged count cannot make the reader allocate more than the file holds.
size_t MinimumObjectEntrySize(bool longPathIDs) { return (longPathIDs ? 8 : 4) + 4 + 4 + 4 + 2 + 2; }

// Version 6 gives 1 + 16 + 4 + 1 = 22 bytes: the path terminator, the four GUID words and type,
// and the asset path terminator.
size_t MinimumExternalEntrySize(uint32_t version)
{
    size_t size = 1; // path name text, at least its terminator
    if (version >= 5)
        size += 16 + 4;
    if (version >= 6)
        size += 1;
    return size;
}

// Rounds up to a multiple; for example, AlignUp(65, 16) is 80 and AlignUp(20, 16) is 32.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
} // namespace

bool DecodeSerializedFileHeader(const uint8_t* header, uint64_t baseOffset, uint64_t cacheLength,
                                SerializedFileLayout& layout, std::string* error)
{
    // The same length test ReadHeaderAndMetadata makes, so a header left zeroed for a short file
    // is rejected here before its fields are used.
    if (cacheLength < baseOffset || cacheLength - baseOffset < kSerializedFileHeaderSize)
    {
        SetError(error, HeaderError("the file is shorter than the 20-byte header."));
        return false;
    }
    const uint64_t available = cacheLength - baseOffset;

    // The fifth header word (bytes 16 to 19) is not decoded here; for version 9 its first byte is
    // the endianness byte.
    const uint32_t metadataSize = ReadBigEndian32(header + 0);
    const uint32_t fileSize = ReadBigEndian32(header + 4);
    const uint32_t version = ReadBigEndian32(header + 8);
    const uint32_t dataOffset = ReadBigEndian32(header + 12);

    if (metadataSize == 0xFFFFFFFFu)
    {
        SetError(error, HeaderError("invalid metadata size."));
        return false;
    }
    // Versions above the current one are rejected, and version 1 is rejected specifically; 0 and
    // the rest pass.
    if (version == 1 || version > kSerializedFileCurrentVersion)
    {
        SetError(error, HeaderError(Printf("unsupported format version %u.", version).c_str()));
        return false;
    }
    // The declared size must equal exactly the bytes after the base offset, so trailing data after
    // the file is rejected as well as truncation.
    if (fileSize != available)
    {
        SetError(error, HeaderError(Printf("the header gives a file size of %u bytes but %llu bytes are there.", fileSize,
                                           (unsigned long long)available).c_str()));
        return false;
    }

    // The layout is only written once the common checks pass; on failure the caller's layout is
    // left as it was.
    layout = SerializedFileLayout();
    layout.version = version;
    layout.fileSize = fileSize;

    // Only version 9 takes this header-first layout: metadata at byte 20 and objects from
    // dataOffset up to the end of the file.
    if (version == 9)
    {
        if (dataOffset > fileSize)
        {
            SetError(error, HeaderError(Printf("the data offset %u lies beyond the end of the file (%u bytes).", dataOffset,
                                               fileSize).c_str()));
            return false;
        }
        // 64-bit sum, so a metadata size near 2^32 cannot wrap past the check; for example, size
        // 60 in a 1000-byte file puts the metadata at bytes 20 to 79.
        if (uint64_t(kSerializedFileHeaderSize) + metadataSize > fileSize)
        {
            SetError(error, HeaderError(Printf("the metadata (%u bytes after the header) runs past the end of the file (%u bytes).",
                                               metadataSize, fileSize).c_str()));
            return false;
        }
        layout.dataOffset = dataOffset;
        layout.endiannessPosition = 16;
        layout.metadataPosition = kSerializedFileHeaderSize;
        layout.metadataSize = metadataSize;
        layout.objectBound = fileSize;
        return true;
    }

    // In the trailing layout the metadata size counts the endianness byte, so 0 cannot hold even
    // that byte.
    if (metadataSize == 0)
    {
        SetError(error, HeaderError("the metadata size is 0."));
        return false;
    }
    if (metadataSize > fileSize)
    {
        SetError(error, HeaderError(Printf("the metadata (%u bytes) is larger than the file (%u bytes).", metadataSize,
                                           fileSize).c_str()));
        return false;
    }
    // For example, fileSize 1000 and metadataSize 100 put the endianness byte at 900, 99 metadata
    // bytes at 901, and object data must end by byte 900.
    const uint32_t metadataStart = fileSize - metadataSize;
    layout.dataOffset = 0;
    layout.endiannessPosition = metadataStart;
    layout.metadataPosition = uint64_t(metadataStart) + 1;
    layout.metadataSize = metadataSize - 1;
    layout.objectBound = metadataStart;
    return true;
}

bool DecodeSerializedFileEndianness(uint8_t endianness, bool* otherByteOrder, std::string* error)
{
    // Only 0 and 1 are accepted; 1 selects the big-endian reading of the metadata.
    if (endianness > 1)
    {
        SetError(error, HeaderError(Printf("unknown byte order %u.", endianness).c_str()));
        return false;
    }
    *otherByteOrder = endianness != 0;
    return true;
}

// Fields are read in file order: engine version (7+), target platform (8+), type description flag,
// path ID width (7+), object table, external references and user information (5+). `out` may be
// partly filled on failure.
bool ParseSerializedFileMetadata(const uint8_t* data, size_t size, const SerializedFileLayout& layout,
                                 bool otherByteOrder, uint32_t options, const std::string& pathName,
                                 SerializedFileMetadata& out, std::string* error)
{
    // The endianness byte says how the metadata is stored; the host is little-endian.
    MetadataReader reader(data, size, otherByteOrder);
    const uint32_t version = layout.version;

    if (version >= 7)
        reader.ReadText(out.engineVersion);

    if (version >= 8)
    {
        if (!reader.Read32(out.targetPlatform))
        {
            SetError(error, Truncated(pathName, "target platform"));
            return false;
        }
        // A file whose target platform differs is refused, with the file's platform in the
        // message.
        if (out.targetPlatform != kSerializedFileTargetPlatform)
        {
            SetError(error, Printf("The file can not be loaded because it was created for another build target that is not "
                                   "compatible with this platform.\nPlease make sure to build asset bundles using the build "
                                   "target platform that it is used by.\nFile's Build target is: %d\n",
                                   out.targetPlatform));
            return false;
        }
    }

    int32_t flag = 0;
    if (!reader.Read32(flag))
    {
        SetError(error, Truncated(pathName, "type description flag"));
        return false;
    }
    out.hasTypeDescriptions = flag != 0;

    // Reset so that files before version 7, which have no width flag, use 32-bit path IDs.
    flag = 0;
    if (version >= 7 && !reader.Read32(flag))
    {
        SetError(error, Truncated(pathName, "path ID width flag"));
        return false;
    }
    out.longPathIDs = flag != 0;

    int32_t objectCount = 0;
    if (!reader.Read32(objectCount))
    {
        SetError(error, Truncated(pathName, "object count"));
        return false;
    }
    // The count is checked against the bytes left; for example, 100 remaining bytes with 32-bit
    // IDs allow at most 5 entries of 20 bytes, so a count of 6 is rejected before any reservation.
    if (objectCount < 0 || size_t(objectCount) > reader.Remaining() / MinimumObjectEntrySize(out.longPathIDs))
    {
        SetError(error, MetadataError(pathName, Printf("The object count %d is more than the metadata can hold.", objectCount)));
        return false;
    }

    out.objects.clear();
    out.objects.reserve(size_t(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectEntry entry;
        int32_t byteStart = 0, byteSize = 0;
        bool ok;
        if (out.longPathIDs)
        {
            int64_t wide = 0;
            ok = reader.Read64(wide);
            // Only the low word names the object in this player.
            entry.pathID = int32_t(uint32_t(uint64_t(wide)));
        }
        else
            ok = reader.Read32(entry.pathID);
        int16_t destroyed = 0;
        // The reads stop at the first field that runs out; the shared error covers any of them.
        ok = ok && reader.Read32(byteStart) && reader.Read32(byteSize) && reader.Read32(entry.typeID) &&
             reader.Read16(entry.classID) && reader.Read16(destroyed);
        if (!ok)
        {
            SetError(error, Truncated(pathName, "object table"));
            return false;
        }
        entry.isDestroyed = uint16_t(destroyed);

        // Computed in 64 bits so that a negative or huge 32-bit value cannot wrap; for example,
        // dataOffset 80 and byteStart 16 give start 96, and with byteSize 40 the end of 136 must
        // not pass objectBound.
        const int64_t start = int64_t(layout.dataOffset) + int64_t(byteStart);
        const int64_t end = start + int64_t(byteSize);
        if (start < 0 || byteSize < 0 || end > INT32_MAX || end > int64_t(layout.objectBound))
        {
            SetError(error, MetadataError(pathName, Printf("The object with path ID %d lies outside the object data "
                                                           "(start %lld, size %d, data ends at %u).",
                                                           entry.pathID, (long long)start, byteSize, layout.objectBound)));
            return false;
        }
        // Lookups are binary searches: a table out of order or with a path ID twice would find the
        // wrong object or none.
        if (!out.objects.empty() && entry.pathID <= out.objects.back().pathID)
        {
            SetError(error, MetadataError(pathName, Printf("The object table is not in ascending path ID order "
                                                           "(path ID %d follows %d).",
                                                           entry.pathID, out.objects.back().pathID)));
            return false;
        }
        // Stored relative to the file's start (data offset already added), which is what
        // ReadObject adds the base offset to.
        entry.byteStart = uint32_t(start);
        entry.byteSize = uint32_t(byteSize);
        out.objects.push_back(entry);
    }

    // The engine version must match only when there are objects, no type descriptions, and the
    // builtin resources option is not set.
    if (!out.objects.empty() && !out.hasTypeDescriptions && !(options & kSerializedFileBuiltinResourcesOption) &&
        out.engineVersion != kSerializedFileEngineVersion)
    {
        SetError(error, "Invalid serialized file version. File: \"" + pathName + "\". Expected version: " +
                            kSerializedFileEngineVersion + ". Actual version: " + out.engineVersion + ".");
        return false;
    }

    int32_t externalCount = 0;
    if (!reader.Read32(externalCount))
    {
        SetError(error, Truncated(pathName, "external reference count"));
        return false;
    }
    // As with the objects, the count is bounded by the remaining bytes before any entries are
    // allocated.
    if (externalCount < 0 || size_t(externalCount) > reader.Remaining() / MinimumExternalEntrySize(version))
    {
        SetError(error, MetadataError(pathName, Printf("The external reference count %d is more than the metadata can hold.",
                                                       externalCount)));
        return false;
    }
    out.externals.assign(size_t(externalCount), ExternalReference());
    for (ExternalReference& ref : out.externals)
    {
        // The asset path (6+) and the GUID words and type (5+) are read only for versions that
        // have them; their text reads cannot fail, only the numeric reads can.
        if (version >= 6)
            reader.ReadText(ref.assetPath);
        if (version >= 5)
        {
            int32_t word = 0;
            for (uint32_t& g : ref.guid)
            {
                if (!reader.Read32(word))
                {
                    SetError(error, Truncated(pathName, "external references"));
                    return false;
                }
                g = uint32_t(word);
            }
            if (!reader.Read32(ref.type))
            {
                SetError(error, Truncated(pathName, "external references"));
                return false;
            }
        }
        reader.ReadText(ref.pathName);
    }

    // The user information text is read only from version 5 on, and a missing one reads as empty.
    if (version >= 5)
        reader.ReadText(out.userInformation);
    return true;
}

// The inverse of the parser for the same version: entry starts are written relative to dataOffset,
// undoing the addition made when reading.
std::vector<uint8_t> EncodeSerializedFileMetadata(const SerializedFileMetadata& metadata, uint32_t dataOffset,
                                                  const SerializedFileEncoding& encoding)
{
    MetadataWriter writer(encoding.bigEndian);
    const uint32_t version = encoding.version;
    if (version >= 7)
        writer.WriteText(metadata.engineVersion);
    if (version >= 8)
        writer.Write32(metadata.targetPlatform);
    writer.Write32(metadata.hasTypeDescriptions ? 1 : 0);
    if (version >= 7)
        writer.Write32(encoding.longPathIDs ? 1 : 0);
    writer.Write32(int32_t(metadata.objects.size()));
    for (const SerializedObjectEntry& entry : metadata.objects)
    {
        // 64-bit path IDs are written only from version 7 on, where the width flag exists to
        // announce them.
        if (version >= 7 && encoding.longPathIDs)
            writer.Write64(entry.pathID);
        else
            writer.Write32(entry.pathID);
        writer.Write32(int32_t(entry.byteStart - dataOffset));
        writer.Write32(int32_t(entry.byteSize));
        writer.Write32(entry.typeID);
        writer.Write16(entry.classID);
        writer.Write16(int16_t(entry.isDestroyed));
    }
    writer.Write32(int32_t(metadata.externals.size()));
    for (const ExternalReference& ref : metadata.externals)
    {
        if (version >= 6)
            writer.WriteText(ref.assetPath);
        if (version >= 5)
        {
            for (uint32_t g : ref.guid)
                writer.Write32(int32_t(g));
            writer.Write32(ref.type);
        }
        writer.WriteText(ref.pathName);
    }
    if (version >= 5)
        writer.WriteText(metadata.userInformation);
    // The byte buffer is moved out of the writer rather than copied.
    return std::move(writer.Bytes());
}

// Builds a complete file from metadata and object bytes whose entry starts are relative to
// objectData; entries are shifted to absolute file positions on a copy, and the caller's metadata
// is not changed.
std::vector<uint8_t> AssembleSerializedFile(const SerializedFileMetadata& metadata, const std::vector<uint8_t>& objectData,
                                            const SerializedFileEncoding& encoding)
{
    // Object data starts 16-byte aligned: the transfer readers align fields to absolute positions.
    const uint32_t kDataAlignment = 16;
    SerializedFileMetadata placed = metadata;
    std::vector<uint8_t> file(kSerializedFileHeaderSize, 0);
    uint32_t metadataSizeField;
    uint32_t dataOffsetField;

    if (encoding.version >= 9)
    {
        // First pass only measures: every field has a fixed width or the same text, so the final
        // encoding has the same length once the starts are shifted.
        const size_t metadataSize = EncodeSerializedFileMetadata(placed, 0, encoding).size();
        // For example, 45 metadata bytes give 20 + 45 = 65, rounded up to a data offset of 80.
        const uint32_t dataOffset = AlignUp(uint32_t(kSerializedFileHeaderSize + metadataSize), kDataAlignment);
        for (SerializedObjectEntry& entry : placed.objects)
            entry.byteStart += dataOffset;
        std::vector<uint8_t> bytes = EncodeSerializedFileMetadata(placed, dataOffset, encoding);
        file.insert(file.end(), bytes.begin(), bytes.end());
        // Zero padding from the end of the metadata up to the aligned data offset.
        file.resize(dataOffset, 0);
        file.insert(file.end(), objectData.begin(), objectData.end());
        metadataSizeField = uint32_t(bytes.size());
        dataOffsetField = dataOffset;
        // Byte 16 is where DecodeSerializedFileHeader's version 9 layout reads the endianness.
        file[16] = encoding.bigEndian ? 1 : 0;
    }
    else
    {
        // Older layouts: objects first (after the header), the endianness byte and metadata last.
        const uint32_t dataStart = AlignUp(kSerializedFileHeaderSize, kDataAlignment);
        for (SerializedObjectEntry& entry : placed.objects)
            entry.byteStart += dataStart;
        file.resize(dataStart, 0);
        file.insert(file.end(), objectData.begin(), objectData.end());
        std::vector<uint8_t> bytes = EncodeSerializedFileMetadata(placed, 0, encoding);
        file.push_back(encoding.bigEndian ? 1 : 0);
        file.insert(file.end(), bytes.begin(), bytes.end());
        // The size field counts the endianness byte too, matching the decoder's metadataSize - 1
        // and metadataStart = fileSize - metadataSize.
        metadataSizeField = uint32_t(bytes.size() + 1);
        dataOffsetField = 0;
    }

    // Header words are written last, once the total size is known; the file size field is the
    // whole image including the header.
    WriteBigEndian32(&file[0], metadataSizeField);
    WriteBigEndian32(&file[4], uint32_t(file.size()));
    WriteBigEndian32(&file[8], encoding.version);
    WriteBigEndian32(&file[12], dataOffsetField);
    return file;
}
