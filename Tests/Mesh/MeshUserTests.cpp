/*
 * Checks how a mesh notifies its registered users of changes, bound updates and deletion. A probe
 * class is registered with the engine and logs each mesh message it receives into one shared list.
 * The fixture initialises the engine classes, clears that list and deletes every probe it made.
 * Tests cover duplicate joining, a user leaving inside its own handler, the order of the deletion
 * notice against buffer release, renderers outliving their mesh, and meshes instantiated per
 * owner.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Tests/Mesh/RecordingVBO.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/RecordingGfxDevice.h"

// Records the mesh messages it receives; optionally leaves the mesh's user list on the first one.
class MeshUserProbe : public NamedObject
{
    // The registration lets CreateObject build the probe and lets the message handler route
    // messages to it.
    REGISTER_DERIVED_CLASS_WITH_ID(MeshUserProbe, NamedObject, 194)
public:
    MeshUserProbe(BaseAllocator* a, ObjectCreationMode m) : NamedObject(a, m) {}
    ~MeshUserProbe() override {}
    static void PostInitialize();
    void Modified(MessagePayload&) { Record("modified"); }
    void BoundsChanged(MessagePayload&) { Record("bounds"); }
    void Deleted(MessagePayload&) { Record("deleted"); }

    // A function-local static gives all probes one shared log, which the fixture clears before
    // each test.
    static std::vector<std::string>& Received()
    {
        static std::vector<std::string> received;
        return received;
    }
    // When set, the probe removes itself from this mesh's users after recording each message it
    // hears.
    Mesh* leaveOnMessage = nullptr;

private:
    void Record(const char* what)
    {
        // Entries read as name then message, for example "a modified".
        Received().push_back(GetName() + std::string(" ") + what);
        if (leaveOnMessage)
            leaveOnMessage->RemoveObjectUser(*this);
    }
};

IMPLEMENT_CLASS_FULL(MeshUserProbe, nullptr, &MeshUserProbe::PostInitialize, nullptr)

void MeshUserProbe::PostInitialize()
{
    // Routes the mesh's three notices to the probe's handlers.
    REGISTER_MESSAGE(MeshUserProbe, kOnDidModifyMesh, Modified, 0);
    REGISTER_MESSAGE(MeshUserProbe, kOnDidModifyMeshBounds, BoundsChanged, 0);
    REGISTER_MESSAGE(MeshUserProbe, kOnDidModifyMeshDelete, Deleted, 0);
}

namespace
{
class MeshUsers : public testing::Test
{
protected:
    void SetUp() override
    {
        // The classes are initialised and post-initialised so that message tables exist before any
        // mesh sends.
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        MeshUserProbe::Received().clear();
    }
    MeshUserProbe* MakeProbe(const char* name)
    {
        MeshUserProbe* probe = CreateObject<MeshUserProbe>();
        probe->SetName(name);
        probes.push_back(probe);
        return probe;
    }
    void TearDown() override
    {
        for (MeshUserProbe* probe : probes)
            DeleteObject(probe);
    }

    TestSupport::InstallRecordingGfxDevice device;
    std::vector<MeshUserProbe*> probes;
};
} // namespace

TEST_F(MeshUsers, UsersHearChangesAndMayLeaveWhileHearing)
{
    Mesh* mesh = NewMesh();
    MeshUserProbe* first = MakeProbe("a");
    MeshUserProbe* second = MakeProbe("b");
    mesh->AddObjectUser(*first);
    mesh->AddObjectUser(*second);
    mesh->AddObjectUser(*first); // joining twice is joining once
    first->leaveOnMessage = mesh;

    mesh->SetChannelsDirty(Mesh::kVerticesDirty);
    // Probe a hears the change and leaves during the broadcast, yet b is still reached. a joined
    // twice, yet it is heard only once.
    EXPECT_EQ(MeshUserProbe::Received(), (std::vector<std::string>{"a modified", "b modified"}));
    EXPECT_FALSE(mesh->HasObjectUser(*first));

    MeshUserProbe::Received().clear();
    mesh->RecalculateBounds();
    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const UInt32 indices[3] = {0, 0, 0};
    // A single vertex is placed directly so that the indices 0,0,0 are in range.
    mesh->m_Vertices.assign(1, Vector3f(0, 0, 0));
    mesh->SetTriangles(indices, 3, 0, false);
    // These calls yield three bounds notices and then one modified notice, all to b, since a has
    // left.
    EXPECT_EQ(MeshUserProbe::Received(),
              (std::vector<std::string>{"b bounds", "b bounds", "b bounds", "b modified"}));

    MeshUserProbe::Received().clear();
    DeleteObject(mesh);
    EXPECT_EQ(MeshUserProbe::Received(), (std::vector<std::string>{"b deleted"}));
}

TEST_F(MeshUsers, UsersAreToldBeforeTheBufferGoes)
{
    MeshTests::InstallVBORecordingDevice bufferDevice;
    Mesh* mesh = NewMesh();
    MeshUserProbe* user = MakeProbe("u");
    mesh->AddObjectUser(*user);
    auto* vbo = static_cast<MeshTests::RecordingVBO*>(mesh->GetVBO());
    ASSERT_NE(vbo, nullptr);
    // The buffer's deletion logs into the same list, so its order against the mesh's notice can be
    // checked.
    vbo->onDelete = [] { MeshUserProbe::Received().push_back("buffer deleted"); };
    DeleteObject(mesh);
    EXPECT_EQ(MeshUserProbe::Received(), (std::vector<std::string>{"u deleted", "buffer deleted"}));
}

namespace
{
// A renderer whose mesh goes first, the order a level's or a test's teardown may take. Where the
// mesh's farewell is not routed (message tables not built, or the route switched off) the renderer
// must still not reach back into the deleted mesh when it goes itself.
struct MeshGoesFirstCase
{
    const char* name;
    ClassID rendererClass;
    // This controls whether the renderer class receives the mesh's deletion message in this case.
    bool farewellRouted;
};

class MeshGoesFirst : public MeshUsers, public testing::WithParamInterface<MeshGoesFirstCase>
{
protected:
    // Re-enables the deletion message for the renderer class, so later tests start with it routed.
    void TearDown() override
    {
        GetMessageHandler().SetMessageEnabled(GetParam().rendererClass, kOnDidModifyMeshDelete.messageID, true);
        MeshUsers::TearDown();
    }
};

const MeshGoesFirstCase kMeshGoesFirstCases[] = {
    {"MeshRendererTold", ClassID(MeshRenderer), true},
    {"MeshRendererNotTold", ClassID(MeshRenderer), false},
    {"SkinnedMeshRendererTold", kSkinnedMeshRendererClassID, true},
    {"SkinnedMeshRendererNotTold", kSkinnedMeshRendererClassID, false},
};
} // namespace

TEST_P(MeshGoesFirst, TheRendererGoesLaterWithoutTouchingIt)
{
    const MeshGoesFirstCase& c = GetParam();
    // Switches routing of the deletion message per case before any object exists.
    GetMessageHandler().SetMessageEnabled(c.rendererClass, kOnDidModifyMeshDelete.messageID, c.farewellRouted);

    // Stored prefabs are inactive: the renderer is awake but not in any scene.
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    go->SetName("Part");
    Transform* transform = CreateObject<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    Mesh* mesh = NewMesh();
    if (c.rendererClass == ClassID(MeshRenderer))
    {
        MeshRenderer* renderer = CreateObject<MeshRenderer>();
        renderer->Reset();
        go->AddComponentInternal(renderer);
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(mesh->HasObjectUser(*renderer));
    }
    else
    {
        SkinnedMeshRenderer* renderer = CreateObject<SkinnedMeshRenderer>();
        renderer->Reset();
        go->AddComponentInternal(renderer);
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(mesh->HasObjectUser(*renderer));
    }

    // The mesh is deleted first. Destroying the game object then deletes the renderer, which must
    // not reach the deleted mesh.
    DeleteObject(mesh);
    TestSupport::DestroyGameObjectAndComponents(go);
}

// The empty prefix names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(, MeshGoesFirst, testing::ValuesIn(kMeshGoesFirstCases),
                         [](const testing::TestParamInfo<MeshGoesFirstCase>& info) { return info.param.name; });

TEST_F(MeshUsers, AnInstantiatedMeshBelongsToItsOwnerAlone)
{
    Mesh* shared = NewMesh();
    shared->SetName("Rock");
    MeshUserProbe* first = MakeProbe("a");
    MeshUserProbe* second = MakeProbe("b");

    // The copy is named with " Instance" appended and records first's instance id as its owner,
    // while the shared source keeps owner 0.
    Mesh* mine = InstantiateMesh(shared, first);
    ASSERT_NE(mine, shared);
    EXPECT_EQ(std::string(mine->GetName()), "Rock Instance");
    EXPECT_EQ(GetMeshOwner(*mine), first->GetInstanceID());
    EXPECT_EQ(GetMeshOwner(*shared), 0);
    // Asked again, the owner keeps its copy; another object gets its own.
    EXPECT_EQ(InstantiateMesh(mine, first), mine);
    Mesh* theirs = InstantiateMesh(mine, second);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(GetMeshOwner(*theirs), second->GetInstanceID());
    // Without a mesh, the owner gets an empty one named after it.
    Mesh* fresh = InstantiateMesh(nullptr, second);
    EXPECT_EQ(std::string(fresh->GetName()), "b");
    EXPECT_EQ(GetMeshOwner(*fresh), second->GetInstanceID());
}
