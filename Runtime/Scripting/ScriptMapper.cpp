/*
 * Keeps the project's shader references in two views that are kept in step: an object-to-name map,
 * which is what gets serialized, and a name-to-object multimap index rebuilt from it after
 * reading. Lookups resolve each reference by instance ID and accept only loaded Shader objects.
 * When the exact name is missing, lookups retry once through the table of old names. The free
 * FindShader reaches the mapper through the manager table and passes a found shader to the prepare
 * hook installed by the shader system.
 */
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/Misc/SerializedMultimap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(ScriptMapper)

namespace
{
// Old shader names (several with a leading blank) and the names those shaders have now.
const std::pair<const char*, const char*> kShaderAliases[] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
};

// Hide flags that together mark an internal shader, which only answers when nothing else does.
const int kHiddenShaderFlags = 1 | 4 | 8;

// Null until SetPrepareFoundShaderFunction is called; while it is null, the free FindShader
// returns the shader object itself.
PrepareFoundShaderFunction gPrepareFoundShader = nullptr;
}

void NameToObjectMap::RebuildNameIndex()
{
    // Cleared first because emplace on a multimap always inserts, so rebuilding without it would
    // duplicate every pair.
    m_NameToObject.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first);
}

// The order of equal names in the index decides the result. Every ordinary shader overwrites the
// result, but a hidden one is taken only while the result is still null. For entries [hidden H,
// ordinary A, ordinary B] the result goes H, A, B and ends as B; for [A, H] it stays A.
Object* NameToObjectMap::Find(const std::string& name) const
{
    Object* result = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // A reference that no longer resolves, or resolves to something that is not a Shader, is
        // skipped rather than returned.
        Object* shader = DereferenceInstanceID(it->second.GetInstanceID());
        if (shader == nullptr || !shader->IsDerivedFrom(CLASS_Shader))
            continue;
        // Hidden only when all three flag bits are set; a shader with just one or two of them
        // counts as ordinary.
        const bool hidden = (shader->GetHideFlags() & kHiddenShaderFlags) == kHiddenShaderFlags;
        if (!hidden || result == nullptr)
            result = shader;
    }
    return result;
}

bool NameToObjectMap::Remove(InstanceID shaderID)
{
    bool removed = false;
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
    {
        if (it->second.GetInstanceID() == shaderID)
        {
            // erase returns the next iterator, so the scan goes on over the whole index and drops
            // every pair that names this ID.
            it = m_NameToObject.erase(it);
            removed = true;
        }
        else
            ++it;
    }
    // Erasing by key returns how many entries went, so removed is true when either view held the
    // shader.
    if (m_ObjectToName.erase(PPtr<ShaderReference>::FromInstanceID(shaderID)) > 0)
        removed = true;
    return removed;
}

ScriptMapper::ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

ScriptMapper::~ScriptMapper()
{
}

// A linear, case-sensitive scan that must match the whole name, including the leading blank: "
// Glossy" gives "Specular", but "Glossy" gives null.
const char* ScriptMapper::FindAliasTarget(const std::string& oldName)
{
    for (const auto& alias : kShaderAliases)
    {
        if (oldName == alias.first)
            return alias.second;
    }
    return nullptr;
}

// Stored references sort before unstored ones; stored ones compare by file path, then by path ID,
// and unstored ones by instance ID. Without a persistent manager nothing counts as stored, so the
// order falls back to instance IDs. Each comparison asks the manager for both paths again.
bool StoredLocationOrder::operator()(const PPtr<ShaderReference>& a, const PPtr<ShaderReference>& b) const
{
    PersistentManager* manager = GetPersistentManagerPtr();
    std::string pathA, pathB;
    SInt32 idA = 0, idB = 0;
    const bool storedA = manager && manager->InstanceIDToPathAndPathID(a.GetInstanceID(), &pathA, &idA);
    const bool storedB = manager && manager->InstanceIDToPathAndPathID(b.GetInstanceID(), &pathB, &idB);
    if (storedA != storedB)
        return storedA;
    if (!storedA)
        return a.GetInstanceID() < b.GetInstanceID();
    return pathA != pathB ? pathA < pathB : idA < idB;
}

// The alias is tried only after the exact name fails, and its target is looked up once, so aliases
// do not chain.
Object* ScriptMapper::FindShader(const std::string& name) const
{
    if (Object* shader = m_Shaders.Find(name))
        return shader;
    if (const char* current = FindAliasTarget(name))
        return m_Shaders.Find(current);
    return nullptr;
}

bool ScriptMapper::RemoveShader(Object* shader)
{
    return m_Shaders.Remove(shader ? shader->GetInstanceID() : 0);
}

void ScriptMapper::AddShader(Object* shader, const std::string& name)
{
    if (shader == nullptr)
        return;
    // The map's emplace fails when the object already has a name, and the index is then left
    // alone. After AddShader(s, "A") and then AddShader(s, "B"), s is still found only as "A".
    if (m_Shaders.m_ObjectToName.emplace(PPtr<ShaderReference>::FromInstanceID(shader->GetInstanceID()), name).second)
        m_Shaders.m_NameToObject.emplace(name, PPtr<ShaderReference>::FromInstanceID(shader->GetInstanceID()));
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    // The base manager's fields are transferred before the shader map.
    Super::Transfer(transfer);
    TRANSFER(m_Shaders);
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

ScriptMapper* GetScriptMapperPtr()
{
    return GetManagerFromTableAs<ScriptMapper>(kScriptMapper);
}

ScriptMapper& GetScriptMapper()
{
    // Dereferences without a check, so this may only be called once the mapper exists.
    return *GetScriptMapperPtr();
}

void SetPrepareFoundShaderFunction(PrepareFoundShaderFunction function)
{
    gPrepareFoundShader = function;
}

bool HasPrepareFoundShaderFunction()
{
    return gPrepareFoundShader != nullptr;
}

// instanceID is written before the early return, so a caller always gets 0 on a miss. A hit is
// passed through the prepare hook when one is installed.
void* FindShader(const std::string& name, InstanceID* instanceID)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Object* shader = mapper ? mapper->FindShader(name) : nullptr;
    if (instanceID)
        *instanceID = shader ? shader->GetInstanceID() : 0;
    if (shader == nullptr)
        return nullptr;
    return gPrepareFoundShader ? gPrepareFoundShader(shader) : shader;
}
