// Feeds arbitrary bytes to the serialized-file header and metadata decoders, the same way an open
// does: header words checked against the length, then the endianness byte, then the metadata block.
// Any input must be refused or accepted without reading outside the buffer.
#include "Runtime/Serialize/SerializedFileMetadata.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SerializedFileLayout layout;
    std::string error;
    if (!DecodeSerializedFileHeader(data, 0, size, layout, &error))
        return 0;
    if (layout.endiannessPosition >= size || layout.metadataPosition > size || layout.metadataSize > size - layout.metadataPosition)
        abort(); // an accepted header must describe bytes inside the file
    bool otherByteOrder = false;
    if (!DecodeSerializedFileEndianness(data[layout.endiannessPosition], &otherByteOrder, &error))
        return 0;
    for (uint32_t options : {0u, uint32_t(kSerializedFileBuiltinResourcesOption)})
    {
        SerializedFileMetadata metadata;
        if (!ParseSerializedFileMetadata(data + layout.metadataPosition, layout.metadataSize, layout, otherByteOrder, options,
                                         "fuzz", metadata, &error))
            continue;
        for (size_t i = 0; i < metadata.objects.size(); ++i)
        {
            const SerializedObjectEntry& entry = metadata.objects[i];
            if (uint64_t(entry.byteStart) + entry.byteSize > layout.objectBound)
                abort(); // every accepted object lies inside the object data
            if (i > 0 && metadata.objects[i - 1].pathID >= entry.pathID)
                abort(); // the table must stay searchable
        }
    }
    return 0;
}
