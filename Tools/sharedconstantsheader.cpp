// Writes the shared constants of a C# constants file as a C++ header, so native tools (the game
// server, the layout reader) spell every shared text exactly as the scripts do without reading the
// C# file at run time.
//   sharedconstantsheader <ContentNames.cs> <output.h> <namespace>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/BundleBuilder/SharedConstants.h"

namespace
{
// A C++ string literal of any bytes: printable ASCII as is, the rest as octal escapes (an octal
// escape takes at most three digits, so a digit after it cannot extend it).
std::string CppLiteral(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char)c;
        }
        else if (c >= 0x20 && c < 0x7F && c != '?')
            out += (char)c;
        else
        {
            char escape[8];
            snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: sharedconstantsheader <constants.cs> <output.h> <namespace>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    if (!BundleTools::ParseSharedConstants(text.str(), constants, errors, argv[1]))
    {
        for (const std::string& error : errors)
            fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string header = "#pragma once\n// Generated from the shared constants file by sharedconstantsheader: do not edit.\n"
                         "#include <string_view>\n\nnamespace " + std::string(argv[3]) + "\n{\n";
    for (const auto& [name, value] : constants)
        header += "inline constexpr std::string_view " + name + "{" + CppLiteral(value) + ", " +
                  std::to_string(value.size()) + "};\n";
    header += "}\n";

    // Rewritten only when it changes, so dependants do not rebuild for nothing.
    std::ifstream old(argv[2], std::ios::binary);
    std::stringstream oldText;
    oldText << old.rdbuf();
    if (old && oldText.str() == header)
        return 0;
    old.close();
    const std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << header;
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[2]) != 0)
    {
        fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
