#pragma once
// Maps shader names to the project's shaders, for fallbacks, dependencies and pass references found
// while shader text is parsed, and for the cameras' depth-texture shaders. Names of older shader
// releases are answered through an alias table.
#include <map>
#include <string>
#include <utility>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

// The referenced class of the mapper's references, for their stored type name and class check.
struct ShaderReference
{
    static constexpr ClassID kClassID = CLASS_Shader;
    static ClassID GetClassIDStatic() { return CLASS_Shader; }
    static const char* GetClassStringStatic() { return "Shader"; }
};

struct NameToObjectMap
{
    DECLARE_SERIALIZE(NameToObjectMap)
    typedef std::map<PPtr<ShaderReference>, std::string> ObjectToName;
    typedef std::multimap<std::string, PPtr<ShaderReference>> NameToObject;

    // One name per object (the first one read wins); the name index holds the same pairs reversed.
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;

    void RebuildNameIndex();
    // The last matching ordinary shader, else the first hidden one; null when none resolves.
    Object* Find(const std::string& name) const;
    bool Remove(InstanceID shaderID);
};

// Orders references by where their objects are stored (file path, then path ID); objects of no
// file come last, by instance ID.
struct StoredLocationOrder
{
    bool operator()(const PPtr<ShaderReference>& a, const PPtr<ShaderReference>& b) const;
};

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    if (transfer.IsWriting())
    {
        // Written in the order of the shaders' stored locations, not of their instance IDs, which
        // differ from one process to the next: the same objects always give the same bytes. Reading
        // orders them by instance ID again.
        std::map<PPtr<ShaderReference>, std::string, StoredLocationOrder> stored(m_ObjectToName.begin(),
                                                                                m_ObjectToName.end());
        transfer.Transfer(stored, "m_ObjectToName");
        return;
    }
    TRANSFER(m_ObjectToName);
    if (transfer.IsReading())
        RebuildNameIndex();
}

class ScriptMapper : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(ScriptMapper)
public:
    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ScriptMapper() override;

    bool IgnoreReferencesWhenCollecting() override { return true; }

    // The shader of that exact name, else of the current name of an aliased old name; null when none.
    Object* FindShader(const std::string& name) const;
    // Removes every entry of the shader; true when something was removed.
    bool RemoveShader(Object* shader);

    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    // Content building and tests; nothing adds shaders at run time.
    void AddShader(Object* shader, const std::string& name);

    // The current name of an old shader name, or null when the name is not an alias.
    static const char* FindAliasTarget(const std::string& oldName);

private:
    NameToObjectMap m_Shaders;
};

ScriptMapper* GetScriptMapperPtr();
ScriptMapper& GetScriptMapper();

// The shader system's side of FindShader: makes a found shader ready to use (parsing its text once,
// with the parser's current-name state kept) and returns its run-time shader.
typedef void* (*PrepareFoundShaderFunction)(Object* shader);
void SetPrepareFoundShaderFunction(PrepareFoundShaderFunction function);
bool HasPrepareFoundShaderFunction();
// The run-time shader of the named shader (the shader object itself while no shader system is
// installed); instanceID receives its ID, 0 and null when none is found.
void* FindShader(const std::string& name, InstanceID* instanceID);
