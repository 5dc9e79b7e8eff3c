#pragma once
// The texts that scripts and content share (object names, tags, layers, preference keys, level names)
// are defined once, as constants of a C# class; the builder reads the same file so that a source can
// write "${Name}" instead of repeating the text.
#include <map>
#include <string>
#include <vector>

namespace BundleTools
{
// Collects every `const string Name = "...";` of the text (any access modifier; escapes \" \\ \n \t
// \0 \uXXXX, a surrogate pair of \u escapes being one character, and verbatim @"..." strings). A name
// defined twice, or a text that is not UTF-8, is an error.
bool ParseSharedConstants(const std::string& text, std::map<std::string, std::string>& constants,
                          std::vector<std::string>& errors, const std::string& sourceName);

// Rules between constants: the ball lock's separator is one character, and a ball name holding it is
// refused, since the lock splits the names it joined at that separator. Appends one error per broken rule.
void CheckSharedConstantRules(const std::map<std::string, std::string>& constants, std::vector<std::string>& errors,
                              const std::string& sourceName);

// The constant's text; empty for a name the file does not define.
std::string SharedConstant(const std::map<std::string, std::string>& constants, const std::string& name);

// Replaces a whole string "${Name}" by the constant's text. False with *error for an unknown name.
bool SubstituteConstant(const std::string& value, const std::map<std::string, std::string>& constants,
                        std::string& result, std::string* error);
}
