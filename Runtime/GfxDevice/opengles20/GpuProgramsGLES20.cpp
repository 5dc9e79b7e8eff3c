/*
 * Compiles and links GLSL shader-language programs for the ES 2.0 device and uploads their
 * uniforms with per-parameter value caches, so that unchanged values cause no GL calls. A source
 * text is split into vertex and fragment stages by its "#ifdef VERTEX" and "#ifdef FRAGMENT"
 * blocks, compiled with standard attribute locations bound before linking, and then queried for
 * active uniforms, which are recorded as vector, matrix and texture parameters. Fog is handled by
 * building further program variants (one per fog mode 1-3) on first use from the kept sources.
 * Every live shader-language program is registered in one process-wide list, so a state
 * invalidation can clear all their caches. Generated programs share the same attribute locations
 * and the built-in uniform name table.
 */
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/GLSLFog.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace HostGL;
using namespace HostGL::GLES2;

namespace
{
// The GL entry points set by SetGLES20Functions; while null, GLES20() hands out kNoFunctions
// instead.
const HostGL::Functions* gGL = nullptr;
// Live shader-language programs, so a state invalidation reaches their value caches.
std::vector<GlslGpuProgramGLES20*>& LivePrograms()
{
    // Allocated once and never destroyed, so programs destroyed late in process teardown can still
    // unregister themselves.
    static auto* live = new std::vector<GlslGpuProgramGLES20*>();
    return *live;
}
const HostGL::Functions kNoFunctions;

// Prepended to every stage so shader text can write IN_HIGHP, IN_MEDIUMP and IN_LOWP as precision
// qualifiers.
const char* const kShaderDefines = "#define IN_HIGHP highp\n#define IN_MEDIUMP mediump\n#define IN_LOWP lowp\n";

// A fixed attribute location for a standard vertex input, with the channel name and input slot
// used to record vertex channel bindings.
struct StandardAttribute
{
    const char* name;
    int location;
    const char* bindingName;
    int inputSlot;
};
const StandardAttribute kStandardAttributes[] = {
    {"_glesVertex", 0, "Vertex", kShaderInputVertex},
    {"_glesColor", 1, "Color", kShaderInputColor},
    {"_glesNormal", 2, "Normal", kShaderInputNormal},
    {"_glesMultiTexCoord0", 3, "TexCoord", kShaderInputTexCoord0 + 0},
    {"_glesMultiTexCoord1", 4, "TexCoord1", kShaderInputTexCoord0 + 1},
    {"_glesMultiTexCoord2", 5, "TexCoord2", kShaderInputTexCoord0 + 2},
    {"_glesMultiTexCoord3", 6, "TexCoord3", kShaderInputTexCoord0 + 3},
    {"_glesMultiTexCoord4", 7, "TexCoord4", kShaderInputTexCoord0 + 4},
    {"_glesMultiTexCoord5", 8, "TexCoord5", kShaderInputTexCoord0 + 5},
    {"_glesMultiTexCoord6", 9, "TexCoord6", kShaderInputTexCoord0 + 6},
    {"_glesMultiTexCoord7", 10, "TexCoord7", kShaderInputTexCoord0 + 7},
};

// GLSL name -> built-in name, 48 entries.
struct BuiltinUniform
{
    // The name as it appears in GLSL; a lookup matches either this name or the built-in name.
    std::string glslName;
    std::string builtinName;
};
const std::vector<BuiltinUniform>& BuiltinUniforms()
{
    // Built once on first use; a function-local static is initialised only once even under
    // concurrent first calls.
    static const std::vector<BuiltinUniform> table = [] {
        std::vector<BuiltinUniform> t;
        t.push_back({"gl_ProjectionMatrix", "glstate_matrix_projection"});
        t.push_back({"_glesNormalMatrix", "_glesNormalMatrix"});
        t.push_back({"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"});
        t.push_back({"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"});
        t.push_back({"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"});
        t.push_back({"gl_ModelViewMatrix", "glstate_matrix_modelview0"});
        for (int i = 0; i < 8; ++i)
            t.push_back({"gl_TextureMatrix" + std::to_string(i), "glstate_matrix_texture" + std::to_string(i)});
        t.push_back({"_glesAlphaTestReference", "_glesAlphaTestReference"});
        // Light entries get vector names by index f * 4 + i, for example the spotDirection of
        // light 1 uses index 2 * 4 + 1 = 9.
        static const char* const kFields[4] = {"diffuse", "position", "spotDirection", "atten"};
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 4; ++i)
                t.push_back({"_glesLightSource[" + std::to_string(i) + "]." + kFields[f],
                             GetBuiltinVectorParamName(f * 4 + i)});
        t.push_back({"_glesLightModel.ambient", "glstate_lightmodel_ambient"});
        for (const char* m : {"emission", "ambient", "diffuse", "specular", "shininess"})
            t.push_back({std::string("_glesFrontMaterial.") + m, std::string("_glesFrontMaterial.") + m});
        t.push_back({"_glesFogColor", "_glesFogColor"});
        t.push_back({"_glesFogParams", "_glesFogParams"});
        t.push_back({"_glesFFColor", "_glesFFColor"});
        for (int i = 0; i < 8; ++i)
            t.push_back({"_glesTextureEnvColor" + std::to_string(i), "_glesTextureEnvColor" + std::to_string(i)});
        return t;
    }();
    return table;
}

bool Contains(const std::string& text, const char* word)
{
    // A plain substring test, so a name that appears only inside a comment or a longer identifier
    // also counts as used.
    return text.find(word) != std::string::npos;
}

int CountOccurrences(const std::string& text, const char* word)
{
    // Counts non-overlapping matches: each search resumes just past the previous match.
    int count = 0;
    const size_t len = std::strlen(word);
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + len))
        ++count;
    return count;
}

// Binds the standard attribute names the text uses; channel bindings are recorded when asked.
bool BindStandardAttributes(unsigned program, const std::string& text, VertexChannelBindings* channels)
{
    const HostGL::Functions& gl = GLES20();
    for (const StandardAttribute& a : kStandardAttributes)
    {
        // Only attributes the text mentions are bound; the others keep whatever location the
        // linker picks.
        if (!Contains(text, a.name))
            continue;
        // Fails on the first attribute beyond the platform limit; bindings already made for
        // earlier attributes stay in place.
        if (a.location >= gGraphicsCaps.maxVertexAttribs)
        {
            ErrorString("Shader uses too many vertex attributes for this platform");
            return false;
        }
        // Bindings take effect at the next link, which is why this runs before the program is
        // linked.
        gl.BindAttribLocation(program, a.location, a.name);
        if (channels)
        {
            const int channel = Shivra::GetShaderChannelFromName(a.bindingName);
            if (channel != -1)
                channels->Bind(channel, a.inputSlot);
        }
    }
    return true;
}

void PrintShaderSource(const char* title, unsigned shader)
{
    // Reads at most 64 KiB of source; the terminator goes at the reported length, or at the last
    // byte when the text fills the buffer.
    std::vector<char> text(65536);
    Sizei length = 0;
    GLES20().GetShaderSource(shader, Sizei(text.size()), &length, text.data());
    text[size_t(length) < text.size() ? size_t(length) : text.size() - 1] = 0;
    ConsolePrintf(title, text.data());
}

bool LinkAndCheck(unsigned program)
{
    const HostGL::Functions& gl = GLES20();
    // The link status is the only result; the caller prints the info log on failure.
    gl.LinkProgram(program);
    Int status = 0;
    gl.GetProgramiv(program, kLinkStatus, &status);
    return status != 0;
}
}

const HostGL::Functions& GLES20()
{
    // Callers can always call through the returned functions object even before any GL functions
    // are set.
    return gGL ? *gGL : kNoFunctions;
}

void SetGLES20Functions(const HostGL::Functions* gl)
{
    gGL = gl;
}

std::string ExtractSection(const char* keyword, const std::string& text, std::string& rest)
{
    // Returns the body of the first "#ifdef keyword" block and puts into rest the text with that
    // whole block removed; with no such block or no closing "#endif", rest is the full text and
    // the result is empty.
    const std::string opener = std::string("#ifdef ") + keyword;
    size_t start = text.find(opener);
    // The keyword must end there: "#ifdef VERTEXFOO" is another block.
    while (start != std::string::npos)
    {
        const size_t after = start + opener.size();
        const char next = after < text.size() ? text[after] : '\0';
        // A match counts only when the next character cannot continue an identifier; the end of
        // the text counts as a terminator.
        if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '_'))
            break;
        start = text.find(opener, after);
    }
    if (start == std::string::npos)
    {
        rest = text;
        return std::string();
    }
    const size_t bodyStart = start + opener.size();
    size_t pos = bodyStart;
    int depth = 1;
    // Nesting is tracked by counting any "#if" (including "#ifdef" and "#ifndef") as an opener.
    // For "#ifdef VERTEX a #if X b #endif c #endif d" the depth goes 1, 2, 1, 0, so the body is "
    // a #if X b #endif c " and rest becomes the text before the opener followed by " d".
    while (depth > 0)
    {
        const size_t nextIf = text.find("#if", pos);
        const size_t nextEnd = text.find("#endif", pos);
        if (nextEnd == std::string::npos)
        {
            rest = text;
            return std::string();
        }
        if (nextIf != std::string::npos && nextIf < nextEnd)
        {
            ++depth;
            pos = nextIf + 3;
        }
        else
        {
            --depth;
            pos = nextEnd + 6;
        }
    }
    // pos lies just past the matching "#endif", so stepping back its six characters gives where
    // the body ends.
    const size_t endifAt = pos - 6;
    std::string section = text.substr(bodyStart, endifAt - bodyStart);
    rest = text.substr(0, start) + text.substr(pos);
    return section;
}

const char* FindBuiltinUniformName(const char* uniformName)
{
    // A linear scan over the 48 entries; the returned pointer stays valid because the table is
    // static and never changes.
    for (const BuiltinUniform& u : BuiltinUniforms())
        if (u.glslName == uniformName || u.builtinName == uniformName)
            return u.builtinName.c_str();
    return nullptr;
}

bool PrintGLSLInfoLog(unsigned object, int kind)
{
    const HostGL::Functions& gl = GLES20();
    char log[4096];
    Sizei length = 0;
    // Kinds 0 and 1 read a shader log and kind 2 a program log; the result is true only when a
    // non-empty log was printed.
    if (kind == 0 || kind == 1)
        gl.GetShaderInfoLog(object, sizeof log, &length, log);
    else if (kind == 2)
        gl.GetProgramInfoLog(object, sizeof log, &length, log);
    else
    {
        LogMessageString("Unknown error type", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeGpuProgramError);
        return false;
    }
    if (length <= 0)
        return false;
    log[length < Sizei(sizeof log) ? length : Sizei(sizeof log) - 1] = 0;
    ConsolePrintf("-------- GLSL info log: %s\n\n", log);
    return true;
}

bool CompileGLSLShader(unsigned shader, const std::string& text)
{
    const HostGL::Functions& gl = GLES20();
    const char* source = text.c_str();
    // One source string with no length array, so the text is read up to its terminating null.
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    Int status = 0;
    gl.GetShaderiv(shader, kCompileStatus, &status);
    if (status == 0)
    {
        PrintGLSLInfoLog(shader, 1);
        return false;
    }
    return true;
}

void GatherUniforms(unsigned program, GpuProgramParameters& params)
{
    const HostGL::Functions& gl = GLES20();
    Int count = 0;
    // Walks every active uniform; texture units are handed out in the order the sampler uniforms
    // are met.
    gl.GetProgramiv(program, kActiveUniforms, &count);
    int textureUnits = 0;
    for (int i = 0; i < count; ++i)
    {
        char name[1024];
        Sizei length = 0;
        Int size = 0;
        Enum type = 0;
        gl.GetActiveUniform(program, i, sizeof name, &length, &size, &type, name);
        name[length < Sizei(sizeof name) ? length : Sizei(sizeof name) - 1] = 0;
        // The fog uniforms are left out here; fog variants look up their locations directly and
        // Apply uploads them itself.
        if (std::strcmp(name, "_quarn_FogParams") == 0 || std::strcmp(name, "_quarn_FogColor") == 0)
            continue;
        // Names starting with "gl_" are reserved to GLSL and are skipped.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const char* builtin = FindBuiltinUniformName(name);
        std::string paramName = builtin ? builtin : name;
        const int location = gl.GetUniformLocation(program, name);
        // Array uniforms are reported under their first element's name, for example "lights[0]";
        // the "[0]" is stripped so each element can be named base plus index.
        if (size >= 2)
        {
            // Arrays are clamped to 99 elements after the error is reported, so only the first 99
            // get parameters.
            if (size > 99)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                size = 99;
            }
            if (paramName.size() > 3 && paramName.compare(paramName.size() - 3, 3, "[0]") == 0)
                paramName.resize(paramName.size() - 3);
        }
        std::string base(name);
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        // For arrays each element's location is looked up by its own name, for example
        // "lights[2]", rather than worked out from the first location.
        auto elementLocation = [&](int element) {
            if (size < 2)
                return location;
            return int(gl.GetUniformLocation(program, (base + "[" + std::to_string(element) + "]").c_str()));
        };
        auto elementName = [&](int element) {
            return size < 2 ? paramName : paramName + std::to_string(element);
        };
        int dims = 0, matrixSize = 0;
        switch (type)
        {
        case kFloat: dims = 1; break;
        case kFloatVec2: dims = 2; break;
        case kFloatVec3: dims = 3; break;
        case kFloatVec4: dims = 4; break;
        case kFloatMat3: matrixSize = 3; break;
        case kFloatMat4: matrixSize = 4; break;
        case kSampler2D:
        case kSamplerCube:
            // Uniform1i applies to the current program, so this program is made current before its
            // sampler is pointed at a unit.
            UseGLES20Program(program);
            gl.Uniform1i(location, textureUnits++);
            params.AddTextureParam(location, paramName.c_str(), type == kSampler2D ? kTexDim2D : kTexDimCUBE);
            continue;
        // Uniforms of any other type, such as integer or boolean vectors, get no parameter.
        default: continue;
        }
        // One parameter per array element, each named paramName plus its index, for example
        // "lights0", "lights1".
        const int elements = size < 1 ? 1 : size;
        for (int e = 0; e < elements; ++e)
        {
            if (dims)
                params.AddVectorParam(elementLocation(e), dims, elementName(e).c_str());
            else
                params.AddMatrixParam(elementLocation(e), elementName(e).c_str(), matrixSize, matrixSize);
        }
    }
}

namespace
{
// Whether the first dims components are bitwise equal (both arrays hold four floats). Comparing
// all four under a mask keeps the test free of branches on dims, which vary within one program.
bool SameComponents(const float* cache, const float* value, int dims)
{
    // Copying into integers compares bit patterns, so a NaN equals itself and 0.0 and -0.0 count
    // as different.
    uint32_t a[4], b[4];
    std::memcpy(a, cache, sizeof a);
    std::memcpy(b, value, sizeof b);
    uint32_t difference = 0;
    for (int c = 0; c < 4; ++c)
        difference |= (a[c] ^ b[c]) & (c < dims ? ~0u : 0u);
    return difference == 0;
}
}

void UploadProgramParameters(GpuProgramParameters& params, const Shivra::PropertyStore* props, bool withTextures)
{
    // Built-in vectors come from the device only while one exists; without it every value is read
    // from the properties.
    UploadProgramParameters(params, props, withTextures,
                            IsGfxDevice() ? GetGfxDevice().GetBuiltinParamValues().vectors : nullptr);
}

void UploadProgramParameters(GpuProgramParameters& params, const Shivra::PropertyStore* props, bool withTextures,
                             const float (*builtinVectors)[4])
{
    const HostGL::Functions& gl = GLES20();
    for (GpuProgramParameters::VectorParam& p : params.GetVectorParams())
    {
        float scalar[4];
        const float* value;
        // A vector parameter that has a built-in index takes the device's value directly; any
        // other parameter is read from the property store.
        if (builtinVectors && p.builtinIndex >= 0)
            value = builtinVectors[p.builtinIndex];  // the device's own values, without the property walk
        else if (p.dims == 1)
        {
            // A scalar is padded to four floats with zeros so the cache comparison and copy below
            // can always read four components.
            scalar[0] = Shivra::GetFloatProperty(props, p.nameId);
            scalar[1] = scalar[2] = scalar[3] = 0;
            value = scalar;
        }
        else
            value = Shivra::GetVectorProperty(props, p.nameId).GetPtr();
        // The upload is skipped when the first dims components equal the cached ones.
        if (p.cacheValid && SameComponents(p.cache, value, p.dims))
            continue;
        std::memcpy(p.cache, value, sizeof(float) * 4);
        // Components past dims are zeroed in the cache, so cache contents never depend on what
        // lies past the used components.
        for (int c = p.dims; c < 4; ++c)
            p.cache[c] = 0;
        p.cacheValid = true;
        switch (p.dims)
        {
        case 1: gl.Uniform1fv(p.location, 1, value); break;
        case 2: gl.Uniform2fv(p.location, 1, value); break;
        case 3: gl.Uniform3fv(p.location, 1, value); break;
        default: gl.Uniform4fv(p.location, 1, value); break;
        }
    }
    for (GpuProgramParameters::MatrixParam& p : params.GetMatrixParams())
    {
        const Matrix4x4f& m = Shivra::GetMatrixProperty(props, p.nameId);
        float value[16];
        int count = 16;
        if (p.rows == 3)
        {
            // Packs the upper-left 3x3 block column by column, matching the transpose flag kFalse:
            // entry (row 1, column 0) lands in value[1] and entry (row 0, column 1) in value[3].
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    value[c * 3 + r] = m.Get(r, c);
            count = 9;
        }
        else
            std::memcpy(value, m.GetPtr(), sizeof value);
        if (p.cacheValid && std::memcmp(p.cache, value, sizeof(float) * count) == 0)
            continue;
        std::memcpy(p.cache, value, sizeof(float) * count);
        p.cacheValid = true;
        if (p.rows == 3)
            gl.UniformMatrix3fv(p.location, 1, kFalse, value);
        else
            gl.UniformMatrix4fv(p.location, 1, kFalse, value);
    }
    if (!withTextures)
        return;
    // Units are counted from 0 in list order, the same order in which GatherUniforms assigned
    // sampler units as it added texture parameters.
    int unit = 0;
    for (const GpuProgramParameters::TextureParam& t : params.GetTextureParams())
    {
        TexEnv& env = Shivra::GetTexEnvProperty(props, t.nameId, t.dimension);
        TextureUnitSetup setup;
        env.PrepareApply(t.nameId, props, setup);
        TexEnv::ApplyToDevice(unit++, setup);
    }
}

void InvalidateProgramValueCachesGLES20()
{
    // Afterwards the next Apply of each program re-uploads every value, which is needed once
    // GL-side uniform values can no longer be assumed to match the caches.
    for (GlslGpuProgramGLES20* program : LivePrograms())
        program->InvalidateValueCaches();
}

GlslGpuProgramGLES20::GlslGpuProgramGLES20(const std::string& text)
{
    // Registered first, so the destructor finds it even when compiling fails or the text is empty.
    LivePrograms().push_back(this);
    m_Kind = kGpuProgramKindGLSL;
    std::memset(m_FogCache, 0, sizeof m_FogCache);
    // An empty text leaves the program with no GL objects and not marked unsupported.
    if (text.empty())
        return;
    if (!CompileAndLink(text))
    {
        m_NotSupported = true;
        return;
    }
    GatherUniforms(m_Programs[0], m_Params[0]);
    for (const auto& t : m_Params[0].GetTextureParams())
        m_TextureNames.push_back(t.nameId);
    // A program that needs more samplers than the platform has texture image units is marked
    // unsupported, though its uniforms were already gathered.
    if (int(m_Params[0].GetTextureParams().size()) > gGraphicsCaps.maxTextureImageUnits)
        m_NotSupported = true;
}

GlslGpuProgramGLES20::~GlslGpuProgramGLES20()
{
    // Removal swaps in the last entry, so the order of the live list is not kept.
    auto& live = LivePrograms();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == this)
        {
            live[i] = live.back();
            live.pop_back();
            break;
        }
    const HostGL::Functions& gl = GLES20();
    // When no GL functions are set (the DeleteShader entry is empty), no GL object is deleted.
    if (!gl.DeleteShader)
        return;
    for (int v = 0; v < 4; ++v)
    {
        if (m_VertexShader[v])
            gl.DeleteShader(m_VertexShader[v]);
        if (m_FragmentShader[v])
            gl.DeleteShader(m_FragmentShader[v]);
        if (m_Programs[v])
            gl.DeleteProgram(m_Programs[v]);
    }
}

bool GlslGpuProgramGLES20::CompileVertexShader(unsigned shader, const std::string& text, bool bindChannels,
                                               unsigned program)
{
    // The defines also take part in the attribute search below, so only the text actually compiled
    // is searched.
    const std::string full = kShaderDefines + text;
    if (!BindStandardAttributes(program, full, bindChannels ? &m_Channels : nullptr))
        return false;
    // With at least two mentions of "TANGENT", the tangent channel takes the first free source
    // slot from 7 to 11, and the attribute location is that slot minus two, for example slot 7
    // gives location 5.
    if (bindChannels && CountOccurrences(full, "TANGENT") >= 2)
    {
        for (int slot = 7; slot <= 11; ++slot)
        {
            if (m_Channels.GetSource(slot) != -1)
                continue;
            m_Channels.Bind(kSourceChannelTangent, slot);
            // The channel is bound even when the location exceeds the attribute limit; only the GL
            // binding is skipped.
            if (slot - 2 < gGraphicsCaps.maxVertexAttribs)
                GLES20().BindAttribLocation(program, slot - 2, "_glesTANGENT");
            break;
        }
    }
    if (!CompileGLSLShader(shader, full))
    {
        ConsolePrintf("GLES20: failed to compile vertex shader:\n%s\n", full.c_str());
        return false;
    }
    return true;
}

bool GlslGpuProgramGLES20::CompileFragmentShader(unsigned shader, const std::string& text)
{
    // GLSL ES fragment shaders have no default float precision, so mediump is declared for every
    // fragment stage.
    const std::string full = std::string(kShaderDefines) + "precision mediump float;\n" + text;
    if (!CompileGLSLShader(shader, full))
    {
        ConsolePrintf("GLES20: failed to compile fragment shader:\n%s\n", full.c_str());
        return false;
    }
    return true;
}

bool GlslGpuProgramGLES20::CompileAndLink(const std::string& text)
{
    // Fails without creating anything when shaders are unsupported or no GL functions are set.
    if (!gGraphicsCaps.hasShaders || !GLES20().CreateProgram)
        return false;
    const HostGL::Functions& gl = GLES20();
    m_Programs[0] = gl.CreateProgram();
    m_Kind = kGpuProgramKindGLSL;
    std::string shared;
    // The vertex block is cut out first and the fragment block is cut from what remains, so shared
    // ends up holding the text outside both blocks, which is prepended to each stage.
    const std::string vertexSection = ExtractSection("VERTEX", text, shared);
    const std::string fragmentSection = ExtractSection("FRAGMENT", shared, shared);
    const std::string vertexText = shared + vertexSection;
    const std::string fragmentText = shared + fragmentSection;

    m_VertexShader[0] = gl.CreateShader(kVertexShader);
    m_FragmentShader[0] = gl.CreateShader(kFragmentShader);
    // On any failure the created GL objects stay in the members and are deleted by the destructor.
    if (!CompileVertexShader(m_VertexShader[0], vertexText, true, m_Programs[0]) ||
        !CompileFragmentShader(m_FragmentShader[0], fragmentText))
        return false;
    gl.AttachShader(m_Programs[0], m_VertexShader[0]);
    gl.AttachShader(m_Programs[0], m_FragmentShader[0]);
    if (LinkAndCheck(m_Programs[0]))
    {
        // The stage sources are kept only after a successful link; Apply builds fog variants from
        // them and treats an empty fragment source as having none.
        m_VertexSource = vertexText;
        m_Source = fragmentText;
        return true;
    }
    PrintGLSLInfoLog(m_Programs[0], 2);
    PrintShaderSource("Vertex Shader:\n%s\n", m_VertexShader[0]);
    PrintShaderSource("Fragment Shader:\n%s\n", m_FragmentShader[0]);
    return false;
}

// Builds the variant for fog mode v (1-3) from the kept sources patched for that mode; on failure
// every object it created is deleted and its slot reset to zero.
bool GlslGpuProgramGLES20::BuildFogVariant(int v)
{
    const HostGL::Functions& gl = GLES20();
    std::string vertexText = m_VertexSource, fragmentText = m_Source;
    if (!PatchGLSLFog(vertexText, fragmentText, v))
        return false;
    m_Programs[v] = gl.CreateProgram();
    m_VertexShader[v] = gl.CreateShader(kVertexShader);
    m_FragmentShader[v] = gl.CreateShader(kFragmentShader);
    // Channel bindings are not recorded again, because the plain program already recorded them.
    bool ok = CompileVertexShader(m_VertexShader[v], vertexText, false, m_Programs[v]) &&
              CompileFragmentShader(m_FragmentShader[v], fragmentText);
    if (ok)
    {
        // The variant keeps the plain program's attribute locations, so the same bindings apply.
        Int attributes = 0;
        gl.GetProgramiv(m_Programs[0], kActiveAttributes, &attributes);
        for (int i = 0; i < attributes; ++i)
        {
            char name[256];
            Sizei length = 0;
            Int size = 0;
            Enum type = 0;
            gl.GetActiveAttrib(m_Programs[0], i, sizeof name, &length, &size, &type, name);
            name[length < Sizei(sizeof name) ? length : Sizei(sizeof name) - 1] = 0;
            const Int location = gl.GetAttribLocation(m_Programs[0], name);
            if (location >= 0)
                gl.BindAttribLocation(m_Programs[v], location, name);
        }
        gl.AttachShader(m_Programs[v], m_VertexShader[v]);
        gl.AttachShader(m_Programs[v], m_FragmentShader[v]);
        ok = LinkAndCheck(m_Programs[v]);
    }
    if (!ok)
    {
        gl.DeleteShader(m_VertexShader[v]);
        gl.DeleteShader(m_FragmentShader[v]);
        gl.DeleteProgram(m_Programs[v]);
        m_VertexShader[v] = m_FragmentShader[v] = m_Programs[v] = 0;
        return false;
    }
    GatherUniforms(m_Programs[v], m_Params[v]);
    // These two locations are looked up here because GatherUniforms leaves out the fog uniforms.
    m_FogParamsLocation[v] = gl.GetUniformLocation(m_Programs[v], "_quarn_FogParams");
    m_FogColorLocation[v] = gl.GetUniformLocation(m_Programs[v], "_quarn_FogColor");
    return true;
}

int GlslGpuProgramGLES20::Apply(const Shivra::PropertyStore* props)
{
    const FogParams& fog = GetGfxDevice().GetFogParams();
    int v = 0;
    // A fog variant is used only for modes 1-3, when the plain program exists, its sources were
    // kept and that mode has not failed before.
    if (m_Programs[0] && fog.mode >= 1 && fog.mode <= 3 && !m_FogFailed[fog.mode] && !m_Source.empty())
        v = fog.mode;
    if (v > 0 && !m_Programs[v] && !BuildFogVariant(v))
    {
        // The failure is recorded per mode so the build is not retried on every draw; the plain
        // program is used instead.
        m_FogFailed[v] = true;
        v = 0;
    }
    UseGLES20Program(m_Programs[v]);
    UploadProgramParameters(m_Params[v], props, true);
    if (v > 0)
    {
        float values[8];
        std::memcpy(values, fog.color, sizeof fog.color);
        // A range within 0.0001 of zero is treated as no linear fog, so the division below never
        // divides by zero.
        const float range = fog.end - fog.start;
        const bool linear = fog.mode == kFogLinear && (range > 0.0001f || range < -0.0001f);
        // Components 4 and 5 scale the density by two fixed factors for the shader's density-based
        // fog modes.
        values[4] = fog.density * 1.2011224f;
        values[5] = fog.density * 1.442695f;
        // These two values make distance * values[6] + values[7] equal (end - distance) / range:
        // with start 10 and end 30 they are -0.05 and 1.5, giving 1 at distance 10 and 0 at
        // distance 30.
        values[6] = linear ? -1.0f / range : 0.0f;
        values[7] = linear ? fog.end / range : 0.0f;
        const HostGL::Functions& gl = GLES20();
        // Colour (components 0-3) and parameters (4-7) are compared with the cache separately, so
        // a change of one uploads only that uniform.
        if (!m_FogCacheValid[v] || std::memcmp(m_FogCache[v], values, 16) != 0)
            gl.Uniform4fv(m_FogColorLocation[v], 1, values);
        if (!m_FogCacheValid[v] || std::memcmp(m_FogCache[v] + 4, values + 4, 16) != 0)
            gl.Uniform4fv(m_FogParamsLocation[v], 1, values + 4);
        std::memcpy(m_FogCache[v], values, sizeof values);
        m_FogCacheValid[v] = true;
    }
    // The variant actually used (0 for the plain program), which callers can compare with the
    // requested fog mode.
    return v;
}

void GlslGpuProgramGLES20::InvalidateValueCaches()
{
    // Clears the caches of all four variants, including ones that were never built.
    for (int v = 0; v < 4; ++v)
    {
        m_Params[v].InvalidateValueCache();
        m_FogCacheValid[v] = false;
    }
}

GeneratedProgramGLES20::GeneratedProgramGLES20(unsigned vs, unsigned fs) : vertexShader(vs), fragmentShader(fs)
{
    if (!gGraphicsCaps.hasShaders)
        return;
    const HostGL::Functions& gl = GLES20();
    program = gl.CreateProgram();
    // Every standard attribute within the platform limit gets its fixed location whether or not
    // the shaders use it, so generated programs match the buffers' attribute layout.
    for (const StandardAttribute& a : kStandardAttributes)
        if (a.location < gGraphicsCaps.maxVertexAttribs)
            gl.BindAttribLocation(program, a.location, a.name);
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // On link failure program is zero; no parameters are read and the destructor has nothing to
    // delete.
    if (!LinkAndCheck(program))
    {
        PrintGLSLInfoLog(program, 2);
        gl.DeleteProgram(program);
        program = 0;
        return;
    }
    ReadLinkedProgram();
}

// Takes a program that is already linked without linking it again; a zero program is kept as is
// and reads nothing.
GeneratedProgramGLES20::GeneratedProgramGLES20(unsigned linkedProgram) : program(linkedProgram)
{
    if (program)
        ReadLinkedProgram();
}

std::string GeneratedProgramGLES20::Describe(const std::string& vertexSource, const std::string& fragmentSource)
{
    std::string text;
    // The text lists the attribute bindings that would be used and both sources, so it differs
    // between platforms with different attribute limits.
    for (const StandardAttribute& a : kStandardAttributes)
        if (a.location < gGraphicsCaps.maxVertexAttribs)
            text += std::string(a.name) + "=" + std::to_string(a.location) + "\n";
    return text + "vertex:\n" + vertexSource + "\nfragment:\n" + fragmentSource;
}

void GeneratedProgramGLES20::ReadLinkedProgram()
{
    const HostGL::Functions& gl = GLES20();
    // The program must be current for the Uniform1i calls that follow to affect it.
    UseGLES20Program(program);
    for (int i = 0; i < 8; ++i)
    {
        // Samplers named u_sampler0 to u_sampler7 are tied to units 0 to 7; absent names give
        // location -1 and are skipped.
        const Int location = gl.GetUniformLocation(program, ("u_sampler" + std::to_string(i)).c_str());
        if (location >= 0)
            gl.Uniform1i(location, i);
    }
    Int count = 0;
    gl.GetProgramiv(program, kActiveUniforms, &count);
    for (int i = 0; i < count; ++i)
    {
        char name[1024];
        Sizei length = 0;
        Int size = 0;
        Enum type = 0;
        gl.GetActiveUniform(program, i, sizeof name, &length, &size, &type, name);
        name[length < Sizei(sizeof name) ? length : Sizei(sizeof name) - 1] = 0;
        const char* builtin = FindBuiltinUniformName(name);
        const char* paramName = builtin ? builtin : name;
        const Int location = gl.GetUniformLocation(program, name);
        // Array uniforms are recorded once under their reported name, unlike GatherUniforms, and
        // samplers and other types get no parameter.
        switch (type)
        {
        case kFloat: params.AddVectorParam(location, 1, paramName); break;
        case kFloatVec2: params.AddVectorParam(location, 2, paramName); break;
        case kFloatVec3: params.AddVectorParam(location, 3, paramName); break;
        case kFloatVec4: params.AddVectorParam(location, 4, paramName); break;
        case kFloatMat3: params.AddMatrixParam(location, paramName, 3, 3); break;
        case kFloatMat4: params.AddMatrixParam(location, paramName, 4, 4); break;
        default: break;
        }
    }
    // Read once after all parameters are added and kept for later draws.
    readsOnlyTrackedBuiltins = params.ReadsOnlyTrackedBuiltins();
}

GeneratedProgramGLES20::~GeneratedProgramGLES20()
{
    // Only the program is deleted here; the shaders given to the first constructor are not.
    if (program && GLES20().DeleteProgram)
        GLES20().DeleteProgram(program);
}

// Generated programs upload no textures here; builtinVectors may be null, in which case every
// value is read from the properties.
void GeneratedProgramGLES20::ApplyGenerated(const Shivra::PropertyStore* props, const float (*builtinVectors)[4])
{
    UseGLES20Program(program);
    UploadProgramParameters(params, props, false, builtinVectors);
}
