/*
 * Tests for AnimationCurve and its vector and quaternion forms: evaluating segments and wrapping
 * outside the keys, the evaluation cache, step keys with infinite slopes, adding, moving and
 * smoothing keys, converting wrap codes, and reading and writing curves through the binary and
 * type-description transfers. Key and CurveOf build curves, and WriteCurve and ReadCurve run one
 * curve through an in-memory byte buffer, optionally reading keys from a resource image. The last
 * test checks that keys read in place from an image are copied only when the curve is first
 * edited.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{
// A keyframe with flat slopes unless slopes are given.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Assigns the keys as listed, then sets the wrap codes before and after the key range.
AnimationCurve CurveOf(std::initializer_list<Keyframe> keys, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
{
    AnimationCurve curve;
    std::vector<Keyframe> list(keys);
    curve.AssignKeys(list.data(), list.data() + list.size());
    curve.SetCurveCodes(pre, post);
    return curve;
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

// m_Children is walked with std::advance, so index must be below its size; nothing is checked.
const TypeDescription& Child(const TypeDescription& node, size_t index)
{
    auto it = node.m_Children.begin();
    std::advance(it, index);
    return *it;
}

// Writes the curve from offset 0 of an empty buffer; the test fails if the writer cannot complete.
template<class T>
std::vector<UInt8> WriteCurve(T& curve)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cache);
    transfer.Transfer(curve, "curve");
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Takes the bytes by copy; a resource image is attached only when given. Returns false when the
// reader ran past the end of the data.
template<class T>
bool ReadCurve(T& curve, std::vector<UInt8> bytes, ResourceImage* image = nullptr)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetResourceImages(nullptr, image, nullptr);
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    if (image)
        transfer.AttachResourceImage(BinaryReadTransfer::kResourceImage);
    transfer.Transfer(curve, "curve");
    transfer.GetCachedReader().End();
    return !transfer.GetCachedReader().IsOutOfBounds();
}
} // namespace

// Two keys (0, 0) and (1, 1), flat slopes unless the case says otherwise, under each wrap code.
TEST(AnimationCurve, EvaluatesSegmentsAndWrapsOutsideTheKeys)
{
    struct Case
    {
        const char* name;
        float slope;
        int post;
        float t;
        float expected;
    };
    // With flat slopes each segment is the Hermite curve 3u² - 2u³: u = 0.25 gives 0.1875 -
    // 0.03125 = 0.15625. Repeat maps 1.25 to 0.25, the same value; ping-pong maps 1.25 to 0.75,
    // giving 0.84375, and 2.5 to 0.5.
    const Case cases[] = {
        {"middle", 0, kCurveWrapClamp, 0.5f, 0.5f},
        {"quarter", 0, kCurveWrapClamp, 0.25f, 0.15625f},
        {"clamped after", 0, kCurveWrapClamp, 2.0f, 1.0f},
        {"clamped before", 0, kCurveWrapClamp, -1.0f, 0.0f},
        {"repeat past the end", 0, kCurveWrapRepeat, 1.25f, 0.15625f},
        {"repeat at the last key gives the first value", 0, kCurveWrapRepeat, 1.0f, 0.0f},
        {"ping-pong back down", 0, kCurveWrapPingPong, 1.25f, 0.84375f},
        {"ping-pong second lap", 0, kCurveWrapPingPong, 2.5f, 0.5f},
        {"unit slopes give a line", 1, kCurveWrapClamp, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve curve = CurveOf({Key(0, 0, c.slope, c.slope), Key(1, 1, c.slope, c.slope)}, kCurveWrapClamp, c.post);
        EXPECT_NEAR(c.expected, curve.Evaluate(c.t), 1e-6f);
        // The second evaluation comes from the cache and must agree.
        EXPECT_NEAR(c.expected, curve.Evaluate(c.t), 1e-6f);
    }
}

TEST(AnimationCurve, ClampEvaluationHoldsTheEndsWhateverTheWrapCodes)
{
    // EvaluateClamp holds the end values and ignores the repeat codes, while Evaluate wraps the
    // last key's time to the first.
    AnimationCurve curve = CurveOf({Key(0, 0), Key(1, 1)}, kCurveWrapRepeat, kCurveWrapRepeat);
    EXPECT_FLOAT_EQ(1.0f, curve.EvaluateClamp(1.0f)); // the last key itself
    EXPECT_FLOAT_EQ(0.0f, curve.Evaluate(1.0f));      // wrapped to the first
    EXPECT_FLOAT_EQ(1.0f, curve.EvaluateClamp(7.0f));
    EXPECT_FLOAT_EQ(0.0f, curve.EvaluateClamp(-3.0f));
    EXPECT_FLOAT_EQ(0.15625f, curve.EvaluateClamp(0.25f));
    // Walking forward and backward through many segments through the cache matches fresh curves.
    AnimationCurve ramp;
    // Keys of i² with slopes 2i make the cubic segments match t² exactly.
    for (int i = 0; i < 10; ++i)
        ramp.AddKey(Key((float)i, (float)(i * i), 2.0f * i, 2.0f * i));
    // The times jump forward and back, so the cached segment on ramp must move in both directions.
    for (float t : {0.5f, 1.5f, 4.5f, 4.7f, 8.9f, 2.2f, 0.1f, 9.0f, 5.0f})
    {
        AnimationCurve fresh = ramp;
        EXPECT_FLOAT_EQ(fresh.EvaluateClamp(t), ramp.EvaluateClamp(t)) << t;
    }
}

TEST(AnimationCurve, EmptyAndSingleKeyCurves)
{
    AnimationCurve empty;
    // An empty curve evaluates to 0, and its range is inverted, from +infinity to -infinity.
    EXPECT_EQ(0.0f, empty.Evaluate(3.0f));
    EXPECT_EQ(kInfinity, empty.GetRange().first);
    EXPECT_EQ(-kInfinity, empty.GetRange().second);
    // One key is a constant, whatever the wrap codes.
    AnimationCurve one = CurveOf({Key(2, 7)}, kCurveWrapPingPong, kCurveWrapRepeat);
    for (float t : {-5.0f, 2.0f, 100.0f})
    {
        EXPECT_EQ(7.0f, one.Evaluate(t));
        EXPECT_EQ(7.0f, one.EvaluateClamp(t));
    }
}

// A range of length zero (keys at one time) must not turn wrapped times into NaN.
TEST(AnimationCurve, ZeroLengthRangeWrapsToItsBeginning)
{
    // A zero or negative length maps every time to 0; with length 1, -0.25 wraps to 0.75, and 1.25
    // ping-pongs back to 0.75.
    EXPECT_EQ(0.0f, RepeatTime(5.0f, 0.0f));
    EXPECT_EQ(0.0f, PingPongTime(5.0f, 0.0f));
    EXPECT_EQ(0.0f, RepeatTime(5.0f, -1.0f));
    EXPECT_FLOAT_EQ(0.25f, RepeatTime(1.25f, 1.0f));
    EXPECT_FLOAT_EQ(0.75f, RepeatTime(-0.25f, 1.0f));
    EXPECT_FLOAT_EQ(0.75f, PingPongTime(1.25f, 1.0f));
    for (int code : {kCurveWrapRepeat, kCurveWrapPingPong})
    {
        AnimationCurve curve = CurveOf({Key(1, 3), Key(1, 5)}, code, code);
        EXPECT_FALSE(std::isnan(curve.Evaluate(4.0f))) << code;
        EXPECT_FALSE(std::isnan(curve.Evaluate(-4.0f))) << code;
    }
}

TEST(AnimationCurve, InfiniteSlopeMakesAStepOnlyWhenPositive)
{
    // A +infinity out slope on the first key or in slope on the second holds the first value
    // across the segment; a -infinity slope does not.
    AnimationCurve stepOut = CurveOf({Key(0, 2, 0, kInfinity), Key(1, 5)});
    AnimationCurve stepIn = CurveOf({Key(0, 2), Key(1, 5, kInfinity, 0)});
    AnimationCurve negative = CurveOf({Key(0, 2, 0, -kInfinity), Key(1, 5)});
    for (float t : {0.1f, 0.5f, 0.99f})
    {
        EXPECT_EQ(2.0f, stepOut.EvaluateClamp(t));
        EXPECT_EQ(2.0f, stepIn.EvaluateClamp(t));
        EXPECT_NE(2.0f, negative.EvaluateClamp(t));
    }
    // The uncached ping-pong path steps too.
    AnimationCurve pingPong = CurveOf({Key(0, 2, 0, kInfinity), Key(1, 5)}, kCurveWrapPingPong, kCurveWrapPingPong);
    // Ping-pong maps 1.5 to 0.5, inside the held segment.
    EXPECT_EQ(2.0f, pingPong.Evaluate(1.5f));
    // At the second key's time itself the step has reached its value.
    EXPECT_EQ(5.0f, stepOut.EvaluateClamp(1.0f));
}

TEST(AnimationCurve, VectorsStepPerComponentRotationsAsAWhole)
{
    AnimationCurveVec3 position;
    KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(1, 1, 1));
    // Only x has an infinite slope, so only x holds while y and z move along the flat-slope
    // segment to 0.5.
    a.outSlope = Vector3f(kInfinity, 0, 0);
    std::vector<KeyframeTpl<Vector3f>> vkeys = {a, b};
    position.AssignKeys(vkeys.data(), vkeys.data() + 2);
    const Vector3f p = position.EvaluateClamp(0.5f);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_FLOAT_EQ(0.5f, p.y);
    EXPECT_FLOAT_EQ(0.5f, p.z);

    AnimationCurveQuat rotation;
    KeyframeTpl<Quaternionf> q0(0, Quaternionf(0, 0, 0, 1)), q1(1, Quaternionf(0, 1, 0, 0));
    // One infinite component in a quaternion slope holds the whole rotation, not just that
    // component.
    q1.inSlope = Quaternionf(0, 0, kInfinity, 0);
    std::vector<KeyframeTpl<Quaternionf>> qkeys = {q0, q1};
    rotation.AssignKeys(qkeys.data(), qkeys.data() + 2);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotation.EvaluateClamp(0.5f));
    EXPECT_EQ(Quaternionf(0, 1, 0, 0), rotation.EvaluateClamp(1.0f));
}

TEST(AnimationCurve, AddRemoveAndSmoothKeys)
{
    AnimationCurve curve;
    // AddKey keeps the keys sorted and returns the new index; a key at a time already present is
    // refused with -1, leaving the old value 2.
    EXPECT_EQ(0, curve.AddKey(Key(1, 2)));
    EXPECT_EQ(0, curve.AddKey(Key(0, 0)));
    EXPECT_EQ(2, curve.AddKey(Key(3, 2)));
    EXPECT_EQ(-1, curve.AddKey(Key(1, 9)));
    EXPECT_EQ((std::vector<float>{0, 1, 3}), Times(curve));
    EXPECT_EQ(2.0f, curve.GetKey(1).value);

    // With neighbours (0, 0) and (3, 2), the slopes to them are 2 and 0, averaging 1.
    curve.SmoothTangents(1, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(1).outSlope);
    curve.SmoothTangents(0, 0.0f);
    // The first key has only a next neighbour, so its out slope is the slope to (1, 2), that is 2.
    EXPECT_FLOAT_EQ(2.0f, curve.GetKey(0).outSlope);

    // A key added between smooths itself and its neighbours.
    EXPECT_EQ(2, curve.AddKeySmoothed(2.0f, 4.0f));
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(2).inSlope);  // (2 + -2) / 2
    EXPECT_FLOAT_EQ(2.0f, curve.GetKey(1).outSlope); // was 1 before its new neighbour
    EXPECT_FLOAT_EQ(-2.0f, curve.GetKey(3).inSlope);
    // A second smoothed key at time 2 is refused.
    EXPECT_EQ(-1, curve.AddKeySmoothed(2.0f, 8.0f));

    curve.RemoveKey(0);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Times(curve));
    // Editing a key invalidates the cached segment.
    AnimationCurve cached = CurveOf({Key(0, 0), Key(1, 1)});
    EXPECT_FLOAT_EQ(0.5f, cached.Evaluate(0.5f));
    cached.RemoveKey(1);
    cached.AddKey(Key(1, 3));
    // The new (1, 3) must be used, not the cached segment: the flat-slope midpoint is 1.5.
    EXPECT_FLOAT_EQ(1.5f, cached.Evaluate(0.5f));
}

TEST(AnimationCurve, MoveKey)
{
    struct Case
    {
        const char* name;
        std::vector<float> keys;
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    // MoveKey returns the key's new index after sorting, or -1 when refused. A time within a tiny
    // distance of a neighbour leaves the key at its old time with index 1 though its value is
    // replaced, and the only key moves anywhere.
    const Case cases[] = {
        {"to the end", {0, 1, 2}, 0, 5, 2, {1, 2, 5}},
        {"next to a neighbour keeps its time", {0, 1, 2}, 1, 1.999995f, 1, {0, 1, 2}},
        // Onto the exact time of the first remaining key: refused, and the key is not lost.
        {"onto the first key", {0, 1, 2}, 1, 0, -1, {0, 1, 2}},
        {"onto the last key", {0, 1, 2}, 0, 2, -1, {0, 1, 2}},
        {"the only key", {4}, 0, 7, 0, {7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve curve;
        for (float t : c.keys)
            curve.AddKey(Key(t, t * 10));
        const float oldValue = curve.GetKey(c.index).value;
        EXPECT_EQ(c.expectedIndex, curve.MoveKey(c.index, Key(c.newTime, 99)));
        EXPECT_EQ(c.expectedTimes, Times(curve));
        float movedValue = 0;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            if (curve.GetKey(i).value == 99 || curve.GetKey(i).value == oldValue)
                movedValue = curve.GetKey(i).value;
        EXPECT_EQ(c.expectedIndex == -1 ? oldValue : 99.0f, movedValue);
    }
}

TEST(AnimationCurve, WrapCodesConvertToAndFromScriptCodes)
{
    // Each row pairs an input code with the code it must convert to.
    const int fromScript[][2] = {{2, 1}, {4, 0}, {0, 2}, {1, 2}, {8, 2}};
    for (const auto& c : fromScript)
        EXPECT_EQ(c[1], WrapModeFromScript(c[0])) << c[0];
    const int toScript[][2] = {{1, 2}, {0, 4}, {2, 8}};
    for (const auto& c : toScript)
        EXPECT_EQ(c[1], WrapModeToScript(c[0])) << c[0];
    AnimationCurve curve = CurveOf({Key(0, 0), Key(1, 1)});
    // The clamp code holds the end value, and this evaluation fills the cache with the clamped
    // segment.
    EXPECT_FLOAT_EQ(1.0f, curve.Evaluate(1.25f));
    // The setter takes a script code; the stored curve code reads back as repeat.
    curve.SetPostInfinity(2);
    EXPECT_EQ(2, curve.GetPostInfinity());
    EXPECT_EQ(kCurveWrapRepeat, curve.GetPostInfinityCurveCode());
    // The changed code must not be hidden by the cached clamp segment.
    EXPECT_FLOAT_EQ(0.15625f, curve.Evaluate(1.25f));
}

TEST(AnimationCurve, StreamRoundTripForEachValueType)
{
    AnimationCurve floats = CurveOf({Key(0, 1, 0.5f, 0.25f), Key(2, 3)}, kCurveWrapPingPong, kCurveWrapRepeat);
    std::vector<UInt8> bytes = WriteCurve(floats);
    // count, two keys of 16 bytes, two codes.
    ASSERT_EQ(4u + 2 * 16 + 8, bytes.size());
    AnimationCurve read;
    ASSERT_TRUE(ReadCurve(read, bytes));
    EXPECT_EQ(2, read.GetKeyCount());
    EXPECT_EQ(0.25f, read.GetKey(0).outSlope);
    EXPECT_EQ(kCurveWrapPingPong, read.GetPreInfinityCurveCode());
    EXPECT_EQ(kCurveWrapRepeat, read.GetPostInfinityCurveCode());
    // A curve just read has no cached segment, shown by a cache time of infinity.
    EXPECT_EQ(kInfinity, read.GetCacheForTests().time);

    AnimationCurveQuat rotations;
    KeyframeTpl<Quaternionf> q(1.5f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    rotations.AddKey(q);
    // A quaternion key is the time plus three quaternions, 4 + 3 × 16 = 52 bytes.
    EXPECT_EQ(4u + 52 + 8, WriteCurve(rotations).size());
    AnimationCurveVec3 positions;
    positions.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 2, 3)));
    std::vector<UInt8> vbytes = WriteCurve(positions);
    // A Vector3 key is the time plus three vectors, 4 + 3 × 12 = 40 bytes.
    EXPECT_EQ(4u + 40 + 8, vbytes.size());
    AnimationCurveVec3 vread;
    ASSERT_TRUE(ReadCurve(vread, vbytes));
    EXPECT_EQ(Vector3f(1, 2, 3), vread.GetKey(0).value);

    // A count beyond the data is refused, leaving no keys.
    std::vector<UInt8> corrupt = bytes;
    // Raising the count's first byte makes it claim far more keys than the data holds.
    corrupt[0] = 0xFF;
    AnimationCurve refused = floats;
    TestSupport::LogCapture log;
    EXPECT_FALSE(ReadCurve(refused, corrupt));
    // The refused read also empties a curve that had keys before.
    EXPECT_EQ(0, refused.GetKeyCount());
}

TEST(AnimationCurve, TypeDescriptionNamesTheKeyLayout)
{
    AnimationCurveQuat curve;
    TypeDescription root;
    TypeDescriptionTransfer transfer(root, 0, nullptr, 0);
    transfer.Transfer(curve, "curve");
    EXPECT_EQ("AnimationCurve", root.m_Type);
    EXPECT_EQ(2, root.m_Version);
    // Three children: the key list, then the two wrap codes.
    ASSERT_EQ(3u, root.m_Children.size());
    const TypeDescription& keys = Child(root, 0);
    EXPECT_EQ("m_Curve", keys.m_Name);
    EXPECT_EQ("vector", keys.m_Type);
    // The test requires bit 0 of the key list's meta flag to be set.
    EXPECT_EQ(1u, keys.m_MetaFlag & 1u);
    const TypeDescription& array = Child(keys, 0);
    EXPECT_EQ("size", Child(array, 0).m_Name);
    const TypeDescription& key = Child(array, 1);
    EXPECT_EQ("Keyframe", key.m_Type);
    // The quaternion key is 52 bytes with four fields: time, value and the two slopes.
    EXPECT_EQ(52, key.m_ByteSize);
    ASSERT_EQ(4u, key.m_Children.size());
    EXPECT_EQ("Quaternionf", Child(key, 1).m_Type);
    EXPECT_NE(0u, Child(key, 1).m_MetaFlag & kTransferAsArrayEntryNameInMetaFiles);
    EXPECT_EQ("m_PreInfinity", Child(root, 1).m_Name);
    EXPECT_EQ("m_PostInfinity", Child(root, 2).m_Name);
}

// Keys read from a resource image stay there until the curve is edited; the first edit copies them
// and the image is never written.
TEST(AnimationCurve, BorrowedKeysAreCopiedBeforeTheFirstEdit)
{
    TestSupport::ScratchFolder folder("anim-curve");
    std::vector<Keyframe> stored = {Key(0, 0), Key(1, 1), Key(2, 4)};
    const std::string path = folder.Path("image.resS");
    {
        // The image holds a 4-byte pad and then the three keys as raw bytes, so the keys start at
        // offset 4.
        std::ofstream out(path, std::ios::binary);
        const UInt32 pad = 0;
        out.write(reinterpret_cast<const char*>(&pad), 4);
        out.write(reinterpret_cast<const char*>(stored.data()), (std::streamsize)(stored.size() * sizeof(Keyframe)));
    }
    ResourceImage image(path, false);
    ASSERT_EQ(4u + 3 * sizeof(Keyframe), image.GetSize());
    std::vector<UInt8> stream;
    auto word = [&](UInt32 w) {
        for (int i = 0; i < 4; ++i)
            stream.push_back((UInt8)(w >> (8 * i)));
    };
    // The stream holds a key count of 3, an image offset of 4, and the two wrap codes, each as a
    // little-endian 32-bit word.
    word(3);
    word(4);
    word(kCurveWrapClamp);
    word(kCurveWrapClamp);

    AnimationCurve curve;
    ASSERT_TRUE(ReadCurve(curve, stream, &image));
    ASSERT_TRUE(curve.HasBorrowedKeys());
    // The keys point into the image data instead of being copied out.
    EXPECT_EQ(reinterpret_cast<const Keyframe*>(image.GetData() + 4), curve.GetKeys());
    EXPECT_FLOAT_EQ(0.5f, curve.EvaluateClamp(0.5f));

    AnimationCurve copy = curve;
    // A copy of the curve owns its keys.
    EXPECT_FALSE(copy.HasBorrowedKeys());

    // The first edit copies the keys out of the image before adding the fourth.
    EXPECT_EQ(3, curve.AddKey(Key(3, 9)));
    EXPECT_FALSE(curve.HasBorrowedKeys());
    EXPECT_EQ(4, curve.GetKeyCount());
    const Keyframe* imageKeys = reinterpret_cast<const Keyframe*>(image.GetData() + 4);
    // The image's third key is still (2, 4) after the edit.
    EXPECT_EQ(2.0f, imageKeys[2].time);
    EXPECT_EQ(4.0f, imageKeys[2].value);
    curve.MoveKey(0, Key(0.5f, 7));
    EXPECT_EQ(0.0f, imageKeys[0].value);

    // A range outside the image gives no keys, and the stream is marked corrupt.
    std::vector<UInt8> outside = stream;
    // Setting the offset's low byte to 200 puts the range past the image's 52 bytes.
    outside[4] = 200;
    AnimationCurve refused;
    TestSupport::LogCapture log;
    EXPECT_FALSE(ReadCurve(refused, outside, &image));
    EXPECT_EQ(0, refused.GetKeyCount());
}
