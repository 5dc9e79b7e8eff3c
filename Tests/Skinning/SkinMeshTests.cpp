/*
 * Tests SkinMesh, which deforms a job's vertices by weighted bone matrices combined with bind
 * poses. A two-bone rig with a known bend is run over every influence form, several vertex
 * layouts, and with and without bounds. Each run checks positions, normals, tangents, byte-exact
 * copies of the other channels, and that nothing is written past the last vertex. Position-only
 * LineJobs then check bounds under a base matrix, an unhandled bones-per-vertex value, agreement
 * between 30- and 31-bone palettes, and tangents bent without normals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Filters/Deformation/SkinMesh.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Two bones: bone 0 at the origin, bone 1 at (1, 0, 0) turned 90 degrees about z. Bind poses are
// the bones' rest placements inverted (bone 1 rests at (1, 0, 0) unturned), so a vertex at
// (2, 0, 0) with normal (0, 1, 0) bends to (1, 1, 0) with normal (-1, 0, 0) when it follows bone 1.
struct TwoBoneRig
{
    // Bone 0's matrix and bind pose stay default-constructed, so vertices on bone 0 keep their
    // place.
    Matrix4x4f bones[2];
    Matrix4x4f bindPoses[2];
    TwoBoneRig()
    {
        Matrix4x4f rotation;
        QuaternionToMatrix4x4(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)), rotation);
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(1, 0, 0));
        // Rotation first, then translation. (2, 0, 0) through bind pose 1 is (1, 0, 0), turned 90
        // degrees it is (0, 1, 0), and moved it is (1, 1, 0).
        bones[1] = translate * rotation;
        bindPoses[1].SetTranslate(Vector3f(-1, 0, 0));
    }
};

// Vertex layouts the skinned renderer produces, named by what decides the path through SkinVertices.
struct Layout
{
    const char* name;
    // Bytes per vertex. normals and tangents say whether those are skinned at their offsets;
    // copySize bytes from copyOffset must come out unchanged.
    int stride;
    bool normals;
    int normalOffset;
    int copyOffset;
    int copySize;
    bool tangents;
    int tangentOffset;
};

// Strides add up the parts: 12 for a position or normal, 8 per UV set, 4 for a colour, 16 for a
// tangent. For example 12 + 12 + 8 + 16 = 48 in the tangent layout, whose copied block is the UV
// between normal and tangent.
const Layout kLayouts[] = {
    {"PositionNormalUV_Routine", 32, true, 12, 24, 8, false, 0},
    {"PositionNormalColorUV_PlainGeneral", 36, true, 12, 24, 12, false, 0},
    {"PositionNormalUVTangent_Compact", 48, true, 12, 24, 8, true, 32},
    {"PositionNormalTwoUV_Copy4Ints", 40, true, 12, 24, 16, false, 0},
    {"PositionColorUV_NoNormals", 24, false, 12, 12, 12, false, 0},
    {"PositionUV_NoNormalsRoutine", 20, false, 12, 12, 8, false, 0},
};

struct VertexCase
{
    const char* name;
    // 1, 2 or 4, choosing which record form SkinRecords::For hands to the job.
    int bones;
    BoneInfluence influence;  // the 1- and 2-bone records are made from it
    // Expected results for the input vertex (2, 0, 0) with normal (0, 1, 0).
    Vector3f position;
    Vector3f normal;
};

// Half and half: 0.5 × (2, 0, 0) + 0.5 × (1, 1, 0) = (1.5, 0.5, 0), and the normal 0.5 × (0, 1, 0)
// + 0.5 × (-1, 0, 0). The four-bone spread puts 0.25 twice on each bone, so it equals half and
// half. The one-bone form reads only boneIndex[0], so its weights are unused.
const VertexCase kVertexCases[] = {
    {"OneBoneFollowsBone1", 1, {{1, 0, 0, 0}, {1, 0, 0, 0}}, Vector3f(1, 1, 0), Vector3f(-1, 0, 0)},
    {"OneBoneStaysOnBone0", 1, {{1, 0, 0, 0}, {0, 0, 0, 0}}, Vector3f(2, 0, 0), Vector3f(0, 1, 0)},
    // Halfway: the normal is the average of both, shorter than 1 and left so.
    {"TwoBonesHalfAndHalf", 2, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, Vector3f(1.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)},
    {"TwoBonesThreeQuarters", 2, {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}}, Vector3f(1.25f, 0.75f, 0), Vector3f(-0.75f, 0.25f, 0)},
    {"FourBonesSpreadOverBoth", 4, {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 1, 0}}, Vector3f(1.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)},
    {"FourBonesAllOnBone1", 4, {{0, 1, 0, 0}, {0, 1, 0, 0}}, Vector3f(1, 1, 0), Vector3f(-1, 0, 0)},
};

struct SkinRecords
{
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence> four;
    const void* For(int bones) const
    {
        // 1 picks the bare bone indices, 2 the weight and index pairs, and any other count the
        // four-bone records.
        return bones == 1 ? (const void*)one.data() : bones == 2 ? (const void*)two.data() : (const void*)four.data();
    }
};

SkinRecords MakeRecords(const BoneInfluence& influence, int vertexCount)
{
    SkinRecords records;
    for (int v = 0; v < vertexCount; ++v)
    {
        records.one.push_back(influence.boneIndex[0]);
        // The two-bone record keeps only the first two weights and indices of the four.
        records.two.push_back({{influence.weight[0], influence.weight[1]}, {influence.boneIndex[0], influence.boneIndex[1]}});
        records.four.push_back(influence);
    }
    return records;
}

void PutVector(std::vector<uint8_t>& bytes, size_t at, const float* values, int count)
{
    std::memcpy(bytes.data() + at, values, sizeof(float) * count);
}

Vector3f GetVector(const std::vector<uint8_t>& bytes, size_t at)
{
    Vector3f v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Fill value of the output, so a byte past the last vertex shows whether it was written.
constexpr uint8_t kUntouched = 0xCD;

class SkinMeshBend : public ::testing::TestWithParam<std::tuple<VertexCase, Layout, bool>>
{
};
}  // namespace

// Every vertex form through every layout, with and without bounds (the vector routines only run
// without): the bend comes out the same, copied bytes and the tangent's sign bit for bit.
TEST_P(SkinMeshBend, VertexFollowsItsWeightedBones)
{
    const auto& [vertexCase, layout, withBounds] = GetParam();
    const int kVertices = 3;  // an odd count: no routine may assume pairs
    TwoBoneRig rig;
    const SkinRecords records = MakeRecords(vertexCase.influence, kVertices);

    // Every byte first gets a pattern. Positions, normals and tangents are then written over it,
    // so the pattern survives only where SkinMesh must copy.
    std::vector<uint8_t> input(size_t(layout.stride) * kVertices);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i * 7 + 1);  // copied bytes: a pattern that must survive unchanged
    const float position[3] = {2, 0, 0}, normal[3] = {0, 1, 0}, tangent[4] = {0, 1, 0, -1};
    for (int v = 0; v < kVertices; ++v)
    {
        const size_t base = size_t(v) * layout.stride;
        PutVector(input, base, position, 3);
        if (layout.normals)
            PutVector(input, base + layout.normalOffset, normal, 3);
        if (layout.tangents)
            PutVector(input, base + layout.tangentOffset, tangent, 4);
    }
    // One spare vertex of kUntouched after the real ones catches writes past the end.
    std::vector<uint8_t> output(input.size() + layout.stride, kUntouched);

    AABB bounds;
    SkinningJob job;
    job.boneMatrices = rig.bones;
    job.bindPoses = rig.bindPoses;
    job.boneCount = 2;
    job.bonesPerVertex = vertexCase.bones;
    job.skin = records.For(vertexCase.bones);
    job.input = input.data();
    job.output = output.data();
    // Same stride in and out, so every offset below applies to both buffers.
    job.inputStride = job.outputStride = layout.stride;
    job.skinNormals = layout.normals;
    job.normalOffset = layout.normalOffset;
    job.copyOffset = layout.copyOffset;
    job.copySize = layout.copySize;
    job.skinTangents = layout.tangents;
    job.tangentOffset = layout.tangentOffset;
    job.vertexCount = kVertices;
    // Null skips bounds; a pointer asks SkinMesh to fill them.
    job.bounds = withBounds ? &bounds : nullptr;
    SkinMesh(job);

    for (int v = 0; v < kVertices; ++v)
    {
        const size_t base = size_t(v) * layout.stride;
        ExpectNear(GetVector(output, base), vertexCase.position, "position");
        if (layout.normals)
            ExpectNear(GetVector(output, base + layout.normalOffset), vertexCase.normal, "normal");
        if (layout.tangents)
        {
            // The tangent (0, 1, 0) bends like the normal; its sign comes through bit for bit.
            ExpectNear(GetVector(output, base + layout.tangentOffset), vertexCase.normal, "tangent");
            // Bytes 12 to 15 of the tangent are its w, which must equal the input's -1 exactly.
            EXPECT_EQ(0, std::memcmp(&output[base + layout.tangentOffset + 12], &input[base + layout.tangentOffset + 12], 4));
        }
        EXPECT_EQ(0, std::memcmp(&output[base + layout.copyOffset], &input[base + layout.copyOffset], layout.copySize))
            << "copied bytes of vertex " << v;
    }
    // ASSERT stops at the first overwritten byte instead of reporting each one in the spare
    // vertex.
    for (size_t i = input.size(); i < output.size(); ++i)
        ASSERT_EQ(output[i], kUntouched) << "written past the last vertex at byte " << i;
    EXPECT_EQ(job.poses, nullptr);
    if (withBounds)
    {
        // All three vertices bend to the same point, so the box is centred there with zero extent.
        ExpectNear(bounds.GetCenter(), vertexCase.position, "bounds centre");
        ExpectNear(bounds.GetExtent(), Vector3f(0, 0, 0), "bounds extent");
    }
}

// 6 vertex cases × 6 layouts × 2 bounds settings = 72 tests, named like
// TwoBonesHalfAndHalf_PositionNormalUV_Routine_Bounds.
INSTANTIATE_TEST_SUITE_P(Cases, SkinMeshBend,
                         ::testing::Combine(::testing::ValuesIn(kVertexCases), ::testing::ValuesIn(kLayouts), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    (std::get<2>(info.param) ? "_Bounds" : "_NoBounds");
                         });

namespace
{
// A position-only job over vertices spread on a line, skinned by bone 0 of a palette.
struct LineJob
{
    // Positions only, three floats per vertex; output starts at -7 so untouched values show.
    std::vector<float> input, output;
    std::vector<int32_t> skin;
    std::vector<Matrix4x4f> bones, bindPoses;
    // Starts as a box at (9, 9, 9) so a test can see whether SkinMesh replaced it.
    AABB bounds = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    SkinningJob job;

    LineJob(int vertexCount, int boneCount, const Matrix4x4f& bone0)
        : input(size_t(vertexCount) * 3), output(size_t(vertexCount) * 3, -7.0f), skin(vertexCount),
          bones(boneCount), bindPoses(boneCount)
    {
        bones[0] = bone0;
        for (int v = 0; v < vertexCount; ++v)
        {
            // Vertex v sits at (v, -v, 0) and reads bone v % boneCount, one bone per vertex.
            input[v * 3] = float(v);
            input[v * 3 + 1] = float(-v);
            skin[v] = v % boneCount;
        }
        job.boneMatrices = bones.data();
        // Bind poses, and every bone but bone 0, stay default-constructed.
        job.bindPoses = bindPoses.data();
        job.boneCount = boneCount;
        job.bonesPerVertex = 1;
        job.skin = skin.data();
        job.input = input.data();
        job.output = output.data();
        // 12 bytes: a bare position per vertex.
        job.inputStride = job.outputStride = 12;
        job.vertexCount = vertexCount;
        job.bounds = &bounds;
    }
};
}  // namespace

TEST(SkinMeshBounds, ExtentIsHalfTheDeformedBoxInTheBaseFrame)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    LineJob line(5, 1, scale);  // positions (0..4, 0..-4, 0) doubled
    // The base matrix moves the bounds 3 along z. The doubled line spans x 0..8 and y -8..0,
    // giving centre (4, -4, 3) and extent (4, 4, 0).
    line.job.baseMatrix.SetTranslate(Vector3f(0, 0, 3));
    SkinMesh(line.job);
    ExpectNear(line.bounds.GetCenter(), Vector3f(4, -4, 3), "centre");
    ExpectNear(line.bounds.GetExtent(), Vector3f(4, 4, 0), "extent");
    // Vertex 4's x of 4, doubled to 8.
    EXPECT_FLOAT_EQ(line.output[4 * 3], 8.0f);
}

TEST(SkinMeshBounds, UnknownBonesPerVertexSkinsNothingAndGivesZeroBounds)
{
    LineJob line(4, 1, Matrix4x4f());
    // 3 is not among the 1, 2 and 4 forms used above. SkinMesh must write no vertex, leaving the
    // -7 fill, and must replace the (9, 9, 9) box with a zero box.
    line.job.bonesPerVertex = 3;
    SkinMesh(line.job);
    EXPECT_EQ(line.bounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    for (float value : line.output)
        EXPECT_EQ(value, -7.0f);
}

// Up to 30 bones the palette sits on the stack, from 31 on the heap: both give the same bits.
TEST(SkinMeshPalette, StackAndHeapPalettesAgree)
{
    Matrix4x4f bone0;
    // Bone 0 gets a rotation about a tilted axis plus a translation, so its matrix has few zero or
    // one elements.
    QuaternionToMatrix4x4(AxisAngleToQuaternion(Vector3f(0, 0.6f, 0.8f), 0.7f), bone0);
    bone0.SetPosition(Vector3f(0.5f, -2, 1));
    std::vector<float> results[2];
    const int boneCounts[2] = {30, 31};
    for (int i = 0; i < 2; ++i)
    {
        LineJob line(60, boneCounts[i], bone0);
        for (int b = 1; b < boneCounts[i]; ++b)
            line.bones[b].SetTranslate(Vector3f(float(b), 0, 0));
        for (int v = 0; v < 60; ++v)
            line.skin[v] = v % 30;  // both palettes hold these 30 bones
        line.job.bounds = nullptr;
        SkinMesh(line.job);
        results[i] = line.output;
    }
    // Byte comparison: the two runs must agree exactly, not just closely.
    EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)));
    EXPECT_FLOAT_EQ(results[0][3 * 29], 29.0f + 29.0f);  // vertex 29 on bone 29, moved by 29 along x
}

// A tangent stream without normals has no vector routine; the general loop still bends it.
TEST(SkinMeshTangents, TangentWithoutNormalIsDeformed)
{
    TwoBoneRig rig;
    const int32_t skin = 1;
    const float input[7] = {2, 0, 0, 0, 1, 0, -1};  // position, tangent
    float output[7] = {};
    SkinningJob job;
    job.boneMatrices = rig.bones;
    job.bindPoses = rig.bindPoses;
    job.boneCount = 2;
    job.bonesPerVertex = 1;
    job.skin = &skin;
    job.input = input;
    job.output = output;
    // 28 bytes: a position, then a four-float tangent at offset 12.
    job.inputStride = job.outputStride = 28;
    job.copyOffset = 12;
    job.skinTangents = true;
    job.tangentOffset = 12;
    job.vertexCount = 1;
    SkinMesh(job);
    ExpectNear(Vector3f(output[0], output[1], output[2]), Vector3f(1, 1, 0), "position");
    ExpectNear(Vector3f(output[3], output[4], output[5]), Vector3f(-1, 0, 0), "tangent");
    // The tangent's w comes through unchanged.
    EXPECT_EQ(output[6], -1.0f);
}
