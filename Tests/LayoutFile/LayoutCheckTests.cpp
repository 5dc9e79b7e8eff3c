// The layout check and the plain-name rule: what the game, the builder and the server refuse.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

#include "Tests/Support/CaseNames.h"
#include "Tools/LayoutFile/LayoutCheck.h"

namespace
{
using LayoutFile::Layout;

// A model count of 10 and a skin count of 6. ValidLayout uses model 9 and skin 5, and the cases
// using 10 and 6 are refused.
constexpr LayoutFile::LayoutLimits kLimits{10, 6};

Layout ValidLayout()
{
    Layout layout;
    layout.layoutName = "Valid";
    layout.skinIndex = 5;
    // Each name is kind~model~group, and the group field may be followed by |-separated values:
    // none for Bumper, one for Fill, three for Gate, six for Ramp. Fill's 2 and Ramp's final 2, 1
    // and 20 are the largest accepted values, since the Faults cases refuse 3, 3, 2 and 21 there.
    const char* names[] = {"Bumper~0~1", "Fill~9~2|2", "Gate~3~3|3.5|0|-7", "Ramp~4~-4|-11|0|23|2|1|20"};
    for (const char* name : names)
    {
        LayoutFile::LayoutEntry entry;
        entry.objectName = name;
        entry.variant = 1;
        entry.position[0] = -16;
        entry.position[2] = 28;
        // An angle of 720, two full turns, is accepted.
        entry.eulerAngles[1] = 720;
        layout.entries.push_back(entry);
    }
    // Thirty values make ten guide points of three values each; 27 values ("nine guide points")
    // are refused.
    layout.points.assign(30, 0.0f);
    return layout;
}

struct CheckCase
{
    std::string name;
    // change alters a copy of ValidLayout, so each case differs from an accepted layout by one
    // fault.
    std::function<void(Layout&)> change;
};

class LayoutCheckTable : public ::testing::TestWithParam<CheckCase>
{
};

TEST(LayoutCheck, AcceptsEveryFormOfPartNameAtTheLimits)
{
    std::string error;
    EXPECT_TRUE(LayoutFile::CheckLayout(ValidLayout(), kLimits, error)) << error;
}

TEST_P(LayoutCheckTable, Refuses)
{
    Layout layout = ValidLayout();
    GetParam().change(layout);
    std::string error;
    EXPECT_FALSE(LayoutFile::CheckLayout(layout, kLimits, error));
    // A refusal must also explain itself through error.
    EXPECT_FALSE(error.empty());
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Each case breaks one rule. Model numbers must be plain non-negative decimals below the model
// count, and 4294967296 (2^32) must not wrap around into range. Variant values must be finite
// numbers within range, and the layout name must not contain a path.
INSTANTIATE_TEST_SUITE_P(
    Faults, LayoutCheckTable,
    ::testing::Values(
        CheckCase{"model at the model count", [](Layout& l) { l.entries[0].objectName = "Bumper~10~1"; }},
        CheckCase{"negative model", [](Layout& l) { l.entries[0].objectName = "Bumper~-1~1"; }},
        CheckCase{"model with a plus sign", [](Layout& l) { l.entries[0].objectName = "Bumper~+1~1"; }},
        CheckCase{"model past int32", [](Layout& l) { l.entries[0].objectName = "Bumper~4294967296~1"; }},
        CheckCase{"group no integer", [](Layout& l) { l.entries[0].objectName = "Bumper~1~x"; }},
        CheckCase{"two base fields", [](Layout& l) { l.entries[0].objectName = "Bumper~1"; }},
        CheckCase{"empty kind", [](Layout& l) { l.entries[0].objectName = "~1~1"; }},
        CheckCase{"fill variant 3", [](Layout& l) { l.entries[1].objectName = "Fill~9~2|3"; }},
        CheckCase{"five variant fields", [](Layout& l) { l.entries[2].objectName = "Gate~3~3|3.5|0|-7|1"; }},
        CheckCase{"partner NaN text", [](Layout& l) { l.entries[2].objectName = "Gate~3~3|NaN|0|-7"; }},
        CheckCase{"partner far away", [](Layout& l) { l.entries[2].objectName = "Gate~3~3|1e9|0|0"; }},
        CheckCase{"track level 21", [](Layout& l) { l.entries[3].objectName = "Ramp~4~4|0|0|0|2|1|21"; }},
        CheckCase{"track kind 3", [](Layout& l) { l.entries[3].objectName = "Ramp~4~4|0|0|0|3|1|1"; }},
        CheckCase{"track variant 2", [](Layout& l) { l.entries[3].objectName = "Ramp~4~4|0|0|0|0|2|1"; }},
        CheckCase{"entry variant 2", [](Layout& l) { l.entries[0].variant = 2; }},
        CheckCase{"position NaN", [](Layout& l) { l.entries[0].position[1] = kNaN; }},
        CheckCase{"position past the margin", [](Layout& l) { l.entries[0].position[0] = 16.5f; }},
        CheckCase{"rotation infinite", [](Layout& l) { l.entries[0].eulerAngles[2] = kInfinity; }},
        CheckCase{"skin at the skin count", [](Layout& l) { l.skinIndex = 6; }},
        CheckCase{"negative skin", [](Layout& l) { l.skinIndex = -1; }},
        CheckCase{"nine guide points", [](Layout& l) { l.points.resize(27); }},
        CheckCase{"guide point off the table", [](Layout& l) { l.points[29] = -29; }},
        CheckCase{"name with a path", [](Layout& l) { l.layoutName = "../x"; }}),
    TestSupport::NameWithUnderscores());

struct NameCase
{
    std::string name;
    std::string text;
    bool plain;
};

class LayoutNameRule : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LayoutNameRule, Decides)
{
    EXPECT_EQ(LayoutFile::IsPlainLayoutName(GetParam().text), GetParam().plain);
}

// 200 bytes are accepted and 201 refused, so the limit counts bytes, not characters. Multi-byte
// characters are accepted, while control characters and malformed byte sequences are refused. Dots
// inside a name are allowed, but "." or ".." alone are not.
INSTANTIATE_TEST_SUITE_P(
    Names, LayoutNameRule,
    ::testing::Values(NameCase{"ordinary", "My Table 2", true}, NameCase{"200 bytes", std::string(200, 'a'), true},
                      NameCase{"two and four byte characters", "Caf\xC3\xA9 \xF0\x9F\x8E\xB1", true},
                      NameCase{"dots inside", "a..b", true}, NameCase{"empty", "", false},
                      NameCase{"201 bytes", std::string(201, 'a'), false}, NameCase{"slash", "../x", false},
                      NameCase{"backslash", "a\\b", false}, NameCase{"dot", ".", false}, NameCase{"dot dot", "..", false},
                      NameCase{"NUL", std::string("a\0b", 3), false}, NameCase{"line feed", "a\nb", false},
                      NameCase{"DEL", "a\x7F", false}, NameCase{"C1 control", "a\xC2\x85", false},
                      NameCase{"invalid byte", "a\xFF", false}, NameCase{"overlong slash", "a\xC0\xAF", false},
                      NameCase{"surrogate", "a\xED\xA0\x80", false}, NameCase{"cut sequence", "a\xE2\x82", false}),
    TestSupport::NameWithUnderscores());
}
