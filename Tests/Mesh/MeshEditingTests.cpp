/*
 * Checks the mesh editing API through its results and its logged errors. Covered are vertex and
 * channel setters with their count checks, submesh index setting for lists and strips, relayout
 * when a submesh grows, Clear, normal recalculation, strip optimisation, strided vertex transform
 * and transformed copies. The fixture creates a mesh under a recording graphics device and offers
 * a grid builder and a triangle reader. LogCapture blocks collect the exact error texts that each
 * refused call must log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::LogCapture;

namespace
{
class MeshEditing : public testing::Test
{
protected:
    void SetUp() override { mesh = NewMesh(); }
    void TearDown() override { DeleteObject(mesh); }

    // Vertex i sits at (i % 4, i / 4, 0), in rows of four. For example, SetGrid(6) gives (0,0) to
    // (3,0), then (0,1) and (1,1). A failing ASSERT returns only from this helper, not from the
    // test.
    void SetGrid(size_t count)
    {
        std::vector<Vector3f> positions;
        for (size_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i % 4), float(i / 4), 0));
        ASSERT_TRUE(mesh->SetVertices(positions.data(), positions.size()));
    }
    // Reads a submesh back as a triangle list, whatever form it is stored in.
    std::vector<UInt32> Triangles(unsigned subMesh)
    {
        std::vector<UInt32> out;
        mesh->GetSubMeshTriangles(out, subMesh);
        return out;
    }

    TestSupport::InstallRecordingGfxDevice device;
    Mesh* mesh = nullptr;
};

// The setters must log these exact texts, compared as whole strings.
const char kTooLarge[] = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char kTooSmall[] = "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                         "by the triangles array.";
} // namespace

TEST_F(MeshEditing, SetVerticesGuardsTheSixteenBitRangeAndExistingIndices)
{
    SetGrid(4);
    const UInt32 quad[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(quad, 6, 0, false));
    const AABB bounds = mesh->m_LocalAABB;
    // Four grid vertices span x from 0 to 3 on one row, so the half-extent is (1.5, 0, 0).
    EXPECT_EQ(bounds.m_Extent, Vector3f(1.5f, 0, 0));

    // 65536 vertices are refused, while 65535 is accepted further down.
    std::vector<Vector3f> huge(65536);
    {
        LogCapture log;
        EXPECT_FALSE(mesh->SetVertices(huge.data(), huge.size()));
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{kTooLarge});
        EXPECT_EQ(mesh->GetVertexCount(), 4);
    }
    {
        LogCapture log;
        // Three vertices are refused because the quad references index 3. The refusal leaves all
        // four vertices in place.
        EXPECT_FALSE(mesh->SetVertices(huge.data(), 3));
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{kTooSmall});
        EXPECT_EQ(mesh->GetVertexCount(), 4);
    }
    // 65535 is inside the range even though the message speaks of 65000.
    EXPECT_TRUE(mesh->SetVertices(huge.data(), 65535));
    EXPECT_EQ(mesh->GetVertexCount(), 65535);
    // Replacing positions without changing their number leaves the bounds alone.
    EXPECT_EQ(mesh->m_LocalAABB.m_Extent, bounds.m_Extent);
}

TEST_F(MeshEditing, GrowingVerticesFillsOnlyChannelsThatExist)
{
    SetGrid(2);
    const Vector3f normals[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    ASSERT_TRUE(mesh->SetNormals(normals, 2));
    // Float colours become bytes: 2.0 clamps to 255, 0.5 becomes 128 and -1.0 clamps to 0.
    const ColorRGBAf colors[2] = {ColorRGBAf(0, 0, 0, 0), ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f)};
    ASSERT_TRUE(mesh->SetColors(colors, 2));
    EXPECT_EQ(mesh->m_Colors[1], ColorRGBA8(255, 128, 0, 255));
    // Growing from 2 to 5 vertices extends only the channels that exist. The new normals match the
    // last supplied normal, new colours are white, and UVs stay empty.
    SetGrid(5);
    ASSERT_EQ(mesh->m_Normals.size(), 5u);
    EXPECT_EQ(mesh->m_Normals[4], Vector3f(0, 0, 1));
    EXPECT_EQ(mesh->m_Colors[3], ColorRGBA8(255, 255, 255, 255));
    EXPECT_TRUE(mesh->m_UV.empty());
}

TEST_F(MeshEditing, ChannelSettersRefuseWrongCountsAndEmptyOnNoData)
{
    SetGrid(3);
    // Each array's count differs from the three vertices: 2 UVs, 4 tangents and 1 bone weight.
    std::vector<Vector2f> uv(2);
    std::vector<Vector4f> tangents(4);
    std::vector<BoneInfluence> skin(1);
    struct Case
    {
        const char* message;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&] { return mesh->SetUV(uv.data(), uv.size()); }},
        {"Mesh.uv1 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&] { return mesh->SetUV2(uv.data(), uv.size()); }},
        {"Mesh.tangents is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&] { return mesh->SetTangents(tangents.data(), tangents.size()); }},
        {"Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&] { return mesh->SetBoneWeights(skin.data(), skin.size()); }},
    };
    // Each wrong count is refused with exactly one logged message.
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{c.message});
    }
    const Vector3f normals[3] = {};
    ASSERT_TRUE(mesh->SetNormals(normals, 3));
    // A null array with a count of 0 clears the channel and is reported as success.
    EXPECT_TRUE(mesh->SetNormals(nullptr, 0));
    EXPECT_TRUE(mesh->m_Normals.empty());
}

TEST_F(MeshEditing, SetSubMeshIndicesRefusals)
{
    SetGrid(4);
    const UInt32 seven[7] = {0, 1, 2, 3, 0, 1, 2};
    const UInt32 outside[3] = {0, 1, 4};
    struct Case
    {
        const char* message;
        const void* indices;
        size_t count;
        unsigned subMesh;
        int flags;
    };
    // The four cases are null data, submesh 1 on a one-submesh mesh, a count of 7, and index 4 on
    // a four-vertex grid. Each must leave the index count at 0.
    const Case cases[] = {
        {"failed setting triangles. triangles is NULL", nullptr, 3, 0, 0},
        {"Failed setting triangles. Submesh index is out of bounds.", seven, 3, 1, 0},
        {"Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", seven, 7, 0, 0},
        {"Failed setting triangles. Some indices are referencing out of bounds vertices.", outside, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(mesh->SetSubMeshIndices(c.indices, c.count, c.subMesh, c.flags));
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(mesh->GetIndexCount(), 0);
    }
    // Seven strip indices without a degenerate run make five triangles.
    ASSERT_TRUE(mesh->SetSubMeshIndices(seven, 7, 0, Mesh::kTriangleStrip));
    EXPECT_EQ(mesh->m_SubMeshes[0].triangleCount, 5u);
    EXPECT_EQ(mesh->m_SubMeshes[0].isTriStrip, 2u);
}

TEST_F(MeshEditing, LongerFirstSubMeshMovesTheSecond)
{
    // The check runs once per index width. firstByte scales with GetIndexSize, so submesh 1 ends
    // up at 12 or 24 bytes.
    for (bool narrowBuffer : {true, false})
    {
        SCOPED_TRACE(narrowBuffer ? "16-bit buffer" : "32-bit buffer");
        // Clear resets the mesh between passes, and the index width is set before any index goes
        // in.
        mesh->Clear();
        mesh->m_Use16BitIndices = narrowBuffer ? 1 : 0;
        SetGrid(8);
        mesh->SetSubMeshCount(2);
        const UInt16 first[3] = {0, 1, 2};
        const UInt32 second[3] = {5, 6, 7};
        const UInt32 longer[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_TRUE(mesh->SetTriangles16(first, 3, 0, false));
        ASSERT_TRUE(mesh->SetTriangles(second, 3, 1, false));
        // Replacing submesh 0's 3 indices with 6 moves submesh 1 after them. Its indices and its
        // vertex range 5..7 are kept.
        ASSERT_TRUE(mesh->SetTriangles(longer, 6, 0, false));
        EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 6u * mesh->GetIndexSize());
        EXPECT_EQ(Triangles(1), (std::vector<UInt32>{5, 6, 7}));
        EXPECT_EQ(mesh->m_SubMeshes[1].firstVertex, 5u);
        EXPECT_EQ(mesh->m_SubMeshes[1].vertexCount, 3u);
        // Collision triangles join the submeshes in order. The count of 8 covers the highest
        // index, 7.
        EXPECT_EQ(mesh->m_CollisionTriangles, (std::vector<UInt32>{0, 1, 2, 2, 1, 3, 5, 6, 7}));
        EXPECT_EQ(mesh->m_CollisionVertexCount, 8);
    }
}

TEST_F(MeshEditing, StripsReadBackAsListsWithTheirWinding)
{
    SetGrid(4);
    const UInt32 strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(strip, 4, 0, true));
    // The strip 0,1,2,3 expands to two triangles. The second is read as 2,1,3 so that both keep
    // the same winding.
    EXPECT_EQ(Triangles(0), (std::vector<UInt32>{0, 1, 2, 2, 1, 3}));
    std::vector<UInt32> out;
    mesh->GetTriangleStrip(out, 0);
    EXPECT_EQ(out, (std::vector<UInt32>{0, 1, 2, 3}));

    const UInt32 list[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(list, 3, 0, false));
    LogCapture log;
    // A list submesh has no strip form, so the output is emptied. Submesh 3 does not exist, so
    // asking for it logs an error.
    mesh->GetTriangleStrip(out, 0);
    EXPECT_TRUE(out.empty());
    mesh->GetSubMeshTriangles(out, 3);
    EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds."});
}

TEST_F(MeshEditing, ClearKeepsBindPosesAndBounds)
{
    SetGrid(4);
    mesh->SetBindposes(&Matrix4x4f::identity, 1);
    const AABB bounds = mesh->m_LocalAABB;
    // Clear empties vertices and indices but keeps one empty submesh, the bind poses and the
    // bounds.
    mesh->Clear();
    EXPECT_EQ(mesh->m_BindPose.size(), 1u);
    EXPECT_EQ(mesh->m_LocalAABB.m_Extent, bounds.m_Extent);
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 0u);
}

TEST(VertexNormals, AreaWeightedAndZeroForUnusedVertices)
{
    // 1/sqrt(4) is 0.5. A zero input gives zero instead of infinity, and a zero vector also stays
    // zero.
    EXPECT_EQ(InverseSqrtOrZero(4.0f), 0.5f);
    EXPECT_EQ(InverseSqrtOrZero(0.0f), 0.0f);
    EXPECT_EQ(NormalizeOrZero(Vector3f(0, 0, 0)), Vector3f(0, 0, 0));

    // A small triangle facing +z and a large one facing +x share vertex 0; vertex 5 is unused.
    const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -4}, {0, 4, 0}, {9, 9, 9}};
    const int32_t triangles[6] = {0, 1, 2, 0, 3, 4};
    Vector3f normals[6];
    // Triangle 0,1,2 faces +z with area 0.5. Triangle 0,3,4 has cross product (16,0,0), so it
    // faces +x with area 8. Vertex 0 therefore sums to about (16,0,1) before normalising.
    CalculateNormals(positions, triangles, 6, 2, normals);
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(1, 0, 0));
    EXPECT_EQ(normals[5], Vector3f(0, 0, 0));
    EXPECT_NEAR(Magnitude(normals[0]), 1.0f, 1e-6f);
    EXPECT_GT(normals[0].x, 10 * normals[0].z) << "the larger triangle weighs more";
}

// Every channel set of an interleaved stream comes out packed in channel order, transformed the
// same way whether the vector routines take it or the plain loop does (copied channels with a gap
// between them, a tangent without a normal); normals keep the matrix's scale; no vertex, no write.
TEST(VertexNormals, StridedTransformPacksEveryChannelSet)
{
    // The channel bits follow packing order: position, normal, colour, UV0, UV1, tangent. sizes
    // gives each channel's bytes.
    constexpr int P = 1, N = 2, C = 4, U0 = 8, U1 = 16, T = 32;
    const int sizes[6] = {12, 12, 4, 8, 8, 16};
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f), Vector3f(2, 2, 2));
    for (const int set : {P, P | N | C | U0, P | C | U1, P | T, P | N | U0 | U1 | T, P | N | C | U0 | U1 | T})
    {
        SCOPED_TRACE(set);
        int stride = 0, offsets[6] = {};
        // Offsets are laid out in bit order. For P|C|U1 the position sits at 0, colour at 12 and
        // UV1 at 16, for a stride of 24.
        for (int c = 0; c < 6; ++c)
            if (set & (1 << c))
                offsets[c] = stride, stride += sizes[c];
        const int vertices = 3;
        std::vector<uint8_t> input(size_t(stride) * vertices);
        // Every 4 bytes hold a distinct float (-1, -0.75, -0.5 and so on), so each channel of each
        // vertex has its own values.
        for (size_t i = 0; i < input.size(); i += 4)
        {
            const float value = 0.25f * float(i / 4) - 1.0f;
            std::memcpy(&input[i], &value, 4);
        }
        // Absent channels are passed as null.
        auto channel = [&](int c) -> const void* { return set & (1 << c) ? input.data() + offsets[c] : nullptr; };
        // Four guard bytes past the packed vertices reveal any write beyond them.
        std::vector<uint8_t> output(size_t(stride) * vertices + 4, 0xAB);
        TransformVerticesStrided(channel(0), channel(1), channel(2), channel(3), channel(4), channel(5), output.data(),
                                 &matrix, vertices, stride);
        EXPECT_EQ(output.back(), 0xAB) << "wrote past the packed vertices";
        for (int v = 0; v < vertices; ++v)
        {
            const uint8_t* in = input.data() + size_t(v) * size_t(stride);
            const uint8_t* out = output.data() + size_t(v) * size_t(stride);
            auto vector = [](const uint8_t* p) { Vector3f r; std::memcpy(&r, p, 12); return r; };
            auto near = [](const Vector3f& a, const Vector3f& b) { return Magnitude(a - b) < 1e-4f; };
            EXPECT_TRUE(near(vector(out), matrix.MultiplyPoint3(vector(in)))) << "position of " << v;
            if (set & N)
                EXPECT_TRUE(near(vector(out + 12), matrix.MultiplyVector3(vector(in + offsets[1])))) << "normal of " << v;
            // Colour and both UV sets must come through byte for byte.
            for (int c = 2; c <= 4; ++c)
                if (set & (1 << c))
                    EXPECT_EQ(std::memcmp(out + offsets[c], in + offsets[c], size_t(sizes[c])), 0) << "channel " << c;
            if (set & T)
            {
                EXPECT_TRUE(near(vector(out + offsets[5]), matrix.MultiplyVector3(vector(in + offsets[5])))) << v;
                // The tangent's fourth float, its handedness, is copied unchanged.
                EXPECT_EQ(std::memcmp(out + offsets[5] + 12, in + offsets[5] + 12, 4), 0) << "handedness of " << v;
            }
        }
        // With zero vertices the buffer must stay untouched.
        std::vector<uint8_t> untouched(8, 0xAB);
        TransformVerticesStrided(channel(0), channel(1), channel(2), channel(3), channel(4), channel(5),
                                 untouched.data(), &matrix, 0, stride);
        EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xAB));
    }
}

TEST_F(MeshEditing, RecalculateNormalsAndOptimize)
{
    SetGrid(6);
    // On the six-vertex grid, indices 0,1,5,4 form the unit square at the origin. Vertices 2 and 3
    // are unused, so normal 2 comes out zero.
    const UInt32 quad[6] = {0, 1, 5, 0, 5, 4};
    ASSERT_TRUE(mesh->SetTriangles(quad, 6, 0, false));
    mesh->RecalculateNormals();
    ASSERT_EQ(mesh->m_Normals.size(), 6u);
    EXPECT_EQ(mesh->m_Normals[0], Vector3f(0, 0, 1));
    EXPECT_EQ(mesh->m_Normals[2], Vector3f(0, 0, 0));

    // The quad becomes one strip; a submesh whose edge is shared three times stays a list.
    mesh->SetSubMeshCount(2);
    // The edge 0-1 appears in all three triangles.
    const UInt32 fan[9] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    ASSERT_TRUE(mesh->SetTriangles(fan, 9, 1, false));
    mesh->Optimize();
    std::vector<UInt32> strip;
    mesh->GetTriangleStrip(strip, 0);
    // The strip 1,5,0,4 expands to 1,5,0 and 0,5,4.
    EXPECT_EQ(strip, (std::vector<UInt32>{1, 5, 0, 4}));
    EXPECT_EQ(Triangles(0), (std::vector<UInt32>{1, 5, 0, 0, 5, 4}));
    EXPECT_EQ(mesh->m_SubMeshes[1].isTriStrip, 0u);
    EXPECT_EQ(Triangles(1), std::vector<UInt32>(fan, fan + 9));
    // The four strip indices take 8 bytes, so submesh 1 starts at byte 8.
    EXPECT_EQ(mesh->m_SubMeshes[1].firstByte, 8u) << "the second submesh follows the shorter strip";
}

TEST_F(MeshEditing, TransformedCopyRenormalisesDirections)
{
    SetGrid(3);
    const UInt32 triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles(triangle, 3, 0, false));
    const Vector3f normals[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector4f tangents[3] = {{1, 0, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    ASSERT_TRUE(mesh->SetNormals(normals, 3));
    ASSERT_TRUE(mesh->SetTangents(tangents, 3));
    mesh->SetBindposes(&Matrix4x4f::identity, 1);

    Matrix4x4f matrix;
    // The matrix scales x by 2 and translates x by 10, so vertex (1,0,0) becomes (12,0,0).
    matrix.SetScale(Vector3f(2, 1, 1));
    matrix.Get(0, 3) = 10;  // translate x by 10
    Mesh* copy = NewMesh();
    TransformMeshInto(*mesh, matrix, *copy);
    EXPECT_EQ(copy->m_Vertices[1], Vector3f(12, 0, 0));
    // The normal (1,0,0), scaled to (2,0,0), comes back at unit length, and the tangent keeps its
    // w of -1.
    EXPECT_EQ(copy->m_Normals[0], Vector3f(1, 0, 0));
    EXPECT_EQ(copy->m_Tangents[0], Vector4f(1, 0, 0, -1));
    EXPECT_EQ(copy->m_IndexBuffer, mesh->m_IndexBuffer);
    EXPECT_EQ(copy->m_CollisionTriangles, mesh->m_CollisionTriangles);
    // The copy takes no bind poses and is left dirty for upload.
    EXPECT_TRUE(copy->m_BindPose.empty());
    EXPECT_TRUE(copy->AreVerticesDirty() && copy->AreIndicesDirty());
    DeleteObject(copy);
}
