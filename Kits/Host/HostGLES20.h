/*
 * Declares two X-macro lists of ES 2.0 entry points and an enum of the constants passed to them.
 * Each row of the core list gives the return type, the table member, the GL symbol and the
 * parameter types. The OES list adds a fifth argument, the extension name, which is tested against
 * the context's extension string before the symbol is looked up. Code that expands these lists
 * with its own X gets one definition per entry in the same order, so a new entry needs only a new
 * row.
 */
#pragma once
// The OpenGL ES 2.0 entry points and constants the ES 2.0 device calls, kept beside the host's GL
// table. The entries are listed once (X-macro) so the table, the loader and test wrappers that
// count or forward calls all stay in step. Loaded only for ES 2.0 contexts; the OES entries only
// when the context advertises their extension.

// X(return type, table member, "GL symbol", (parameter types))
#define QUARN_HOSTGL_ES20_ENTRIES(X)                                                                               \
    X(void, ActiveTexture, "glActiveTexture", (Enum))                                                               \
    X(void, AttachShader, "glAttachShader", (Uint, Uint))                                                           \
    X(void, BindAttribLocation, "glBindAttribLocation", (Uint, Uint, const char*))                                  \
    X(void, BindBuffer, "glBindBuffer", (Enum, Uint))                                                               \
    X(void, BindRenderbuffer, "glBindRenderbuffer", (Enum, Uint))                                                   \
    X(void, BindTexture, "glBindTexture", (Enum, Uint))                                                             \
    X(void, BlendFuncSeparate, "glBlendFuncSeparate", (Enum, Enum, Enum, Enum))                                     \
    X(void, BufferData, "glBufferData", (Enum, long, const void*, Enum))                                            \
    X(void, BufferSubData, "glBufferSubData", (Enum, long, long, const void*))                                      \
    X(Enum, CheckFramebufferStatus, "glCheckFramebufferStatus", (Enum))                                             \
    X(void, CompileShader, "glCompileShader", (Uint))                                                               \
    X(void, CompressedTexImage2D, "glCompressedTexImage2D", (Enum, Int, Enum, Sizei, Sizei, Int, Sizei, const void*)) \
    X(void, CopyTexSubImage2D, "glCopyTexSubImage2D", (Enum, Int, Int, Int, Int, Int, Sizei, Sizei))                \
    X(Uint, CreateProgram, "glCreateProgram", ())                                                                   \
    X(Uint, CreateShader, "glCreateShader", (Enum))                                                                 \
    X(void, CullFace, "glCullFace", (Enum))                                                                         \
    X(void, DeleteBuffers, "glDeleteBuffers", (Sizei, const Uint*))                                                 \
    X(void, DeleteFramebuffers, "glDeleteFramebuffers", (Sizei, const Uint*))                                       \
    X(void, DeleteProgram, "glDeleteProgram", (Uint))                                                               \
    X(void, DeleteRenderbuffers, "glDeleteRenderbuffers", (Sizei, const Uint*))                                     \
    X(void, DeleteShader, "glDeleteShader", (Uint))                                                                 \
    X(void, DeleteTextures, "glDeleteTextures", (Sizei, const Uint*))                                               \
    X(void, DepthFunc, "glDepthFunc", (Enum))                                                                       \
    X(void, DisableVertexAttribArray, "glDisableVertexAttribArray", (Uint))                                         \
    X(void, DrawArrays, "glDrawArrays", (Enum, Int, Sizei))                                                         \
    X(void, DrawElements, "glDrawElements", (Enum, Sizei, Enum, const void*))                                       \
    X(void, EnableVertexAttribArray, "glEnableVertexAttribArray", (Uint))                                           \
    X(void, FramebufferRenderbuffer, "glFramebufferRenderbuffer", (Enum, Enum, Enum, Uint))                         \
    X(void, FramebufferTexture2D, "glFramebufferTexture2D", (Enum, Enum, Enum, Uint, Int))                          \
    X(void, FrontFace, "glFrontFace", (Enum))                                                                       \
    X(void, GenBuffers, "glGenBuffers", (Sizei, Uint*))                                                             \
    X(void, GenerateMipmap, "glGenerateMipmap", (Enum))                                                             \
    X(void, GenFramebuffers, "glGenFramebuffers", (Sizei, Uint*))                                                   \
    X(void, GenRenderbuffers, "glGenRenderbuffers", (Sizei, Uint*))                                                 \
    X(void, GenTextures, "glGenTextures", (Sizei, Uint*))                                                           \
    X(void, GetActiveAttrib, "glGetActiveAttrib", (Uint, Uint, Sizei, Sizei*, Int*, Enum*, char*))                  \
    X(void, GetActiveUniform, "glGetActiveUniform", (Uint, Uint, Sizei, Sizei*, Int*, Enum*, char*))                \
    X(Int, GetAttribLocation, "glGetAttribLocation", (Uint, const char*))                                           \
    X(void, GetProgramiv, "glGetProgramiv", (Uint, Enum, Int*))                                                     \
    X(void, GetProgramInfoLog, "glGetProgramInfoLog", (Uint, Sizei, Sizei*, char*))                                 \
    X(void, GetRenderbufferParameteriv, "glGetRenderbufferParameteriv", (Enum, Enum, Int*))                         \
    X(void, GetShaderiv, "glGetShaderiv", (Uint, Enum, Int*))                                                       \
    X(void, GetShaderInfoLog, "glGetShaderInfoLog", (Uint, Sizei, Sizei*, char*))                                   \
    X(void, GetShaderSource, "glGetShaderSource", (Uint, Sizei, Sizei*, char*))                                     \
    X(Int, GetUniformLocation, "glGetUniformLocation", (Uint, const char*))                                         \
    X(Boolean, IsTexture, "glIsTexture", (Uint))                                                                    \
    X(void, LinkProgram, "glLinkProgram", (Uint))                                                                   \
    X(void, PolygonOffset, "glPolygonOffset", (Float, Float))                                                       \
    X(void, RenderbufferStorage, "glRenderbufferStorage", (Enum, Enum, Sizei, Sizei))                               \
    X(void, ShaderSource, "glShaderSource", (Uint, Sizei, const char* const*, const Int*))                          \
    X(void, StencilFunc, "glStencilFunc", (Enum, Int, Uint))                                                        \
    X(void, StencilFuncSeparate, "glStencilFuncSeparate", (Enum, Enum, Int, Uint))                                  \
    X(void, StencilOp, "glStencilOp", (Enum, Enum, Enum))                                                           \
    X(void, StencilOpSeparate, "glStencilOpSeparate", (Enum, Enum, Enum, Enum))                                     \
    X(void, TexImage2D, "glTexImage2D", (Enum, Int, Int, Sizei, Sizei, Int, Enum, Enum, const void*))               \
    X(void, TexParameteri, "glTexParameteri", (Enum, Enum, Int))                                                    \
    X(void, TexParameterf, "glTexParameterf", (Enum, Enum, Float))                                                  \
    X(void, TexSubImage2D, "glTexSubImage2D", (Enum, Int, Int, Int, Sizei, Sizei, Enum, Enum, const void*))         \
    X(void, Uniform1fv, "glUniform1fv", (Int, Sizei, const Float*))                                                 \
    X(void, Uniform2fv, "glUniform2fv", (Int, Sizei, const Float*))                                                 \
    X(void, Uniform3fv, "glUniform3fv", (Int, Sizei, const Float*))                                                 \
    X(void, Uniform4fv, "glUniform4fv", (Int, Sizei, const Float*))                                                 \
    X(void, Uniform1i, "glUniform1i", (Int, Int))                                                                   \
    X(void, UniformMatrix3fv, "glUniformMatrix3fv", (Int, Sizei, Boolean, const Float*))                            \
    X(void, UniformMatrix4fv, "glUniformMatrix4fv", (Int, Sizei, Boolean, const Float*))                            \
    X(void, UseProgram, "glUseProgram", (Uint))                                                                     \
    X(void, VertexAttribPointer, "glVertexAttribPointer", (Uint, Int, Enum, Boolean, Sizei, const void*))

// Entries of extensions: (extension name) decides whether they are loaded at all.
#define QUARN_HOSTGL_ES20_OES_ENTRIES(X)                                                                           \
    X(void, BindVertexArrayOES, "glBindVertexArrayOES", (Uint), "GL_OES_vertex_array_object")                       \
    X(void, DeleteVertexArraysOES, "glDeleteVertexArraysOES", (Sizei, const Uint*), "GL_OES_vertex_array_object")   \
    X(void, GenVertexArraysOES, "glGenVertexArraysOES", (Sizei, Uint*), "GL_OES_vertex_array_object")               \
    X(void*, MapBufferOES, "glMapBufferOES", (Enum, Enum), "GL_OES_mapbuffer")                                      \
    X(Boolean, UnmapBufferOES, "glUnmapBufferOES", (Enum), "GL_OES_mapbuffer")                                      \
    X(void, GetProgramBinaryOES, "glGetProgramBinaryOES", (Uint, Sizei, Sizei*, Enum*, void*),                        \
      "GL_OES_get_program_binary")                                                                                   \
    X(void, ProgramBinaryOES, "glProgramBinaryOES", (Uint, Enum, const void*, Int), "GL_OES_get_program_binary")

namespace HostGL
{
// Values of OpenGL ES 2.0 and the extensions its device uses.
namespace GLES2
{
// Anonymous and typed unsigned int, so every value converts implicitly into Enum and Boolean
// parameters. Some names share a value (kFalse and kZero are 0; kTrue, kOne and kLines are 1), so
// a switch over them can name only one of each.
enum : unsigned int
{
    // For Boolean parameters such as UniformMatrix4fv's transpose flag and VertexAttribPointer's
    // normalise flag.
    kFalse = 0,
    kTrue = 1,
    // Primitives.
    kLines = 0x0001,
    kTriangles = 0x0004,
    kTriangleStrip = 0x0005,
    // Blend factors.
    kZero = 0,
    // Same value as kTrue and kLines.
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
    // Compare functions.
    kNever = 0x0200,
    // The eight compare functions are consecutive, so kNever + n picks the nth: kNever + 3 =
    // 0x0203 = kLequal.
    kLess = 0x0201,
    kEqual = 0x0202,
    kLequal = 0x0203,
    kGreater = 0x0204,
    kNotequal = 0x0205,
    kGequal = 0x0206,
    kAlways = 0x0207,
    // Stencil operations.
    kKeep = 0x1E00,
    kReplace = 0x1E01,
    kIncr = 0x1E02,
    kDecr = 0x1E03,
    kInvert = 0x150A,
    // Wrapping increment and decrement, which the ES 1.1 constants lack.
    kIncrWrap = 0x8507,
    kDecrWrap = 0x8508,
    // Capabilities.
    kCullFace = 0x0B44,
    kBlend = 0x0BE2,
    kStencilTest = 0x0B90,
    kDepthTest = 0x0B71,
    // The two test capabilities that the ES 1.1 constants lack.
    kScissorTest = 0x0C11,
    kPolygonOffsetFill = 0x8037,
    // Faces and winding.
    kFront = 0x0404,
    kBack = 0x0405,
    kFrontAndBack = 0x0408,
    kCW = 0x0900,
    kCCW = 0x0901,
    // Types.
    kByte = 0x1400,
    // Component types for VertexAttribPointer, TexImage2D and DrawElements indices; the packed
    // 16-bit types hold a whole pixel in one value.
    kUnsignedByte = 0x1401,
    kUnsignedShort = 0x1403,
    kUnsignedInt = 0x1405,
    kFloat = 0x1406,
    kUnsignedShort4444 = 0x8033,
    kUnsignedShort5551 = 0x8034,
    kUnsignedShort565 = 0x8363,
    // Packed depth and stencil in one 32-bit value, used with kDepthStencil as format.
    kUnsignedInt248 = 0x84FA,
    // Pixel formats.
    kDepthComponent = 0x1902,
    kAlpha = 0x1906,
    kRGB = 0x1907,
    kRGBA = 0x1908,
    kLuminance = 0x1909,
    kDepthStencil = 0x84F9,
    kRGBA4 = 0x8056,
    kRGB5A1 = 0x8057,
    kRGBA8 = 0x8058,
    kRGB565 = 0x8D62,
    kDepthComponent16 = 0x81A5,
    kDepthComponent24 = 0x81A6,
    // Renderbuffer format that holds depth and stencil together, attachable to both attachment
    // points.
    kDepth24Stencil8 = 0x88F0,
    // Formats for CompressedTexImage2D; each exists only where the context supports its
    // compression.
    kCompressedRGBDXT1 = 0x83F0,
    kCompressedRGBADXT3 = 0x83F2,
    kCompressedRGBADXT5 = 0x83F3,
    kCompressedRGBPVRTC4 = 0x8C00,
    kCompressedRGBPVRTC2 = 0x8C01,
    kCompressedRGBAPVRTC4 = 0x8C02,
    kCompressedRGBAPVRTC2 = 0x8C03,
    kETC1RGB8 = 0x8D64,
    // Textures.
    kTexture2D = 0x0DE1,
    kTextureCubeMap = 0x8513,
    // The six cube faces follow consecutively from here (+X, -X, +Y, -Y, +Z, -Z), so face i is
    // kTextureCubeMapPositiveX + i.
    kTextureCubeMapPositiveX = 0x8515,
    // Texture unit i is kTexture0 + i for ActiveTexture; a sampler uniform is set to the plain
    // index i through Uniform1i.
    kTexture0 = 0x84C0,
    kTextureMagFilter = 0x2800,
    kTextureMinFilter = 0x2801,
    kTextureWrapS = 0x2802,
    kTextureWrapT = 0x2803,
    // Extension parameter set through TexParameterf; kMaxTextureMaxAnisotropy gives its upper
    // limit.
    kTextureMaxAnisotropy = 0x84FE,
    // Extension parameter limiting the highest mipmap level sampled.
    kTextureMaxLevelApple = 0x813D,
    kNearest = 0x2600,
    kLinear = 0x2601,
    kNearestMipmapNearest = 0x2700,
    kLinearMipmapNearest = 0x2701,
    kLinearMipmapLinear = 0x2703,
    kRepeat = 0x2901,
    kClampToEdge = 0x812F,
    // Pixel-store row alignment for uploads and read-backs, in bytes (1, 2, 4 or 8).
    kUnpackAlignment = 0x0CF5,
    kPackAlignment = 0x0D05,
    // Buffers.
    kArrayBuffer = 0x8892,
    kElementArrayBuffer = 0x8893,
    kStaticDraw = 0x88E4,
    // Usage hints for BufferData; they affect only performance, not results.
    kDynamicDraw = 0x88E8,
    kStreamDraw = 0x88E0,
    // Access mode for MapBufferOES, the only one that extension defines.
    kWriteOnlyOES = 0x88B9,
    // Shaders and programs.
    kFragmentShader = 0x8B30,
    kVertexShader = 0x8B31,
    // Read through GetShaderiv and GetProgramiv; kFalse means the log explains why compiling or
    // linking failed.
    kCompileStatus = 0x8B81,
    kLinkStatus = 0x8B82,
    // Log size including its terminating null, used to size the buffer for the InfoLog calls.
    kInfoLogLength = 0x8B84,
    // Counts used as index bounds for GetActiveUniform and GetActiveAttrib.
    kActiveUniforms = 0x8B86,
    kActiveAttributes = 0x8B89,
    // Queries for GetProgramBinaryOES and ProgramBinaryOES: the byte length of one program's
    // binary, and the formats the driver accepts.
    kProgramBinaryLengthOES = 0x8741,
    kNumProgramBinaryFormatsOES = 0x87FE,
    kProgramBinaryFormatsOES = 0x87FF,
    // Type codes that GetActiveUniform and GetActiveAttrib report for each variable.
    kFloatVec2 = 0x8B50,
    kFloatVec3 = 0x8B51,
    kFloatVec4 = 0x8B52,
    kFloatMat3 = 0x8B5B,
    kFloatMat4 = 0x8B5C,
    kSampler2D = 0x8B5E,
    kSamplerCube = 0x8B60,
    // Framebuffers.
    kFramebuffer = 0x8D40,
    kRenderbuffer = 0x8D41,
    kFramebufferBinding = 0x8CA6,
    kRenderbufferBinding = 0x8CA7,
    kRenderbufferInternalFormat = 0x8D44,
    // Attachment points for FramebufferTexture2D and FramebufferRenderbuffer.
    kColorAttachment0 = 0x8CE0,
    kDepthAttachment = 0x8D00,
    kStencilAttachment = 0x8D20,
    kFramebufferComplete = 0x8CD5,
    // The one format and type pair the implementation reads pixels in besides RGBA with unsigned
    // bytes.
    kImplementationColorReadType = 0x8B9A,
    kImplementationColorReadFormat = 0x8B9B,
    // Limits.
    kMaxTextureSize = 0x0D33,
    kMaxVertexAttribs = 0x8869,
    kMaxCombinedTextureImageUnits = 0x8B4D,
    kMaxCubeMapTextureSize = 0x851C,
    kMaxRenderbufferSize = 0x84E8,
    // Upper bound for kTextureMaxAnisotropy; read only where the anisotropy extension is present.
    kMaxTextureMaxAnisotropy = 0x84FF,
};
}
}
