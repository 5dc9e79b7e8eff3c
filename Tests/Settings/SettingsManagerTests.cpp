// Build, player and quality settings: defaults, derived values, repairs of stored values, the user's
// quality choice and the stored field order.
#include "SettingsTestSupport.h"

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

namespace
{
// The fixture adds nothing to SettingsTest; it only groups these tests.
class SettingsManagerTest : public SettingsTest
{
};

// Collects the names of the direct children only, in stored order, which the field-order checks
// compare.
std::vector<std::string> ChildNames(const TypeDescription& node)
{
    std::vector<std::string> names;
    for (const TypeDescription& child : node.m_Children)
        names.push_back(child.m_Name);
    return names;
}
}

TEST(VersionStringToNumber, ReadsEveryForm)
{
    struct Case
    {
        const char* text;
        unsigned int expected;
    };
    // As the cases show, the major version takes two hex digits, then minor and patch take one
    // each, and missing parts count as 0. The letter comes next: f, R and no letter give 8, b
    // gives 6, a gives 4, d gives 2 and an unknown letter gives 0. Up to three build digits
    // follow, so "f1234" keeps only 123.
    const Case cases[] = {
        {"", 0},
        {"3.4.2f2", 0x03428002},
        {"1.6.0", 0x01608000},
        {"3.2.0a1", 0x03204001},
        {"12.3.4b12", 0x12346012},
        {"2", 0x02008000},
        {"2.", 0x02008000},
        {"2.1", 0x02108000},
        {"2.1.", 0x02108000},
        {"2.1d3", 0x02102003},
        {"4b7", 0x04006007},
        {"3.5.1x", 0x03510000},
        {"3.0.0R123", 0x03008123},
        {"3.0.0f1234", 0x03008123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(SettingsManagerTest, BuildSettingsDeriveLevelFileNamesAndNames)
{
    BuildSettings* build = static_cast<BuildSettings*>(CreateObjectByClassID(CLASS_BuildSettings));
    // A fresh BuildSettings reports the same number as "1.6.0".
    EXPECT_EQ(build->GetVersionNumber(), 0x01608000);
    build->levels = {"Assets/Scenes/Menu.scene", "Assets/Other/Table.unit.scene"};
    build->SetVersion("3.4.2f2");
    // The file names and the version number are derived only here, not by SetVersion or by
    // assigning levels.
    build->AwakeAfterLoad(kDidLoadFromDisk);

    // The first scene reads from "mainData", and scene i after it reads from "level" plus i-1, so
    // scene 1 reads from "level0".
    EXPECT_EQ(build->levelFileNames, (std::vector<std::string>{"mainData", "level0"}));
    EXPECT_EQ(build->GetLevelName(0), "Menu");
    // The directory and the final ".scene" are dropped, while inner dots stay.
    EXPECT_EQ(build->GetLevelName(1), "Table.unit");
    // The lookup ignores case but needs the whole name, so "Table" alone gives -1.
    EXPECT_EQ(build->GetLevelIndexByName("table.UNIT"), 1);
    EXPECT_EQ(build->GetLevelIndexByName("Table"), -1);
    // Any index outside the level list gives an empty file name or level name.
    EXPECT_EQ(build->GetLevelFileName(2), "");
    EXPECT_EQ(build->GetLevelFileName(-1), "");
    EXPECT_EQ(build->GetLevelName(5), "");
    EXPECT_EQ(build->GetVersionNumber(), 0x03428002);

    // Without a scene list the first scene still comes from the main data file.
    build->levels.clear();
    build->AwakeAfterLoad(kDidLoadFromDisk);
    // With no levels, the list still holds "mainData", so the level count is 1, not 0.
    EXPECT_EQ(build->levelFileNames, std::vector<std::string>{"mainData"});
    EXPECT_EQ(build->GetLevelCount(), 1);
}

TEST_F(SettingsManagerTest, BuildSettingsStreamLevelsSwitchesThenVersion)
{
    BuildSettings* build = static_cast<BuildSettings*>(CreateObjectByClassID(CLASS_BuildSettings));
    build->levels = {"A"};
    build->hasRenderTexture = false;
    build->hasShadows = true;
    build->enableDynamicBatching = false;
    build->isDebugBuild = true;
    build->SetVersion("2.1");
    // The list starts with its count of one, followed by the string.
    std::vector<UInt8> expected = LittleEndianWords({1});
    AppendAlignedString(expected, "A");
    // Four single bytes follow, in the order hasRenderTexture, hasShadows, enableDynamicBatching,
    // isDebugBuild, and the version string comes after them.
    for (UInt8 b : {0, 1, 0, 1})
        expected.push_back(b);
    AppendAlignedString(expected, "2.1");
    EXPECT_EQ(WriteObjectBytes(*build), expected);
}

TEST_F(SettingsManagerTest, PlayerSettingsRoundTripAndRepairRenderingPath)
{
    PlayerSettings* written = static_cast<PlayerSettings*>(CreateObjectByClassID(CLASS_PlayerSettings));
    written->productName = "Quiz";
    // The value 7 survives the round trip unchanged; only CheckConsistency turns it into 2.
    written->m_RenderingPath = 7;
    written->use32BitDisplayBuffer = true;
    written->allowedAutorotateToLandscapeLeft = false;
    written->overrideIPodMusic = true;
    written->m_SupportedAspectRatios.aspect16by9 = false;
    std::vector<UInt8> bytes = WriteObjectBytes(*written);

    PlayerSettings* read = static_cast<PlayerSettings*>(CreateObjectByClassID(CLASS_PlayerSettings));
    ASSERT_FALSE(ReadObjectBytes(*read, bytes).outOfBounds);
    EXPECT_EQ(read->productName, "Quiz");
    EXPECT_TRUE(read->GetUse32BitDisplayBuffer());
    EXPECT_TRUE(read->GetOverrideIPodMusic());
    EXPECT_FALSE(read->m_SupportedAspectRatios.aspect16by9);
    // Only 16:9 was turned off, so "others" keeps its default of true.
    EXPECT_TRUE(read->m_SupportedAspectRatios.others);
    EXPECT_EQ(read->GetRenderingPath(), 7);
    read->CheckConsistency();
    EXPECT_EQ(read->GetRenderingPath(), 2);

    // Portrait was not touched and stays allowed.
    EXPECT_TRUE(read->GetAutorotationAllowed(PlayerSettings::kPortrait));
    EXPECT_FALSE(read->GetAutorotationAllowed(PlayerSettings::kLandscapeLeft));
    LogCapture log;
    // Orientations outside the enum log an error and count as not allowed.
    EXPECT_FALSE(read->GetAutorotationAllowed(4));
    EXPECT_FALSE(read->GetAutorotationAllowed(-1));
    EXPECT_EQ(log.Count("orientation out of range"), 2);
}

TEST_F(SettingsManagerTest, PlayerSettingsStoreRenderingPathBeforeTheDialogSwitch)
{
    PlayerSettings* settings = static_cast<PlayerSettings*>(CreateObjectByClassID(CLASS_PlayerSettings));
    TypeDescription tree;
    GenerateTypeDescription(*settings, tree, 0);
    const std::vector<std::string> names = ChildNames(tree);
    // Gives the position of a child name; a name that is missing gives names.size().
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("m_RenderingPath"), at("displayResolutionDialog"));
    EXPECT_LT(at("AndroidProfiler"), at("companyName"));
    EXPECT_EQ(names.back(), "m_SupportedAspectRatios");
    const TypeDescription* ratios = FindChildByPath(tree, "m_SupportedAspectRatios");
    ASSERT_NE(ratios, nullptr);
    EXPECT_EQ(ratios->m_Type, "AspectRatios");
    // The stored child names differ from the C++ field names, for example "4:3" and "Others".
    EXPECT_EQ(ChildNames(*ratios), (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
}

TEST_F(SettingsManagerTest, QualityDefaultsAndRepairs)
{
    QualitySettings* quality = static_cast<QualitySettings*>(CreateObjectByClassID(CLASS_QualitySettings));
    EXPECT_EQ(quality->GetCurrentIndex(), QualitySettings::kGood);
    EXPECT_EQ(quality->GetLevel(QualitySettings::kFantastic).shadowDistance, 150.0f);
    EXPECT_EQ(quality->GetLevel(QualitySettings::kFastest).textureQuality, 1);
    EXPECT_TRUE(quality->GetLevel(QualitySettings::kGood).softVegetation);
    EXPECT_FALSE(quality->GetLevel(QualitySettings::kGood).softParticles);

    struct Case
    {
        int QualitySetting::*field;
        int stored;
        int repaired;
    };
    // The cases run in order on the same level. shadowCascades goes to 1, 2 or 4 (3 becomes 2, 0
    // becomes 1, 9 becomes 4). antiAliasing rounds down to 0, 2, 4 or 8 (6 becomes 4, 100 becomes
    // 8). The other fields are clamped into their range.
    const Case cases[] = {
        {&QualitySetting::shadowCascades, 3, 2},  {&QualitySetting::shadowCascades, 0, 1},
        {&QualitySetting::shadowCascades, 9, 4},  {&QualitySetting::blendWeights, 3, 2},
        {&QualitySetting::blendWeights, -2, 1},   {&QualitySetting::antiAliasing, 1, 0},
        {&QualitySetting::antiAliasing, 3, 2},    {&QualitySetting::antiAliasing, 6, 4},
        {&QualitySetting::antiAliasing, 100, 8},  {&QualitySetting::pixelLightCount, -5, 0},
        {&QualitySetting::shadows, 3, 2},         {&QualitySetting::shadowResolution, -1, 0},
        {&QualitySetting::textureQuality, 4, 3},  {&QualitySetting::anisotropicTextures, 9, 3},
        {&QualitySetting::vSyncCount, 5, 2},      {&QualitySetting::shadowProjection, 2, 1},
    };
    for (const Case& c : cases)
    {
        // The member pointer picks which field of the Beautiful level is stored and then checked.
        quality->GetLevelMutable(QualitySettings::kBeautiful).*c.field = c.stored;
        quality->CheckConsistency();
        EXPECT_EQ(quality->GetLevel(QualitySettings::kBeautiful).*c.field, c.repaired) << "stored " << c.stored;
    }
    // A negative shadow distance is clamped to 0.
    quality->GetLevelMutable(QualitySettings::kFast).shadowDistance = -3.0f;
    quality->CheckConsistency();
    EXPECT_EQ(quality->GetLevel(QualitySettings::kFast).shadowDistance, 0.0f);

    // Scripts may set any count; only the next check repairs it.
    quality->SetPixelLightCount(-5);
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, -5);
    quality->CheckConsistency();
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, 0);
}

TEST_F(SettingsManagerTest, StoredQualityLevelGivesWayToTheUsersChoiceClamped)
{
    // Stored at the quality slot's path ID, so the object is read back from the file below.
    QualitySettings* stored = static_cast<QualitySettings*>(Place(CLASS_QualitySettings, kQualitySettings + 1));
    stored->m_DefaultMobileQuality = 2;
    WriteFile();

    struct Case
    {
        const char* description;
        void (*setPreference)();
        int expected;
    };
    // Only an integer preference counts, clamped to levels 0 to 5. A preference stored as a float
    // or a string is ignored, which leaves the stored mobile default of 2.
    const Case cases[] = {
        {"no preference", [] {}, 2},
        {"in range", [] { PlayerPrefs::SetInt("QuarnGraphicsQuality", 4); }, 4},
        {"above the last level", [] { PlayerPrefs::SetInt("QuarnGraphicsQuality", 9); }, 5},
        {"negative", [] { PlayerPrefs::SetInt("QuarnGraphicsQuality", -1); }, 0},
        {"not an integer", [] { PlayerPrefs::SetFloat("QuarnGraphicsQuality", 4.0f); }, 2},
        {"a text", [] { PlayerPrefs::SetString("QuarnGraphicsQuality", "5"); }, 2},
    };
    for (const Case& c : cases)
    {
        // Restart comes first and the preference is set before the lookup, because dereferencing
        // is what loads the object and reads the preference.
        Restart();
        m_Preferences->RemoveAll();
        c.setPreference();
        Object* loaded = DereferenceInstanceID(m_Manager->InstanceIDFromPathAndPathID("mainData", kQualitySettings + 1));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(static_cast<QualitySettings*>(loaded)->GetCurrentIndex(), c.expected) << c.description;
    }
}

TEST_F(SettingsManagerTest, CurrentLevelIsAppliedToTheTextureSystem)
{
    // These are static so the local override class can write them.
    static int anisotropic = -1, textureQuality = -1;
    static bool reload = false;
    struct : RenderingInterface
    {
        void SetAnisotropicMode(int mode) override { anisotropic = mode; }
        void SetTextureQuality(int q, bool r) override
        {
            textureQuality = q;
            reload = r;
        }
    } rendering;
    SetRendering(&rendering, "test");
    // The preference picks kFastest when the object is awakened below.
    PlayerPrefs::SetInt("QuarnGraphicsQuality", QualitySettings::kFastest);
    QualitySettings* quality = static_cast<QualitySettings*>(CreateObjectByClassID(CLASS_QualitySettings));
    quality->GetLevelMutable(QualitySettings::kFastest).anisotropicTextures = 2;
    quality->AwakeAfterLoad(kDidLoadFromDisk);
    SetRendering(nullptr);
    EXPECT_EQ(anisotropic, 2);
    // The Fastest level's default texture quality is 1, and the awakening asks for the textures to
    // be reloaded.
    EXPECT_EQ(textureQuality, 1);
    EXPECT_TRUE(reload);
}

TEST_F(SettingsManagerTest, QualityLevelStreamsVSyncBetweenTwoAlignments)
{
    QualitySetting level;
    level.pixelLightCount = 1;
    level.shadows = 2;
    level.shadowResolution = 3;
    level.shadowProjection = 0;
    level.shadowCascades = 4;
    level.shadowDistance = 1.0f;
    level.blendWeights = 2;
    level.textureQuality = 1;
    level.anisotropicTextures = 2;
    level.antiAliasing = 4;
    level.vSyncCount = 2;
    level.softParticles = true;
    level.softVegetation = false;

    QualitySettings* quality = static_cast<QualitySettings*>(CreateObjectByClassID(CLASS_QualitySettings));
    for (int i = 0; i < QualitySettings::kLevelCount; ++i)
        quality->GetLevelMutable(i) = level;
    quality->m_DefaultStandaloneQuality = 5;
    quality->m_DefaultWebPlayerQuality = 4;
    quality->m_DefaultMobileQuality = 1;

    // The header holds the three platform defaults, then the current index, which is still the
    // default kGood.
    std::vector<UInt8> expected = LittleEndianWords({5, 4, 1, QualitySettings::kGood});
    // 0x3F800000 is the IEEE 754 bit pattern of 1.0f, the shadowDistance set above.
    std::vector<UInt8> one = LittleEndianWords({1, 2, 3, 0, 4, 0x3F800000, 2, 1, 2, 4});
    for (UInt8 b : {1, 0, 0, 0})   // two switches, then the alignment
        one.push_back(b);
    // vSyncCount is written as the last word of each level, after the padding.
    const std::vector<UInt8> vsync = LittleEndianWords({2});
    one.insert(one.end(), vsync.begin(), vsync.end());
    for (int i = 0; i < QualitySettings::kLevelCount; ++i)
        expected.insert(expected.end(), one.begin(), one.end());
    std::vector<UInt8> bytes = WriteObjectBytes(*quality);
    EXPECT_EQ(bytes, expected);

    // Read back, the stored current level is replaced by this player's default.
    QualitySettings* read = static_cast<QualitySettings*>(CreateObjectByClassID(CLASS_QualitySettings));
    ASSERT_FALSE(ReadObjectBytes(*read, bytes).outOfBounds);
    // The stored current index, kGood, is not used; the mobile default of 1 becomes current.
    EXPECT_EQ(read->GetCurrentIndex(), 1);
    EXPECT_EQ(read->GetLevel(QualitySettings::kFantastic).vSyncCount, 2);
    EXPECT_TRUE(read->GetLevel(QualitySettings::kFantastic).softParticles);

    TypeDescription tree;
    GenerateTypeDescription(*quality, tree, 0);
    const TypeDescription* good = FindChildByPath(tree, "Good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->m_Type, "QualitySetting");
    EXPECT_EQ(good->m_Version, 2);
    // The type tree is version 3, and each level inside it is version 2.
    EXPECT_EQ(tree.m_Version, 3);
    EXPECT_EQ(ChildNames(*good).back(), "vSyncCount");
    // softVegetation has both bits of the 0x801 mask set, while m_EditorQuality has only 0x800.
    EXPECT_EQ(FindChildByPath(tree, "Good.softVegetation")->m_MetaFlag & 0x801, 0x801u);
    EXPECT_EQ(FindChildByPath(tree, "m_EditorQuality")->m_MetaFlag & 0x801, 0x800u);
}
