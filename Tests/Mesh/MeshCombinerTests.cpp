/*
 * Tests that CombineMeshes joins several meshes into one output mesh. Each MeshCombineEntry names
 * a source mesh, one of its submeshes and a transform. The two flags passed after the output
 * choose whether the pieces merge into one submesh and whether positions, normals and tangents are
 * transformed. The tests cover index offsets, strip joining, default channels, bone offsets and
 * refusals that must leave the output unchanged. Every mesh is tracked in `meshes` and deleted in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::LogCapture;

namespace
{
// Fixture that builds row-shaped pieces, reads indices back and owns the one output mesh.
class MeshCombining : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            DeleteObject(mesh);
    }
    // count vertices in a row along x starting at start.x, one submesh of the given indices.
    Mesh* Piece(size_t count, std::vector<UInt32> indices, bool strip = false, Vector3f start = Vector3f(0, 0, 0))
    {
        Mesh* mesh = NewMesh();
        meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        for (size_t i = 0; i < count; ++i)
            positions.push_back(start + Vector3f(float(i), float(i % 2), 0));
        mesh->SetVertices(positions.data(), count);
        // Submesh 0 gets the indices, as a strip when `strip` is set.
        EXPECT_TRUE(mesh->SetTriangles(indices.data(), indices.size(), 0, strip));
        return mesh;
    }
    std::vector<UInt32> Indices(const Mesh& mesh)
    {
        std::vector<UInt32> out;
        // Reads back through GetIndex, so the result does not depend on the stored index width.
        for (int i = 0; i < mesh.GetIndexCount(); ++i)
            out.push_back(mesh.GetIndex(i));
        return out;
    }
    Mesh& Output()
    {
        // Created on first use and tracked for deletion, so a test that combines twice writes into
        // the same mesh.
        if (!output)
        {
            output = NewMesh();
            meshes.push_back(output);
        }
        return *output;
    }

    TestSupport::InstallRecordingGfxDevice device;
    std::vector<Mesh*> meshes;
    Mesh* output = nullptr;
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Row 0, column 3 holds the x translation.
    m.Get(0, 3) = x;
    return m;
}
} // namespace

TEST_F(MeshCombining, ListPiecesMergedOrKeptApart)
{
    Mesh* a = Piece(4, {0, 1, 2, 1, 3, 2});
    Mesh* b = Piece(6, {0, 1, 2, 3, 4, 5});
    // The null entry sits between the two real pieces to check it is skipped.
    const std::vector<MeshCombineEntry> entries = {{a, 0, Translation(100)}, {nullptr, 0, Translation(0)},
                                                   {b, 0, Translation(-50)}};

    // Merged into one submesh, with transforms applied.
    CombineMeshes(entries, Output(), true, true);
    // b's indices are shifted by a's 4 vertices.
    EXPECT_EQ(Indices(Output()), (std::vector<UInt32>{0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(Output().GetSubMeshCount(), 1);
    const SubMesh& merged = Output().m_SubMeshes[0];
    EXPECT_EQ(merged.firstVertex, 0u);
    EXPECT_EQ(merged.vertexCount, 10u);
    EXPECT_EQ(merged.triangleCount, 4u);
    // a's vertex 3, (3, 1, 0), moved 100 along x.
    EXPECT_EQ(Output().m_Vertices[3], Vector3f(103, 1, 0));
    // x runs from -50, b's first vertex, to 103, a's last vertex.
    EXPECT_EQ(Output().m_LocalAABB.m_Center.x, (-50.0f + 103.0f) / 2);
    EXPECT_EQ(merged.localAABB.m_Center, Output().m_LocalAABB.m_Center);
    EXPECT_EQ(merged.localAABB.m_Extent, Output().m_LocalAABB.m_Extent);
    EXPECT_EQ(Output().m_CollisionTriangles, (std::vector<UInt32>{0, 1, 2, 1, 3, 2, 4, 5, 6, 7, 8, 9}))
        << "collision triangles sit in place, each piece after the one before";
    // 4 vertices from a plus 6 from b.
    EXPECT_EQ(Output().m_CollisionVertexCount, 10);

    // Kept as separate submeshes and untransformed, into the same output.
    CombineMeshes(entries, Output(), false, false);
    ASSERT_EQ(Output().GetSubMeshCount(), 2) << "a null entry gets no submesh";
    const SubMesh& second = Output().m_SubMeshes[1];
    // b's indices start after a's 6 indices of 2 bytes each.
    EXPECT_EQ(second.firstByte, 12u);
    EXPECT_EQ(second.indexCount, 6u);
    EXPECT_EQ(second.firstVertex, 4u);
    EXPECT_EQ(second.vertexCount, 6u);
    // Untransformed b spans x 0 to 5 and y 0 to 1, so the centre and the half-extent are both
    // (2.5, 0.5, 0).
    EXPECT_EQ(second.localAABB.m_Center, Vector3f(2.5f, 0.5f, 0));
    EXPECT_EQ(second.localAABB.m_Extent, Vector3f(2.5f, 0.5f, 0));
    EXPECT_EQ(Output().m_SubMeshes[0].localAABB.m_Extent, Vector3f(1.5f, 0.5f, 0)) << "the first piece spans x 0 to 3";
    EXPECT_EQ(Output().m_Vertices[3], Vector3f(3, 1, 0)) << "without transforms positions are copied";
}

TEST_F(MeshCombining, StripsJoinWithDegenerateTrianglesAndMixedPiecesBecomeLists)
{
    // Two four-vertex pieces merged, so the second piece's indices gain 4. Two strips are bridged
    // by repeating the first strip's last index and the second strip's first: 3, 3, 4, 4. After an
    // odd strip one more repeat, 2, 2, keeps the winding, and the degenerate triangles do not
    // count. A strip mixed with a list becomes a list: 0, 1, 2, 3 gives 0, 1, 2 and the flipped 2,
    // 1, 3.
    struct Case
    {
        const char* name;
        std::vector<UInt32> first;
        bool firstStrip;
        std::vector<UInt32> second;
        bool secondStrip;
        std::vector<UInt32> expected;
        bool strip;
        UInt32 triangles;
    } cases[] = {
        {"two strips of four", {0, 1, 2, 3}, true, {0, 1, 2, 3}, true, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, true, 4},
        {"odd strip first", {0, 1, 2}, true, {0, 1, 2, 3}, true, {0, 1, 2, 2, 4, 4, 4, 5, 6, 7}, true, 3},
        {"strip and list", {0, 1, 2, 3}, true, {0, 1, 2}, false, {0, 1, 2, 2, 1, 3, 4, 5, 6}, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* a = Piece(4, c.first, c.firstStrip);
        Mesh* b = Piece(4, c.second, c.secondStrip);
        // Merged, without transforms.
        CombineMeshes({{a, 0, Matrix4x4f::identity}, {b, 0, Matrix4x4f::identity}}, Output(), true, false);
        EXPECT_EQ(Indices(Output()), c.expected);
        EXPECT_EQ(Output().m_SubMeshes[0].isTriStrip != 0, c.strip);
        EXPECT_EQ(Output().m_SubMeshes[0].triangleCount, c.triangles);
    }
}

TEST_F(MeshCombining, MissingChannelsGetDefaultsAndDirectionsLoseScale)
{
    Mesh* plain = Piece(3, {0, 1, 2});
    Mesh* lit = Piece(3, {0, 1, 2});
    const Vector3f normals[3] = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    const Vector4f tangents[3] = {{0, 0, 1, -1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    lit->SetNormals(normals, 3);
    lit->SetTangents(tangents, 3);
    const ColorRGBAf red[3] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    // Only `plain` gets colours and only `lit` gets normals and tangents, so each lacks a channel
    // the other has.
    plain->SetColors(red, 3);

    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 0));  // the z axis is flattened to nothing
    // Separate submeshes, with transforms applied.
    CombineMeshes({{plain, 0, scaled}, {lit, 0, scaled}}, Output(), false, true);
    const Mesh& out = Output();
    ASSERT_EQ(out.m_Normals.size(), 6u);
    // `plain` has no normals or tangents, so its vertices get the defaults (0, 1, 0) and (1, 0, 0,
    // 1).
    EXPECT_EQ(out.m_Normals[0], Vector3f(0, 1, 0));
    EXPECT_EQ(out.m_Tangents[0], Vector4f(1, 0, 0, 1));
    // `lit` has no colours, so its vertices get opaque white.
    EXPECT_EQ(out.m_Colors[3], ColorRGBA8(255, 255, 255, 255));
    EXPECT_EQ(out.m_Colors[0], ColorRGBA8(255, 0, 0, 255));
    // lit's vertex 1, (1, 1, 0), scaled by 2 in x and y.
    EXPECT_EQ(out.m_Vertices[4], Vector3f(2, 2, 0));
    // (1, 0, 0) becomes (2, 0, 0) under the scale and is normalised back to (1, 0, 0).
    EXPECT_EQ(out.m_Normals[3], Vector3f(1, 0, 0)) << "unit length: the scale is taken out";
    EXPECT_EQ(out.m_Normals[4], Vector3f(0, 0, 0)) << "a flattened axis stays flat, not NaN";
    // The tangent's w, its handedness, is copied rather than transformed.
    EXPECT_EQ(out.m_Tangents[3].w, -1.0f);
    EXPECT_TRUE(out.m_UV.empty()) << "no source has UVs";
}

TEST_F(MeshCombining, SkinnedPiecesOffsetTheirBones)
{
    // Degenerate triangles are enough; only the vertex and skin counts matter here.
    Mesh* a = Piece(2, {0, 1, 1});
    Mesh* b = Piece(2, {0, 0, 1});
    Mesh* unskinned = Piece(1, {0, 0, 0});
    std::vector<Matrix4x4f> poses(3, Matrix4x4f::identity);
    // Vertex 0 has weight 1 on bone 0; vertex 1 has bones 2 and 1, with their weights left at the
    // default.
    BoneInfluence skin[2];
    skin[0].weight[0] = 1;
    skin[1].boneIndex[0] = 2;
    skin[1].boneIndex[1] = 1;
    for (Mesh* mesh : {a, b})
    {
        mesh->SetBindposes(poses.data(), poses.size());
        mesh->SetBoneWeights(skin, 2);
    }
    // The unskinned piece sits between the skinned ones, so b's offset has to skip it.
    CombineMeshes({{a, 0, Matrix4x4f::identity}, {unskinned, 0, Matrix4x4f::identity}, {b, 0, Matrix4x4f::identity}},
                  Output(), true, false);
    // 2 + 1 + 2 vertices.
    ASSERT_EQ(Output().m_Skin.size(), 5u);
    // Three poses each from a and b, none from the unskinned piece.
    EXPECT_EQ(Output().m_BindPose.size(), 6u);
    EXPECT_EQ(Output().m_Skin[1].boneIndex[0], 2);
    EXPECT_EQ(Output().m_Skin[2].weight[0], 0.0f) << "a piece without skin gets zero records";
    // b comes after a's 3 poses, so its bones 0, 2 and 1 become 3, 5 and 4.
    EXPECT_EQ(Output().m_Skin[3].boneIndex[0], 3);
    EXPECT_EQ(Output().m_Skin[4].boneIndex[0], 5);
    EXPECT_EQ(Output().m_Skin[4].boneIndex[1], 4);
}

TEST_F(MeshCombining, RefusalsLeaveTheOutputAlone)
{
    Mesh* strip = Piece(4, {0, 1, 2, 3}, true);
    Mesh* list = Piece(3, {0, 1, 2});
    // Three vertices mark the output; every refusal below must leave the count at 3.
    Output().SetVertices(list->m_Vertices.data(), 3);
    // Two copies of this 40000-vertex mesh exceed what 16-bit indices can address.
    std::vector<Vector3f> many(40000);
    Mesh* big = NewMesh();
    meshes.push_back(big);
    big->SetVertices(many.data(), many.size());
    // A default entry supplies the transform for every case.
    const MeshCombineEntry identity;

    struct Case
    {
        const char* name;
        std::vector<MeshCombineEntry> entries;
        std::string message;
    } cases[] = {
        {"output as source", {{list, 0, identity.transform}, {&Output(), 0, identity.transform}},
         "Output mesh can't be the same as one of the input meshes!"},
        {"bad index among strips", {{strip, 0, identity.transform}, {strip, 1, identity.transform}},
         "Submesh index out of range: 1!"},
        {"bad index after a list", {{list, 0, identity.transform}, {strip, -1, identity.transform}},
         "Submesh index out of range!"},
        {"beyond 16-bit indices", {{big, 0, identity.transform}, {big, 0, identity.transform}},
         "Combining meshes would give 80000 vertices, more than 16-bit indices can address (65536); the meshes "
         "are not combined."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Each case logs one error; `log` is scoped so it sees only this call.
        CombineMeshes(c.entries, Output(), true, true);
        // Exactly one error, with this exact text.
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Output().GetVertexCount(), 3);
    }
}
