// Animation clips made by the builder's generator, dumped and built again, read back through the
// engine's own loader.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/BundleDump.h"

namespace
{
AnimationClip* LoadClip(const std::string& file, SInt32 pathID)
{
    return dynamic_cast<AnimationClip*>(
        PPtr<Object>::FromInstanceID(GetPersistentManager().InstanceIDFromPathAndPathID(file, pathID)).Dereference());
}

Json ClipObject(SInt32 pathID, const char* name, bool compressed)
{
    // A wobbling turn of many uneven keys ending on a quarter turn about y, a position and a float
    // field: compression touches the rotations only, and these keys would move if the decoded clip
    // were encoded again.
    Json turn = Json::array();
    for (int i = 0; i < 40; ++i)
    {
        const Quaternionf q = NormalizeQuaternion(Quaternionf(0.1f * (float)i, 0.3f, -0.2f * (float)i, 1.0f));
        turn.push_back(Json::array({(float)i * 0.029f, q.x, q.y, q.z, q.w}));
    }
    turn.push_back(Json::array({1.2, 0, 0.7071068, 0, 0.7071068}));
    return Json{{"class", "AnimationClip"},
                {"pathID", pathID},
                {"generator", "animation-clip"},
                {"params",
                 {{"compressed", compressed},
                  {"wrapMode", 2},
                  {"rotations",
                   Json::array({Json{{"path", "Arm"}, {"keys", turn}}})},
                  {"positions",
                   Json::array({Json{{"path", ""}, {"keys", Json::array({Json::array({0, 0, 0, 0}), Json::array({1, 2, 0, 0})})}}})},
                  {"floats",
                   Json::array({Json{{"path", ""},
                                     {"classID", 111},
                                     {"attribute", "m_UserAABB.m_Center.x"},
                                     {"keys", Json::array({Json::array({0, 1}), Json::array({1, 3})})}}})}}},
                {"fields", {{"m_Name", name}}}};
}
} // namespace

// Compression is lossy, so encoding a decoded clip again could move its keys: a compressed clip
// must still come back byte for byte from its dump, as a plain one does, and still turn the arm.
TEST_F(BundleTest, AnimationClipsSurviveDumpAndRebuildByteForByte)
{
    const Json source{{"file", "sharedassets0.assets"},
                      {"objects", Json::array({ClipObject(1, "Packed", true), ClipObject(2, "Plain", false)})}};
    BundleTools::BuildReport report = Build({{"clips.json", source}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    std::vector<std::string> errors;
    ASSERT_TRUE(BundleTools::DumpFolder(Scratch("Data"), Scratch("Dump"), errors)) << errors.size();
    std::vector<BundleTools::BundleSource> dumped;
    ASSERT_TRUE(BundleTools::CollectSources(Scratch("Dump"), dumped, errors));
    std::vector<std::pair<std::string, Json>> again;
    for (const BundleTools::BundleSource& text : dumped)
        again.emplace_back(text.name, Json::parse(text.text));
    report = Build(again, "Rebuilt");
    ASSERT_TRUE(report.succeeded) << report.Errors();
    std::map<std::string, std::vector<unsigned char>> first = ReadFolder(Scratch("Data"));
    std::map<std::string, std::vector<unsigned char>> second = ReadFolder(Scratch("Rebuilt"));
    ASSERT_TRUE(second.count("sharedassets0.assets"));
    EXPECT_TRUE(first["sharedassets0.assets"] == second["sharedassets0.assets"]) << "differs after dump and rebuild";

    for (auto [pathID, name, compressed] : {std::tuple{1, "Packed", true}, {2, "Plain", false}})
    {
        SCOPED_TRACE(name);
        AnimationClip* clip = LoadClip("sharedassets0.assets", pathID);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(compressed, clip->GetCompressed());
        ASSERT_EQ(1u, clip->GetRotationCurves().size());
        const AnimationCurveQuat& turn = clip->GetRotationCurves()[0].curve;
        ASSERT_EQ(41, turn.GetKeyCount());
        const Quaternionf end = turn.EvaluateClamp(1.2f);
        EXPECT_NEAR(0.7071068f, end.y, 0.002f);
        EXPECT_NEAR(0.7071068f, end.w, 0.002f);
        ASSERT_EQ(1u, clip->GetFloatCurves().size());
        EXPECT_EQ(3.0f, clip->GetFloatCurves()[0].curve.EvaluateClamp(1.0f));
    }
}
