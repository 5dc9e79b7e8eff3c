#pragma once
// The working data of one parse: scanner, tree under construction, error list, renderer, the
// render-state stack and the program slots of the pass being read. Each parse owns its own.
#include <memory>
#include <vector>

#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ShaderLexer.h"

namespace Shivra
{
struct ParserContext
{
    ShaderLexer lexer;
    ParserShader* tree = nullptr;
    ShaderErrors* errors = nullptr;
    int renderer = 0;
    // The bottom entry is the default state; each block above it owns a copy.
    std::vector<std::unique_ptr<ParserShaderState>> states;
    std::unique_ptr<ParserProgramList> programSlots[3];
    bool skipSubProgram = false;

    ParserShaderState& Current() { return *states.back(); }
    void PushCopy() { states.push_back(std::make_unique<ParserShaderState>(Current())); }
    void Pop()
    {
        if (states.size() > 1)
            states.pop_back();
    }
};

// Records "Parse error: <message>" at the scanner's line; returns 0.
int ReportParseError(ParserContext& context, const char* message);
// Runs the generated parser: 0 on success, 1 after a syntax error, 2 when its stack is exhausted.
int RunGeneratedParser(ParserContext& context);
}
