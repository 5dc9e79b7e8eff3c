#pragma once
// The scanner of the shader language: one token per call, keywords that depend on the scanner's
// current condition, comments, line counting and the #line/#warning/#error directives.
// Each instance scans one text on its own; nothing is shared between instances.
#include <cstddef>
#include <limits>
#include <vector>

union SHL_STYPE;

namespace Shivra
{
class ShaderErrors;

class ShaderLexer
{
public:
    ShaderLexer();
    ~ShaderLexer();
    ShaderLexer(const ShaderLexer&) = delete;
    ShaderLexer& operator=(const ShaderLexer&) = delete;

    // Copies the text (NUL bytes included) and starts at line 1 in the initial condition.
    // Directive messages and scanner errors go into `errors` (may be null).
    void BeginScan(const char* text, size_t length, ShaderErrors* errors);
    // The next token code (0 at end of input); text values are heap strings the caller owns.
    int NextToken(SHL_STYPE& value);
    void EndScan();

    int GetLine() const { return m_Line; }
    void SetLine(int line) { m_Line = line; }
    // A #line directive may set the highest number there is; the lines after it keep that number.
    void NextLine()
    {
        if (m_Line < std::numeric_limits<int>::max())
            ++m_Line;
    }
    ShaderErrors* GetErrors() const { return m_Errors; }
    // Records "Parse error: <message>" at the current line.
    void ReportError(const char* message);

private:
    void* m_Scanner = nullptr;
    std::vector<char> m_Buffer;
    int m_Line = 1;
    ShaderErrors* m_Errors = nullptr;
};

// The scanner's own number conversion: sign, digits, optional fraction; no exponent.
float ConvertShaderNumber(const char* text);
}
