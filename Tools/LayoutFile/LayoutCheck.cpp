/*
 * Validates a read Layout against LayoutLimits and the table bounds, and decides whether a layout
 * name may become a file name. CheckLayout walks the layout in a fixed order (name, skin index,
 * each entry, then the guide points) and stops at the first fault, writing one message into error.
 * CheckPartName splits each part name into a base of three fields plus zero, one, three or six
 * variant fields, and parses their numbers with the strict ParseInt and ParseFloat helpers. Every
 * position goes through OnTable. Nothing is kept between calls.
 */
#include "Tools/LayoutFile/LayoutCheck.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "ContentNames.h"

namespace LayoutFile
{
namespace
{
// Cuts text at every separator and keeps empty fields, so the result always has one more field
// than there are separators: "a,,b" gives "a", "", "b", and an empty text gives one empty field.
// The views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start))
    {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

// Decimal integers as the game writes them: an optional '-' and digits, nothing else.
bool ParseInt(std::string_view text, int32_t& value)
{
    if (text.empty() || text[0] == '+')
        return false;
    const char* end = text.data() + text.size();
    // from_chars skips no whitespace and reports overflow as an error, and the ptr check rejects
    // trailing characters, so " 5", "5x" and "99999999999" all fail.
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Parses and range-checks in one step with inclusive bounds. A high below low accepts nothing; a
// model count of 0 gives 0 to -1.
bool ParseIntIn(std::string_view text, int32_t low, int32_t high)
{
    int32_t value = 0;
    return ParseInt(text, value) && value >= low && value <= high;
}

// Decimal floats as the game writes them ("3.5", "-7", "1E-05"); no infinities, no NaN.
bool ParseFloat(std::string_view text, float& value)
{
    if (text.empty() || text[0] == '+')
        return false;
    // The character filter turns away "inf" and "nan" before from_chars, which would otherwise
    // accept them.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// With the header's constants a position passes for |x| up to 16 (12 + 4), |z| up to 28 (24 + 4)
// and |y| up to 50. Infinities and NaN fail first. The bounds are inclusive, so x = 16 passes and
// x = 16.01 does not.
bool OnTable(float x, float y, float z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) &&
           std::fabs(x) <= kTableHalfWidth + kTableMargin && std::fabs(z) <= kTableHalfLength + kTableMargin &&
           std::fabs(y) <= kTableHeightLimit;
}

// Returns true for a valid part name; otherwise it returns false with why set to a phrase that
// CheckLayout appends after the entry number. The name is split by the variant separator, then its
// first field again by the part field separator. Split never returns an empty vector, so fields[0]
// always exists.
bool CheckPartName(const std::string& name, const LayoutLimits& limits, std::string& why)
{
    const std::vector<std::string_view> fields = Split(name, ContentNames::PartVariantSeparator[0]);
    const std::vector<std::string_view> base = Split(fields[0], ContentNames::PartFieldSeparator[0]);
    if (base.size() != 3 || base[0].empty())
    {
        why = "is not kind, model and group";
        return false;
    }
    // The model field must index the palette: with modelCount 5, "0" to "4" pass and "5" or "-1"
    // fail.
    if (!ParseIntIn(base[1], 0, limits.modelCount - 1))
    {
        why = "names a model the game does not have";
        return false;
    }
    // The group only has to parse; any int32 value is accepted.
    if (!ParseIntIn(base[2], INT32_MIN, INT32_MAX))
    {
        why = "has a group that is no integer";
        return false;
    }
    // The field count picks the form. One field is the bare base, two add a fill variant, four add
    // a partner x, y, z, and seven add track kind, variant and level after the partner. Three,
    // five, six or more fields fall to the default.
    switch (fields.size())
    {
    case 1: return true;
    case 2:
        if (ParseIntIn(fields[1], 0, 2))
            return true;
        why = "has a fill variant outside 0 to 2";
        return false;
    case 4:
    case 7:
    {
        float partner[3];
        // fields[1] to fields[3] are the partner's x, y and z in that order.
        for (int i = 0; i < 3; ++i)
            if (!ParseFloat(fields[1 + i], partner[i]))
            {
                why = "has a partner position that is no number";
                return false;
            }
        if (!OnTable(partner[0], partner[1], partner[2]))
        {
            why = "puts its partner off the table";
            return false;
        }
        if (fields.size() == 4)
            return true;
        if (!ParseIntIn(fields[4], 0, 2) || !ParseIntIn(fields[5], 0, 1) || !ParseIntIn(fields[6], 0, kHighestTrackLevel))
        {
            why = "has a track kind, variant or level out of range";
            return false;
        }
        return true;
    }
    default: why = "has a wrong number of variant fields"; return false;
    }
}
}

// Walks the name one UTF-8 sequence at a time. ASCII bytes are checked against the control, DEL
// and separator rules; each multibyte sequence is decoded into code so its value can be tested.
// Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fail at once. The 200 limit counts bytes, not
// characters.
bool IsPlainLayoutName(std::string_view name)
{
    if (name.empty() || name.size() > 200 || name == "." || name == "..")
        return false;
    for (size_t i = 0; i < name.size();)
    {
        const uint8_t b = (uint8_t)name[i];
        if (b < 0x80)
        {
            if (b < 0x20 || b == 0x7F || b == '/' || b == '\\')
                return false;
            ++i;
            continue;
        }
        // need is the count of continuation bytes after the lead, and code starts with the lead's
        // payload bits. For 0xC3 0xA9, need is 1 and code becomes (0x03 << 6) | 0x29 = 0xE9.
        size_t need = 0;
        uint32_t code = 0;
        if (b >= 0xC2 && b <= 0xDF) { need = 1; code = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { need = 2; code = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { need = 3; code = b & 0x07; }
        else return false;
        // The last continuation byte sits at i + need, which must lie inside the name, so a
        // three-byte lead in the last byte or two fails here.
        if (i + need >= name.size())
            return false;
        for (size_t k = 1; k <= need; ++k)
        {
            const uint8_t c = (uint8_t)name[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((need == 2 && code < 0x800) || (need == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x80 && code <= 0x9F))
            return false;
        // Skips the lead and its continuation bytes. Only a two-byte sequence can decode into the
        // C1 range rejected above, as 0xC2 0x80 to 0xC2 0x9F.
        i += need + 1;
    }
    return true;
}

// Checks run in a fixed order and the first failure wins: the name, the skin index, each entry in
// file order, then the guide points. A skinCount of 0 rejects every skin index.
bool CheckLayout(const Layout& layout, const LayoutLimits& limits, std::string& error)
{
    if (!IsPlainLayoutName(layout.layoutName))
    {
        error = "The layout's name is not a plain file name";
        return false;
    }
    if (layout.skinIndex < 0 || layout.skinIndex >= limits.skinCount)
    {
        error = "The layout's skin index " + std::to_string(layout.skinIndex) + " is out of range";
        return false;
    }
    for (size_t i = 0; i < layout.entries.size(); ++i)
    {
        const LayoutEntry& entry = layout.entries[i];
        std::string why;
        // The variant, position and rotation are checked only once the part name passes; a failed
        // name has already left its reason in why.
        if (CheckPartName(entry.objectName, limits, why))
        {
            if (entry.variant != 0 && entry.variant != 1)
                why = "has a variant other than 0 or 1";
            else if (!OnTable(entry.position[0], entry.position[1], entry.position[2]))
                why = "stands off the table";
            else if (!std::isfinite(entry.eulerAngles[0]) || !std::isfinite(entry.eulerAngles[1]) ||
                     !std::isfinite(entry.eulerAngles[2]))
                why = "has a rotation that is no number";
        }
        if (!why.empty())
        {
            // Entries are numbered from 1 in the message, so the third entry reads "Layout entry 3
            // ...".
            error = "Layout entry " + std::to_string(i + 1) + " " + why;
            return false;
        }
    }
    // Exactly 30 floats are required here, while WriteLayout pads or cuts the list to 30.
    if (layout.points.size() != 30)
    {
        error = "The layout does not hold ten guide points";
        return false;
    }
    // Steps three floats at a time: points[i] to points[i + 2] are one point's x, y and z, and i /
    // 3 + 1 is its 1-based number.
    for (size_t i = 0; i < 30; i += 3)
        if (!OnTable(layout.points[i], layout.points[i + 1], layout.points[i + 2]))
        {
            error = "Guide point " + std::to_string(i / 3 + 1) + " is off the table";
            return false;
        }
    return true;
}
}
