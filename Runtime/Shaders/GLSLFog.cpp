#include "Runtime/Shaders/GLSLFog.h"
#include <cstring>

namespace
{
const char kVertexDeclarations[] = "uniform highp vec4 _quarn_FogParams;\nvarying lowp float _quarn_FogVar;\n";
const char kFragmentDeclarations[] = "uniform lowp vec4 _quarn_FogColor;\nvarying lowp float _quarn_FogVar;\n";

// The fog distance is the eye depth, the clip position's w under a perspective projection, as the
// fixed-function device measures it. Clip z falls short of it by the near plane's offset, which
// left programs fogged visibly less than fixed-function surfaces beside them.
const char kFogExp2Code[] =
    "  float _patchFog = _quarn_FogParams.x * gl_Position.w;\n"
    "  _patchFog = _patchFog * _patchFog;\n"
    "  _quarn_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const char kFogExpCode[] =
    "  float _patchFog = _quarn_FogParams.y * gl_Position.w;\n"
    "  _quarn_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const char kFogLinearCode[] =
    "  _quarn_FogVar = clamp (_quarn_FogParams.z * gl_Position.w + _quarn_FogParams.w, 0.0, 1.0);\n";

const char kLocalColor[] = "_patchFragColor";
const char kLocalColorDeclaration[] = "lowp vec4 _patchFragColor;\n";

// Position just past the statement that contains pos and the line breaks after it; npos when
// there is no ';' or nothing follows it (no place to insert code after the statement).
size_t StatementEnd(const std::string& text, size_t pos)
{
    size_t end = text.find(';', pos);
    if (end == std::string::npos)
        return std::string::npos;
    ++end;
    while (end < text.size() && (text[end] == '\r' || text[end] == '\n'))
        ++end;
    return end == text.size() ? std::string::npos : end;
}

// Where the statement containing pos begins: after the previous ';' or '{' and any blanks.
size_t StatementStart(const std::string& text, size_t pos)
{
    size_t start = text.find_last_of(";{", pos);
    start = (start == std::string::npos) ? 0 : start + 1;
    while (start < text.size() && std::strchr(" \t\n\v\f\r", text[start]) != nullptr && text[start] != '\0')
        ++start;
    return start;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}
}

bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode)
{
    const char* fogCode = nullptr;
    switch (fogMode)
    {
    case kFogLinear: fogCode = kFogLinearCode; break;
    case kFogExp: fogCode = kFogExpCode; break;
    case kFogExp2: fogCode = kFogExp2Code; break;
    default: return false;
    }

    vertexText.insert(0, kVertexDeclarations);
    fragmentText.insert(0, kFragmentDeclarations);

    // The fog factor follows from the clip-space depth, so it is computed right after it is known.
    const size_t position = vertexText.find("gl_Position");
    if (position == std::string::npos)
        return false;
    const size_t vertexEnd = StatementEnd(vertexText, position);
    if (vertexEnd == std::string::npos)
        return false;
    vertexText.insert(vertexEnd, fogCode);

    std::string output = "gl_FragData[0]";
    size_t first = fragmentText.find(output);
    if (first == std::string::npos)
    {
        output = "gl_FragColor";
        first = fragmentText.find(output);
        if (first == std::string::npos)
            return false;
    }

    // Every write goes to a local colour; the first write is followed by the blend and the one store
    // into the real output.
    ReplaceAll(fragmentText, output, kLocalColor);
    size_t fragmentEnd = StatementEnd(fragmentText, first);
    if (fragmentEnd == std::string::npos)
        return false;

    const size_t start = StatementStart(fragmentText, first);
    fragmentText.insert(start, kLocalColorDeclaration);
    fragmentEnd += sizeof(kLocalColorDeclaration) - 1;

    std::string blend = "  _patchFragColor.rgb = mix (_quarn_FogColor.rgb, _patchFragColor.rgb, _quarn_FogVar); ";
    blend += output;
    blend += " = _patchFragColor;\n";
    fragmentText.insert(fragmentEnd, blend);
    return true;
}
