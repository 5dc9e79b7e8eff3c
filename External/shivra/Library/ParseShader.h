#pragma once
// Entry points of the shader-language front end: text in, runtime shader out.
#include <cstddef>
#include <string>
#include <vector>

class GpuProgram;

namespace Shivra
{
class IntShader;
class Pass;
class ProgramVariantSet;
class ShaderErrors;
class SubShader;
struct ParserShader;
struct ParserSubShader;
struct ParserPass;
struct ParserGrabPass;
struct ParserProgramList;

// Parses a text into its tree, or null after a syntax error (messages in `errors`). A returned
// tree may still come with errors recorded, which make the build refuse it.
ParserShader* RunParser(const char* text, size_t length, int renderer, ShaderErrors& errors);

// Parses and builds a shader text. Returns an owned runtime shader, or null when the text has
// errors or nothing can run here; the parse tree (or null) comes back through outTree whatever
// the result, and the caller hands it to DeleteParseTree.
IntShader* ParseShaderAndBuild(const char* text, size_t length, ParserShader*& outTree, ShaderErrors& errors);
void DeleteParseTree(ParserShader* tree);
// The name declared by the text parsed last (kept across nested parses by their callers).
std::string& CurrentParsedShaderName();

IntShader* BuildShader(const ParserShader& tree, ShaderErrors& errors);
SubShader* BuildSubShader(const ParserSubShader& parsed, std::vector<int>& usedShaders, ShaderErrors& errors);
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors);
Pass* BuildGrabPass(const ParserGrabPass& parsed);
ProgramVariantSet* BuildProgramVariants(const ParserProgramList& list, ShaderErrors& errors);

// The renderer this process builds for: the device's, or the ES 1.1 one without a device.
int GetShaderBuildRenderer();

// How program texts become GPU programs; the device back end installs its own. Without one no
// program text is accepted, so passes that need programs are unsupported.
struct GpuProgramFactory
{
    bool (*accepts)(const char* text) = nullptr;
    // Creates or shares the program for the text; records its own errors.
    GpuProgram* (*create)(const std::string& text, ShaderErrors& errors) = nullptr;
};
void SetGpuProgramFactory(const GpuProgramFactory& factory);

// One-time set-up and shutdown of the shader runtime's globals.
void InitShivra();
void ShutdownShivra();

// The text of the error shader: magenta, no culling, drawable on every device.
extern const char* const kErrorShaderText;
}

// True when a SubProgram with this platform string is dropped on the renderer.
bool ShouldSkipProgramForRenderer(int renderer, const char* platform);
