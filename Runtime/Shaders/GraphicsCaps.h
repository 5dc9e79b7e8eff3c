#pragma once
// What the graphics device can do: identification texts, limits, accepted texture and
// render-texture formats and feature flags. Built with conservative defaults before the
// application starts, filled once by the device factory for its API level, read-only after.
#include <string>

struct GraphicsCapabilities
{
    enum
    {
        kTextureFormatCount = 37,
        kRenderTextureFormatCount = 8,
    };

    GraphicsCapabilities();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string driverVersionString;
    std::string fixedFunctionString;
    int rendererID = 0;
    int vendorID = 0;

    int shaderLevel = 5;
    float floatLimit = 16;
    int maxLights = 8;
    int maxAnisotropy = 1;
    int maxTextureImageUnits = 1;
    int maxTexCoords = 1;
    int maxTextureUnits = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;

    bool hasAnisotropicFilter = false;
    bool hasMipLevelBias = false;
    bool hasTextureMaxLevel = false;
    bool hasFixedFunction = true;
    bool hasVertexPrograms = false;
    bool hasFragmentPrograms = false;
    bool hasMultisampling = false;
    bool hasBlendColorFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool hasTwoSidedStencil = false;
    bool furtherFlags[6] = {};

    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];

    bool hasCubeMaps = false;
    bool has3DTextures = false;
    // 0 none, 1 restricted (clamp, no mips), 2 full.
    int npotSupport = 0;
    bool hasRenderToTexture = false;
    bool hasRenderTextureMipMaps = false;
    bool hasPackedDepthStencil = false;
    bool hasDepthTexture = false;
    bool hasDepthStencilTexture = false;
    bool hasRenderTextureFlag = false;
    bool hasStencil = false;
    bool usesRenderLoop = true;
    bool useBGRAVertexColors = false;

    // Read by the ES 1.1 device.
    bool gles11HasVertexArrayObjects = false;
    bool gles11HasDepth24 = false;
    bool gles11HasUintIndices = false;  // GL_OES_element_index_uint: 32-bit indices drawn as they are
    bool gles11IsPowerVR = false;

    // Read by the ES 2.0 device.
    bool hasShaders = false;
    int maxVertexAttribs = 0;
    bool hasDepth24 = false;
    bool hasVertexArrayObjects = false;
    bool hasMapBuffer = false;
    bool gles20Flag = false;
    bool needsBlendWorkaround = false;
    bool isPowerVR = false;
    bool needsFullColorMaskOffscreen = false;
    bool gles20ClosingFlag = false;
    bool closingFlags[8] = {};
};

extern GraphicsCapabilities gGraphicsCaps;

// Whether the context's extension list holds the name as a whole word. The list is read from
// the current context on the first call and kept for the life of the process.
bool IsGLExtensionSupported(const char* name);
// The whole-word rule on a given list: false for an empty name, a name with a space, or no list.
bool ExtensionListHasWord(const char* extensionList, const char* name);
// Tests and device re-creation: forget the kept list so the next test reads it again.
void ResetGLExtensionListCache();
