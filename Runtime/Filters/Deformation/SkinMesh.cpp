/*
 * Deforms vertex positions, normals and tangents by bone poses and can measure the deformed
 * bounds. SkinMesh combines the base matrix, bone matrices and bind poses into one pose array,
 * points the job at it and calls SkinVertices. SkinVertices uses a vector routine when the layout
 * is tightly packed and no bounds are wanted, and otherwise the templated plain loop. The plain
 * loop blends each vertex's poses, transforms its data and copies the remaining words from input
 * to output.
 */
#include "Runtime/Filters/Deformation/SkinMesh.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/SkinningRoutines.h"
#include "Runtime/GfxDevice/VectorUnit.h"

namespace
{
constexpr int kMaxStackBones = 30;  // 30 * 64 + 31 bytes stay under 2000 bytes of stack
constexpr int kPrefetchAhead = 256;

// memcpy reads through the byte pointer without assuming the vertex data is aligned for floats.
inline Vector3f LoadVector3(const uint8_t* at)
{
    Vector3f v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

inline void StoreVector3(uint8_t* at, const Vector3f& v)
{
    std::memcpy(at, &v, sizeof(v));
}

// The blend of the vertex's poses, in the order the vector routines sum them. Only the upper three
// rows are blended: the bottom row never reaches a vertex. One bone needs no blend at all.
template<int Bones>
inline const Matrix4x4f& BlendPoses(Matrix4x4f& scratch, const Matrix4x4f* poses, const void* skin, int vertex)
{
    // With one bone, the skin data is one int32 bone index per vertex, and that pose is used
    // directly.
    if constexpr (Bones == 1)
        return poses[static_cast<const int32_t*>(skin)[vertex]];
    else
    {
        using Record = std::conditional_t<Bones == 2, BoneInfluence2, BoneInfluence>;
        const Record& influence = static_cast<const Record*>(skin)[vertex];
        const float* p0 = poses[influence.boneIndex[0]].m_Data;
        const float w0 = influence.weight[0];
        float* m = scratch.m_Data;
        // Each of the 12 blended entries is a weighted sum. For example, weights 0.25 and 0.75 on
        // entries 2 and 6 give 0.25*2 + 0.75*6 = 5.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                m[row + 4 * column] = p0[row + 4 * column] * w0;
        for (int k = 1; k < Bones; ++k)
        {
            const float* p = poses[influence.boneIndex[k]].m_Data;
            const float w = influence.weight[k];
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 3; ++row)
                    m[row + 4 * column] += p[row + 4 * column] * w;
        }
        return scratch;
    }
}

// One plain loop for every variant. Compact vertices read the normal at byte 12 and copy the two
// words at 24; the general form honours the job's offsets.
template<int Bones, bool Normals, bool Tangents, bool Compact, bool Bounds>
void SkinLoop(const SkinningJob& job, MinMaxAABB& box)
{
    const uint8_t* in = static_cast<const uint8_t*>(job.input);
    uint8_t* out = static_cast<uint8_t*>(job.output);
    const int normalOffset = Compact ? 12 : job.normalOffset;
    const int copyOffset = Compact ? 24 : job.copyOffset;
    const int copyWords = Compact ? 2 : job.copySize / 4;
    const int tangentOffset = job.tangentOffset;
    const uint8_t* end = in + size_t(job.vertexCount) * size_t(job.inputStride);

    Matrix4x4f scratch;
    for (int v = 0; v < job.vertexCount; ++v)
    {
        // Prefetching stops once the address 256 bytes ahead would pass the end of the input.
        if (in + kPrefetchAhead < end)
            __builtin_prefetch(in + kPrefetchAhead);
        const Matrix4x4f& m = BlendPoses<Bones>(scratch, job.poses, job.skin, v);

        const Vector3f position = m.MultiplyPoint3(LoadVector3(in));
        StoreVector3(out, position);
        if constexpr (Bounds)
            box.Encapsulate(position);
        if constexpr (Normals)
            StoreVector3(out + normalOffset, m.MultiplyVector3(LoadVector3(in + normalOffset)));
        if constexpr (Tangents)
        {
            StoreVector3(out + tangentOffset, m.MultiplyVector3(LoadVector3(in + tangentOffset)));
            std::memcpy(out + tangentOffset + 12, in + tangentOffset + 12, 4);  // handedness, bit for bit
        }
        // Words that are not deformed are copied unchanged so the output vertex is complete; the
        // compact form copies 8 bytes at offset 24.
        std::memcpy(out + copyOffset, in + copyOffset, size_t(copyWords) * 4);

        in += job.inputStride;
        out += job.outputStride;
    }
}

template<bool Normals, bool Tangents, bool Compact, bool Bounds>
void SkinLoopForBones(const SkinningJob& job, MinMaxAABB& box)
{
    switch (job.bonesPerVertex)
    {
    case 1: SkinLoop<1, Normals, Tangents, Compact, Bounds>(job, box); break;
    case 2: SkinLoop<2, Normals, Tangents, Compact, Bounds>(job, box); break;
    case 4: SkinLoop<4, Normals, Tangents, Compact, Bounds>(job, box); break;
    // Any other bone count skins nothing, and SkinVertices then reports zero bounds.
    default: break;
    }
}

template<bool Bounds>
void RunPlainLoop(const SkinningJob& job, MinMaxAABB& box)
{
    // The compact form is chosen only together with normals.
    const bool compact = job.copyOffset == 24 && job.copySize == 8;
    if (job.skinNormals)
    {
        if (compact)
            job.skinTangents ? SkinLoopForBones<true, true, true, Bounds>(job, box)
                             : SkinLoopForBones<true, false, true, Bounds>(job, box);
        else
            job.skinTangents ? SkinLoopForBones<true, true, false, Bounds>(job, box)
                             : SkinLoopForBones<true, false, false, Bounds>(job, box);
    }
    // A tangent without a normal still needs deforming: the general loop handles it alone.
    else if (job.skinTangents)
        SkinLoopForBones<false, true, false, Bounds>(job, box);
    else
        SkinLoopForBones<false, false, false, Bounds>(job, box);
}

// The vector routines take no offsets or strides: they fit only vertices packed as position,
// normal, copied words, tangent, with equal input and output strides.
bool FitsPackedLayout(const SkinningJob& job)
{
    if (job.inputStride != job.outputStride)
        return false;
    if (job.skinTangents && !job.skinNormals)
        return false;
    // Trace with normals, tangents and 8 copied bytes: offset 12 becomes 24 after normals, so
    // copyOffset must be 24. The tangent then sits at 32 and the vertex ends at 48, which must
    // equal the stride.
    int offset = 12;
    if (job.skinNormals)
    {
        if (job.normalOffset != 12 && !(job.copyOffset == 24 && job.copySize == 8))
            return false;
        offset += 12;
    }
    if (job.copyOffset != offset)
        return false;
    offset += job.copySize;
    if (job.skinTangents)
    {
        if (job.tangentOffset != offset)
            return false;
        offset += 16;
    }
    return offset == job.inputStride;
}

bool TryVectorRoutine(const SkinningJob& job)
{
    // Copied data must be whole 4-byte words, since the routine is looked up by word count.
    if (job.copySize % 4 != 0 || !FitsPackedLayout(job))
        return false;
    const SkinVerticesRoutine routine =
        FindSkinVerticesRoutine(job.bonesPerVertex, job.skinNormals, job.skinTangents, job.copySize / 4);
    // When no routine fits this combination, the job goes to the plain loop.
    if (!routine)
        return false;

    const uint8_t* poses = reinterpret_cast<const uint8_t*>(job.poses);
    // At most 64 poses (4096 bytes) are prefetched, one call per 32 bytes.
    const int poseBytes = std::min(64 * job.boneCount, 4096);
    for (int at = 0; at < poseBytes; at += 32)
        __builtin_prefetch(poses + at);
    const uint8_t* input = static_cast<const uint8_t*>(job.input);
    // Input prefetch starts at the second vertex and covers at most 512 bytes. A single vertex
    // gives 0, so nothing is prefetched.
    const int inputBytes = std::min(job.inputStride * (job.vertexCount - 1), 512);
    for (int at = 0; at < inputBytes; at += 32)
        __builtin_prefetch(input + job.inputStride + at);

    routine(job.poses->m_Data, input, input + size_t(job.vertexCount) * size_t(job.inputStride), job.skin,
            job.output);
    return true;
}
}  // namespace

void SkinVertices(SkinningJob& job)
{
    // No vertices or any missing buffer means nothing is skinned, and requested bounds are set to
    // a zero box.
    if (job.vertexCount <= 0 || !job.poses || !job.skin || !job.input || !job.output)
    {
        if (job.bounds)
            *job.bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    MinMaxAABB box;
    // Bounds always take the plain loop, since the vector routines produce no box.
    if (job.bounds)
    {
        RunPlainLoop<true>(job, box);
        // A vertex form the loops do not know skins nothing: zero bounds, not an inverted box.
        const bool skinned = job.bonesPerVertex == 1 || job.bonesPerVertex == 2 || job.bonesPerVertex == 4;
        *job.bounds = skinned ? AABB(box) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    // Without bounds the vector routine is tried first, and the plain loop runs only when it
    // declines.
    if (!TryVectorRoutine(job))
        RunPlainLoop<false>(job, box);
}

void SkinMesh(SkinningJob& job)
{
    // Without bone data the pose pointer is nulled, which sends SkinVertices down its empty path.
    if (job.boneCount <= 0 || !job.boneMatrices || !job.bindPoses)
    {
        job.poses = nullptr;
        SkinVertices(job);
        return;
    }
    alignas(32) float stackPoses[kMaxStackBones * 16];
    float* poses = stackPoses;
    // More than 30 bones use a 32-byte aligned heap block; for example, 40 bones need 40*64 = 2560
    // bytes.
    if (job.boneCount > kMaxStackBones)
        poses = static_cast<float*>(::operator new[](size_t(job.boneCount) * sizeof(Matrix4x4f), std::align_val_t(32)));

    MultiplyMatrixArrayWithBase4x4_NEON(job.baseMatrix.m_Data, job.boneMatrices->m_Data, job.bindPoses->m_Data, poses,
                                        job.boneCount);
    job.poses = reinterpret_cast<const Matrix4x4f*>(poses);
    SkinVertices(job);
    // The pointer is reset so the job never keeps a pointer to stack or freed memory after
    // returning.
    job.poses = nullptr;

    // Only the heap block is freed, with the same alignment it was allocated with.
    if (poses != stackPoses)
        ::operator delete[](poses, std::align_val_t(32));
}
