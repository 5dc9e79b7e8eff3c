/*
 * Manages six quality levels. Reset copies each row of a defaults table into a level, and
 * CheckConsistency sanitizes every level and clamps the current index. Transfer stores the
 * per-player default levels, the editor level and each level by name, and on a read it sets the
 * current level from the mobile default. AwakeAfterLoad then lets a stored player preference
 * replace that level and calls ApplySettings, which passes the current level's texture settings to
 * the rendering connection.
 */
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(QualitySettings)

namespace
{

// These are also the labels each level is stored under in Transfer, so renaming one changes the
// stored layout.
const char* const kLevelNames[QualitySettings::kLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Rows: one field across the six levels.
struct LevelDefaults
{
    int pixelLightCount, shadows, shadowResolution, shadowProjection, shadowCascades;
    float shadowDistance;
    int blendWeights, textureQuality, anisotropicTextures, antiAliasing, vSyncCount;
    bool softParticles, softVegetation;
};
// One row per level in kLevelNames order, with the columns in LevelDefaults field order; Reset
// copies them field by field.
const LevelDefaults kDefaults[QualitySettings::kLevelCount] = {
    {0, 0, 0, 1, 1, 15.0f, 1, 1, 0, 0, 0, false, false},
    {0, 0, 0, 1, 1, 20.0f, 2, 0, 0, 0, 0, false, false},
    {1, 1, 0, 1, 1, 20.0f, 2, 0, 1, 0, 0, false, false},
    {2, 2, 1, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true},
    {3, 2, 2, 1, 2, 70.0f, 4, 0, 2, 2, 1, true, true},
    {4, 2, 2, 1, 4, 150.0f, 4, 0, 2, 2, 1, true, true},
};

// Only 1, 2 and 4 are supported: 3 falls back to 2.
int ClampToOneTwoFour(int value)
{
    // For example, 0 or -2 gives 1, 3 gives 2 and 7 gives 4, while 1, 2 and 4 pass through.
    if (value <= 0)
        return 1;
    if (value > 4)
        return 4;
    return value == 3 ? 2 : value;
}
}

void QualitySetting::Sanitize()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampToOneTwoFour(shadowCascades);
    // Rounds down to one of 0, 2, 4 or 8: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16 becomes 8.
    if (antiAliasing <= 1)
        antiAliasing = 0;
    else if (antiAliasing < 4)
        antiAliasing = 2;
    else if (antiAliasing < 8)
        antiAliasing = 4;
    else
        antiAliasing = 8;
    // Written so that a NaN distance becomes 0 as well.
    if (!(shadowDistance >= 0.0f))
        shadowDistance = 0.0f;
    blendWeights = ClampToOneTwoFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 3);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
}

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    Reset();
}

QualitySettings::~QualitySettings()
{
}

const char* QualitySettings::GetLevelName(int index)
{
    return index >= 0 && index < kLevelCount ? kLevelNames[index] : "";
}

void QualitySettings::Reset()
{
    Super::Reset();
    for (int i = 0; i < kLevelCount; ++i)
    {
        const LevelDefaults& d = kDefaults[i];
        QualitySetting& l = m_Levels[i];
        l.pixelLightCount = d.pixelLightCount;
        l.shadows = d.shadows;
        l.shadowResolution = d.shadowResolution;
        l.shadowProjection = d.shadowProjection;
        l.shadowCascades = d.shadowCascades;
        l.shadowDistance = d.shadowDistance;
        l.blendWeights = d.blendWeights;
        l.textureQuality = d.textureQuality;
        l.anisotropicTextures = d.anisotropicTextures;
        l.antiAliasing = d.antiAliasing;
        l.vSyncCount = d.vSyncCount;
        l.softParticles = d.softParticles;
        l.softVegetation = d.softVegetation;
    }
    // On a read, Transfer later replaces m_CurrentQuality with the mobile default.
    m_CurrentQuality = kGood;
    m_EditorQuality = kGood;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    for (QualitySetting& level : m_Levels)
        level.Sanitize();
    // Keeps GetCurrent's array index valid: 9 becomes 5 and -1 becomes 0.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, kLevelCount - 1);
}

void QualitySettings::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The current level indexes the level table: it is clamped whatever the preference holds.
    const int preferred = PlayerPrefs::GetInt("QuarnGraphicsQuality", m_CurrentQuality);
    m_CurrentQuality = std::clamp(preferred, 0, kLevelCount - 1);
    ApplySettings();
}

void QualitySettings::ApplySettings()
{
    const QualitySetting& current = GetCurrent();
    // Only the anisotropic and texture-quality values are pushed here; this method does not apply
    // the level's other fields.
    GetRendering().SetAnisotropicMode(current.anisotropicTextures);
    GetRendering().SetTextureQuality(current.textureQuality, true);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality", 0x800);
    transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality", 0x800);
    transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality", 0x800);
    transfer.Transfer(m_EditorQuality, "m_EditorQuality", 0x800);
    // Each level is a nested field named from kLevelNames, stored in level order.
    for (int i = 0; i < kLevelCount; ++i)
        transfer.Transfer(m_Levels[i], kLevelNames[i], 0x800);
    // This player starts at its own default level; the stored current level belongs to the editor.
    if (transfer.IsReading())
        m_CurrentQuality = std::clamp(m_DefaultMobileQuality, 0, kLevelCount - 1);
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

QualitySettings* GetQualitySettingsPtr()
{
    return GetManagerFromTableAs<QualitySettings>(kQualitySettings);
}

QualitySettings& GetQualitySettings()
{
    // There is no null check, so this is valid only once the global managers are loaded.
    return *GetQualitySettingsPtr();
}
