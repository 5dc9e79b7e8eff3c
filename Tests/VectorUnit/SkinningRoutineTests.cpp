/*
 * Runs every skinning routine over random streams of each layout, each bone count, and counts of
 * 0, 1, 3 and 17, and compares the results with a double-precision blend of the palette.
 * LayoutCase describes a layout's channels, copied block size and stride. SkinStream builds the
 * palette, the interleaved vertices and the influences for one case, runs a routine over them, and
 * computes the model blend. ExpectVertexMatchesModel checks each output vertex against that blend.
 * Further tests cover identity palettes, weights used as given, and how FindSkinVerticesRoutine
 * and SkinLayoutStride map a job to a routine and a stride.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/SkinningRoutines.h"
#include "Tests/VectorUnit/VectorUnitTestSupport.h"

using namespace vector_unit_test;

namespace
{
struct LayoutCase
{
    SkinLayout layout;
    const char* name;
    bool normals;
    bool tangents;
    int blockBytes;
    int stride;
};
// Each stride is 12 bytes of position, 12 of normal, the copied block, and for tangents 16 more.
// For example, Tangents_Copy4Ints is 12 + 12 + 16 + 16 = 56, and NoNormals is 12 + 8 = 20.
const LayoutCase kLayouts[] = {
    {kSkinLayoutNormals, "Normals", true, false, 8, 32},
    {kSkinLayoutNormalsCopy4Ints, "Copy4Ints", true, false, 16, 40},
    {kSkinLayoutNoNormals, "NoNormals", false, false, 8, 20},
    {kSkinLayoutNoNormalsCopy4Ints, "NoNormals_Copy4Ints", false, false, 16, 28},
    {kSkinLayoutTangents, "Tangents", true, true, 8, 48},
    {kSkinLayoutTangentsCopy4Ints, "Tangents_Copy4Ints", true, true, 16, 56},
};
// These are the bone counts the routine tables have rows for. Influence indices are drawn from the
// kPaletteSize palette matrices.
const int kBoneCounts[] = {1, 2, 4};
constexpr int kPaletteSize = 5;

// Maps 1, 2 and 4 bones to rows 0, 1 and 2 of the routine tables.
int BoneRow(int bones) { return bones == 1 ? 0 : bones == 2 ? 1 : 2; }
// One bone stores only a 4-byte index. Two and four bones store their float weights first, then
// their int32 indices, so 2 bones take 8 + 8 = 16 bytes and 4 bones take 16 + 16 = 32.
int InfluenceBytes(int bones) { return bones == 1 ? 4 : bones == 2 ? 16 : 32; }

// A skinned stream: random palette, vertices and influences; the copied blocks and the tangents'
// w hold NaN patterns in the first vertex.
struct SkinStream
{
    LayoutCase layout;
    int bones;
    int count;
    std::vector<float> palette;
    std::vector<uint8_t> source;
    std::vector<uint8_t> influences;

    SkinStream(const LayoutCase& l, int boneCount, int vertexCount, std::mt19937& rng)
        : layout(l), bones(boneCount), count(vertexCount), palette(16 * kPaletteSize),
          // Exactly the counted bytes (never empty, so the pointers stay valid for a count of 0).
          source(static_cast<size_t>(l.stride) * (vertexCount ? vertexCount : 1)),
          influences(static_cast<size_t>(InfluenceBytes(boneCount)) * (vertexCount ? vertexCount : 1))
    {
        for (float& f : palette)
            f = RandomFloat(rng, -2.0f, 2.0f);
        // Each vertex gets random position and normal floats, random block words, and a tangent in
        // [-1, 1) whose w alternates. Vertex 0 then has its first and last block words and its
        // tangent w overwritten.
        for (int v = 0; v < count; ++v)
        {
            uint8_t* p = &source[static_cast<size_t>(v) * l.stride];
            const int floats = 3 + (l.normals ? 3 : 0);
            for (int i = 0; i < floats; ++i)
                PutFloat(p + 4 * i, RandomFloat(rng, -10.0f, 10.0f));
            uint8_t* block = p + 4 * floats;
            // The block takes raw random words, so any pattern, NaNs included, may appear.
            for (int i = 0; i < l.blockBytes / 4; ++i)
                PutWord(block + 4 * i, static_cast<uint32_t>(rng()));
            if (l.tangents)
            {
                uint8_t* t = block + l.blockBytes;
                for (int i = 0; i < 3; ++i)
                    PutFloat(t + 4 * i, RandomFloat(rng, -1.0f, 1.0f));
                // Odd vertices get w = 1 and even ones get -1.
                PutFloat(t + 12, v % 2 ? 1.0f : -1.0f);
            }
            if (v == 0)
            {
                PutWord(block, kSignallingNaN);
                PutWord(block + l.blockBytes - 4, kQuietNaN);
                if (l.tangents)
                    PutWord(block + l.blockBytes + 12, kQuietNaN);
            }
            uint8_t* inf = &influences[static_cast<size_t>(v) * InfluenceBytes(bones)];
            for (int b = 0; b < bones; ++b)
            {
                // Weights are random in [0, 1) and not normalised. A single bone stores no weight,
                // and ModelBlend treats its weight as 1.
                if (bones > 1)
                    PutFloat(inf + 4 * b, RandomFloat(rng, 0.0f, 1.0f));
                const int32_t index = static_cast<int32_t>(rng() % kPaletteSize);
                // Indices follow all the weights: with 4 bones, index b sits at byte 16 + 4b of
                // the record.
                std::memcpy(inf + (bones > 1 ? 4 * bones : 0) + 4 * b, &index, 4);
            }
        }
    }

    // Covers count vertices only, so a count of 0 gives 0 bytes and Run passes an end pointer
    // equal to the start.
    size_t Bytes() const { return static_cast<size_t>(layout.stride) * count; }
    void Run(SkinVerticesRoutine routine, uint8_t* destination) const
    {
        routine(palette.data(), source.data(), source.data() + Bytes(), influences.data(), destination);
    }

    // The blended matrix of vertex v in double precision.
    void ModelBlend(int v, Model* s) const
    {
        // Sums weight times palette matrix over the vertex's bones in double, keeping the
        // magnitudes for Near. With one bone, s is that palette matrix.
        const uint8_t* inf = &influences[static_cast<size_t>(v) * InfluenceBytes(bones)];
        for (int e = 0; e < 16; ++e)
            s[e] = Model();
        for (int b = 0; b < bones; ++b)
        {
            const double w = bones > 1 ? GetFloat(inf + 4 * b) : 1.0;
            int32_t index;
            std::memcpy(&index, inf + (bones > 1 ? 4 * bones : 0) + 4 * b, 4);
            for (int e = 0; e < 16; ++e)
                s[e].Add(palette[16 * index + e] * w);
        }
    }
};

// Checks one output vertex against the model: transformed channels near it, copied bytes equal.
void ExpectVertexMatchesModel(const SkinStream& s, int v, const uint8_t* out)
{
    const LayoutCase& l = s.layout;
    const uint8_t* in = &s.source[static_cast<size_t>(v) * l.stride];
    // The output vertex sits at the same offset as its source vertex, because the routines write
    // with the source stride.
    out += static_cast<size_t>(v) * l.stride;
    Model m[16];
    s.ModelBlend(v, m);
    // Row r of a transformed channel sums m(r, c) times input component c. Points also add the
    // translation m[12 + r]; directions don't. Add(Model, factor) carries each blended element's
    // magnitude into the bound.
    auto expectTransformed = [&](int offset, bool point, const char* what) {
        for (int r = 0; r < 3; ++r)
        {
            Model expected;
            for (int c = 0; c < 3; ++c)
                expected.Add(m[r + 4 * c], GetFloat(in + offset + 4 * c));
            if (point)
                expected.Add(m[r + 12], 1.0);
            EXPECT_TRUE(Near(expected, GetFloat(out + offset + 4 * r)))
                << what << " row " << r << " of vertex " << v << ": " << expected.value << " vs " << GetFloat(out + offset + 4 * r);
        }
    };
    expectTransformed(0, true, "position");
    // The block follows the position at byte 12, or the normal at byte 24.
    int block = 12;
    if (l.normals)
    {
        expectTransformed(12, false, "normal");
        block = 24;
    }
    // Compared as bytes, so vertex 0's NaN words must come through with their payloads.
    EXPECT_EQ(0, std::memcmp(in + block, out + block, l.blockBytes)) << "block of vertex " << v;
    if (l.tangents)
    {
        expectTransformed(block + l.blockBytes, false, "tangent");
        // Tangent w sits 12 bytes into the tangent and is copied, not transformed.
        EXPECT_EQ(0, std::memcmp(in + block + l.blockBytes + 12, out + block + l.blockBytes + 12, 4)) << "tangent w of vertex " << v;
    }
}
}

// Every routine over counts 0, 1, 3 and 17: values of the blend model, blocks and tangent w bit for
// bit, nothing written past the last vertex, and each vector routine bit-equal to its scalar twin.
TEST(SkinningRoutines, EveryRoutineMatchesModelAndScalarTwin)
{
    // 3 bone counts by 6 layouts by 4 counts gives 72 cases. They share one generator, so changing
    // the loop order changes every later fixture.
    std::mt19937 rng(21);
    for (int bones : kBoneCounts)
        for (const LayoutCase& layout : kLayouts)
            for (int count : {0, 1, 3, 17})
            {
                SCOPED_TRACE(testing::Message() << bones << " bones, " << layout.name << ", count " << count);
                const SkinStream stream(layout, bones, count, rng);
                GuardedOutput vector(stream.Bytes()), scalar(stream.Bytes()), twin(stream.Bytes());
                // The vector and scalar outputs must be equal byte for byte; the VFP twin is held
                // to the model and its guard.
                stream.Run(kSkinVerticesRoutines[BoneRow(bones)][layout.layout], vector.data());
                stream.Run(kSkinVerticesRoutinesScalar[BoneRow(bones)][layout.layout], scalar.data());
                stream.Run(kSkinVerticesRoutinesVFP[BoneRow(bones)][layout.layout], twin.data());
                EXPECT_TRUE(vector.GuardIntact());
                EXPECT_TRUE(twin.GuardIntact());
                // With nothing to skin, the vector routine must write no byte at all, in the
                // writable part or the guard.
                if (count == 0)
                {
                    EXPECT_TRUE(vector.Untouched());
                }
                EXPECT_EQ(0, std::memcmp(vector.data(), scalar.data(), stream.Bytes()));
                for (int v = 0; v < count; ++v)
                {
                    ExpectVertexMatchesModel(stream, v, vector.data());
                    ExpectVertexMatchesModel(stream, v, twin.data());
                }
            }
}

TEST(SkinningRoutines, IdentityPaletteWithUnitWeightsKeepsTheVertices)
{
    std::mt19937 rng(4);
    const float weights[4] = {0.125f, 0.375f, 0.25f, 0.25f}; // sums to 1 exactly, by pairs too
    for (int bones : kBoneCounts)
        for (const LayoutCase& layout : kLayouts)
        {
            SCOPED_TRACE(testing::Message() << bones << " bones, " << layout.name);
            SkinStream stream(layout, bones, 3, rng);
            // e % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of a column-major 4x4
            // matrix.
            for (int i = 0; i < kPaletteSize; ++i)
                for (int e = 0; e < 16; ++e)
                    stream.palette[16 * i + e] = e % 5 == 0 ? 1.0f : 0.0f;
            // One bone has no weight to set, and two bones get 0.5 each. With an identity palette
            // the blend is exactly the identity, so every word, copied or transformed, must come
            // back unchanged.
            for (int v = 0; v < 3 && bones > 1; ++v)
                for (int b = 0; b < bones; ++b)
                    PutFloat(&stream.influences[static_cast<size_t>(v) * InfluenceBytes(bones)] + 4 * b,
                             bones == 2 ? 0.5f : weights[b]);
            GuardedOutput out(stream.Bytes());
            stream.Run(kSkinVerticesRoutines[BoneRow(bones)][layout.layout], out.data());
            for (size_t i = 0; i < stream.Bytes(); i += 4)
                EXPECT_EQ(GetWord(&stream.source[i]), GetWord(out.data() + i)) << "byte " << i;
        }
}

// Weights are used as given: 0.5 and 0.5 on one matrix is that matrix, 1 and 1 doubles every
// transformed value, translation included.
TEST(SkinningRoutines, WeightsAreNotNormalised)
{
    std::mt19937 rng(8);
    // The Tangents layout is 48 bytes: position at 0, normal at 12, an 8-byte block at 24, tangent
    // at 32 and w at 44.
    const LayoutCase& layout = kLayouts[kSkinLayoutTangents];
    SkinStream one(layout, 1, 3, rng);
    SkinStream two(layout, 2, 3, rng);
    // Both streams get the same vertices and palette, so only the influences differ.
    two.source = one.source;
    two.palette = one.palette;
    GuardedOutput oneOut(one.Bytes());
    one.Run(kSkinVerticesRoutines[0][layout.layout], oneOut.data());
    for (float weight : {0.5f, 1.0f})
    {
        for (int v = 0; v < 3; ++v)
        {
            // Each two-bone record gets two equal weights, and both of its indices are the
            // one-bone stream's index for vertex v. The blend is therefore 2 * weight times that
            // matrix.
            uint8_t* inf = &two.influences[16 * static_cast<size_t>(v)];
            PutFloat(inf, weight);
            PutFloat(inf + 4, weight);
            std::memcpy(inf + 8, &one.influences[4 * static_cast<size_t>(v)], 4);
            std::memcpy(inf + 12, &one.influences[4 * static_cast<size_t>(v)], 4);
        }
        GuardedOutput twoOut(two.Bytes());
        two.Run(kSkinVerticesRoutines[1][layout.layout], twoOut.data());
        // A weight of 0.5 gives a factor of 1 and a weight of 1.0 gives 2. Scaling by a power of
        // two is exact, so EXPECT_EQ can compare the floats.
        const float factor = weight * 2.0f;
        for (int v = 0; v < 3; ++v)
            for (int offset : {0, 4, 8, 12, 16, 20, 32, 36, 40})
            {
                const size_t at = static_cast<size_t>(v) * layout.stride + offset;
                EXPECT_EQ(GetFloat(oneOut.data() + at) * factor, GetFloat(twoOut.data() + at)) << "weight " << weight << " byte " << at;
            }
    }
}

TEST(SkinningRoutines, FindPicksTheRoutineOfTheJob)
{
    struct Case
    {
        int bones;
        bool normals, tangents;
        int words;
        SkinVerticesRoutine expected;
    };
    // words is the copied block size in 4-byte words: 2 for the 8-byte block, 4 for Copy4Ints.
    const Case cases[] = {
        {1, true, false, 2, s_SkinVertices_NEON},
        {1, false, false, 4, s_SkinVertices_NoNormals_Copy4Ints_NEON},
        {2, true, true, 2, s_SkinVertices2Bones_Tangents_NEON},
        {2, true, false, 4, s_SkinVertices2Bones_Copy4Ints_NEON},
        {4, true, true, 4, s_SkinVertices4Bones_Tangents_Copy4Ints_NEON},
        {4, false, false, 2, s_SkinVertices4Bones_NoNormals_NEON},
        // No routine: other block sizes, other bone counts, a tangent without a normal.
        {1, true, false, 0, nullptr},
        {2, true, false, 3, nullptr},
        {4, true, true, 5, nullptr},
        {3, true, false, 2, nullptr},
        {1, false, true, 2, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FindSkinVerticesRoutine(c.bones, c.normals, c.tangents, c.words))
            << c.bones << " bones, normals " << c.normals << ", tangents " << c.tangents << ", " << c.words << " words";
    // Strides must match kLayouts, which the other tests use to size their streams.
    for (const LayoutCase& l : kLayouts)
        EXPECT_EQ(l.stride, SkinLayoutStride(l.layout)) << l.name;
}
