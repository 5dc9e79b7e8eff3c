/*
 * Tests the strided vertex transform routines for each channel set, each copied-word count from 0
 * to kStridedMaxCopiedWords, and vertex counts of 0, 1, 3 and 17. StridedStream builds an
 * interleaved source whose stride may be wider than the packed output, then runs a routine from
 * source to destination. ExpectMatchesModel reads the packed output back against a
 * double-precision model. Output guards catch writes past the last vertex, and each vector routine
 * must match its VFP twin bit for bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/VertexTransformRoutines.h"
#include "Tests/VectorUnit/VectorUnitTestSupport.h"

using namespace vector_unit_test;

namespace
{
// Indexed by StridedChannels and used only in trace messages.
const char* const kRowNames[] = {"XYZ", "XYZN", "XYZNT"};

// An interleaved source: position, normal, the k copied words, tangent, then `extra` bytes that
// no routine may copy (other channels of the stream).
struct StridedStream
{
    StridedChannels channels;
    int words;
    int extra;
    int count;
    int stride;
    int wordsOffset;
    int tangentOffset;
    std::vector<uint8_t> source;
    float matrix[16];

    StridedStream(StridedChannels c, int k, int extraBytes, int vertexCount, std::mt19937& rng)
        : channels(c), words(k), extra(extraBytes), count(vertexCount)
    {
        // For XYZNT with k = 2 and extra = 8: the words start at 24, the tangent at 24 + 8 = 32,
        // and the stride is 32 + 16 + 8 = 56.
        wordsOffset = c == kStridedXYZ ? 12 : 24;
        tangentOffset = wordsOffset + 4 * k;
        stride = tangentOffset + (c == kStridedXYZNT ? 16 : 0) + extra;
        // A count of 0 still allocates one stride, so data() points at storage. The whole buffer,
        // extra bytes included, starts out as random floats.
        source.resize(static_cast<size_t>(stride) * (count ? count : 1));
        for (size_t i = 0; i < source.size(); i += 4)
            PutFloat(&source[i], RandomFloat(rng, -10.0f, 10.0f));
        for (int v = 0; v < count; ++v)
        {
            uint8_t* p = &source[static_cast<size_t>(v) * stride];
            // Vertex 0's words alternate between the signalling and the quiet NaN; the other
            // vertices take raw random words.
            for (int w = 0; w < k; ++w)
                PutWord(p + wordsOffset + 4 * w, v == 0 ? (w % 2 ? kQuietNaN : kSignallingNaN) : static_cast<uint32_t>(rng()));
            if (c == kStridedXYZNT)
                PutWord(p + tangentOffset + 12, v == 0 ? kQuietNaN : 0xBF800000u /* -1 */);
        }
        for (float& f : matrix)
            f = RandomFloat(rng, -2.0f, 2.0f);
    }

    // The output packs position, normal, words and tangent with no extra bytes, so its stride can
    // be smaller than the source's.
    int OutputStride() const { return StridedOutputStride(channels, words); }
    size_t OutputBytes() const { return static_cast<size_t>(OutputStride()) * count; }
    void Run(TransformVerticesStridedRoutine routine, uint8_t* destination) const
    {
        const uint8_t* s = source.data();
        // end is stride * count past the start. The word and tangent pointers are null when there
        // are none, and the source stride tells the routine how far to step.
        routine(s, s + static_cast<size_t>(stride) * count, words ? s + wordsOffset : nullptr, matrix, destination, stride,
                channels == kStridedXYZNT ? s + tangentOffset : nullptr);
    }
};

void ExpectMatchesModel(const StridedStream& s, const uint8_t* output)
{
    for (int v = 0; v < s.count; ++v)
    {
        const uint8_t* in = &s.source[static_cast<size_t>(v) * s.stride];
        // Output vertices are packed at OutputStride, while source vertices sit at stride.
        const uint8_t* out = output + static_cast<size_t>(v) * s.OutputStride();
        auto expectTransformed = [&](const uint8_t* from, const uint8_t* to, bool point, const char* what) {
            for (int r = 0; r < 3; ++r)
            {
                Model expected;
                for (int c = 0; c < 3; ++c)
                    expected.Add(static_cast<double>(s.matrix[r + 4 * c]) * GetFloat(from + 4 * c));
                if (point)
                    expected.Add(s.matrix[12 + r]);
                EXPECT_TRUE(Near(expected, GetFloat(to + 4 * r))) << what << " row " << r << " of vertex " << v;
            }
        };
        expectTransformed(in, out, true, "position");
        int at = 12;
        if (s.channels != kStridedXYZ)
        {
            expectTransformed(in + 12, out + 12, false, "normal");
            at = 24;
        }
        // Words are read at their source offset and expected right after the normal, or after the
        // position for XYZ.
        EXPECT_EQ(0, std::memcmp(in + s.wordsOffset, out + at, 4 * static_cast<size_t>(s.words))) << "words of vertex " << v;
        at += 4 * s.words;
        if (s.channels == kStridedXYZNT)
        {
            expectTransformed(in + s.tangentOffset, out + at, false, "tangent");
            EXPECT_EQ(GetWord(in + s.tangentOffset + 12), GetWord(out + at + 12)) << "tangent w of vertex " << v;
        }
    }
}
}

// Every routine, every count of interest, a packed and a wider source stride: the model's values,
// copied words and tangent w bit for bit, nothing past the last output vertex, and the vector
// routine bit-equal to its scalar twin.
TEST(VertexTransformRoutines, EveryRoutineMatchesModelAndScalarTwin)
{
    std::mt19937 rng(31);
    // Covers every row and copied-word count, with a packed source and one 8 bytes wider, all
    // drawn from seed 31.
    for (int row = 0; row < kStridedChannelsCount; ++row)
        for (int k = 0; k <= kStridedMaxCopiedWords; ++k)
            for (int extra : {0, 8})
                for (int count : {0, 1, 3, 17})
                {
                    SCOPED_TRACE(testing::Message() << kRowNames[row] << "_" << k << ", extra " << extra << ", count " << count);
                    const StridedStream stream(static_cast<StridedChannels>(row), k, extra, count, rng);
                    GuardedOutput vector(stream.OutputBytes()), twin(stream.OutputBytes());
                    stream.Run(kTransformVerticesStridedRoutines[row][k], vector.data());
                    stream.Run(kTransformVerticesStridedRoutinesVFP[row][k], twin.data());
                    EXPECT_TRUE(vector.GuardIntact());
                    EXPECT_TRUE(twin.GuardIntact());
                    // With count 0, even the writable part must stay untouched.
                    if (count == 0)
                    {
                        EXPECT_TRUE(vector.Untouched());
                    }
                    EXPECT_EQ(0, std::memcmp(vector.data(), twin.data(), stream.OutputBytes()));
                    ExpectMatchesModel(stream, vector.data());
                }
}

// Identity keeps every value; a translation moves positions by exactly the translation and leaves
// directions alone.
TEST(VertexTransformRoutines, IdentityAndTranslationAreExact)
{
    std::mt19937 rng(2);
    const float translation[3] = {3.5f, -1.25f, 100.0f};
    for (bool translate : {false, true})
        for (int row = 0; row < kStridedChannelsCount; ++row)
        {
            SCOPED_TRACE(testing::Message() << kRowNames[row] << (translate ? " translated" : " identity"));
            // Uses three words and 4 extra bytes, so the output tangent starts at 24 + 12 = 36.
            StridedStream stream(static_cast<StridedChannels>(row), 3, 4, 5, rng);
            for (int e = 0; e < 16; ++e)
                stream.matrix[e] = e % 5 == 0 ? 1.0f : 0.0f;
            for (int r = 0; r < 3 && translate; ++r)
                stream.matrix[12 + r] = translation[r];
            GuardedOutput out(stream.OutputBytes());
            stream.Run(kTransformVerticesStridedRoutines[row][3], out.data());
            for (int v = 0; v < stream.count; ++v)
            {
                const uint8_t* in = &stream.source[static_cast<size_t>(v) * stream.stride];
                const uint8_t* o = out.data() + static_cast<size_t>(v) * stream.OutputStride();
                // With zero off-diagonal terms, the routine's result is the single float addition
                // x + t, the same as the expected value here, so the equality is exact.
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(GetFloat(in + 4 * r) + (translate ? translation[r] : 0.0f), GetFloat(o + 4 * r));
                if (row != kStridedXYZ)
                {
                    EXPECT_EQ(0, std::memcmp(in + 12, o + 12, 12));
                }
                if (row == kStridedXYZNT)
                {
                    // Tangent xyz and w together, 16 bytes, must come through unchanged.
                    EXPECT_EQ(0, std::memcmp(in + stream.tangentOffset, o + 24 + 12, 16));
                }
            }
        }
}

TEST(VertexTransformRoutines, ColourOnlyOutputStrides)
{
    // With one copied word: XYZ is 12 + 4 = 16, XYZN is 24 + 4 = 28, and XYZNT adds the 16-byte
    // tangent for 44.
    EXPECT_EQ(16, StridedOutputStride(kStridedXYZ, 1));
    EXPECT_EQ(28, StridedOutputStride(kStridedXYZN, 1));
    EXPECT_EQ(44, StridedOutputStride(kStridedXYZNT, 1));
}
