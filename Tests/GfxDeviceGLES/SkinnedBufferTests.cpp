/*
 * Skins one vertex with one bone through SkinnedRendererSkinning and checks what lands in the
 * device buffer. DeviceSkinnedRenderer supplies a fixed root and reports skinning as enabled and
 * active. The mesh and bone are built from test game objects, and UpdateAllSkinnedMeshes runs one
 * frame of skinning per call. Uploads are measured with the fixture's bufferData counter, and the
 * result is read back through a read lock. TearDown deletes all objects and managers before the
 * base fixture shuts down.
 */
#include <cstring>

#include "Runtime/Filters/Deformation/SkinnedMeshFilter.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"

using namespace gles1_test;

namespace
{
class DeviceSkinnedRenderer : public SkinnedRendererSkinning
{
public:
    Transform* GetRootTransform() const override { return root; }
    bool IsSkinningEnabled() const override { return true; }
    bool IsSkinningActive() const override { return true; }
    Transform* root = nullptr;
};

class SkinnedBufferTest : public GLES1Test
{
protected:
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        GLES1Test::TearDown();
    }
};
}  // namespace

// The device's buffer takes the skinned vertices through a write lock and uploads them when the
// job is finished: one upload per frame, holding the bent vertex.
TEST_F(SkinnedBufferTest, SkinnedVerticesReachTheDeviceBufferOncePerFrame)
{
    Transform* root = TestSupport::NewGameObjectWithTransform("Root").QueryComponent<Transform>();
    Transform* bone = TestSupport::NewGameObjectWithTransform("Bone").QueryComponent<Transform>();
    bone->SetPosition(Vector3f(1, 0, 0));
    bone->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)));

    Mesh* mesh = NewMesh();
    const Vector3f vertices[1] = {Vector3f(2, 0, 0)};
    const Vector3f normals[1] = {Vector3f(0, 1, 0)};
    const Vector2f uvs[1] = {Vector2f(0.25f, 0.5f)};
    BoneInfluence skin[1];
    skin[0].weight[0] = 1;
    Matrix4x4f bindPose;
    bindPose.SetTranslate(Vector3f(-1, 0, 0));
    mesh->SetVertices(vertices, 1);
    mesh->SetNormals(normals, 1);
    mesh->SetUV(uvs, 1);
    mesh->SetBoneWeights(skin, 1);
    mesh->SetBindposes(&bindPose, 1);

    VBO* buffer = Device().CreateVBO();
    {
        // Scoped so that the renderer is destroyed before the buffer it writes to is deleted.
        DeviceSkinnedRenderer renderer;
        renderer.root = root;
        renderer.SetMesh(mesh);
        renderer.SetBones({bone});
        renderer.SetDeviceBuffer(buffer);
        renderer.m_BonesPerVertex = 1;
        renderer.m_ChannelMask = kVertexChannelMaskVertex | kVertexChannelMaskNormal | kVertexChannelMaskUV0;
        renderer.m_SkinRequested = true;
        // Joins the renderer to the list that UpdateAllSkinnedMeshes walks.
        renderer.UpdateListMembership(true);

        const int uploadsBefore = Counts().bufferData;
        UpdateAllSkinnedMeshes();
        EXPECT_EQ(Counts().bufferData - uploadsBefore, 2) << "filled once, then the skinned copy";
        UpdateAllSkinnedMeshes();
        EXPECT_EQ(Counts().bufferData - uploadsBefore, 3);
        // The write lock taken for the upload has been released by the end of the frame.
        EXPECT_FALSE(buffer->IsLocked());

        VBOSourceData locked;
        // The read lock returns 32, the vertex size for this mask: three position floats, three
        // normal floats and two UV floats.
        ASSERT_EQ(buffer->LockForRead(locked), 32);
        float vertex[8];
        std::memcpy(vertex, locked.channels[kVertexChannelVertex], sizeof vertex);
        buffer->Unlock();
        // Traced: vertex (2,0,0) through the bind pose's -1 translation gives (1,0,0). The bone's
        // 90° turn about z gives (0,1,0), and its position (1,0,0) then gives (1,1,0). The normal
        // (0,1,0) turns to (-1,0,0). The UVs pass through unchanged.
        const float expected[8] = {1, 1, 0, -1, 0, 0, 0.25f, 0.5f};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(vertex[i], expected[i], 1e-5f) << "element " << i;
    }
    Device().DeleteVBO(buffer);
}
