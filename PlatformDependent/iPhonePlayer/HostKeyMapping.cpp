/*
 * Translates host key names into the input manager's key codes and into the characters they type.
 * A code lookup tries a fixed rename table first, then the "Keypad" digit form, and otherwise
 * lower-cases the name for KeyNameToKeyCode. The text side handles only Space and single printable
 * characters.
 */
#include "PlatformDependent/iPhonePlayer/HostKeyMapping.h"

#include <cctype>
#include <map>

#include "Runtime/Input/KeyCodes.h"

namespace
{
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = char(std::tolower((unsigned char)c));
    return out;
}

// Keys whose engine name is not simply the host name in lower case.
const std::map<std::string, std::string>& Renames()
{
    static const std::map<std::string, std::string> renames = {
        {"Left GUI", "left cmd"},      {"Right GUI", "right cmd"},   {"PageUp", "page up"},
        {"PageDown", "page down"},     {"CapsLock", "caps lock"},    {"Numlock", "numlock"},
        {"ScrollLock", "scroll lock"}, {"PrintScreen", "print screen"}, {"SysReq", "sys req"},
        {"Keypad .", "[.]"},           {"Keypad /", "[/]"},          {"Keypad *", "[*]"},
        {"Keypad -", "[-]"},           {"Keypad +", "[+]"},          {"Keypad Enter", "enter"},
        {"Keypad =", "equals"},        {"Enter", "return"},          {"AltGr", "alt gr"},
        {"Application", "menu"},
    };
    return renames;
}
}

int HostKeyNameToKeyCode(const std::string& hostName)
{
    auto it = Renames().find(hostName);
    if (it != Renames().end())
        return KeyNameToKeyCode(it->second);
    // Only the eight-character form "Keypad " plus one digit matches, so "Keypad 4" is asked for
    // as "[4]"; "Keypad Enter" and the other keypad keys were already caught by the rename table.
    if (hostName.size() == 8 && hostName.compare(0, 7, "Keypad ") == 0 && std::isdigit((unsigned char)hostName[7]))
        return KeyNameToKeyCode(std::string("[") + hostName[7] + "]");
    // Everything else falls through lower-cased, so "Left Shift" is looked up as "left shift".
    return KeyNameToKeyCode(Lower(hostName));
}

std::string HostKeyNameToText(const std::string& hostName, bool shift)
{
    if (hostName == "Space")
        return " ";
    // Longer names other than Space, such as "Left" or "Enter", type nothing, and so does a single
    // non-printable character.
    if (hostName.size() != 1 || !std::isprint((unsigned char)hostName[0]))
        return std::string();
    const char c = hostName[0];
    if (std::isalpha((unsigned char)c))
        return std::string(1, shift ? char(std::toupper((unsigned char)c)) : char(std::tolower((unsigned char)c)));
    // Digits and punctuation come back unchanged whatever shift says.
    return std::string(1, c);
}
