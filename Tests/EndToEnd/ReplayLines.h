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
} // namespace E2E::Replay
