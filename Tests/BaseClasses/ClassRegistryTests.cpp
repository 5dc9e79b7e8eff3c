/*
 * Tests a registry that keeps, for each class ID, a record of name, base ID, size, factory and
 * abstract flag, and from those records answers whether one ID derives from another. A table of
 * rows is fed in through a callbacks entry so that InitializeObjectClasses performs the
 * registration, and registrations in shuffled orders must give the same bases, names and
 * derivation answers as the table's own order. Other tests cover name and base lookups, IDs
 * outside the matrix, duplicate registrations, a matrix width that is too narrow or left unset,
 * and the order of life-cycle callbacks. The last group checks the engine's own registry after
 * start-up and objects created through it.
 */
#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "TestSupport.h"

namespace
{
// One class of the table: its ID, its name, the ID of its base (-1 for none) and whether it is
// abstract.
struct Row { ClassID id; const char* name; ClassID base; bool isAbstract; };

// The registered classes of the engine with their bases.
const Row kRows[] = {
    {0, "Object", -1, true}, {1, "GameObject", 18, false}, {2, "Component", 18, false}, {3, "LevelGameManager", 9, true},
    {4, "Transform", 2, false}, {5, "TimeManager", 6, false}, {6, "GlobalGameManager", 9, true}, {8, "Behaviour", 2, true},
    {9, "GameManager", 0, true}, {11, "AudioManager", 6, false}, {13, "InputManager", 6, false}, {18, "EditorExtension", 0, false},
    {20, "Camera", 8, false}, {21, "Material", 130, false}, {23, "MeshRenderer", 25, false}, {25, "Renderer", 2, true},
    {27, "Texture", 130, true}, {28, "Texture2D", 27, false}, {29, "Scene", 3, false}, {30, "RenderManager", 6, false},
    {33, "MeshFilter", 2, false}, {43, "Mesh", 130, false}, {45, "Skybox", 8, false}, {47, "QualitySettings", 6, false},
    {48, "Shader", 49, false}, {49, "TextAsset", 130, false}, {52, "NotificationManager", 6, false}, {54, "Rigidbody", 2, false},
    {55, "PhysicsManager", 6, false}, {56, "Collider", 2, true}, {57, "Joint", 2, true}, {59, "HingeJoint", 57, false},
    {64, "MeshCollider", 56, false}, {65, "BoxCollider", 56, false}, {71, "AnimationManager", 6, false}, {74, "AnimationClip", 130, false},
    {75, "ConstantForce", 8, false}, {78, "TagManager", 6, false}, {81, "AudioListener", 180, false}, {82, "AudioSource", 180, false},
    {83, "AudioClip", 130, false}, {84, "RenderTexture", 27, false}, {88, "ParticleEmitter", 2, true}, {89, "Cubemap", 28, false},
    {92, "GUILayer", 8, false}, {94, "ScriptMapper", 6, false}, {98, "DelayedCallManager", 6, false}, {104, "RenderSettings", 3, false},
    {108, "Light", 8, false}, {111, "Animation", 8, false}, {114, "MonoBehaviour", 8, false}, {115, "MonoScript", 49, false},
    {116, "MonoManager", 6, false}, {120, "LineRenderer", 25, false}, {124, "FlareLayer", 8, false}, {127, "HaloManager", 3, false},
    {128, "Font", 130, false}, {129, "PlayerSettings", 6, false}, {130, "NamedObject", 18, true}, {131, "GUITexture", 133, false},
    {132, "GUIText", 133, false}, {133, "GUIElement", 8, true}, {134, "PhysicMaterial", 130, false}, {135, "SphereCollider", 56, false},
    {136, "CapsuleCollider", 56, false}, {141, "BuildSettings", 6, false}, {142, "AssetBundle", 130, false},
    {143, "CharacterController", 56, false}, {147, "ResourceManager", 6, false}, {148, "NetworkView", 8, false},
    {149, "NetworkManager", 6, false}, {150, "PreloadData", 130, false}, {153, "ConfigurableJoint", 57, false},
    {155, "MasterServerInterface", 6, false}, {157, "LightmapSettings", 3, false}, {180, "AudioBehaviour", 8, true},
};

// Linear search of kRows; null for an ID no row carries, in which case RegisterRow registers the
// row without registering its base first.
const Row* FindRow(ClassID id)
{
    for (const Row& r : kRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Registers a row the way the register callbacks do: the base first when it is missing.
void RegisterRow(ClassRegistry& registry, const Row& row)
{
    // Recursion registers a chain of missing bases root first, e.g. Cubemap 89 needs Texture2D 28,
    // then Texture 27, NamedObject 130, EditorExtension 18 and Object 0, whose base -1 ends it. A
    // row that was already registered as someone's base is registered again when the order reaches
    // it, and the duplicate test below shows the first record is kept.
    if (row.base >= 0 && !registry.FindClassRecord(row.base))
        if (const Row* base = FindRow(row.base))
            RegisterRow(registry, *base);
    // Every row is registered with size 16 and no factory; the tests compare only IDs, names,
    // bases and derivation.
    registry.RegisterObjectClass(row.id, row.base, row.name, 16, nullptr, row.isAbstract);
}

// A registry holding every row, registered in the given order, initialised with width 200.
std::unique_ptr<ClassRegistry> BuildRegistry(std::vector<Row> order)
{
    auto registry = std::make_unique<ClassRegistry>();
    // 200 exceeds the largest ID in the table, 180, so every row fits in the matrix and the 200 by
    // 200 comparison below covers it all.
    registry->SetDerivedClassMatrixWidth(200);
    // InitializeObjectClasses needs a callbacks table to do anything: one entry that registers the rows.
    static std::vector<Row>* pending;
    // The callback lambda captures nothing, so it reaches the order and the registry through these
    // statics.
    static ClassRegistry* target;
    // Points at this call's local vector, which stays alive only while InitializeObjectClasses
    // below runs the callback.
    pending = &order;
    target = registry.get();
    registry->RegisterClassCallbacks(0, []() {
        for (const Row& r : *pending)
            RegisterRow(*target, r);
    }, nullptr, nullptr);
    // Runs the single callbacks entry, which registers every row in `order`; the records and
    // derivation answers read afterwards depend on it.
    registry->InitializeObjectClasses();
    return registry;
}

// Table order, ascending by ID; the reference every other order is compared against.
std::unique_ptr<ClassRegistry> ForwardRegistry()
{
    return BuildRegistry(std::vector<Row>(std::begin(kRows), std::end(kRows)));
}
}

TEST(ClassRegistry, AnyRegistrationOrderGivesTheSameRecordsAndMatrix)
{
    auto reference = ForwardRegistry();
    std::vector<Row> shuffled(std::begin(kRows), std::end(kRows));
    // A fixed seed makes the four shuffled orders the same on every run.
    std::mt19937 random(1234);
    for (int round = 0; round < 4; ++round)
    {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        if (round == 0)
            std::reverse(shuffled.begin(), shuffled.end());
        auto other = BuildRegistry(shuffled);
        for (const Row& r : kRows)
        {
            EXPECT_EQ(other->GetBaseClassID(r.id), reference->GetBaseClassID(r.id)) << r.name;
            EXPECT_EQ(other->GetClassName(r.id), r.name);
        }
        // Compares every ID pair, registered or not; ASSERT stops at the first mismatch instead of
        // reporting up to 40000.
        for (ClassID a = 0; a < 200; ++a)
            for (ClassID b = 0; b < 200; ++b)
                ASSERT_EQ(other->IsDerivedFromClassID(a, b), reference->IsDerivedFromClassID(a, b)) << a << " " << b;
    }
}

// Derivation follows the whole base chain and includes the class itself: Cubemap 89 reaches
// Texture 27, NamedObject 130, EditorExtension 18 and Object 0 but never Component 2, and
// TimeManager 5 reaches GameManager 9 but not EditorExtension, because GameManager's base is
// Object.
TEST(ClassRegistry, DerivationQueries)
{
    auto registry = ForwardRegistry();
    struct Case { ClassID derived; ClassID base; bool expected; };
    const Case cases[] = {
        {89, 27, true}, {89, 130, true}, {89, 18, true}, {89, 0, true}, {89, 89, true}, {89, 2, false},
        {64, 56, true}, {56, 64, false}, {81, 180, true}, {81, 8, true}, {5, 9, true}, {5, 18, false},
        // A class ID no class registers is never a base, and is never derived.
        {7, 0, false}, {1, 7, false},
        // IDs outside the matrix answer false instead of reading past it.
        {-1, 0, false}, {200, 0, false}, {1, 200, false}, {100000, 2, false}, {1, -3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry->IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
    // Unregistered ID 7 and ID 200, one past the matrix, both read as absent.
    EXPECT_FALSE(registry->ClassExists(7));
    EXPECT_FALSE(registry->ClassExists(200));
    EXPECT_TRUE(registry->ClassExists(180));
}

// Collider 56 is abstract, so the first pass (third argument true) lists only its concrete
// descendants, while the second includes 56 itself; both come out in ascending ID order.
TEST(ClassRegistry, CollectDerivedClassIDsInAscendingOrder)
{
    auto registry = ForwardRegistry();
    std::vector<ClassID> concrete;
    registry->CollectDerivedClassIDs(56, concrete, true);
    EXPECT_EQ(concrete, (std::vector<ClassID> {64, 65, 135, 136, 143}));
    std::vector<ClassID> all;
    registry->CollectDerivedClassIDs(56, all, false);
    EXPECT_EQ(all, (std::vector<ClassID> {56, 64, 65, 135, 136, 143}));
}

// Name lookup is exact and case-sensitive, and a null name gives -1. An unknown ID gives an empty
// name and base 0, and Object's base reads as 0 although its row gives -1.
TEST(ClassRegistry, NameAndBaseLookups)
{
    auto registry = ForwardRegistry();
    EXPECT_EQ(registry->ClassIDFromName("GameObject"), 1);
    EXPECT_EQ(registry->ClassIDFromName("gameobject"), -1);
    EXPECT_EQ(registry->ClassIDFromName("GameObjec"), -1);
    EXPECT_EQ(registry->ClassIDFromName(nullptr), -1);
    EXPECT_EQ(registry->GetClassName(7), "");
    EXPECT_EQ(registry->GetBaseClassID(0), 0);
    EXPECT_EQ(registry->GetBaseClassID(7), 0);
    EXPECT_EQ(registry->GetBaseClassID(29), 3);
}

// A second callbacks entry for ID 42 logs an error and replaces the first, so `which` ends as 2; a
// second class record for 42 is ignored, so "Second" cannot be found by name.
TEST(ClassRegistry, DuplicateRegistrationsKeepTheirDocumentedWinner)
{
    ClassRegistry registry;
    TestSupport::ClearLog();
    static int which = 0;
    registry.RegisterClassCallbacks(42, []() { which = 1; }, nullptr, nullptr);
    EXPECT_FALSE(TestSupport::LogContains("already registered"));
    registry.RegisterClassCallbacks(42, []() { which = 2; }, nullptr, nullptr);
    EXPECT_TRUE(TestSupport::LogContains("ClassID: 42 is already registered. ClassID's have to be unique"));

    // The later callbacks win; the first record wins.
    registry.InitializeObjectClasses();
    EXPECT_EQ(which, 2);
    registry.RegisterObjectClass(42, -1, "First", 8, nullptr, false);
    registry.RegisterObjectClass(42, -1, "Second", 8, nullptr, false);
    EXPECT_EQ(registry.GetClassName(42), "First");
    EXPECT_EQ(registry.ClassIDFromName("Second"), -1);
}

// Width 10 cannot hold ID 50: initialisation logs the check's text, and ID 50 answers false even
// for its own base, while ID 0 inside the width still works.
TEST(ClassRegistry, TooNarrowMatrixIsReportedAndBitsStayInRange)
{
    ClassRegistry registry;
    registry.SetDerivedClassMatrixWidth(10);
    // An entry with no functions only gives InitializeObjectClasses a callbacks table to run.
    registry.RegisterClassCallbacks(0, nullptr, nullptr, nullptr);
    registry.RegisterObjectClass(0, -1, "Object", 8, nullptr, true);
    registry.RegisterObjectClass(50, 0, "Wide", 8, nullptr, false);
    TestSupport::ClearLog();
    registry.InitializeObjectClasses();
    EXPECT_TRUE(TestSupport::LogContains("ms_MaxClassID < (--gRTTI.end ())->first + 1"));
    EXPECT_FALSE(registry.IsDerivedFromClassID(50, 0));
    EXPECT_TRUE(registry.IsDerivedFromClassID(0, 0));
}

// With no width set, the width becomes largest ID plus one: 37 + 1 = 38.
TEST(ClassRegistry, WithoutWidthTheMatrixFitsTheLargestClass)
{
    ClassRegistry registry;
    registry.RegisterClassCallbacks(0, nullptr, nullptr, nullptr);
    registry.RegisterObjectClass(0, -1, "Object", 8, nullptr, true);
    registry.RegisterObjectClass(37, 0, "Last", 8, nullptr, false);
    registry.InitializeObjectClasses();
    EXPECT_EQ(registry.GetDerivedClassMatrixWidth(), 38);
    EXPECT_TRUE(registry.IsDerivedFromClassID(37, 0));
}

// Each phase runs over all entries in ascending ID order before the next phase starts, so 3
// precedes 30 in every phase, and the clean-up call also drops the callbacks table.
TEST(ClassRegistry, LifeCycleCallbacksRunInClassIDOrder)
{
    ClassRegistry registry;
    static std::vector<int>* order;
    std::vector<int> calls;
    order = &calls;
    registry.RegisterClassCallbacks(30, []() { order->push_back(30); }, []() { order->push_back(130); }, []() { order->push_back(230); });
    registry.RegisterClassCallbacks(3, []() { order->push_back(3); }, []() { order->push_back(103); }, []() { order->push_back(203); });
    registry.InitializeObjectClasses();
    registry.PostInitializeObjectClasses();
    registry.CleanupObjectClasses();
    EXPECT_EQ(calls, (std::vector<int> {3, 30, 103, 130, 203, 230}));
    EXPECT_FALSE(registry.HasCallbacksTable());
}

// The engine's own registry after start-up: the classes linked into this binary.
TEST(EngineClasses, StartUpRegistersLinkedClassesWithBasesAndSizes)
{
    // Start-up sets the width to 200, the same width the table-driven registries use.
    EXPECT_TRUE(AreEngineClassesInitialized());
    EXPECT_EQ(GetClassRegistry().GetDerivedClassMatrixWidth(), 200);
    EXPECT_EQ(ClassIDFromName("GameObject"), CLASS_GameObject);
    EXPECT_EQ(GetBaseClassID(CLASS_Component), CLASS_EditorExtension);
    EXPECT_EQ(GetBaseClassID(CLASS_NotificationManager), CLASS_GlobalGameManager);
    EXPECT_EQ(GetBaseClassID(CLASS_GlobalGameManager), CLASS_GameManager);
    EXPECT_EQ(GetBaseClassID(CLASS_GameManager), CLASS_Object);
    // The recorded size is the real size of the engine's GameObject type.
    EXPECT_EQ(FindClassRecord(CLASS_GameObject)->size, sizeof(Quarn::GameObject));
    EXPECT_TRUE(FindClassRecord(CLASS_GlobalGameManager)->isAbstract);
    // Object is abstract and has no factory.
    EXPECT_EQ(FindClassRecord(CLASS_Object)->factory, nullptr);
    EXPECT_TRUE(IsDerivedFromClassID(kTestInheritsID, CLASS_Component));
    // Start-up logged nothing about duplicate IDs.
    EXPECT_FALSE(TestSupport::StartupLogContains("already registered"));
}

// Objects made by ID report that ID and name and use the default allocator; GameObject derives
// from EditorExtension but not from Component.
TEST(EngineClasses, CreatedObjectsAnswerTheirClassAndKeepTheirAllocator)
{
    Object* go = CreateObjectByClassID(CLASS_GameObject);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetClassID(), CLASS_GameObject);
    EXPECT_STREQ(go->GetClassName(), "GameObject");
    EXPECT_EQ(go->GetAllocator(), &GetQuarnDefaultAllocator());
    EXPECT_TRUE(IsDerivedFrom(go, CLASS_EditorExtension));
    EXPECT_FALSE(IsDerivedFrom(go, CLASS_Component));
    DeleteObject(go);

    // EditorExtension is not abstract, so it can be created by ID as well.
    Object* ext = CreateObjectByClassID(CLASS_EditorExtension);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetClassID(), 18);
    DeleteObject(ext);
}

TEST(EngineClasses, ClassInitialisationRunsOncePerStartAndAgainAfterCleanUp)
{
    const int initialized = TestLifeCycle::initializeCount;
    const int cleaned = TestLifeCycle::cleanupCount;
    EXPECT_GE(initialized, 1);
    // Initialising again without a clean-up runs no initialise callback a second time.
    InitializeObjectClasses();  // a second pass over the same callbacks initialises nothing twice
    EXPECT_EQ(TestLifeCycle::initializeCount, initialized);

    CleanupObjectClasses();
    EXPECT_EQ(TestLifeCycle::cleanupCount, cleaned + 1);
    // After clean-up the classes must be registered again before a fresh initialisation runs each
    // initialise callback once more.
    RegisterAllEngineClasses();
    InitializeObjectClasses();
    EXPECT_EQ(TestLifeCycle::initializeCount, initialized + 1);
    EXPECT_TRUE(IsDerivedFromClassID(kTestLifeCycleID, CLASS_Object));
    EXPECT_EQ(ClassIDFromName("TestLifeCycle"), kTestLifeCycleID);
}
