/*
 * Implements the run-time texture environment: binding a device texture with a fallback through
 * the default texture name, keeping placement (scale, rotation about a pivot, offset) and the
 * matrix built from it, and packing everything into a TextureUnitSetup for one unit. SetTexture or
 * AssignTexture decide the bound texture ID and join the texture's users list, so the texture can
 * later report UV scale and mip bias changes back. The placement setters rebuild the matrix as
 * they go. PrepareApply reads this state, filling in the installed default texture when nothing is
 * bound, and ApplyToDevice hands the record to the device.
 */
#include "External/shivra/Library/texenv.h"

#include <cmath>
#include <cstdio>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shared by every environment and set through SetDefaultTextureLookup; while null, PrepareApply
// binds texture 0 when nothing else is bound.
TexEnv::DefaultTextureLookup gDefaultTextureLookup = nullptr;

// Absolute tolerance, used to snap near-neutral scale and offset to exact values.
bool NearlyEqual(float a, float b)
{
    return std::fabs(a - b) < 1e-6f;
}
}

// Sets the texture pointer and leaves the users list null, so SetTexture registers the environment
// with the texture itself.
TexEnvTextureInfo DescribeTextureForTexEnv(Texture& texture)
{
    TexEnvTextureInfo info;
    info.textureID = texture.GetTextureID();
    info.dimension = texture.GetDimension();
    info.uvScaleX = texture.GetUVScaleX();
    info.uvScaleY = texture.GetUVScaleY();
    info.mipBias = texture.GetMipMapBias();
    info.texelSizeX = texture.GetTexelSizeX();
    info.texelSizeY = texture.GetTexelSizeY();
    info.width = texture.GetDataWidth();
    info.height = texture.GetDataHeight();
    info.texture = &texture;
    return info;
}

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    // Indices 0 to 5 map to names and anything else gives "unknown", so the error message in
    // AssignTexture never reads outside the table.
    return dimension >= 0 && dimension <= 5 ? kNames[dimension] : "unknown";
}

TexEnv::TexEnv() : m_TextureLink(this)
{
    ResetPlacement();
}

// A null or empty default name leaves m_DefaultTextureName at -1, so SetTexture has no fallback. A
// matrix property name clears the identity flag because the matrix then comes from a property when
// the unit is prepared.
TexEnv::TexEnv(int dimension, int texGen, const char* defaultTextureName, const char* matrixPropertyName)
    : m_TextureLink(this)
{
    ResetPlacement();
    m_Dimension = m_DeclaredDimension = dimension;
    m_TexGen = texGen;
    if (defaultTextureName && *defaultTextureName)
        m_DefaultTextureName = InternShaderPropertyName(defaultTextureName);
    if (matrixPropertyName && *matrixPropertyName)
    {
        m_Matrix.propertyID = InternShaderPropertyName(matrixPropertyName);
        m_IsIdentity = false;
    }
}

// The "_ST" pointer starts null so the copy never writes into the source store's vector; its new
// owner attaches one with SetScaleOffsetVector.
TexEnv::TexEnv(const TexEnv& source)
    : m_Dimension(source.m_Dimension),
      m_DeclaredDimension(source.m_DeclaredDimension),
      m_TextureID(source.m_TextureID),
      m_BoundTextureID(source.m_BoundTextureID),
      m_TextureLink(this),
      m_ScaleOffset(nullptr),
      m_MipBias(source.m_MipBias),
      m_Matrix(source.m_Matrix),
      m_Rotation(source.m_Rotation),
      m_IsIdentity(source.m_IsIdentity),
      m_TexGen(source.m_TexGen),
      m_DefaultTextureName(source.m_DefaultTextureName)
{
    for (int i = 0; i < 2; ++i)
    {
        m_UVScale[i] = source.m_UVScale[i];
        m_Scale[i] = source.m_Scale[i];
        m_Offset[i] = source.m_Offset[i];
        m_Pivot[i] = source.m_Pivot[i];
    }
    // The copy is inserted next to the source in the same users list, so the texture notifies
    // both. The source is const here, but inserting changes its neighbour links, hence the cast.
    if (source.m_TextureLink.IsInList())
        IntrusiveListNode::InsertBefore(const_cast<TextureUserNode*>(&source.m_TextureLink), &m_TextureLink);
}

void TexEnv::SetDefaultTextureLookup(DefaultTextureLookup lookup)
{
    gDefaultTextureLookup = lookup;
}

// A non-zero ID is bound as is. For 0, a built-in texture-environment name is read from the
// device's table, only when a device exists and the index is in range. A run-time name is read
// from the global store only. Other built-in names, and no name at all (-1), bind 0.
void TexEnv::SetTexture(TextureID textureID, int dimension, const TexEnvTextureInfo* texture, Vector4f* scaleOffset)
{
    m_TextureID = textureID;
    m_ScaleOffset = scaleOffset;
    if (textureID != 0)
        m_BoundTextureID = textureID;
    else if (m_DefaultTextureName != -1)
    {
        m_BoundTextureID = 0;
        if (ShaderPropertyID::Kind(m_DefaultTextureName) == ShaderPropertyID::kBuiltinTexEnv)
        {
            const int index = ShaderPropertyID::Index(m_DefaultTextureName);
            if (IsGfxDevice() && index < BuiltinShaderParamValues::kTexEnvCount)
            {
                const TexEnv* builtin = GetGfxDevice().GetBuiltinParamValues().texEnvs[index];
                m_BoundTextureID = builtin ? builtin->GetBoundTextureID() : 0;
            }
        }
        else if (!ShaderPropertyID::IsBuiltin(m_DefaultTextureName))
        {
            if (const TexEnv* global = Shivra::GetGlobalProperties().FindTexEnv(m_DefaultTextureName))
                m_BoundTextureID = global->GetBoundTextureID();
        }
    }
    else
        m_BoundTextureID = 0;
    // UV scale and mip bias are reset before a description is read, so assigning no texture leaves
    // neutral values of 1, 1 and 0.
    m_Dimension = dimension;
    m_UVScale[0] = m_UVScale[1] = 1;
    m_MipBias = 0;
    if (texture)
    {
        m_UVScale[0] = texture->uvScaleX;
        m_UVScale[1] = texture->uvScaleY;
        m_MipBias = texture->mipBias;
        // A description made by DescribeTextureForTexEnv registers with the texture; otherwise the
        // environment joins the explicit list, if one is given.
        if (texture->texture)
            texture->texture->AddUser(m_TextureLink);
        else if (texture->users)
            texture->users->push_back(m_TextureLink);
    }
}

void TexEnv::AssignTexture(const TexEnvTextureInfo* texture, Vector4f* outTexelSize)
{
    if (!texture)
    {
        // Unbinding keeps the current dimension.
        SetTexture(0, m_Dimension, nullptr, nullptr);
        return;
    }
    // The null scale-offset argument leaves m_ScaleOffset cleared after every assignment.
    SetTexture(texture->textureID, texture->dimension, texture, nullptr);
    // The mismatch is only logged; the texture stays assigned. For example, a cubemap given to a
    // 2D property logs "Error assigning cubemap texture to 2D texture property: Dimensions must
    // match".
    if (m_DeclaredDimension != kTexDimAny && m_DeclaredDimension != texture->dimension)
    {
        char message[256];
        std::snprintf(message, sizeof message,
                      "Error assigning %s texture to %s texture property: Dimensions must match",
                      GetTextureDimensionName(texture->dimension), GetTextureDimensionName(m_DeclaredDimension));
        ErrorString(message);
    }
    if (outTexelSize)
        *outTexelSize = Vector4f(texture->texelSizeX, texture->texelSizeY, float(texture->width), float(texture->height));
}

// Binds the ID directly, with no default fallback and no change of dimension. It leaves the users
// list, so an earlier texture no longer reports changes.
void TexEnv::SetRawTexture(TextureID textureID, float uvScaleX, float uvScaleY)
{
    m_TextureID = textureID;
    m_BoundTextureID = textureID;
    m_MipBias = 0;
    m_TextureLink.RemoveFromList();
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    m_ScaleOffset = nullptr;
}

// Only the "_ST" vector is rewritten; the matrix is left unchanged because PrepareApply multiplies
// the UV scale in when the unit is prepared.
void TexEnv::TextureUVScaleChanged(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    WriteScaleOffset();
}

void TexEnv::WriteScaleOffset()
{
    // The scale includes the texture's UV scale but the offset does not. For example, scale (2,
    // 1), UV scale (0.5, 1) and offset (0.25, 0) give (1, 1, 0.25, 0).
    if (m_ScaleOffset)
        *m_ScaleOffset = Vector4f(m_Scale[0] * m_UVScale[0], m_Scale[1] * m_UVScale[1], m_Offset[0], m_Offset[1]);
}

void TexEnv::SetOffset(float x, float y)
{
    // Values within 1e-6 of zero become exactly zero and leave the identity flag as it was. The
    // flag is never set back to true here; only ResetPlacement does that.
    if (NearlyEqual(x, 0) && NearlyEqual(y, 0))
        m_Offset[0] = m_Offset[1] = 0;
    else
    {
        m_Offset[0] = x;
        m_Offset[1] = y;
        m_IsIdentity = false;
    }
    ComputeMatrix();
}

void TexEnv::SetScale(float x, float y)
{
    if (NearlyEqual(x, 1) && NearlyEqual(y, 1))
        m_Scale[0] = m_Scale[1] = 1;
    else
    {
        m_Scale[0] = x;
        m_Scale[1] = y;
        m_IsIdentity = false;
    }
    ComputeMatrix();
}

void TexEnv::SetPivot(float x, float y)
{
    m_Pivot[0] = x;
    m_Pivot[1] = y;
    ComputeMatrix();
}

void TexEnv::SetRotation(float degrees)
{
    m_Rotation = degrees;
    // A rotation of magnitude below 1e-6 keeps the identity flag, yet it is still stored and used
    // by ComputeMatrix.
    if (std::fabs(degrees) >= 1e-6f)
        m_IsIdentity = false;
    ComputeMatrix();
}

void TexEnv::SetPlacementComponent(int index, float value)
{
    // The flag is cleared before the index is checked, so an index outside 0 to 6 changes no value
    // but still clears it.
    m_IsIdentity = false;
    switch (index)
    {
    case 0: m_Scale[0] = value; break;
    case 1: m_Scale[1] = value; break;
    case 2: m_Offset[0] = value; break;
    case 3: m_Offset[1] = value; break;
    case 4: m_Pivot[0] = value; break;
    case 5: m_Pivot[1] = value; break;
    case 6: m_Rotation = value; break;
    default: return;
    }
    if (m_Rotation == 0)
    {
        // Without rotation only the diagonal scale and the translation depend on placement.
        float* m = m_Matrix.matrix.m_Data;
        m[0] = m_Scale[0];
        m[5] = m_Scale[1];
        m[12] = m_Offset[0];
        m[13] = m_Offset[1];
    }
    else
        ComputeMatrix();
}

// Replaces any matrix property with a fixed matrix. Any later placement setter overwrites all 16
// entries through ComputeMatrix.
void TexEnv::SetMatrix(const Matrix4x4f& matrix)
{
    m_Matrix.propertyID = -1;
    m_Matrix.matrix = matrix;
    m_IsIdentity = false;
}

void TexEnv::SetMatrixProperty(int propertyID)
{
    m_Matrix.propertyID = propertyID;
    m_IsIdentity = false;
}

// The only place the identity flag becomes true again.
void TexEnv::ResetPlacement()
{
    m_Matrix.propertyID = -1;
    m_Matrix.matrix.SetIdentity();
    m_IsIdentity = true;
    m_Scale[0] = m_Scale[1] = 1;
    m_Offset[0] = m_Offset[1] = 0;
    m_Pivot[0] = m_Pivot[1] = 0;
    m_Rotation = 0;
}

// Degrees are converted to radians. With u' = m[0]·u + m[4]·v + m[12], the pivot maps to pivot +
// offset. For example, 90°, scale 1, pivot (0.5, 0.5) and no offset give m[12] = 0 and m[13] = 1,
// and (0.5, 0.5) maps to itself.
void TexEnv::ComputeMatrix()
{
    float c = 1, s = 0;
    if (m_Rotation != 0)
    {
        const float angle = m_Rotation / 360.0f * 2.0f * 3.1415927f;
        c = std::cos(angle);
        s = std::sin(angle);
    }
    const float sx = m_Scale[0], sy = m_Scale[1];
    const float px = m_Pivot[0], py = m_Pivot[1];
    float* m = m_Matrix.matrix.m_Data;
    m[0] = c * sx;
    m[1] = -s * sx;
    m[2] = 0;
    m[3] = 0;
    m[4] = s * sy;
    m[5] = c * sy;
    m[6] = 0;
    m[7] = 0;
    m[8] = 0;
    m[9] = 0;
    m[10] = 1;
    m[11] = 0;
    m[12] = px + m_Offset[0] - px * c * sx - s * sy * py;
    m[13] = py + m_Offset[1] + px * s * sx - py * c * sy;
    m[14] = 0;
    m[15] = 1;
}

void TexEnv::PrepareApply(int nameID, const Shivra::PropertyStore* props, TextureUnitSetup& out) const
{
    TextureID bound = m_BoundTextureID;
    int dimension = m_Dimension;
    // When nothing is bound, the default texture of the declared dimension is used, and NONE or
    // any becomes 2D so the device always gets a concrete dimension.
    if (bound == 0)
    {
        bound = gDefaultTextureLookup ? gDefaultTextureLookup(m_DeclaredDimension) : 0;
        if (dimension == kTexDimNone || dimension == kTexDimAny)
            dimension = kTexDim2D;
    }
    out.textureID = bound;
    out.nameID = nameID;
    out.matrix = m_Matrix.Resolve(props);
    // The identity flag is reported only for identity placement with no matrix property, and only
    // while the UV scale is exactly 1.
    bool identity = m_IsIdentity && m_Matrix.propertyID == -1;
    if (m_UVScale[0] != 1 || m_UVScale[1] != 1)
    {
        float* m = out.matrix.m_Data;
        for (int i = 0; i < 4; ++i)
        {
            // Scales the entries that produce the u and v outputs, including translation. For
            // example, a UV scale of (0.5, 1) halves m[0], m[4], m[8] and m[12].
            m[i * 4] *= m_UVScale[0];
            m[i * 4 + 1] *= m_UVScale[1];
        }
        identity = false;
    }
    // Each field keeps only 4 bits, so values above 15 are truncated.
    out.dimensionAndTexGen = uint8_t((dimension & 0xF) | ((m_TexGen & 0xF) << 4));
    out.flags = identity ? 1 : 0;
    out.mipBias = m_MipBias;
}

void TexEnv::ApplyToDevice(int unit, const TextureUnitSetup& setup)
{
    GfxDevice& device = GetGfxDevice();
    const TextureDimension dimension = TextureDimension(setup.GetDimension());
    device.SetTexture(unit, setup.textureID, dimension);
    // Only units 0 to 7 get a texture transform; higher units get the texture and the mip bias
    // only.
    if (unit < 8)
        device.SetTextureTransform(unit, dimension, TexGenMode(setup.GetTexGen()), setup.IsIdentity(),
                                   setup.matrix.GetPtr());
    device.SetTextureBias(unit, setup.mipBias);
}

bool IsCombinerDimensionSupported(int dimension)
{
    // Only 3D and cube textures depend on device caps; every other value, including unknown ones,
    // is accepted.
    if (dimension == kTexDim3D)
        return gGraphicsCaps.has3DTextures;
    if (dimension == kTexDimCUBE)
        return gGraphicsCaps.hasCubeMaps;
    return true;
}
