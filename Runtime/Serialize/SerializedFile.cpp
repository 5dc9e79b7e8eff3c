/*
 * Reads and writes one serialized asset file through a block cache. InitializeRead or
 * InitializeReadFromMemory installs the cache, then Open decodes the header, endianness byte and
 * metadata with the SerializedFileMetadata functions and keeps the path-ID-sorted object table,
 * the external references and the user information. ReadObject then locates an entry by binary
 * search and runs the object's transfer over that entry's byte range. The write path starts with
 * InitializeWrite, appends each object's bytes with WriteObject, and BuildFileImage or WriteToFile
 * assembles header, metadata and data.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Objects start at multiples of this inside the data: the readers align fields to absolute positions.
const UInt32 kObjectAlignment = 8;

// Comparator for std::lower_bound over m_Objects, which is kept in ascending path ID order.
bool EntryLess(const SerializedObjectEntry& entry, SInt32 pathID) { return entry.pathID < pathID; }
} // namespace

SerializedFile::SerializedFile() {}

// Only the cache is owned; the resource images belong to the caller.
SerializedFile::~SerializedFile()
{
    delete m_Cache;
}

// The slot order (device data, plain, streamed) is the order ReadObject passes to
// SetResourceImages and the index GetResourceImage takes.
bool SerializedFile::InitializeRead(const std::string& pathName, ResourceImage* deviceDataImage, ResourceImage* plainImage,
                                    ResourceImage* streamedImage, unsigned cacheBlockSize, unsigned cacheBlockCount,
                                    UInt32 options)
{
    m_Cache = new FileCacherRead(pathName, int(cacheBlockSize), int(cacheBlockCount));
    m_ResourceImages[0] = deviceDataImage;
    m_ResourceImages[1] = plainImage;
    m_ResourceImages[2] = streamedImage;
    return Open(options);
}

// A memory file gets no resource images: all three slots stay null.
bool SerializedFile::InitializeReadFromMemory(UInt8** blocks, UInt32 totalLength, UInt32 baseOffset, UInt32 options)
{
    m_MemoryFile = true;
    m_BaseOffset = baseOffset;
    m_Cache = new MemoryCacherReadBlocks(blocks, totalLength);
    return Open(options);
}

// Every read file carries kSerializedFileOption. The byte order taken from the options is only a
// default; ReadHeaderAndMetadata replaces it with the file's own endianness byte.
bool SerializedFile::Open(UInt32 options)
{
    m_EngineVersion = kSerializedFileEngineVersion;
    m_Options = options | kSerializedFileOption;
    m_OtherByteOrder = (options & kSwapEndianessOption) != 0;
    if (!m_Cache)
        return true;
    return ReadHeaderAndMetadata();
}

std::string SerializedFile::GetPathName() const
{
    return m_Cache ? m_Cache->GetPathName() : std::string();
}

// Steps run in order: header, endianness byte, metadata block, parse. Each failure logs with the
// path and returns false, and the object and external tables are left as they were.
bool SerializedFile::ReadHeaderAndMetadata()
{
    const std::string pathName = m_Cache->GetPathName();
    const UInt32 cacheLength = m_Cache->GetFileLength();
    SerializedFileLayout layout;
    std::string error;

    UInt8 header[kSerializedFileHeaderSize] = {};
    // When the cache is too short the header stays zeroed and is not read;
    // DecodeSerializedFileHeader then reports the short file.
    const bool longEnough = cacheLength >= m_BaseOffset && cacheLength - m_BaseOffset >= kSerializedFileHeaderSize;
    if (longEnough && !CopyFromCacheBlocks(*m_Cache, header, m_BaseOffset, kSerializedFileHeaderSize))
    {
        ErrorString("Could not read the serialized file \"" + pathName + "\".");
        return false;
    }
    if (!DecodeSerializedFileHeader(header, m_BaseOffset, cacheLength, layout, &error))
    {
        ErrorString(error + " File: \"" + pathName + "\".");
        return false;
    }

    UInt8 endianness = 0;
    // Positions in the layout are relative to the serialized file's start, so the base offset is
    // added for a file embedded in a larger stream.
    if (!CopyFromCacheBlocks(*m_Cache, &endianness, m_BaseOffset + layout.endiannessPosition, 1))
    {
        ErrorString("Could not read the serialized file \"" + pathName + "\".");
        return false;
    }
    if (!DecodeSerializedFileEndianness(endianness, &m_OtherByteOrder, &error))
    {
        ErrorString(error + " File: \"" + pathName + "\".");
        return false;
    }

    // The size was checked against the file, so this buffer is never larger than the file itself.
    std::vector<UInt8> metadata(layout.metadataSize);
    // A zero-sized metadata block (possible in the version 9 layout) is not read; the parser then
    // fails on its first required field.
    if (!metadata.empty() && !CopyFromCacheBlocks(*m_Cache, metadata.data(), m_BaseOffset + layout.metadataPosition, metadata.size()))
    {
        ErrorString("Could not read the serialized file \"" + pathName + "\".");
        return false;
    }

    SerializedFileMetadata parsed;
    const bool ok = ParseSerializedFileMetadata(metadata.data(), metadata.size(), layout, m_OtherByteOrder, m_Options,
                                                pathName, parsed, &error);
    // The platform is stored before the success check, so it is set even when parsing failed.
    m_TargetPlatform = parsed.targetPlatform;
    // Type descriptions only draw a warning; the file still loads without them.
    if (ok && parsed.hasTypeDescriptions)
        ErrorString("Serialized file contains typetree's but the target can't use them. Will ignore typetrees.");
    if (!ok)
    {
        ErrorString(error);
        return false;
    }
    m_EngineVersion = parsed.engineVersion;
    m_Objects = std::move(parsed.objects);
    m_Externals = std::move(parsed.externals);
    m_UserInformation = std::move(parsed.userInformation);
    return true;
}

// Binary search; correct only because the table holds unique path IDs in ascending order, which
// the parser checks and WriteObject and MarkObjectDestroyed keep by inserting at the lower_bound
// position.
const SerializedObjectEntry* SerializedFile::FindEntry(SInt32 pathID) const
{
    std::vector<SerializedObjectEntry>::const_iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID, EntryLess);
    if (it == m_Objects.end() || it->pathID != pathID)
        return nullptr;
    return &*it;
}

bool SerializedFile::IsObjectAvailable(SInt32 pathID) const
{
    const SerializedObjectEntry* entry = FindEntry(pathID);
    return entry && entry->isDestroyed == 0;
}

int SerializedFile::GetClassIDOfObject(SInt32 pathID) const
{
    const SerializedObjectEntry* entry = FindEntry(pathID);
    return entry ? entry->classID : -1;
}

// Entries are skipped when destroyed, when their class has no record or factory, or when the class
// is abstract; order follows the table.
void SerializedFile::CollectPathIDs(std::vector<SInt32>& pathIDs) const
{
    for (const SerializedObjectEntry& entry : m_Objects)
    {
        if (entry.isDestroyed != 0)
            continue;
        const ClassRecord* record = FindClassRecord(entry.classID);
        if (record && record->factory && !record->isAbstract)
            pathIDs.push_back(entry.pathID);
    }
}

// The file counts as modified whether or not the entry existed.
bool SerializedFile::MarkObjectDestroyed(SInt32 pathID)
{
    m_Modified = true;
    std::vector<SerializedObjectEntry>::iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID, EntryLess);
    if (it != m_Objects.end() && it->pathID == pathID)
    {
        it->isDestroyed = 1;
        return true;
    }
    // Only the path ID and destroyed flag are set on the new entry; inserting at the lower_bound
    // position keeps the table sorted.
    SerializedObjectEntry entry;
    entry.pathID = pathID;
    entry.isDestroyed = 1;
    m_Objects.insert(it, entry);
    return false;
}

void SerializedFile::ReadObject(SInt32 pathID, InstanceID instanceID, int readMode, bool persistent, bool* didTypeTreeChange,
                                Object*& object)
{
    // Without a cache (a file being written) nothing is read and `object` is untouched.
    const SerializedObjectEntry* entry = FindEntry(pathID);
    if (!entry || entry->isDestroyed != 0 || !m_Cache)
        return;

    if (!object)
    {
        object = CreateObjectByClassID(entry->classID, instanceID, nullptr, readMode);
        if (!object)
        {
            ErrorString(Format("Could not produce class with ID %i", (int)entry->classID));
            return;
        }
    }
    // The persistent flag is applied to created and supplied objects alike.
    SetPersistentFlag(object, persistent);

    // The read options add the file flag, the swap flag for a file of the other byte order, and
    // the threaded flag for loading-thread reads.
    UInt32 options = m_Options | kSerializeForFileOption;
    if (m_OtherByteOrder)
        options |= kSwapEndianessOption;
    if (readMode == kReadOnLoadingThread)
        options |= kThreadedSerializationOption;

    // Absolute position in the cache; for example, with base offset 4096 and byteStart 32 reading
    // starts at 4128. The reader is limited to byteSize bytes from there.
    const size_t start = size_t(m_BaseOffset) + entry->byteStart;
    size_t end = start;
    if (m_OtherByteOrder)
    {
        // Objects of the other byte order are not converted: nothing is read and the mismatch is reported.
        SwappedBinaryReadTransfer transfer;
        transfer.SetFlags(options);
        CacheBlockReader& reader = transfer.GetCachedReader();
        // The swapped transfer gets no resource images; the swapped override leaves the object
        // unread, so the size check below reports the mismatch.
        reader.InitRead(*m_Cache, start, entry->byteSize);
        object->VirtualRedirectTransfer(transfer);
        end = reader.End();
    }
    else
    {
        BinaryReadTransfer transfer;
        transfer.SetResourceImages(m_ResourceImages[0], m_ResourceImages[1], m_ResourceImages[2]);
        transfer.SetFlags(options);
        CacheBlockReader& reader = transfer.GetCachedReader();
        reader.InitRead(*m_Cache, start, entry->byteSize);
        // Only std::bad_alloc is caught here; it is logged, the reader is marked corrupted, and
        // the size check below still runs.
        try
        {
            object->VirtualRedirectTransfer(transfer);
        }
        catch (const std::bad_alloc&)
        {
            // A class's own buffer sized from the file: the object stays as far as it was read.
            ErrorString(Format("Out of memory reading the object with path ID %d of '%s'.", (int)pathID,
                               m_Cache->GetPathName().c_str()));
            reader.MarkCorrupted();
        }
        end = reader.End();
    }

    // The difference is signed, so a read that ends before the expected end shows as a smaller
    // count in the message rather than wrapping.
    const long long bytesRead = (long long)end - (long long)start;
    // A mismatch is only reported: the object keeps whatever was read.
    if (bytesRead != (long long)entry->byteSize)
    {
        if (entry->classID == CLASS_MonoBehaviour)
            ErrorString(Format("A script behaviour has a different serialization layout when loading. (Read %lld bytes but "
                               "expected %u bytes)\nDid you #ifdef QUARN_EDITOR a section of your serialized properties in "
                               "any of your scripts?",
                               bytesRead, entry->byteSize));
        else
            ErrorString(Format("Mismatched serialization in the builtin class '%s'. (Read %lld bytes but expected %u bytes)",
                               GetClassName(entry->classID).c_str(), bytesRead, entry->byteSize));
    }

    // This reader never reports a type tree change.
    if (didTypeTreeChange)
        *didTypeTreeChange = false;
    // For a builtin resources file the 0xF bits are added to the object's existing hide flags.
    if (m_Options & kSerializedFileBuiltinResourcesOption)
        object->SetHideFlags(object->GetHideFlags() | 0xF);
}

// Drops any read cache and both tables and the written bytes; the user information, base offset
// and resource images are kept.
void SerializedFile::InitializeWrite(UInt32 options)
{
    delete m_Cache;
    m_Cache = nullptr;
    m_Writing = true;
    m_Objects.clear();
    m_Externals.clear();
    m_WrittenData.clear();
    m_EngineVersion = kSerializedFileEngineVersion;
    m_TargetPlatform = kSerializedFileTargetPlatform;
    m_Options = options | kSerializedFileOption;
    m_OtherByteOrder = false;
}

bool SerializedFile::WriteObject(Object& object, SInt32 pathID)
{
    // Refused unless InitializeWrite was called; path IDs start at 1.
    if (!m_Writing || pathID <= 0)
        return false;
    std::vector<SerializedObjectEntry>::iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID, EntryLess);
    if (it != m_Objects.end() && it->pathID == pathID)
        return false;

    // The object is serialized into a scratch buffer first, so a failed object leaves
    // m_WrittenData and the table unchanged.
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(m_Options | kSerializeForFileOption);
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    if (!transfer.GetCachedWriter().CompleteWriting())
    {
        ErrorString(Format("Could not serialize the object with path ID %d.", pathID));
        return false;
    }

    // Rounds the append position up to a multiple of 8; for example, 13 bytes already written
    // gives start 16.
    const size_t start = (m_WrittenData.size() + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;
    // Rejects any object whose end would pass INT32_MAX / 2, before any bytes are appended.
    if (start + bytes.size() > size_t(INT32_MAX) / 2)
    {
        ErrorString("The serialized file is too large.");
        return false;
    }
    // The alignment gap is filled with zero bytes.
    m_WrittenData.resize(start, 0);
    m_WrittenData.insert(m_WrittenData.end(), bytes.begin(), bytes.end());

    SerializedObjectEntry entry;
    entry.pathID = pathID;
    // byteStart is relative to the start of m_WrittenData; AssembleSerializedFile shifts it by the
    // data start of the chosen layout.
    entry.byteStart = UInt32(start);
    entry.byteSize = UInt32(bytes.size());
    // classID keeps only the low 16 bits of the class ID, while typeID keeps all of it.
    entry.classID = SInt16(object.GetClassID());
    entry.typeID = object.GetClassID();
    m_Objects.insert(it, entry);
    return true;
}

// The engine version and target platform are always the current ones, whatever a file read earlier
// carried.
std::vector<UInt8> SerializedFile::BuildFileImage() const
{
    SerializedFileMetadata metadata;
    metadata.engineVersion = kSerializedFileEngineVersion;
    metadata.targetPlatform = kSerializedFileTargetPlatform;
    metadata.objects = m_Objects;
    metadata.externals = m_Externals;
    metadata.userInformation = m_UserInformation;
    return AssembleSerializedFile(metadata, m_WrittenData);
}

// The temporary name is the path plus ".tmp" and the process ID, so concurrent processes do not
// share one temporary file.
bool SerializedFile::WriteToFile(const std::string& path) const
{
    const std::vector<UInt8> image = BuildFileImage();
    const std::string temporary = Format("%s.tmp%ld", path.c_str(), (long)getpid());
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
    {
        ErrorString("Could not write the serialized file \"" + path + "\": " + strerror(errno));
        return false;
    }
    bool ok = fwrite(image.data(), 1, image.size(), file) == image.size();
    // Each step is written as `call && ok` so it still runs after an earlier failure and the file
    // is always closed; fsync runs before the rename so that the target is only replaced after the
    // data has been synced.
    ok = fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (ok)
        ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        ErrorString("Could not write the serialized file \"" + path + "\": " + strerror(errno));
        // The temporary file is removed on every failure, including a failed rename.
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
