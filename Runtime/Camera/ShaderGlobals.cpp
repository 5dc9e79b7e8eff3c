/*
 * Publishes values to shaders through several helpers. BuiltinVector and BuiltinMatrix look up a
 * slot in the graphics device's built-in parameter arrays once, at construction, and then write or
 * read that slot directly. Writes are skipped, and reads give zeros, when the slot is out of range
 * or there is no device. Other helpers edit the global keyword mask and set global textures and
 * matrices in the shader runtime's global properties.
 */
#include "Runtime/Camera/ShaderGlobals.h"

#include <cstring>

#include "External/shivra/Library/properties.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

BuiltinVector::BuiltinVector(const char* name)
{
    FindBuiltinVectorParam(name, &m_Slot);
}

void BuiltinVector::Set(float x, float y, float z, float w) const
{
    // Out-of-range slots are ignored, so a name the lookup did not resolve to a valid slot makes
    // Set do nothing.
    if (m_Slot < 0 || m_Slot >= BuiltinShaderParamValues::kVectorCount || !IsGfxDevice())
        return;
    // One whole store: the device reads the vector whole right after (per-object values such as the
    // object scale are set just before each draw), and a whole read of four single stores waits.
    const float value[4] = {x, y, z, w};
    std::memcpy(GetGfxDevice().GetBuiltinParamValues().vectors[m_Slot], value, sizeof value);
}

const float* BuiltinVector::Get() const
{
    // Callers get a shared zero vector when there is no slot or no device, so the returned pointer
    // is never null.
    static const float kZero[4] = {0, 0, 0, 0};
    if (m_Slot < 0 || m_Slot >= BuiltinShaderParamValues::kVectorCount || !IsGfxDevice())
        return kZero;
    return GetGfxDevice().GetBuiltinParamValues().vectors[m_Slot];
}

BuiltinMatrix::BuiltinMatrix(const char* name)
{
    FindBuiltinMatrixParam(name, &m_Slot);
}

void BuiltinMatrix::Set(const Matrix4x4f& value) const
{
    if (m_Slot < 0 || m_Slot >= BuiltinShaderParamValues::kMatrixCount || !IsGfxDevice())
        return;
    std::memcpy(GetGfxDevice().GetBuiltinParamValues().matrices[m_Slot], value.GetPtr(), sizeof(float) * 16);
}

uint32_t ShaderKeywordBit(const char* keyword)
{
    const int index = GetShaderKeywordIndex(keyword);
    // Index 3 gives 0x8. A negative index or one past the maximum gives 0, which leaves the mask
    // unchanged in SwitchShaderKeywords.
    return index >= 0 && index < kMaxShaderKeywords ? 1u << index : 0u;
}

void SwitchShaderKeywords(uint32_t on, uint32_t off)
{
    // `off` is cleared before `on` is set, so a bit in both ends up on: mask 0b0110 with on 0b0010
    // and off 0b0011 gives 0b0110.
    SetCurrentShaderKeywordMask((GetCurrentShaderKeywordMask() & ~off) | on);
}

void SetGlobalTexture(int propertyName, Texture* texture)
{
    TexEnvTextureInfo info;
    if (texture)
        info = DescribeTextureForTexEnv(*texture);
    // A null texture passes null info, not a description.
    Shivra::GetGlobalProperties().SetTexture(propertyName, texture ? &info : nullptr);
}

void SetGlobalMatrix(int propertyName, const Matrix4x4f& value)
{
    Shivra::GetGlobalProperties().SetMatrix(propertyName, value);
}
