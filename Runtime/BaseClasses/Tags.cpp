/*
 * Keeps process-wide tag and layer tables and serializes their user part through TagManager.
 * Lookups and registrations are static and go straight to the tables from Tables(). The manager
 * object only matters for serialization and as the instance ID attached to log lines. Reading a
 * TagManager wipes the tables, registers the built-in entries, then registers the stored user tags
 * from kFirstUserTag upward and user layers from kFirstUserLayer up. Writing collects user tags in
 * number order, plus all 32 layer names.
 */
#include "Runtime/BaseClasses/Tags.h"

#include <vector>

#include "Runtime/Utilities/LogAssert.h"

#ifndef QUARN_OBJECT_SERIALIZE_STANDIN
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#endif

IMPLEMENT_CLASS(TagManager)

namespace
{
const char* const kTagsSource = "Runtime/BaseClasses/Tags";
// Fixed line numbers: they are part of the log lines users and tools match on.
enum
{
    kLineTagNameTaken = 53,
    kLineTagNumberTaken = 56,
    kLineLayerOutOfBounds = 136,
    kLineLayerNameTaken = 155,
    kLineLayerNumberTaken = 160,
};

// Process-wide tables. Heap-allocated and never freed so that objects destroyed during static
// destruction can still ask for names.
struct TagTables
{
    // RegisterTag fills both tag maps, and each map keeps the first entry it got for a given key.
    std::map<std::string, int> tagsByName;
    std::map<int, std::string> tagsByNumber;
    // Used only to spot duplicate layer names in RegisterLayer; NameToLayer searches layerNames
    // instead.
    std::map<std::string, uint32_t> layersByName;
    // Indexed by layer number; an empty entry marks a free layer, which RegisterLayer checks
    // before writing.
    std::string layerNames[kNumLayers];
};

TagTables& Tables()
{
    // Created on first call, so the tables exist whatever order static initializers run in.
    static TagTables* tables = new TagTables();
    return *tables;
}

const std::string& EmptyString()
{
    // Lookups that miss return this by reference, so it has to outlive every caller.
    static const std::string* empty = new std::string();
    return *empty;
}

int ManagerInstanceID()
{
    TagManager* manager = GetTagManagerPtr();
    // Zero when no manager is loaded, so messages logged before then carry no object.
    return manager ? manager->GetInstanceID() : 0;
}

void LogTagMessage(const std::string& message, int line)
{
    LogMessageString(message, 0, kTagsSource, line, kLogModeLog, ManagerInstanceID());
}

// Field names of the 32 layers; built once, the transfer keeps only the pointer while it runs.
const char* LayerFieldName(int layer)
{
    // Runs once on first call; with kFirstUserLayer at 8, layer 3 becomes "Builtin Layer 3" and
    // layer 8 becomes "User Layer 8".
    static const std::vector<std::string>* names = []() {
        std::vector<std::string>* v = new std::vector<std::string>();
        char buffer[32];
        for (int i = 0; i < kNumLayers; ++i)
        {
            snprintf(buffer, sizeof(buffer), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
            v->push_back(buffer);
        }
        return v;
    }();
    // No bounds check here; the callers shown only pass 0 to kNumLayers-1.
    return (*names)[(size_t)layer].c_str();
}
} // namespace

TagManager* GetTagManagerPtr()
{
    // The slot may hold no object or another class, so the class is checked before the cast.
    Object* o = ManagerFromTable(kTagManager);
    if (o == nullptr || !o->IsDerivedFrom(CLASS_TagManager))
        return nullptr;
    return static_cast<TagManager*>(o);
}

TagManager::TagManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

TagManager::~TagManager()
{
}

const std::string& TagManager::TagNameFromIndex(int tag)
{
    const TagTables& t = Tables();
    auto i = t.tagsByNumber.find(tag);
    return i == t.tagsByNumber.end() ? EmptyString() : i->second;
}

int TagManager::TagIndexFromName(const std::string& name)
{
    const TagTables& t = Tables();
    auto i = t.tagsByName.find(name);
    return i == t.tagsByName.end() ? -1 : i->second;
}

const std::string& TagManager::LayerToName(uint32_t layer)
{
    if (layer >= (uint32_t)kNumLayers)
    {
        LogMessageString("Layer index out of bounds", 0, kTagsSource, kLineLayerOutOfBounds, kLogModeError);
        return EmptyString();
    }
    return Tables().layerNames[layer];
}

int TagManager::NameToLayer(const std::string& name)
{
    // Free layer slots hold empty strings, so an empty name would otherwise match the first free
    // slot.
    if (name.empty())
        return -1;
    const TagTables& t = Tables();
    // Linear scan, so if layers 9 and 12 share a name the result is 9.
    for (int i = 0; i < kNumLayers; ++i)
    {
        if (t.layerNames[i] == name)
            return i;
    }
    return -1;
}

void TagManager::RegisterTag(int tag, const std::string& name)
{
    TagTables& t = Tables();
    // emplace leaves an existing entry untouched and returns false; a repeated empty name is not
    // reported.
    if (!t.tagsByName.emplace(name, tag).second && !name.empty())
        LogTagMessage("Default GameObject Tag: " + name + " already registered", kLineTagNameTaken);
    // The number is checked on its own, so a new number with a taken name still gets a
    // tagsByNumber entry.
    if (!t.tagsByNumber.emplace(tag, name).second)
        LogTagMessage("Default GameObject Tag for name: " + name + " already registered", kLineTagNumberTaken);
}

void TagManager::RegisterLayer(uint32_t layer, const std::string& name)
{
    TagTables& t = Tables();
    if (!t.layersByName.emplace(name, layer).second && !name.empty())
        LogTagMessage("Default GameObject BitMask: " + name + " already registered", kLineLayerNameTaken);
    // An unchecked number would write past the 32 names.
    if (layer >= (uint32_t)kNumLayers)
    {
        LogMessageString("Layer index out of bounds", 0, kTagsSource, kLineLayerOutOfBounds, kLogModeError);
        return;
    }
    // An occupied slot keeps its name, and this registration is dropped.
    if (!t.layerNames[layer].empty())
    {
        LogTagMessage("Default GameObject BitMask for name: " + name + " already registered", kLineLayerNumberTaken);
        return;
    }
    t.layerNames[layer] = name;
}

void TagManager::RegisterDefaultTagsAndLayers()
{
    TagTables& t = Tables();
    // Clearing first means every read of a TagManager starts from the built-ins alone, and earlier
    // user entries are dropped.
    t.tagsByName.clear();
    t.tagsByNumber.clear();
    t.layersByName.clear();
    for (std::string& name : t.layerNames)
        name.clear();

    RegisterTag(kUntagged, "Untagged");
    RegisterTag(kRespawnTag, "Respawn");
    RegisterTag(kFinishTag, "Finish");
    RegisterTag(kEditorOnlyTag, "EditorOnly");
    RegisterTag(kMainCameraTag, "MainCamera");
    RegisterTag(kGameControllerTag, "GameController");
    RegisterTag(kPlayerTag, "Player");

    // Layers 3 and 5-7 stay unnamed, because the reader below only registers layers from
    // kFirstUserLayer up.
    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
}

const std::map<int, std::string>& TagManager::GetTagsByNumber()
{
    return Tables().tagsByNumber;
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(TagManager)
#else
template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    // Only the tables are stored; the base managers' fields are not part of this form.
    if (transfer.IsReading())
    {
        // Everything is read into locals first; the tables are rebuilt only after all fields are
        // read.
        std::vector<std::string> tags;
        transfer.Transfer(tags, "tags", 0x800);
        // A reader that leaves a layer out keeps the name it has now.
        std::string layers[kNumLayers];
        for (int i = 0; i < kNumLayers; ++i)
        {
            layers[i] = LayerToName((uint32_t)i);
            transfer.Transfer(layers[i], LayerFieldName(i), i < kFirstUserLayer ? 0x810 : 0x800);
        }
        RegisterDefaultTagsAndLayers();
        // Tags are numbered by position, so {"Enemy", ""} registers 20000 as Enemy and 20001 with
        // an empty name.
        for (size_t j = 0; j < tags.size(); ++j)
            RegisterTag(kFirstUserTag + (int)j, tags[j]);
        // The built-in layers' names always win over stored ones.
        for (int i = kFirstUserLayer; i < kNumLayers; ++i)
            RegisterLayer((uint32_t)i, layers[i]);
        return;
    }

    std::vector<std::string> tags;
    const std::map<int, std::string>& byNumber = Tables().tagsByNumber;
    // lower_bound skips the built-in tags and the loop stops past kLastUserTag, so only user tags
    // are written, in ascending number order.
    for (auto i = byNumber.lower_bound(kFirstUserTag); i != byNumber.end() && i->first <= kLastUserTag; ++i)
        tags.push_back(i->second);
    // The stored list always ends with an empty name.
    if (tags.empty() || !tags.back().empty())
        tags.push_back(std::string());
    transfer.Transfer(tags, "tags", 0x800);
    for (int i = 0; i < kNumLayers; ++i)
    {
        // All 32 layers are written, built-in ones included, each under its LayerFieldName key.
        std::string name = Tables().layerNames[i];
        transfer.Transfer(name, LayerFieldName(i), i < kFirstUserLayer ? 0x810 : 0x800);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(TagManager)
#endif

