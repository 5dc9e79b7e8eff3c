/*
 * Declares the ES 1.1 constants and the Functions table that LoadFunctions fills. Every pointer
 * starts null. IsComplete reports whether the core set resolved, while HasFramebufferObjects and
 * HasVertexArrayObjects report the optional OES groups, so code checks those before using an
 * extension slot. The constants sit in an anonymous enum of type Enum, so they pass straight into
 * the table's Enum parameters.
 */
#pragma once
// The OpenGL ES 1.1 entry points beyond the shared table (HostGL::Functions): fixed-function
// state, client arrays, the texture environment, lights, fog, textures and buffers, the OES
// framebuffer family, glGenerateMipmapOES and OES vertex-array objects. Filled from the
// current context's loader like the shared table; tests may replace single entries to count
// or observe calls.
#include "Kits/Host/HostGL.h"

namespace HostGLES1
{
using HostGL::Boolean;
using HostGL::Enum;
using HostGL::Float;
using HostGL::Int;
using HostGL::Sizei;
using HostGL::Uint;
// Byte-count type of BufferData, declared as long; the ES 2.0 table's BufferData also takes long,
// so both tables agree on the width.
typedef long Sizeiptr;

// Only kNever is given among the comparison functions; the others follow it consecutively, so an
// offset n reaches kNever + n, e.g. 0x0200 + 3 = 0x0203. Several names share a value (kZero is 0;
// kOne and kLines are both 1), which an unscoped enum allows, but a switch cannot list both.
enum : Enum
{
    // Capabilities and state.
    kBlend = 0x0BE2,
    kAlphaTest = 0x0BC0,
    kCullFace = 0x0B44,
    kStencilTest = 0x0B90,
    kPolygonOffsetFill = 0x8037,
    kLighting = 0x0B50,
    // Lights are numbered from here: light i is kLight0 + i, passed as the first argument of
    // Lightf, Lightfv and GetLightfv.
    kLight0 = 0x4000,
    kColorMaterial = 0x0B57,
    kNormalize = 0x0BA1,
    kRescaleNormal = 0x803A,
    kFog = 0x0B60,
    kTexture2D = 0x0DE1,
    kFront = 0x0404,
    kBack = 0x0405,
    kFrontAndBack = 0x0408,
    kCW = 0x0900,
    kCCW = 0x0901,
    kFrontFace = 0x0B46,
    // Passed to Hint with kNicest as the mode.
    kFogHint = 0x0C54,
    kNicest = 0x1102,
    // Comparison functions (GL_NEVER + CompareFunction - 1).
    kNever = 0x0200,
    // Blend factors.
    kZero = 0,
    // Also the value of kLines, so the two cannot both be switch cases.
    kOne = 1,
    kSrcColor = 0x0300,
    kOneMinusSrcColor = 0x0301,
    kSrcAlpha = 0x0302,
    kOneMinusSrcAlpha = 0x0303,
    kDstAlpha = 0x0304,
    kOneMinusDstAlpha = 0x0305,
    kDstColor = 0x0306,
    kOneMinusDstColor = 0x0307,
    kSrcAlphaSaturate = 0x0308,
    // These names are state queries rather than settings; the table reads such state through
    // GetFloatv, which returns even enum values as floats.
    kBlendSrc = 0x0BE1,
    kBlendDst = 0x0BE0,
    kAlphaTestFunc = 0x0BC1,
    kAlphaTestRef = 0x0BC2,
    kDepthFunc = 0x0B74,
    kCullFaceMode = 0x0B45,
    kPolygonOffsetFactor = 0x8038,
    kPolygonOffsetUnits = 0x2A00,
    // A query that yields four values, one per colour channel.
    kColorWritemask = 0x0C23,
    // Stencil operations.
    kKeep = 0x1E00,
    kReplace = 0x1E01,
    kIncr = 0x1E02,
    kDecr = 0x1E03,
    kInvert = 0x150A,
    // Matrices.
    kModelview = 0x1700,
    kProjection = 0x1701,
    kTexture = 0x1702,
    // Read back through GetFloatv, each fills 16 floats in column-major order, the same layout
    // LoadMatrixf takes.
    kModelviewMatrix = 0x0BA6,
    kProjectionMatrix = 0x0BA7,
    kTextureMatrix = 0x0BA8,
    // Lights and materials.
    kAmbient = 0x1200,
    kDiffuse = 0x1201,
    kSpecular = 0x1202,
    kPosition = 0x1203,
    kSpotDirection = 0x1204,
    kSpotExponent = 0x1205,
    kSpotCutoff = 0x1206,
    kConstantAttenuation = 0x1207,
    kLinearAttenuation = 0x1208,
    kQuadraticAttenuation = 0x1209,
    kEmission = 0x1600,
    kShininess = 0x1601,
    // kLightModelAmbient takes four floats through LightModelfv; kLightModelTwoSide takes one
    // value through LightModelf.
    kLightModelAmbient = 0x0B53,
    kLightModelTwoSide = 0x0B52,
    // Fog.
    kFogDensity = 0x0B62,
    kFogStart = 0x0B63,
    kFogEnd = 0x0B64,
    kFogMode = 0x0B65,
    kFogColor = 0x0B66,
    // Values for kFogMode; kFogDensity applies to kExp and kExp2, kFogStart and kFogEnd to
    // kLinear.
    kExp = 0x0800,
    kExp2 = 0x0801,
    kLinear = 0x2601,
    // Textures.
    kNearest = 0x2600,
    kNearestMipmapNearest = 0x2700,
    kLinearMipmapNearest = 0x2701,
    kLinearMipmapLinear = 0x2703,
    kTextureMagFilter = 0x2800,
    kTextureMinFilter = 0x2801,
    kTextureWrapS = 0x2802,
    kTextureWrapT = 0x2803,
    kRepeat = 0x2901,
    kClampToEdge = 0x812F,
    // Texture unit i is kTexture0 + i, for both ActiveTexture and ClientActiveTexture.
    kTexture0 = 0x84C0,
    kActiveTexture = 0x84E0,
    kClientActiveTexture = 0x84E1,
    kMaxTextureUnits = 0x84E2,
    kTextureBinding2D = 0x8069,
    // An extension parameter set through TexParameterf, since the anisotropy is a float.
    kTextureMaxAnisotropy = 0x84FE,
    // With GL_EXT_texture_lod_bias the bias goes through the texture environment: target
    // kTextureFilterControl, name kTextureLodBias, set with TexEnvf.
    kTextureFilterControl = 0x8500,
    kTextureLodBias = 0x8501,
    kTextureMaxLevelApple = 0x813D,
    kAlpha = 0x1906,
    kLuminance = 0x1909,
    kUnsignedShort4444 = 0x8033,
    kUnsignedShort5551 = 0x8034,
    kUnsignedShort565 = 0x8363,
    // Queries for the one format and type pair the implementation reads pixels in besides RGBA
    // with unsigned bytes.
    kImplementationColorReadType = 0x8B9A,
    kImplementationColorReadFormat = 0x8B9B,
    kCompressedRGBDXT1 = 0x83F0,
    kCompressedRGBADXT3 = 0x83F2,
    kCompressedRGBADXT5 = 0x83F3,
    kCompressedRGBPVRTC2 = 0x8C01,
    kCompressedRGBAPVRTC2 = 0x8C03,
    kCompressedRGBPVRTC4 = 0x8C00,
    kCompressedRGBAPVRTC4 = 0x8C02,
    kETC1RGB8 = 0x8D64,
    // Texture environment.
    kTextureEnv = 0x2300,
    kTextureEnvMode = 0x2200,
    kTextureEnvColor = 0x2201,
    kModulate = 0x2100,
    // Setting kTextureEnvMode to kCombine enables the combiner: kCombineRGB and kCombineAlpha
    // choose its function (kModulate, kAdd, kInterpolate and the others below), and the kSrc and
    // kOperand names choose its inputs.
    kCombine = 0x8570,
    kCombineRGB = 0x8571,
    kCombineAlpha = 0x8572,
    // kRGBScale and kAlphaScale accept only 1, 2 or 4.
    kRGBScale = 0x8573,
    kAddSigned = 0x8574,
    kInterpolate = 0x8575,
    kConstant = 0x8576,
    kPrimaryColor = 0x8577,
    kPrevious = 0x8578,
    kSubtract = 0x84E7,
    kAdd = 0x0104,
    kDot3RGB = 0x86AE,
    kDot3RGBA = 0x86AF,
    // A source is kTexture, kConstant, kPrimaryColor or kPrevious; an operand is one of kSrcColor
    // through kOneMinusSrcAlpha.
    kSrc0RGB = 0x8580,
    kSrc1RGB = 0x8581,
    kSrc2RGB = 0x8582,
    kSrc0Alpha = 0x8588,
    kSrc1Alpha = 0x8589,
    kSrc2Alpha = 0x858A,
    kOperand0RGB = 0x8590,
    kOperand1RGB = 0x8591,
    kOperand2RGB = 0x8592,
    kOperand0Alpha = 0x8598,
    kOperand1Alpha = 0x8599,
    kOperand2Alpha = 0x859A,
    kAlphaScale = 0x0D1C,
    // Client arrays and buffers.
    kVertexArray = 0x8074,
    kNormalArray = 0x8075,
    kColorArray = 0x8076,
    kTextureCoordArray = 0x8078,
    kFloat = 0x1406,
    kUnsignedShort = 0x1403,
    kUnsignedInt = 0x1405,
    kTriangles = 0x0004,
    kTriangleStrip = 0x0005,
    kLines = 0x0001,
    kArrayBuffer = 0x8892,
    kElementArrayBuffer = 0x8893,
    kStaticDraw = 0x88E4,
    // The query name for the bound OES vertex-array object.
    kVertexArrayBinding = 0x85B5,
    // OES framebuffer objects.
    kFramebufferComplete = 0x8CD5,
    kRenderbuffer = 0x8D41,
    kRenderbufferBinding = 0x8CA7,
    kRenderbufferInternalFormat = 0x8D44,
    kMaxRenderbufferSize = 0x84E8,
    // A depth format for RenderbufferStorage on the OES framebuffer path.
    kDepthComponent24 = 0x81A6,
    kRGBA4 = 0x8056,
    kRGB5A1 = 0x8057,
};

// Filled only by LoadFunctions or by a test; a member a test replaces keeps its slot's signature,
// so code calling through the table is unaffected.
struct Functions
{
    // Shared by both APIs, needed here for drawing and textures.
    void (*ActiveTexture)(Enum) = nullptr;
    void (*BindTexture)(Enum, Uint) = nullptr;
    void (*GenTextures)(Sizei, Uint*) = nullptr;
    void (*DeleteTextures)(Sizei, const Uint*) = nullptr;
    Boolean (*IsTexture)(Uint) = nullptr;
    void (*TexImage2D)(Enum, Int, Int, Sizei, Sizei, Int, Enum, Enum, const void*) = nullptr;
    void (*TexSubImage2D)(Enum, Int, Int, Int, Sizei, Sizei, Enum, Enum, const void*) = nullptr;
    void (*CompressedTexImage2D)(Enum, Int, Enum, Sizei, Sizei, Int, Sizei, const void*) = nullptr;
    void (*CopyTexSubImage2D)(Enum, Int, Int, Int, Int, Int, Sizei, Sizei) = nullptr;
    void (*TexParameteri)(Enum, Enum, Int) = nullptr;
    void (*TexParameterf)(Enum, Enum, Float) = nullptr;
    void (*GetTexParameteriv)(Enum, Enum, Int*) = nullptr;
    void (*BlendFunc)(Enum, Enum) = nullptr;
    void (*DepthFunc)(Enum) = nullptr;
    void (*CullFace)(Enum) = nullptr;
    void (*FrontFace)(Enum) = nullptr;
    void (*PolygonOffset)(Float, Float) = nullptr;
    void (*StencilFunc)(Enum, Int, Uint) = nullptr;
    void (*StencilOp)(Enum, Enum, Enum) = nullptr;
    void (*Hint)(Enum, Enum) = nullptr;
    void (*DrawArrays)(Enum, Int, Sizei) = nullptr;
    void (*DrawElements)(Enum, Sizei, Enum, const void*) = nullptr;
    void (*GenBuffers)(Sizei, Uint*) = nullptr;
    void (*DeleteBuffers)(Sizei, const Uint*) = nullptr;
    void (*BindBuffer)(Enum, Uint) = nullptr;
    // With a buffer bound to kArrayBuffer or kElementArrayBuffer, the pointer arguments of the
    // *Pointer and DrawElements entries become byte offsets into that buffer.
    void (*BufferData)(Enum, Sizeiptr, const void*, Enum) = nullptr;
    void (*GetFloatv)(Enum, Float*) = nullptr;
    Boolean (*IsEnabled)(Enum) = nullptr;

    // Fixed function.
    void (*AlphaFunc)(Enum, Float) = nullptr;
    void (*MatrixMode)(Enum) = nullptr;
    void (*LoadIdentity)() = nullptr;
    void (*LoadMatrixf)(const Float*) = nullptr;
    void (*Lightf)(Enum, Enum, Float) = nullptr;
    void (*Lightfv)(Enum, Enum, const Float*) = nullptr;
    void (*GetLightfv)(Enum, Enum, Float*) = nullptr;
    void (*LightModelf)(Enum, Float) = nullptr;
    void (*LightModelfv)(Enum, const Float*) = nullptr;
    void (*Materialf)(Enum, Enum, Float) = nullptr;
    void (*Materialfv)(Enum, Enum, const Float*) = nullptr;
    void (*GetMaterialfv)(Enum, Enum, Float*) = nullptr;
    void (*Color4f)(Float, Float, Float, Float) = nullptr;
    void (*Fogf)(Enum, Float) = nullptr;
    void (*Fogfv)(Enum, const Float*) = nullptr;
    // Takes its value as an integer, so an enum such as kLinear for kFogMode passes unchanged
    // instead of going through a Float.
    void (*Fogx)(Enum, Int) = nullptr;
    void (*TexEnvi)(Enum, Enum, Int) = nullptr;
    void (*TexEnvf)(Enum, Enum, Float) = nullptr;
    void (*TexEnvfv)(Enum, Enum, const Float*) = nullptr;
    void (*GetTexEnviv)(Enum, Enum, Int*) = nullptr;
    void (*GetTexEnvfv)(Enum, Enum, Float*) = nullptr;
    // Selects the unit that TexCoordPointer and the kTextureCoordArray client state apply to;
    // ActiveTexture selects the unit separately for texture state.
    void (*ClientActiveTexture)(Enum) = nullptr;
    void (*EnableClientState)(Enum) = nullptr;
    void (*DisableClientState)(Enum) = nullptr;
    // Arguments are component count, component type, stride in bytes (0 for tightly packed) and
    // data pointer or buffer offset.
    void (*VertexPointer)(Int, Enum, Sizei, const void*) = nullptr;
    void (*NormalPointer)(Enum, Sizei, const void*) = nullptr;
    void (*ColorPointer)(Int, Enum, Sizei, const void*) = nullptr;
    void (*TexCoordPointer)(Int, Enum, Sizei, const void*) = nullptr;

    // OES framebuffer objects (null without GL_OES_framebuffer_object).
    void (*GenFramebuffers)(Sizei, Uint*) = nullptr;
    void (*DeleteFramebuffers)(Sizei, const Uint*) = nullptr;
    void (*FramebufferTexture2D)(Enum, Enum, Enum, Uint, Int) = nullptr;
    void (*FramebufferRenderbuffer)(Enum, Enum, Enum, Uint) = nullptr;
    Enum (*CheckFramebufferStatus)(Enum) = nullptr;
    void (*GenRenderbuffers)(Sizei, Uint*) = nullptr;
    void (*DeleteRenderbuffers)(Sizei, const Uint*) = nullptr;
    void (*BindRenderbuffer)(Enum, Uint) = nullptr;
    void (*RenderbufferStorage)(Enum, Enum, Sizei, Sizei) = nullptr;
    void (*GetRenderbufferParameteriv)(Enum, Enum, Int*) = nullptr;
    // Loaded only with the framebuffer family, yet HasFramebufferObjects does not test it, so it
    // needs its own null check.
    void (*GenerateMipmap)(Enum) = nullptr;

    // OES vertex-array objects (null without GL_OES_vertex_array_object).
    void (*GenVertexArrays)(Sizei, Uint*) = nullptr;
    void (*BindVertexArray)(Uint) = nullptr;
    void (*DeleteVertexArrays)(Sizei, const Uint*) = nullptr;

    // True when every core entry was found (the extension families may be missing).
    bool IsComplete() const;
    // Tests three of the family's eleven entries; the rest are loaded under the same extension
    // test but may still be null if the loader failed them.
    bool HasFramebufferObjects() const { return GenFramebuffers && CheckFramebufferStatus && GenRenderbuffers; }
    // True only when all three vertex-array entries are present, so binding and cleanup can both
    // be relied on.
    bool HasVertexArrayObjects() const { return GenVertexArrays && BindVertexArray && DeleteVertexArrays; }
};

// Fills the table through the context's loader; extension entries only when the extension text
// (GL_EXTENSIONS of the current context) names them.
bool LoadFunctions(Functions& out, HostGL::ProcLoader loader, const char* extensions);
}
