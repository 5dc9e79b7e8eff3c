#pragma once
// Vertex buffers of the ES 2.0 device. A GLES2VBO keeps a mesh's interleaved vertices and indices
// in GL buffers (with a CPU copy to rebuild them after a lost context) and a vertex array object
// per channel set; the DynamicGLES2VBO draws per-frame geometry from client memory. Both feed the
// fixed attribute locations of the programs, and positions or normals to texture-coordinate
// attributes where a unit generates its coordinates.
#include <map>
#include <vector>

#include "Runtime/GfxDevice/VBO.h"

// Channel pointers of a layout (null where absent) and its stride.
struct ChannelLayoutGLES20
{
    const uint8_t* channels[kVertexChannelCount] = {};
    int stride = 0;
    uint32_t mask = 0;
};

class GLES2VBO : public VBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void SetVertexData(const VBOSourceData& source) override;
    void SetIndexData(const VBOSourceData& source) override;
    void DrawSubmesh(const VertexChannelBindings& bindings, size_t firstByte, int indexCount, bool strip,
                     int triangleCount, int firstVertex, int vertexCount, uint32_t missingChannels) override;
    void DrawWithIndices(const VertexChannelBindings& bindings, const void* indices, int indexCount, bool strip,
                         int triangleCount, int firstVertex, int endVertex, int vertexCount,
                         uint32_t missingChannels) override;
    void ReleaseBuffers() override;
    void RestoreBuffers() override;
    bool LockForWrite(VBOSourceData& outSource) override;
    void Unlock() override;
    bool NeedsRestore() const override;
    int LockForRead(VBOSourceData& outSource) override;
    bool GetLayout(VBOSourceData& outSource) const override;
    void FinishRead() override {}
    int GetDeviceMemorySize() const override;

    // Dynamic buffers rotate over three GL buffers so one being drawn is not overwritten.
    void SetDynamic(bool dynamic) { m_Dynamic = dynamic; }
    size_t GetVertexArrayObjectCount() const { return m_IndexedVAOs.size() + m_ClientIndexVAOs.size(); }

private:
    typedef std::map<uint32_t, unsigned> VAOMap;
    void DrawIndexed(unsigned indexBuffer, const void* indices, int indexCount, bool strip, int indexSize,
                     const VertexChannelBindings& bindings, uint32_t missingChannels, VAOMap* vaos,
                     int primitiveCount, int vertexCount);
    void DropVertexArrayObjects();
    ChannelLayoutGLES20 LayoutOver(const uint8_t* vertexBase) const;
    void FillSourceLayout(const uint8_t* vertexBase, VBOSourceData& out) const;

    unsigned m_VertexBuffers[3] = {0, 0, 0};
    int m_CurrentBuffer = 0;
    unsigned m_IndexBuffer = 0;
    bool m_Dynamic = false;
    std::vector<uint8_t> m_VertexCopy;  // 32 unused leading bytes, then the interleaved vertices
    size_t m_VertexDataSize = 0;
    size_t m_IndexDataSize = 0;
    const void* m_Indices = nullptr;
    int m_IndexSize = 2;
    int m_IndexCount = 0;
    int m_VertexCount = 0;
    uint32_t m_ChannelMask = 0;
    VAOMap m_IndexedVAOs;
    VAOMap m_ClientIndexVAOs;
    bool m_VAOsValid = true;
    // The object of the last draw through a map (null: none remembered).
    const VAOMap* m_LastVAOMap = nullptr;
    uint32_t m_LastVAOKey = 0;
    unsigned m_LastVAO = 0;
    bool m_ReadLocked = false;
    bool m_Mapped = false;
};

class DynamicGLES2VBO : public DynamicVBO
{
public:
    DynamicGLES2VBO();
    ~DynamicGLES2VBO() override;

    bool GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, ChunkRenderMode mode, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(int vertexCount, int indexCount) override;
    void DrawChunk(const VertexChannelBindings& bindings, int triangleCount) override;

    size_t GetVertexCapacity() const { return m_VertexCapacity; }

private:
    ChannelLayoutGLES20 UploadChunk();

    uint8_t* m_Storage = nullptr;
    uint8_t* m_Vertices = nullptr;  // inside m_Storage
    size_t m_VertexCapacity = 0;
    uint16_t* m_Indices = nullptr;
    size_t m_IndexCapacity = 0;
    ChunkRenderMode m_Mode = kChunkTriangles;
    ChannelLayoutGLES20 m_Layout;
    // The chunk's vertices go to this buffer, exactly the bytes used, before each draw. Drawn from
    // client memory, the driver copies the whole index range once per attribute instead.
    unsigned m_StreamBuffer = 0;
};

// Attribute set-up shared by the buffers and immediate mode.
void SetupAttributesGLES20(const VertexChannelBindings& bindings, const ChannelLayoutGLES20& layout,
                           uint32_t missingChannels);
struct ImmediateAttributePointers
{
    const void* position = nullptr;
    const void* normal = nullptr;
    const void* color = nullptr;
    const void* texCoords[8] = {};
    int texCoordSizes[8] = {2, 2, 2, 2, 2, 2, 2, 2};  // 3 where a unit reads positions or normals
};
// Enables exactly the attributes of mask (bits = locations) with immediate-mode pointers.
void SetupImmediateAttributesGLES20(uint32_t mask, const ImmediateAttributePointers& pointers, int stride);
// Disables every attribute array; with full also unbinds any vertex array object and forgets
// every cached binding (after a state invalidation).
void ResetVertexAttributesGLES20(bool full);
// Buffer bindings through a cache.
void BindBuffersGLES20(unsigned arrayBuffer, unsigned elementBuffer);
uint32_t GetEnabledAttributesGLES20();
