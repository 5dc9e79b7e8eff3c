#pragma once
// The asset that describes a bundle file: its objects by name, what must load before each, its main
// asset, and the script classes its scripts expect.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct AssetInfo
{
    DECLARE_SERIALIZE(AssetInfo)
    SInt32 preloadIndex = 0;   // first entry of the preload table that belongs to the asset
    SInt32 preloadSize = 0;    // number of preload-table entries
    PPtr<Object> asset;
};

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

struct AssetBundleScriptInfo
{
    DECLARE_SERIALIZE_NO_PPTR(AssetBundleScriptInfo)
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    UInt32 hash = 0;
};

template<class TransferFunction>
void AssetBundleScriptInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(className);
    TRANSFER(nameSpace);
    TRANSFER(assemblyName);
    TRANSFER(hash);
}

class AssetBundle : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE(AssetBundle)
public:
    // Name -> asset, byte-wise ordered; assets sharing a name keep their stored order.
    typedef std::multimap<std::string, AssetInfo> Container;

    AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AssetBundle() override;

    // The collector of unused assets keeps bundles as roots and does not follow their references.
    bool IgnoreReferencesWhenCollecting() override { return true; }

    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    std::vector<PPtr<Object>> m_PreloadTable;
    AssetInfo m_MainAsset;
    Container m_Container;
};
