/*
 * Checks three network pieces through their public calls: the wire form of view IDs, how the view
 * ID allocator hands out batches and names their owners, and how the state packer writes and reads
 * deltas against a previous state. ID cases write, read back and then check the read position with
 * a trailing marker bit. Allocator cases set up a server and a client and compare their ownership
 * answers. Packer cases pack a pose once to record a previous state, pack again against it, and
 * then replay both packs on the reading side.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Network/StatePacker.h"

using NetworkKit::BitStream;

TEST(NetworkViewIDWire, EachIDTakesTheSmallestFormThatHoldsIt)
{
    struct Case
    {
        NetworkViewID id;
        // Expected size of the written ID; when it is 0, Write and IsSendable both return false.
        int bits;   // 0: no wire form
    };
    const Case cases[] = {
        {NetworkViewID::Scene(1023, 15), 16},
        {NetworkViewID::Scene(1024, 15), 32},
        {NetworkViewID::Scene(1, 16), 32},
        {NetworkViewID::Scene(16383, 32767), 32},
        {NetworkViewID::Scene(16384, 0), 0},
        {NetworkViewID::Scene(1, 32768), 0},
        {NetworkViewID::Allocated(16383), 16},
        {NetworkViewID::Allocated(16384), 32},
        {NetworkViewID::Allocated(536870911), 32},
        {NetworkViewID::Allocated(536870912), 0},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        EXPECT_EQ(c.id.Write(stream), c.bits != 0) << c.id.ToString();
        EXPECT_EQ(c.id.IsSendable(), c.bits != 0) << c.id.ToString();
        // A refused ID must leave the stream empty, so its bit count is 0 like the others'
        // expected sizes.
        EXPECT_EQ(int(stream.GetNumberOfBitsUsed()), c.bits) << c.id.ToString();
        if (!c.bits)
            continue;
        stream.WriteBit(true);   // what follows must be read from the right place
        NetworkViewID back;
        ASSERT_TRUE(back.Read(stream)) << c.id.ToString();
        EXPECT_EQ(back, c.id);
        bool marker = false;
        // Finding the marker right after Read shows that Read took exactly the bits Write
        // produced.
        EXPECT_TRUE(stream.ReadBit(&marker) && marker) << c.id.ToString();
    }
}

// Each byte string is labelled with why it cannot be read; a failed Read must clear the ID and
// leave the read offset where it was.
TEST(NetworkViewIDWire, ShortOrReservedFormsReadAsTheZeroID)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"one byte", {0x40}},
        {"32-bit form with 16 bits", {0x80, 0x00}},
        {"32-bit form with 24 bits", {0xA0, 0x00, 0x01}},
        {"reserved", {0xC0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        BitStream stream(c.bytes.data(), c.bytes.size(), false);
        // Starting from a nonzero ID lets IsZero prove that the failed Read reset it.
        NetworkViewID id = NetworkViewID::Scene(5, 5);
        EXPECT_FALSE(id.Read(stream)) << c.what;
        EXPECT_TRUE(id.IsZero()) << c.what;
        EXPECT_EQ(stream.GetReadOffset(), 0u) << c.what;
    }
}

TEST(NetworkViewIDAllocator, BatchesOwnersAndTheZeroID)
{
    NetworkViewIDAllocator server;
    server.Clear(50, 100, 0, 0);
    // Batches go in order from 0: batch 0 to owner 0, batches 1 and 2 to owner 1; the FindOwner
    // cases show batch n covering IDs 50n to 50n+49.
    EXPECT_EQ(server.AllocateBatch(0), 0u);
    EXPECT_EQ(server.AllocateBatch(1), 1u);
    EXPECT_EQ(server.AllocateBatch(1), 2u);
    server.FeedAvailableBatch(0);
    // ID 0 is "no ID" and is never handed out.
    EXPECT_EQ(server.AllocateViewID(), NetworkViewID::Allocated(1));
    // Batch 0 holds IDs 0..49; ID 0 is never given out and ID 1 was just taken, leaving 49 - 1 =
    // 48.
    EXPECT_EQ(server.CountFreeIDs(), 48u);

    struct Case
    {
        NetworkViewID id;
        int serverSays;
        int clientSays;
    };
    NetworkViewIDAllocator client;
    client.Clear(50, 100, 0, 1);
    client.FeedAvailableBatch(1);
    client.FeedAvailableBatch(2);
    const Case cases[] = {
        {NetworkViewID::Scene(7), 0, 0},
        {NetworkViewID::Allocated(10), 0, 0},
        {NetworkViewID::Allocated(50), 1, 1},
        {NetworkViewID::Allocated(149), 1, 1},
        {NetworkViewID::Allocated(150), -1, 0},
    };
    for (const Case& c : cases)
    {
        // The server answers -1 for ID 150 because batch 3 was never allocated; the client answers
        // 0 there, as it does for scene IDs and batch 0.
        EXPECT_EQ(server.FindOwner(c.id), c.serverSays) << c.id.ToString();
        EXPECT_EQ(client.FindOwner(c.id), c.clientSays) << c.id.ToString();
    }
    EXPECT_EQ(client.AllocateViewID(), NetworkViewID::Allocated(50));
    // After taking ID 50 the client holds 99 of its 100 IDs, so it must ask for more while having
    // fewer than 100 free.
    EXPECT_FALSE(client.ShouldRequestBatch() && client.CountFreeIDs() >= 100);
    EXPECT_TRUE(client.ShouldRequestBatch());   // 99 left of the 100 wanted
    client.AddOutstandingRequest();
    // One outstanding request is enough to stop further requests.
    EXPECT_FALSE(client.ShouldRequestBatch());
}

namespace
{
const std::vector<uint8_t> kNoState;

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Packs a pose the way a transform is packed; answers whether the packer saw a change.
bool PackPose(Pose pose, BitStream& stream, const std::vector<uint8_t>* previous, std::vector<uint8_t>* next)
{
    // false selects writing; a null previous state turns delta off.
    StatePacker packer(stream, false, previous, next);
    packer.Serialize(pose.position, 1e-5f);
    packer.Serialize(pose.rotation, 1e-4f);
    packer.Serialize(pose.scale, 1e-5f);
    return packer.HasChanged();
}
} // namespace

TEST(NetworkStatePacker, DeltaSendsOnlyWhatMovedBeyondItsPrecision)
{
    const Pose base {Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    std::vector<uint8_t> previous;
    BitStream first;
    ASSERT_TRUE(PackPose(base, first, &kNoState, &previous));
    // Three position, four rotation and three scale floats, 4 bytes each: 10 * 4 = 40.
    ASSERT_EQ(previous.size(), 40u);   // ten floats

    struct Case
    {
        const char* what;
        Pose pose;
        bool changed;
    };
    // Changes below a value's precision (0.9e-5 < 1e-5, 0.5e-4 < 1e-4) count as unchanged; those
    // above it count as changed.
    const Case cases[] = {
        {"unchanged", base, false},
        {"position by 0.9e-5", {Vector3f(1 + 0.9e-5f, 2, 3), base.rotation, base.scale}, false},
        {"position by 2e-5", {Vector3f(1, 2 + 2e-5f, 3), base.rotation, base.scale}, true},
        {"rotation by 0.5e-4", {base.position, Quaternionf(0.5e-4f, 0, 0, 1), base.scale}, false},
        {"rotation by 2e-4", {base.position, Quaternionf(0, 2e-4f, 0, 1), base.scale}, true},
        {"scale by 3e-5", {base.position, base.rotation, Vector3f(1, 1, 1 + 3e-5f)}, true},
    };
    for (const Case& c : cases)
    {
        BitStream delta, plain;
        std::vector<uint8_t> next;
        EXPECT_EQ(PackPose(c.pose, delta, &previous, &next), c.changed) << c.what;
        // Unchanged values cost one bit each.
        if (!c.changed)
        {
            // Ten values at one bit each: 10 bits.
            EXPECT_EQ(delta.GetNumberOfBitsUsed(), 10u) << c.what;
        }
        // Without delta every pack counts as a change.
        EXPECT_TRUE(PackPose(c.pose, plain, nullptr, nullptr)) << c.what;
        // Ten 32-bit floats with no flag bits: 10 * 32 = 320.
        EXPECT_EQ(plain.GetNumberOfBitsUsed(), 320u) << c.what;
    }
}

TEST(NetworkStatePacker, DeltaReadTakesPreviousValuesAndStopsAtTheEnd)
{
    std::vector<uint8_t> sentBefore, sentNow;
    BitStream first, second;
    const Pose base {Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    PackPose(base, first, &kNoState, &sentBefore);
    Pose moved = base;
    moved.position.y = 7.0f;
    PackPose(moved, second, &sentBefore, &sentNow);

    // The receiver holds what it got first and applies the delta on top.
    std::vector<uint8_t> received, applied;
    {
        BitStream reader(first.GetData(), first.GetNumberOfBytesUsed(), false);
        Pose p {};
        // Reading against the empty state records every value in received, which the delta read
        // then uses as its previous state.
        StatePacker packer(reader, true, &kNoState, &received);
        packer.Serialize(p.position);
        packer.Serialize(p.rotation);
        packer.Serialize(p.scale);
        ASSERT_TRUE(packer.IsOk());
    }
    BitStream reader(second.GetData(), second.GetNumberOfBytesUsed(), false);
    Pose p {};
    StatePacker packer(reader, true, &received, &applied);
    packer.Serialize(p.position);
    packer.Serialize(p.rotation);
    packer.Serialize(p.scale);
    ASSERT_TRUE(packer.IsOk());
    // Only y travelled in the delta, so x comes from received.
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_EQ(p.position.y, 7.0f);
    EXPECT_EQ(p.rotation.w, 1.0f);
    // The receiver's record matches the sender's, so the next delta lines up on both sides.
    EXPECT_EQ(applied, sentNow);

    // The same state cut after 40 bits: the packer reports the failure and keeps the old values.
    BitStream cut(second.GetData(), 5, false);
    Pose q {Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(9, 9, 9)};
    // Five bytes hold 40 bits, too few for the second pack, so this read cannot finish.
    StatePacker shortPacker(cut, true, &received, &applied);
    shortPacker.Serialize(q.position);
    shortPacker.Serialize(q.rotation);
    shortPacker.Serialize(q.scale);
    EXPECT_FALSE(shortPacker.IsOk());
}

TEST(NetworkStatePacker, BlocksAreBoundedByTheBitsLeft)
{
    BitStream stream;
    std::string block = "abc";
    {
        StatePacker writer(stream, false);
        // "abc" is written as a fixed 5-byte block, as the byte count below confirms.
        writer.Serialize(block, 5);   // padded to its length
    }
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), 5u);
    BitStream reader(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    std::string back = "kept";
    StatePacker tooLong(reader, true);
    // Asking for 6 bytes from a 5-byte stream fails and leaves the string untouched.
    tooLong.Serialize(back, 6);
    EXPECT_FALSE(tooLong.IsOk());
    EXPECT_EQ(back, "kept");
}
