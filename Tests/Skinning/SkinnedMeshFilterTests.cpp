/*
 * Tests the skinned mesh filter. This covers when renderers join the per-frame skinned list and
 * how a frame skins each listed renderer into its device buffer with bounds in the root's frame.
 * It also covers the job offsets chosen per channel set, refusal of inconsistent bone data, and
 * channels a mesh lacks. MemoryVBO keeps vertices in memory so locks, unlocks and fills can be
 * counted and results read back; TestSkinnedRenderer supplies the root, flags and a bounds-change
 * counter. Tests either run whole frames through UpdateAllSkinnedMeshes, or call
 * PrepareSkinningJob, SkinMesh, FinishSkinningJob and ReleaseSkinningJob in that order for one
 * renderer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Deformation/SkinnedMeshFilter.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/SubsystemInterfaces/AnimationInterface.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/LogCapture.h"

using namespace TestSupport;

namespace
{
// The refusal tests count this exact log text, so the wording must match.
const char* const kBindPoseMessage = "Number of bind poses doesn't match number of bones in skinned mesh.";

// A device buffer kept in memory: locking hands out the interleaved vertices themselves.
class MemoryVBO : public VBO
{
public:
    // Interleaves the source channels into vertices and keeps the stride
    // CopyVertexChannelsInterleaved returns; fills counts each replacement of the data.
    void SetVertexData(const VBOSourceData& source) override
    {
        vertices.assign(GetInterleavedVertexSize(source), 0);
        m_Stride = CopyVertexChannelsInterleaved(source, vertices.data());
        vertexCount = source.vertexCount;
        ++fills;
    }
    void SetIndexData(const VBOSourceData&) override {}
    void DrawSubmesh(const VertexChannelBindings&, size_t, int, bool, int, int, int, uint32_t) override {}
    void DrawWithIndices(const VertexChannelBindings&, const void*, int, bool, int, int, int, int, uint32_t) override {}
    // Hands out the in-memory vertices as the vertex channel, so a skinning job writes straight
    // into vertices. The lock flag stays set until Unlock or FinishRead.
    bool LockForWrite(VBOSourceData& out) override
    {
        out = VBOSourceData();
        out.channels[kVertexChannelVertex] = vertices.data();
        out.vertexCount = vertexCount;
        m_IsLocked = true;
        return true;
    }
    void Unlock() override
    {
        m_IsLocked = false;
        // Counts finished writes; the frame test expects one per skinned frame.
        ++unlocks;
    }
    bool NeedsRestore() const override { return false; }
    // Reading reuses the write lock and answers the stride, or 0 if locking failed.
    int LockForRead(VBOSourceData& out) override { return LockForWrite(out) ? m_Stride : 0; }
    bool GetLayout(VBOSourceData&) const override { return true; }
    void FinishRead() override { m_IsLocked = false; }
    int GetDeviceMemorySize() const override { return int(vertices.size()); }

    // Reads three floats at a byte offset within a vertex, such as 12 for the normal in the
    // 48-byte layout.
    Vector3f VectorAt(int vertex, int offset) const
    {
        Vector3f v;
        std::memcpy(&v, vertices.data() + size_t(vertex) * m_Stride + offset, sizeof v);
        return v;
    }

    std::vector<uint8_t> vertices;
    int vertexCount = 0;
    int fills = 0;
    int unlocks = 0;
};

// What the skinned mesh renderer component will provide: its root transform and its flags.
class TestSkinnedRenderer : public SkinnedRendererSkinning
{
public:
    Transform* GetRootTransform() const override { return root; }
    bool IsSkinningEnabled() const override { return enabled; }
    bool IsSkinningActive() const override { return active; }
    int GetContextInstanceID() const override { return 77; }
    // Counted so tests can see how often new bounds were delivered.
    void OnSkinnedBoundsChanged() override { ++boundsChanges; }

    Transform* root = nullptr;
    bool enabled = true;
    bool active = true;
    int boundsChanges = 0;
    // The renderer's own device buffer, registered in AddRenderer through SetDeviceBuffer.
    MemoryVBO buffer;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Two bones under no common parent: bone 0 at the origin, bone 1 at (1, 0, 0) turned 90 degrees
// about z, resting unturned at (1, 0, 0). Vertex 0 at (2, 0, 0) follows bone 1 and bends to
// (1, 1, 0); vertex 1 at (0.5, 0, 0) follows bone 0 and stays.
class SkinnedMeshFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rootObject = &NewGameObjectWithTransform("Root");
        for (int b = 0; b < 2; ++b)
            boneObjects.push_back(&NewGameObjectWithTransform("Bone" + std::to_string(b)));
        // Bone 1 rests at (1, 0, 0), as bind pose 1 assumes, and is then turned 90 degrees, so
        // vertex 0 bends from (2, 0, 0) to (1, 1, 0).
        Bone(1)->SetPosition(Vector3f(1, 0, 0));
        Bone(1)->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)));

        mesh = NewMesh();
        const Vector3f vertices[2] = {Vector3f(2, 0, 0), Vector3f(0.5f, 0, 0)};
        const Vector3f normals[2] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
        const Vector2f uvs[2] = {Vector2f(0.25f, 0.5f), Vector2f(0.75f, 1)};
        const ColorRGBAf colors[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1)};
        const Vector4f tangents[2] = {Vector4f(0, 1, 0, -1), Vector4f(0, 1, 0, 1)};
        mesh->SetVertices(vertices, 2);
        mesh->SetNormals(normals, 2);
        mesh->SetUV(uvs, 2);
        mesh->SetColors(colors, 2);
        mesh->SetTangents(tangents, 2);
        // Vertex 0 follows bone 1 and vertex 1 bone 0, each with full weight.
        SetSkin(1, 0);
        Matrix4x4f bindPoses[2];
        // Bind pose 1 inverts bone 1's unturned rest at (1, 0, 0); bind pose 0 stays default.
        bindPoses[1].SetTranslate(Vector3f(-1, 0, 0));
        mesh->SetBindposes(bindPoses, 2);
    }

    void TearDown() override
    {
        // The renderers go first, before the scheduler and the objects and managers they hold
        // pointers into.
        renderers.clear();
        DestroyJobScheduler();
        DeleteAllObjectsAndManagers();
    }

    Transform* Bone(int b) { return boneObjects[b]->QueryComponent<Transform>(); }
    Transform* Root() { return rootObject->QueryComponent<Transform>(); }

    void SetSkin(int boneOfVertex0, int boneOfVertex1)
    {
        BoneInfluence skin[2];
        // Only the first slot of each record is set; the other slots keep BoneInfluence's
        // defaults.
        skin[0].weight[0] = skin[1].weight[0] = 1;
        skin[0].boneIndex[0] = boneOfVertex0;
        skin[1].boneIndex[0] = boneOfVertex1;
        mesh->SetBoneWeights(skin, 2);
    }

    // Each renderer uses the fixture's root, mesh and both bones with four bones per vertex.
    // channels is stored as its current channel mask.
    TestSkinnedRenderer& AddRenderer(uint32_t channels)
    {
        auto renderer = std::make_unique<TestSkinnedRenderer>();
        renderer->root = Root();
        renderer->SetMesh(mesh);
        renderer->SetBones({Bone(0), Bone(1)});
        renderer->SetDeviceBuffer(&renderer->buffer);
        renderer->m_BonesPerVertex = 4;
        renderer->m_ChannelMask = channels;
        renderers.push_back(std::move(renderer));
        return *renderers.back();
    }

    GameObject* rootObject = nullptr;
    std::vector<GameObject*> boneObjects;
    Mesh* mesh = nullptr;
    std::vector<std::unique_ptr<TestSkinnedRenderer>> renderers;
};

// 48 bytes per vertex: position at 0, normal at 12, UV at 24 and tangent at 32, as in
// kLayoutCases.
constexpr uint32_t kPositionNormalUVTangent =
    kVertexChannelMaskVertex | kVertexChannelMaskNormal | kVertexChannelMaskUV0 | kVertexChannelMaskTangent;

// The bool says whether a job scheduler with workers is created.
class SkinnedMeshFrame : public SkinnedMeshFilterTest, public ::testing::WithParamInterface<bool>
{
};
}  // namespace

// Several renderers skinned in one frame, on the caller alone and on the scheduler's workers: the
// device buffers receive the bend, the bounds arrive in the root's local frame.
TEST_P(SkinnedMeshFrame, RenderersAreSkinnedIntoTheirBuffersWithBounds)
{
    if (GetParam())
        CreateJobScheduler();
    // Root at (0, 0, 5) scaled by 2: the bounds end up halved and moved into its frame.
    Root()->SetPosition(Vector3f(0, 0, 5));
    // Scale 2 and the z offset make the root frame differ from world, so the bounds show the
    // conversion.
    Root()->SetLocalScale(Vector3f(2, 2, 2));
    for (int r = 0; r < 8; ++r)
    {
        TestSkinnedRenderer& renderer = AddRenderer(kPositionNormalUVTangent);
        // A skin request and outdated bounds give each renderer both reasons to be listed.
        renderer.m_SkinRequested = true;
        renderer.m_BoundsOutdated = true;
        renderer.UpdateListMembership(true);
    }

    // Three frames: each locks and unlocks every buffer once, while bounds are delivered only
    // after the first.
    for (int frame = 0; frame < 3; ++frame)
        UpdateAllSkinnedMeshes();

    for (auto& renderer : renderers)
    {
        const MemoryVBO& buffer = renderer->buffer;
        EXPECT_FALSE(buffer.IsLocked());
        EXPECT_EQ(buffer.unlocks, 3);
        EXPECT_EQ(buffer.fills, 1) << "the buffer is refilled only when the data changes";
        // Vertices are drawn under the root's unscaled frame: 5 below it along z.
        ExpectNear(buffer.VectorAt(0, 0), Vector3f(1, 1, -5), "bent position");
        // Normal and tangent turn with bone 1 from (0, 1, 0) to (-1, 0, 0), unaffected by the
        // root's position.
        ExpectNear(buffer.VectorAt(0, 12), Vector3f(-1, 0, 0), "bent normal");
        ExpectNear(buffer.VectorAt(0, 32), Vector3f(-1, 0, 0), "bent tangent");
        ExpectNear(buffer.VectorAt(1, 0), Vector3f(0.5f, 0, -5), "unbent position");
        float uv[2];
        // Offset 24 of vertex 0 is its UV, copied unchanged as (0.25, 0.5).
        std::memcpy(uv, buffer.vertices.data() + 24, sizeof uv);
        EXPECT_EQ(uv[0], 0.25f);
        EXPECT_EQ(uv[1], 0.5f);
        // Deformed box (0.5..1, 0..1, 0) in world, halved around the root's position.
        ExpectNear(renderer->GetSkinnedBounds().GetCenter(), Vector3f(0.375f, 0.25f, -2.5f), "bounds centre");
        // The world box (0.5..1, 0..1, 0) has centre (0.75, 0.5, 0) and extent (0.25, 0.5, 0).
        // Less the root's (0, 0, 5) and halved, these become (0.375, 0.25, -2.5) and (0.125, 0.25,
        // 0).
        ExpectNear(renderer->GetSkinnedBounds().GetExtent(), Vector3f(0.125f, 0.25f, 0), "bounds extent");
        EXPECT_EQ(renderer->boundsChanges, 1) << "bounds were asked for once";
        // Skinning stays requested, so every renderer is still listed after the frames.
        EXPECT_TRUE(renderer->IsInSkinnedList());
    }
}

// Two runs, named Workers and CallerOnly.
INSTANTIATE_TEST_SUITE_P(Scheduler, SkinnedMeshFrame, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Workers" : "CallerOnly"; });

namespace
{
struct LayoutCase
{
    const char* name;
    uint32_t channels;
    // Byte offsets and stride the job must get for the channels. Offsets of absent channels are
    // checked too, such as normalOffset 12 and tangentOffset 24 in PositionColorUV.
    int normalOffset, copyOffset, copySize, tangentOffset, stride;
    bool normals, tangents;
};

const LayoutCase kLayoutCases[] = {
    {"PositionNormalUVTangent", kPositionNormalUVTangent, 12, 24, 8, 32, 48, true, true},
    {"PositionColorUV", kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0, 12, 12, 12, 24, 24,
     false, false},
    {"PositionNormalColorUV", kVertexChannelMaskVertex | kVertexChannelMaskNormal | kVertexChannelMaskColor | kVertexChannelMaskUV0,
     12, 24, 12, 36, 36, true, false},
};

class SkinnedMeshLayout : public SkinnedMeshFilterTest, public ::testing::WithParamInterface<LayoutCase>
{
};
}  // namespace

TEST_P(SkinnedMeshLayout, JobOffsetsFollowThePresentChannels)
{
    const LayoutCase& layout = GetParam();
    TestSkinnedRenderer& renderer = AddRenderer(0);
    SkinningJob job;
    // The channels asked for become the renderer's mask, and the job writes into the locked device
    // buffer.
    ASSERT_TRUE(renderer.PrepareSkinningJob(layout.channels, job, 0));
    EXPECT_EQ(renderer.m_ChannelMask, layout.channels);
    EXPECT_TRUE(job.outputIsDeviceBuffer);
    EXPECT_TRUE(renderer.buffer.IsLocked());
    EXPECT_EQ(job.inputStride, layout.stride);
    EXPECT_EQ(job.outputStride, layout.stride);
    EXPECT_EQ(job.normalOffset, layout.normalOffset);
    EXPECT_EQ(job.copyOffset, layout.copyOffset);
    EXPECT_EQ(job.copySize, layout.copySize);
    EXPECT_EQ(job.tangentOffset, layout.tangentOffset);
    EXPECT_EQ(job.skinNormals, layout.normals);
    EXPECT_EQ(job.skinTangents, layout.tangents);
    EXPECT_EQ(job.bounds, nullptr) << "no bounds were asked for";
    EXPECT_EQ(job.renderer, &renderer);

    // Skin into the locked buffer, let the renderer finish, then release the job; only after that
    // must the buffer be unlocked.
    SkinMesh(job);
    renderer.FinishSkinningJob(job);
    ReleaseSkinningJob(job);
    EXPECT_FALSE(renderer.buffer.IsLocked());
    ExpectNear(renderer.buffer.VectorAt(0, 0), Vector3f(1, 1, 0), "bent position");
    // No bounds were computed, so none were delivered.
    EXPECT_EQ(renderer.boundsChanges, 0);
}

INSTANTIATE_TEST_SUITE_P(Channels, SkinnedMeshLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct RefusalCase
{
    const char* name;
    int bindPoses;
    int boneOfVertex0;
    bool destroyBones;
    bool logged;
};

// Three bind poses for two bones, bone index 2 where only 0 and 1 exist, and index -1 all log the
// bind pose message. Destroying every bone refuses without a message.
const RefusalCase kRefusalCases[] = {
    {"MoreBindPosesThanBones", 3, 1, false, true},
    {"BoneIndexBeyondTheBones", 2, 2, false, true},
    {"NegativeBoneIndex", 2, -1, false, true},
    {"EveryBoneDestroyed", 2, 1, true, false},
};

class SkinnedMeshRefusal : public SkinnedMeshFilterTest, public ::testing::WithParamInterface<RefusalCase>
{
};
}  // namespace

TEST_P(SkinnedMeshRefusal, NoJobAndZeroBounds)
{
    const RefusalCase& refusal = GetParam();
    std::vector<Matrix4x4f> bindPoses(refusal.bindPoses);
    mesh->SetBindposes(bindPoses.data(), bindPoses.size());
    SetSkin(refusal.boneOfVertex0, 0);
    TestSkinnedRenderer& renderer = AddRenderer(kPositionNormalUVTangent);
    // Always-updated bounds give the renderer a reason to be listed without any channel requested.
    renderer.m_AlwaysUpdateBounds = true;
    renderer.UpdateListMembership(true);
    // Bones are destroyed after the renderer joined the list, so the frame finds them gone.
    if (refusal.destroyBones)
        for (GameObject* bone : boneObjects)
            DestroyGameObjectAndComponents(bone);

    // Capturing starts just before the frame, so only its messages are counted.
    LogCapture log;
    UpdateAllSkinnedMeshes();
    EXPECT_EQ(log.Count(kBindPoseMessage), refusal.logged ? 1 : 0);
    // A refused renderer gets a zero box, yet no bounds-change notification.
    EXPECT_EQ(renderer.GetSkinnedBounds(), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_EQ(renderer.boundsChanges, 0);
    EXPECT_FALSE(renderer.buffer.IsLocked());
    EXPECT_TRUE(renderer.IsInSkinnedList()) << "tried again next frame";
}

INSTANTIATE_TEST_SUITE_P(Cases, SkinnedMeshRefusal, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinnedMeshFilterTest, OneLiveBoneIsEnoughTheOthersCountAsIdentity)
{
    SetSkin(0, 0);  // both vertices on bone 0, which goes: identity leaves them in place
    TestSkinnedRenderer& renderer = AddRenderer(kPositionNormalUVTangent);
    // Bone 1 survives, so the job is still prepared; the lost bone 0 acts as identity and both
    // vertices keep their place.
    DestroyGameObjectAndComponents(boneObjects[0]);
    SkinningJob job;
    ASSERT_TRUE(renderer.PrepareSkinningJob(0, job, 0));
    SkinMesh(job);
    renderer.FinishSkinningJob(job);
    ReleaseSkinningJob(job);
    ExpectNear(renderer.buffer.VectorAt(0, 0), Vector3f(2, 0, 0), "vertex on the lost bone");
}

// Before any channel is requested only positions (and so bounds) are skinned, into a temporary
// buffer; a renderer that wanted nothing but those bounds then leaves the list.
TEST_F(SkinnedMeshFilterTest, BoundsOnlyRequestIsServedOnceFromPositions)
{
    // No channels, only outdated bounds.
    TestSkinnedRenderer& renderer = AddRenderer(0);
    renderer.m_BoundsOutdated = true;
    renderer.UpdateListMembership(true);
    ASSERT_TRUE(renderer.IsInSkinnedList());

    UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer.buffer.fills, 0) << "the device buffer is not involved";
    // The box of (1, 1, 0) and (0.5, 0, 0), with the root at the origin and unscaled: centre
    // (0.75, 0.5, 0), extent (0.25, 0.5, 0).
    ExpectNear(renderer.GetSkinnedBounds().GetCenter(), Vector3f(0.75f, 0.5f, 0), "bounds centre");
    ExpectNear(renderer.GetSkinnedBounds().GetExtent(), Vector3f(0.25f, 0.5f, 0), "bounds extent");
    EXPECT_EQ(renderer.boundsChanges, 1);
    EXPECT_FALSE(renderer.m_BoundsOutdated);
    // With bounds current and nothing requested, the renderer leaves the list.
    EXPECT_FALSE(renderer.IsInSkinnedList());

    // A second frame must not deliver bounds again.
    UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer.boundsChanges, 1);
}

TEST_F(SkinnedMeshFilterTest, ListMembershipNeedsActiveEnabledAndAReason)
{
    TestSkinnedRenderer& renderer = AddRenderer(0);
    // The bool is the active state. Listing needs it true, the renderer enabled and a reason such
    // as m_SkinRequested.
    renderer.UpdateListMembership(true);
    EXPECT_FALSE(renderer.IsInSkinnedList()) << "nothing wanted";
    renderer.m_SkinRequested = true;
    renderer.UpdateListMembership(false);
    EXPECT_FALSE(renderer.IsInSkinnedList()) << "inactive";
    renderer.enabled = false;
    renderer.UpdateListMembership(true);
    EXPECT_FALSE(renderer.IsInSkinnedList()) << "disabled";
    renderer.enabled = true;
    renderer.UpdateListMembership(true);
    EXPECT_TRUE(renderer.IsInSkinnedList());
    renderer.m_SkinRequested = false;
    renderer.UpdateListMembership(true);
    EXPECT_FALSE(renderer.IsInSkinnedList());
}

// While the simulation runs, world-space renderers are left to whoever skins them on demand.
TEST_F(SkinnedMeshFilterTest, WorldSpaceRendererIsLeftOutOfTheFrame)
{
    TestSkinnedRenderer& renderer = AddRenderer(kPositionNormalUVTangent);
    // World-space skinning is not done by UpdateAllSkinnedMeshes even with always-updated bounds,
    // so the frame brings no unlock and no bounds.
    renderer.m_WorldSpaceSkinning = true;
    renderer.m_AlwaysUpdateBounds = true;
    renderer.UpdateListMembership(true);
    UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer.buffer.unlocks, 0);
    EXPECT_EQ(renderer.boundsChanges, 0);

    // Skinned on demand in world orientation around the root: bounds end up in the root's frame
    // turned back by its rotation only.
    Root()->SetPosition(Vector3f(0, 0, 5));
    SkinningJob job;
    ASSERT_TRUE(renderer.PrepareSkinningJob(0, job, 0));
    SkinMesh(job);
    renderer.FinishSkinningJob(job);
    ReleaseSkinningJob(job);
    // World centre (0.75, 0.5, 0) less the unrotated root's (0, 0, 5) gives (0.75, 0.5, -5).
    ExpectNear(renderer.GetSkinnedBounds().GetCenter(), Vector3f(0.75f, 0.5f, -5), "bounds centre");
}

// The player loop reaches the skinning through the animation module it installs.
TEST_F(SkinnedMeshFilterTest, AnimationModuleSkinsTheListEachFrame)
{
    TestSkinnedRenderer& renderer = AddRenderer(kPositionNormalUVTangent);
    renderer.m_SkinRequested = true;
    renderer.UpdateListMembership(true);
    // Installs the animation manager whose UpdateAllSkinnedMeshes runs the frame; it is unset
    // right after, before the checks.
    RegisterAnimationModule();
    GetAnimationManager().UpdateAllSkinnedMeshes();
    SetAnimationManager(nullptr);
    EXPECT_EQ(renderer.buffer.unlocks, 1);
    ExpectNear(renderer.buffer.VectorAt(0, 0), Vector3f(1, 1, 0), "bent position");
}

// The renderer component joins the skinned list when it enters the scene, computes its deformed
// bounds without any channel requested yet (positions only), answers them as its local bounds, and
// leaves the list at the first frame after it was disabled.
TEST_F(SkinnedMeshFilterTest, TheRendererComponentIsSkinnedWhileEnabled)
{
    SkinnedMeshRenderer* renderer = CreateObject<SkinnedMeshRenderer>();
    // Reset, ResetWithContext, the component, bones, quality 4, the mesh and AwakeAfterLoad set it
    // up as one created from code. UpdateChangedRenderers then lists it.
    renderer->Reset();
    renderer->ResetWithContext();
    rootObject->AddComponentInternal(renderer);
    renderer->SetBoneTransforms({Bone(0), Bone(1)});
    renderer->SetQuality(4);
    renderer->SetSharedMesh(mesh);
    renderer->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    UpdateChangedRenderers();
    ASSERT_TRUE(renderer->IsInSkinnedList());

    UpdateAllSkinnedMeshes();
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    ExpectNear(bounds.GetCenter(), Vector3f(0.75f, 0.5f, 0), "centre of (1, 1, 0) and (0.5, 0, 0)");
    ExpectNear(bounds.GetExtent(), Vector3f(0.25f, 0.5f, 0), "extent");

    // Disabling takes effect at the next frame, which drops the renderer from the list.
    renderer->SetEnabled(false);
    UpdateAllSkinnedMeshes();
    EXPECT_FALSE(renderer->IsInSkinnedList());
    renderer->SetEnabled(true);
    // Re-enabling rejoins through UpdateChangedRenderers, without a frame.
    UpdateChangedRenderers();
    EXPECT_TRUE(renderer->IsInSkinnedList());
}

// A skinned mesh without colours or a second UV set gets the stand-ins a plain mesh gets: opaque
// white colours and the first UV set in the second's place, none of them reported missing.
TEST_F(SkinnedMeshFilterTest, MissingColoursAndSecondUVGetThePlainMeshStandIns)
{
    // Colours removed; the mesh never had a second UV set.
    mesh->m_Colors.clear();
    const uint32_t channels =
        kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0 | kVertexChannelMaskUV1;
    TestSkinnedRenderer& renderer = AddRenderer(0);
    SkinningJob job;
    ASSERT_TRUE(renderer.PrepareSkinningJob(channels, job, 0));
    // Substituted channels count as present, so no channel is reported missing.
    EXPECT_EQ(0u, renderer.m_MissingMask);
    // 32 bytes: position 12, colour 4, UV0 8, UV1 8.
    ASSERT_EQ(32, renderer.GetSourceStride());
    // Vertex 1 is read because its UV (0.75, 1) differs from vertex 0's.
    const uint8_t* vertex1 = renderer.GetSourceCopy() + 32;
    // All four colour bytes 255: opaque white.
    EXPECT_EQ(0xFFFFFFFFu, *reinterpret_cast<const uint32_t*>(vertex1 + 12)) << "opaque white";
    const float* uv0 = reinterpret_cast<const float*>(vertex1 + 16);
    const float* uv1 = reinterpret_cast<const float*>(vertex1 + 24);
    EXPECT_EQ(0.75f, uv0[0]);
    EXPECT_EQ(1.0f, uv0[1]);
    EXPECT_EQ(uv0[0], uv1[0]);
    EXPECT_EQ(uv0[1], uv1[1]);
    // Skin, finish and release in the usual order, so no lock stays open.
    SkinMesh(job);
    renderer.FinishSkinningJob(job);
    ReleaseSkinningJob(job);
}
