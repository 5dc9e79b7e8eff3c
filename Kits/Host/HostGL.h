#pragma once
// The GL entry points the engine uses, as one table of function pointers.
// OpenGL ES 1.1 and 2.0 export the same symbol names from different libraries, so
// the engine never links either directly: the table is filled from the current
// context's loader and the same code drives both APIs.
#include <cstdint>

#include "Kits/Host/HostGLES20.h"

namespace HostGL
{
typedef unsigned int Enum;
typedef unsigned int Bitfield;
typedef unsigned int Uint;
typedef int Int;
typedef int Sizei;
typedef float Float;
typedef unsigned char Boolean;

// Values shared by OpenGL ES 1.1 and 2.0 (and their OES framebuffer extension).
enum : Enum
{
    kNoError = 0,
    kDepthBufferBit = 0x00000100,
    kStencilBufferBit = 0x00000400,
    kColorBufferBit = 0x00004000,
    kScissorTest = 0x0C11,
    kDepthTest = 0x0B71,
    kDither = 0x0BD0,
    kPackAlignment = 0x0D05,
    kUnpackAlignment = 0x0CF5,
    kRGBA = 0x1908,
    kRGB = 0x1907,
    kUnsignedByte = 0x1401,
    kVendor = 0x1F00,
    kRenderer = 0x1F01,
    kVersion = 0x1F02,
    kExtensions = 0x1F03,
    kViewport = 0x0BA2,
    kFramebuffer = 0x8D40,
    kFramebufferBinding = 0x8CA6,
    kColorAttachment0 = 0x8CE0,
    kDepthAttachment = 0x8D00,
    kStencilAttachment = 0x8D20,
    kRGBA8 = 0x8058,
    kRGB565 = 0x8D62,
    kDepthComponent16 = 0x81A5,
};

struct Functions
{
    Enum (*GetError)() = nullptr;
    const unsigned char* (*GetString)(Enum) = nullptr;
    void (*GetIntegerv)(Enum, Int*) = nullptr;
    void (*Viewport)(Int, Int, Sizei, Sizei) = nullptr;
    void (*Scissor)(Int, Int, Sizei, Sizei) = nullptr;
    void (*Enable)(Enum) = nullptr;
    void (*Disable)(Enum) = nullptr;
    void (*ClearColor)(Float, Float, Float, Float) = nullptr;
    void (*ClearDepthf)(Float) = nullptr;
    void (*ClearStencil)(Int) = nullptr;
    void (*Clear)(Bitfield) = nullptr;
    void (*ColorMask)(Boolean, Boolean, Boolean, Boolean) = nullptr;
    void (*DepthMask)(Boolean) = nullptr;
    void (*StencilMask)(Uint) = nullptr;
    void (*PixelStorei)(Enum, Int) = nullptr;
    void (*ReadPixels)(Int, Int, Sizei, Sizei, Enum, Enum, void*) = nullptr;
    void (*Finish)() = nullptr;
    void (*Flush)() = nullptr;
    // glBindFramebuffer on ES 2.0, glBindFramebufferOES on ES 1.1; null when absent.
    void (*BindFramebuffer)(Enum, Uint) = nullptr;
    // GL_EXT_discard_framebuffer; null when the extension is missing.
    void (*DiscardFramebufferEXT)(Enum, Sizei, const Enum*) = nullptr;

    // OpenGL ES 2.0 entries (null on ES 1.1 contexts); OES entries only when advertised.
#define QUARN_HOSTGL_DECLARE_ENTRY(ret, member, symbol, params) ret(*member) params = nullptr;
#define QUARN_HOSTGL_DECLARE_OES_ENTRY(ret, member, symbol, params, extension) ret(*member) params = nullptr;
    QUARN_HOSTGL_ES20_ENTRIES(QUARN_HOSTGL_DECLARE_ENTRY)
    QUARN_HOSTGL_ES20_OES_ENTRIES(QUARN_HOSTGL_DECLARE_OES_ENTRY)
#undef QUARN_HOSTGL_DECLARE_ENTRY
#undef QUARN_HOSTGL_DECLARE_OES_ENTRY

    // True when every entry the engine cannot do without was found.
    bool IsComplete() const;
};

// API level of a context: 1 for OpenGL ES 1.1, 2 for OpenGL ES 2.0.
typedef void* (*ProcLoader)(const char* name);
bool LoadFunctions(Functions& out, int apiLevel, ProcLoader loader);

// Whole-word test against an extension string (a prefix of a longer name does not count).
bool ExtensionListContains(const char* extensions, const char* name);
}
