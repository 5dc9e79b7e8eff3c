/*
 * Implements passes at run time: reading the light mode from tags, checking support while creating
 * the device's texture combiners on first need, applying state and combiners, building vertex
 * channel bindings, and grab passes that copy the current camera's target into pooled temporary
 * textures. Grab textures live in file-level state for one frame: a single unnamed texture that
 * each unnamed grab replaces, and a map by grab name that later passes of the same name reuse.
 * ReleaseFrameTemporaryTextures returns them to the pool and ForgetGrabTextures only drops them.
 * The pass context is a swappable global that falls back to an empty null context.
 */
#include "External/shivra/Library/pass.h"

#include <map>
#include <strings.h>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/PassContext.h"
#include "External/shivra/Library/ProgramVariantSet.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Shivra
{
namespace
{
// Indexed by LightMode. ParseLightMode compares case-insensitively, so a tag text of "ForwardBase"
// still matches index 4.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
    "SHADOWCASTER", "SHADOWCOLLECTOR",
};

PassContext gNullPassContext;
// Never null, because SetPassContext puts the null context in place of null; GetPassContext can
// therefore dereference it without a check.
PassContext* gPassContext = &gNullPassContext;

// Grab textures of the current frame: one unnamed, and one per grab name.
void* gUnnamedGrab = nullptr;
// Keyed by grab texture name ID; ApplyGrab treats an entry holding null as absent and grabs again.
std::map<int, void*> gNamedGrabs;

// Interned when needed rather than kept: the name table may be released and rebuilt.
int GrabTextureNameID()
{
    return InternShaderPropertyName("_GrabTexture");
}
}

PassContext& GetPassContext()
{
    return *gPassContext;
}

void SetPassContext(PassContext* context)
{
    gPassContext = context ? context : &gNullPassContext;
}

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : "";
}

Pass::Pass(int kind) : m_Kind(kind)
{
    // Called only for the side effect of interning the name; the returned ID is discarded.
    GrabTextureNameID();
}

Pass::~Pass()
{
    // Combiners are deleted only while a device exists; without one the handle is left as it is.
    if (m_Combiners && IsGfxDevice())
        GetGfxDevice().DeleteTextureCombiners(m_Combiners);
}

void Pass::Release()
{
    // The count starts at 1, so a single Release without a matching Retain deletes the pass. The
    // destructor is private, so this is the only way a pass is deleted.
    if (--m_RefCount <= 0)
        delete this;
}

int Pass::ParseLightMode()
{
    // With no LIGHTMODE tag the mode is Vertex when fixed-function lighting is on, and Always
    // otherwise.
    int lightMode = m_State.lighting ? kLightModeVertex : kLightModeAlways;
    const int value = FindTag(m_Tags, GetShaderTagID("LIGHTMODE"));
    if (value != -1)
    {
        const char* text = GetShaderTagName(value);
        lightMode = -1;
        for (int i = 0; i < kLightModeCount; ++i)
        {
            if (strcasecmp(text, kLightModeNames[i]) == 0)
                lightMode = i;
        }
        // An unknown name is logged and becomes Always, even when lighting is on.
        if (lightMode == -1)
        {
            ErrorString(std::string("Invalid lightMode: ") + text);
            lightMode = kLightModeAlways;
        }
    }
    int softVegetation = 0;
    const int options = FindTag(m_Tags, GetShaderTagID("REQUIREOPTIONS"));
    if (options != -1)
    {
        std::string upper = GetShaderTagName(options);
        for (char& c : upper)
            c = char(toupper((unsigned char)c));
        // A substring match on the upper-cased text, so "softvegetation" anywhere in the tag turns
        // the flag on.
        if (upper.find("SOFTVEGETATION") != std::string::npos)
            softVegetation = 1;
    }
    // Light mode goes in the high 16 bits and the soft vegetation flag in bit 0; ForwardAdd (5)
    // with the flag gives 0x50001. GetLightMode and RequiresSoftVegetation read this word, so they
    // report Always and false until this runs.
    m_LightModeWord = (lightMode << 16) | softVegetation;
    return lightMode;
}

bool Pass::IsSupported(const PropertyStore* props)
{
    // A grab pass needs render-to-texture and non-power-of-two texture support; it never creates
    // combiners.
    if (m_Kind == kKindGrab)
        return gGraphicsCaps.hasRenderToTexture && gGraphicsCaps.npotSupport > 0;
    if (m_Kind != kKindNormal)
        return false;
    if (!m_State.IsSupported())
        return false;
    // Combiners that were already created are kept, so later checks succeed without asking the
    // device again.
    if (m_Combiners)
        return true;
    if (!IsGfxDevice())
        return false;
    // Primary color varies per vertex under lighting, a vertex program, a bound color input or
    // color material; the device receives this when it builds the combiners.
    const bool primaryVaries = m_State.lighting || m_State.programs[kProgramSlotVertex] ||
                               m_Bindings.GetSource(kShaderInputColor) != -1 || m_State.colorMaterial != 0;
    m_Combiners = GetGfxDevice().CreateTextureCombiners(int(m_Stages.size()), m_Stages.data(), props, primaryVaries,
                                                        m_State.separateSpecular);
    // When creation fails m_Combiners stays null, so the next check asks the device again.
    return m_Combiners != nullptr;
}

const VertexChannelBindings* Pass::Apply(const PropertyStore* props)
{
    if (m_Kind == kKindGrab)
        return ApplyGrab();
    if (m_Kind != kKindNormal || !IsGfxDevice())
        return nullptr;
    m_State.Apply(props);
    GfxDevice& device = GetGfxDevice();
    // Fixed-function combiners are set only when no fragment shader is active.
    if (!device.IsShaderActive(kShaderFragment))
        device.SetTextureCombiners(m_Combiners, props);
    return &m_Bindings;
}

const VertexChannelBindings* Pass::ApplyGrab()
{
    PassContext& context = GetPassContext();
    GrabCamera camera;
    // Without a current camera nothing is grabbed and no grab texture is bound.
    if (!context.GetCurrentCamera(camera))
        return nullptr;
    // Rounds to the nearest pixel: a target width of 799.6 gives 800.
    const int width = int(camera.targetWidth + 0.5f);
    const int height = int(camera.targetHeight + 0.5f);
    void* texture = nullptr;
    bool taken = false;
    if (m_GrabTextureName != -1)
    {
        auto found = gNamedGrabs.find(m_GrabTextureName);
        // Only the first pass of a name in a frame copies pixels; later passes of that name bind
        // the same texture without copying again.
        if (found != gNamedGrabs.end() && found->second)
            texture = found->second;
        else
        {
            texture = context.GetTempTexture(width, height);
            // If the pool returns null, null is stored, so the next pass of this name tries again.
            gNamedGrabs[m_GrabTextureName] = texture;
            taken = true;
        }
    }
    else
    {
        // Each unnamed grab returns the previous texture and copies into a fresh one.
        if (gUnnamedGrab)
            context.ReleaseTempTexture(gUnnamedGrab);
        texture = gUnnamedGrab = context.GetTempTexture(width, height);
        taken = true;
    }
    if (taken && texture)
        context.GrabPixels(texture, int(camera.renderRect[0]), int(camera.renderRect[1]), int(camera.renderRect[2]),
                           int(camera.renderRect[3]));
    if (texture)
    {
        const int name = m_GrabTextureName != -1 ? m_GrabTextureName : GrabTextureNameID();
        context.SetGlobalGrabTexture(name, texture);
        // Eye-linear coordinates through the projection, then clip space [-1, 1] into [0, 1].
        Matrix4x4f toTexture;
        toTexture.SetIdentity();
        // Maps each clip coordinate c to 0.5c + 0.5: -1 becomes 0 and 1 becomes 1. The matrix is
        // then set on the global environment of the grab name.
        toTexture[0] = toTexture[5] = toTexture[10] = 0.5f;
        toTexture[12] = toTexture[13] = toTexture[14] = 0.5f;
        const Matrix4x4f matrix = toTexture * camera.projection;
        TexEnv& env = *GetGlobalProperties().GetOrCreateTextureProperty(name).texEnv;
        env.SetMatrix(matrix);
        env.SetTexGen(kTexGenEyeLinear);
    }
    // Always null, so a grab pass adds no channel bindings.
    return nullptr;
}

void Pass::GetChannelBindings(VertexChannelBindings& output, const PropertyStore* props)
{
    ProgramVariantSet* vertexProgram = m_State.programs[kProgramSlotVertex];
    ProgramVariantSet* fragmentProgram = m_State.programs[kProgramSlotFragment];
    // Bindings that already have targets are only adjusted; empty ones are built from the pass
    // state. The result stays in m_Bindings, so any later call takes this first branch.
    if (m_Bindings.GetTargetMask() != 0)
    {
        if (vertexProgram)
            m_Bindings.Unbind(kShaderInputTexCoordAll);
        else
        {
            const int source = m_Bindings.GetSource(kShaderInputTexCoordAll);
            if (source != -1)
            {
                // Without a vertex program, the source bound to all texture coordinates goes to
                // each stage whose environment has texgen disabled; stages with texgen or no
                // environment get none.
                for (int i = 0; i < int(m_Stages.size()); ++i)
                {
                    const TexEnv* env = props ? props->FindTexEnv(m_Stages[i].textureName) : nullptr;
                    if (env && env->GetTexGen() == kTexGenDisabled)
                        m_Bindings.Bind(source, kShaderInputTexCoord0 + i);
                }
                // Removing the all-coordinates binding means a repeated call does not spread it
                // again.
                m_Bindings.Unbind(kShaderInputTexCoordAll);
            }
        }
    }
    else
    {
        m_Bindings.Bind(kSourceChannelVertex, kShaderInputVertex);
        if (m_State.lighting)
            m_Bindings.Bind(kSourceChannelNormal, kShaderInputNormal);
        if (m_State.colorMaterial != 0)
            m_Bindings.Bind(kSourceChannelColor, kShaderInputColor);
        for (int i = 0; i < int(m_Stages.size()); ++i)
            BindTextureCoordinatesForUnit(m_Bindings, i, m_Stages[i].textureName, props);
        // A fragment program used without a vertex program binds its own texture coordinates.
        if (fragmentProgram && !vertexProgram)
            fragmentProgram->BindTextureCoordinates(m_Bindings, props);
    }
    // Merged into the caller's accumulator, which can gather the bindings of several passes.
    output.Merge(m_Bindings);
}

TexEnv& GetTexEnvForCombiner(const TextureStage& stage, const PropertyStore* props)
{
    TexEnv& env = GetTexEnvProperty(props, stage.textureName, kTexDimAny);
    // The matrix property is set on the environment each time it is fetched for a stage.
    if (stage.matrixName != -1)
        env.SetMatrixProperty(stage.matrixName);
    return env;
}

void ReleaseFrameTemporaryTextures()
{
    PassContext& context = GetPassContext();
    if (gUnnamedGrab)
        context.ReleaseTempTexture(gUnnamedGrab);
    // Both kinds are cleared, so the next frame starts with no grab textures.
    gUnnamedGrab = nullptr;
    for (auto& entry : gNamedGrabs)
    {
        if (entry.second)
            context.ReleaseTempTexture(entry.second);
    }
    gNamedGrabs.clear();
}

void ForgetGrabTextures()
{
    // Pointers are only dropped; the pool is not told about them.
    gUnnamedGrab = nullptr;
    gNamedGrabs.clear();
}
}
