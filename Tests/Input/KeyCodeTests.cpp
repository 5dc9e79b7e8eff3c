/*
 * Checks the table of key names: names in each range of codes, a round trip from code to name and
 * back for every named code, and that lookups by name are exact. Codes with no name give an empty
 * string.
 */
#include <gtest/gtest.h>

#include "Runtime/Input/KeyCodes.h"

namespace
{
TEST(KeyCodes, NamesOfEachRange)
{
    struct Row
    {
        int code;
        const char* name;
    };
    const Row rows[] = {
        {8, "backspace"},   {32, "space"},        {33, "!"},           {37, ""},
        {48, "0"},          {64, "@"},            {65, ""},            {91, "["},
        {96, "`"},          {97, "a"},            {122, "z"},          {127, "delete"},
        {160, "world 0"},   {255, "world 95"},    {256, "[0]"},        {271, "enter"},
        {272, "equals"},    {280, "page up"},     {282, "f1"},         {296, "f15"},
        {297, ""},          {300, "numlock"},     {310, "left cmd"},   {322, "undo"},
        {323, "mouse 0"},   {329, "mouse 6"},     {330, "joystick button 0"},
        {349, "joystick button 19"},              {350, "joystick 1 button 0"},
        {375, "joystick 2 button 5"},             {529, "joystick 9 button 19"},
        {0, ""},            {-1, ""},             {530, ""},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(KeyCodeToName(r.code), r.name) << r.code;
        // An empty name marks a code without a name, so only the named rows are looked up in
        // reverse.
        if (*r.name)
            EXPECT_EQ(KeyNameToKeyCode(r.name), r.code) << r.name;
    }
}

TEST(KeyCodes, TableIsCompleteAndRoundTrips)
{
    // The table holds 438 names, and each code from 1 up to kKeyCodeCount that has a name must map
    // back to itself.
    EXPECT_EQ(GetKeyNameCount(), 438);
    for (int code = 1; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName(code);
        if (!name.empty())
            EXPECT_EQ(KeyNameToKeyCode(name), code) << name;
    }
}

TEST(KeyCodes, UnknownNamesAndOtherLetterCaseAreNoKey)
{
    // Lookup is exact and case-sensitive: other letter case, names past joystick 9 or f15, and the
    // empty name all give 0.
    for (const char* name : {"", "Space", "LEFT", "Mouse 0", "joystick 10 button 0", "f16"})
        EXPECT_EQ(KeyNameToKeyCode(name), 0) << name;
}
}
