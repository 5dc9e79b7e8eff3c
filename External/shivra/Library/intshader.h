#pragma once
// The runtime form of one shader text: subshaders in priority order, each a list of shared
// passes, with what render loops choose by (queue, LOD, one subshader per render path) and the
// shader's default property values.
#include <string>
#include <utility>
#include <vector>

#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/VertexChannelBindings.h"

namespace Shivra
{
class Pass;
class PropertyStore;

enum RenderPath
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLightmapped = 1,
    kRenderPathForward = 2,
    kRenderPathPrePass = 3,
    kRenderPathCount = 4,
};

class SubShader
{
public:
    SubShader() = default;
    // Shares the passes (a reference each), pass count, tags, bindings and LOD; mask and flags
    // start cleared.
    SubShader(const SubShader& source);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes over one reference to the pass.
    void AddPass(Pass* pass);
    // Unsupported shadow passes stay listed but stop counting; unsupported RGBM-lightmap passes
    // are dropped; any other unsupported pass fails the subshader.
    bool IsSupported(const PropertyStore* defaults);
    int ComputeLightModeMask();
    void ComputeChannelBindings(VertexChannelBindings& accumulated, const PropertyStore* props);
    void CollectPassesByName(const std::string& name, SubShader& output) const;

    int GetPassCount() const { return m_PassCount; }
    int GetTotalPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[index]; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    const VertexChannelBindings& GetChannelBindings() const { return m_Bindings; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    int GetLightModeMask() const { return m_LightModeMask; }
    bool HasForwardAdd() const { return m_HasForwardAdd; }
    bool ForwardAddUsesShadows() const { return m_ForwardAddUsesShadows; }

private:
    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
    TagMap m_Tags;
    VertexChannelBindings m_Bindings;
    int m_LOD = 0;
    int m_LightModeMask = 0;
    bool m_HasForwardAdd = false;
    bool m_ForwardAddUsesShadows = false;
};

class IntShader
{
public:
    IntShader();
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    void AppendFallbackSubShaders(const std::string& shaderName);
    void ResolveDependencies(const std::string& shaderName);
    void Setup();
    Pass* FindPassByLightMode(const char* lightMode) const;

    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[index]; }
    int GetRenderPathChoice(int path) const { return m_RenderPathChoice[path]; }
    int GetQueue() const { return m_Queue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    PropertyStore& GetDefaultProperties() { return *m_Defaults; }
    const PropertyStore& GetDefaultProperties() const { return *m_Defaults; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    std::vector<std::pair<std::string, std::string>>& GetDependencies() { return m_Dependencies; }
    const std::vector<int>& GetUsedShaders() const { return m_UsedShaders; }
    void AddUsedShader(int instanceID) { m_UsedShaders.push_back(instanceID); }

private:
    std::vector<SubShader*> m_SubShaders;
    int m_RenderPathChoice[kRenderPathCount] = {-1, -1, -1, -1};
    int m_Queue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    PropertyStore* m_Defaults;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;
    std::vector<int> m_UsedShaders;
};

// The value ID of a tag: in subshader 0 when firstOnly, else in the first subshader having it; -1.
int FindShaderTag(const IntShader& shader, int tagID, bool firstOnly);
// The render queue a "Queue" tag text names; false (and 2000) when it names none.
bool ParseQueueText(const char* text, int& outQueue);
}
