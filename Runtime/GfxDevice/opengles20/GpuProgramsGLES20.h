#pragma once
// GLSL ES programs on the ES 2.0 device: shader-language programs ("!!GLES" text, with a fog
// variant per fog mode made on demand) and the programs generated for fixed-function keys. Both
// bind vertex inputs to fixed attribute locations and record their uniforms by property name.
#include <string>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Kits/Host/HostGL.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace Shivra
{
class PropertyStore;
}

// Fixed attribute locations of every program.
enum
{
    kGLES20AttribVertex = 0,
    kGLES20AttribColor = 1,
    kGLES20AttribNormal = 2,
    kGLES20AttribTexCoord0 = 3,
};

// The program text's block of a keyword ("#ifdef VERTEX" ... its matching "#endif"): returns the
// text inside the block and writes the text outside it to rest. No block, or no matching
// "#endif", gives an empty section (rest is then the text unchanged).
std::string ExtractSection(const char* keyword, const std::string& text, std::string& rest);

// The built-in name a GLSL uniform stands for (by its GLSL or built-in name), or null.
const char* FindBuiltinUniformName(const char* uniformName);

// kind 0, 1: shader log; 2: program log. True when the log was not empty (it is printed).
bool PrintGLSLInfoLog(unsigned object, int kind);
bool CompileGLSLShader(unsigned shader, const std::string& text);
// Registers every active uniform of a linked program; samplers get consecutive units.
void GatherUniforms(unsigned program, GpuProgramParameters& params);
// Sends the parameters' values (vectors, matrices; textures as units 0, 1, ... when withTextures).
void UploadProgramParameters(GpuProgramParameters& params, const Shivra::PropertyStore* props, bool withTextures);
// The same with the device's built-in vector table given (null: built-in names read nothing).
void UploadProgramParameters(GpuProgramParameters& params, const Shivra::PropertyStore* props, bool withTextures,
                             const float (*builtinVectors)[4]);

class GlslGpuProgramGLES20 : public GpuProgramGL
{
public:
    explicit GlslGpuProgramGLES20(const std::string& text);
    ~GlslGpuProgramGLES20() override;

    const VertexChannelBindings* GetChannelBindings() const override { return &m_Channels; }
    const std::vector<int>* GetTextureParameterNames() const override { return &m_TextureNames; }
    GpuProgramParameters* GetParams() override { return &m_Params[0]; }

    // Makes the program (or its fog variant) current and uploads its values; returns the variant.
    int Apply(const Shivra::PropertyStore* props);
    GpuProgramParameters& GetVariantParams(int variant) { return m_Params[variant]; }
    bool HasFogFailed(int variant) const { return m_FogFailed[variant]; }
    const std::string& GetVertexSource() const { return m_VertexSource; }
    // Forgets the values last sent to GL (after a state invalidation).
    void InvalidateValueCaches();

private:
    bool CompileAndLink(const std::string& text);
    bool CompileVertexShader(unsigned shader, const std::string& text, bool bindChannels, unsigned program);
    bool CompileFragmentShader(unsigned shader, const std::string& text);
    bool BuildFogVariant(int variant);

    GpuProgramParameters m_Params[4];
    VertexChannelBindings m_Channels;
    std::string m_VertexSource;
    unsigned m_VertexShader[4] = {0, 0, 0, 0};
    unsigned m_FragmentShader[4] = {0, 0, 0, 0};
    int m_FogColorLocation[4] = {-1, -1, -1, -1};
    int m_FogParamsLocation[4] = {-1, -1, -1, -1};
    bool m_FogFailed[4] = {false, false, false, false};
    std::vector<int> m_TextureNames;
    float m_FogCache[4][8];
    bool m_FogCacheValid[4] = {false, false, false, false};
};

// A program linked from generated vertex and fragment shaders (program 0 when linking failed).
struct GeneratedProgramGLES20
{
    GeneratedProgramGLES20(unsigned vertexShader, unsigned fragmentShader);
    // Takes over a program already linked (from a kept binary): it has no shaders of its own.
    explicit GeneratedProgramGLES20(unsigned linkedProgram);
    ~GeneratedProgramGLES20();
    GeneratedProgramGLES20(const GeneratedProgramGLES20&) = delete;
    GeneratedProgramGLES20& operator=(const GeneratedProgramGLES20&) = delete;

    void ApplyGenerated(const Shivra::PropertyStore* props, const float (*builtinVectors)[4]);

    unsigned program = 0;
    unsigned vertexShader = 0;
    unsigned fragmentShader = 0;
    GpuProgramParameters params;
    // Every uniform reads a built-in vector the device's values generation tracks (set once linked).
    bool readsOnlyTrackedBuiltins = false;

    // Everything a generated program follows from once linked: its two sources and the attribute
    // bindings every generated program is linked with. A kept binary is found by it.
    static std::string Describe(const std::string& vertexSource, const std::string& fragmentSource);

private:
    // Sampler units and the parameter table of the linked program.
    void ReadLinkedProgram();
};

// Every live shader-language program forgets the uniform values it last sent (state invalidation).
void InvalidateProgramValueCachesGLES20();

// The GL table and program binding the programs use; set by the ES 2.0 device.
const HostGL::Functions& GLES20();
void SetGLES20Functions(const HostGL::Functions* gl);
// Binds a program through the device's cache (skips a call when it is already current).
void UseGLES20Program(unsigned program);
