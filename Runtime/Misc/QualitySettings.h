#pragma once
// Six named quality levels, the default level per kind of player, and the level in force. The user's
// stored choice ("QuarnGraphicsQuality") overrides the stored default when the settings load.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct QualitySetting
{
    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    int blendWeights = 1;
    int textureQuality = 0;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;

    // Repairs values a file may hold outside what the renderer accepts.
    void Sanitize();
};

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(pixelLightCount, "pixelLightCount", 0x800);
    transfer.Transfer(shadows, "shadows", 0x800);
    transfer.Transfer(shadowResolution, "shadowResolution", 0x800);
    transfer.Transfer(shadowProjection, "shadowProjection", 0x800);
    transfer.Transfer(shadowCascades, "shadowCascades", 0x800);
    transfer.Transfer(shadowDistance, "shadowDistance", 0x800);
    transfer.Transfer(blendWeights, "blendWeights", 0x800);
    transfer.Transfer(textureQuality, "textureQuality", 0x800);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", 0x800);
    transfer.Transfer(antiAliasing, "antiAliasing", 0x800);
    transfer.Transfer(softParticles, "softParticles", 0x800);
    transfer.Transfer(softVegetation, "softVegetation", 0x801);
    transfer.Align();
    // Stored after the two switches although declared before them: stored files keep this order.
    transfer.Transfer(vSyncCount, "vSyncCount", 0x800);
    transfer.Align();
}

class QualitySettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(QualitySettings)
public:
    enum
    {
        kFastest = 0,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kLevelCount,
    };

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~QualitySettings() override;

    // Default levels, level "Good" current.
    void Reset() override;
    void CheckConsistency() override;
    // Takes the user's stored level (clamped), then applies the texture settings.
    void AwakeAfterLoad(int awakeMode) override;

    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_Levels[m_CurrentQuality]; }
    const QualitySetting& GetLevel(int index) const { return m_Levels[index]; }
    QualitySetting& GetLevelMutable(int index) { return m_Levels[index]; }
    static const char* GetLevelName(int index);

    // Written as given; the next consistency check repairs it.
    void SetPixelLightCount(int count) { m_Levels[m_CurrentQuality].pixelLightCount = count; }
    // Pushes the current level's texture settings to the texture system.
    void ApplySettings();

    int m_DefaultStandaloneQuality = kGood;
    int m_DefaultWebPlayerQuality = kGood;
    int m_DefaultMobileQuality = kSimple;

private:
    // Always 0-5 once the object is awake. The level stored in the file ("m_EditorQuality") is kept
    // apart: a read replaces the level in force, and writing the object back must not lose the stored one.
    int m_CurrentQuality = kGood;
    int m_EditorQuality = kGood;
    QualitySetting m_Levels[kLevelCount];
};

// ApplySettings hands the texture settings to the rendering connection (SetAnisotropicMode, then
// SetTextureQuality with reloading).

// Null before the global managers are loaded.
QualitySettings* GetQualitySettingsPtr();
QualitySettings& GetQualitySettings();
