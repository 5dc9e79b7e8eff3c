#pragma once
// The script manager: loads the script assemblies, maps engine class IDs to their managed
// wrapper classes and finds the managed classes and methods the engine uses by name.
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Serialize/SerializeUtility.h"

// References to script assets, serialized as "PPtr<MonoScript>". Stands for the script asset
// class until it exists; only instance IDs are stored.
struct MonoScriptReference
{
    static constexpr ClassID kClassID = CLASS_MonoScript;
    static ClassID GetClassIDStatic() { return CLASS_MonoScript; }
    static const char* GetClassStringStatic() { return "MonoScript"; }
};

class MonoManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MonoManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(MonoManager)
public:
    enum LoadStatus
    {
        kLoadSucceeded = 0,
        kSomeAssembliesFailed = 1,
        kEngineAssemblyMissing = 2,
    };

    MonoManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MonoManager() override;
    // True for the manager in the manager table's slot, the one the running runtime uses. Only it
    // publishes class tables, loads assemblies and clears the runtime's state when destroyed.
    bool IsRuntimeManager() const;

    void AwakeAfterLoad(int awakeMode) override;

    // Bit i set: load m_AssemblyNames[i]. Bit 0 is the engine assembly.
    LoadStatus LoadAssemblies(const std::vector<bool>& assemblyMask);
    // The mask the player loads with: the engine assembly, never index 1, the others whose file exists.
    std::vector<bool> GetAvailableAssemblyMask() const;
    std::string GetAssemblyPath(size_t index) const;
    // Where the assemblies are read from: "Managed" under the working folder unless set (the
    // content tools read a bundle's assemblies from wherever the bundle is).
    void SetAssemblyFolder(const std::string& folder) { m_AssemblyFolder = folder; }

    std::vector<std::string>& GetAssemblyNames() { return m_AssemblyNames; }
    std::set<PPtr<MonoScriptReference>>& GetScripts() { return m_Scripts; }
    MonoImage* GetLoadedImage(size_t index) const { return index < m_LoadedImages.size() ? m_LoadedImages[index] : nullptr; }
    size_t GetLoadedImageCount() const { return m_LoadedImages.size(); }

    MonoClass* GetClassForClassID(ClassID classID) const
    {
        return (classID >= 0 && (size_t)classID < m_ClassIDToClass.size()) ? m_ClassIDToClass[classID] : nullptr;
    }
    const ScriptClassCache& GetCommonClasses() const { return m_CommonClasses; }

    // Namespace QuarnEngine of the engine assembly only; a missing class is logged unless optional.
    MonoClass* GetEngineClass(const char* name, bool optional = false) const;
    MonoClass* FindClassInImages(const char* name, const char* ns) const;
    // Namespace QuarnEngine of any image, any parameter count; the Get form logs a missing one.
    MonoMethod* FindEngineMethod(const char* className, const char* methodName) const;
    MonoMethod* GetEngineMethod(const char* className, const char* methodName) const;
    int GetImageIndex(MonoImage* image) const;
    int GetAssemblyIndex(const std::string& assemblyName) const;
    MonoClass* GetClassFromAssembly(const std::string& assemblyName, const char* ns, const char* className) const;

private:
    void LoadAssembliesFromList(const std::vector<bool>& assemblyMask);
    void BuildClassIDTables(MonoImage* engineImage);
    void CacheCommonClasses();
    void DetachAllManagedWrappers();
    void ClearLoadedImages();

    std::vector<MonoImage*> m_LoadedImages;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoClass*> m_ClassIDToClass;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    ScriptClassCache m_CommonClasses;
    std::set<PPtr<MonoScriptReference>> m_Scripts;
    std::string m_AssemblyFolder;
};

MonoManager& GetMonoManager();
MonoManager* GetMonoManagerIfExists();

// The class is searched in namespaces QuarnEngine, QuarnEditor, QuarnEditorInternal of every
// loaded image, then the method by name with any parameter count.
MonoMethod* FindClassInEngineNamespaces(const char* className, const char* methodName);
// Null (and a logged message) when the class or method is missing; exceptions are logged.
MonoObject* CallStaticMethodByName(const char* className, const char* methodName, void** arguments, MonoObject** exception);
// A weak handle to a new object of the class built with its one-parameter constructor and the
// native record's address.
uint32_t CreateIDListObject(MonoClass* klass, void* nativeRecord);

// Hands the engine's managed GUI ID list (a weak handle) to the GUI state once the assemblies load.
typedef void* (*GUIStateIDListFunction)(uint32_t** handleSlot);
void SetGUIStateIDListHook(GUIStateIDListFunction function);
