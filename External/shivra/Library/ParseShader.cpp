// Parsing a shader text and building its runtime shader from the parse tree.
#include "External/shivra/Library/ParseShader.h"

#include <climits>
#include <cstring>

#include "External/shivra/Library/FastPropertyName.h"
#include "External/shivra/Library/ParserContext.h"
#include "External/shivra/Library/ParserTree.h"
#include "External/shivra/Library/ProgramVariantSet.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/ShaderTags.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// Decides by a substring search for the renderer's word in the platform string. A null platform is
// never skipped, renderer 5 always is, and renderers not listed never are. Example: renderer 2
// with "d3d9 d3d11" finds "d3d11", so the program is kept. The words for 8 and 10 end in a space,
// so they match only where the platform string has a space after them.
bool ShouldSkipProgramForRenderer(int renderer, const char* platform)
{
    if (!platform)
        return false;
    const char* word = nullptr;
    switch (renderer)
    {
        case 0: word = "opengl"; break;
        case 1: word = "d3d9"; break;
        case 2: word = "d3d11"; break;
        case 3: word = "ps3"; break;
        case 5: return true;
        case 6: word = "xbox360"; break;
        case 8: word = "gles "; break;
        case 9: word = "molehill"; break;
        case 10: word = "glesdesktop "; break;
        default: return false;
    }
    return std::strstr(platform, word) == nullptr;
}

namespace Shivra
{
const char* const kErrorShaderText =
    "Shader \"Default\" {\n"
    "  SubShader {\n"
    "    Tags { \"ForceSupported\" = \"True\" }\n"
    "    Pass {\n"
    "      Cull Off\n"
    "      SetTexture [_Dummy] { constantColor (1,0,1,1) combine constant }\n"
    "    }\n"
    "  }\n"
    "}\n";

namespace
{
bool gInitialized = false;
GpuProgramFactory gProgramFactory;
}

std::string& CurrentParsedShaderName()
{
    // A function-local static shared by every parse; RunParser clears it at the start of each one.
    static std::string name;
    return name;
}

void SetGpuProgramFactory(const GpuProgramFactory& factory)
{
    gProgramFactory = factory;
}

int GetShaderBuildRenderer()
{
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererOpenGLES;
}

int ReportParseError(ParserContext& context, const char* message)
{
    context.lexer.ReportError(message);
    return 0;
}

// Each parse gets a fresh context. Its state stack starts with one state set to the pass defaults,
// which later blocks copy from. A null text is scanned as an empty one.
ParserShader* RunParser(const char* text, size_t length, int renderer, ShaderErrors& errors)
{
    ParserContext context;
    context.errors = &errors;
    context.renderer = renderer;
    CurrentParsedShaderName().clear();
    context.states.push_back(std::make_unique<ParserShaderState>());
    InitPassStateDefaults(*context.states.back());
    std::unique_ptr<ParserShader> tree = std::make_unique<ParserShader>();
    context.tree = tree.get();
    context.lexer.BeginScan(text ? text : "", text ? length : 0, &errors);
    const int result = RunGeneratedParser(context);
    context.lexer.EndScan();
    // On a nonzero result the unique_ptr frees the partial tree, so the caller gets null and has
    // nothing to delete.
    return result == 0 ? tree.release() : nullptr;
}

IntShader* ParseShaderAndBuild(const char* text, size_t length, ParserShader*& outTree, ShaderErrors& errors)
{
    errors.Clear();
    outTree = RunParser(text, length, GetShaderBuildRenderer(), errors);
    // Errors recorded during parsing refuse the build even when a tree came back; the tree still
    // stays in outTree for the caller to delete.
    if (!outTree || HasShaderErrors(errors))
        return nullptr;
    IntShader* shader = BuildShader(*outTree, errors);
    // A shader with no subshaders left is discarded. The message is recorded only when the tree's
    // fallbackOff flag is clear.
    if (shader->GetSubShaderCount() == 0)
    {
        if (!outTree->fallbackOff)
            errors.Add("No subshaders can run on this graphics card", -1, true);
        delete shader;
        return nullptr;
    }
    return shader;
}

void DeleteParseTree(ParserShader* tree)
{
    delete tree;
}

IntShader* BuildShader(const ParserShader& tree, ShaderErrors& errors)
{
    IntShader* shader = new IntShader();
    // An empty fallback is stored as is. A fallback equal to the shader's own name is refused with
    // an error, and the build carries on without a fallback.
    if (tree.fallback.empty() || tree.fallback != tree.name)
        shader->SetFallbackName(tree.fallback);
    else
        errors.Add("can't fallback to the same shader name '" + tree.name + "'", 0, true);
    shader->GetDependencies() = tree.dependencies;

    PropertyStore& defaults = shader->GetDefaultProperties();
    for (const ParserProperty& property : tree.properties)
    {
        // Properties are interned by text, so two properties with the same name share one ID in
        // the defaults store.
        const int name = InternShaderPropertyName(property.name.c_str());
        switch (property.kind)
        {
            case ParserProperty::kFloat:
            case ParserProperty::kRange:
                // A Range keeps only its default, values[0]; the minimum and maximum are not put
                // into the defaults.
                defaults.SetFloat(name, property.values[0]);
                break;
            case ParserProperty::kColor:
            case ParserProperty::kVector:
                defaults.SetVector(name, Vector4f(property.values[0], property.values[1], property.values[2],
                                                  property.values[3]));
                break;
            case ParserProperty::kTexture:
            {
                const ParserTexture& options = property.texture;
                // An empty matrix name is passed as null rather than as an empty string.
                TexEnv* env = new TexEnv(options.dimension, options.texGen, options.defaultName.c_str(),
                                         options.matrixName.empty() ? nullptr : options.matrixName.c_str());
                defaults.AddTextureProperty(name, env);
                break;
            }
            default:
                break;
        }
    }

    // Instance IDs of shaders reached through UsePass are collected across all subshaders and
    // registered after every subshader is built. They are not deduplicated here.
    std::vector<int> usedShaders;
    for (const auto& parsed : tree.subShaders)
    {
        if (SubShader* subShader = BuildSubShader(*parsed, usedShaders, errors))
            shader->AddSubShader(subShader);
    }
    for (int id : usedShaders)
        shader->AddUsedShader(id);
    // Fallback and dependency resolution take the shader's own name and run only after this
    // shader's own subshaders are in place.
    shader->AppendFallbackSubShaders(tree.name);
    shader->ResolveDependencies(tree.name);
    return shader;
}

namespace
{
// Appends the passes named `passName` of the first subshader of the shader `shaderName`.
int AppendUsedPasses(SubShader& subShader, const std::string& reference, std::vector<int>& usedShaders,
                     ShaderErrors& errors)
{
    // rfind takes the last slash, so the shader part may contain slashes but the pass part cannot.
    // Example: "Hidden/Foo/BASE" gives shader "Hidden/Foo" and pass "BASE". A missing slash or one
    // in the first position is an error.
    const size_t slash = reference.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.Add("UsePass: unable to separate shader/passname part in '" + reference + "'", -1, false);
        return 0;
    }
    // Shader names longer than 255 characters are cut, as a fixed name buffer would.
    const std::string shaderName = reference.substr(0, std::min<size_t>(slash, 255));
    const std::string passName = reference.substr(slash + 1);
    // With no shader-finding hook the UsePass appends nothing. BuildSubShader then drops the whole
    // subshader.
    if (!HasPrepareFoundShaderFunction())
        return 0;
    InstanceID instanceID = 0;
    IntShader* found = static_cast<IntShader*>(::FindShader(shaderName, &instanceID));
    if (!found)
        return 0;
    // The used shader is recorded even when it turns out to have no subshader or no matching pass.
    if (instanceID != 0)
        usedShaders.push_back(int(instanceID));
    if (found->GetSubShaderCount() == 0)
        return 0;
    const SubShader& source = found->GetSubShader(0);
    int appended = 0;
    // Pass names are compared by exact text across every pass of the first subshader, and every
    // match is appended.
    for (int i = 0; i < source.GetTotalPassCount(); ++i)
    {
        Pass* pass = source.GetPass(i);
        if (pass->GetName() == passName)
        {
            // The pass is now held by both subshaders, so it gets an extra reference before it is
            // added.
            pass->Retain();
            subShader.AddPass(pass);
            ++appended;
        }
    }
    return appended;
}
}

// Returns null as soon as a UsePass appends nothing; the unique_ptr then frees the partly built
// subshader, and the passes after it are not built.
SubShader* BuildSubShader(const ParserSubShader& parsed, std::vector<int>& usedShaders, ShaderErrors& errors)
{
    std::unique_ptr<SubShader> subShader = std::make_unique<SubShader>();
    for (const auto& basePass : parsed.passes)
    {
        switch (basePass->kind)
        {
            case ParserBasePass::kNormal:
                subShader->AddPass(BuildPass(static_cast<const ParserPass&>(*basePass), errors));
                break;
            case ParserBasePass::kGrab:
                subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*basePass)));
                break;
            case ParserBasePass::kUse:
                if (AppendUsedPasses(*subShader, static_cast<const ParserUsePass&>(*basePass).reference, usedShaders,
                                     errors) == 0)
                    return nullptr;
                break;
            default:
                break;
        }
    }
    for (const auto& tag : parsed.tags)
        subShader->GetTags().insert(tag);
    subShader->SetLOD(parsed.lod);
    return subShader.release();
}

Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors)
{
    Pass* pass = new Pass(Pass::kKindNormal);
    BuildPassState(pass->GetState(), parsed.state);
    // The pass bindings start empty and take the parsed ones. Each accepted program set then adds
    // its own bindings through SetProgramVariants.
    pass->GetBindings().Clear();
    pass->GetBindings().Merge(parsed.state.bindings);
    for (const auto& tag : parsed.state.tags)
        pass->GetTags().insert(tag);
    pass->SetName(parsed.state.name);
    // Three program slots, with empty ones skipped. SetProgramVariants takes its own reference
    // when it accepts a set, so the builder's reference is released right after the call.
    for (int slot = 0; slot < 3; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        ProgramVariantSet* set = BuildProgramVariants(*parsed.programs[slot], errors);
        pass->GetState().SetProgramVariants(slot, set, pass->GetBindings());
        set->Release();
    }
    std::vector<TextureStage>& stages = pass->GetStages();
    stages.reserve(parsed.stages.size());
    for (const ParserTextureStage& source : parsed.stages)
    {
        TextureStage stage;
        stage.textureName = source.textureName;
        stage.matrixName = source.matrixName;
        stage.colorCombiner = source.colorCombiner;
        stage.alphaCombiner = source.alphaCombiner;
        if (source.hasConstantColor)
        {
            // Constant colours are normalized so that each component keeps either its literal or
            // its property ID, never both.
            stage.constantColor = NormalizeColor(source.constantColor);
            stage.hasConstantColor = true;
        }
        stages.push_back(stage);
    }
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kKindGrab);
    pass->SetName(parsed.name);
    for (const auto& tag : parsed.tags)
        pass->GetTags().insert(tag);
    // An empty texture name leaves the grab texture name untouched here.
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(InternShaderPropertyName(parsed.textureName.c_str()));
    return pass;
}

ProgramVariantSet* BuildProgramVariants(const ParserProgramList& list, ShaderErrors& errors)
{
    ProgramVariantSet* set = new ProgramVariantSet(int(list.programs.size()));
    for (const auto& program : list.programs)
    {
        // Unless both factory hooks are installed and accept the text, the program is skipped. A
        // set left empty this way is refused by SetProgramVariants, which marks the pass failed.
        if (!gProgramFactory.accepts || !gProgramFactory.create || !gProgramFactory.accepts(program->text.c_str()))
            continue;
        set->Add(gProgramFactory.create(program->text, errors), program->keywordMask);
    }
    return set;
}

void InitShivra()
{
    // Repeat calls do nothing until ShutdownShivra clears the flag.
    if (gInitialized)
        return;
    gInitialized = true;
    GetGlobalProperties();
    for (int dimension = 0; dimension <= 5; ++dimension)
        GetDefaultTexEnv(dimension);
    // The global maximum shader LOD starts at INT_MAX, the largest value an int LOD can take.
    SetGlobalMaximumShaderLOD(INT_MAX);
}

void ShutdownShivra()
{
    ReleasePropertyGlobals();
    // Releasing the name table restarts the ID counter, so IDs interned before shutdown stop
    // matching IDs issued after it.
    FastPropertyName::ReleaseNames();
    ClearShaderTags();
    ClearShaderKeywords();
    gInitialized = false;
}
}
