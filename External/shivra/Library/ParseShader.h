#pragma once
// Entry points of the shader-language front end: text in, runtime shader out.
#include <cstddef>
#include <string>

namespace Shivra
{
class IntShader;
class ShaderErrors;
struct ParserShader;

// Parses and builds a shader text. Returns an owned runtime shader, or null when the text has
// errors or nothing can run here; the parse tree (or null) comes back through outTree whatever
// the result, and the caller hands it to DeleteParseTree.
IntShader* ParseShaderAndBuild(const char* text, size_t length, ParserShader*& outTree, ShaderErrors& errors);
void DeleteParseTree(ParserShader* tree);
// The name declared by the text parsed last (kept across nested parses by their callers).
std::string& CurrentParsedShaderName();

// One-time set-up and shutdown of the shader runtime's globals.
void InitShivra();
void ShutdownShivra();

// The text of the error shader: magenta, no culling, drawable on every device.
extern const char* const kErrorShaderText;
}
