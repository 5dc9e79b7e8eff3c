#include "Runtime/Shaders/Shader.h"

#include <cstring>
#include <vector>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
Shivra::IntShader* gErrorShader = nullptr;
Shader* gDefaultShader = nullptr;
Shader::BuildFunction gBuildFunction = nullptr;

Shivra::IntShader* BuildWithShaderLanguage(const std::string& text, std::string& outName, Shivra::ShaderErrors& errors)
{
    Shivra::ParserShader* tree = nullptr;
    Shivra::IntShader* shader = Shivra::ParseShaderAndBuild(text.data(), text.size(), tree, errors);
    Shivra::DeleteParseTree(tree);
    outName = Shivra::CurrentParsedShaderName();
    return shader;
}

// The shader system's side of shader look-ups by name: a found shader is parsed once when needed
// (the parser's current name kept around the nested parse). A shader whose text is being parsed
// right now counts as not found, so pass references and fallbacks cannot loop back into it.
void* PrepareFoundShader(Object* object)
{
    Shader* shader = dynamic_cast<Shader*>(object);
    if (!shader || shader->IsBeingParsed())
        return nullptr;
    if (shader->NeedsParsing())
    {
        const std::string savedName = Shivra::CurrentParsedShaderName();
        shader->Parse(shader->GetScript().data(), shader->GetScript().size());
        shader->FindShadowPasses();
        Shivra::CurrentParsedShaderName() = savedName;
    }
    return shader->GetRuntimeShader();
}

void EnsureErrorShader()
{
    if (gErrorShader)
        return;
    Shivra::InitShivra();
    SetPrepareFoundShaderFunction(&PrepareFoundShader);
    Shivra::ShaderErrors errors;
    Shivra::ParserShader* tree = nullptr;
    gErrorShader = Shivra::ParseShaderAndBuild(Shivra::kErrorShaderText, std::strlen(Shivra::kErrorShaderText), tree,
                                               errors);
    Shivra::DeleteParseTree(tree);
    // Without a device (the content builder) no pass can run, so the empty stand-in below is the
    // expected outcome there, not a fault worth an error line on every build.
    if ((errors.HasErrors() || !gErrorShader) && IsGfxDevice())
        ErrorString("Default Shader has errors! Something is wrong.");
    if (!gErrorShader)
        gErrorShader = new Shivra::IntShader();
    gErrorShader->Setup();
}
}

IMPLEMENT_CLASS(Shader)

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
    EnsureErrorShader();
    m_Runtime = gErrorShader;
    if (mode != kCreateObjectFromNonMainThread)
        FindShadowPasses();
}

Shader::~Shader()
{
    // The default shader is an engine object: destroying all objects may take it before the
    // shader system's own clean-up runs.
    if (this == gDefaultShader)
        gDefaultShader = nullptr;
    DeleteRuntimeShader();
    if (!IsPersistent())
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            mapper->RemoveShader(this);
    // Materials built from this shader forget it.
    while (!m_Users.empty())
        m_Users.front().RemoveFromList();
}

void Shader::SetBuildFunction(BuildFunction function)
{
    gBuildFunction = function;
}

void Shader::DeleteRuntimeShader()
{
    if (m_Runtime != gErrorShader)
        delete m_Runtime;
    m_Runtime = nullptr;
}

bool Shader::Parse(const char* text, size_t length)
{
    m_NeedsParsing = false;
    // The old runtime shader goes first, and the error shader stands in while the text builds:
    // a reference back to this shader must never reach freed memory.
    DeleteRuntimeShader();
    m_Runtime = gErrorShader;
    m_ShadowCaster = m_ShadowCollector = nullptr;
    m_BeingParsed = true;
    Shivra::ShaderErrors errors;
    std::string name;
    Shivra::IntShader* built = (gBuildFunction ? gBuildFunction : &BuildWithShaderLanguage)(
        std::string(text ? text : "", text ? length : 0), name, errors);
    m_BeingParsed = false;
    m_ShaderName = name;
    if (!built)
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        return false;
    }
    if (built->GetSubShaderCount() == 0)
    {
        char message[255];
        std::snprintf(message, sizeof message, "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        ErrorStringObject(message, GetInstanceID());
        delete built;
        return false;
    }
    m_Runtime = built;
    return true;
}

void Shader::FindShadowPasses()
{
    if (!m_Runtime)
        return;
    m_Runtime->Setup();
    m_ShadowCaster = m_Runtime->FindPassByLightMode("SHADOWCASTER");
    m_ShadowCollector = m_Runtime->FindPassByLightMode("SHADOWCOLLECTOR");
}

bool Shader::SetScript(const std::string& text)
{
    m_Script = text;
    m_ShadowCaster = m_ShadowCollector = nullptr;
    Parse(m_Script.data(), m_Script.size());
    FindShadowPasses();
    return m_Runtime != gErrorShader;
}

void Shader::AwakeAfterLoad(int awakeMode)
{
    Parse(m_Script.data(), m_Script.size());
    FindShadowPasses();
}

void Shader::AwakeAfterLoadThreaded()
{
    if (m_Runtime == gErrorShader)
    {
        m_Runtime = nullptr;
        m_ShadowCaster = m_ShadowCollector = nullptr;
        m_NeedsParsing = true;
    }
}

bool Shader::IsSupported() const
{
    return m_Runtime != gErrorShader;
}

Shivra::PropertyStore* Shader::CreatePropertyStore() const
{
    Shivra::PropertyStore* store = new Shivra::PropertyStore();
    const Shivra::IntShader* runtime = m_Runtime ? m_Runtime : GetErrorShader();
    store->CopyFrom(runtime->GetDefaultProperties());
    return store;
}

const VertexChannelBindings* Shader::ApplyPass(int subShaderIndex, int passIndex, const Shivra::PropertyStore* props)
{
    Shivra::IntShader* runtime = m_Runtime ? m_Runtime : GetErrorShader();
    if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return nullptr;
    Shivra::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetTotalPassCount())
        return nullptr;
    return subShader.GetPass(passIndex)->Apply(props);
}

int Shader::GetSubShaderWithTagValue(int tag, int value) const
{
    if (!m_Runtime)
        return -1;
    for (int i = 0; i < m_Runtime->GetSubShaderCount(); ++i)
    {
        if (Shivra::FindTag(m_Runtime->GetSubShader(i).GetTags(), tag) == value)
            return i;
    }
    return -1;
}

Shader* Shader::GetDefault()
{
    if (!gDefaultShader)
    {
        gDefaultShader = CreateObject<Shader>(&QuarnDefaultAllocator);
        gDefaultShader->Reset();
        gDefaultShader->m_Runtime = gErrorShader;
        gDefaultShader->FindShadowPasses();
        gDefaultShader->SetHideFlags(kHideFlagsHiddenInternal);
    }
    return gDefaultShader;
}

Shivra::IntShader* Shader::GetErrorShader()
{
    EnsureErrorShader();
    return gErrorShader;
}

void Shader::ReloadAll()
{
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_Shader, &objects);
    std::vector<Shader*> reloaded;
    for (Object* object : objects)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (shader->m_Runtime == gErrorShader)
            continue;
        shader->DeleteRuntimeShader();
        shader->m_ShadowCaster = shader->m_ShadowCollector = nullptr;
        shader->m_NeedsParsing = true;
        reloaded.push_back(shader);
    }
    for (Shader* shader : reloaded)
    {
        if (shader == gDefaultShader || !shader->m_NeedsParsing)
            continue;  // parsed meanwhile as another shader's fallback
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->FindShadowPasses();
    }
}

void Shader::DeleteErrorShader()
{
    // Shaders still alive stop pointing at the error shader before it goes, so none frees it a
    // second time or draws through it later; their next use finds a fresh one.
    std::vector<Object*> objects;
    Object::CollectDerivedObjects(CLASS_Shader, &objects);
    for (Object* object : objects)
    {
        Shader* shader = static_cast<Shader*>(object);
        if (gErrorShader && shader->m_Runtime == gErrorShader)
        {
            shader->m_Runtime = nullptr;
            shader->m_ShadowCaster = shader->m_ShadowCollector = nullptr;
        }
    }
    gDefaultShader = nullptr;  // an engine object: destroyed with the others
    delete gErrorShader;
    gErrorShader = nullptr;
    SetPrepareFoundShaderFunction(nullptr);
    Shivra::ShutdownShivra();
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
    {
        // The shaders this one builds on are reported for reference collection only.
        if (m_Runtime && m_Runtime != gErrorShader)
        {
            std::vector<PPtr<Shader>> used;
            for (int id : m_Runtime->GetUsedShaders())
                used.push_back(PPtr<Shader>::FromInstanceID(id));
            transfer.Transfer(used, "usedScriptsPPtrHack", 1);
            if (!m_Runtime->GetFallbackName().empty())
            {
                InstanceID fallbackID = 0;
                if (ScriptMapper* mapper = GetScriptMapperPtr())
                    if (Object* fallback = mapper->FindShader(m_Runtime->GetFallbackName()))
                        fallbackID = fallback->GetInstanceID();
                PPtr<Shader> fallback = PPtr<Shader>::FromInstanceID(fallbackID);
                transfer.Transfer(fallback, "m_Fallback", 1);
            }
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Shader)
