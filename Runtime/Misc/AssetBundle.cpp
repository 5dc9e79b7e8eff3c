/*
 * Registers AssetBundle and sets the bundle hide flags on each new bundle in its constructor.
 * Transfer serialises the NamedObject base fields first, then the preload table, name container,
 * main asset and script list, under version 2.
 */
#include "Runtime/Misc/AssetBundle.h"

#include "Runtime/Misc/SerializedMultimap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(AssetBundle)

namespace
{
// Bundles are internal objects: scripts reach their contents, never the bundle asset itself.
const int kBundleHideFlags = 4;
}

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    SetHideFlags(kBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_ScriptCompatibility);
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)
