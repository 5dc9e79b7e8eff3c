/*
 * Tests the Shader asset and Material at run time, with the shader builder replaced by
 * BuildTestShader. That builder splits a text on '|' into name, queue tag, fallback name and pass
 * light mode. MaterialTest registers each shader in a script mapper so that fallbacks resolve by
 * name. At tear-down it deletes its objects in reverse order, then resets the mapper and the build
 * function. The tests cover the error shader for failed or empty builds, fallback cycles, render
 * queues, saved versus run-time material values, per-renderer instances, raw property blocks,
 * saving and loading, and texture links. They also cover the error shader's life across engine
 * clean-up.
 */
#include <cstring>

#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/intshader.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/TextureResourceSteps.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Shaders/ShaderTestEnvironment.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"

using namespace Shivra;
using Quarn::Material;

namespace
{
// A stand-in for the shader-language builder: "name|queue|fallback|floats" style texts.
// "BAD" fails; "EMPTY" builds no subshader; otherwise one subshader with one pass, a float
// "_Gloss" = 0.5, a colour "_Color" = (1, 1, 1, 1), a texture "_MainTex" and the queue tag.
IntShader* BuildTestShader(const std::string& text, std::string& outName, ShaderErrors& errors)
{
    // The text is split on every '|'. For example "A||B" gives {"A", "", "B"}, and a text with no
    // bar gives one field, so fields[0] always exists.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(text.substr(start, bar - start));
    fields.push_back(text.substr(start));
    outName = fields[0];
    if (outName == "BAD")
    {
        // An error is recorded and null returned; FailingTextsDrawWithTheErrorShader expects the
        // asset to fall back to the error shader then.
        errors.Add("Parse error: syntax error", 1, false);
        return nullptr;
    }
    IntShader* shader = new IntShader();
    // Returns a shader with no subshaders, which exercises the "No valid subshaders" message.
    if (outName == "EMPTY")
        return shader;
    PropertyStore& defaults = shader->GetDefaultProperties();
    defaults.SetFloat(InternShaderPropertyName("_Gloss"), 0.5f);
    defaults.SetVector(InternShaderPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    defaults.GetOrCreateTextureProperty(InternShaderPropertyName("_MainTex"));
    SubShader* sub = new SubShader();
    // An empty queue field, as in "A||B", leaves the Queue tag unset.
    if (fields.size() > 1 && !fields[1].empty())
        sub->GetTags()[GetShaderTagID("Queue")] = GetShaderTagID(fields[1].c_str());
    Pass* pass = new Pass();
    // The fourth field, when present, becomes the pass's LightMode tag;
    // ShadowPassesAreFoundAfterParsing relies on this.
    if (fields.size() > 3)
        pass->GetTags()[GetShaderTagID("LightMode")] = GetShaderTagID(fields[3].c_str());
    sub->AddPass(pass);
    shader->AddSubShader(sub);
    // The fallback name must be set before AppendFallbackSubShaders, which looks it up by name. In
    // the cycle test, that lookup is what starts parsing another shader.
    if (fields.size() > 2 && !fields[2].empty())
        shader->SetFallbackName(fields[2]);
    shader->AppendFallbackSubShaders(outName);
    shader->ResolveDependencies(outName);
    return shader;
}

class MaterialTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // Every shader made in this fixture is built by BuildTestShader until TearDown resets it.
        Shader::SetBuildFunction(&BuildTestShader);
        mapper = CreateObject<ScriptMapper>();
        SetManagerInTable(kScriptMapper, mapper);
    }
    void TearDown() override
    {
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DeleteObject(*it);
        SetManagerInTable(kScriptMapper, nullptr);
        DeleteObject(mapper);
        Shader::SetBuildFunction(nullptr);
        ShaderRuntimeTest::TearDown();
    }
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = CreateObject<Shader>();
        created.push_back(shader);
        shader->SetScript(text);
        // The shader is registered under the name its build returned, so later fallback lookups by
        // that name reach it.
        mapper->AddShader(shader, shader->GetShaderName());
        return shader;
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        created.push_back(material);
        return material;
    }

    ScriptMapper* mapper = nullptr;
    std::vector<Object*> created;
};
}

TEST_F(MaterialTest, FailingTextsDrawWithTheErrorShader)
{
    TestSupport::LogCapture log;
    testing::internal::CaptureStderr();
    Shader* bad = MakeShader("BAD");
    // A failed build prints "Unsupported: <name>" to stderr, and the asset draws with the shared
    // error shader.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unsupported: BAD\n"), std::string::npos);
    EXPECT_FALSE(bad->IsSupported());
    EXPECT_EQ(bad->GetRuntimeShader(), Shader::GetErrorShader());
    Shader* empty = MakeShader("EMPTY");
    EXPECT_FALSE(empty->IsSupported());
    bool found = false;
    // All captured lines are searched, since other messages may be logged around the one wanted.
    for (const std::string& message : log.Messages())
        found = found || message == "No valid subshaders in 'EMPTY'.shader";
    EXPECT_TRUE(found);

    // The error shader's one pass: no culling, a constant magenta stage.
    const IntShader& error = *Shader::GetErrorShader();
    ASSERT_EQ(error.GetSubShaderCount(), 1);
    Pass* pass = error.GetSubShader(0).GetPass(0);
    ASSERT_NE(pass->GetState().rasterState, nullptr);
    EXPECT_EQ(pass->GetState().rasterState->sourceState.cullMode, kCullOff);
    ASSERT_EQ(pass->GetStages().size(), 1u);
    EXPECT_EQ(pass->GetStages()[0].constantColor.Resolve(nullptr), Vector4f(1, 0, 1, 1));

    // A later successful SetScript on the same asset makes it supported and gives it the new name.
    EXPECT_TRUE(bad->SetScript("Good"));
    EXPECT_TRUE(bad->IsSupported());
    EXPECT_EQ(bad->GetShaderName(), "Good");
}

TEST_F(MaterialTest, LongNamesCutTheNoSubshaderMessage)
{
    // This build names the shader with 400 characters and returns no subshaders, to check how long
    // the logged message can get.
    Shader::SetBuildFunction([](const std::string&, std::string& name, ShaderErrors&) {
        name = std::string(400, 'n');
        return new IntShader();
    });
    TestSupport::LogCapture log;
    MakeShader("x");
    ASSERT_FALSE(log.Messages().empty());
    // However long the name, the no-subshader message is cut to 254 characters.
    EXPECT_EQ(log.Messages().back().size(), 254u);
}

TEST_F(MaterialTest, FallbackCyclesEndWithoutReenteringAShaderUnderParse)
{
    testing::internal::CaptureStderr();
    // A waits to be parsed (as after a threaded load) and falls back to B; B falls back to A.
    Shader* a = CreateObject<Shader>();
    created.push_back(a);
    // Setting the text through the TextAsset base, then calling AwakeAfterLoadThreaded, leaves A
    // waiting to be parsed, as the assertion checks.
    static_cast<TextAsset*>(a)->SetScript("A||B");
    a->AwakeAfterLoadThreaded();
    ASSERT_TRUE(a->NeedsParsing());
    mapper->AddShader(a, "A");
    Shader* b = CreateObject<Shader>();
    created.push_back(b);
    mapper->AddShader(b, "B");
    // Parsing B parses A through the lookup; A's fallback to B (under parse) is not found.
    EXPECT_TRUE(b->SetScript("B||A"));
    EXPECT_FALSE(a->NeedsParsing());
    // A keeps only its own subshader, because B was under parse when A looked for it. B gets its
    // own subshader plus A's, which gives counts of 1 and 2.
    EXPECT_EQ(a->GetRuntimeShader()->GetSubShaderCount(), 1);
    EXPECT_EQ(b->GetRuntimeShader()->GetSubShaderCount(), 2);
    // A shader that falls back to itself does not find itself. It keeps one subshader, stays
    // supported and reports the missing fallback.
    Shader* self = MakeShader("Self||Self");
    EXPECT_TRUE(self->IsSupported());
    EXPECT_EQ(self->GetRuntimeShader()->GetSubShaderCount(), 1);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("Shader 'A': fallback shader 'B' not found"), std::string::npos) << console;
    EXPECT_NE(console.find("Shader 'Self': fallback shader 'Self' not found"), std::string::npos) << console;
}

TEST_F(MaterialTest, ShadowPassesAreFoundAfterParsing)
{
    Shader* shader = MakeShader("Caster|||ShadowCaster");
    // The pass tagged LightMode ShadowCaster is found as the caster; no pass carries the collector
    // mode.
    EXPECT_NE(shader->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCollectorPass(), nullptr);
}

TEST_F(MaterialTest, NullShaderMaterialsUseTheDefaultShader)
{
    Material* material = MakeMaterial(nullptr);
    // A null shader is replaced by the default shader, which has one pass and queue 2000.
    EXPECT_EQ(material->GetShader(), Shader::GetDefault());
    EXPECT_EQ(material->GetPassCount(), 1);
    EXPECT_EQ(material->GetRenderQueue(), 2000);
}

TEST_F(MaterialTest, QueuesFollowTheShaderUnlessCustom)
{
    Material* material = MakeMaterial(MakeShader("Glass|Transparent-10"));
    // The tag "Transparent-10" gives 2990, ten below the queue the name Transparent stands for.
    EXPECT_EQ(material->GetRenderQueue(), 2990);
    // A custom queue on the material overrides the shader's tag.
    material->SetCustomRenderQueue(1234);
    material->BuildProperties();
    EXPECT_EQ(material->GetRenderQueue(), 1234) << "a custom queue survives rebuilding";
}

TEST_F(MaterialTest, SettersNeverAddSavedEntries)
{
    Shader* shader = MakeShader("Lit");
    Material* material = MakeMaterial(shader);
    const int gloss = Name("_Gloss"), extra = Name("_Extra"), color = Name("_Color");
    // _Gloss and _Color have saved entries from the shader defaults, so these setters change them.
    // _Extra has no saved entry, so it is set only in the run-time properties. Component 1 of the
    // colour is green.
    material->SetFloat(gloss, 0.75f);
    material->SetFloat(extra, 3);
    material->SetColorComponent(color, 1, 0.25f);
    Quarn::QuarnPropertySheet& saved = material->GetSavedProperties();
    EXPECT_EQ(saved.floats.at(FastPropertyName::FromID(gloss)), 0.75f);
    EXPECT_EQ(saved.floats.count(FastPropertyName::FromID(extra)), 0u);
    EXPECT_EQ(saved.colors.at(FastPropertyName::FromID(color)).g, 0.25f);
    EXPECT_TRUE(material->HasProperty(extra));
    EXPECT_EQ(material->GetColor(color), ColorRGBAf(1, 0.25f, 1, 1));
    // BuildProperties rebuilds the run-time store from the saved entries. _Extra is dropped, while
    // the saved 0.75 for _Gloss comes back.
    material->BuildProperties();
    EXPECT_FALSE(material->HasProperty(extra)) << "a run-time-only value is gone after rebuilding";
    EXPECT_EQ(Shivra::GetFloatProperty(&material->GetProperties(), gloss), 0.75f);
    // The material appears once in its shader's users list.
    EXPECT_EQ(shader->GetUsers().size_slow(), 1u);
}

TEST_F(MaterialTest, SavedColourNamedLikeAPlacementVectorIsReplacedByTheTexture)
{
    Material* material = MakeMaterial(MakeShader("Lit"));
    const FastPropertyName st = FastPropertyName::FromID(Name("_MainTex_ST"));
    // A saved colour is planted under the placement-vector name to show that building does not use
    // it.
    material->GetSavedProperties().colors[st] = ColorRGBAf(7, 7, 7, 7);
    material->GetSavedProperties().texEnvs[FastPropertyName::FromID(Name("_MainTex"))].offset = Vector2f(0.5f, 0);
    material->BuildProperties();
    // Without a texture the placement vector returns to its neutral value.
    EXPECT_EQ(*material->GetProperties().FindVector(st.index), Vector4f(1, 1, 0, 0));
    // The saved x offset of 0.5 lands in element 12 of the texture matrix, the same element
    // PlacementBuildsTheTextureMatrix reads for the offset.
    EXPECT_EQ(material->GetProperties().FindTexEnv(Name("_MainTex"))->GetMatrix().matrix[12], 0.5f);
}

TEST_F(MaterialTest, InstancesAreCopiedOncePerRenderer)
{
    Material* material = MakeMaterial(MakeShader("Lit"));
    material->SetName("Paint");
    Object* renderer = CreateObject<Shader>();  // any object with an instance ID
    created.push_back(renderer);
    // The first request for a renderer makes a copy whose name has " (Instance)" added. Passing
    // that copy back returns it unchanged, and with no renderer the original itself comes back.
    Material* copy = Material::GetInstantiatedMaterial(material, renderer);
    created.push_back(copy);
    EXPECT_NE(copy, material);
    EXPECT_STREQ(copy->GetName(), "Paint (Instance)");
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, renderer), copy);
    EXPECT_EQ(Material::GetInstantiatedMaterial(material, nullptr), material) << "owner 0 with no renderer";
    // The copy has its own properties, so changing it leaves the original's default of 0.5.
    copy->SetFloat(Name("_Gloss"), 0.1f);
    EXPECT_EQ(Shivra::GetFloatProperty(&material->GetProperties(), Name("_Gloss")), 0.5f);
}

TEST_F(MaterialTest, PropertyBlocksStopAtUnknownKindsAndTheRecordArea)
{
    Material* material = MakeMaterial(MakeShader("Lit"));
    const int gloss = Name("_Gloss"), tint = Name("_Tint");
    // Writes one record: a 4-byte name, a 4-byte kind, then 4 bytes per float. A one-float record
    // takes 12 bytes, a four-float record 24 and a sixteen-float record 72, and "at" moves past
    // each one.
    auto put = [](Quarn::MaterialPropertyBlock& block, int& at, int name, int kind, std::initializer_list<float> v) {
        std::memcpy(block.records + at, &name, 4);
        std::memcpy(block.records + at + 4, &kind, 4);
        int i = 0;
        for (float f : v)
            std::memcpy(block.records + at + 8 + 4 * i++, &f, 4);
        at += 8 + 4 * int(v.size());
    };
    Quarn::MaterialPropertyBlock block;
    int at = 0;
    put(block, at, gloss, 0, {0.9f});
    put(block, at, tint, 3, {0});
    put(block, at, tint, 1, {1, 2, 3, 4});
    block.usedBytes = 0;
    ApplyPropertyBlock(block, *material);
    EXPECT_EQ(Shivra::GetFloatProperty(&material->GetProperties(), gloss), 0.5f) << "count 0 changes nothing";
    // The 48 bytes written are now marked used. The walk applies _Gloss, then stops at the kind-3
    // record, so the vector record after it is never applied.
    block.usedBytes = at;
    ApplyPropertyBlock(block, *material);
    EXPECT_EQ(Shivra::GetFloatProperty(&material->GetProperties(), gloss), 0.9f);
    EXPECT_FALSE(material->HasProperty(tint)) << "kind 3 ends the walk";

    // A count past the record area reads no further than the area.
    Quarn::MaterialPropertyBlock full;
    at = 0;
    // Only whole 72-byte matrix records are written, filling the area as far as they fit.
    while (at + 72 <= Quarn::MaterialPropertyBlock::kCapacity)
        put(full, at, tint, 2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    full.usedBytes = 100000;
    ApplyPropertyBlock(full, *material);
    EXPECT_TRUE(material->HasProperty(tint));
}

TEST_F(MaterialTest, SavedPropertiesSurviveTheFileAndKeepTheFirstOfRepeatedNames)
{
    Material* material = MakeMaterial(MakeShader("Lit"));
    material->SetFloat(Name("_Gloss"), 0.25f);
    // The material is written to bytes and read into a fresh Material. AwakeAfterLoad with
    // kDidLoadFromDisk then rebuilds its run-time properties, so 0.25 shows in both the saved and
    // the run-time values.
    const std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*material);
    Material* loaded = CreateObject<Material>();
    created.push_back(loaded);
    ASSERT_FALSE(TestSupport::ReadObjectBytes(*loaded, bytes).outOfBounds);
    loaded->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(loaded->GetSavedProperties().floats.at(FastPropertyName::FromID(Name("_Gloss"))), 0.25f);
    EXPECT_EQ(Shivra::GetFloatProperty(&loaded->GetProperties(), Name("_Gloss")), 0.25f);
    EXPECT_EQ(loaded->GetRenderQueue(), 2000);
}

TEST_F(MaterialTest, TexturesReachTheStoreAndTellTheirEnvironmentsOfChanges)
{
    Material* material = MakeMaterial(MakeShader("Lit"));
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // A 64 by 32 texture, so the _TexelSize vector's z below reads the width, 64.
    ASSERT_TRUE(texture->InitTexture(64, 32, 4, 0, 1));
    const int mainTex = Name("_MainTex");
    material->SetTexture(mainTex, texture);
    EXPECT_EQ(material->GetTexture(mainTex), texture) << "the saved entry from the shader defaults takes it";
    const TexEnv* env = material->GetProperties().FindTexEnv(mainTex);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetBoundTextureID(), texture->GetTextureID());
    EXPECT_TRUE(env->IsLinkedToTexture());
    EXPECT_EQ(material->GetProperties().FindVector(Name("_MainTex_TexelSize"))->z, 64.0f);
    // The mip bias change reaches the environment through its link, without a second SetTexture.
    texture->SetMipMapBias(0.5f);
    EXPECT_EQ(env->GetMipBias(), 0.5f);
    DeleteObject(texture);
    EXPECT_FALSE(env->IsLinkedToTexture()) << "a destroyed texture leaves no environment pointing at it";
}

// The player's rendering connection builds the error shader at graphics start and releases it at
// the engine's clean-up, after all objects were destroyed (the default shader among them); a
// shader still alive then must not free it again, and a later start builds a working one.
TEST_F(MaterialTest, EngineCleanUpReleasesTheErrorShaderAndALaterStartBuildsItAgain)
{
    RegisterTextureResourceSteps();
    GetRendering().InitShaderSystem();
    ASSERT_NE(Shader::GetErrorShader(), nullptr);
    Shader* survivor = MakeShader("BAD");
    // The default shader is deleted before clean-up, as at an engine shutdown where every object
    // is already gone. The survivor still holds the error shader.
    DeleteObject(Shader::GetDefault());

    GetRendering().CleanupGraphicsClasses();
    // Clean-up releases the error shader and sets the survivor's runtime shader to null.
    EXPECT_EQ(survivor->GetRuntimeShader(), nullptr);

    // A second start builds a new error shader, used by a fresh failing shader and by the
    // recreated default shader. The default is added to created so that TearDown deletes it.
    GetRendering().InitShaderSystem();
    const IntShader* rebuilt = Shader::GetErrorShader();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetSubShaderCount(), 1);
    Shader* fresh = MakeShader("BAD");
    EXPECT_FALSE(fresh->IsSupported());
    EXPECT_EQ(fresh->GetRuntimeShader(), rebuilt);
    Shader* defaultShader = Shader::GetDefault();
    created.push_back(defaultShader);
    EXPECT_EQ(defaultShader->GetRuntimeShader(), rebuilt);
    // A material of the shader that outlived the clean-up still builds its values and applies.
    Material* material = MakeMaterial(survivor);
    // SetPass must return a pass even for a shader whose error shader was released and rebuilt.
    // SetRendering(nullptr) then unhooks the rendering connection before tear-down.
    EXPECT_NE(material->SetPass(0), nullptr);
    SetRendering(nullptr);
}

// Without a device no pass can run: the error shader is an empty stand-in, quietly (the content
// builder makes shader objects on every build); with one, a broken error shader is reported.
TEST(ErrorShaderWithoutDevice, IsAnEmptyStandInAndLogsNothing)
{
    ASSERT_FALSE(IsGfxDevice());
    // The error shader is deleted first, so GetErrorShader builds one here with no device. It is
    // deleted again at the end, so later tests build their own.
    Shader::DeleteErrorShader();
    TestSupport::LogCapture log;
    const IntShader* error = Shader::GetErrorShader();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetSubShaderCount(), 0);
    // The streamed front() is only evaluated when the check fails, so it never reads an empty
    // list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    Shader::DeleteErrorShader();
}
