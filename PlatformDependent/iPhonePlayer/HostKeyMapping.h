#pragma once
// Host key names (as the window system names keys: "Left", "A", "Left Shift", "Keypad 4") to the
// input manager's key codes, and to the character a key types when there is no composed text.
#include <string>

// 0 for keys the input manager has no code for.
int HostKeyNameToKeyCode(const std::string& hostName);
// The text a key types ("" for keys that type nothing); letters are upper-case with shift.
std::string HostKeyNameToText(const std::string& hostName, bool shift);
