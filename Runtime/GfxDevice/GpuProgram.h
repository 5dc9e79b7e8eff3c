#pragma once
// A GPU program created from a shader's program text for this device. Program variant sets hold
// counted references; the device answers whether it can run it. One program object is shared by
// every user of the same text through a process-wide cache.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

class VertexChannelBindings;
namespace Shivra
{
class ShaderErrors;
}

enum GpuProgramKind
{
    kGpuProgramKindUnknown = -1,
    kGpuProgramKindGLSL = 2,
};

// The uniforms of one linked GL program, by interned property name. Built-in matrix uniforms go
// into a binding table instead of the vector/matrix lists; their values come from the device.
// Each parameter keeps the value last sent to GL, so unchanged values cost no GL call.
class GpuProgramParameters
{
public:
    struct VectorParam
    {
        alignas(16) float cache[4];  // compared whole on every draw: kept aligned
        int location;
        int nameId;
        int dims;
        int builtinIndex;  // the device's built-in vector it reads, or -1 (looked up by name)
        bool cacheValid;
    };
    struct MatrixParam
    {
        int location;
        int nameId;
        int rows;
        int cols;
        float cache[16];
        bool cacheValid;
    };
    struct TextureParam
    {
        int location;
        int nameId;
        int dimension;
    };

    void AddVectorParam(int location, int dims, const char* name);
    void AddMatrixParam(int location, const char* name, int rows, int cols);
    void AddTextureParam(int location, const char* name, int dimension);

    std::vector<VectorParam>& GetVectorParams() { return m_VectorParams; }
    std::vector<MatrixParam>& GetMatrixParams() { return m_MatrixParams; }
    const std::vector<VectorParam>& GetVectorParams() const { return m_VectorParams; }
    const std::vector<MatrixParam>& GetMatrixParams() const { return m_MatrixParams; }
    const std::vector<TextureParam>& GetTextureParams() const { return m_TextureParams; }
    const BuiltinMatrixBindings& GetBuiltinMatrices() const { return m_BuiltinMatrices; }
    int GetValuesSize() const { return m_ValuesSize; }
    // Forgets the values last sent (the GL program was re-linked or the context lost).
    void InvalidateValueCache();

    // Cache of the built-in matrices last uploaded for this program, per binding entry.
    float builtinMatrixCache[BuiltinMatrixBindings::kCount][16];
    bool builtinMatrixCacheValid[BuiltinMatrixBindings::kCount] = {};
    // The device's transform generations these matrices were computed for (0: never): the world
    // and view matrices in one, everything else they depend on in the other.
    uint64_t builtinMatrixGeneration = 0;
    uint64_t builtinWorldGeneration = 0;
    // The built-in values generation the vectors were last checked against (0: never). Only
    // meaningful while ReadsOnlyTrackedBuiltins(): other values come from property stores.
    uint64_t builtinValuesGeneration = 0;
    // Whether every value comes from a built-in vector whose writes the device's generation counts.
    bool ReadsOnlyTrackedBuiltins() const;

private:
    std::vector<VectorParam> m_VectorParams;
    std::vector<MatrixParam> m_MatrixParams;
    std::vector<TextureParam> m_TextureParams;
    BuiltinMatrixBindings m_BuiltinMatrices;
    int m_ValuesSize = 0;
};

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return !m_NotSupported; }
    // The channel bindings the program declares, or null when it declares none.
    virtual const VertexChannelBindings* GetChannelBindings() const { return nullptr; }
    // The property IDs of its texture parameters in order, or null when it reports no parameters.
    virtual const std::vector<int>* GetTextureParameterNames() const { return nullptr; }
    // The parameter table of the plain program, or null.
    virtual GpuProgramParameters* GetParams() { return nullptr; }

    void Retain() { ++m_RefCount; }
    int GetRefCount() const { return m_RefCount; }
    int GetKind() const { return m_Kind; }

protected:
    int m_Kind = kGpuProgramKindUnknown;
    bool m_NotSupported = false;

private:
    friend void ReleaseGpuProgram(GpuProgram* program);
    friend GpuProgram* CreateGpuProgram(const std::string& text, Shivra::ShaderErrors* errors);
    int m_RefCount = 1;
    const std::string* m_CacheEntry = nullptr;
};

// A program of the GL family: its prepared source and one GL program per fog mode (0 plain).
class GpuProgramGL : public GpuProgram
{
public:
    ~GpuProgramGL() override;
    const std::string& GetSource() const { return m_Source; }
    unsigned GetGLProgram(int fogVariant) const { return m_Programs[fogVariant]; }

protected:
    std::string m_Source;
    unsigned m_Programs[4] = {0, 0, 0, 0};
};

// Drops one reference; the last one destroys the program (telling the device first) and removes
// its cache entry.
void ReleaseGpuProgram(GpuProgram* program);

// Whether a program text of this kind can run on the current device (by its leading characters).
bool IsGpuProgramSupported(const char* text);
// Creates or shares the program for a text; reports unknown and empty texts into errors (when
// given). Texts that give no program are remembered too, so their messages appear once.
GpuProgram* CreateGpuProgram(const std::string& text, Shivra::ShaderErrors* errors);

// Program kinds recognised by their leading characters.
enum GpuProgramTextKind
{
    kProgramTextOtherPlatform,  // programs of other APIs: skipped silently
    kProgramTextGLES,           // "!!GLES"
    kProgramTextATIfs,          // an obsolete kind, skipped with a console line
    kProgramTextUnknown,        // anything else
};
GpuProgramTextKind ClassifyGpuProgramText(const char* text);

// Cache statistics (hits and new texts) and a test hook that forgets texts that gave no program.
int GetGpuProgramCacheHits();
int GetGpuProgramCacheNewTexts();
size_t GetGpuProgramCacheSize();

// Makes the renderer's program constructor available to the cache; the ES 2.0 device installs it.
typedef GpuProgram* (*GLESProgramConstructor)(const std::string& textAfterKind);
void SetGLESProgramConstructor(GLESProgramConstructor constructor);
// Installs the cache as the shader language's program factory.
void InstallGpuProgramFactory();
