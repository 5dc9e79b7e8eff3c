#pragma once
// Built-in resources (shaders, meshes, textures, font, skin that engine code needs by name) and the
// project's path-to-object container.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

// One object of the built-in resource file.
struct BuiltinResourceEntry
{
    const char* name;   // not owned: a literal of the resource table
    ClassID classID;    // -1 when the class name is not registered
    SInt32 pathID;
    InstanceID instanceID;
};

// One row of a resource table: where the object sits in the file and what it is.
struct BuiltinResourceRow
{
    SInt32 pathID;
    const char* name;
    const char* className;
};

class BuiltinResourceManager
{
public:
    // The file's name as the persistent manager knows it (the player remaps it to its data folder).
    static const char* const kResourcePath;

    // Fills the table from the engine's resource list. Needs the class registry and the persistent
    // manager; loads nothing.
    void InitializeResources();
    // The same from another list and file (tools and tests).
    void InitializeResourcesFromTable(const std::string& resourcePath, const BuiltinResourceRow* rows, size_t rowCount);

    // The object of that exact (case-sensitive) name and class, loaded on first use; null when there is
    // no such entry (silently) or when it cannot be loaded as that class (logged).
    Object* GetResource(ClassID classID, const std::string& name);
    template<class T>
    T* GetResource(const std::string& name) { return static_cast<T*>(GetResource(T::GetClassIDStatic(), name)); }

    bool IsFilled() const { return m_Filled; }
    const std::string& GetResourcePath() const { return m_ResourcePath; }
    const std::vector<BuiltinResourceEntry>& GetEntries() const { return m_Entries; }
    // Back to the unfilled state (tests).
    void Clear();

    static const BuiltinResourceRow* GetDefaultRows(size_t* count);

private:
    std::vector<BuiltinResourceEntry> m_Entries;
    std::string m_ResourcePath;
    bool m_Filled = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();

template<class T>
T* GetBuiltinResource(const std::string& name)
{
    return GetBuiltinResourceManager().GetResource<T>(name);
}

class ResourceManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(ResourceManager)
public:
    // Resource path -> object, byte-wise ordered; equal paths keep their insertion order.
    typedef std::multimap<std::string, PPtr<Object>> Container;

    ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ResourceManager() override;

    // The collector of unused assets marks the manager without following its container.
    bool IgnoreReferencesWhenCollecting() override { return true; }

    Container& GetContainer() { return m_Container; }
    const Container& GetContainer() const { return m_Container; }

private:
    Container m_Container;
};

ResourceManager* GetResourceManagerPtr();
