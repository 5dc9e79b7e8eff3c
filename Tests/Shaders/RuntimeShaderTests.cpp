/*
 * Tests the shader runtime against fake programs, a recording device and a counting grab context.
 * Small helpers build keyword masks, tags and passes. Each test then drives the library directly
 * and compares its results, log lines or recorded device calls with fixed expectations. The
 * ShaderRuntimeTest fixture installs the recording device for each test and restores capabilities
 * and runtime globals in TearDown, so tests may change gGraphicsCaps freely.
 */
#include "External/shivra/Library/ProgramVariantSet.h"
#include "External/shivra/Library/intshader.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Shaders/ShaderTestEnvironment.h"
#include "Tests/Support/LogCapture.h"

using namespace Shivra;

namespace
{
// A program whose only behaviour is the support answer fixed at construction, so a variant set can
// be shown a program the device refuses.
class FakeProgram : public GpuProgram
{
public:
    explicit FakeProgram(bool supported = true) : m_Supported(supported) {}
    bool IsSupported() const override { return m_Supported; }

private:
    bool m_Supported;
};

// Sets bit GetShaderKeywordIndex(name) for each name. An empty list gives 0, the mask of a variant
// with no keywords, and a repeated name sets its bit only once.
uint32_t Keywords(const std::vector<const char*>& names)
{
    uint32_t mask = 0;
    for (const char* name : names)
        mask |= 1u << GetShaderKeywordIndex(name);
    return mask;
}

// Stores the tag as a pair of interned IDs, name to value, replacing any earlier value for the
// same name.
void SetTag(TagMap& tags, const char* name, const char* value)
{
    tags[GetShaderTagID(name)] = GetShaderTagID(value);
}

// Returns a new pass the caller must Release. With no light mode no LightMode tag is set, so
// ParseLightMode falls back on the lighting flag, as the light-mode test checks.
Pass* MakePass(const char* lightMode = nullptr, bool lighting = false)
{
    Pass* pass = new Pass();
    pass->GetState().lighting = lighting;
    if (lightMode)
        SetTag(pass->GetTags(), "LightMode", lightMode);
    return pass;
}

// A pass the device cannot run: more stages than it offers.
Pass* MakeUnsupportedPass(const char* lightMode)
{
    Pass* pass = MakePass(lightMode);
    // Nine stages are more than the eight combiner stages the shadow-pass test gives the device,
    // so such a pass cannot run there.
    pass->GetStages().resize(9);
    return pass;
}
}

// Adds nothing of its own: every test below runs with the recording device and the saved
// capabilities of ShaderRuntimeTest.
class RuntimeShaderTest : public ShaderRuntimeTest
{
};

TEST_F(RuntimeShaderTest, VariantScoresPreferWantedKeywordsAndPunishMissingOnes)
{
    // Each case lists the keyword sets of the variants in the order they are added, the keywords
    // enabled now, and the index of the variant SelectVariant must return. Case 1: SPOT alone
    // picks the plain SPOT variant. Case 2: SPOT with SHADOWS_SCREEN picks the variant holding
    // both. Case 3: nothing matches and the keyword-less variant beats POINT, which is not
    // enabled. Case 4: two equal variants tie and the first added wins.
    struct Case
    {
        std::vector<std::vector<const char*>> variants;
        std::vector<const char*> current;
        int expected;
    } cases[] = {
        {{{"SPOT"}, {"SPOT", "SHADOWS_SCREEN"}}, {"SPOT"}, 0},
        {{{"SPOT"}, {"SPOT", "SHADOWS_SCREEN"}}, {"SPOT", "SHADOWS_SCREEN"}, 1},
        {{{}, {"POINT"}}, {"SPOT"}, 0},
        {{{"POINT"}, {"POINT"}}, {"POINT"}, 0},
    };
    for (const Case& c : cases)
    {
        ProgramVariantSet* set = new ProgramVariantSet(int(c.variants.size()));
        std::vector<GpuProgram*> programs;
        for (const auto& keywords : c.variants)
        {
            programs.push_back(new FakeProgram());
            set->Add(programs.back(), Keywords(keywords));
        }
        EXPECT_EQ(set->SelectVariant(Keywords(c.current)), programs[c.expected]);
        // The identical second query checks that a remembered answer for the same mask agrees with
        // the first.
        EXPECT_EQ(set->SelectVariant(Keywords(c.current)), programs[c.expected]) << "cached answer";
        set->Release();
    }
}

TEST_F(RuntimeShaderTest, VariantSetSupport)
{
    // A set with no program added reports no support and selects nothing, even for mask 0.
    ProgramVariantSet* never = new ProgramVariantSet(1);
    EXPECT_FALSE(never->IsSupported());
    EXPECT_EQ(never->SelectVariant(0), nullptr);
    never->Release();

    ProgramVariantSet* refused = new ProgramVariantSet(1);
    // A program that reports itself unsupported must leave the set empty after Add, so the set as
    // a whole is unsupported.
    refused->Add(new FakeProgram(false), 0);
    EXPECT_FALSE(refused->IsSupported());
    EXPECT_TRUE(refused->IsEmpty());
    refused->Release();
}

TEST_F(RuntimeShaderTest, LightModesAnyCaseAndInvalidValues)
{
    // Captures log output for the whole loop; only the Sideways case may produce a message.
    TestSupport::LogCapture log;
    // Without a tag the lighting flag chooses between the vertex and always modes. With a tag the
    // text is matched regardless of case: ForwardBase and forwardbase both give 4. An unknown
    // value gives 0 and one log line.
    struct Case
    {
        const char* tag;
        bool lighting;
        int expected;
    } cases[] = {
        {nullptr, true, kLightModeVertex},  {nullptr, false, kLightModeAlways}, {"ForwardBase", false, 4},
        {"forwardbase", true, 4},           {"SHADOWCASTER", false, 8},         {"Sideways", true, 0},
    };
    for (const Case& c : cases)
    {
        Pass* pass = MakePass(c.tag, c.lighting);
        EXPECT_EQ(pass->ParseLightMode(), c.expected) << (c.tag ? c.tag : "(none)");
        // GetLightMode must return what ParseLightMode has just computed.
        EXPECT_EQ(pass->GetLightMode(), c.expected);
        pass->Release();
    }
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Invalid lightMode: Sideways");
}

TEST_F(RuntimeShaderTest, ChannelBindingLayoutFlag)
{
    // Binding the normal channel to the normal input is the default layout. Rebinding the same
    // channel, found through its upper-case name, to TexCoord0 breaks it.
    VertexChannelBindings bindings;
    bindings.Bind(GetShaderChannelFromName("normal"), kShaderInputNormal);
    EXPECT_TRUE(bindings.IsDefaultLayout());
    bindings.Bind(GetShaderChannelFromName("NORMAL"), kShaderInputTexCoord0);
    EXPECT_FALSE(bindings.IsDefaultLayout());
    // The target mask now has one bit per bound input, two in all. The source mask has one bit
    // because both inputs read the same channel.
    EXPECT_EQ(bindings.GetTargetMask(), (1u << 3) | (1u << 5));
    EXPECT_EQ(bindings.GetSourceMask(), 1u << 1);
    bindings.Unbind(kShaderInputTexCoord0);
    // Removing the TexCoord0 binding restores the default layout.
    EXPECT_TRUE(bindings.IsDefaultLayout());
    // An unknown channel name yields -1 rather than a channel.
    EXPECT_EQ(GetShaderChannelFromName("TEXCOORD2"), -1);
    bindings.Bind(-1, kShaderInputTexCoord0);  // a name that matched no channel binds nothing
    EXPECT_EQ(bindings.GetTargetMask(), 1u << 3);
}

TEST_F(RuntimeShaderTest, FixedFunctionPassBindsWhatItsStagesSample)
{
    PropertyStore props;
    const int base = Name("_MainTex"), reflection = Name("_Reflect");
    props.GetOrCreateTextureProperty(base);
    // The second texture generates its coordinates by sphere mapping, so the stage that samples it
    // needs normals instead of a texture coordinate set.
    props.GetOrCreateTextureProperty(reflection).texEnv->SetTexGen(kTexGenSphereMap);
    Pass* pass = MakePass();
    pass->GetStages().resize(2);
    pass->GetStages()[0].textureName = base;
    pass->GetStages()[1].textureName = reflection;
    VertexChannelBindings out;
    // Bindings come from the stages' textures looked up in props. Expected: position, TexCoord0
    // for stage 0, normals for the sphere-mapped stage 1, and nothing on the second texture
    // coordinate input.
    pass->GetChannelBindings(out, &props);
    EXPECT_EQ(out.GetSource(kShaderInputVertex), kSourceChannelVertex);
    EXPECT_EQ(out.GetSource(kShaderInputTexCoord0), kSourceChannelTexCoord0);
    EXPECT_EQ(out.GetSource(kShaderInputNormal), kSourceChannelNormal);
    EXPECT_EQ(out.GetSource(kShaderInputTexCoord0 + 1), -1);
    pass->Release();
}

TEST_F(RuntimeShaderTest, ApplyOrderOnTheDevice)
{
    PropertyStore props;
    const int tint = Name("_Tint");
    // The pass colour is read from the _Tint property, so SetColor must receive this vector's
    // components.
    props.SetVector(tint, Vector4f(0.5f, 0.25f, 1, 1));
    Pass* pass = MakePass();
    PassState& state = pass->GetState();
    state.color.colorPropertyID = tint;
    BlendStateDesc blend;
    // The blend state uses a default description; the raster state differs from the default only
    // by turning culling off.
    state.blendState = device->MakeBlendState(blend);
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    state.rasterState = device->MakeRasterState(raster);
    // IsSupported is queried before the call list is cleared, so any device calls it makes do not
    // count below.
    ASSERT_TRUE(pass->IsSupported(&props));
    device->calls.clear();
    // Apply returns the pass's own bindings. The device must see fog, shaders, lighting, colour,
    // blend, depth and raster state, then texture combiners, in exactly this order.
    EXPECT_EQ(pass->Apply(&props), &pass->GetBindings());
    EXPECT_EQ(device->calls,
              (std::vector<std::string>{"DisableFog", "SetShaders 0 0", "SetLighting 0 0 0", "SetColor 0.5 0.25 1 1",
                                        "ApplyBlendState 1 0 0", "ApplyDepthState -1", "ApplyRasterState 0",
                                        "SetTextureCombiners 0"}));
    pass->Release();
    // After the last Release the device must hold no combiner set.
    EXPECT_EQ(device->LiveCombinerCount(), 0u) << "the last release deletes the combiner set";
}

TEST_F(RuntimeShaderTest, BlendSupportFollowsCapabilities)
{
    // Each case sets the two blend capabilities, then asks whether a pass state with those four
    // factors can run. Without colour factors, DstColor is accepted as source but refused as
    // destination. Without separate alpha blending, alpha factors that differ from the colour ones
    // are refused and identical ones accepted.
    struct Case
    {
        int src, dst, srcAlpha, dstAlpha;
        bool colorFactors, separateAlpha, supported;
    } cases[] = {
        {kBlendDstColor, kBlendZero, kBlendDstColor, kBlendZero, false, true, true},
        {kBlendOne, kBlendDstColor, kBlendOne, kBlendDstColor, false, true, false},
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOne, true, false, false},
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, true, false, true},
    };
    for (const Case& c : cases)
    {
        // Capabilities are globals; the fixture's TearDown restores the saved values.
        gGraphicsCaps.hasBlendColorFactors = c.colorFactors;
        gGraphicsCaps.hasSeparateAlphaBlend = c.separateAlpha;
        PassState state;
        BlendStateDesc blend;
        blend.srcBlend = c.src;
        blend.dstBlend = c.dst;
        blend.srcBlendAlpha = c.srcAlpha;
        blend.dstBlendAlpha = c.dstAlpha;
        state.blendState = device->MakeBlendState(blend);
        EXPECT_EQ(state.IsSupported(), c.supported) << c.src << " " << c.dst;
    }
}

TEST_F(RuntimeShaderTest, QueueTexts)
{
    // named says whether ParseQueueText must accept the text; queue is compared only when it does.
    struct Case
    {
        const char* text;
        bool named;
        int queue;
    } cases[] = {
        {"Geometry+1", true, 2001},         {"Transparent-10", true, 2990}, {"overlay", true, 4000},
        {"AlphaTest", true, 2450},          {"Background + 5", false, 2000}, {"Geometry+99999999999", true, INT_MAX},
        {"Background-99999999999", true, 1000 - INT_MAX}, {"Opaque", false, 2000},
    };
    // Base names match regardless of case and may take a signed offset without spaces: Geometry+1
    // is 2001, Transparent-10 is 2990, and Background + 5 is refused. Oversized offsets clamp:
    // Geometry+99999999999 gives INT_MAX, Background-99999999999 gives 1000 - INT_MAX. Opaque is
    // no queue name.
    for (const Case& c : cases)
    {
        int queue = 0;
        EXPECT_EQ(ParseQueueText(c.text, queue), c.named) << c.text;
        if (c.named)
        {
            EXPECT_EQ(queue, c.queue) << c.text;
        }
    }
}

TEST_F(RuntimeShaderTest, SetupLogsAnUndefinedQueueWithTheTagsOwnText)
{
    TestSupport::LogCapture log;
    IntShader shader;
    SubShader* sub = new SubShader();
    // Opaque is no queue name, so Setup falls back to 2000 and logs the tag's own text, quoted as
    // written.
    SetTag(sub->GetTags(), "Queue", "Opaque");
    sub->AddPass(MakePass());
    shader.AddSubShader(sub);
    shader.Setup();
    EXPECT_EQ(shader.GetQueue(), 2000);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Undefined Queue: 'Opaque'");
}

TEST_F(RuntimeShaderTest, RenderPathChoices)
{
    // expected holds the chosen subshader index for render paths 0 to 3, or -1 for none. A maxLOD
    // of -1 still admits subshaders of LOD 0.
    struct Case
    {
        std::vector<std::vector<const char*>> subShaderPasses;
        std::vector<int> lods;
        int maxLOD;
        int expected[4];
    } cases[] = {
        // Only "Always" passes: vertex-lit and forward with subshader 0.
        {{{"Always"}}, {0}, -1, {0, -1, 0, -1}},
        // A vertex-lit and a forward subshader: forward gives way to the earlier, smaller choice.
        {{{"Vertex"}, {"ForwardBase"}}, {0, 0}, -1, {0, -1, -1, -1}},
        // Above the shader's maximum LOD: no path at all.
        {{{"Vertex"}}, {300}, 200, {-1, -1, -1, -1}},
        {{{"ForwardBase"}, {"Vertex"}}, {0, 0}, -1, {1, -1, 0, -1}},
    };
    // In the last case the forward subshader comes first: path 0 takes the later Vertex subshader
    // 1 and path 2 takes subshader 0.
    for (const Case& c : cases)
    {
        IntShader shader;
        for (size_t i = 0; i < c.subShaderPasses.size(); ++i)
        {
            SubShader* sub = new SubShader();
            sub->SetLOD(c.lods[i]);
            for (const char* mode : c.subShaderPasses[i])
                sub->AddPass(MakePass(mode));
            shader.AddSubShader(sub);
        }
        // SetMaximumLOD comes before Setup, which computes the choices read below.
        shader.SetMaximumLOD(c.maxLOD);
        shader.Setup();
        for (int path = 0; path < 4; ++path)
            EXPECT_EQ(shader.GetRenderPathChoice(path), c.expected[path]) << "path " << path;
    }
}

TEST_F(RuntimeShaderTest, UnsupportedShadowPassesStopCountingAndAreNotFound)
{
    // Eight stages, while every pass from MakeUnsupportedPass has nine, so none of those can run.
    device->maxCombinerStages = 8;
    IntShader shader;
    SubShader* sub = new SubShader();
    sub->AddPass(MakePass("ForwardBase"));
    sub->AddPass(MakeUnsupportedPass("ShadowCaster"));
    sub->AddPass(MakeUnsupportedPass("VertexLMRGBM"));
    shader.AddSubShader(sub);
    // A subshader whose only pass cannot run is expected to be removed whole by
    // ResolveDependencies.
    SubShader* failing = new SubShader();
    failing->AddPass(MakeUnsupportedPass("ForwardBase"));
    shader.AddSubShader(failing);
    shader.ResolveDependencies("Test");
    ASSERT_EQ(shader.GetSubShaderCount(), 1);
    // Of three passes the RGBM one is removed, while the shadow caster stays in the total. It is
    // excluded from GetPassCount and from light-mode lookup, which ignores case, as the
    // forwardbase search shows.
    EXPECT_EQ(shader.GetSubShader(0).GetTotalPassCount(), 2) << "the RGBM pass is dropped";
    EXPECT_EQ(shader.GetSubShader(0).GetPassCount(), 1);
    EXPECT_EQ(shader.FindPassByLightMode("SHADOWCASTER"), nullptr);
    EXPECT_NE(shader.FindPassByLightMode("forwardbase"), nullptr);
}

TEST_F(RuntimeShaderTest, FindShaderTagLooksPastSubShaderZeroUnlessAskedNotTo)
{
    IntShader shader;
    shader.AddSubShader(new SubShader());
    SubShader* second = new SubShader();
    SetTag(second->GetTags(), "RenderType", "Opaque");
    shader.AddSubShader(second);
    // Tag IDs match regardless of case: RENDERTYPE finds the RenderType tag set above, and opaque
    // the Opaque value.
    const int tag = GetShaderTagID("RENDERTYPE");
    // With false the search goes past subshader 0, which has no tags, to subshader 1. With true it
    // stops at subshader 0 and returns -1.
    EXPECT_EQ(FindShaderTag(shader, tag, false), GetShaderTagID("opaque"));
    EXPECT_EQ(FindShaderTag(shader, tag, true), -1);
}

namespace
{
// Counts what grab passes ask of the pipeline.
class GrabContext : public PassContext
{
public:
    // The counters tests read: screen copies made, temporary textures handed out and textures
    // returned.
    int grabs = 0, taken = 0, released = 0;
    // Storage behind the texture pointers: each GetTempTexture call returns the next slot, so
    // successive pointers differ.
    int textures[4] = {};
    // Reports a 64 by 32 target whose render rect covers it all, and success.
    bool GetCurrentCamera(GrabCamera& camera) override
    {
        camera.targetWidth = 64;
        camera.targetHeight = 32;
        camera.renderRect[2] = 64;
        camera.renderRect[3] = 32;
        return true;
    }
    void* GetTempTexture(int, int) override { return &textures[taken++]; }
    void ReleaseTempTexture(void*) override { ++released; }
    void GrabPixels(void*, int, int, int, int) override { ++grabs; }
};
}

TEST_F(RuntimeShaderTest, NamedGrabPassesGrabOncePerFrame)
{
    GrabContext context;
    // Installs the counting context; TearDown clears it with SetPassContext(nullptr).
    SetPassContext(&context);
    Pass* first = new Pass(Pass::kKindGrab);
    Pass* second = new Pass(Pass::kKindGrab);
    // Both passes name the same texture, so within one frame only the first Apply copies the
    // screen.
    first->SetGrabTextureName(Name("_Behind"));
    second->SetGrabTextureName(Name("_Behind"));
    EXPECT_TRUE(first->IsSupported(nullptr));
    // Apply of a grab pass returns null rather than channel bindings.
    EXPECT_EQ(first->Apply(nullptr), nullptr);
    EXPECT_EQ(second->Apply(nullptr), nullptr);
    EXPECT_EQ(context.grabs, 1);
    // The grab publishes its texture in the global properties with eye-linear coordinate
    // generation.
    const TexEnv* env = GetGlobalProperties().FindTexEnv(Name("_Behind"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetTexGen(), kTexGenEyeLinear);
    EXPECT_EQ(env->GetMatrix().matrix[12], 0.5f);

    // Without a name each Apply copies again, so grabs go from 1 to 3. The second Apply gives back
    // the first unnamed texture, so released becomes 1.
    Pass* unnamed = new Pass(Pass::kKindGrab);
    unnamed->Apply(nullptr);
    unnamed->Apply(nullptr);
    EXPECT_EQ(context.grabs, 3) << "unnamed grabs copy every time";
    EXPECT_EQ(context.released, 1) << "returning the previous unnamed texture";
    // Ending the frame returns the two temporaries still out, the named one and the latest unnamed
    // one, so released reaches 3.
    ReleaseFrameTemporaryTextures();
    EXPECT_EQ(context.released, 3);
    for (Pass* pass : {first, second, unnamed})
        pass->Release();

    // With npotSupport cleared any grab pass must be unsupported; TearDown restores the
    // capability.
    gGraphicsCaps.npotSupport = 0;
    Pass* grab = new Pass(Pass::kKindGrab);
    EXPECT_FALSE(grab->IsSupported(nullptr)) << "grabs need non-power-of-two textures";
    grab->Release();
}
