/*
 * Turns shader program texts into shared, reference-counted GpuProgram objects and fills the
 * uniform tables of linked programs. CreateGpuProgram classifies a text by its leading characters
 * and looks it up in a process-wide map keyed by the whole text. On a miss it builds an ES program
 * through the constructor the device installed, and it stores the map's key in the program so that
 * ReleaseGpuProgram can erase the entry when the last reference drops. InstallGpuProgramFactory
 * sends the shader language's program requests to these same functions.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <map>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Texts to programs; null for texts that gave none. Never destroyed: programs may be released
// during static destruction.
std::map<std::string, GpuProgram*>& ProgramCache()
{
    static auto* cache = new std::map<std::string, GpuProgram*>();
    return *cache;
}
int gCacheHits = 0;
int gCacheNewTexts = 0;
GLESProgramConstructor gGLESConstructor = nullptr;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool RendererRunsGLES()
{
    if (!IsGfxDevice())
        return false;
    const int renderer = GetGfxDevice().GetRenderer();
    // Two renderer IDs count as ES here. Without a device, ES texts are neither reported as
    // supported nor created.
    return renderer == kGfxRendererOpenGLES20 || renderer == 10;
}
}

void GpuProgramParameters::AddVectorParam(int location, int dims, const char* name)
{
    VectorParam param{};
    param.location = location;
    param.nameId = FastPropertyName(name).index;
    param.dims = dims;
    const int index = ShaderPropertyID::Index(param.nameId);
    // A built-in vector name gets its index only when the index falls inside the device's built-in
    // vector table. Otherwise the index is -1, which ReadsOnlyTrackedBuiltins treats as untracked.
    param.builtinIndex = ShaderPropertyID::Kind(param.nameId) == ShaderPropertyID::kBuiltinVector &&
                                 index < BuiltinShaderParamValues::kVectorCount
                             ? index
                             : -1;
    m_VectorParams.push_back(param);
    // Each kind adds a fixed size to GetValuesSize whatever its dims: 16 per vector, 64 per matrix
    // and 80 per texture. For example, two vectors and one matrix give 96.
    m_ValuesSize += 16;
}

void GpuProgramParameters::AddMatrixParam(int location, const char* name, int rows, int cols)
{
    // Built-in matrix names go into m_BuiltinMatrices only, adding nothing to the matrix list or
    // the values size.
    if (BindBuiltinMatrixUniform(m_BuiltinMatrices, name, location, rows, cols))
        return;
    MatrixParam param{};
    param.location = location;
    param.nameId = FastPropertyName(name).index;
    param.rows = rows;
    param.cols = cols;
    m_MatrixParams.push_back(param);
    m_ValuesSize += 64;
}

void GpuProgramParameters::AddTextureParam(int location, const char* name, int dimension)
{
    m_TextureParams.push_back({location, FastPropertyName(name).index, dimension});
    m_ValuesSize += 80;
}

bool GpuProgramParameters::ReadsOnlyTrackedBuiltins() const
{
    // Any matrix or texture parameter gives false, as does any vector without a built-in index.
    if (!m_MatrixParams.empty() || !m_TextureParams.empty())
        return false;
    for (const VectorParam& p : m_VectorParams)
    {
        if (p.builtinIndex < 0)
            return false;
        // Texture properties write the texel-size vectors through pointers they keep.
        const char* name = GetBuiltinVectorParamName(p.builtinIndex);
        const size_t length = name ? std::strlen(name) : 0;
        // The suffix is 10 characters long, so shorter names are skipped rather than compared; a
        // null name counts as length 0.
        if (length >= 10 && std::strcmp(name + length - 10, "_TexelSize") == 0)
            return false;
    }
    return true;
}

void GpuProgramParameters::InvalidateValueCache()
{
    // Generation 0 means never checked, so the next use sends every vector, matrix and built-in
    // matrix again.
    builtinValuesGeneration = 0;
    for (VectorParam& p : m_VectorParams)
        p.cacheValid = false;
    for (MatrixParam& p : m_MatrixParams)
        p.cacheValid = false;
    for (bool& valid : builtinMatrixCacheValid)
        valid = false;
    builtinMatrixGeneration = 0;
    builtinWorldGeneration = 0;
}

GpuProgramGL::~GpuProgramGL() = default;

void ReleaseGpuProgram(GpuProgram* program)
{
    // Null is ignored, and only the drop to zero goes on to destruction.
    if (!program || --program->m_RefCount > 0)
        return;
    if (program->m_CacheEntry)
    {
        auto& cache = ProgramCache();
        auto found = cache.find(*program->m_CacheEntry);
        // m_CacheEntry points at the map's own key string, which is valid only until its node is
        // erased. So the key is used for the lookup first and the pointer is cleared afterwards.
        if (found != cache.end() && found->second == program)
            cache.erase(found);
        program->m_CacheEntry = nullptr;
    }
    // The device hears of the program while the pointer still refers to a live object.
    if (IsGfxDevice())
        GetGfxDevice().GpuProgramDestroyed(program);
    delete program;
}

GpuProgramTextKind ClassifyGpuProgramText(const char* text)
{
    static const char* const kOtherPlatforms[] = {
        "!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL",   "vs_1_1",     "vs_2_0",
        "vs_3_0",     "ps_2_0",         "ps_3_0",     "vs_dx11",        "ps_dx11",  "vs_360",     "ps_360",
        "sce_vp_rsx", "sce_fp_rsx",     "agal_vs",    "agal_ps"};
    if (!text)
        return kProgramTextUnknown;
    // The first matching row wins: the desktop kinds, then the ES kind, then the obsolete one.
    for (int i = 0; i < 5; ++i)
        if (StartsWith(text, kOtherPlatforms[i]))
            return kProgramTextOtherPlatform;
    if (StartsWith(text, "!!GLES"))
        return kProgramTextGLES;
    if (StartsWith(text, "!!ATIfs1.0"))
        return kProgramTextATIfs;
    // The scan starts at index 5, past the rows already tried before the ES and obsolete prefixes.
    for (size_t i = 5; i < sizeof kOtherPlatforms / sizeof kOtherPlatforms[0]; ++i)
        if (StartsWith(text, kOtherPlatforms[i]))
            return kProgramTextOtherPlatform;
    return kProgramTextUnknown;
}

bool IsGpuProgramSupported(const char* text)
{
    switch (ClassifyGpuProgramText(text))
    {
    case kProgramTextOtherPlatform: return false;
    case kProgramTextGLES: return RendererRunsGLES();
    case kProgramTextATIfs:
        ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
        return false;
    // Unknown texts, null included, count as supported, so CreateGpuProgram gets the chance to
    // report them.
    default: return true;
    }
}

GpuProgram* CreateGpuProgram(const std::string& text, Shivra::ShaderErrors* errors)
{
    auto& cache = ProgramCache();
    // On a miss, emplace inserts a null placeholder; on a hit, it finds the existing entry, so one
    // lookup serves both paths. A remembered null returns null again without counting a hit or
    // adding errors.
    auto [entry, inserted] = cache.emplace(text, nullptr);
    if (!inserted)
    {
        if (entry->second)
        {
            ++gCacheHits;
            // Each hit hands out a new reference, which the caller must give back through
            // ReleaseGpuProgram.
            entry->second->Retain();
        }
        return entry->second;
    }
    GpuProgram* program = nullptr;
    switch (ClassifyGpuProgramText(text.c_str()))
    {
    case kProgramTextGLES:
        if (RendererRunsGLES() && gGLESConstructor)
            program = gGLESConstructor(text.substr(6));
        break;
    case kProgramTextATIfs:
        ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
        break;
    case kProgramTextOtherPlatform: break;
    case kProgramTextUnknown:
        if (text == "!!error")
            ConsolePrintf("Shader had programs with errors, disabling subshader\n");
        else if (!text.empty())
        {
            // At most the first 10 characters go into the message; a 4-character text, for
            // example, appears whole.
            const std::string head = text.substr(0, text.size() < 10 ? text.size() : 10);
            if (errors)
                errors->Add("Unrecognized program string: " + head + " ...", -1, false);
        }
        else if (errors)
            errors->Add("Empty program string", -1, false);
        break;
    }
    // The result is stored under the text even when it is null, so a failing text is classified
    // and reported only once. A new program keeps the starting reference count of 1 for this
    // caller.
    entry->second = program;
    if (program)
        program->m_CacheEntry = &entry->first;
    // Counts texts seen for the first time, whether or not they gave a program.
    ++gCacheNewTexts;
    return program;
}

int GetGpuProgramCacheHits()
{
    return gCacheHits;
}

int GetGpuProgramCacheNewTexts()
{
    return gCacheNewTexts;
}

size_t GetGpuProgramCacheSize()
{
    return ProgramCache().size();
}

void SetGLESProgramConstructor(GLESProgramConstructor constructor)
{
    // ES texts created before a constructor is set stay cached as null. So this has to run before
    // the first ES text is created.
    gGLESConstructor = constructor;
}

namespace
{
bool FactoryAccepts(const char* text)
{
    return IsGpuProgramSupported(text);
}

// Adapts the factory's signature by passing the errors reference on as the pointer
// CreateGpuProgram takes.
GpuProgram* FactoryCreate(const std::string& text, Shivra::ShaderErrors& errors)
{
    return CreateGpuProgram(text, &errors);
}
}

void InstallGpuProgramFactory()
{
    Shivra::GpuProgramFactory factory;
    factory.accepts = &FactoryAccepts;
    factory.create = &FactoryCreate;
    Shivra::SetGpuProgramFactory(factory);
}
