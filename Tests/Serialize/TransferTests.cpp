/*
 * Fixes the binary stream format of the transfer layer on small test structs: exact bytes for
 * strings, bools, aligned arrays, maps and typeless data, and both stored forms of object
 * references. It checks round trips of every field kind, and how truncated streams and oversized
 * or negative counts are refused, leave containers empty and are logged once. It also checks that
 * ReferenceRemapTransfer hands each reference to its functor with the meta flags gathered on the
 * way down, writing IDs back only when asked. Arrays are also read from an attached resource
 * image, with ranges outside the image treated as corruption.
 */
#include "SerializeTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <unistd.h>
#include <map>
#include <set>

namespace
{
// Three one-byte bools, then Align pads to 4: b set alone writes 0, 1, 0 and one padding byte.
struct Flags3
{
    bool a = false, b = false, c = false;
    DECLARE_SERIALIZE_NO_PPTR(Flags3)
};
template<class TransferFunction>
void Flags3::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
    TRANSFER(c);
    transfer.Align();
}

// One bool byte plus three padding bytes, 4 in all.
struct OneBool
{
    bool value = true;
    DECLARE_SERIALIZE_NO_PPTR(OneBool)
};
template<class TransferFunction>
void OneBool::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    transfer.Align();
}

// Typeless data: a 4-byte count written through TransferRawBytes, then the raw bytes. For three
// bytes the stream is 3, 0, 0, 0, A, B, C and one padding byte, 8 in all.
struct Blob
{
    std::vector<UInt8> data;
    DECLARE_SERIALIZE_NO_PPTR(Blob)
};
template<class TransferFunction>
void Blob::Transfer(TransferFunction& transfer)
{
    SInt32 size = (SInt32)data.size();
    transfer.TransferRawBytes(size, "m_Data", 0);
    // The vector must be resized before the data call, or data() would not point at room for size
    // bytes when reading.
    if (transfer.IsReading())
        data.resize((size_t)size);
    transfer.TransferRawBytesData(size, data.data());
}

// Four ints with no alignment: exactly 16 bytes, used where a fixed element size is needed.
struct Four
{
    int a = 0, b = 0, c = 0, d = 0;
    DECLARE_SERIALIZE_NO_PPTR(Four)
};
template<class TransferFunction>
void Four::Transfer(TransferFunction& transfer)
{
    TRANSFER(a);
    TRANSFER(b);
    TRANSFER(c);
    TRANSFER(d);
}

// A float and a reference: 4 + 8 = 12 bytes in the stream. The reference's 0x40 flag shows up as
// 0x41 in the remap test.
struct Inner
{
    float x = 0;
    PPtr<Object> target;
    // Equality covers both members, so EXPECT_EQ on vectors and maps of Inner compares the
    // references too.
    bool operator==(const Inner& o) const { return x == o.x && target == o.target; }
    bool operator<(const Inner& o) const { return x < o.x; }
    DECLARE_SERIALIZE(Inner)
};
template<class TransferFunction>
void Inner::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER_WITH_FLAGS(target, 0x40);
}

// One member of every kind the transfers handle, from plain numbers through containers and
// references to typeless data.
struct Everything
{
    bool flag = false;
    UInt8 byte = 0;
    SInt16 shortValue = 0;
    int intValue = 0;
    UInt32 unsignedValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    std::string text;
    std::vector<UInt8> bytes;
    std::vector<float> floats;
    std::vector<bool> bools;
    std::list<std::string> names;
    std::set<int> numbers;
    std::map<std::string, Inner> table;
    std::pair<int, std::string> pair;
    std::vector<Inner> inners;
    std::vector<PPtr<Object>> refs;
    CachedRef<Object> cached;
    std::vector<UInt8> typeless;

    DECLARE_SERIALIZE(Everything)
};
template<class TransferFunction>
void Everything::Transfer(TransferFunction& transfer)
{
    TRANSFER(flag);
    TRANSFER(byte);
    // flag and byte take 2 bytes, so this Align adds 2 before the short. The next Align adds 2
    // after the short, so the int starts on a 4-byte boundary.
    transfer.Align();
    TRANSFER(shortValue);
    transfer.Align();
    TRANSFER(intValue);
    TRANSFER(unsignedValue);
    TRANSFER(floatValue);
    TRANSFER(doubleValue);
    TRANSFER(text);
    TRANSFER(bytes);
    TRANSFER(floats);
    TRANSFER(bools);
    TRANSFER(names);
    TRANSFER(numbers);
    TRANSFER(table);
    TRANSFER(pair);
    TRANSFER(inners);
    // The 0x80 flag is pushed around the whole vector, so each element sees it; the remap test
    // expects 0x81 under a root flag of 1.
    TRANSFER_WITH_FLAGS(refs, 0x80);
    TRANSFER(cached);
    // Written the same way as Blob: count, then the bytes read into a vector resized first.
    SInt32 size = (SInt32)typeless.size();
    transfer.TransferRawBytes(size, "typeless", 0);
    if (transfer.IsReading())
        typeless.resize((size_t)size);
    transfer.TransferRawBytesData(size, typeless.data());
}

// Every field is given a non-default value. The references use the distinct IDs -12, -14, -16 and
// -18, plus one null reference, so the remap tests can tell them apart.
Everything MakeEverything()
{
    Everything e;
    e.flag = true;
    e.byte = 200;
    e.shortValue = -3;
    e.intValue = -123456;
    e.unsignedValue = 0xDEADBEEF;
    e.floatValue = 1.5f;
    e.doubleValue = -2.25;
    e.text = "hello";
    e.bytes = {1, 2, 3};
    e.floats = {0.5f, 1.0f};
    e.bools = {true, false, true};
    e.names = {"a", "bc"};
    e.numbers = {5, -1};
    e.table["k"] = Inner{3.0f, PPtr<Object>::FromInstanceID(-12)};
    e.pair = {7, "seven"};
    e.inners = {Inner{1.0f, PPtr<Object>::FromInstanceID(-14)}};
    e.refs = {PPtr<Object>::FromInstanceID(-16), PPtr<Object>()};
    e.cached.SetInstanceID(-18);
    e.typeless = {9, 8, 7, 6, 5};
    return e;
}

// Compares field by field so a failure names the field. The cached reference is compared by
// instance ID.
void ExpectSame(const Everything& a, const Everything& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.shortValue, b.shortValue);
    EXPECT_EQ(a.intValue, b.intValue);
    EXPECT_EQ(a.unsignedValue, b.unsignedValue);
    EXPECT_EQ(a.floatValue, b.floatValue);
    EXPECT_EQ(a.doubleValue, b.doubleValue);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.floats, b.floats);
    EXPECT_EQ(a.bools, b.bools);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.numbers, b.numbers);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.pair, b.pair);
    EXPECT_EQ(a.inners, b.inners);
    EXPECT_EQ(a.refs, b.refs);
    EXPECT_EQ(a.cached.GetInstanceID(), b.cached.GetInstanceID());
    EXPECT_EQ(a.typeless, b.typeless);
}

// Each int is cut to its low byte, so values such as 0xFF and character codes can be listed
// directly.
std::vector<UInt8> Bytes(std::initializer_list<int> values)
{
    std::vector<UInt8> bytes;
    for (int v : values)
        bytes.push_back((UInt8)v);
    return bytes;
}

// Maps instance IDs to file-local references the way a serialized file does: ID = 1000 * file + 2 * path.
class FakeStore : public PersistentStoreInterface
{
public:
    bool IsObjectAvailable(InstanceID) override { return false; }
    Object* ReadObject(InstanceID) override { return nullptr; }
    Object* ReadObjectOnLoadingThread(InstanceID) override { return nullptr; }
    void ClearObjectFileLink(InstanceID, int) override {}
    // For example, file 2 and path 3 give 1000 * 2 + 2 * 3 = 2006.
    InstanceID FileAndPathIDToInstanceID(int fileID, int pathID) override { return 1000 * fileID + 2 * pathID; }
    // The inverse: 2006 gives file 2006 / 1000 = 2 and path (2006 % 1000) / 2 = 3.
    void InstanceIDToFileAndPathID(InstanceID id, int* fileID, int* pathID) override
    {
        *fileID = id / 1000;
        *pathID = (id % 1000) / 2;
    }
};

class StoreScope
{
public:
    // The fake store is installed for the scope's lifetime, and the destructor puts back the store
    // that was there before.
    StoreScope() : m_Previous(GetPersistentStore()) { SetPersistentStore(&m_Store); }
    ~StoreScope() { SetPersistentStore(m_Previous); }

private:
    FakeStore m_Store;
    PersistentStoreInterface* m_Previous;
};
}

TEST(BinaryTransfer, GoldenStreams)
{
    {
        std::string empty;
        // An empty string is only its zero count.
        EXPECT_EQ(Bytes({0, 0, 0, 0}), WriteValue(empty));
    }
    {
        std::string text = "abcde";
        // A count of 5, five characters, then 3 padding bytes to reach 12.
        EXPECT_EQ(Bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}), WriteValue(text));
    }
    {
        Flags3 flags;
        flags.b = true;
        EXPECT_EQ(Bytes({0, 1, 0, 0}), WriteValue(flags));
    }
    {
        // One bool then alignment: 4 bytes.
        OneBool one;
        EXPECT_EQ(Bytes({1, 0, 0, 0}), WriteValue(one));
    }
    {
        // Arrays of bytes are aligned after; arrays of wider elements are not.
        std::vector<UInt8> bytes = {1, 2, 3, 4, 5};
        EXPECT_EQ(Bytes({5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}), WriteValue(bytes));
        std::vector<SInt16> shorts = {-1};
        // A count and one 2-byte element, 6 bytes with no padding after.
        EXPECT_EQ(Bytes({1, 0, 0, 0, 0xFF, 0xFF}), WriteValue(shorts));
    }
    {
        std::map<int, UInt8> table = {{2, 9}, {1, 8}};
        // Written in key order, not insertion order: count 2, key 1, value 8, key 2, value 9. That
        // is 14 bytes, with no padding after the byte values.
        EXPECT_EQ(Bytes({2, 0, 0, 0, 1, 0, 0, 0, 8, 2, 0, 0, 0, 9}), WriteValue(table));
    }
}

TEST(BinaryTransfer, TypelessDataIsCountBytesAndPadding)
{
    Blob blob;
    blob.data = {0xA, 0xB, 0xC};
    EXPECT_EQ(Bytes({3, 0, 0, 0, 0xA, 0xB, 0xC, 0}), WriteValue(blob));

    std::vector<UInt8> stream = WriteValue(blob);
    Blob back;
    ReadResult result = ReadValue(back, stream);
    EXPECT_EQ(blob.data, back.data);
    // The end position includes the padding byte after the three data bytes.
    EXPECT_EQ(8u, result.endPosition);

    // A count of 0 reads nothing further.
    Blob empty;
    std::vector<UInt8> emptyStream = WriteValue(empty);
    EXPECT_EQ(Bytes({0, 0, 0, 0}), emptyStream);
}

TEST(BinaryTransfer, ReferencesWithAndWithoutFileLocalForm)
{
    // The file-local form goes through the store to turn an ID into a file and path pair, so the
    // fake store must be installed for these cases.
    StoreScope store;
    struct Case { InstanceID id; UInt32 options; std::vector<UInt8> stream; InstanceID readBack; };
    const Case cases[] = {
        // Without the file option the instance ID itself is stored, path ID 0.
        {-12, 0, Bytes({0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), -12},
        {0, 0, Bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0},
        // With it, the file-local pair; 0 is (0, 0) and reads back as 0.
        {2006, kReadWriteFromSerializedFile, Bytes({2, 0, 0, 0, 3, 0, 0, 0}), 2006},
        {0, kReadWriteFromSerializedFile, Bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        PPtr<Object> ref = PPtr<Object>::FromInstanceID(c.id);
        std::vector<UInt8> stream = WriteValue(ref, c.options);
        EXPECT_EQ(c.stream, stream);
        // The target starts at 77, so a read that stores nothing would show up as 77.
        PPtr<Object> back = PPtr<Object>::FromInstanceID(77);
        ReadValue(back, stream, c.options);
        EXPECT_EQ(c.readBack, back.GetInstanceID());

        // A cached reference is stored the same way and reads back unresolved.
        CachedRef<Object> cached;
        cached.SetInstanceID(c.id);
        EXPECT_EQ(c.stream, WriteValue(cached, c.options));
        CachedRef<Object> cachedBack;
        ReadValue(cachedBack, stream, c.options);
        EXPECT_EQ(c.readBack, cachedBack.GetInstanceID());
        // A null reference is exempt from the check, since it has nothing to resolve.
        EXPECT_TRUE(c.readBack == 0 || !cachedBack.IsResolved());
    }
}

TEST(BinaryTransfer, RoundTripOfEveryFieldKind)
{
    Everything source = MakeEverything();
    std::vector<UInt8> stream = WriteValue(source);
    Everything back;
    ReadResult result = ReadValue(back, stream);
    ExpectSame(source, back);
    // The whole stream must be used, so nothing is left between fields.
    EXPECT_EQ(stream.size(), result.endPosition);
    EXPECT_FALSE(result.outOfBounds);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(stream, WriteValue(back));
}

TEST(BinaryTransfer, TruncatedStreamReadsZerosAndReportsOnce)
{
    Four source;
    source.a = 1;
    source.b = 2;
    source.c = 3;
    source.d = 4;
    std::vector<UInt8> stream = WriteValue(source);
    // Six bytes keep a whole and only two bytes of b. The reader then runs out, and b, c and d
    // come back as 0 rather than keeping 9.
    stream.resize(6);
    LogCapture log;
    Four back;
    back.a = back.b = back.c = back.d = 9;
    ReadResult result = ReadValue(back, stream);
    EXPECT_EQ(1, back.a);
    EXPECT_EQ(0, back.b);
    EXPECT_EQ(0, back.c);
    EXPECT_EQ(0, back.d);
    EXPECT_TRUE(result.outOfBounds);
    EXPECT_EQ(1, log.Count("The file 'MemoryStream' is corrupted! Remove it and launch quarn again!\n[Position out of bounds!]"));
}

TEST(BinaryTransfer, BoolContainersReadAnyNonZeroByteAsTrue)
{
    // Three elements stored as the bytes 2, 0 and 0xFF, then padding to 4.
    std::vector<UInt8> stream = Bytes({3, 0, 0, 0, 2, 0, 0xFF, 0});
    {
        std::vector<bool> flags;
        ReadResult result = ReadValue(flags, stream);
        // The raw bytes 2 and 0xFF both read as true.
        EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(stream.size(), result.endPosition);
    }
    {
        std::list<bool> flags;
        ReadResult result = ReadValue(flags, stream);
        ASSERT_EQ(flags.size(), 3u);
        // Compared bytewise: a bool read as the raw byte 2 would not equal true.
        const std::vector<bool> expected = {true, false, true};
        size_t i = 0;
        for (const bool& flag : flags)
        {
            UInt8 raw;
            std::memcpy(&raw, &flag, 1);
            EXPECT_EQ(raw, expected[i++] ? 1 : 0);
        }
        EXPECT_EQ(stream.size(), result.endPosition);
        // Written back, every true is the byte 1.
        EXPECT_EQ(Bytes({3, 0, 0, 0, 1, 0, 1, 0}), WriteValue(flags));
    }
}

TEST(BinaryTransfer, HostileCountsLeaveContainersEmpty)
{
    // Counts a corrupt or hostile file might hold: negative, or more elements than bytes remain.
    const std::vector<UInt8> counts[] = {
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
        Bytes({0x00, 0x00, 0x00, 0x40}),
        Bytes({0x09, 0x00, 0x00, 0x00}),
    };
    // The trace shows the count's top byte (255, 64, 0), which tells the three counts apart. -1,
    // 0x40000000 and 9 all exceed the 8 bytes that follow, even at one byte per element.
    for (const std::vector<UInt8>& count : counts)
    {
        SCOPED_TRACE((int)count[3]);
        std::vector<UInt8> stream = count;
        stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        {
            LogCapture log;
            std::string text = "keep?";
            // The old contents "keep?" are dropped rather than kept, so a refused count always
            // leaves the container empty.
            ReadResult result = ReadValue(text, stream);
            EXPECT_TRUE(text.empty());
            EXPECT_TRUE(result.outOfBounds);
            EXPECT_EQ(1, log.Count(kCorruptedPart));
        }
        {
            LogCapture log;
            std::vector<float> floats = {1.0f};
            EXPECT_TRUE(ReadValue(floats, stream).outOfBounds);
            EXPECT_TRUE(floats.empty());
            EXPECT_EQ(1, log.Count(kCorruptedPart));
        }
        {
            std::map<int, int> table = {{1, 1}};
            EXPECT_TRUE(ReadValue(table, stream).outOfBounds);
            EXPECT_TRUE(table.empty());
        }
        {
            std::vector<std::string> names;
            EXPECT_TRUE(ReadValue(names, stream).outOfBounds);
            EXPECT_TRUE(names.empty());
        }
    }
    {
        // A typeless count is checked the same way and reads as 0.
        std::vector<UInt8> stream = Bytes({0x00, 0x00, 0x00, 0x70, 1, 2});
        Blob blob;
        // The count 0x70000000 with 2 bytes left is refused, and the data stays empty.
        ReadResult result = ReadValue(blob, stream);
        EXPECT_TRUE(result.outOfBounds);
        EXPECT_TRUE(blob.data.empty());
    }
}

namespace
{
// Reads `count` elements of T followed by `payload` bytes; true when the count was refused before
// any element was kept.
template<class Container>
bool CountRefused(SInt32 count, size_t payload)
{
    // The payload bytes are zeros, so any element that is read is a default one.
    std::vector<UInt8> stream(4 + payload, 0);
    std::memcpy(stream.data(), &count, 4);
    Container values;
    LogCapture log;
    const ReadResult result = ReadValue(values, stream);
    // The corruption message must be logged exactly once when the read is refused, and never
    // otherwise.
    EXPECT_EQ(log.Count(kCorruptedPart), result.outOfBounds ? 1 : 0);
    return result.outOfBounds && values.empty();
}
} // namespace

TEST(BinaryTransfer, CompoundElementCountsAreCheckedAgainstTheirMembersSize)
{
    // Each count fits the bytes left at one byte per element but not at the element's real
    // minimum (its fixed members plus 4 bytes per nested container); one element less fits.
    struct Case
    {
        const char* element;
        bool (*refused)(SInt32, size_t);
        SInt32 count;
        size_t payload;
    };
    // Minimum sizes: Four 16, Inner 4 + 8 = 12, a map entry with an int key and a Four 4 + 16 =
    // 20, a string key 4 plus an Inner 12 = 16, a Blob its 4-byte count. So 3 × 16 = 48 exceeds
    // 32, but 2 × 16 = 32 fits, and 5 × 4 = 20 exceeds 16, but 4 × 4 fits.
    const Case cases[] = {
        {"four ints (16 bytes)", &CountRefused<std::vector<Four>>, 3, 32},
        {"float and reference (12 bytes)", &CountRefused<std::vector<Inner>>, 3, 24},
        {"float and reference in a list (12 bytes)", &CountRefused<std::list<Inner>>, 3, 24},
        {"int key and four ints (20 bytes)", &CountRefused<std::map<int, Four>>, 2, 20},
        {"string key and compound (16 bytes)", &CountRefused<std::map<std::string, Inner>>, 2, 16},
        {"typeless data (4 bytes)", &CountRefused<std::vector<Blob>>, 5, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        EXPECT_TRUE(c.refused(c.count, c.payload));
        EXPECT_FALSE(c.refused(c.count - 1, c.payload));
    }
}

TEST(BinaryTransfer, ElementLoopStopsAtTheFirstElementReadOutOfBounds)
{
    // Three strings announced, room for them by count, but the second one's length runs past the end:
    // the loop keeps what was read and does not go on reading zeros.
    std::vector<UInt8> stream = Bytes({3, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0x7F, 0, 0, 0});
    std::vector<std::string> names;
    LogCapture log;
    EXPECT_TRUE(ReadValue(names, stream).outOfBounds);
    ASSERT_FALSE(names.empty());
    // The second string may or may not be kept; the third is never read.
    EXPECT_LE(names.size(), 2u);
    EXPECT_EQ(names[0], "abcd");
    EXPECT_EQ(log.Count(kCorruptedPart), 1);
}

namespace
{
// Replaces every ID by its negation and records the meta flags it was asked with.
class NegateFunctor : public GenerateIDFunctor
{
public:
    // Negation leaves 0 at 0, so a null reference stays null.
    InstanceID GenerateInstanceID(InstanceID oldID, TransferMetaFlags flags) override
    {
        seen.push_back({oldID, flags});
        return -oldID;
    }
    std::vector<std::pair<InstanceID, TransferMetaFlags>> seen;
};
}

TEST(ReferenceRemapTransfer, VisitsReferencesWithAccumulatedFlags)
{
    Everything value = MakeEverything();
    NegateFunctor functor;
    ReferenceRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    // The root flag 0x1 is ORed into every reference met below it.
    transfer.Transfer(value, "Base", 0x1);

    // The order follows the transfer order, table through cached. The pair member has no reference
    // and adds nothing.
    const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {
        {-12, 0x41},  // table["k"].target: map element copy
        {-14, 0x41},  // inners[0].target
        {-16, 0x81},  // refs[0], inside the vector's push of 0x80
        {0, 0x81},    // refs[1]
        {-18, 0x1},   // cached
    };
    EXPECT_EQ(expected, functor.seen);
    // Vectors and plain fields are written back; the map's copy is not.
    EXPECT_EQ(-12, value.table["k"].target.GetInstanceID());
    EXPECT_EQ(14, value.inners[0].target.GetInstanceID());
    EXPECT_EQ(16, value.refs[0].GetInstanceID());
    EXPECT_EQ(18, value.cached.GetInstanceID());
    // Once the call returns, every pushed flag has been popped, including the root one.
    EXPECT_EQ(0u, transfer.GetMetaFlags());
}

TEST(ReferenceRemapTransfer, WithoutWriteBackNothingChanges)
{
    Everything value = MakeEverything();
    NegateFunctor functor;
    ReferenceRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(value, "Base");
    // All five references are still visited. Only the writing back is left out.
    EXPECT_EQ(5u, functor.seen.size());
    EXPECT_EQ(-14, value.inners[0].target.GetInstanceID());
    EXPECT_EQ(-18, value.cached.GetInstanceID());
}

TEST(ReferenceRemapTransfer, MetaFlagStackSurvivesDeepNesting)
{
    ReferenceRemapTransfer transfer(0, false);
    for (int i = 0; i < 100; ++i)
        transfer.PushFieldMetaFlag(1u << (i % 32));
    EXPECT_EQ(0xFFFFFFFFu, transfer.GetMetaFlags());
    for (int i = 99; i >= 0; --i)
    {
        transfer.PopFieldMetaFlag();
        // After popping push i, pushes 0 to i - 1 remain. From 32 on they still cover every bit;
        // below that they set bits 0 to i - 1, for example i = 3 gives 0x7.
        const TransferMetaFlags expected = i >= 32 ? 0xFFFFFFFFu : (i == 0 ? 0u : (UInt32)((1ull << i) - 1));
        ASSERT_EQ(expected, transfer.GetMetaFlags()) << i;
    }
    // One pop more than the pushes leaves the flags at 0.
    transfer.PopFieldMetaFlag();
    EXPECT_EQ(0u, transfer.GetMetaFlags());
}

TEST(BinaryReadTransfer, ArrayFromAttachedResourceImage)
{
    char pattern[] = "/tmp/serialize-image-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    const float payload[4] = {0.f, 1.5f, 2.5f, 3.5f};
    ASSERT_EQ((ssize_t)sizeof(payload), write(fd, payload, sizeof(payload)));
    close(fd);
    ResourceImage image(pattern, false);
    // The file name is removed straight after the image is made, and the cases below still read
    // through the image.
    std::remove(pattern);

    struct Case { UInt32 count, offset; std::vector<float> expected; bool corrupt; };
    // The image holds four floats, 16 bytes. Three floats from offset 4 end exactly at 16, while
    // four from offset 4 would end at 20. 0x40000000 floats are 2^32 bytes, which does not fit in
    // 32 bits.
    const Case cases[] = {
        {3, 4, {1.5f, 2.5f, 3.5f}, false},
        {0, 0, {}, false},
        // A range outside the image is corruption, never a read of foreign memory.
        {4, 4, {}, true},
        {0x40000000, 0, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        // The stream holds only the count and the byte offset into the image; the elements come
        // from the image.
        std::vector<UInt8> stream(8);
        std::memcpy(stream.data(), &c.count, 4);
        std::memcpy(stream.data() + 4, &c.offset, 4);
        MemoryCacher cache(stream, (UInt32)stream.size());
        BinaryReadTransfer transfer;
        transfer.SetResourceImages(nullptr, &image, nullptr);
        transfer.GetCachedReader().InitRead(cache, 0, stream.size());
        // The image is attached before the transfer, and the array read that follows uses it.
        transfer.AttachResourceImage(BinaryReadTransfer::kResourceImage);
        // The array starts non-empty, so a refused range must also clear it.
        std::vector<float> values = {9.f};
        LogCapture log;
        transfer.Transfer(values, "m_Data");
        EXPECT_EQ(c.expected, values);
        // The array read detaches the image.
        EXPECT_EQ(nullptr, transfer.m_ResourceImage);
        // Both 4-byte fields are used even when the range is refused.
        EXPECT_EQ(8u, transfer.GetCachedReader().End());
        EXPECT_EQ(c.corrupt, transfer.GetCachedReader().IsOutOfBounds());
    }
    {
        std::vector<UInt8> stream(8);
        MemoryCacher cache(stream, 8);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, 8);
        LogCapture log;
        // No images were set on this transfer, so asking for an offset gives null and logs once.
        EXPECT_EQ(nullptr, transfer.GetResourceImageOffset(0, 4));
        EXPECT_EQ(1, log.Count("Resource image for 'MemoryStream' couldn't be loaded!"));
        transfer.GetCachedReader().End();
    }
}
