#pragma once
// Tag and layer names. Game objects store only tag and layer numbers; these process-wide tables turn
// them into names and back. The TagManager object is how the project's user tags and layers are
// stored: reading one rebuilds the tables, the object itself holds no tag data.
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"

enum
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    // User tags are numbered from here in the order they are stored.
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kDefaultLayer = 0,
    kNumLayers = 32,
    kFirstUserLayer = 8,
};

class TagManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(TagManager)
public:
    TagManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TagManager() override;

    // The name registered under the number, or an empty string.
    static const std::string& TagNameFromIndex(int tag);
    // The number registered under the name, or -1.
    static int TagIndexFromName(const std::string& name);
    // Layers 0-31; a larger number (a negative one taken as unsigned too) logs and gives an empty string.
    static const std::string& LayerToName(uint32_t layer);
    // The number of the first layer with this name, or -1 (empty names are never found).
    static int NameToLayer(const std::string& name);

    // Duplicates log and never replace an existing entry.
    static void RegisterTag(int tag, const std::string& name);
    static void RegisterLayer(uint32_t layer, const std::string& name);
    // Empties every table and registers the built-in tags and layers.
    static void RegisterDefaultTagsAndLayers();

    static const std::map<int, std::string>& GetTagsByNumber();
};

// The layer a game object has after its reset.
inline int GetDefaultLayer()
{
    return kDefaultLayer;
}

// The manager in the table, or null before the global managers are loaded.
TagManager* GetTagManagerPtr();
