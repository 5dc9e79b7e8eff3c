// Header and metadata decoding of serialized files, over byte images built in memory.
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializedFileMetadata.h"

#include <cstring>
#include <functional>

namespace
{
// Result of one Decode: ok is true only when all three steps pass, and error holds the refusal
// text of the step that failed.
struct Decoded
{
    bool ok = false;
    std::string error;
    SerializedFileLayout layout;
    bool otherByteOrder = false;
    SerializedFileMetadata metadata;
};

// The order an open uses: header words, endianness byte, metadata block.
Decoded Decode(const std::vector<uint8_t>& file, uint32_t options = 0)
{
    Decoded d;
    // The steps stop at the first refusal, so error names that step's problem and ok stays false.
    if (!DecodeSerializedFileHeader(file.data(), 0, file.size(), d.layout, &d.error))
        return d;
    // The byte-order flag sits where the header says: byte 16 in version 9, and the first byte of
    // the metadata at the file's end in version 8.
    if (!DecodeSerializedFileEndianness(file[d.layout.endiannessPosition], &d.otherByteOrder, &d.error))
        return d;
    // options reaches only the metadata step, where the built-in option relaxes the version check;
    // the file name shows up in refusal messages.
    d.ok = ParseSerializedFileMetadata(file.data() + d.layout.metadataPosition, d.layout.metadataSize, d.layout,
                                       d.otherByteOrder, options, "test.assets", d.metadata, &d.error);
    return d;
}

// Header words are big-endian: bytes at, at+1, at+2 and at+3 run from most to least significant.
uint32_t GetWord(const std::vector<uint8_t>& f, size_t at)
{
    return (uint32_t(f[at]) << 24) | (uint32_t(f[at + 1]) << 16) | (uint32_t(f[at + 2]) << 8) | f[at + 3];
}

void SetWord(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v >> 24);
    f[at + 1] = uint8_t(v >> 16);
    f[at + 2] = uint8_t(v >> 8);
    f[at + 3] = uint8_t(v);
}

// Metadata fields of a default file are little-endian, unlike the header words.
void SetLittle32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + i] = uint8_t(v >> (8 * i));
}

// Two objects (path IDs 1 and 3, 8 and 4 bytes) and one external reference.
SerializedFileMetadata SampleMetadata()
{
    SerializedFileMetadata m;
    m.engineVersion = kSerializedFileEngineVersion;
    m.targetPlatform = kSerializedFileTargetPlatform;
    SerializedObjectEntry a;
    a.pathID = 1;
    a.byteStart = 0;
    a.byteSize = 8;
    a.typeID = 4;
    a.classID = 4;
    SerializedObjectEntry b = a;
    b.pathID = 3;
    b.byteStart = 8;
    b.byteSize = 4;
    b.typeID = 1;
    b.classID = 1;
    // Object bytes run from 0 to 8 for path ID 1 and from 8 to 12 for path ID 3.
    m.objects = {a, b};
    ExternalReference ref;
    ref.pathName = "sharedassets0.assets";
    ref.assetPath = "Assets/Shared";
    ref.type = 2;
    ref.guid[0] = 0x11223344;
    ref.guid[3] = 0xAABBCCDD;
    m.externals = {ref};
    m.userInformation = "built by tests";
    return m;
}

// 12 bytes of 0x5A, exactly the sum of the two object sizes, so the last object ends at the data
// bound.
std::vector<uint8_t> SampleData() { return std::vector<uint8_t>(12, 0x5A); }

std::vector<uint8_t> SampleFile(const SerializedFileEncoding& encoding = SerializedFileEncoding())
{
    return AssembleSerializedFile(SampleMetadata(), SampleData(), encoding);
}

// Offset of the first object entry inside a version-9, little-endian metadata block.
size_t FirstEntryOffset(const std::vector<uint8_t>& file)
{
    // Header, then the version text field as sizeof counts it, then four 32-bit words, the last
    // being the object count that the tests overwrite at this offset minus 4. Entries here are 20
    // bytes each, with byte start at +4 and byte size at +8, and the external count follows both
    // entries at +40.
    return kSerializedFileHeaderSize + sizeof(kSerializedFileEngineVersion) + 4 + 4 + 4 + 4;
}

// Full refusal text for a file stamped with target platform 10 instead of the sample's 9.
const char kBuildTargetMessage[] =
    "The file can not be loaded because it was created for another build target that is not compatible with this "
    "platform.\nPlease make sure to build asset bundles using the build target platform that it is used by.\nFile's "
    "Build target is: 10\n";
} // namespace

TEST(SerializedFileHeader, RefusesBrokenFiles)
{
    // Cutting the metadata size to FirstEntryOffset + 10 - 20 ends it 10 bytes into the first
    // entry, because the metadata starts right after the 20-byte header; the count of 2 then no
    // longer fits.
    struct Case
    {
        const char* name;
        // Edits a good sample in place. A metadata size of file size - 19, starting at byte 20,
        // ends one byte past the file; 5 written as the second entry's size ends it at 8 + 5 = 13,
        // past the 12 data bytes; byte header + 2 turns 3.4.2f2 into 3.5.2f2.
        std::function<void(std::vector<uint8_t>&)> corrupt;
        const char* expected; // a fragment of the refusal text
    };
    // Header words: metadata size at 0, file size at 4, version at 8, data offset at 12 and byte
    // order at 16. Each row breaks one rule and gives a fragment of the expected refusal.
    const Case cases[] = {
        {"short file", [](std::vector<uint8_t>& f) { f.resize(19); }, "shorter than the 20-byte header"},
        {"file size one more", [](std::vector<uint8_t>& f) { SetWord(f, 4, GetWord(f, 4) + 1); }, "file size"},
        {"file size one less", [](std::vector<uint8_t>& f) { SetWord(f, 4, GetWord(f, 4) - 1); }, "file size"},
        {"file one byte longer", [](std::vector<uint8_t>& f) { f.push_back(0); }, "file size"},
        {"version 1", [](std::vector<uint8_t>& f) { SetWord(f, 8, 1); }, "unsupported format version 1."},
        {"version 10", [](std::vector<uint8_t>& f) { SetWord(f, 8, 10); }, "unsupported format version 10."},
        {"metadata size all ones", [](std::vector<uint8_t>& f) { SetWord(f, 0, 0xFFFFFFFF); }, "invalid metadata size"},
        {"data offset beyond the file", [](std::vector<uint8_t>& f) { SetWord(f, 12, GetWord(f, 4) + 1); }, "data offset"},
        {"metadata overrun", [](std::vector<uint8_t>& f) { SetWord(f, 0, GetWord(f, 4) - 19); }, "runs past the end"},
        {"endianness byte 2", [](std::vector<uint8_t>& f) { f[16] = 2; }, "unknown byte order 2"},
        {"another build target",
         [](std::vector<uint8_t>& f) { SetLittle32(f, kSerializedFileHeaderSize + sizeof(kSerializedFileEngineVersion), 10); },
         kBuildTargetMessage},
        {"version text mismatch", [](std::vector<uint8_t>& f) { f[kSerializedFileHeaderSize + 2] = '5'; },
         "Invalid serialized file version. File: \"test.assets\". Expected version: 3.4.2f2. Actual version: 3.5.2f2."},
        {"metadata cut inside the object table", [](std::vector<uint8_t>& f) { SetWord(f, 0, uint32_t(FirstEntryOffset(f) + 10 - 20)); },
         "object count 2 is more than"},
        {"object count beyond the metadata", [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) - 4, 0x7FFFFFFF); },
         "object count 2147483647 is more than"},
        {"negative object count", [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) - 4, 0xFFFFFFFF); },
         "object count -1 is more than"},
        {"object one byte past the data",
         [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) + 20 + 8, 5); }, "lies outside the object data"},
        {"negative object size", [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) + 8, 0x80000000); },
         "lies outside the object data"},
        {"object start overflowing", [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) + 4, 0x7FFFFFF0); },
         "lies outside the object data"},
        {"path IDs out of order", [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) + 20, 1); },
         "not in ascending path ID order"},
        {"external count beyond the metadata",
         [](std::vector<uint8_t>& f) { SetLittle32(f, FirstEntryOffset(f) + 40, 0x10000000); }, "external reference count"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh sample that must decode first, so each refusal comes from
        // its own corruption alone.
        std::vector<uint8_t> file = SampleFile();
        ASSERT_TRUE(Decode(file).ok) << c.name;
        c.corrupt(file);
        Decoded d = Decode(file);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_NE(d.error.find(c.expected), std::string::npos) << c.name << ": " << d.error;
    }
}

TEST(SerializedFileHeader, OlderLayoutsRefuseBrokenTails)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
        const char* expected;
    };
    // In version 8 the metadata sits at the file's end, so the byte-order flag is at file size
    // minus metadata size.
    const Case cases[] = {
        {"metadata size 0", [](std::vector<uint8_t>& f) { SetWord(f, 0, 0); }, "metadata size is 0"},
        {"metadata larger than the file", [](std::vector<uint8_t>& f) { SetWord(f, 0, GetWord(f, 4) + 1); }, "larger than the file"},
        {"endianness byte 7", [](std::vector<uint8_t>& f) { f[f.size() - GetWord(f, 0)] = 7; }, "unknown byte order 7"},
        {"file size off by one", [](std::vector<uint8_t>& f) { SetWord(f, 4, GetWord(f, 4) - 1); }, "file size"},
    };
    SerializedFileEncoding v8;
    v8.version = 8;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> file = SampleFile(v8);
        ASSERT_TRUE(Decode(file).ok) << c.name;
        c.corrupt(file);
        Decoded d = Decode(file);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_NE(d.error.find(c.expected), std::string::npos) << c.name << ": " << d.error;
    }
}

TEST(SerializedFileMetadata, ReadsBackEveryFieldInEachLayout)
{
    struct Case
    {
        uint32_t version;
        bool bigEndian;
        bool longPathIDs;
    };
    // Both byte orders, short and wide path IDs, and versions 9 and 8; each combination must give
    // back every field of the sample.
    const Case cases[] = {{9, false, false}, {9, true, false}, {9, false, true}, {8, false, false}, {8, true, true}};
    for (const Case& c : cases)
    {
        SerializedFileEncoding encoding;
        encoding.version = c.version;
        encoding.bigEndian = c.bigEndian;
        encoding.longPathIDs = c.longPathIDs;
        std::vector<uint8_t> file = SampleFile(encoding);
        Decoded d = Decode(file);
        ASSERT_TRUE(d.ok) << c.version << " " << d.error;
        // otherByteOrder is set exactly for the big-endian files.
        EXPECT_EQ(d.otherByteOrder, c.bigEndian);
        EXPECT_EQ(d.layout.version, c.version);
        EXPECT_EQ(d.metadata.engineVersion, kSerializedFileEngineVersion);
        EXPECT_EQ(d.metadata.targetPlatform, 9);
        EXPECT_EQ(d.metadata.longPathIDs, c.longPathIDs);
        ASSERT_EQ(d.metadata.objects.size(), 2u);
        const SerializedObjectEntry& second = d.metadata.objects[1];
        EXPECT_EQ(second.pathID, 3);
        EXPECT_EQ(second.byteSize, 4u);
        EXPECT_EQ(second.classID, 1);
        EXPECT_EQ(second.typeID, 1);
        // Byte starts are absolute: the second object's bytes sit right after the first's.
        EXPECT_EQ(second.byteStart, d.metadata.objects[0].byteStart + 8);
        // Indexing the whole file with byteStart lands in the 0x5A data.
        EXPECT_EQ(file[second.byteStart], 0x5A);
        ASSERT_EQ(d.metadata.externals.size(), 1u);
        const ExternalReference& ref = d.metadata.externals[0];
        EXPECT_EQ(ref.pathName, "sharedassets0.assets");
        EXPECT_EQ(ref.assetPath, "Assets/Shared");
        EXPECT_EQ(ref.type, 2);
        EXPECT_EQ(ref.guid[0], 0x11223344u);
        EXPECT_EQ(ref.guid[3], 0xAABBCCDDu);
        EXPECT_EQ(d.metadata.userInformation, "built by tests");
    }
}

TEST(SerializedFileMetadata, OldVersionsCarryLessAndOpenOnlyWithoutObjects)
{
    SerializedFileMetadata m = SampleMetadata();
    // These versions store no version text, so the refusal reports an empty actual version.
    for (uint32_t version : {0u, 2u, 4u, 5u, 6u})
    {
        SerializedFileEncoding encoding;
        encoding.version = version;
        // With objects, no version text means a refusal...
        Decoded withObjects = Decode(AssembleSerializedFile(m, SampleData(), encoding));
        EXPECT_FALSE(withObjects.ok) << version;
        EXPECT_NE(withObjects.error.find("Actual version: ."), std::string::npos) << withObjects.error;
        // ...unless it is the built-in resource file.
        Decoded builtin = Decode(AssembleSerializedFile(m, SampleData(), encoding), kSerializedFileBuiltinResourcesOption);
        ASSERT_TRUE(builtin.ok) << version << builtin.error;
        const ExternalReference& ref = builtin.metadata.externals[0];
        EXPECT_EQ(ref.pathName, "sharedassets0.assets");
        // Asset path from version 6 on, type and user information from version 5; older versions
        // read them back as empty or 0.
        EXPECT_EQ(ref.assetPath, version >= 6 ? "Assets/Shared" : "");
        EXPECT_EQ(ref.type, version >= 5 ? 2 : 0);
        EXPECT_EQ(builtin.metadata.userInformation, version >= 5 ? "built by tests" : "");
        // These versions do not keep the sample's 9; the decoder reports -2 instead.
        EXPECT_EQ(builtin.metadata.targetPlatform, -2);
    }
}

TEST(SerializedFileMetadata, VersionTextIsCheckedOnlyWhenObjectsNeedIt)
{
    struct Case
    {
        const char* name;
        bool objects;
        bool typeDescriptions;
        uint32_t options;
        bool opens;
    };
    const Case cases[] = {
        {"objects, plain file", true, false, 0, false},
        {"empty table", false, false, 0, true},
        {"type descriptions stored", true, true, 0, true},
        {"built-in resource file", true, false, kSerializedFileBuiltinResourcesOption, true},
    };
    for (const Case& c : cases)
    {
        SerializedFileMetadata m = SampleMetadata();
        // A version text other than the decoder's own, so only the three exempt cases open.
        m.engineVersion = "2.6.1f3";
        m.hasTypeDescriptions = c.typeDescriptions;
        if (!c.objects)
            m.objects.clear();
        Decoded d = Decode(AssembleSerializedFile(m, SampleData()), c.options);
        EXPECT_EQ(d.ok, c.opens) << c.name << ": " << d.error;
    }
}

TEST(SerializedFileMetadata, WidePathIDKeepsItsLowWord)
{
    SerializedFileEncoding encoding;
    encoding.longPathIDs = true;
    std::vector<uint8_t> file = SampleFile(encoding);
    // The second entry (entries are 24 bytes with wide path IDs) gets high word 1 and low word 5.
    const size_t second = FirstEntryOffset(file) + 24;
    // Low word 5, high word 1: the decoder keeps 5, and 5 still follows path ID 1, so the order
    // check passes.
    SetLittle32(file, second, 5);
    SetLittle32(file, second + 4, 1);
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.metadata.objects[1].pathID, 5);
}

TEST(SerializedFileMetadata, ObjectEndingExactlyAtTheBoundIsAccepted)
{
    for (uint32_t version : {8u, 9u})
    {
        SerializedFileEncoding encoding;
        encoding.version = version;
        Decoded d = Decode(SampleFile(encoding));
        ASSERT_TRUE(d.ok) << d.error;
        const SerializedObjectEntry& last = d.metadata.objects.back();
        // The sample's last object ends exactly at the data bound, and both versions accept it.
        EXPECT_EQ(last.byteStart + last.byteSize, d.layout.objectBound) << version;
    }
}

TEST(SerializedFileMetadata, TruncatedTextsStopAtTheBufferEnd)
{
    // A version-9 file whose metadata is only the start of the version text: the text ends with the
    // buffer and the next field is missing.
    std::vector<uint8_t> file = SampleFile();
    // Three bytes of metadata hold only the start of the version text, so the target-platform word
    // after it is missing.
    SetWord(file, 0, 3);
    Decoded d = Decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("target platform"), std::string::npos) << d.error;
}
