#pragma once
// What both banner managers take from the player: the ad kit set up from the player's settings, the
// device's interface idiom and the status bar's orientation.
#include <cstddef>
#include <cstdint>

struct AdImage;

// Configures the ad kit once: the ad source setting (default: the data folder's "Ads" folder), the
// picture decoder and the main screen's size.
void PrepareAdService();
// PNG bytes to an RGBA picture through the engine's PNG reader.
bool DecodeAdPicture(const uint8_t* data, size_t size, AdImage& out);
// 1 on a tablet, 0 on a phone.
int GetUserInterfaceIdiom();
// The interface orientation the application's status bar shows (1-4).
int GetStatusBarOrientation();
