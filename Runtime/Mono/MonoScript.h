#pragma once
// The asset naming one script class, and its method cache: the engine calls scripts only through
// the cache, whose entries were checked against the signature the engine will call them with.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/TextAsset.h"

enum ScriptTypeState
{
    kScriptTypeUnclassified = -1,
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeNotInherited = 2,
    kScriptTypeEditorScriptableObject = 3,
    kScriptTypeClassNotFound = 4,
    kScriptTypeClassIsAbstract = 5,
};

enum ScriptMethodSlot
{
    kUpdate = 0,
    kLateUpdate,
    kFixedUpdate,
    kAwake,
    kStart,
    kMain,
    kRenderObject,
    kOnEnable,
    kOnDisable,
    kOnDisableINTERNAL,
    kCoroutineStart,
    kCoroutineMain,
    kRenderImageFilter,
    kDrawGizmos,
    kGUI,
    kValidateProperties,
    kSerializeNetView,
    kNetworkInstantiate,
    kOnDestroy,
    kMethodSlotCount,
};

// The method name of each fixed slot.
const char* GetScriptMethodSlotName(int slot);

// Transparent comparison: looking a method up by a C string builds no std::string.
typedef std::map<std::string, MonoMethod*, std::less<>> ScriptMethodMap;

class MonoScript : public TextAsset
{
    REGISTER_DERIVED_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE(MonoScript)
public:
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MonoScript() override;

    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    bool IgnoreReferencesWhenCollecting() override { return true; }
    std::string GetScriptClassName() const override { return m_ClassName; }

    // Finds the class in its assembly and builds the cache for it.
    void Rebuild();
    // False when no cache could be built (class missing, abstract or not a script class).
    bool BuildMethodCache(MonoClass* klass);
    void InitFromClass(MonoClass* klass);

    MonoMethod* FindMethod(const char* name) const;
    std::string GetFullClassName() const;

    MonoClass* GetClass() const { return m_Class; }
    int GetScriptType() const { return m_ScriptType; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    UInt32 GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetIsEditorScript(bool editor) { m_IsEditorScript = editor; }
    const std::string& GetScriptClassNameField() const { return m_ClassName; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    void SetNames(const std::string& className, const std::string& nameSpace, const std::string& assembly)
    {
        m_ClassName = className;
        m_Namespace = nameSpace;
        m_AssemblyName = assembly;
    }

    // Index = slot, then kMethodSlotCount + message ID. Behaviours borrow these.
    const std::vector<MonoMethod*>& GetMethods() const { return m_Methods; }
    const std::vector<CompiledMethodEntry>& GetCompiledEntries() const { return m_CompiledEntries; }
    const ScriptMethodMap& GetMethodMap() const { return m_MethodMap; }

private:
    void CollectInstanceMethods(MonoClass* klass);
    void ReportRPCMethods();
    void CheckFixedSlot(int slot);
    void CheckMessage(int messageID);
    void StoreMethod(int index, MonoMethod* method);
    void ScriptError(const std::string& text);

    int m_ExecutionOrder;
    UInt32 m_PropertiesHash;
    MonoClass* m_Class;
    std::vector<MonoMethod*> m_Methods;
    std::vector<CompiledMethodEntry> m_CompiledEntries;
    ScriptMethodMap m_MethodMap;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    int m_ScriptType;
    bool m_IsEditorScript;
};

// Creates, registers and wakes the script asset of a class that has none.
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

// Script assets by instance ID, by class and by class name.
namespace MonoScriptCache
{
void Register(MonoScript* script);
void Unregister(MonoScript* script);
MonoScript* FindByClass(MonoClass* klass);
MonoScript* FindByClassName(const std::string& name);
}

// Searches over a class and its bases, the class first.
MonoMethod* FindMethodInHierarchy(MonoClass* klass, const char* name, bool isStatic);
MonoMethod* FindParameterlessInstanceMethod(MonoClass* klass, const char* name);
MonoMethod* FindInstanceMethodEndingWith(MonoClass* klass, const char* suffix);

bool IsGenericClassDefinition(MonoClass* klass);
bool IsGenericClassInstance(MonoClass* klass);
bool ReturnsEnumerator(MonoMethod* method);

// The networking subsystem's remote-call registration; null while networking is absent.
typedef void (*RegisterRPCNameFunction)(const char* name);
void SetRegisterRPCNameHook(RegisterRPCNameFunction function);
