#pragma once
// One drawing pass of a subshader at run time: render state, fixed-function texture stages with
// the device's combiner set, program variant sets, tags and light mode, and the vertex channel
// bindings drawing needs. Passes are reference-counted: subshaders share them through fallbacks
// and pass references. A grab pass copies the screen into a temporary texture instead.
#include <string>
#include <vector>

#include "External/shivra/Library/PassState.h"
#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/TextureStage.h"
#include "External/shivra/Library/VertexChannelBindings.h"

struct TextureCombinersHandle;
class TexEnv;

namespace Shivra
{
class PropertyStore;

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeCount,
};

const char* GetLightModeName(int lightMode);

class Pass
{
public:
    enum Kind
    {
        kKindNormal = 0,
        kKindNeverSupported = 1,
        kKindGrab = 2,
    };

    explicit Pass(int kind = kKindNormal);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    int ParseLightMode();
    bool IsSupported(const PropertyStore* props);
    // Applies the pass; the channel bindings of a normal pass, null for other kinds.
    const VertexChannelBindings* Apply(const PropertyStore* props);
    void GetChannelBindings(VertexChannelBindings& output, const PropertyStore* props);

    PassState& GetState() { return m_State; }
    const PassState& GetState() const { return m_State; }
    int GetKind() const { return m_Kind; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    VertexChannelBindings& GetBindings() { return m_Bindings; }
    std::vector<TextureStage>& GetStages() { return m_Stages; }
    const std::vector<TextureStage>& GetStages() const { return m_Stages; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    int GetLightMode() const { return m_LightModeWord >> 16; }
    bool RequiresSoftVegetation() const { return (m_LightModeWord & 1) != 0; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int name) { m_GrabTextureName = name; }
    TextureCombinersHandle* GetCombiners() const { return m_Combiners; }

private:
    ~Pass();
    const VertexChannelBindings* ApplyGrab();

    int m_RefCount = 1;
    PassState m_State;
    std::string m_Name;
    VertexChannelBindings m_Bindings;
    int m_Kind;
    std::vector<TextureStage> m_Stages;
    TextureCombinersHandle* m_Combiners = nullptr;
    int m_LightModeWord = 0;
    TagMap m_Tags;
    int m_GrabTextureName = -1;
};

// The environment a combiner stage samples (any dimension); a stage with a matrix property
// makes it the environment's matrix. The device calls this per stage when it applies combiners.
TexEnv& GetTexEnvForCombiner(const TextureStage& stage, const PropertyStore* props);

// Returns every grab texture of the frame to the pool; the pipeline calls it when rendering ends.
void ReleaseFrameTemporaryTextures();
// Forgets the grab textures without releasing them (the pool already destroyed its textures).
void ForgetGrabTextures();
}
