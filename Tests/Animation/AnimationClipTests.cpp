/*
 * Tests how AnimationClip computes its time range and how CompressedAnimationCurve encodes and
 * decodes quaternion curves: quantized times, shared slope ranges, and refusal of records encoding
 * could not have made. Clips are also written and read through TestSupport object bytes, to check
 * that only the compressed list is stored, that negative times are warned about and shifted, and
 * that an unchanged compressed clip writes the same bytes again. The helpers build
 * identity-rotation curves, read back key times and run an encode-decode round trip.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Every key holds the identity rotation at the given time; an empty list gives a curve with no
// keys.
QuaternionCurve RotationCurve(std::initializer_list<float> times, const char* path = "Arm")
{
    QuaternionCurve record;
    record.path = path;
    std::vector<KeyframeTpl<Quaternionf>> keys;
    for (float t : times)
        keys.push_back(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0, 0, 1)));
    record.curve.AssignKeys(keys.data(), keys.data() + keys.size());
    return record;
}

std::vector<float> Times(const QuaternionCurve& record)
{
    std::vector<float> times;
    for (int i = 0; i < record.curve.GetKeyCount(); ++i)
        times.push_back(record.curve.GetKey(i).time);
    return times;
}

// The target's bindingHash is preset to 77 to show that Decode succeeds without touching fields
// the record does not carry.
QuaternionCurve RoundTrip(const QuaternionCurve& source)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(source);
    QuaternionCurve decoded;
    decoded.bindingHash = 77;
    EXPECT_TRUE(compressed.Decode(decoded));
    EXPECT_EQ(77u, decoded.bindingHash);
    return decoded;
}

// Objects made by CreateObject are released through DeleteObject, not delete.
struct ClipDeleter
{
    void operator()(AnimationClip* clip) const { DeleteObject(clip); }
};
typedef std::unique_ptr<AnimationClip, ClipDeleter> ClipPtr;

ClipPtr NewClip()
{
    return ClipPtr(CreateObject<AnimationClip>());
}
} // namespace

TEST(AnimationClip, RangeCoversCurvesAndEvents)
{
    ClipPtr empty = NewClip();
    // The range stays (0, 0) until AwakeAfterLoad computes it; a clip with nothing in it then gets
    // (0, 1).
    EXPECT_EQ(std::make_pair(0.0f, 0.0f), empty->GetRange()); // until loaded
    empty->AwakeAfterLoad(0);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), empty->GetRange());

    ClipPtr events = NewClip();
    events->GetEvents().resize(2);
    events->GetEvents()[0].time = 0.5f;
    events->GetEvents()[1].time = 2.0f;
    events->GetRotationCurves().push_back(RotationCurve({})); // no keys: no say in the range
    events->AwakeAfterLoad(0);
    // Only the events count here, 0.5 to 2.0; the keyless curve adds nothing.
    EXPECT_EQ(std::make_pair(0.5f, 2.0f), events->GetRange());

    ClipPtr mixed = NewClip();
    mixed->GetRotationCurves().push_back(RotationCurve({0.0f, 1.0f}));
    FloatCurve floats;
    floats.curve.AddKey(Keyframe(0.25f, 0));
    floats.curve.AddKey(Keyframe(4.0f, 1));
    mixed->GetFloatCurves().push_back(floats);
    mixed->GetEvents().resize(1);
    mixed->GetEvents()[0].time = 3.0f;
    mixed->AwakeAfterLoad(0);
    // Start and end are taken over all sources: the rotation curve starts at 0, the float curve
    // ends at 4, and the event at 3 lies inside.
    EXPECT_EQ(std::make_pair(0.0f, 4.0f), mixed->GetRange());
}

TEST(CompressedAnimationCurve, EncodesTheDocumentedBytes)
{
    CompressedAnimationCurve compressed;
    compressed.Encode(RotationCurve({0.0f, 0.5f}));
    // The two times are packed as 6-bit items; with all eight slope components alike the slope
    // range is 0.
    EXPECT_EQ(2u, compressed.m_Times.m_NumItems);
    EXPECT_EQ(6, compressed.m_Times.m_BitSize);
    EXPECT_EQ((std::vector<UInt8>{0x80, 0x0C}), compressed.m_Times.m_Data);
    EXPECT_EQ((std::vector<UInt8>{0xFB, 0xF7, 0xDF, 0x7F, 0xFB, 0xF7, 0xDF, 0x7F}), compressed.m_Values.m_Data);
    EXPECT_EQ(8u, compressed.m_Slopes.m_NumItems);
    EXPECT_EQ(0.0f, compressed.m_Slopes.m_Range);
    EXPECT_EQ(6u, compressed.m_Slopes.m_Data.size());
    EXPECT_EQ("Arm", compressed.m_Path);
}

TEST(CompressedAnimationCurve, TimesAreHundredthsFromTheEarliestKey)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<float> expected;
    };
    // Times are stored in hundredths after the earliest key and are cut down, not rounded: 1/3
    // becomes 0.33 and 0.999 becomes 0.99, while -0.5, 0, 1 shift to 0, 0.5, 1.5; an empty curve
    // comes back empty.
    const Case cases[] = {
        {{0.0f, 1.0f / 3.0f, 0.999f}, {0.0f, 0.33f, 0.99f}},
        {{-0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.5f}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        QuaternionCurve source;
        for (float t : c.times)
            source.curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0, 0, 1)));
        source.curve.SetCurveCodes(1, 0);
        const QuaternionCurve decoded = RoundTrip(source);
        ASSERT_EQ(c.expected.size(), (size_t)decoded.curve.GetKeyCount());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(c.expected[i], Times(decoded)[i]);
        // The pre- and post-infinity curve codes 1 and 0 set on the source survive the round trip.
        EXPECT_EQ(1, decoded.curve.GetPreInfinityCurveCode());
        EXPECT_EQ(0, decoded.curve.GetPostInfinityCurveCode());
    }
}

TEST(CompressedAnimationCurve, SlopesShareOneRangeAndKeepDistinctOutSlopes)
{
    QuaternionCurve source = RotationCurve({0.0f, 1.0f, 2.0f});
    std::vector<KeyframeTpl<Quaternionf>> keys(source.curve.GetKeys(), source.curve.GetKeys() + 3);
    keys[0].inSlope = keys[0].outSlope = Quaternionf(-1, 0, 1, 0);
    source.curve.AssignKeys(keys.data(), keys.data() + 3);
    CompressedAnimationCurve equal;
    equal.Encode(source);
    // Equal in and out slopes are stored once, 4 components for each of 3 keys gives 12; the range
    // runs from -1 to 1, so start -1 and range 2.
    EXPECT_EQ(12u, equal.m_Slopes.m_NumItems);
    EXPECT_EQ(2.0f, equal.m_Slopes.m_Range);
    EXPECT_EQ(-1.0f, equal.m_Slopes.m_Start);
    const QuaternionCurve decoded = RoundTrip(source);
    const Quaternionf in = decoded.curve.GetKey(0).inSlope;
    EXPECT_FLOAT_EQ(-1.0f, in.x);
    // A zero component does not come back exactly zero because slopes are quantized over that
    // shared range.
    EXPECT_NEAR(-0.0158730f, in.y, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, in.z);
    EXPECT_EQ(in, decoded.curve.GetKey(0).outSlope);

    keys[1].outSlope = Quaternionf(0, 1, 0, 0);
    source.curve.AssignKeys(keys.data(), keys.data() + 3);
    CompressedAnimationCurve distinct;
    distinct.Encode(source);
    // One distinct out slope makes every key store both slopes: 3 keys by 8 components gives 24.
    EXPECT_EQ(24u, distinct.m_Slopes.m_NumItems);
    const QuaternionCurve both = RoundTrip(source);
    EXPECT_NE(both.curve.GetKey(1).inSlope, both.curve.GetKey(1).outSlope);
}

// Records that encoding could not have made are refused: no keys, nothing written out of bounds.
TEST(CompressedAnimationCurve, InconsistentRecordsGiveNoKeys)
{
    CompressedAnimationCurve good;
    good.Encode(RotationCurve({0.0f, 0.5f, 1.0f}));
    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
    };
    const Case cases[] = {
        {"more times than values", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 9; }},
        {"more values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 4; }},
        {"slopes not 4n or 8n", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 13; }},
        {"values beyond their data", [](CompressedAnimationCurve& c) {
             c.m_Values.m_Data.resize(4);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the good record, so one case's damage cannot affect
        // the next.
        CompressedAnimationCurve damaged = good;
        c.damage(damaged);
        // The target starts with one key at 5 so the test can see that a refused decode clears it.
        QuaternionCurve target = RotationCurve({5.0f});
        TestSupport::LogCapture log;
        EXPECT_FALSE(damaged.Decode(target));
        EXPECT_EQ(0, target.curve.GetKeyCount());
        EXPECT_FALSE(log.ErrorMessages().empty());
    }
}

TEST(AnimationClip, CompressedClipsStoreOnlyTheCompressedList)
{
    ClipPtr clip = NewClip();
    clip->SetName("swing");
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(RotationCurve({-1.0f, 0.0f}));
    clip->GetRotationCurves().push_back(RotationCurve({-1.0f, 1.0f}, "Arm/Hand"));
    std::vector<UInt8> bytes;
    {
        TestSupport::LogCapture log;
        bytes = TestSupport::WriteObjectBytes(*clip);
        const std::vector<std::string> messages = log.Messages();
        // Both curves have negative times, yet the warning naming the clip appears exactly once.
        EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
                      return m.find("Animation Clip swing contains negative time keys.") != std::string::npos;
                  }));
    }
    ClipPtr read = NewClip();
    const TestSupport::ReadResult result = TestSupport::ReadObjectBytes(*read, bytes);
    EXPECT_FALSE(result.outOfBounds);
    EXPECT_EQ(bytes.size(), result.endPosition);
    EXPECT_TRUE(read->GetCompressed());
    ASSERT_EQ(2u, read->GetRotationCurves().size());
    EXPECT_EQ("Arm/Hand", read->GetRotationCurves()[1].path);
    // Reading back shifts times so the earliest is 0: -1 and 1 become 0 and 2.
    EXPECT_EQ((std::vector<float>{0.0f, 2.0f}), Times(read->GetRotationCurves()[1]));

    // A key a hair below zero logs nothing.
    ClipPtr nearZero = NewClip();
    nearZero->SetCompressed(true);
    // -0.000001 stays below the limit for the warning, so nothing is logged.
    nearZero->GetRotationCurves().push_back(RotationCurve({-0.000001f, 1.0f}));
    TestSupport::LogCapture quiet;
    TestSupport::WriteObjectBytes(*nearZero);
    EXPECT_TRUE(quiet.Messages().empty());

    // Plain clips keep their rotation curves exactly.
    clip->SetCompressed(false);
    ClipPtr plain = NewClip();
    TestSupport::ReadObjectBytes(*plain, TestSupport::WriteObjectBytes(*clip));
    // Without compression the negative time -1 is kept as it is.
    EXPECT_EQ((std::vector<float>{-1.0f, 1.0f}), Times(plain->GetRotationCurves()[1]));
}

// Compression is lossy: a clip read and written again unchanged must give the same bytes (a dumped
// bundle rebuilds to identical files), while a curve changed after reading is encoded afresh.
TEST(AnimationClip, ACompressedClipWrittenAgainKeepsItsBytes)
{
    ClipPtr clip = NewClip();
    clip->SetCompressed(true);
    QuaternionCurve curve;
    curve.path = "Arm";
    // Forty keys with varied slopes; every fifth key, i % 5 == 0, gets an out slope different from
    // its in slope.
    for (int i = 0; i < 40; ++i)
    {
        KeyframeTpl<Quaternionf> key(i * 0.29f, NormalizeQuaternion(Quaternionf(0.1f * i, 0.3f, -0.2f * i, 1.0f)));
        key.inSlope = Quaternionf(0.013f * i, -0.7f, 0.2f, 0.05f * (i % 3));
        key.outSlope = i % 5 ? key.inSlope : Quaternionf(0.4f, 0.1f, -0.3f, 0.0f);
        curve.curve.AddKey(key);
    }
    clip->GetRotationCurves().push_back(curve);
    const std::vector<UInt8> first = TestSupport::WriteObjectBytes(*clip);

    ClipPtr read = NewClip();
    TestSupport::ReadObjectBytes(*read, first);
    // Writing what was read must give the first bytes again, and so must a second read-write
    // cycle.
    EXPECT_EQ(first, TestSupport::WriteObjectBytes(*read));

    ClipPtr again = NewClip();
    TestSupport::ReadObjectBytes(*again, TestSupport::WriteObjectBytes(*read));
    EXPECT_EQ(first, TestSupport::WriteObjectBytes(*again));

    KeyframeTpl<Quaternionf> moved = read->GetRotationCurves()[0].curve.GetKey(3);
    moved.value = Quaternionf(0, 0, 0, 1);
    read->GetRotationCurves()[0].curve.MoveKey(3, moved);
    ClipPtr edited = NewClip();
    TestSupport::ReadObjectBytes(*edited, TestSupport::WriteObjectBytes(*read));
    // After key 3 is moved, the curve is encoded again and the new value comes back within 0.01.
    EXPECT_TRUE(CompareApproximately(Quaternionf(0, 0, 0, 1), edited->GetRotationCurves()[0].curve.GetKey(3).value, 0.01f));
}
