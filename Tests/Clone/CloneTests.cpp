/*
 * Tests of object cloning through InstantiateObject, InstantiateObjectWithPose and the two-step
 * CloneObject then AwakeClonedObjects, plus the game object and component casts. Each test builds
 * its sources with the CloneTest fixture and clones them. It then checks the clone's names,
 * hierarchy and remapped references, the AwakeCalls log, and that the sources are unchanged. The
 * helpers read that log by instance ID and walk Transform children.
 */
#include "Tests/Clone/CloneTestSupport.h"

#include <algorithm>

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Misc/CloneObject.h"

namespace
{
// Modes of every awake call for id, in call order; empty when it never woke.
std::vector<int> AwakeModesOf(InstanceID id)
{
    std::vector<int> modes;
    for (const AwakeCall& c : AwakeCalls())
        if (c.instanceID == id)
            modes.push_back(c.mode);
    return modes;
}

// Position of id's first awake call, or calls.size() when it never woke, so such an object
// compares after all the others.
size_t AwakeIndexOf(InstanceID id)
{
    const std::vector<AwakeCall>& calls = AwakeCalls();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].instanceID == id)
            return i;
    return calls.size();
}

// Returns nullptr when index is past the last child, so callers can assert on the result.
GameObject* ChildGameObject(GameObject& go, int index)
{
    Transform* transform = go.QueryComponent<Transform>();
    return index < transform->GetChildrenCount() ? transform->GetChild(index).GetGameObjectPtr() : nullptr;
}

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST_F(CloneTest, CloningAComponentClonesItsSubtreeAndReturnsTheComponentsClone)
{
    GameObject& root = NewGameObject("Root");
    GameObject& child = NewGameObject("Child", &root);
    CloneProbe& probe = Add<CloneProbe>(child);
    probe.m_Value = 42;
    GameObject& grandChild = NewGameObject("GrandChild", &child);

    // Cloning a component clones its whole game object and that object's children, not just the
    // component.
    Object* result = InstantiateObject(&probe);

    ASSERT_NE(result, nullptr);
    ASSERT_NE(result, &probe);
    ASSERT_EQ(result->GetClassID(), CloneProbe::kClassID);
    CloneProbe& clone = *static_cast<CloneProbe*>(result);
    EXPECT_EQ(clone.m_Value, 42);
    GameObject* cloneGO = clone.GetGameObjectPtr();
    ASSERT_NE(cloneGO, nullptr);
    ASSERT_NE(cloneGO, &child);
    // The component's name is its game object's, which gains the suffix; nothing else is renamed.
    EXPECT_STREQ(cloneGO->GetName(), "Child(Clone)");
    EXPECT_STREQ(child.GetName(), "Child");
    // The Transform plus the probe.
    EXPECT_EQ(cloneGO->GetComponentCount(), 2);
    // The clone is the root of its own hierarchy, with a clone of the grandchild below it.
    EXPECT_EQ(TransformOf(*cloneGO).GetParent(), nullptr);
    EXPECT_EQ(TransformOf(child).GetParent(), &TransformOf(root));
    GameObject* cloneGrandChild = ChildGameObject(*cloneGO, 0);
    ASSERT_NE(cloneGrandChild, nullptr);
    EXPECT_NE(cloneGrandChild, &grandChild);
    EXPECT_STREQ(cloneGrandChild->GetName(), "GrandChild");
    EXPECT_EQ(TransformOf(*cloneGrandChild).GetParent(), &TransformOf(*cloneGO));
    // The sources are untouched: the root still has one child, the child still one.
    EXPECT_EQ(TransformOf(root).GetChildrenCount(), 1);
    EXPECT_EQ(&TransformOf(child).GetChild(0), &TransformOf(grandChild));
}

TEST_F(CloneTest, AnInactiveSourceGivesAnActiveClone)
{
    GameObject& source = NewGameObject("Sleeper");
    Add<CloneProbe>(source);
    source.Deactivate();
    ASSERT_FALSE(source.IsActive());

    GameObject* clone = CastToGameObject(InstantiateObject(&source));

    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsActive());
    EXPECT_FALSE(source.IsActive());
    EXPECT_STREQ(clone->GetName(), "Sleeper(Clone)");
}

TEST_F(CloneTest, ReferencesInsideTheHierarchyPointIntoTheCloneAndOutsideOnesStay)
{
    GameObject& root = NewGameObject("Root");
    GameObject& a = NewGameObject("A", &root);
    GameObject& b = NewGameObject("B", &root);
    GameObject& outside = NewGameObject("Outside");
    CloneTestAsset& material = NewAsset("Material", 7);
    CloneProbe& probeA = Add<CloneProbe>(a);
    probeA.m_Target = &b;                                   // inside
    probeA.m_Shared = &TransformOf(b);                      // inside, but an asset-style reference
    probeA.m_Owned = &material;                             // cleared in clones
    CloneProbe& probeB = Add<CloneProbe>(b);
    probeB.m_Target = &outside;                             // outside
    probeB.m_Shared = &material;                            // an asset outside

    GameObject* cloneRoot = CastToGameObject(InstantiateObject(&root));

    ASSERT_NE(cloneRoot, nullptr);
    GameObject* cloneA = ChildGameObject(*cloneRoot, 0);
    GameObject* cloneB = ChildGameObject(*cloneRoot, 1);
    ASSERT_TRUE(cloneA && cloneB);
    EXPECT_NE(cloneA, &a);
    EXPECT_NE(cloneB, &b);
    CloneProbe* cloneProbeA = cloneA->QueryComponent<CloneProbe>();
    CloneProbe* cloneProbeB = cloneB->QueryComponent<CloneProbe>();
    ASSERT_TRUE(cloneProbeA && cloneProbeB);
    EXPECT_EQ(cloneProbeA->GetGameObjectPtr(), cloneA);
    // m_Target named B, which was cloned, so it now names B's clone; m_Shared still names B's
    // source Transform although that was cloned too.
    EXPECT_EQ(cloneProbeA->m_Target.GetInstanceID(), cloneB->GetInstanceID());
    EXPECT_EQ(cloneProbeA->m_Shared.GetInstanceID(), TransformOf(b).GetInstanceID());
    // The owned reference is cleared to instance ID 0.
    EXPECT_EQ(cloneProbeA->m_Owned.GetInstanceID(), 0);
    EXPECT_EQ(cloneProbeB->m_Target.GetInstanceID(), outside.GetInstanceID());
    EXPECT_EQ(cloneProbeB->m_Shared.GetInstanceID(), material.GetInstanceID());
    // Assets are shared, not copied.
    std::vector<InstanceID> assets;
    Object::FindAllDerivedObjects(CloneTestAsset::kClassID, &assets);
    // Only the one material exists, so neither the owned nor the shared reference made a copy.
    EXPECT_EQ(assets.size(), 1u);
    // The sources keep their own references.
    EXPECT_EQ(probeA.m_Target.GetInstanceID(), b.GetInstanceID());
    EXPECT_EQ(probeA.m_Owned.GetInstanceID(), material.GetInstanceID());
}

TEST_F(CloneTest, AnAssetClonesAloneWithItsNameAndWakesAsARunTimeObject)
{
    CloneTestAsset& texture = NewAsset("Texture", 1);
    CloneTestAsset& material = NewAsset("Material", 5);
    material.m_Texture = &texture;

    // The asset clones alone: its texture reference is neither followed nor copied, as the
    // unchanged ID shows.
    Object* result = InstantiateObject(&material);

    ASSERT_NE(result, nullptr);
    ASSERT_NE(result, &material);
    CloneTestAsset& clone = *static_cast<CloneTestAsset*>(result);
    EXPECT_STREQ(clone.GetName(), "Material(Clone)");
    EXPECT_EQ(clone.m_Value, 5);
    EXPECT_EQ(clone.m_Texture.GetInstanceID(), texture.GetInstanceID());
    // The clone wakes once in the create-from-code mode; the source and the texture do not wake.
    EXPECT_EQ(AwakeModesOf(clone.GetInstanceID()), std::vector<int>({kInstantiateOrCreateFromCodeAwakeFromLoad}));
    EXPECT_TRUE(AwakeModesOf(material.GetInstanceID()).empty());
    EXPECT_TRUE(AwakeModesOf(texture.GetInstanceID()).empty());
}

TEST_F(CloneTest, AGameObjectWithoutTransformClonesWithItsComponents)
{
    // Created bare, without the Transform that NewGameObject adds.
    GameObject* source = CreateObject<GameObject>();
    source->SetName("Bare");
    CloneProbe& probe = Add<CloneProbe>(*source);
    // A self-reference, which in the clone must name the cloned game object.
    probe.m_Target = source;

    GameObject* clone = CastToGameObject(InstantiateObject(source));

    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetComponentCount(), 1);
    CloneProbe* cloneProbe = clone->QueryComponent<CloneProbe>();
    ASSERT_NE(cloneProbe, nullptr);
    EXPECT_NE(cloneProbe, &probe);
    EXPECT_EQ(cloneProbe->GetGameObjectPtr(), clone);
    EXPECT_EQ(cloneProbe->m_Target.GetInstanceID(), clone->GetInstanceID());
}

TEST_F(CloneTest, CloneLeavesClonesAsleepAndAwakeWakesThemInClassOrderWithHideFlagsCleared)
{
    // The asset is made first: its (higher) instance ID sorts after the components in the table, so
    // only the class order can wake it first.
    CloneTestAsset& material = NewAsset("Material", 3);
    GameObject& source = NewGameObject("Thing");
    CloneProbe& probe = Add<CloneProbe>(source);
    AwakeCalls().clear();   // the source's own activation

    // Components first and an asset afterwards in one table, as a caller collecting several clones
    // before waking them would build it.
    CloneRemapTable remap;
    // CloneObject only copies and adds source-to-clone pairs to remap; no awake call happens
    // before AwakeClonedObjects.
    Object* goClone = CloneObject(&source, remap);
    Object* assetClone = CloneObject(&material, remap);
    ASSERT_TRUE(goClone && assetClone);
    EXPECT_TRUE(AwakeCalls().empty());
    // The table is kept sorted by source instance ID.
    EXPECT_TRUE(std::is_sorted(remap.begin(), remap.end(), [](const RemapPair& x, const RemapPair& y) { return x.first < y.first; }));
    // Four pairs: the game object, its Transform, the probe and the asset.
    ASSERT_EQ(remap.size(), 4u);
    InstanceID probeClone = FindRemappedInstanceID(remap.data(), remap.size(), probe.GetInstanceID());
    ASSERT_NE(probeClone, 0);
    ASSERT_EQ(remap.back().first, material.GetInstanceID());
    for (const RemapPair& pair : remap)
        LookupObjectByInstanceID(pair.second)->SetHideFlags(kHideFlagsHiddenInternal);

    AwakeClonedObjects(remap);

    EXPECT_EQ(AwakeModesOf(probeClone), std::vector<int>({kInstantiateOrCreateFromCodeAwakeFromLoad}));
    EXPECT_EQ(AwakeModesOf(assetClone->GetInstanceID()), std::vector<int>({kInstantiateOrCreateFromCodeAwakeFromLoad}));
    // The asset woke before the probe although its pair sorts last, so waking follows class, not
    // table order.
    EXPECT_LT(AwakeIndexOf(assetClone->GetInstanceID()), AwakeIndexOf(probeClone));
    for (const RemapPair& pair : remap)
        EXPECT_EQ(LookupObjectByInstanceID(pair.second)->GetHideFlags(), 0);
    // The game object woke too: it is in the active lists now.
    EXPECT_TRUE(static_cast<GameObject*>(goClone)->GetActiveListNode().IsInList());
}

TEST_F(CloneTest, PoseIsTheRootsWorldAndLocalPlacementWhileChildrenKeepTheirLocalValues)
{
    // Parent at x = 100, root at local x = 5 (world 105), child at local y = 2; the rotation is 90
    // degrees about y.
    GameObject& parent = NewGameObject("Parent");
    TransformOf(parent).SetPosition(Vector3f(100, 0, 0));
    GameObject& root = NewGameObject("Root", &parent);
    TransformOf(root).SetLocalPosition(Vector3f(5, 0, 0));
    GameObject& child = NewGameObject("Child", &root);
    TransformOf(child).SetLocalPosition(Vector3f(0, 2, 0));
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f::yAxis, kPI / 2);

    // The pose replaces the root's placement: the clone has no parent, so both its world and local
    // positions become (1, 2, 3).
    GameObject* clone = CastToGameObject(InstantiateObjectWithPose(&root, Vector3f(1, 2, 3), rotation));

    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Root(Clone)");
    Transform& t = TransformOf(*clone);
    EXPECT_EQ(t.GetParent(), nullptr);
    ExpectNear(t.GetPosition(), Vector3f(1, 2, 3));
    ExpectNear(t.GetLocalPosition(), Vector3f(1, 2, 3));
    GameObject* cloneChild = ChildGameObject(*clone, 0);
    ASSERT_NE(cloneChild, nullptr);
    ExpectNear(TransformOf(*cloneChild).GetLocalPosition(), Vector3f(0, 2, 0));
    // The child's world position is the pose position plus the rotated (0, 2, 0); a turn about y
    // leaves that vector as it is, giving (1, 4, 3).
    ExpectNear(TransformOf(*cloneChild).GetPosition(), Vector3f(1, 4, 3));
    // The source stays where it was.
    ExpectNear(TransformOf(root).GetPosition(), Vector3f(105, 0, 0));
}

TEST_F(CloneTest, ANullSourceGivesNullAndWakesNothing)
{
    CloneRemapTable remap;
    // A null source gives nullptr and leaves the table empty; waking an empty table and
    // instantiating null wake nothing.
    EXPECT_EQ(CloneObjectWithPose(nullptr, Vector3f::zero, Quaternionf::identity(), remap), nullptr);
    EXPECT_TRUE(remap.empty());
    AwakeClonedObjects(remap);
    EXPECT_EQ(InstantiateObject(nullptr), nullptr);
    EXPECT_TRUE(AwakeCalls().empty());
}

TEST_F(CloneTest, AHierarchyWhoseChildrenLoopClonesEachObjectOnce)
{
    GameObject& root = NewGameObject("Root");
    GameObject& child = NewGameObject("Child", &root);
    // A damaged file could list the root again below its child.
    TransformOf(child).GetChildrenInternal().push_back(CachedRef<Transform>(&TransformOf(root)));

    CloneRemapTable remap;
    Object* clone = CloneObject(&root, remap);

    ASSERT_NE(clone, nullptr);
    // Each object is cloned once despite the loop: two game objects and two Transforms.
    EXPECT_EQ(remap.size(), 4u);
    // The loop is taken out of the source right after cloning, before the checks and the teardown.
    TransformOf(child).GetChildrenInternal().pop_back();
    // The clone's looped entry points at the clone of the root.
    GameObject* cloneChild = ChildGameObject(*CastToGameObject(clone), 0);
    ASSERT_NE(cloneChild, nullptr);
    ASSERT_EQ(TransformOf(*cloneChild).GetChildrenCount(), 1);
    EXPECT_EQ(&TransformOf(*cloneChild).GetChild(0), &TransformOf(*CastToGameObject(clone)));
    // The clone's looped entry is dropped before teardown, as the source's was.
    TransformOf(*cloneChild).GetChildrenInternal().clear();
}

// The casts return the object when its class matches and nullptr otherwise, including for nullptr;
// with no fixture here, both objects are deleted by hand.
TEST(CastTest, CastsAnswerByClass)
{
    EXPECT_EQ(CastToGameObject(nullptr), nullptr);
    EXPECT_EQ(CastToComponent(nullptr), nullptr);
    GameObject* go = CreateObject<GameObject>();
    Transform* transform = CreateObject<Transform>();
    EXPECT_EQ(CastToGameObject(go), go);
    EXPECT_EQ(CastToComponent(go), nullptr);
    EXPECT_EQ(CastToComponent(transform), transform);
    EXPECT_EQ(CastToGameObject(transform), nullptr);
    DeleteObject(go);
    DeleteObject(transform);
}
