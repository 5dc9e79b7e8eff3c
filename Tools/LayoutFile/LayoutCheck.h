#pragma once
// What a layout must hold before anything builds from it, and the rule for names that become file
// names. The game, the content builder and the game server apply the same check, so a layout one of
// them accepts never fails in another.
#include <cstdint>
#include <string>
#include <string_view>

#include "Tools/LayoutFile/LayoutFile.h"

namespace LayoutFile
{
// A layout name that can safely become a file name: 1 to 200 bytes of UTF-8, no path separator
// ('/' or '\'), not "." or "..", no control character (C0, DEL or C1).
bool IsPlainLayoutName(std::string_view name);

struct LayoutLimits
{
    int32_t modelCount = 0;  // part models of the palette: a model number indexes them
    int32_t skinCount = 0;   // skins: the skin index indexes them
};

// Half extents of the table (x and z), the margin a part may stand beyond them, and the
// highest track level.
inline constexpr float kTableHalfWidth = 12.0f;
inline constexpr float kTableHalfLength = 24.0f;
inline constexpr float kTableMargin = 4.0f;
inline constexpr float kTableHeightLimit = 50.0f;
inline constexpr int32_t kHighestTrackLevel = 20;

// Checks a read layout: a plain name; skin index in range; every part name of the form
// kind~model~group with model in range, followed by nothing, a fill variant (0..2), a partner
// position, or a partner position with track kind (0..2), variant (0..1) and level (0..20); the
// variant 0 or 1; every float finite and every position (parts, partners, guide points) on the table
// plus the margin; exactly ten guide points. False with `error` naming the first fault.
bool CheckLayout(const Layout& layout, const LayoutLimits& limits, std::string& error);
}
