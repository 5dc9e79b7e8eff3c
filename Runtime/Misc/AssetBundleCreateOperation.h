#pragma once
// The loading of an asset bundle as scripts wait for it: done once the bundle object exists, which
// it names by instance ID (loaded from its file on first use).
#include "Runtime/Misc/AsyncOperation.h"

class AssetBundle;

class AssetBundleCreateOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }

    // Main thread, by whoever finished creating the bundle.
    void Complete(InstanceID assetBundle)
    {
        m_AssetBundle = assetBundle;
        m_Done = true;
    }
    // 0 until completed, or when the bundle could not be made.
    InstanceID GetAssetBundleInstanceID() const { return m_AssetBundle; }

private:
    InstanceID m_AssetBundle = 0;
    bool m_Done = false;
};
