#pragma once
// The run-time value of one texture property: the bound device texture and its dimension, the
// texture matrix built from placement (scale, rotation about a pivot, offset), coordinate
// generation and mip bias. The device applies it to one texture unit through a compact record.
#include <cstdint>

#include "External/shivra/Library/ValueOrProperty.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"

typedef List<TextureUserNode> TexEnvUserList;

// What a texture tells the environments it is assigned to (DescribeTextureForTexEnv); the
// environment joins the texture's users list (or the given list) so the texture can reach it
// when its mip bias or UV scale changes.
struct TexEnvTextureInfo
{
    TextureID textureID = 0;
    int dimension = kTexDim2D;
    float uvScaleX = 1, uvScaleY = 1;
    float mipBias = 0;
    float texelSizeX = 1, texelSizeY = 1;
    int width = 1, height = 1;
    Texture* texture = nullptr;
    TexEnvUserList* users = nullptr;
};

TexEnvTextureInfo DescribeTextureForTexEnv(Texture& texture);

// One texture unit's set-up, prepared from an environment and applied by the device.
struct TextureUnitSetup
{
    Matrix4x4f matrix;
    TextureID textureID = 0;
    int nameID = -1;
    float mipBias = 0;
    uint8_t dimensionAndTexGen = 0;  // dimension in the low 4 bits, generation mode in the high 4
    uint8_t flags = 0;               // bit 0: the matrix is the identity

    int GetDimension() const { return dimensionAndTexGen & 0xF; }
    int GetTexGen() const { return dimensionAndTexGen >> 4; }
    bool IsIdentity() const { return (flags & 1) != 0; }
};

const char* GetTextureDimensionName(int dimension);

class TexEnv : public TextureUser
{
public:
    TexEnv();
    // From a parsed texture property: its dimension, generation mode, default texture name and
    // matrix property name (either may be empty).
    TexEnv(int dimension, int texGen, const char* defaultTextureName, const char* matrixPropertyName);
    // Takes every value but the "_ST" pointer; a linked source gets the copy linked just before it.
    TexEnv(const TexEnv& source);
    virtual ~TexEnv() = default;
    TexEnv& operator=(const TexEnv&) = delete;

    void SetTexture(TextureID textureID, int dimension, const TexEnvTextureInfo* texture, Vector4f* scaleOffset);
    // Assigns a texture (null: none), checking its dimension; outTexelSize receives
    // (texel size x, y, width, height) when given.
    void AssignTexture(const TexEnvTextureInfo* texture, Vector4f* outTexelSize);
    void SetRawTexture(TextureID textureID, float uvScaleX, float uvScaleY);

    void SetOffset(float x, float y);
    void SetScale(float x, float y);
    void SetPivot(float x, float y);
    void SetRotation(float degrees);
    // 0 scale x, 1 scale y, 2 offset x, 3 offset y, 4 pivot x, 5 pivot y, 6 rotation.
    void SetPlacementComponent(int index, float value);
    void SetMatrix(const Matrix4x4f& matrix);
    void SetMatrixProperty(int propertyID);
    void ResetPlacement();
    void SetTexGen(int mode) { m_TexGen = mode; }
    void SetDeclaredDimension(int dimension) { m_DeclaredDimension = dimension; }
    void ClearIdentity() { m_IsIdentity = false; }
    void SetScaleOffsetVector(Vector4f* scaleOffset) { m_ScaleOffset = scaleOffset; }

    // The texture reports changes of its own settings.
    void TextureMipBiasChanged(float bias) override { m_MipBias = bias; }
    void TextureUVScaleChanged(float x, float y) override;

    void PrepareApply(int nameID, const Shivra::PropertyStore* props, TextureUnitSetup& out) const;
    static void ApplyToDevice(int unit, const TextureUnitSetup& setup);

    int GetDimension() const { return m_Dimension; }
    int GetDeclaredDimension() const { return m_DeclaredDimension; }
    TextureID GetTextureID() const { return m_TextureID; }
    TextureID GetBoundTextureID() const { return m_BoundTextureID; }
    int GetTexGen() const { return m_TexGen; }
    int GetDefaultTextureName() const { return m_DefaultTextureName; }
    bool IsIdentity() const { return m_IsIdentity; }
    float GetMipBias() const { return m_MipBias; }
    const MatrixOrProperty& GetMatrix() const { return m_Matrix; }
    const float* GetUVScale() const { return m_UVScale; }
    const float* GetScale() const { return m_Scale; }
    const float* GetOffset() const { return m_Offset; }
    float GetRotation() const { return m_Rotation; }
    Vector4f* GetScaleOffsetVector() const { return m_ScaleOffset; }
    bool IsLinkedToTexture() const { return m_TextureLink.IsInList(); }

    // The built-in default texture of a dimension, bound when nothing else is; provided by the
    // built-in texture set-up (0 until it is installed).
    typedef TextureID (*DefaultTextureLookup)(int dimension);
    static void SetDefaultTextureLookup(DefaultTextureLookup lookup);

private:
    void ComputeMatrix();
    void WriteScaleOffset();

    int m_Dimension = kTexDimNone;
    int m_DeclaredDimension = kTexDimAny;
    TextureID m_TextureID = 0;
    TextureID m_BoundTextureID = 0;
    TextureUserNode m_TextureLink;
    Vector4f* m_ScaleOffset = nullptr;
    float m_UVScale[2] = {1, 1};
    float m_MipBias = 0;
    MatrixOrProperty m_Matrix;
    float m_Scale[2] = {1, 1};
    float m_Offset[2] = {0, 0};
    float m_Pivot[2] = {0, 0};
    float m_Rotation = 0;
    bool m_IsIdentity = true;
    int m_TexGen = kTexGenDisabled;
    int m_DefaultTextureName = -1;
};

// Whether texture combiners can take a texture of this dimension on this device.
bool IsCombinerDimensionSupported(int dimension);
