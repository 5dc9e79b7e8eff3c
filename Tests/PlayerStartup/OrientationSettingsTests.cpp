// The screen manager's orientation settings as start-up derives them from the player settings.
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/PlayerStartup.h"

TEST(PlayerStartupOrientation, AutorotationFlagsMapToTheScreenManagersBits)
{
    struct Case
    {
        bool allowed[4];   // portrait, upside down, landscape right, landscape left
        int mask;
    };
    const Case cases[] = {
        {{true, true, true, true}, 15},
        {{false, false, true, true}, 12},
        {{false, false, true, false}, 8},   // landscape right is bit 8, not bit 4
        {{false, false, false, true}, 4},
        {{true, false, false, false}, 1},
        {{false, true, false, false}, 2},
        {{false, false, false, false}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllowedOrientationMaskFromSettings(c.allowed), c.mask)
            << c.allowed[0] << c.allowed[1] << c.allowed[2] << c.allowed[3];
}

TEST(PlayerStartupOrientation, DefaultOrientationMapsToTheTargetOrientation)
{
    const int expected[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5}, {5, 0}, {-1, 0}, {100, 0}};
    for (const auto& pair : expected)
        EXPECT_EQ(TargetOrientationFromSettings(pair[0]), pair[1]) << pair[0];
}
