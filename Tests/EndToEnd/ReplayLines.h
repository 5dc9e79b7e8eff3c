#pragma once
// Lines of a player's replay file ("<seconds> <event>"), for the runs that script touches, keys and
// screenshots. A point is "<x> <y>" in pixels from the top left.
#include <sstream>
#include <string>

namespace E2E::Replay
{
// A finger down at the point and lifted there 0.1 s later.
inline std::string Tap(double at, const std::string& where, int finger = 1)
{
    std::ostringstream line;
    line << at << " touch began " << finger << " " << where << "\n"
         << at + 0.1 << " touch ended " << finger << " " << where << "\n";
    return line.str();
}

// A key pressed and let go 0.1 s later.
inline std::string KeyPress(double at, const std::string& key)
{
    std::ostringstream line;
    line << at << " key down " << key << "\n" << at + 0.1 << " key up " << key << "\n";
    return line.str();
}

inline std::string Shot(double at, const std::string& path)
{
    std::ostringstream line;
    line << at << " screenshot " << path << "\n";
    return line.str();
}

// Where the shipped game's bar and touch zones are in a drawable of the given size. The game lays
// them out in pixels from the edges, unscaled: the bar's play button 240 left of the middle at the
// top; the zones 240 wide, from 60 to 300 above the bottom, the plunger's in the middle and the
// flippers' in the corners. From 720 pixels wide on, the zones lie side by side without overlapping
// and the whole bar is on the screen; runs that compare no picture at 1024 x 768 play at that width,
// for the software driver's work grows with the pixels.
struct GamePoints
{
    int width, height;

    std::string Point(int x, int y) const { return std::to_string(x) + " " + std::to_string(y); }
    std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
    std::string PlayButton() const { return Point(width / 2 - 240, 30); }
    std::string Plunger() const { return Point(width / 2, height - 181); }
    std::string LeftFlipper() const { return Point(120, height - 181); }
    std::string RightFlipper() const { return Point(width - 120, height - 181); }
    // The menu's arrows and the table preview between them lie about the middle of the drawable.
    std::string MenuLeftArrow() const { return Point(width / 2 - 315, height / 2 + 40); }
    std::string MenuRightArrow() const { return Point(width / 2 - 45, height / 2 + 40); }
    std::string MenuPreview() const { return Point(width / 2 - 180, height / 2 + 40); }
};
// The smallest drawable all of the game's play controls fit into as they do at 1024 x 768.
inline constexpr GamePoints kSmallGame{720, 400};
// Smaller still for runs that start the table from the bar and play it by the zones alone: the
// zones overlap from 480 pixels wide down, but the plunger's, left flipper's and right flipper's
// points above each lie in their own zone only, 181 pixels from the bottom is inside the zones'
// band, and the bar's play button and the menu's table preview are on the screen. The menu's arrows
// are not (walk them by keys).
// It has half the pixels of the small drawable, which the software driver draws in about three
// quarters of the CPU time.
inline constexpr GamePoints kPlayGame{512, 256};
} // namespace E2E::Replay
