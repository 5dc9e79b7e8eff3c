/*
 * Tests the Mesh object: its fresh state, serialisation round trips at both index widths, its type
 * tree, the checks run after loading, submesh layout, skin views and compressed storage. RoundTrip
 * writes a mesh to bytes, optionally edits them, reads them into a new mesh and calls
 * AwakeAfterLoad, so the load checks see the stored values. Cases spoil one stored value at a
 * time, and the tests expect the offending data cleared, an error naming the mesh, and a mesh that
 * passes ValidateAndRepair. The last test reads fuzz corpus seeds, or rewrites them first when an
 * environment variable asks for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::LogCapture;

namespace
{
// Fixture that owns every mesh made through Make and deletes them in TearDown.
class MeshTest : public testing::Test
{
protected:
    Mesh* Make()
    {
        Mesh* mesh = NewMesh();
        created.push_back(mesh);
        return mesh;
    }
    void TearDown() override
    {
        for (Mesh* mesh : created)
            DeleteObject(mesh);
    }

    // A quad of two triangles in one submesh, with every channel filled.
    Mesh* MakeQuad(bool use16Bit)
    {
        Mesh* mesh = Make();
        mesh->SetName("quad");
        // The flag is stored as 1 or 0 and decides how many bytes each index takes below.
        mesh->m_Use16BitIndices = use16Bit ? 1 : 0;
        mesh->m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->m_Normals.assign(4, Vector3f(0, 0, 1));
        mesh->m_UV = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->m_UV1 = mesh->m_UV;
        mesh->m_Colors.assign(4, ColorRGBA8(10, 20, 30, 40));
        mesh->m_Tangents.assign(4, Vector4f(1, 0, 0, -1));
        BoneInfluence influence;
        influence.weight[0] = 0.75f;
        influence.weight[1] = 0.25f;
        influence.boneIndex[0] = 2;
        influence.boneIndex[1] = 1;
        mesh->m_Skin.assign(4, influence);
        mesh->m_BindPose.assign(3, Matrix4x4f::identity);
        const UInt32 indices[6] = {0, 1, 2, 0, 2, 3};
        // Each index is appended in host byte order, as 2 bytes or as 4.
        for (UInt32 index : indices)
        {
            if (use16Bit)
            {
                const UInt16 narrow = (UInt16)index;
                mesh->m_IndexBuffer.insert(mesh->m_IndexBuffer.end(), (const UInt8*)&narrow, (const UInt8*)&narrow + 2);
            }
            else
                mesh->m_IndexBuffer.insert(mesh->m_IndexBuffer.end(), (const UInt8*)&index, (const UInt8*)&index + 4);
        }
        // A new mesh already holds one submesh, so it is filled in rather than added.
        SubMesh& subMesh = mesh->m_SubMeshes[0];
        subMesh.indexCount = 6;
        subMesh.triangleCount = 2;
        subMesh.vertexCount = 4;
        mesh->m_CollisionTriangles = {0, 1, 2, 0, 2, 3};
        mesh->m_CollisionVertexCount = 4;
        mesh->m_LocalAABB = AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
        mesh->m_MeshUsageFlags = 4;
        return mesh;
    }

    // Writes `source`, reads the bytes into a new mesh and wakes it as the loader would.
    Mesh* RoundTrip(Mesh& source, const std::function<void(std::vector<UInt8>&)>& edit = nullptr)
    {
        // The edit runs on the written bytes before they are read back, so stored values can be
        // patched.
        std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(source);
        if (edit)
            edit(bytes);
        Mesh* copy = Make();
        TestSupport::ReadResult result = TestSupport::ReadObjectBytes(*copy, bytes);
        // The reader must not run past the bytes, and it must consume every one of them.
        EXPECT_FALSE(result.outOfBounds);
        EXPECT_EQ(result.endPosition, bytes.size());
        // Loading from disk is what triggers the validation the loading tests depend on.
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        return copy;
    }

    TestSupport::InstallRecordingGfxDevice device;
    std::vector<Mesh*> created;
};

// Finds `pattern` in `bytes` once; the tests patch stored values through it.
size_t FindOnce(const std::vector<UInt8>& bytes, const std::vector<UInt8>& pattern)
{
    // Expects exactly one match: the second search starts just after the first match and must find
    // nothing.
    auto it = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, bytes.end());
    EXPECT_EQ(std::search(it + 1, bytes.end(), pattern.begin(), pattern.end()), bytes.end());
    return size_t(it - bytes.begin());
}
} // namespace

TEST_F(MeshTest, FreshMeshHasOneEmptySubMeshAnd16BitIndices)
{
    Mesh* mesh = Make();
    EXPECT_EQ(mesh->GetClassID(), CLASS_Mesh);
    EXPECT_TRUE(mesh->Uses16BitIndices());
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_EQ(mesh->m_LocalAABB.m_Extent, Vector3f(0, 0, 0));
    // A new mesh starts with both vertex and index data marked dirty.
    EXPECT_TRUE(mesh->AreVerticesDirty());
    EXPECT_TRUE(mesh->AreIndicesDirty());
    EXPECT_TRUE(mesh->IgnoreReferencesWhenCollecting());
}

TEST_F(MeshTest, RoundTripKeepsEveryFieldAtBothIndexWidths)
{
    for (bool use16Bit : {true, false})
    {
        SCOPED_TRACE(use16Bit ? "16-bit" : "32-bit");
        LogCapture log;
        Mesh* source = MakeQuad(use16Bit);
        Mesh* copy = RoundTrip(*source);
        EXPECT_TRUE(log.ErrorMessages().empty());
        EXPECT_EQ(copy->m_Use16BitIndices, source->m_Use16BitIndices);
        EXPECT_EQ(copy->m_IndexBuffer, source->m_IndexBuffer);
        ASSERT_EQ(copy->GetIndexCount(), 6);
        // The last index of the second triangle, 0, 2, 3.
        EXPECT_EQ(copy->GetIndex(5), 3u);
        EXPECT_EQ(copy->m_Vertices, source->m_Vertices);
        EXPECT_EQ(copy->m_Normals, source->m_Normals);
        EXPECT_EQ(copy->m_UV1, source->m_UV1);
        EXPECT_EQ(copy->m_Colors, source->m_Colors);
        EXPECT_EQ(copy->m_Tangents[3].w, -1.0f);
        EXPECT_EQ(copy->m_Skin[2].boneIndex[0], 2);
        EXPECT_EQ(copy->m_BindPose.size(), 3u);
        EXPECT_EQ(copy->m_CollisionTriangles, source->m_CollisionTriangles);
        EXPECT_EQ(copy->m_CollisionVertexCount, 4);
        EXPECT_EQ(copy->m_MeshUsageFlags, 4);
        EXPECT_EQ(copy->m_LocalAABB.m_Center, source->m_LocalAABB.m_Center);
        EXPECT_EQ(copy->m_SubMeshes[0].triangleCount, 2u);
    }
}

TEST_F(MeshTest, TypeTreeNamesTheClassFieldsInStoredOrder)
{
    Mesh* mesh = Make();
    TypeDescription tree;
    GenerateTypeDescription(*mesh, tree, 0);
    std::vector<std::string> names;
    for (const TypeDescription& child : tree.m_Children)
        names.push_back(child.m_Name);
    const std::vector<std::string> meshFields = {
        "m_Use16BitIndices", "m_SubMeshes", "m_MeshCompression", "m_IndexBuffer", "m_Vertices", "m_Skin",
        "m_BindPose", "m_UV", "m_UV1", "m_Tangents", "m_Normals", "m_CompressedMesh", "m_LocalAABB",
        "m_Colors", "m_CollisionTriangles", "m_CollisionVertexCount", "m_MeshUsageFlags"};
    ASSERT_GE(names.size(), meshFields.size());
    // Only the tail is compared, so any fields written before the mesh's own do not affect the
    // result.
    EXPECT_EQ(std::vector<std::string>(names.end() - meshFields.size(), names.end()), meshFields);
    EXPECT_EQ(tree.m_Version, 5);
}

// Hostile stored values: each is patched into a written quad and must be cleared after loading,
// with an error that names the mesh, instead of reaching past an array later.
TEST_F(MeshTest, LoadingClearsWhatBreaksTheMesh)
{
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> spoil;
        std::function<void(const Mesh&)> check;
    };
    const Case cases[] = {
        {"short normals", [](Mesh& m) { m.m_Normals.pop_back(); },
         [](const Mesh& m) {
             // Normals one short of the 4 vertices are dropped, while the UVs, still the right
             // length, stay.
             EXPECT_TRUE(m.m_Normals.empty());
             EXPECT_EQ(m.m_UV.size(), 4u);
         }},
        {"long colours", [](Mesh& m) { m.m_Colors.push_back(ColorRGBA8()); },
         [](const Mesh& m) { EXPECT_TRUE(m.m_Colors.empty()); }},
        {"submesh past the buffer", [](Mesh& m) { m.m_SubMeshes[0].indexCount = 60; },
         [](const Mesh& m) { EXPECT_EQ(m.m_SubMeshes[0].indexCount, 0u); }},
        {"submesh starting past the buffer", [](Mesh& m) { m.m_SubMeshes[0].firstByte = 0xFFFFFFF0u; },
         [](const Mesh& m) { EXPECT_EQ(m.m_SubMeshes[0].indexCount, 0u); }},
        {"index beyond the vertices", [](Mesh& m) { m.m_IndexBuffer[2] = 9; },
         [](const Mesh& m) { EXPECT_EQ(m.m_SubMeshes[0].indexCount, 0u); }},
        {"collision index beyond the vertices", [](Mesh& m) { m.m_CollisionTriangles[4] = 4; },
         [](const Mesh& m) {
             EXPECT_TRUE(m.m_CollisionTriangles.empty());
             EXPECT_EQ(m.m_CollisionVertexCount, 0);
         }},
        {"negative bone index", [](Mesh& m) { m.m_Skin[1].boneIndex[3] = -7; },
         [](const Mesh& m) { EXPECT_TRUE(m.m_Skin.empty()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* source = MakeQuad(true);
        c.spoil(*source);
        LogCapture log;
        Mesh* copy = RoundTrip(*source);
        c.check(*copy);
        ASSERT_FALSE(log.ErrorMessages().empty());
        // The error text must contain the mesh name in quotes.
        EXPECT_NE(log.ErrorMessages()[0].find("'quad'"), std::string::npos) << log.ErrorMessages()[0];
        // What survived still satisfies the invariants the drawing code relies on.
        EXPECT_TRUE(copy->ValidateAndRepair());
    }
}

namespace
{
// Three triangles of a quad, one per submesh, laid into the index buffer in the given order with
// `gap` unused indices before each; the submeshes point at their own triangle wherever it lies.
void LayOutThreeTriangles(Mesh& mesh, const std::vector<int>& order, int gap)
{
    // Three triangles of the quad, one for each submesh.
    const UInt16 triangles[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
    mesh.m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh.m_IndexBuffer.clear();
    mesh.m_SubMeshes.assign(3, SubMesh());
    for (int s : order)
    {
        // `gap` 16-bit zero indices, 2 bytes each.
        mesh.m_IndexBuffer.insert(mesh.m_IndexBuffer.end(), size_t(gap) * 2, 0);
        // firstByte is a byte offset into the index buffer.
        mesh.m_SubMeshes[s].firstByte = UInt32(mesh.m_IndexBuffer.size());
        mesh.m_SubMeshes[s].indexCount = 3;
        const UInt8* bytes = reinterpret_cast<const UInt8*>(triangles[s]);
        mesh.m_IndexBuffer.insert(mesh.m_IndexBuffer.end(), bytes, bytes + 6);
    }
}
} // namespace

TEST_F(MeshTest, SubMeshesTileTheIndexBufferAfterLoading)
{
    const std::vector<UInt32> expected[3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
    const struct
    {
        const char* name;
        std::vector<int> order;
        int gap;
        bool overlap;  // submesh 1 made to start where submesh 0 does, covering both
    } cases[] = {
        {"in order", {0, 1, 2}, 0, false},
        {"out of order", {2, 0, 1}, 0, false},
        {"with gaps", {0, 1, 2}, 2, false},
        {"overlapping", {0, 1, 2}, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* source = Make();
        LayOutThreeTriangles(*source, c.order, c.gap);
        if (c.overlap)
        {
            // Submesh 1 now starts at byte 0 and spans 6 indices, covering submesh 0's triangle as
            // well.
            source->m_SubMeshes[1].firstByte = 0;
            source->m_SubMeshes[1].indexCount = 6;
        }
        LogCapture log;
        Mesh* copy = RoundTrip(*source);
        // Only the overlapping case logs the overlap, and it logs it once.
        EXPECT_EQ(c.overlap ? 1 : 0, log.Count("overlaps another submesh"));
        // Tiled: each range starts where the previous ends and the last ends with the buffer.
        size_t next = 0;
        for (const SubMesh& subMesh : copy->m_SubMeshes)
        {
            EXPECT_EQ(next, subMesh.firstByte);
            // Each index takes 2 bytes, since these meshes use the default 16-bit indices.
            next += subMesh.indexCount * 2;
        }
        EXPECT_EQ(next, copy->m_IndexBuffer.size());
        for (unsigned s = 0; s < 3; ++s)
        {
            std::vector<UInt32> triangles;
            copy->GetSubMeshTriangles(triangles, s);
            // The overlapping submesh comes back empty while the other two keep their triangles.
            EXPECT_EQ(c.overlap && s == 1 ? std::vector<UInt32>{} : expected[s], triangles) << "submesh " << s;
        }
        // An edit that grows the first range moves the others along and keeps their triangles.
        const UInt32 longer[6] = {3, 2, 1, 3, 1, 0};
        // Submesh 0 grows from 3 indices to 6, so the ranges after it must move by 6 bytes.
        ASSERT_TRUE(copy->SetTriangles(longer, 6, 0, false));
        std::vector<UInt32> last;
        copy->GetSubMeshTriangles(last, 2);
        EXPECT_EQ(expected[2], last);
    }
}

TEST_F(MeshTest, ThirtyTwoBitIndicesAboveSixteenBitsAreKept)
{
    Mesh* source = MakeQuad(false);
    // 70000 vertices go beyond what a 16-bit index can reach.
    source->m_Vertices.resize(70000);
    source->m_Normals.resize(70000);
    source->m_UV.clear();
    source->m_UV1.clear();
    source->m_Colors.clear();
    source->m_Tangents.clear();
    source->m_Skin.clear();
    const UInt32 high = 69999;
    // Byte 20 holds index 5 at 4 bytes per index, so the last index becomes 69999.
    std::memcpy(source->m_IndexBuffer.data() + 20, &high, 4);
    LogCapture log;
    Mesh* copy = RoundTrip(*source);
    EXPECT_TRUE(log.ErrorMessages().empty());
    EXPECT_EQ(copy->GetIndex(5), 69999u);
    EXPECT_EQ(copy->m_SubMeshes[0].indexCount, 6u);
}

TEST_F(MeshTest, SkinViews)
{
    Mesh* mesh = MakeQuad(true);
    // Vertex 0 now has both weights at zero.
    mesh->m_Skin[0].weight[0] = 0.0f;
    mesh->m_Skin[0].weight[1] = 0.0f;
    mesh->m_Skin[3].boneIndex[2] = 9;
    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluences(2));
    ASSERT_NE(two, nullptr);
    // Weights that sum to zero go to the first bone rather than becoming NaN.
    EXPECT_EQ(two[0].weight[0], 1.0f);
    EXPECT_EQ(two[0].weight[1], 0.0f);
    EXPECT_FLOAT_EQ(two[1].weight[0], 0.75f);
    EXPECT_EQ(two[1].boneIndex[1], 1);
    const auto* one = static_cast<const SInt32*>(mesh->GetSkinInfluences(1));
    ASSERT_NE(one, nullptr);
    // One bone per vertex: the first bone index of vertex 2.
    EXPECT_EQ(one[2], 2);
    // Asking for four bones returns the stored records themselves.
    EXPECT_EQ(mesh->GetSkinInfluences(4), mesh->m_Skin.data());
    // Three bones per vertex is not a view that is offered, so it returns null.
    EXPECT_EQ(mesh->GetSkinInfluences(3), nullptr);
    // 9 is the largest bone index in any slot of any vertex.
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 9);

    Mesh* empty = Make();
    for (int bones : {1, 2, 3, 4})
        EXPECT_EQ(empty->GetSkinInfluences(bones), nullptr);
    EXPECT_EQ(empty->GetMaxBoneIndex(), 0);
}

// Quantisation truncates, so a compressed round trip is compared value by value within one
// quantisation step of each stream, never byte for byte.
TEST_F(MeshTest, CompressedRoundTripKeepsChannelsWithinOneStep)
{
    // Two levels, one at or below 3 and one above it.
    for (UInt8 level : {UInt8(2), UInt8(7)})
    {
        SCOPED_TRACE(int(level));
        LogCapture log;
        Mesh* source = MakeQuad(false);
        source->m_Vertices[2] = Vector3f(-3.0f, 2.5f, 0.125f);
        source->m_Normals[1] = Vector3f(0.6f, 0.0f, -0.8f);
        source->m_MeshCompression = level;
        Mesh* copy = RoundTrip(*source);
        EXPECT_TRUE(log.ErrorMessages().empty());
        // A stored level above 3 is read back as 3.
        EXPECT_EQ(copy->m_MeshCompression, 3 < level ? 3 : level);
        EXPECT_EQ(copy->m_IndexBuffer, source->m_IndexBuffer);
        ASSERT_EQ(copy->GetVertexCount(), 4);
        // x spans -3 to 2.5, a range of 5.5, quantised into 20 bits.
        const float vertexStep = 5.5f / ((1 << 20) - 1);
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(copy->m_Vertices[i][c], source->m_Vertices[i][c], vertexStep);
        ASSERT_EQ(copy->m_UV.size(), 4u);
        ASSERT_EQ(copy->m_UV1.size(), 4u);
        EXPECT_NEAR(copy->m_UV1[2].x, 1.0f, 1.0f / 65535);
        EXPECT_NEAR(copy->m_Normals[1].x, 0.6f, 1.4f / 255 + 1e-6f);
        // Normal 1 had z = -0.8, so its sign must come back negative.
        EXPECT_LT(copy->m_Normals[1].z, -0.7f);
        EXPECT_GT(copy->m_Normals[0].z, 0.99f);
        EXPECT_EQ(copy->m_Tangents[3].w, -1.0f);
        EXPECT_EQ(copy->m_Skin[2].boneIndex[0], 2);
        EXPECT_EQ(copy->m_Skin[2].boneIndex[1], 1);
        // 0.75 × 31 = 23.25 gives 23 and 0.25 × 31 = 7.75 gives 7; that totals 30, so the last
        // stored code becomes 8.
        EXPECT_NEAR(copy->m_Skin[2].weight[0], 23.0f / 31, 1e-6f);
        EXPECT_NEAR(copy->m_Skin[2].weight[1], 8.0f / 31, 1e-6f);
        // Colours come back exactly, with no quantisation step.
        EXPECT_EQ(copy->m_Colors, source->m_Colors);
        EXPECT_EQ(copy->m_BindPose.size(), 3u);
        EXPECT_EQ(copy->m_SubMeshes[0].indexCount, 6u);

        // Writing the decoded mesh again stays within the same steps of the original.
        Mesh* again = RoundTrip(*copy);
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(again->m_Vertices[i][c], source->m_Vertices[i][c], 2 * vertexStep);
    }
}

TEST_F(MeshTest, HostileCompressedRecordLeavesTheMeshEmpty)
{
    LogCapture log;
    Mesh* source = MakeQuad(true);
    source->m_MeshCompression = 1;
    // The vertex stream's count, 12 floats, is the first UInt32 12 after the stored (empty) plain
    // fields; claiming 2^31 - 1 floats at width 20 with 30 bytes of data must be refused unread.
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
    const std::vector<UInt8> vertexHeader = {12, 0, 0, 0};
    auto it = std::search(bytes.begin(), bytes.end(), vertexHeader.begin(), vertexHeader.end());
    ASSERT_NE(it, bytes.end());
    Mesh* copy = RoundTrip(*source, [&](std::vector<UInt8>& stored) {
        const UInt32 huge = 0x7FFFFFFF;
        // The offset was found in bytes written from the same source, so it is assumed to point at
        // the same place in `stored`.
        std::memcpy(&stored[size_t(it - bytes.begin())], &huge, 4);
    });
    ASSERT_FALSE(log.ErrorMessages().empty());
    EXPECT_NE(log.ErrorMessages()[0].find("'quad'"), std::string::npos);
    // After the refusal the mesh keeps no vertices, no indices, no normals and only one empty
    // submesh.
    EXPECT_EQ(copy->GetVertexCount(), 0);
    EXPECT_TRUE(copy->m_IndexBuffer.empty());
    EXPECT_TRUE(copy->m_Normals.empty());
    EXPECT_EQ(copy->m_SubMeshes.size(), 1u);
    EXPECT_EQ(copy->m_SubMeshes[0].indexCount, 0u);
}

TEST_F(MeshTest, EveryMeshFuzzSeedLoads)
{
    // The mesh fuzz target's seeds with several submeshes, made here so what each holds is stated
    // in code; QUARN_WRITE_FUZZ_SEEDS=1 rewrites them in the corpus folder.
    const struct
    {
        const char* name;
        std::vector<int> order;
        bool overlap;
        int compression;
    } seeds[] = {
        {"three-submeshes", {0, 1, 2}, false, 0},
        {"three-submeshes-out-of-order", {1, 2, 0}, false, 0},
        {"three-submeshes-overlapping", {0, 1, 2}, true, 0},
        {"three-submeshes-compressed", {0, 1, 2}, false, 2},
    };
    const std::filesystem::path folder = std::filesystem::path(QUARN_SOURCE_DIR) / "Tests/Fuzz/corpus/FuzzMeshRead";
    const char* write = std::getenv("QUARN_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // Seeds are rewritten only when the variable is exactly "1".
        if (write && std::string(write) == "1")
        {
            Mesh* source = Make();
            LayOutThreeTriangles(*source, seed.order, 0);
            if (seed.overlap)
                source->m_SubMeshes[1].firstByte = 0;
            source->m_MeshCompression = UInt8(seed.compression);
            const std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
            std::ofstream(folder / seed.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        std::ifstream file(folder / seed.name, std::ios::binary);
        ASSERT_TRUE(file.good()) << "missing seed; QUARN_WRITE_FUZZ_SEEDS=1 writes it";
        // Reads the whole seed file into bytes.
        const std::vector<UInt8> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Mesh* copy = Make();
        const TestSupport::ReadResult result = TestSupport::ReadObjectBytes(*copy, stored);
        // Unlike RoundTrip, this does not check that every byte of the seed was consumed.
        EXPECT_FALSE(result.outOfBounds);
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        // The seed reaches the submesh checks with real data: vertices, and triangles in the last range.
        EXPECT_EQ(4, copy->GetVertexCount());
        ASSERT_EQ(3u, copy->m_SubMeshes.size());
        std::vector<UInt32> last;
        copy->GetSubMeshTriangles(last, 2);
        EXPECT_EQ(3u, last.size());
    }
}
