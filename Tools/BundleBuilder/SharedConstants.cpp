/*
 * Reads `const string NAME = "..."` declarations from C# source text into a name-to-value map,
 * decoding regular and verbatim literals and their escapes into UTF-8. ParseSharedConstants
 * reports unreadable or repeated constants as "source:line" messages and keeps going.
 * SubstituteConstant replaces a value that is wholly "${NAME}" with the mapped text.
 * CheckSharedConstantRules checks the ball name against the lock separator, and SharedConstant
 * looks a name up.
 */
#include "Tools/BundleBuilder/SharedConstants.h"

#include <algorithm>

#include <regex>

#include "Runtime/Scripting/TextAsset.h"

namespace BundleTools
{
namespace
{
void AppendUtf8(std::string& out, unsigned code)
{
    // Writes one to four bytes depending on the range of the code point; U+00E9 becomes 0xC3 0xA9.
    if (code < 0x80)
        out += (char)code;
    else if (code < 0x800)
    {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
    else
    {
        out += (char)(0xF0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3F));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

// Reads the four hexadecimal digits of a \u escape at text[pos]; pos ends after them.
bool ReadHex4(const std::string& text, size_t& pos, unsigned& code)
{
    // Fails when fewer than four characters remain or a digit is not hexadecimal; by then `pos`
    // has already moved past the digits read.
    if (pos + 4 > text.size())
        return false;
    code = 0;
    for (int i = 0; i < 4; ++i)
    {
        const char h = text[pos++];
        code <<= 4;
        if (h >= '0' && h <= '9') code |= unsigned(h - '0');
        else if (h >= 'a' && h <= 'f') code |= unsigned(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') code |= unsigned(h - 'A' + 10);
        else return false;
    }
    return true;
}

// Reads a C# string literal starting at text[pos] ('"' or '@"'); pos ends after it.
bool ReadLiteral(const std::string& text, size_t& pos, std::string& value)
{
    value.clear();
    // The caller places pos on the opening '"' or '@', and a verbatim literal skips both the '@'
    // and the '"'.
    const bool verbatim = text[pos] == '@';
    pos += verbatim ? 2 : 1;
    while (pos < text.size())
    {
        const char c = text[pos++];
        if (c == '"')
        {
            // In a verbatim literal a doubled quote stands for one quote.
            if (verbatim && pos < text.size() && text[pos] == '"')
            {
                value += '"';
                ++pos;
                continue;
            }
            return true;
        }
        // A regular literal may not run past the end of its line, while a verbatim one keeps
        // newlines.
        if (c == '\n' && !verbatim)
            return false;
        // Verbatim literals keep backslashes as ordinary characters.
        if (c != '\\' || verbatim)
        {
            value += c;
            continue;
        }
        if (pos >= text.size())
            return false;
        const char e = text[pos++];
        switch (e)
        {
        case '"': value += '"'; break;
        case '\'': value += '\''; break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        // The \0 escape puts a NUL byte into the value.
        case '0': value += '\0'; break;
        case 'u':
        {
            unsigned code = 0;
            if (!ReadHex4(text, pos, code))
                return false;
            // Characters beyond U+FFFF are written as a pair of surrogate escapes; a surrogate on its
            // own is no character and has no UTF-8 form.
            if (code >= 0xD800 && code <= 0xDBFF)
            {
                unsigned low = 0;
                if (pos + 2 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u')
                    return false;
                pos += 2;
                if (!ReadHex4(text, pos, low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            else if (code >= 0xDC00 && code <= 0xDFFF)
                return false;
            AppendUtf8(value, code);
            break;
        }
        // Any other escape, such as \x or \a, makes the literal unreadable.
        default: return false;
        }
    }
    // The text ended before the closing quote.
    return false;
}
}

bool ParseSharedConstants(const std::string& text, std::map<std::string, std::string>& constants,
                          std::vector<std::string>& errors, const std::string& sourceName)
{
    // Group 2 captures the opening '"' or '@"', so its position is where ReadLiteral starts.
    static const std::regex declaration(R"(\bconst\s+string\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(@?"))");
    bool ok = true;
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
    {
        const std::string name = (*it)[1].str();
        size_t pos = (size_t)(*it).position(2);
        // The 1-based line of the literal's opening quote, counted from the newlines before it.
        const size_t line = (size_t)std::count(text.begin(), text.begin() + (std::ptrdiff_t)pos, '\n') + 1;
        std::string value;
        // Sources are JSON, which holds UTF-8 only: a text of other bytes could never be written out.
        if (!ReadLiteral(text, pos, value) || !IsValidUTF8(value))
        {
            errors.push_back(sourceName + ":" + std::to_string(line) + ": the text of constant " + name + " cannot be read");
            ok = false;
            continue;
        }
        // On a repeat, the first value is kept and the later declaration is reported. Parsing
        // continues either way, so one run lists every error.
        if (!constants.emplace(name, value).second)
        {
            errors.push_back(sourceName + ":" + std::to_string(line) + ": constant " + name + " is defined twice");
            ok = false;
        }
    }
    return ok;
}

bool SubstituteConstant(const std::string& value, const std::map<std::string, std::string>& constants,
                        std::string& result, std::string* error)
{
    // Only a value that is wholly "${NAME}" is substituted; "a${X}" or "${X" is copied unchanged.
    if (value.size() < 3 || value.compare(0, 2, "${") != 0 || value.back() != '}')
    {
        result = value;
        return true;
    }
    // For "${BallName}" the name is "BallName".
    const std::string name = value.substr(2, value.size() - 3);
    std::map<std::string, std::string>::const_iterator it = constants.find(name);
    if (it == constants.end())
    {
        *error = "unknown shared constant \"" + name + "\"";
        return false;
    }
    result = it->second;
    return true;
}

void CheckSharedConstantRules(const std::map<std::string, std::string>& constants, std::vector<std::string>& errors,
                              const std::string& sourceName)
{
    const auto ball = constants.find("BallName");
    const auto separator = constants.find("BallLockSeparator");
    // When either constant is absent, nothing is checked.
    if (ball == constants.end() || separator == constants.end())
        return;
    // The lock splits the marker it wrote at one character.
    const size_t characters = size_t(std::count_if(separator->second.begin(), separator->second.end(),
                                                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // The count above skips UTF-8 continuation bytes (10xxxxxx), so it counts characters: "é" is
    // two bytes but one character. An empty separator counts zero and fails here, and the
    // containment test runs only for a one-character separator.
    if (characters != 1)
        errors.push_back(sourceName + ": BallLockSeparator must be one character, not \"" + separator->second + "\"");
    else if (ball->second.find(separator->second) != std::string::npos)
        errors.push_back(sourceName + ": BallName \"" + ball->second + "\" holds the ball lock's separator \"" +
                         separator->second + "\"");
}

std::string SharedConstant(const std::map<std::string, std::string>& constants, const std::string& name)
{
    const auto found = constants.find(name);
    // A missing name gives an empty string, the same result as a constant defined as "".
    return found == constants.end() ? std::string() : found->second;
}
}
