/*
 * Declares the player settings manager with its stored fields, their defaults and its accessors,
 * plus AspectRatios, a set of five allow flags stored as one nested field. Most settings are
 * public fields that are read and written directly. The getters are thin reads, and
 * runInBackground alone has a setter. The stored fields travel through Transfer in the .cpp, while
 * the two run-time strings are left out of it.
 */
#pragma once
// The project's identity and player-wide switches: screen orientation and rotation, display buffer
// depth, rendering path, background running. Its existence also opens the console (see the constructor).
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct AspectRatios
{
    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
    bool others = true;
    bool aspect4by3 = true;
    bool aspect5by4 = true;
    bool aspect16by10 = true;
    bool aspect16by9 = true;
};

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    // Stored in this order, with Others last although it is declared first; stored files depend on
    // this order.
    transfer.Transfer(aspect4by3, "4:3");
    transfer.Transfer(aspect5by4, "5:4");
    transfer.Transfer(aspect16by10, "16:10");
    transfer.Transfer(aspect16by9, "16:9");
    transfer.Transfer(others, "Others");
}

class PlayerSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(PlayerSettings)
public:
    // Values 0 to 3 are the indexes GetAutorotationAllowed accepts; kAutoRotation has no allow
    // switch of its own and is rejected there.
    enum Orientation
    {
        kPortrait = 0,
        kPortraitUpsideDown = 1,
        kLandscapeRight = 2,
        kLandscapeLeft = 3,
        kAutoRotation = 4,
    };

    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void CheckConsistency() override;

    // Index 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool GetAutorotationAllowed(int index) const;

    bool GetUseOSAutorotation() const { return useOSAutorotation; }
    bool GetUse32BitDisplayBuffer() const { return use32BitDisplayBuffer; }
    int GetTargetResolution() const { return targetResolution; }
    int GetDefaultScreenOrientation() const { return defaultScreenOrientation; }
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetOverrideIPodMusic() const { return overrideIPodMusic; }
    const std::string& GetAbsoluteURL() const { return absoluteURL; }
    const std::string& GetSrcValue() const { return srcValue; }
    bool GetRunInBackground() const { return runInBackground; }
    void SetRunInBackground(bool run) { runInBackground = run; }

    std::string companyName;
    std::string productName;
    bool AndroidProfiler = false;
    int defaultScreenOrientation = kPortrait;
    int targetDevice = 2;
    int targetPlatform = 1;
    int targetResolution = 0;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 600;
    int defaultScreenHeightWeb = 450;
    int displayResolutionDialog = 1;
    // Declared here but stored last, after all the bools.
    AspectRatios m_SupportedAspectRatios;
    // Starts at 1; CheckConsistency keeps it within 0 to 2.
    int m_RenderingPath = 1;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = false;
    bool defaultIsFullScreen = false;
    bool useAlphaInDashboard = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool usePlayerLog = true;
    bool xboxSkinOnGPU = true;
    // Run-time texts, never stored.
    std::string absoluteURL;
    std::string srcValue;
};

// Null before the global managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
// Dereferences GetPlayerSettingsPtr without a check, so the managers must already be loaded.
PlayerSettings& GetPlayerSettings();
