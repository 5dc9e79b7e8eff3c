/*
 * A SubShader holds reference-counted passes, tags, channel bindings and a LOD; an IntShader owns
 * its subshaders and a default property store. Fallback subshaders are appended as copies that
 * share their passes. ResolveDependencies records the shaders used, drops unsupported subshaders
 * and computes channel bindings. Setup then picks one subshader index per render path and reads
 * the queue and projector tags from the first subshader. The chosen indices point into
 * m_SubShaders, so erasing subshaders after Setup would shift them.
 */
#include "External/shivra/Library/intshader.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Shivra
{
namespace
{
bool IsTagValue(const TagMap& tags, const char* tag, const char* value)
{
    // GetShaderTagID interns both strings, so a check can add unseen names to the registry;
    // matching through the registry makes it case-insensitive.
    const int found = FindTag(tags, GetShaderTagID(tag));
    return found != -1 && found == GetShaderTagID(value);
}

// The runtime shader of a named shader, or null; found shaders are parsed first when needed.
IntShader* FindRuntimeShader(const std::string& name, int* instanceID)
{
    // Without that function nothing is looked up, and the instance ID is zeroed so callers treat
    // the shader as not found.
    if (!HasPrepareFoundShaderFunction())
    {
        if (instanceID)
            *instanceID = 0;
        return nullptr;
    }
    return static_cast<IntShader*>(::FindShader(name, instanceID));
}
}

SubShader::SubShader(const SubShader& source)
    : m_Passes(source.m_Passes),
      m_PassCount(source.m_PassCount),
      m_Tags(source.m_Tags),
      m_Bindings(source.m_Bindings),
      m_LOD(source.m_LOD)
{
    // The copy shares its Pass pointers, so each takes one more reference; the destructor releases
    // one per pass.
    for (Pass* pass : m_Passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    // Takes over the caller's reference without retaining.
    m_Passes.push_back(pass);
    m_PassCount = int(m_Passes.size());
}

bool SubShader::IsSupported(const PropertyStore* defaults)
{
    // The index advances only past kept passes; an erase moves the next pass into place at i.
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        if (pass->IsSupported(defaults))
        {
            ++i;
            continue;
        }
        // An unsupported pass is tolerated only for these light modes; any other makes the whole
        // subshader unsupported.
        const TagMap& tags = pass->GetTags();
        if (IsTagValue(tags, "LIGHTMODE", "SHADOWCASTER") || IsTagValue(tags, "LIGHTMODE", "SHADOWCOLLECTOR"))
        {
            // Unsupported shadow passes stay in the list but lower m_PassCount, so that count can
            // fall below the list size.
            --m_PassCount;
            ++i;
        }
        else if (IsTagValue(tags, "LIGHTMODE", "VertexLMRGBM"))
        {
            pass->Release();
            m_Passes.erase(m_Passes.begin() + i);
            --m_PassCount;
        }
        else
            return false;
    }
    return true;
}

int SubShader::ComputeLightModeMask()
{
    int mask = 0;
    bool hasAlways = false;
    m_HasForwardAdd = false;
    m_ForwardAddUsesShadows = false;
    for (Pass* pass : m_Passes)
    {
        switch (pass->ParseLightMode())
        {
        // Bit i stands for render path i, as Setup tests with 1 << path: 1 vertex, 2 vertex
        // lightmapped, 4 forward base, 8 deferred.
        case kLightModeVertex: mask |= 1; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: mask |= 2; break;
        case kLightModeForwardBase: mask |= 4; break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: mask |= 8; break;
        case kLightModeForwardAdd:
            m_HasForwardAdd = true;
            if (pass->GetState().UsesShadowKeywords())
                m_ForwardAddUsesShadows = true;
            break;
        case kLightModeAlways: hasAlways = true; break;
        default: break;
        }
    }
    // A subshader with only Always passes serves paths 0 and 2 (mask 5), but not the lightmapped
    // or deferred paths.
    if (mask == 0 && hasAlways)
        mask = 5;
    m_LightModeMask = mask;
    return mask;
}

void SubShader::ComputeChannelBindings(VertexChannelBindings& accumulated, const PropertyStore* props)
{
    // Starts cleared, so m_Bindings is replaced on each call instead of added to.
    VertexChannelBindings bindings;
    for (Pass* pass : m_Passes)
        pass->GetChannelBindings(bindings, props);
    m_Bindings = bindings;
    accumulated.Merge(bindings);
}

void SubShader::CollectPassesByName(const std::string& name, SubShader& output) const
{
    for (Pass* pass : m_Passes)
    {
        if (pass->GetName() == name)
        {
            pass->Retain();
            output.AddPass(pass);
        }
    }
}

IntShader::IntShader() : m_Defaults(new PropertyStore())
{
}

IntShader::~IntShader()
{
    delete m_Defaults;
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

void IntShader::AppendFallbackSubShaders(const std::string& shaderName)
{
    if (m_FallbackName.empty())
        return;
    int instanceID = 0;
    IntShader* fallback = FindRuntimeShader(m_FallbackName, &instanceID);
    // A shader named as its own fallback is treated as missing, which keeps it from copying its
    // own list while appending to it; its instance ID is still recorded below.
    if (fallback == this)
        fallback = nullptr;
    if (fallback)
    {
        const int count = fallback->GetSubShaderCount();
        // The copies retain the fallback's passes, so both shaders share those Pass objects.
        for (int i = 0; i < count; ++i)
            m_SubShaders.push_back(new SubShader(fallback->GetSubShader(i)));
    }
    else
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", shaderName.c_str(), m_FallbackName.c_str());
    if (instanceID != 0)
        m_UsedShaders.push_back(instanceID);
}

void IntShader::ResolveDependencies(const std::string& shaderName)
{
    for (const auto& dependency : m_Dependencies)
    {
        int instanceID = 0;
        // Only the instance ID is used; the returned shader is ignored.
        FindRuntimeShader(dependency.second, &instanceID);
        if (instanceID != 0)
            m_UsedShaders.push_back(instanceID);
        else
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", shaderName.c_str(),
                          dependency.first.c_str(), dependency.second.c_str());
    }
    // Walks backward so that an erase never shifts entries still to be checked.
    for (int i = int(m_SubShaders.size()) - 1; i >= 0; --i)
    {
        if (!m_SubShaders[i]->IsSupported(m_Defaults))
        {
            delete m_SubShaders[i];
            m_SubShaders.erase(m_SubShaders.begin() + i);
        }
    }
    VertexChannelBindings accumulated;
    for (SubShader* subShader : m_SubShaders)
        subShader->ComputeChannelBindings(accumulated, m_Defaults);
}

// Matches a queue name as a case-insensitive prefix, then an optional signed offset:
// "Transparent+10" gives 3010 and "Geometry-1" gives 1999. On failure the result stays 2000 and
// false is returned.
bool ParseQueueText(const char* text, int& outQueue)
{
    static const struct
    {
        const char* name;
        int queue;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    outQueue = 2000;
    std::string upper(text ? text : "");
    for (char& c : upper)
        c = char(std::toupper((unsigned char)c));
    for (const auto& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            outQueue = entry.queue;
            return true;
        }
        // The rest is a signed offset; long digit strings saturate instead of overflowing.
        const char* p = upper.c_str() + length;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        // A name followed by something other than an offset, such as "GEOMETRYX", fails this entry
        // and the loop moves to the next name.
        if (!std::isdigit((unsigned char)*p))
            continue;
        long long offset = 0;
        for (; std::isdigit((unsigned char)*p); ++p)
        {
            offset = offset * 10 + (*p - '0');
            // Clamping at each digit keeps the offset no larger than INT_MAX, so the sum below
            // fits a long long; "Overlay+99999999999" gives INT_MAX.
            if (offset > INT_MAX)
                offset = INT_MAX;
        }
        long long queue = entry.queue + (negative ? -offset : offset);
        if (queue > INT_MAX)
            queue = INT_MAX;
        if (queue < INT_MIN)
            queue = INT_MIN;
        outQueue = int(queue);
        return true;
    }
    return false;
}

void IntShader::Setup()
{
    for (SubShader* subShader : m_SubShaders)
        subShader->ComputeLightModeMask();
    // A maximum LOD of -1 means the global maximum.
    const int maxLOD = m_MaximumLOD == -1 ? GetGlobalMaximumShaderLOD() : m_MaximumLOD;
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        int choice = -1;
        // The first subshader in order that is within the LOD and serves the path is chosen.
        for (int i = 0; i < int(m_SubShaders.size()); ++i)
        {
            if (m_SubShaders[i]->GetLOD() <= maxLOD && (m_SubShaders[i]->GetLightModeMask() & (1 << path)))
            {
                choice = i;
                break;
            }
        }
        // A path is left to an earlier one that an earlier subshader already serves (the
        // lightmapped path keeps its own choice).
        if (choice != -1 && path != kRenderPathVertexLightmapped)
        {
            // If path 0 chose subshader 0 and this path first matches subshader 2, this path gets
            // -1; a match on subshader 0 itself would stay.
            for (int earlier = 0; earlier < path; ++earlier)
            {
                if (m_RenderPathChoice[earlier] != -1 && m_RenderPathChoice[earlier] < choice)
                {
                    choice = -1;
                    break;
                }
            }
        }
        m_RenderPathChoice[path] = choice;
    }

    // Reset before the early return, so a shader with no subshaders gets queue 2000 and no
    // ignore-projector.
    m_Queue = 2000;
    m_IgnoreProjector = false;
    if (m_SubShaders.empty())
        return;
    // Only the first subshader's tags count for queue and projector.
    const TagMap& tags = m_SubShaders[0]->GetTags();
    const int queueValue = FindTag(tags, GetShaderTagID("QUEUE"));
    if (queueValue != -1)
    {
        // The value's ID is turned back into its first registered spelling and parsed; if that
        // fails, the queue stays 2000 and an error is logged.
        const char* text = GetShaderTagName(queueValue);
        int queue = 2000;
        if (ParseQueueText(text, queue))
            m_Queue = queue;
        else
            ErrorString(std::string("Undefined Queue: '") + text + "'");
    }
    m_IgnoreProjector = IsTagValue(tags, "IGNOREPROJECTOR", "true");
}

Pass* IntShader::FindPassByLightMode(const char* lightMode) const
{
    const int lightModeTag = GetShaderTagID("LIGHTMODE");
    for (SubShader* subShader : m_SubShaders)
    {
        // Only the first GetPassCount passes are searched, and never past the end of the list.
        for (int i = 0; i < subShader->GetPassCount() && i < subShader->GetTotalPassCount(); ++i)
        {
            Pass* pass = subShader->GetPass(i);
            const int value = FindTag(pass->GetTags(), lightModeTag);
            // The first match across subshaders in order is returned, with the mode compared
            // without regard to case.
            if (value != -1 && strcasecmp(GetShaderTagName(value), lightMode) == 0)
                return pass;
        }
    }
    return nullptr;
}

int FindShaderTag(const IntShader& shader, int tagID, bool firstOnly)
{
    if (shader.GetSubShaderCount() == 0)
        return -1;
    // With firstOnly, only the first subshader is read; otherwise the first subshader that has the
    // tag gives the value.
    if (firstOnly)
        return FindTag(shader.GetSubShader(0).GetTags(), tagID);
    for (int i = 0; i < shader.GetSubShaderCount(); ++i)
    {
        const int value = FindTag(shader.GetSubShader(i).GetTags(), tagID);
        if (value != -1)
            return value;
    }
    return -1;
}
}
