#pragma once
// CPU skinning of one mesh instance. A SkinningJob carries everything a skin pass reads and writes,
// and nothing in here touches engine objects, so a job can run on any thread; the skinned renderer
// code prepares the jobs on the main thread and runs them on the job scheduler.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class SkinnedRendererSkinning;

struct SkinningJob
{
    // Applied after every bone's matrix: the skinned vertices and bounds are in its target space.
    Matrix4x4f baseMatrix;
    // Bone-count local-to-world matrices (the job's, in frame memory) and bind poses (the mesh's).
    Matrix4x4f* boneMatrices = nullptr;
    const Matrix4x4f* bindPoses = nullptr;
    // 1, 2 or 4: the skin record form (bone index, BoneInfluence2, BoneInfluence).
    int32_t bonesPerVertex = 0;
    const void* skin = nullptr;
    int32_t boneCount = 0;

    // Every vertex starts with its position (3 floats). The normal (3 floats) lies at normalOffset,
    // the tangent (3 floats and a handedness sign) at tangentOffset, and the bytes skinning leaves
    // alone at [copyOffset, copyOffset + copySize), copied as 32-bit words. Input and output share
    // the offsets; only their strides may differ.
    const void* input = nullptr;
    void* output = nullptr;
    int32_t inputStride = 0;
    int32_t outputStride = 0;
    int32_t copyOffset = 0;
    int32_t copySize = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    // The output is the renderer's locked device buffer (handed back when the job is finished).
    bool outputIsDeviceBuffer = false;

    // Receives the bounds of the deformed positions; null computes none (and lets the vector
    // routines run, which do not report positions back).
    AABB* bounds = nullptr;
    int32_t vertexCount = 0;
    // Working palette, 32-byte aligned; set by SkinMesh while the job runs.
    const Matrix4x4f* poses = nullptr;
    SkinnedRendererSkinning* renderer = nullptr;
};

// Builds the palette (base * bone matrix * bind pose per bone) and skins the job's vertices.
// Up to 30 bones the palette lives on the running thread's stack.
void SkinMesh(SkinningJob& job);

// Skins the vertices with the job's palette, which must be set. Without a bounds target the
// vector-unit routines take every job whose vertices are packed the way they expect.
void SkinVertices(SkinningJob& job);
