// The unused-asset collection over a small scene, with a stand-in script runtime whose collection
// frees every wrapper that neither a script nor a strong handle holds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ScriptingHost.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/SubsystemInterfaces/ScriptRuntimeInterface.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Utilities/LogCapture.h"
#include "Tests/Support/GameObjects.h"

// A material- or texture-like asset.
class UnloadTestAsset : public NamedObject
{
    // Class ID 198 is also the number TearDown sweeps by to delete the assets each test leaves.
    REGISTER_DERIVED_CLASS_WITH_ID(UnloadTestAsset, NamedObject, 198)
    DECLARE_OBJECT_SERIALIZE(UnloadTestAsset)
public:
    UnloadTestAsset(BaseAllocator* a, ObjectCreationMode m) : NamedObject(a, m) {}
    ~UnloadTestAsset() override {}
    bool IgnoreReferencesWhenCollecting() override { return m_LeafAsset; }

    // The only field Transfer passes on beyond the base class, so it is the asset's one reference
    // the tests expect to keep another object alive.
    PPtr<Object> m_Texture;
    bool m_LeafAsset = false;   // like a texture: its references are never followed
};

// A renderer-like component.
class UnloadTestRenderer : public Component
{
    // Registered as 199, alongside the asset's 198.
    REGISTER_DERIVED_CLASS_WITH_ID(UnloadTestRenderer, Component, 199)
    DECLARE_OBJECT_SERIALIZE(UnloadTestRenderer)
public:
    UnloadTestRenderer(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~UnloadTestRenderer() override {}
    PPtr<Object> m_Material;
};

IMPLEMENT_CLASS(UnloadTestAsset)
IMPLEMENT_CLASS(UnloadTestRenderer)

template<class TransferFunction>
void UnloadTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_LeafAsset is not transferred; it exists only on the live object.
    TRANSFER(m_Texture);
}
IMPLEMENT_OBJECT_SERIALIZE(UnloadTestAsset)

template<class TransferFunction>
void UnloadTestRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Material, 0x2);
}
IMPLEMENT_OBJECT_SERIALIZE(UnloadTestRenderer)

namespace
{
// Wrappers and handles as a script runtime keeps them.
class FakeScriptRuntime : public ScriptingHostInterface
{
public:
    // One script-side object per Attach. collected marks it freed without releasing its memory, so
    // pointers to it stay valid.
    struct Wrapper
    {
        ManagedObjectLink link {};
        bool heldByScript = false;
        bool collected = false;
    };

    // Links both ways: the wrapper's link holds the object's instance ID and address, and the
    // object holds the wrapper as its managed wrapper. Wrappers sit behind unique_ptr, so the
    // addresses handed out as ScriptingObjectPtr stay fixed while the vector grows.
    Wrapper& Attach(Object& object, bool heldByScript)
    {
        m_Wrappers.push_back(std::make_unique<Wrapper>());
        Wrapper& w = *m_Wrappers.back();
        w.link.instanceID = object.GetInstanceID();
        w.link.cachedPtr = &object;
        w.heldByScript = heldByScript;
        object.SetManagedWrapper(Ptr(w));
        return w;
    }

    // The bool is ignored; weak and strong handles differ only in whether Collect counts them.
    uint32_t NewWeakHandle(ScriptingObjectPtr target, bool) override { return NewHandle(target, false); }
    uint32_t NewStrongHandle(ScriptingObjectPtr target, bool) override { return NewHandle(target, true); }
    // Erasing a handle that is not in the map does nothing.
    void FreeHandle(uint32_t handle) override { m_Handles.erase(handle); }
    // A handle never issued or already freed resolves to null, and so does a handle to a collected
    // wrapper, which is how a weak handle sees its target go.
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        auto it = m_Handles.find(handle);
        if (it == m_Handles.end() || it->second.target->collected)
            return nullptr;
        return Ptr(*it->second.target);
    }
    // Pointers this runtime hands out are Wrapper addresses made by Ptr, so the cast leads back to
    // the link.
    ManagedObjectLink* GetObjectLink(ScriptingObjectPtr wrapper) override { return &reinterpret_cast<Wrapper*>(wrapper)->link; }

    // A full collection: wrappers neither scripts nor strong handles hold are freed.
    void Collect()
    {
        // Counted so a test can check that an unused-asset collection started exactly one runtime
        // collection.
        ++collections;
        // Each wrapper is checked against every handle. Example: a wrapper with heldByScript false
        // and only a weak handle is collected, while one with a strong handle stays. A wrapper
        // once collected stays collected.
        for (auto& w : m_Wrappers)
        {
            bool strong = false;
            for (auto& h : m_Handles)
                strong |= h.second.strong && h.second.target == w.get();
            if (!w->heldByScript && !strong)
                w->collected = true;
        }
    }
    // Counts the strong handles still registered, showing whether wrappers pinned during a
    // collection were released again.
    int StrongHandleCount() const
    {
        int n = 0;
        for (auto& h : m_Handles)
            n += h.second.strong;
        return n;
    }

    int collections = 0;

private:
    struct Handle
    {
        Wrapper* target;
        bool strong;
    };
    static ScriptingObjectPtr Ptr(Wrapper& w) { return reinterpret_cast<ScriptingObjectPtr>(&w); }
    // Numbers start at 1 and only grow, so no handle is 0 and a freed number is never reused.
    uint32_t NewHandle(ScriptingObjectPtr target, bool strong)
    {
        m_Handles[m_Next] = Handle {reinterpret_cast<Wrapper*>(target), strong};
        return m_Next++;
    }

    std::vector<std::unique_ptr<Wrapper>> m_Wrappers;
    std::map<uint32_t, Handle> m_Handles;
    uint32_t m_Next = 1;
};

// Set only while a test runs; while it is null, a collection the engine asks for does nothing.
FakeScriptRuntime* gRuntime = nullptr;
// Registered once with the engine as its script runtime, it forwards each collection to the
// FakeScriptRuntime the running test installed.
struct FakeCollection : ScriptRuntimeInterface
{
    void CollectGarbage() override
    {
        if (gRuntime)
            gRuntime->Collect();
    }
} gFakeCollection;

class UnloadEnvironment : public testing::Environment
{
public:
    // Runs once before any test, so the engine classes exist and the forwarding collector is
    // installed before the first object is made.
    void SetUp() override
    {
        RecordMainThread();
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        SetConsoleOutputAvailable(true);
        SetScriptRuntime(&gFakeCollection, "fake collection");
    }
};
// Registered during static initialisation; gtest takes ownership of the environment.
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new UnloadEnvironment());

bool Alive(InstanceID id)
{
    return LookupObjectByInstanceID(id) != nullptr;
}

class UnloadUnusedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Points at this test's runtime before the first collection, so that collection already
        // goes through it.
        gRuntime = &m_Runtime;
        SetScriptingHost(&m_Runtime);
        // Whatever engine start left lying around goes now, so each test counts only its own objects.
        RunCollection();
    }
    void TearDown() override
    {
        // Deletes every GameObject, Component and UnloadTestAsset (class 198) still alive, so the
        // next test starts without them; the host is unhooked only afterwards.
        std::vector<InstanceID> ids;
        for (ClassID classID : {static_cast<ClassID>(CLASS_GameObject), static_cast<ClassID>(CLASS_Component), static_cast<ClassID>(198)})
            Object::FindAllDerivedObjects(classID, &ids);
        for (InstanceID id : ids)
            DeleteObject(LookupObjectByInstanceID(id));
        SetScriptingHost(nullptr);
        gRuntime = nullptr;
    }

    // Console text of one collection.
    static std::string RunCollection(bool countScriptReferences = true)
    {
        // The collection reports its summary line on stdout, so stdout is captured around it.
        testing::internal::CaptureStdout();
        GarbageCollectSharedAssets(countScriptReferences);
        return testing::internal::GetCapturedStdout();
    }
    static std::string ExpectedLine(int unloaded)
    {
        // Reads the instance-ID map size when called, so it must come after the collection it
        // describes. Example: one asset unloaded with N objects left gives "Unloading 1 unused
        // Assets to reduce memory usage. Loaded Objects now: N."
        return "\nUnloading " + std::to_string(unloaded) + " unused Assets to reduce memory usage. Loaded Objects now: " +
               std::to_string(GetInstanceIDMapSize()) + ".\n";
    }

    static GameObject& NewGameObject(const std::string& name, GameObject* parent = nullptr)
    {
        return TestSupport::NewGameObjectWithTransform(name, parent);
    }
    UnloadTestRenderer& AddRenderer(GameObject& go, Object* material)
    {
        UnloadTestRenderer* renderer = CreateObject<UnloadTestRenderer>();
        // The material is set before the renderer joins the GameObject.
        renderer->m_Material = PPtr<Object>(material);
        go.AddComponentInternal(renderer);
        return *renderer;
    }
    UnloadTestAsset& NewAsset(const std::string& name, Object* texture = nullptr)
    {
        UnloadTestAsset* asset = CreateObject<UnloadTestAsset>();
        asset->SetName(name.c_str());
        asset->m_Texture = PPtr<Object>(texture);
        return *asset;
    }

    FakeScriptRuntime m_Runtime;
};
} // namespace

TEST_F(UnloadUnusedTest, AnUnreferencedMaterialIsDeletedWhatTheSceneUsesStaysAndASecondRunFindsNothing)
{
    // Texture is a leaf reached from Used, which the scene's renderer references; Unused is
    // referenced by nothing. Exactly one asset goes, and a second run finds nothing more to
    // unload.
    UnloadTestAsset& texture = NewAsset("Texture");
    texture.m_LeafAsset = true;
    UnloadTestAsset& used = NewAsset("Used", &texture);
    GameObject& scene = NewGameObject("Scene");
    NewGameObject("SceneChild", &scene);
    AddRenderer(scene, &used);
    const InstanceID unused = NewAsset("Unused").GetInstanceID();
    const std::vector<InstanceID> kept = {texture.GetInstanceID(), used.GetInstanceID(), scene.GetInstanceID()};

    const std::string first = RunCollection();

    EXPECT_FALSE(Alive(unused));
    for (InstanceID id : kept)
        EXPECT_TRUE(Alive(id));
    EXPECT_EQ(first, ExpectedLine(1));

    const std::string second = RunCollection();
    EXPECT_EQ(second, ExpectedLine(0));
    for (InstanceID id : kept)
        EXPECT_TRUE(Alive(id));
}

TEST_F(UnloadUnusedTest, TheKeepFlagKeepsAnObjectAndWhatItReferences)
{
    struct Case
    {
        int hideFlags;
        bool kept;
    };
    // Flags 0 and 1 leave the pair collectable; 4 and kHideFlagsHiddenInternal keep the asset, and
    // through its reference the texture as well.
    const Case cases[] = {{0, false}, {1, false}, {4, true}, {kHideFlagsHiddenInternal, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hideFlags);
        UnloadTestAsset& texture = NewAsset("Texture");
        UnloadTestAsset& asset = NewAsset("Asset", &texture);
        asset.SetHideFlags(c.hideFlags);
        const InstanceID assetID = asset.GetInstanceID(), textureID = texture.GetInstanceID();

        RunCollection();

        EXPECT_EQ(Alive(assetID), c.kept);
        EXPECT_EQ(Alive(textureID), c.kept);
        // Survivors are deleted so the next case's collection sees only its own pair.
        if (Object* survivor = LookupObjectByInstanceID(assetID))
            DeleteObject(survivor);
        if (Object* survivor = LookupObjectByInstanceID(textureID))
            DeleteObject(survivor);
    }
}

TEST_F(UnloadUnusedTest, ObjectsScriptsHoldStayUntilTheScriptsLetGo)
{
    UnloadTestAsset& texture = NewAsset("Texture");
    UnloadTestAsset& held = NewAsset("Held", &texture);
    // held is pinned by the script, while dropped has a wrapper that nobody holds.
    FakeScriptRuntime::Wrapper& heldWrapper = m_Runtime.Attach(held, true);
    UnloadTestAsset& dropped = NewAsset("Dropped");
    m_Runtime.Attach(dropped, false);
    const InstanceID heldID = held.GetInstanceID(), textureID = texture.GetInstanceID(), droppedID = dropped.GetInstanceID();
    const int collectionsBefore = m_Runtime.collections;

    const std::string text = RunCollection();

    // The unused-asset collection ran the script runtime's collection exactly once.
    EXPECT_EQ(m_Runtime.collections, collectionsBefore + 1);
    EXPECT_TRUE(Alive(heldID));
    EXPECT_TRUE(Alive(textureID));   // reached from what the script holds
    EXPECT_FALSE(Alive(droppedID));
    EXPECT_EQ(text, ExpectedLine(1));
    // The engine holds the survivor's wrapper weakly again, still linked.
    EXPECT_EQ(m_Runtime.StrongHandleCount(), 0);
    EXPECT_NE(m_Runtime.GetHandleTarget(held.GetGCHandle()), nullptr);
    EXPECT_EQ(heldWrapper.link.cachedPtr, &held);

    // Once the script lets go, the next collection takes the held asset and the texture that only
    // it reached.
    heldWrapper.heldByScript = false;
    RunCollection();
    EXPECT_FALSE(Alive(heldID));
    EXPECT_FALSE(Alive(textureID));
}

TEST_F(UnloadUnusedTest, WithoutCountingScriptReferencesScriptHeldObjectsGo)
{
    UnloadTestAsset& held = NewAsset("Held");
    m_Runtime.Attach(held, true);
    const InstanceID heldID = held.GetInstanceID();

    // With script references not counted, the script's hold on the wrapper no longer keeps the
    // asset.
    RunCollection(false);

    EXPECT_FALSE(Alive(heldID));
}

TEST_F(UnloadUnusedTest, AnUnreferencedPrefabGoesWithItsComponentsAndAReferencedOneStays)
{
    // Each prefab is a root and a child whose renderer points at the given material. Every
    // GameObject and component is marked persistent, the GameObjects are deactivated, and ids
    // lists them all.
    auto makePrefab = [&](const std::string& name, UnloadTestAsset& material) {
        GameObject& root = NewGameObject(name);
        GameObject& child = NewGameObject(name + "Child", &root);
        AddRenderer(child, &material);
        std::vector<InstanceID> ids;
        for (GameObject* go : {&root, &child})
        {
            SetPersistentFlag(go, true);
            go->Deactivate();
            ids.push_back(go->GetInstanceID());
            for (int i = 0; i < go->GetComponentCount(); ++i)
            {
                SetPersistentFlag(go->GetComponentPtrAtIndex(i), true);
                ids.push_back(go->GetComponentPtrAtIndex(i)->GetInstanceID());
            }
        }
        return std::make_pair(&root, ids);
    };
    UnloadTestAsset& unusedMaterial = NewAsset("UnusedMaterial");
    UnloadTestAsset& usedMaterial = NewAsset("UsedMaterial");
    auto [unusedPrefab, unusedIDs] = makePrefab("Unused", unusedMaterial);
    auto [usedPrefab, usedIDs] = makePrefab("Used", usedMaterial);
    const InstanceID unusedMaterialID = unusedMaterial.GetInstanceID(), usedMaterialID = usedMaterial.GetInstanceID();
    // The scene refers to the used prefab as a plain object reference (a spawner's field).
    GameObject& spawner = NewGameObject("Spawner");
    // SpawnList's m_Texture points at the used prefab's root, and the Spawner's renderer points at
    // SpawnList, which ties the scene to that prefab.
    UnloadTestAsset& spawnList = NewAsset("SpawnList", usedPrefab);
    AddRenderer(spawner, &spawnList);

    LogCapture log;
    const std::string text = RunCollection();

    for (InstanceID id : unusedIDs)
        EXPECT_FALSE(Alive(id));
    EXPECT_FALSE(Alive(unusedMaterialID));
    for (InstanceID id : usedIDs)
        EXPECT_TRUE(Alive(id));
    EXPECT_TRUE(Alive(usedMaterialID));
    // Every GameObject and component of the unused prefab plus its material: unusedIDs.size() + 1.
    EXPECT_EQ(text, ExpectedLine((int)unusedIDs.size() + 1));
    // The collector must not log its BUG message while unloading the prefab's GameObjects.
    EXPECT_EQ(log.CountContaining("Marking game object for unloading BUG"), 0);
    // Clears the persistent flag on the used prefab's objects before TearDown deletes them.
    for (InstanceID id : usedIDs)
        SetPersistentFlag(LookupObjectByInstanceID(id), false);
}

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/AssetBundle.h"

TEST_F(UnloadUnusedTest, AssetBundlesAndGameManagersAreRoots)
{
    // Nothing refers to the bundle (its contents are loaded on demand, so its references are not followed).
    AssetBundle* bundle = CreateObject<AssetBundle>();
    // A manager slot holding an object that refers to an asset.
    UnloadTestAsset& managerAsset = NewAsset("UsedByManager");
    UnloadTestAsset& manager = NewAsset("Manager", &managerAsset);
    // previous is kept so the slot can be put back right after the collection.
    Object* previous = ManagerFromTable(kNetworkManager);
    SetManagerInTable(kNetworkManager, &manager);
    const InstanceID ids[] = {bundle->GetInstanceID(), managerAsset.GetInstanceID(), manager.GetInstanceID()};

    RunCollection();
    // Restored before the checks, so later tests find the slot as it was.
    SetManagerInTable(kNetworkManager, previous);

    for (InstanceID id : ids)
        EXPECT_TRUE(Alive(id)) << id;
    DeleteObject(bundle);
}
