#include "Runtime/Misc/AssetBundleCreateOperation.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// A request whose operation was released, or that holds some other operation, has no bundle.
MonoObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(MonoObject* self)
{
    if (self == nullptr)
        return nullptr;
    auto* operation = dynamic_cast<AssetBundleCreateOperation*>(static_cast<AsyncOperation*>(*GetManagedRecordField(self)));
    if (operation == nullptr || operation->GetAssetBundleInstanceID() == 0)
        return nullptr;
    return PPtrToManagedWrapper(operation->GetAssetBundleInstanceID());
}
} // namespace

void ExportAssetBundleCreateRequestBindings(InternalCallList& list)
{
    list.Add("AssetBundleCreateRequest", "get_assetBundle",
             &AssetBundleCreateRequest_Get_Custom_PropAssetBundle);
}
