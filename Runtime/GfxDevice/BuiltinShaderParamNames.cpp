/*
 * Maps the engine's built-in shader names to slot indices and back, by linear scans over fixed
 * tables of string literals. Textures and vectors are looked up by table position, matrices by a
 * slot stored beside each name, and the vector table's last twelve entries are redirected to
 * earlier slots through ResolveVectorSlot. BindBuiltinMatrixUniform fills a caller's table with a
 * uniform's location and shape, and keeps one bit per uniform in boundMask that says whether the
 * program has it.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Pairs a name with the slot it writes; several names may carry the same slot.
struct NamedSlot
{
    const char* name;
    int slot;
};

// Both spellings of grey appear and each keeps its own index; texture lookup does no aliasing.
const char* const kTextureNames[kBuiltinTexEnvNameCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "quarn_Lightmap", "quarn_LightmapInd",
};

// Positions 12 to 16 are aliases: quarn_World2Shadow0, for example, resolves to slot 2, the same
// slot as _World2Shadow, which is why lookups answer entry.slot rather than the position.
const NamedSlot kMatrixNames[kBuiltinMatrixNameCount] = {
    {"_WorldToCamera", 0},        {"_CameraToWorld", 1},        {"_World2Shadow", 2},
    {"_World2Shadow1", 3},        {"_World2Shadow2", 4},        {"_World2Shadow3", 5},
    {"quarn_LightmapMatrix", 6},  {"_Projector", 7},            {"_ProjectorDistance", 8},
    {"_ProjectorClip", 9},        {"_GUIClipTextureMatrix", 10}, {"_LightMatrix0", 11},
    {"quarn_World2Shadow", 2},    {"quarn_World2Shadow0", 2},   {"quarn_World2Shadow1", 3},
    {"quarn_World2Shadow2", 4},   {"quarn_World2Shadow3", 5},
};

const char* const kVectorNames[kBuiltinVectorNameCount] = {
    "quarn_LightColor0", "quarn_LightColor1", "quarn_LightColor2", "quarn_LightColor3",
    "quarn_LightPosition0", "quarn_LightPosition1", "quarn_LightPosition2", "quarn_LightPosition3",
    "glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection",
    "glstate_light3_spotDirection", "quarn_LightAtten0", "quarn_LightAtten1", "quarn_LightAtten2",
    "quarn_LightAtten3", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange",
    "quarn_Ambient", "quarn_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightShadowData", "quarn_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "quarn_ShadowSplitSpheres0", "quarn_ShadowSplitSpheres1", "quarn_ShadowSplitSpheres2",
    "quarn_ShadowSplitSpheres3", "quarn_ShadowSplitSqRadii", "quarn_ShadowFadeCenterAndType", "quarn_Scale",
    "quarn_SHAr", "quarn_SHAg", "quarn_SHAb", "quarn_SHBr", "quarn_SHBg", "quarn_SHBb", "quarn_SHC", "_Time",
    "_SinTime", "_CosTime", "_PiTime", "quarn_4LightPosX0", "quarn_4LightPosY0", "quarn_4LightPosZ0",
    "quarn_4LightAtten0", "quarn_LightmapST", "quarn_FogStart", "quarn_FogEnd", "quarn_FogDensity",
    "quarn_FogColor", "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize",
    "grey_TexelSize", "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize",
    "lightmap_TexelSize", "quarn_Lightmap_TexelSize", "quarn_LightmapInd_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_glesFFColor", "_glesTextureEnvColor0",
    "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3", "_glesTextureEnvColor4",
    "_glesTextureEnvColor5", "_glesTextureEnvColor6", "_glesTextureEnvColor7", "_glesFrontMaterial.emission",
    "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse", "_glesFrontMaterial.specular",
    "_glesFrontMaterial.shininess", "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
    "glstate_light0_diffuse", "glstate_light1_diffuse", "glstate_light2_diffuse", "glstate_light3_diffuse",
    "glstate_light0_position", "glstate_light1_position", "glstate_light2_position",
    "glstate_light3_position", "glstate_light0_attenuation", "glstate_light1_attenuation",
    "glstate_light2_attenuation", "glstate_light3_attenuation",
};

// Entries 91 and up alias the light colour, position and attenuation slots of lights 0-3.
int ResolveVectorSlot(int index)
{
    // Positions below 91 are their own slot. Above, each group of four maps onto a base: 97 gives
    // group 1, light 2, so slot 4 + 2 = 6, the slot of quarn_LightPosition2; 101 gives group 2,
    // light 2, so slot 14. The last position, 102, still falls in group 2, so the three bases
    // cover the table.
    if (index < 91)
        return index;
    const int group = (index - 91) / 4;
    const int light = (index - 91) % 4;
    static const int kGroupBase[3] = {0, 4, 12};
    return kGroupBase[group] + light;
}

const char* const kMatrixUniformNames[kBuiltinMatrixUniformCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "glstate_matrix_projection",
    "_World2Object", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2",
    "glstate_matrix_texture3", "glstate_matrix_texture4", "glstate_matrix_texture5",
    "glstate_matrix_texture6", "glstate_matrix_texture7", "_glesNormalMatrix",
};
}

const char* GetBuiltinTextureParamName(int index)
{
    return kTextureNames[index];
}

const char* GetBuiltinMatrixParamName(int index)
{
    // The index is a table position, not a slot; for positions 0 to 11 the two are equal.
    return kMatrixNames[index].name;
}

const char* GetBuiltinVectorParamName(int index)
{
    return kVectorNames[index];
}

bool FindBuiltinTextureParam(const char* name, int* outIndex)
{
    // Linear scan with strcmp, so name must be non-null; the answer is the table position, since
    // no texture name is an alias.
    for (int i = 0; i < kBuiltinTexEnvNameCount; ++i)
    {
        if (std::strcmp(name, kTextureNames[i]) == 0)
        {
            if (outIndex)
                *outIndex = i;
            return true;
        }
    }
    return false;
}

bool FindBuiltinMatrixParam(const char* name, int* outIndex)
{
    // The first matching entry wins, and the stored slot, not the loop position, is written.
    for (const NamedSlot& entry : kMatrixNames)
    {
        if (std::strcmp(name, entry.name) == 0)
        {
            if (outIndex)
                *outIndex = entry.slot;
            return true;
        }
    }
    return false;
}

bool FindBuiltinVectorParam(const char* name, int* outIndex)
{
    for (int i = 0; i < kBuiltinVectorNameCount; ++i)
    {
        if (std::strcmp(name, kVectorNames[i]) == 0)
        {
            // Names at position 91 and above write the slot they alias rather than their own
            // position.
            if (outIndex)
                *outIndex = ResolveVectorSlot(i);
            return true;
        }
    }
    return false;
}

const char* GetBuiltinMatrixUniformName(int index)
{
    return kMatrixUniformNames[index];
}

bool BindBuiltinMatrixUniform(BuiltinMatrixBindings& table, const char* name, int location, int rows, int columns)
{
    for (int i = 0; i < kBuiltinMatrixUniformCount; ++i)
    {
        if (std::strcmp(name, kMatrixUniformNames[i]) == 0)
        {
            // Location is narrowed to 16 bits and rows and columns to 8 bits.
            table.entries[i].location = static_cast<int16_t>(location);
            table.entries[i].rows = static_cast<uint8_t>(rows);
            table.entries[i].cols = static_cast<uint8_t>(columns);
            // A negative location marks the uniform as absent: its bit is cleared, though the
            // entry still records the values. For example, _Object2World at position 2 with
            // location 5 sets the bit of value 4.
            if (location >= 0)
                table.boundMask |= 1u << i;
            else
                table.boundMask &= ~(1u << i);
            // True on a name match whatever the location; on false the table is untouched.
            return true;
        }
    }
    return false;
}
