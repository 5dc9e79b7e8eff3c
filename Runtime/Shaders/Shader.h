#pragma once
// A text asset holding a shader in the engine's shader language, and the runtime shader built from
// it. A text that fails, or leaves nothing this device can run, draws with one shared error
// shader, so every shader always has something to draw with.
#include <string>

#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Scripting/TextAsset.h"

namespace Shivra
{
class IntShader;
class Pass;
class PropertyStore;
class ShaderErrors;
}
class VertexChannelBindings;
namespace Quarn
{
class Material;
}

class Shader : public TextAsset
{
    REGISTER_DERIVED_CLASS(Shader, TextAsset)
    DECLARE_OBJECT_SERIALIZE(Shader)
public:
    typedef List<ListNode<Quarn::Material>> UserList;

    Shader(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Shader() override;

    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    const char* GetName() const override { return m_ShaderName.c_str(); }
    std::string GetScriptClassName() const override { return m_ShaderName; }
    // Replacing the text re-parses it.
    bool SetText(const std::string& text, bool keepAsIs) override { return SetScript(text); }

    bool Parse(const char* text, size_t length);
    void FindShadowPasses();
    // Replaces the text and parses it; true when the result is not the error shader.
    bool SetScript(const std::string& text);
    bool IsSupported() const;
    bool NeedsParsing() const { return m_NeedsParsing; }
    bool IsBeingParsed() const { return m_BeingParsed; }

    Shivra::IntShader* GetRuntimeShader() const { return m_Runtime; }
    Shivra::Pass* GetShadowCasterPass() const { return m_ShadowCaster; }
    Shivra::Pass* GetShadowCollectorPass() const { return m_ShadowCollector; }
    UserList& GetUsers() { return m_Users; }
    const std::string& GetShaderName() const { return m_ShaderName; }

    Shivra::PropertyStore* CreatePropertyStore() const;
    const VertexChannelBindings* ApplyPass(int subShaderIndex, int passIndex, const Shivra::PropertyStore* props);
    int GetSubShaderWithTagValue(int tag, int value) const;

    static Shader* GetDefault();
    static Shivra::IntShader* GetErrorShader();
    static void ReloadAll();
    static void DeleteErrorShader();

    // The builder shaders use: the shader-language front end unless tests install their own.
    // It fills outName with the name the text declares.
    typedef Shivra::IntShader* (*BuildFunction)(const std::string& text, std::string& outName,
                                                Shivra::ShaderErrors& errors);
    static void SetBuildFunction(BuildFunction function);

private:
    void DeleteRuntimeShader();

    Shivra::IntShader* m_Runtime;
    Shivra::Pass* m_ShadowCaster = nullptr;
    Shivra::Pass* m_ShadowCollector = nullptr;
    UserList m_Users;
    std::string m_ShaderName;
    bool m_NeedsParsing = false;
    bool m_BeingParsed = false;
};
