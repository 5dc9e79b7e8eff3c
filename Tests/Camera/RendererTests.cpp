/*
 * Tests MeshRenderer and MeshFilter behaviour through the RenderTest fixture, with a one-pass
 * shader whose material is made in SetUp. The tests cover lightmap index limits, subset indices
 * growing with the material list, materials beyond the submeshes, meshes without submeshes, scaled
 * mesh copies, and the filter's per-object mesh copy. Tests that check draws create a camera and
 * read the device's recorded first bytes.
 */
#include "Tests/Camera/RenderTestFixture.h"
#include "Tests/Support/LogCapture.h"

class RendererTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        material = NewMaterial(NewShader("Shader \"S\" { SubShader { Pass { Color (0.5,0,0,1) } } }"));
    }
    Quarn::Material* material = nullptr;
};

TEST_F(RendererTest, LightmapIndicesOutsideTheByteRangeAreRefused)
{
    MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, NewQuadMesh(), {material});
    struct Case
    {
        int set;
        int stored;
        int readBack;
        bool lightmapped;
        int errors;
    };
    // Per case: -1 is stored as 255 and read back as -1. Indices 0 to 253 are lightmapped, while
    // 254 is stored but not lightmapped. 256 and -2 are refused with one error each and leave 255.
    const Case cases[] = {
        {-1, 255, -1, false, 0}, {0, 0, 0, true, 0},       {253, 253, 253, true, 0},
        {254, 254, 254, false, 0}, {256, 255, -1, false, 1}, {-2, 255, -1, false, 1},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case so that each error count starts at zero.
        TestSupport::LogCapture log;
        renderer.SetLightmapIndexInt(c.set);
        EXPECT_EQ(renderer.GetLightmapIndex(), c.stored) << c.set;
        EXPECT_EQ(renderer.GetLightmapIndexInt(), c.readBack) << c.set;
        EXPECT_EQ(renderer.IsLightmapped(), c.lightmapped) << c.set;
        EXPECT_EQ(log.Count("Lightmap index must be less than 256"), c.errors) << c.set;
    }
}

TEST_F(RendererTest, SubsetIndicesGrowWithTheMaterialList)
{
    MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, NewQuadMesh(), {material});
    // Without explicit subsets, slot 4 maps to submesh 4.
    EXPECT_EQ(renderer.GetSubsetIndex(4), 4);
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndices({7, 9});
    renderer.SetMaterialCount(3);
    // The slot added by growing the list to three gets its own slot number, 2.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{7, 9, 2}));
}

TEST_F(RendererTest, MaterialsBeyondTheSubmeshesDrawTheLastSubmesh)
{
    NewCamera("Cam");
    Mesh* mesh = NewQuadMesh(2);
    NewMeshObject("R", Vector3f::zero, mesh, {material, material, material});
    RenderFrame();
    std::multiset<int> firstBytes;
    for (const RecordedDraw& draw : device->draws)
        firstBytes.insert(draw.firstByte);
    const int second = int(mesh->m_SubMeshes[1].firstByte);
    // Three materials over two submeshes: the first draws submesh 0 at byte 0, and the other two
    // both draw submesh 1.
    EXPECT_EQ(firstBytes, (std::multiset<int>{0, second, second}));
}

TEST_F(RendererTest, AMeshWithoutSubmeshesDrawsNothingAndHasEmptyBounds)
{
    NewCamera("Cam");
    Mesh* mesh = NewQuadMesh();
    mesh->m_SubMeshes.clear();
    MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, mesh, {material});
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    EXPECT_EQ(bounds, AABB(Vector3f::zero, Vector3f::zero));
    RenderFrame();
    EXPECT_TRUE(device->draws.empty());
}

TEST_F(RendererTest, NonUniformScaleDrawsAScaledCopyUntilTheScaleIsUniform)
{
    MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, NewQuadMesh(), {material});
    Transform& transform = *renderer.GetGameObject().QueryComponent<Transform>();
    transform.SetLocalScale(Vector3f(1, 2, 1));
    Mesh* scaled = renderer.GetMeshUsedForRendering();
    ASSERT_NE(scaled, renderer.GetCachedMesh());
    // Scale (1, 2, 1) doubles y: vertex 2 is at y = 0.5, so the copy holds 1.
    EXPECT_FLOAT_EQ(scaled->m_Vertices[2].y, 1.0f);
    transform.SetPosition(Vector3f(3, 0, 0));
    // Moving the object keeps the same scaled copy.
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), scaled);
    transform.SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(renderer.GetMeshUsedForRendering(), renderer.GetCachedMesh());
    EXPECT_FALSE(renderer.HasScaledCopy());
}

TEST_F(RendererTest, TheFilterHandsItsMeshToTheRendererAndMakesItsOwnCopyOnce)
{
    Mesh* shared = NewQuadMesh();
    shared->SetName("Board");
    MeshRenderer& renderer = NewMeshObject("Part", Vector3f::zero, shared, {material});
    MeshFilter& filter = *renderer.GetGameObject().QueryComponent<MeshFilter>();
    EXPECT_EQ(renderer.GetCachedMesh(), shared);

    // The first GetMesh makes the per-object copy named "Board Instance", and the renderer's
    // cached mesh switches to it.
    Mesh* own = filter.GetMesh();
    EXPECT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "Board Instance");
    EXPECT_EQ(own->m_Vertices, shared->m_Vertices);
    EXPECT_EQ(renderer.GetCachedMesh(), own);
    EXPECT_EQ(filter.GetMesh(), own);
    own->m_Vertices[0].x = 42;
    EXPECT_NE(shared->m_Vertices[0].x, 42);

    filter.SetMesh(nullptr);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    // With no mesh set, GetMesh makes an empty mesh named after the game object.
    Mesh* fresh = filter.GetMesh();
    EXPECT_STREQ(fresh->GetName(), "Part");
    EXPECT_EQ(fresh->GetVertexCount(), 0);
}
