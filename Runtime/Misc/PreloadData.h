#pragma once
// The list of assets a level needs beyond its shared-assets file. Stored at path ID 1 of the level's
// shared-assets file; the level load reads those assets before the level itself.
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"

class PreloadData : public NamedObject
{
    REGISTER_DERIVED_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE(PreloadData)
public:
    PreloadData(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PreloadData() override;

    // The listed assets as instance IDs.
    const std::vector<InstanceID>& GetAssets() const { return m_AssetIDs; }
    void SetAssets(const std::vector<InstanceID>& ids) { m_AssetIDs = ids; }

private:
    std::vector<InstanceID> m_AssetIDs;
};
