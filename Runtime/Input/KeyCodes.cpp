/*
 * Builds, once per process, a table from key code to name and a reverse map from name to code, and
 * serves lookups in both directions. Fill writes names for ranges of codes and then derives
 * nameToCode from every non-empty entry. Each public function calls InitKeyNameTables first, so no
 * lookup runs against unbuilt tables.
 */
#include "Runtime/Input/KeyCodes.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace
{
struct KeyNameTables
{
    std::vector<std::string> codeToName;
    std::map<std::string, int> nameToCode;
};

KeyNameTables& Tables()
{
    static KeyNameTables tables;
    return tables;
}

void Fill(KeyNameTables& t)
{
    std::vector<std::string>& n = t.codeToName;
    // Codes not written below keep an empty name and stay out of nameToCode, so they have no name
    // in either direction.
    n.assign(kKeyCodeCount, std::string());
    n[8] = "backspace";
    n[9] = "tab";
    n[12] = "clear";
    n[13] = "return";
    n[19] = "pause";
    n[27] = "escape";
    n[32] = "space";
    // Printable characters name themselves: 33-64 except 37, 91-96, and lowercase 97-122. Codes
    // 65-90 get no name, so an upper-case letter name finds no code.
    for (int c = 33; c <= 64; ++c)
        if (c != 37)
            n[c] = std::string(1, char(c));
    for (int c = 91; c <= 96; ++c)
        n[c] = std::string(1, char(c));
    for (int c = 97; c <= 122; ++c)
        n[c] = std::string(1, char(c));
    n[127] = "delete";
    char buffer[64];
    for (int c = 160; c <= 255; ++c)
    {
        // World keys are numbered from 0: code 160 is "world 0" and 255 is "world 95".
        std::snprintf(buffer, sizeof(buffer), "world %d", c - 160);
        n[c] = buffer;
    }
    for (int c = 256; c <= 265; ++c)
    {
        std::snprintf(buffer, sizeof(buffer), "[%d]", c - 256);
        n[c] = buffer;
    }
    static const char* const keypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
    for (int i = 0; i < 7; ++i)
        n[266 + i] = keypad[i];
    static const char* const navigation[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
    for (int i = 0; i < 9; ++i)
        n[273 + i] = navigation[i];
    for (int c = 282; c <= 296; ++c)
    {
        // Function keys start at 1: code 282 is "f1" and 296 is "f15".
        std::snprintf(buffer, sizeof(buffer), "f%d", c - 281);
        n[c] = buffer;
    }
    static const char* const modifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift",
                                            "right ctrl", "left ctrl", "right alt", "left alt", "right cmd",
                                            "left cmd", "left super", "right super", "alt gr", "compose", "help",
                                            "print screen", "sys req", "break", "menu", "power", "euro", "undo"};
    for (int i = 0; i < 23; ++i)
        n[300 + i] = modifiers[i];
    for (int c = 323; c <= 329; ++c)
    {
        std::snprintf(buffer, sizeof(buffer), "mouse %d", c - 323);
        n[c] = buffer;
    }
    for (int b = 0; b < 20; ++b)
    {
        std::snprintf(buffer, sizeof(buffer), "joystick button %d", b);
        n[330 + b] = buffer;
    }
    // Joysticks 1-9 each take a block of 20 after the 20 generic buttons; joystick 9 button 19
    // lands on 330 + 180 + 19 = 529, the last valid code.
    for (int j = 1; j <= 9; ++j)
        for (int b = 0; b < 20; ++b)
        {
            std::snprintf(buffer, sizeof(buffer), "joystick %d button %d", j, b);
            n[330 + 20 * j + b] = buffer;
        }
    // A name given twice would map to the later code.
    for (int c = 0; c < kKeyCodeCount; ++c)
        if (!n[c].empty())
            t.nameToCode[n[c]] = c;
}
}

void InitKeyNameTables()
{
    static std::once_flag once;
    // call_once makes concurrent first calls wait until a single Fill has finished.
    std::call_once(once, [] { Fill(Tables()); });
}

int KeyNameToKeyCode(const std::string& name)
{
    InitKeyNameTables();
    const auto& map = Tables().nameToCode;
    auto it = map.find(name);
    return it == map.end() ? 0 : it->second;
}

std::string KeyCodeToName(int code)
{
    InitKeyNameTables();
    // Out-of-range codes return empty before codeToName is indexed.
    if (!IsValidKeyCode(code))
        return std::string();
    return Tables().codeToName[code];
}

int GetKeyNameCount()
{
    InitKeyNameTables();
    // Counts distinct names in the reverse map.
    return int(Tables().nameToCode.size());
}
