/*
 * Serializes PreloadData's asset list, which is held in memory as instance IDs but stored as
 * object references, converting through one local vector on each pass.
 */
#include "Runtime/Misc/PreloadData.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(PreloadData)

PreloadData::PreloadData(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

PreloadData::~PreloadData()
{
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Stored as references; kept in memory as plain IDs.
    std::vector<PPtr<Object>> assets;
    if (!transfer.IsReading())
    {
        assets.reserve(m_AssetIDs.size());
        for (InstanceID id : m_AssetIDs)
            assets.push_back(PPtr<Object>::FromInstanceID(id));
    }
    transfer.Transfer(assets, "m_Assets", 0);
    // A remap pass may rewrite the references, so its results are copied back just as a read's
    // are; a plain write leaves m_AssetIDs untouched.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        m_AssetIDs.clear();
        m_AssetIDs.reserve(assets.size());
        for (const PPtr<Object>& asset : assets)
            m_AssetIDs.push_back(asset.GetInstanceID());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
