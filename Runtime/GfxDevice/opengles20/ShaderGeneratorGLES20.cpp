/*
 * Builds GLSL ES vertex and fragment shader text that reproduces a fixed-function state held in
 * FixedFunctionStateGLES20. Three comparators give strict weak orderings over that state: a full
 * one, one over vertex-relevant fields, and one over fragment-relevant fields. This lets states
 * key separate caches of programs and shaders. The vertex generator writes transform, per-unit
 * texture coordinates, a fog factor and per-vertex lighting for up to four lights. The fragment
 * generator writes one combiner block per unit, decoded from packed 32-bit words, then the alpha
 * test and fog. Every loop over units goes through ClampedUnits, so at most 8 units count and unit
 * data beyond unitCount never affects ordering or output.
 */
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"

#include <cstring>
#include <sstream>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Built-in matrix uniform entries the generated text uses.
const char* const kMVP = "glstate_matrix_mvp";
// Per-unit texture matrices append the unit index, as in glstate_matrix_texture0.
const char* const kModelView = "glstate_matrix_modelview0";
const char* const kTextureMatrix = "glstate_matrix_texture";

// As used below, indices 0-3 hold light diffuse colours, 4-7 positions, 8-11 spot directions and
// 12-15 attenuation, one per light. Index 16 is declared only.
const char* LightVector(int index)
{
    return GetBuiltinVectorParamName(index);
}

// Lexicographic comparison over a list of fields; each step returns early on a difference.
#define QUARN_COMPARE_FIELD(type, field)                                                                              \
    if (type(a.field) != type(b.field))                                                                               \
        return type(a.field) < type(b.field);

// Compares the leading fields shared by the full and vertex orderings, in a fixed order, each cast
// to the named type. decided is true once a field differs, and the result is that field's order.
// When all are equal it returns false with decided false, so the caller goes on.
bool LessVertexHead(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b, bool& decided)
{
    decided = true;
    QUARN_COMPARE_FIELD(uint8_t, lightingEnabled)
    QUARN_COMPARE_FIELD(uint8_t, specularEnabled)
    QUARN_COMPARE_FIELD(uint8_t, onlyDirectionalLights)
    QUARN_COMPARE_FIELD(int8_t, lightCount)
    QUARN_COMPARE_FIELD(uint8_t, useConstantColor)
    QUARN_COMPARE_FIELD(uint8_t, colorMaterialAmbientDiffuse)
    QUARN_COMPARE_FIELD(uint8_t, colorMaterialEmission)
    QUARN_COMPARE_FIELD(int8_t, fogMode)
    QUARN_COMPARE_FIELD(int32_t, unitCount)
    decided = false;
    return false;
}

// Clamps the unit count to 0..8, so -1 gives 0 and 12 gives 8.
int ClampedUnits(const FixedFunctionStateGLES20& s)
{
    return s.unitCount < 0 ? 0 : (s.unitCount > 8 ? 8 : s.unitCount);
}
}

// memset zeroes padding as well as fields, so equal states are also bytewise equal. Combiner words
// then start at all ones, and specular starts enabled.
FixedFunctionStateGLES20::FixedFunctionStateGLES20()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (int i = 0; i < 8; ++i)
        colorCombiner[i] = alphaCombiner[i] = 0xFFFFFFFFu;
    specularEnabled = 1;
}

// unitCount is already equal when the loop runs, so ClampedUnits(a) bounds both states.
bool FullStateCompareGLES20::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    bool decided;
    const bool less = LessVertexHead(a, b, decided);
    if (decided)
        return less;
    for (int i = 0; i < ClampedUnits(a); ++i)
    {
        QUARN_COMPARE_FIELD(uint8_t, cubeMap[i])
        QUARN_COMPARE_FIELD(int32_t, texGen[i])
        QUARN_COMPARE_FIELD(uint32_t, colorCombiner[i])
        QUARN_COMPARE_FIELD(uint32_t, alphaCombiner[i])
    }
    QUARN_COMPARE_FIELD(uint8_t, whiteUnits)
    QUARN_COMPARE_FIELD(int8_t, alphaTest)
    return false;
}

// Ignores combiners, white units and the alpha test, so states differing only there share one
// vertex shader.
bool VertexStateCompareGLES20::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    bool decided;
    const bool less = LessVertexHead(a, b, decided);
    if (decided)
        return less;
    for (int i = 0; i < ClampedUnits(a); ++i)
    {
        QUARN_COMPARE_FIELD(uint8_t, cubeMap[i])
        QUARN_COMPARE_FIELD(int32_t, texGen[i])
    }
    return false;
}

// Ignores lighting and colour-material fields, which affect only the vertex shader.
bool FragmentStateCompareGLES20::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    QUARN_COMPARE_FIELD(int8_t, fogMode)
    QUARN_COMPARE_FIELD(int32_t, unitCount)
    for (int i = 0; i < ClampedUnits(a); ++i)
    {
        QUARN_COMPARE_FIELD(uint8_t, cubeMap[i])
        QUARN_COMPARE_FIELD(int32_t, texGen[i])
        QUARN_COMPARE_FIELD(uint32_t, colorCombiner[i])
        QUARN_COMPARE_FIELD(uint32_t, alphaCombiner[i])
    }
    QUARN_COMPARE_FIELD(uint8_t, whiteUnits)
    QUARN_COMPARE_FIELD(int8_t, alphaTest)
    return false;
}
#undef QUARN_COMPARE_FIELD

std::string GenerateVertexShader(const FixedFunctionStateGLES20& s)
{
    const int units = ClampedUnits(s);
    bool eyeForTexGen = false;
    for (int i = 0; i < units; ++i)
        eyeForTexGen |= s.texGen[i] == 4;
    const bool lighting = s.lightingEnabled != 0;
    // Eye-space position is needed for point or spot lighting, fog, or a texGen-4 unit. Lighting
    // with two directional-only lights and no fog or texGen 4 skips the model-view matrix
    // entirely.
    const bool needsEye = (lighting && s.lightCount > 0 && !s.onlyDirectionalLights) || s.fogMode > 0 || eyeForTexGen;
    // Colour-material flags take the material term from the per-vertex colour instead of the
    // uniform material.
    const char* ambientSrc = s.colorMaterialAmbientDiffuse ? "vertexColor" : "_glesFrontMaterial.ambient";
    const char* diffuseSrc = s.colorMaterialAmbientDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const char* emissionSrc = s.colorMaterialEmission ? "vertexColor" : "_glesFrontMaterial.emission";

    std::ostringstream o;
    o << "uniform highp mat4 " << kMVP << ";\n";
    if (needsEye)
        o << "uniform highp mat4 " << kModelView << ";\n";
    o << "attribute highp vec4 _glesVertex;\n"
      << "attribute mediump vec3 _glesNormal;\n";
    o << (s.useConstantColor ? "uniform lowp vec4 _glesFFColor;\n" : "attribute lowp vec4 _glesColor;\n");
    o << "varying lowp vec4 v_color;\n";
    if (s.fogMode > 0)
        o << "uniform highp vec4 _glesFogParams;\n"
          << "varying lowp float _glesFogFactor;\n";
    for (int i = 0; i < units; ++i)
    {
        o << "attribute highp vec4 _glesMultiTexCoord" << i << ";\n";
        // The varying type depends on the unit. Cube maps pass vec3. texGen 2 passes the full vec4
        // for division in the fragment shader. All other units are divided by w here and pass
        // vec2.
        if (s.cubeMap[i])
            o << "varying highp vec3 v_texCoord" << i;
        else if (s.texGen[i] == 2)
            o << "varying highp vec4 v_texGenObjCoord" << i;
        else
            o << "varying highp vec2 v_texCoord" << i;
        o << ";\n";
        o << "uniform highp mat4 " << kTextureMatrix << i << ";\n";
    }
    if (lighting)
    {
        o << "struct LightModelParameters {\n"
          << "    vec4 ambient;\n"
          << "};\n"
          << "struct MaterialParameters {\n"
          << "    vec4 emission;\n"
          << "    vec4 ambient;\n"
          << "    vec4 diffuse;\n"
          << "    vec4 specular;\n"
          << "    float shininess;\n"
          << "};\n"
          << "uniform LightModelParameters _glesLightModel;\n"
          << "uniform MaterialParameters _glesFrontMaterial;\n";
        if (s.lightCount > 0)
        {
            o << "struct LightSourceParameters {\n"
              << "    vec4 diffuse;\n"
              << "    vec4 position;\n"
              << "    vec3 spotDirection;\n"
              << "    vec4 atten;\n"
              << "};\n";
            o << "uniform vec4 " << LightVector(16) << ";\n";
            for (int i = 0; i < 4; ++i)
            {
                o << "uniform vec4 " << LightVector(i) << ";\n";
                o << "uniform vec4 " << LightVector(4 + i) << ";\n";
                o << "uniform vec4 " << LightVector(8 + i) << ";\n";
                o << "uniform vec4 " << LightVector(12 + i) << ";\n";
            }
            o << "uniform mat3 _glesNormalMatrix;\n";
            // Handles both light kinds: with from.w = 1 and a directional light (w = 0) it yields
            // the light's xyz, and with a point light (w = 1) it yields to - from.
            o << "\nvec3 direction (vec4 from, vec4 to)\n"
              << "{\n"
              << "    return (to.xyz * from.w - from.xyz * to.w);\n"
              << "}\n";
            o << "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n"
              << "{\n"
              << "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
              << "    vec3 color = NdotL * " << diffuseSrc << ".rgb * light.diffuse.rgb;\n";
            // The half vector assumes the viewer lies along +Z in eye space.
            if (s.specularEnabled)
                o << "    if (NdotL > 0.0)\n"
                  << "    {\n"
                  << "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
                  << "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                  << "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * "
                     "light.diffuse.rgb;\n"
                  << "    }\n";
            o << "    return color;\n"
              << "}\n";
            o << "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n"
              << "{\n"
              << "    vec3 dirToLight = light.position.xyz;\n"
              << "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
              << "}\n";
            // With atten.z = 0.5 and a squared distance of 4, att = 1 / 3. The spot term (rho -
            // atten.x) * atten.y is clamped to 0..1 before scaling the light.
            o << "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 "
                 "vertexColor)\n"
              << "{\n"
              << "    vec3 dirToLight = direction(eyePosition, light.position);\n"
              << "    float distSqr = dot(dirToLight, dirToLight);\n"
              << "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
              << "    dirToLight *= inversesqrt(distSqr);\n"
              << "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
              << "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
              << "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
              << "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, "
                 "1.0);\n"
              << "}\n";
        }
    }
    o << "\nvoid main()\n"
      << "{\n"
      << "    gl_Position = " << kMVP << " * _glesVertex;\n";
    o << (s.useConstantColor ? "    vec4 vertexColor = _glesFFColor;\n" : "    vec4 vertexColor = _glesColor;\n");
    if (needsEye)
        o << "    highp vec4 eyePosition  = " << kModelView << " * _glesVertex;\n";
    for (int i = 0; i < units; ++i)
    {
        std::ostringstream m;
        m << kTextureMatrix << i;
        const std::string matrix = m.str();
        if (s.cubeMap[i])
        {
            o << "    v_texCoord" << i << " = vec3(" << matrix << " * _glesMultiTexCoord" << i << ");\n";
            // texGen 4 on a cube unit replaces the transformed coordinate with a reflection of the
            // eye position about it.
            if (s.texGen[i] == 4)
                o << "    vec3 n = v_texCoord" << i << ".xyz;\n"
                  << "    v_texCoord" << i << " = reflect(eyePosition.xyz * eyePosition.w, n);\n";
        }
        else if (s.texGen[i] == 2)
            o << "    v_texGenObjCoord" << i << " = (" << matrix << " * _glesMultiTexCoord" << i << ").xyzw;\n";
        else
            o << "    vec4 tmpTexCoord" << i << " = (" << matrix << " * _glesMultiTexCoord" << i << ").xyzw;\n"
              << "    v_texCoord" << i << " = tmpTexCoord" << i << ".xy / tmpTexCoord" << i << ".w;\n";
    }
    // Mode 1 is linear with z * d + w. Mode 2 is exp2 of -y * d. Mode 3 is exp2 of the negated
    // square of x * d. Here d is the eye-space distance.
    if (s.fogMode >= 1 && s.fogMode <= 3)
        o << "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
    if (s.fogMode == 1)
        o << "\t_glesFogFactor = clamp(_glesFogParams.z * fogFragCoord + _glesFogParams.w, 0.0, 1.0);\n";
    else if (s.fogMode == 2)
        o << "\tfloat _fogArg = _glesFogParams.y * fogFragCoord;\n"
          << "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n";
    else if (s.fogMode == 3)
        o << "\tfloat _fogArg = _glesFogParams.x * fogFragCoord;\n"
          << "\t_glesFogFactor = clamp(exp2(-_fogArg*_fogArg), 0.0, 1.0);\n";
    if (!lighting)
        o << "    v_color = vertexColor;\n";
    else
    {
        // The base colour is emission plus ambient times the light-model ambient, before any light
        // is added.
        o << "    vec3 color        = " << emissionSrc << ".rgb + " << ambientSrc << ".rgb * _glesLightModel.ambient.rgb;\n";
        if (s.lightCount > 0)
        {
            o << "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Caps lighting at four lights, even when lightCount is higher.
            for (int i = 0; i < 4 && i < s.lightCount; ++i)
            {
                o << "    LightSourceParameters light" << i << ";\n"
                  << "    light" << i << ".diffuse = " << LightVector(i) << ";\n"
                  << "    light" << i << ".position = " << LightVector(4 + i) << ";\n"
                  << "    light" << i << ".spotDirection = " << LightVector(8 + i) << ".xyz;\n"
                  << "    light" << i << ".atten = " << LightVector(12 + i) << ";\n";
                if (s.onlyDirectionalLights)
                    o << "    color += computeDirLight(light" << i << ", eyeNormal, vertexColor);\n";
                else
                    o << "    color += computeSpotLight(light" << i << ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Alpha comes from the diffuse source, so it is vertex alpha under colour material.
        o << "    float alpha = " << diffuseSrc << ".a;\n"
          << "    v_color = vec4(color, alpha);\n";
    }
    o << "}\n";
    return o.str();
}

// Operands 2 and 3 invert their source as 1 - x. Operands 0 and 2 take colour channels, and 1 and
// 3 take alpha replicated to the width given by kind (0 vec4, 1 vec3, 2 float). Operand 3 on
// source 1 with kind 1 writes (vec4(1.0) - texture).aaa, and operands above 3 get no swizzle.
void WriteCombinerArgument(std::ostream& out, int unit, int kind, int operand, int source)
{
    out << "(";
    if (operand == 2 || operand == 3)
        out << "vec4(1.0) - ";
    switch (source)
    {
    case 0: out << "prev"; break;
    case 1: out << "texture"; break;
    case 2: out << "_glesTextureEnvColor" << unit; break;
    default: out << "v_color"; break;
    }
    out << ")";
    static const char* const kColorSwizzles[3] = {".rgba", ".rgb", ".a"};
    static const char* const kAlphaSwizzles[3] = {".aaaa", ".aaa", ".a"};
    if (operand == 0 || operand == 2)
        out << kColorSwizzles[kind];
    else if (operand == 1 || operand == 3)
        out << kAlphaSwizzles[kind];
}

// Word layout: bits 0-1 are source B, bits 2-7 operand B, bits 8-15 the operation byte, bits 16-17
// source A, bits 18-23 operand A, and the top byte is the scale. A word of 0x01000201 decodes to
// an add, writing color = ((prev).rgba + (texture).rgba); with kind 0.
void WriteCombinerStatement(std::ostream& out, int unit, uint32_t word, int kind)
{
    enum
    {
        kReplace, kModulate, kAdd, kAddSigned, kSubtract, kLerp, kDot3, kDot3RGBA,
        // Three-argument forms only come from the form bits, never from the operation value.
        kMultiplyAdd = 0x100,
        kMultiplySubtract = 0x101,
    };
    const int sourceB = word & 3;
    const int operandB = (word >> 2) & 0x3F;
    const int sourceA = (word >> 16) & 3;
    const int operandA = (word >> 18) & 0x3F;
    const int scale = int(word >> 24);
    const int opByte = (word >> 8) & 0xFF;
    int operation = opByte & 0x7F;
    int sourceC = 0, operandC = 0;
    // Bit 15 marks a three-argument form. Its other fields overlap the operation byte, so the
    // operation comes only from bits 13-14.
    if (word & 0x8000)
    {
        sourceC = (word >> 8) & 3;
        // Setting the low bit makes operand C odd, so 0 becomes 1 (alpha) and 2 becomes 3
        // (inverted alpha).
        operandC = ((word >> 10) & 7) | 1;
        switch ((word >> 13) & 3)
        {
        case 0: operation = kLerp; break;
        case 1: operation = kMultiplyAdd; break;
        case 3: operation = kMultiplySubtract; break;
        default:
            // The two messages here are logged under fixed line numbers: log readers match on them.
            LogMessage("Combiner function not supported by OpenGLES, defaulting to LERP!", 0, QUARN_LOG_SOURCE, 442,
                       kLogModeError);
            operation = kLerp;
            break;
        }
    }
    // Dot3 always writes the whole vec4. In an alpha-only pass it writes nothing, and the alpha
    // set by the colour pass stands.
    if (operation == kDot3 || operation == kDot3RGBA)
    {
        if (kind == 2)
            return;
        kind = 0;
    }
    static const char* const kTypes[3] = {"vec4", "vec3", "float"};
    const char* type = kTypes[kind];
    out << "        color" << (kind == 1 ? ".rgb" : (kind == 2 ? ".a" : "")) << " = ";
    auto A = [&](int k) { WriteCombinerArgument(out, unit, k, operandA, sourceA); };
    auto B = [&](int k) { WriteCombinerArgument(out, unit, k, operandB, sourceB); };
    auto C = [&](int k) { WriteCombinerArgument(out, unit, k, operandC, sourceC); };
    switch (operation)
    {
    case kReplace: A(kind); break;
    case kModulate: A(kind); out << " * "; B(kind); break;
    case kAdd: out << "("; A(kind); out << " + "; B(kind); out << ")"; break;
    case kAddSigned: out << "("; A(kind); out << " + "; B(kind); out << " - " << type << "(0.5)" << ")"; break;
    case kSubtract: out << "("; A(kind); out << " - "; B(kind); out << ")"; break;
    // mix weights A by C's alpha, so C.a = 1 gives A and 0 gives B.
    case kLerp: out << "mix("; B(kind); out << ", "; A(kind); out << ", "; C(2); out << ")"; break;
    case kDot3:
        out << "vec4" << "(vec3(4.0 * dot(";
        A(1);
        out << " - vec3(0.5), ";
        B(1);
        out << " - vec3(0.5))), ";
        A(2);
        out << ")";
        break;
    case kDot3RGBA:
        out << "vec4" << "(4.0 * dot(";
        A(1);
        out << " - vec3(0.5), ";
        B(1);
        out << " - vec3(0.5)))";
        break;
    case kMultiplyAdd: out << "("; A(kind); out << " * "; C(kind); out << " + "; B(kind); out << ")"; break;
    case kMultiplySubtract: out << "("; A(kind); out << " * "; C(kind); out << " - "; B(kind); out << ")"; break;
    default:
    {
        char message[64];
        std::snprintf(message, sizeof message, "Error: Unsupported combiner operation %d\n", opByte);
        LogMessage(message, 0, QUARN_LOG_SOURCE, 662, kLogModeError);
        out << type << "(1.0)";
        break;
    }
    }
    // The top byte scales the result: a scale of 2 appends * float(2.0).
    if (scale != 1)
        out << " * float(" << scale << ".0)";
    out << ";\n";
}

std::string GenerateFragmentShader(const FixedFunctionStateGLES20& s)
{
    const int units = ClampedUnits(s);
    // alphaTest values 0 and 8 emit no test, no uniform and no discard.
    const bool alphaOn = s.alphaTest != 0 && s.alphaTest != 8;
    std::ostringstream o;
    o << "varying lowp vec4 v_color;\n";
    if (alphaOn)
        o << "uniform lowp float _glesAlphaTestReference;\n";
    if (s.fogMode > 0)
        o << "uniform lowp vec4 _glesFogColor;\n"
          << "varying lowp float _glesFogFactor;\n";
    // A unit whose texture is constant white reads neither coordinates nor a sampler.
    auto white = [&](int unit) { return !s.cubeMap[unit] && (s.whiteUnits >> unit & 1) != 0; };
    for (int i = 0; i < units; ++i)
    {
        if (s.cubeMap[i])
            o << "varying highp vec3 v_texCoord" << i << ";\n"
              << "uniform samplerCube u_sampler" << i << ";\n";
        else if (!white(i))
        {
            if (s.texGen[i] == 2)
                o << "varying highp vec4 v_texGenObjCoord" << i;
            else
                o << "varying highp vec2 v_texCoord" << i;
            o << ";\n"
              << "uniform sampler2D u_sampler" << i << ";\n";
        }
        o << "uniform mediump vec4 _glesTextureEnvColor" << i << ";\n";
    }
    o << "\nvoid main()\n"
      << "{\n"
      << "    lowp vec4 color = v_color;\n";
    // texGen-2 units divide their projective coordinate here, giving the vec2 the sampling code
    // below expects.
    for (int i = 0; i < units; ++i)
        if (!s.cubeMap[i] && s.texGen[i] == 2 && !white(i))
            o << "\thighp vec2 v_texCoord" << i << " = v_texGenObjCoord" << i << ".xy / v_texGenObjCoord" << i
              << ".w;\n";
    for (int i = 0; i < units; ++i)
    {
        o << "    {\n        /* Combiner " << i << " */\n";
        if (white(i))
            o << "        lowp vec4 texture = vec4(1.0);\n";
        else
            o << "        lowp vec4 texture = " << (s.cubeMap[i] ? "textureCube" : "texture2D") << "(u_sampler" << i
              << ", v_texCoord" << i << ");\n";
        // The first unit combines with the vertex colour, and each later unit with the colour
        // accumulated so far.
        o << "        lowp vec4 prev = " << (i == 0 ? "v_color" : "color") << ";\n";
        // Equal words produce one vec4 statement. Differing words split into an rgb statement
        // followed by an alpha statement.
        if (s.colorCombiner[i] != s.alphaCombiner[i])
        {
            WriteCombinerStatement(o, i, s.colorCombiner[i], 1);
            WriteCombinerStatement(o, i, s.alphaCombiner[i], 2);
        }
        else
            WriteCombinerStatement(o, i, s.colorCombiner[i], 0);
        o << "    }\n";
    }
    if (alphaOn)
    {
        const char* op = ">=";
        // Each value selects the comparison under which the fragment is discarded. For example, 4
        // discards when color.a is greater than the reference.
        switch (s.alphaTest)
        {
        case 2: op = ">="; break;
        case 3: op = "!="; break;
        case 4: op = ">"; break;
        case 5: op = "<="; break;
        case 6: op = "=="; break;
        case 7: op = "<"; break;
        default: op = "<"; break;  // Never: no value passes
        }
        o << "    if (color.a " << op << "_glesAlphaTestReference)\n"
          << "        discard;\n";
    }
    // A fog factor of 1 keeps the computed colour and 0 gives the fog colour. Alpha is never
    // fogged.
    if (s.fogMode > 0)
        o << "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n";
    else
        o << "    gl_FragColor = color;\n";
    o << "}\n";
    return o.str();
}
