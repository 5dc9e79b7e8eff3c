// The batch draw of mesh renderers that the render loops' dynamic batching calls.
#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"

namespace
{
// Small meshes only: the processor transforms every batched vertex.
constexpr int kMaxBatchedChannelVertices = 900;
// This caps the indices one dynamic run writes, counting the 3 extra reserved per record.
constexpr int kMaxBatchedIndices = 32000;

// One index buffer is shared by every static run. Each run allocates it and empties it before
// filling.
DynamicBatch::IndexBuffer gStaticBatchIndices;

struct BatchRecord
{
    Mesh* mesh = nullptr;
    const SubMesh* submesh = nullptr;
    VBO* vbo = nullptr;
    // This holds the channels the pass reads that the mesh's buffer lacks, as reported by
    // PrepareVBO.
    uint32_t missing = 0;
    int staticBatchIndex = 0;
    int transformType = 0;

    // Strip, IndexCount and VertexCount read the submesh, so they may only be called on a drawable
    // record.
    bool Drawable() const { return mesh && submesh && vbo; }
    bool Strip() const { return submesh->isTriStrip != 0; }
    int IndexCount() const { return int(submesh->indexCount); }
    int VertexCount() const { return int(submesh->vertexCount); }
};

// The record stays undrawable when the renderer has no mesh, the mesh has no submeshes, or
// PrepareVBO returns no buffer. The submesh index is clamped to the last submesh.
BatchRecord Describe(const DynamicBatchEntry& entry, uint32_t required)
{
    BatchRecord record;
    MeshRenderer& renderer = static_cast<MeshRenderer&>(*entry.renderer);
    record.staticBatchIndex = renderer.GetStaticBatchIndex();
    record.transformType = entry.transformFlags;
    record.mesh = renderer.GetMeshUsedForRendering();
    if (!record.mesh || record.mesh->m_SubMeshes.empty())
        return record;
    const unsigned last = unsigned(record.mesh->m_SubMeshes.size() - 1);
    record.submesh = &record.mesh->m_SubMeshes[std::min(unsigned(entry.submeshIndex), last)];
    // PrepareVBO uploads what the pass's channel mask needs and fills record.missing.
    record.vbo = record.mesh->PrepareVBO(required, record.missing);
    return record;
}

Matrix4x4f MatrixOf(const DynamicBatchEntry& entry)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), entry.matrix, sizeof entry.matrix);
    return matrix;
}

// The raw entry index is passed on, and DrawMeshSubsetVBO clamps it the same way Describe did.
void DrawAlone(const DynamicBatchEntry& entry, const BatchRecord& record, const VertexChannelBindings& pass)
{
    if (!record.Drawable())
        return;
    SetupObjectMatrix(MatrixOf(entry), entry.transformFlags);
    DrawMeshSubsetVBO(*record.vbo, *record.mesh, pass, entry.submeshIndex, record.missing);
}

int CountChannels(uint32_t mask)
{
    // Each step clears the lowest set bit. For example, 0b1011 takes 3 steps and gives 3.
    int count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// Ranges of one combined mesh drawn through one index list. Answers how many records it used.
int RenderStaticRun(const DynamicBatchEntry* entries, int count, const BatchRecord& first, const VertexChannelBindings& pass,
                    uint32_t required)
{
    // The shared buffer is allocated and then emptied before this run fills it.
    DynamicBatch::AllocateBuffer(gStaticBatchIndices);
    gStaticBatchIndices.used = 0;
    int runLength = 1;
    // The count starts at the first record's indices plus 1, and every joining record adds its own
    // indices plus 3.
    int running = first.IndexCount() + 1;
    std::vector<BatchRecord> records{first};
    for (; runLength < count; ++runLength)
    {
        const BatchRecord next = Describe(entries[runLength], required);
        // A record joins only if it shares the combined mesh, strip mode, buffer, transform type
        // and missing channels, and its indices still fit. Room is checked in bytes at 2 per
        // index. With a capacity of 64 bytes and 12 indices per record, running is 13, then
        // (13+15)*2=56 fits and running becomes 28, then (28+15)*2=86 stops the run.
        if (!next.Drawable() || (running + next.IndexCount() + 3) * 2 >= gStaticBatchIndices.capacityBytes ||
            next.staticBatchIndex != first.staticBatchIndex || next.Strip() != first.Strip() || next.vbo != first.vbo ||
            next.transformType != first.transformType || next.missing != first.missing)
            break;
        running += next.IndexCount() + 3;
        records.push_back(next);
    }
    VBOSourceData layout;
    // The combined index list is 16-bit: the submeshes of a 32-bit mesh are drawn one by one.
    if (runLength == 1 || !first.vbo->GetLayout(layout) || !layout.indices || layout.indexSize != 2)
    {
        for (int i = 0; i < runLength; ++i)
            DrawAlone(entries[i], records[size_t(i)], pass);
        return runLength;
    }
    // firstVertex starts at INT32_MAX so that the first minimum replaces it. Submeshes covering
    // vertices 100..150 and 40..60 give firstVertex 40, endVertex 150 and vertexSum 70.
    int firstVertex = INT32_MAX, endVertex = 0, vertexSum = 0, triangles = 0;
    for (const BatchRecord& record : records)
    {
        DynamicBatch::AppendIndices(gStaticBatchIndices, *record.submesh, layout.indices, layout.indexSize);
        firstVertex = std::min(firstVertex, int(record.submesh->firstVertex));
        endVertex = std::max(endVertex, int(record.submesh->firstVertex + record.submesh->vertexCount));
        vertexSum += record.VertexCount();
        triangles += int(record.submesh->triangleCount);
    }
    // The whole combined draw uses the last entry's matrix and transform flags.
    SetupObjectMatrix(MatrixOf(entries[runLength - 1]), entries[runLength - 1].transformFlags);
    first.vbo->DrawWithIndices(pass, gStaticBatchIndices.indices, gStaticBatchIndices.used, first.Strip(), triangles,
                               firstVertex, endVertex, vertexSum, first.missing);
    return runLength;
}

// Small meshes transformed to world space into one chunk of the device's dynamic buffer.
int RenderDynamicRun(const DynamicBatchEntry* entries, int count, const BatchRecord& first,
                     const VertexChannelBindings& pass, uint32_t required)
{
    // Vertex size is weighed as channels times vertices, so with 3 channels a mesh may have at
    // most 300 vertices.
    const int channels = CountChannels(required);
    const BuildSettings* settings = GetBuildSettingsPtr();
    const bool enabled = settings == nullptr || settings->enableDynamicBatching;
    // The first record cannot batch when it lacks channels, when batching is off in the build
    // settings (no settings counts as on), or when it is too large. It is drawn alone and one
    // record is consumed.
    if (first.missing != 0 || !enabled || channels * first.VertexCount() > kMaxBatchedChannelVertices ||
        first.IndexCount() + 1 > kMaxBatchedIndices)
    {
        DrawAlone(entries[0], first, pass);
        return 1;
    }
    std::vector<BatchRecord> records{first};
    int indices = first.IndexCount() + 3, vertices = first.VertexCount();
    int runLength = 1;
    for (; runLength < count; ++runLength)
    {
        const BatchRecord next = Describe(entries[runLength], required);
        // A statically batched record ends a dynamic run, as does any record that is too large or
        // differs in strip mode, transform type or missing channels.
        if (!next.Drawable() || next.staticBatchIndex != 0 || channels * next.VertexCount() > kMaxBatchedChannelVertices ||
            indices + next.IndexCount() + 3 > kMaxBatchedIndices || next.Strip() != first.Strip() ||
            next.transformType != first.transformType || next.missing != first.missing)
            break;
        indices += next.IndexCount() + 3;
        vertices += next.VertexCount();
        records.push_back(next);
    }
    // No second record joined, so a chunk would save nothing.
    if (runLength == 1)
    {
        DrawAlone(entries[0], first, pass);
        return 1;
    }
    DynamicVBO& chunk = GetGfxDevice().GetDynamicVBO();
    void* chunkVertices = nullptr;
    void* chunkIndices = nullptr;
    // The chunk is sized by the summed vertices and by the indices with 3 reserved per record.
    const bool gotChunk = chunk.GetChunk(required, vertices, indices, first.Strip() ? kChunkIndexedStrip : kChunkTriangles,
                                         &chunkVertices, &chunkIndices);
    // On failure, a chunk that was handed out is released empty, and then every record is drawn
    // alone.
    if (!gotChunk || !chunkVertices || !chunkIndices)
    {
        if (gotChunk)
            chunk.ReleaseChunk(0, 0);
        for (int i = 0; i < runLength; ++i)
            DrawAlone(entries[i], records[size_t(i)], pass);
        return runLength;
    }
    const int stride = GetVertexStrideForMask(required);
    uint8_t* vertexOut = static_cast<uint8_t*>(chunkVertices);
    uint16_t* indexOut = static_cast<uint16_t*>(chunkIndices);
    int vertexCount = 0, indexCount = 0;
    for (int i = 0; i < runLength; ++i)
        DynamicBatch::AppendVertices(vertexOut, indexOut, vertexCount, indexCount, entries[i].matrix, *records[size_t(i)].vbo,
                                     *records[size_t(i)].submesh, required, stride);
    // The chunk is released with the counts actually written, which can be below those requested.
    chunk.ReleaseChunk(vertexCount, indexCount);
    // The vertices carry any scale now: the draw normalises instead of rescaling uniformly.
    int transformType = first.transformType;
    // A uniform-scale flag is changed to non-uniform. The other flag bits are kept.
    if (transformType & kUniformScaleTransform)
        transformType = (transformType & ~kUniformScaleTransform) | kNonUniformScaleTransform;
    SetupObjectMatrix(Matrix4x4f::identity, transformType);
    // A strip of n indices draws n-2 triangles, and a list draws n/3, so 36 list indices draw 12.
    chunk.DrawChunk(pass, first.Strip() ? indexCount - 2 : indexCount / 3);
    return runLength;
}
} // namespace

bool RenderMeshRendererBatch(const DynamicBatchEntry* entries, int count, const VertexChannelBindings& pass)
{
    // Every mesh is prepared against the pass's channel mask, and records join only when they miss
    // the same channels.
    const uint32_t required = pass.GetSourceMask();
    for (int i = 0; i < count;)
    {
        // An undrawable record is skipped on its own, and the next entry starts a new run.
        const BatchRecord first = Describe(entries[i], required);
        if (!first.Drawable())
        {
            ++i;
            continue;
        }
        // Each run consumes at least one record, so the loop always advances.
        i += first.staticBatchIndex != 0 ? RenderStaticRun(entries + i, count - i, first, pass, required)
                                         : RenderDynamicRun(entries + i, count - i, first, pass, required);
    }
    return true;
}
