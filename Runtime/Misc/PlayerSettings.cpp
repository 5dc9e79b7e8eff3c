/*
 * Implements the player settings manager. The constructor turns console output on, and
 * CheckConsistency keeps the rendering path in range. GetAutorotationAllowed maps an orientation
 * index to its allow switch, and Transfer reads and writes the fields in a fixed stored order. The
 * free functions fetch the one instance from the global manager table.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(PlayerSettings)

PlayerSettings::PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // The console stays closed until the settings exist: they are the first thing the player loads,
    // so from here on log lines are meant to be seen.
    SetConsoleOutputAvailable(true);
}

PlayerSettings::~PlayerSettings()
{
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Any stored value outside 0 to 2 is pulled to the nearest end: 5 becomes 2 and -1 becomes 0.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
}

bool PlayerSettings::GetAutorotationAllowed(int index) const
{
    // Only the four fixed orientations have a switch; kAutoRotation (4) or any other index logs an
    // error and answers false.
    switch (index)
    {
    case kPortrait: return allowedAutorotateToPortrait;
    case kPortraitUpsideDown: return allowedAutorotateToPortraitUpsideDown;
    case kLandscapeRight: return allowedAutorotateToLandscapeRight;
    case kLandscapeLeft: return allowedAutorotateToLandscapeLeft;
    default:
        LogMessage("orientation out of range", 0, "Runtime/Misc/ProjectSettings", 155, kLogModeError);
        return false;
    }
}

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(AndroidProfiler);
    // The Align calls after runs of bools are part of the stored layout: adding, moving or
    // dropping one shifts every later field.
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(targetPlatform);
    TRANSFER(targetResolution);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    // Stored before the dialog switch although declared after it: stored files keep this order.
    TRANSFER(m_RenderingPath);
    TRANSFER(displayResolutionDialog);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    transfer.Align();
    TRANSFER(defaultIsFullScreen);
    TRANSFER(useAlphaInDashboard);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    // Stored under this spelled-out label rather than the field's identifier, so changing the text
    // changes the stored name.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    TRANSFER(usePlayerLog);
    TRANSFER(xboxSkinOnGPU);
    transfer.Align();
    TRANSFER(m_SupportedAspectRatios);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings* GetPlayerSettingsPtr()
{
    return GetManagerFromTableAs<PlayerSettings>(kPlayerSettings);
}

PlayerSettings& GetPlayerSettings()
{
    // There is no null check, so this may be called only once the global managers are loaded.
    return *GetPlayerSettingsPtr();
}
