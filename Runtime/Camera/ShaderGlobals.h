#pragma once
// Values the pipeline publishes to every shader: the device's built-in vectors and matrices
// (looked up by name once per call site), global shader keywords and global textures.
#include <cstdint>

class Texture;
class Matrix4x4f;

class BuiltinVector
{
public:
    explicit BuiltinVector(const char* name);
    void Set(float x, float y, float z, float w) const;
    void Set(const float value[4]) const { Set(value[0], value[1], value[2], value[3]); }
    const float* Get() const;

private:
    int m_Slot = -1;
};

class BuiltinMatrix
{
public:
    explicit BuiltinMatrix(const char* name);
    void Set(const Matrix4x4f& value) const;

private:
    int m_Slot = -1;
};

// A keyword's bit in the global keyword mask; 0 for a keyword without a bit.
uint32_t ShaderKeywordBit(const char* keyword);
// Switches the bits of `on` on and those of `off` off.
void SwitchShaderKeywords(uint32_t on, uint32_t off);

void SetGlobalTexture(int propertyName, Texture* texture);
void SetGlobalMatrix(int propertyName, const Matrix4x4f& value);
