#pragma once
// Key codes of the input manager and their names. Codes index the manager's key sets directly, so
// anything that turns an outside number into a code must check it with IsValidKeyCode first.
#include <string>

enum KeyCode
{
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyReturn = 13,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyUpArrow = 273,
    kKeyDownArrow = 274,
    kKeyRightArrow = 275,
    kKeyLeftArrow = 276,
    kKeyMouse0 = 323,
    kKeyMouse1 = 324,
    kKeyMouse2 = 325,
    kKeyMouse6 = 329,
    kKeyJoystickButton0 = 330,
    kKeyCodeCount = 530,
};

// True for 0 (no key) to 529.
inline bool IsValidKeyCode(int code)
{
    return code >= 0 && code < kKeyCodeCount;
}

// Builds both tables once per process; the lookups call it themselves.
void InitKeyNameTables();
// 0 when the name is not in the table (names match exactly, letter case included).
int KeyNameToKeyCode(const std::string& name);
// "" for codes without a name and codes outside the table.
std::string KeyCodeToName(int code);
// Number of codes that have a name.
int GetKeyNameCount();
