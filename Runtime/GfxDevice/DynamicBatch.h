#pragma once
// Dynamic batching: the render loops queue each renderer's submesh instead of drawing it; a run of
// submeshes under one material pass is drawn together when the pass changes or the loop ends (one
// alone the ordinary way, several through the render pipeline's batch draw). The batch draw builds
// its geometry with AppendIndices (submeshes sharing one vertex buffer) or AppendVertices (meshes
// transformed to world space into one dynamic chunk). Main thread only.
#include <cstdint>

class VBO;
class VertexChannelBindings;
struct SubMesh;

// What the render pipeline queues: anything that can draw one of its submeshes.
class BatchRenderer
{
public:
    virtual ~BatchRenderer() = default;
    // 1 for mesh renderers: only those are batched.
    virtual int GetBatchRendererType() const = 0;
    virtual void RenderSubmesh(int submeshIndex, const VertexChannelBindings& pass) = 0;
};

struct DynamicBatchEntry
{
    float matrix[16];  // object to world, column-major
    BatchRenderer* renderer;
    int submeshIndex;
    int transformFlags;  // what SetupObjectMatrix takes
};

// The render pipeline's side, installed at start-up: the object matrix set-up, and the batch draw
// (false when it refuses the batch: the entries are then drawn one by one).
struct DynamicBatchHooks
{
    void (*setupObjectMatrix)(const float matrix[16], int transformFlags) = nullptr;
    bool (*renderBatch)(const DynamicBatchEntry* entries, int count, const VertexChannelBindings& pass) = nullptr;
};
void SetDynamicBatchHooks(const DynamicBatchHooks& hooks);

class DynamicBatch
{
public:
    enum
    {
        kMeshRendererType = 1,
        kIndexBufferBytes = 0x18000
    };
    // The shared index buffer of batch draws (one per process, owned by the mesh renderer class).
    struct IndexBuffer
    {
        uint16_t* indices = nullptr;
        int capacityBytes = 0;
        int used = 0;  // indices
    };

    DynamicBatch() = default;
    ~DynamicBatch();
    DynamicBatch(const DynamicBatch&) = delete;
    DynamicBatch& operator=(const DynamicBatch&) = delete;

    void Add(BatchRenderer* renderer, int submeshIndex, const VertexChannelBindings* pass, const float matrix[16],
             int transformFlags);
    void Flush();
    int GetCount() const { return m_Count; }

    static void AllocateBuffer(IndexBuffer& buffer);
    static void FreeBuffer(IndexBuffer& buffer);
    // Copies the submesh's indices (joined to what the buffer holds when both are strips) and
    // answers its vertex count. A submesh that would not fit, or whose indices are not 16-bit, is
    // not copied and answers 0.
    static int AppendIndices(IndexBuffer& buffer, const SubMesh& submesh, const void* indexData, int indexSize);
    // Transforms the submesh's vertices by matrix into the destination (channels of the pass's
    // source mask, packed at destinationStride) and writes its indices rebased onto the vertices
    // already there (16- or 32-bit mesh indices alike). vbo is the mesh's buffer prepared for the
    // pass's channels. Channels the mesh lacks are zero in the destination.
    static void AppendVertices(uint8_t*& destinationVertices, uint16_t*& destinationIndices, int& vertexCount,
                               int& indexCount, const float matrix[16], VBO& vbo, const SubMesh& submesh,
                               uint32_t sourceMask, int destinationStride);

private:
    DynamicBatchEntry* m_Entries = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    const VertexChannelBindings* m_Pass = nullptr;
};
