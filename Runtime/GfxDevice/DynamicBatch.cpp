/*
 * Queues mesh renderer submeshes under one pass and draws them one by one or through the
 * pipeline's batch hook, and builds merged geometry for that hook. Add collects entries into a
 * growable array owned by the batch, flushing whenever the pass changes; Flush hands a run of two
 * or more to renderBatch and falls back to separate draws. The static helpers serve the batch
 * draw: AppendIndices concatenates 16-bit submesh indices into the shared IndexBuffer, while
 * AppendVertices writes world-space vertices and rebased indices into caller-supplied memory and
 * advances the caller's pointers and counts.
 */
#include "Runtime/GfxDevice/DynamicBatch.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Both hooks start null until SetDynamicBatchHooks installs them; null falls back to the device's
// world matrix and to separate draws.
DynamicBatchHooks gHooks;

void SetupObjectMatrix(const float matrix[16], int flags)
{
    if (gHooks.setupObjectMatrix)
        gHooks.setupObjectMatrix(matrix, flags);
    else
        GetGfxDevice().SetWorldMatrix(matrix);
}

// Draws one queued entry with its own matrix; used for single-entry flushes and refused batches.
void DrawAlone(const DynamicBatchEntry& entry, const VertexChannelBindings& pass)
{
    SetupObjectMatrix(entry.matrix, entry.transformFlags);
    entry.renderer->RenderSubmesh(entry.submeshIndex, pass);
}

// memcpy reads a float from a byte pointer with no alignment requirement.
float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Applies a column-major matrix to three floats: component i takes m[i], m[4+i] and m[8+i], plus
// m[12+i] only when point is true, so normals and tangents ignore translation. Writes exactly 12
// bytes.
void TransformInto(const float* m, const uint8_t* in, uint8_t* out, bool point)
{
    const float x = LoadFloat(in), y = LoadFloat(in + 4), z = LoadFloat(in + 8);
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = point ? ((m[i] * x + m[4 + i] * y) + m[8 + i] * z) + m[12 + i] : (m[i] * x + m[4 + i] * y) + m[8 + i] * z;
    std::memcpy(out, r, 12);
}
}

void SetDynamicBatchHooks(const DynamicBatchHooks& hooks)
{
    // Copies the hooks by value; a default-constructed set restores the fallbacks.
    gHooks = hooks;
}

DynamicBatch::~DynamicBatch()
{
    // Entries queued but never flushed are discarded, not drawn.
    std::free(m_Entries);
}

void DynamicBatch::Add(BatchRenderer* renderer, int submeshIndex, const VertexChannelBindings* pass, const float matrix[16],
                       int transformFlags)
{
    // A null renderer or pass queues nothing and draws nothing.
    if (!renderer || !pass)
        return;
    // A different pass ends the current run, which is drawn before the new pass is recorded, so
    // every queued entry shares m_Pass.
    if (pass != m_Pass)
    {
        Flush();
        m_Pass = pass;
    }
    GfxDevice& device = GetGfxDevice();
    // Unbatchable draws happen at once; entries already queued for this pass stay queued until the
    // next Flush.
    if (device.IsPositionRequiredForTexGen() || device.IsNormalRequiredForTexGen() ||
        renderer->GetBatchRendererType() != kMeshRendererType)
    {
        // Generated coordinates come from object-space vertices: such draws cannot be merged.
        SetupObjectMatrix(matrix, transformFlags);
        renderer->RenderSubmesh(submeshIndex, *pass);
        return;
    }
    if (m_Count == m_Capacity)
    {
        // Capacity doubles from 1 (1, 2, 4, 8...), so n entries cost about log2(n) reallocations.
        const int capacity = m_Capacity ? m_Capacity * 2 : 1;
        void* grown = std::realloc(m_Entries, sizeof(DynamicBatchEntry) * size_t(capacity));
        // On realloc failure the old block and count stay valid, and this one entry is drawn
        // directly rather than dropped.
        if (!grown)
        {
            SetupObjectMatrix(matrix, transformFlags);
            renderer->RenderSubmesh(submeshIndex, *pass);
            return;
        }
        m_Entries = static_cast<DynamicBatchEntry*>(grown);
        m_Capacity = capacity;
    }
    DynamicBatchEntry& entry = m_Entries[m_Count++];
    // The matrix is copied, so the caller's array need not outlive the call.
    std::memcpy(entry.matrix, matrix, sizeof entry.matrix);
    entry.renderer = renderer;
    entry.submeshIndex = submeshIndex;
    entry.transformFlags = transformFlags;
}

void DynamicBatch::Flush()
{
    // A single entry never reaches renderBatch; it is drawn the ordinary way.
    if (m_Count == 1)
        DrawAlone(m_Entries[0], *m_Pass);
    else if (m_Count > 1)
    {
        // With no hook, or when the hook returns false, each entry is drawn separately in queue
        // order.
        if (!gHooks.renderBatch || !gHooks.renderBatch(m_Entries, m_Count, *m_Pass))
            for (int i = 0; i < m_Count; ++i)
                DrawAlone(m_Entries[i], *m_Pass);
    }
    // Reset even when nothing was queued, so the next Add with any pass starts a fresh run.
    m_Count = 0;
    m_Pass = nullptr;
}

void DynamicBatch::AllocateBuffer(IndexBuffer& buffer)
{
    // Allocates once; a buffer that already holds memory is left alone, used count included.
    if (buffer.indices)
        return;
    buffer.indices = static_cast<uint16_t*>(std::malloc(kIndexBufferBytes));
    // On malloc failure capacity stays 0, so AppendIndices rejects every submesh. 0x18000 bytes
    // hold 49152 16-bit indices.
    buffer.capacityBytes = buffer.indices ? int(kIndexBufferBytes) : 0;
    buffer.used = 0;
}

void DynamicBatch::FreeBuffer(IndexBuffer& buffer)
{
    std::free(buffer.indices);
    // Back to the empty state, so a later AllocateBuffer allocates again.
    buffer = IndexBuffer();
}

int DynamicBatch::AppendIndices(IndexBuffer& buffer, const SubMesh& submesh, const void* indexData, int indexSize)
{
    const uint16_t* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(indexData) + submesh.firstByte);
    const int count = int(submesh.indexCount);
    const bool strip = submesh.isTriStrip != 0;
    const bool join = strip && buffer.used > 0;
    // Example: a strip of 5 indices into a non-empty buffer needs 2 joining indices, 5 copied and
    // 1 for the odd count, 8 in all; a triangle list of 6 needs just 6.
    const int needed = count + (join ? 2 : 0) + (strip && (count & 1) ? 1 : 0);
    // The combined list is 16-bit and drawn with the mesh's own buffer: a 32-bit mesh cannot join.
    if (indexSize != 2 || !buffer.indices || count <= 0 || (buffer.used + needed) * 2 > buffer.capacityBytes)
        return 0;
    // join implies used > 0, so out[-1] below is the last index already in the buffer.
    uint16_t* out = buffer.indices + buffer.used;
    if (join)
    {
        // Two repeated indices make degenerate triangles that join the strips.
        out[0] = out[-1];
        out[1] = source[0];
        out += 2;
    }
    // Indices are copied without rebasing, so every submesh appended here must index the same
    // vertex buffer.
    std::memcpy(out, source, size_t(count) * 2);
    out += count;
    if (strip && (count & 1))
    {
        // An odd strip flips the winding of what follows; one more index puts it back.
        *out = out[-1];
        ++out;
    }
    buffer.used += needed;
    // The answer is the vertex count, not the index count; 0 means nothing was written.
    return int(submesh.vertexCount);
}

void DynamicBatch::AppendVertices(uint8_t*& destinationVertices, uint16_t*& destinationIndices, int& vertexCount,
                                  int& indexCount, const float matrix[16], VBO& vbo, const SubMesh& submesh,
                                  uint32_t sourceMask, int destinationStride)
{
    VBOSourceData locked;
    // The returned stride is the interleaved vertex size, or 0 when each channel sits in its own
    // tightly packed array.
    const int stride = vbo.LockForRead(locked);
    VBOSourceData layout;
    vbo.GetLayout(layout);

    // Indices, rebased onto the vertices already in the chunk. The mesh's may be 32-bit; rebased they
    // index the chunk's few vertices, so they fit its 16-bit list.
    const uint8_t* source = layout.indices ? static_cast<const uint8_t*>(layout.indices) + submesh.firstByte : nullptr;
    const bool wide = layout.indexSize == 4;
    auto sourceIndex = [&](int i) {
        if (wide)
        {
            uint32_t value;
            std::memcpy(&value, source + size_t(i) * 4, 4);
            return int64_t(value);
        }
        uint16_t value;
        std::memcpy(&value, source + size_t(i) * 2, 2);
        return int64_t(value);
    };
    // Without index data in the layout no indices are written, though the vertices still are.
    const int count = source ? int(submesh.indexCount) : 0;
    // Example: 100 vertices already in the chunk and firstVertex 40 give rebase 60, so source
    // index 42 becomes 102.
    const int64_t rebase = int64_t(vertexCount) - int64_t(submesh.firstVertex);
    const bool strip = submesh.isTriStrip != 0;
    uint16_t* out = destinationIndices;
    if (count > 0)
    {
        // The join reads out[-1], so whenever vertexCount is non-zero destinationIndices must
        // directly follow the previous submesh's indices.
        if (strip && vertexCount != 0)
        {
            out[0] = out[-1];
            out[1] = uint16_t(sourceIndex(0) + rebase);
            out += 2;
        }
        for (int i = 0; i < count; ++i)
            *out++ = uint16_t(sourceIndex(i) + rebase);
        if (strip && (count & 1))
        {
            *out = out[-1];
            ++out;
        }
    }
    const int indicesWritten = int(out - destinationIndices);

    // Vertices: the pass's channels in channel order, packed at the destination stride.
    const int vertices = int(submesh.vertexCount);
    const uint8_t* channels[kVertexChannelCount] = {};
    int channelStride[kVertexChannelCount] = {};
    bool allPresent = true;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!(sourceMask & (1u << c)))
            continue;
        // A requested channel the mesh lacks is logged and left null; it also rules out the
        // strided path.
        if (!locked.channels[c])
        {
            ConsolePrintf("chns: %d req: %d\n", int(1u << c), int(sourceMask));
            allPresent = false;
            continue;
        }
        // With separate arrays each channel advances by its own size per vertex.
        channelStride[c] = stride ? stride : GetVertexChannelSize(c);
        channels[c] = static_cast<const uint8_t*>(locked.channels[c]) + size_t(submesh.firstVertex) * size_t(channelStride[c]);
    }

    // The strided transform reads one stream interleaved in channel order: the normal right after
    // the position and the copied channels one after another; anything else takes the loop below.
    const bool hasNormal = (sourceMask & kVertexChannelMaskNormal) != 0;
    bool contiguous = true;
    const uint8_t* expectedNext = nullptr;
    // Channels from color through UV1, in enum order, must each start exactly where the previous
    // present one ends.
    for (int c = kVertexChannelColor; c <= kVertexChannelUV1; ++c)
    {
        if (!(sourceMask & (1u << c)) || !channels[c])
            continue;
        if (expectedNext && channels[c] != expectedNext)
            contiguous = false;
        expectedNext = channels[c] + GetVertexChannelSize(c);
    }
    // BGRA colour needs a byte swap the strided transform does not do, and the destination stride
    // must equal the mask's packed size.
    const bool interleaved = allPresent && stride != 0 && channels[kVertexChannelVertex] && contiguous &&
                             (!hasNormal || channels[kVertexChannelNormal] == channels[kVertexChannelVertex] + 12) &&
                             destinationStride == GetVertexStrideForMask(sourceMask) && !gGraphicsCaps.useBGRAVertexColors;
    if (interleaved && vertices > 0)
    {
        Matrix4x4f transform;
        std::memcpy(transform.GetPtr(), matrix, sizeof(float) * 16);
        TransformVerticesStrided(channels[kVertexChannelVertex], channels[kVertexChannelNormal], channels[kVertexChannelColor],
                                 channels[kVertexChannelUV0], channels[kVertexChannelUV1], channels[kVertexChannelTangent],
                                 destinationVertices, &transform, vertices, stride);
    }
    else
    {
        for (int v = 0; v < vertices; ++v)
        {
            uint8_t* vertex = destinationVertices + size_t(v) * size_t(destinationStride);
            // Channels the mesh lacks would otherwise reach the GPU as whatever the chunk held.
            std::memset(vertex, 0, size_t(destinationStride));
            // offset advances by every requested channel's size even when the mesh lacks it, so
            // the layout follows the mask, not the mesh.
            size_t offset = 0;
            for (int c = 0; c < kVertexChannelCount; ++c)
            {
                if (!(sourceMask & (1u << c)))
                    continue;
                const int size = GetVertexChannelSize(c);
                if (const uint8_t* in = channels[c] ? channels[c] + size_t(v) * size_t(channelStride[c]) : nullptr)
                {
                    uint8_t* dst = vertex + offset;
                    if (c == kVertexChannelVertex)
                        TransformInto(matrix, in, dst, true);
                    else if (c == kVertexChannelNormal)
                        TransformInto(matrix, in, dst, false);
                    else if (c == kVertexChannelTangent)
                    {
                        TransformInto(matrix, in, dst, false);
                        // The tangent's fourth float is copied as is, not transformed.
                        std::memcpy(dst + 12, in + 12, 4);
                    }
                    else if (c == kVertexChannelColor && gGraphicsCaps.useBGRAVertexColors)
                    {
                        // Swaps bytes 0 and 2 and keeps 1 and 3.
                        dst[0] = in[2];
                        dst[1] = in[1];
                        dst[2] = in[0];
                        dst[3] = in[3];
                    }
                    else
                        std::memcpy(dst, in, size_t(size));
                }
                offset += size_t(size);
            }
        }
    }

    // The outputs advance past this submesh so a following call appends after it; indexCount
    // includes joining and padding indices.
    destinationIndices += indicesWritten;
    destinationVertices += size_t(vertices) * size_t(destinationStride);
    indexCount += indicesWritten;
    vertexCount += vertices;
    // Unlock comes before FinishRead, releasing what LockForRead took.
    vbo.Unlock();
    vbo.FinishRead();
}
