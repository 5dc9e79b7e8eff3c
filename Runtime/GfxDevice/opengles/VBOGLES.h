#pragma once
// Vertex buffers of the OpenGL ES 1.1 device. GLESVBO keeps one mesh's interleaved vertices in a
// GL array buffer (and a retained copy for context loss) and draws the mesh's own index memory;
// DynamicGLESVBO draws per-frame geometry from client memory. Both feed the fixed-function
// pipeline through client arrays whose enabled set is cached for the whole process.
#include <map>
#include <vector>

#include "Runtime/GfxDevice/VBO.h"

class GfxDeviceGLES;
struct ImmediateVertex;

// The process-wide client-array state. Mask bits: 0x2 vertex, 0x4 colour, 0x8 normal,
// 0x20 << u texture coordinates of unit u.
namespace GLESClientArrays
{
uint32_t GetEnabledMask();
// Points the arrays a pass needs at the channels (null for absent ones) and disables the rest;
// units that generate coordinates from positions or normals get those as 3-component coordinates.
void Setup(GfxDeviceGLES& device, const VertexChannelBindings& bindings, void* const channels[kVertexChannelCount],
           uint32_t availableChannels, int stride, uint32_t missingChannels);
// Points the arrays at immediate-mode vertices: position, normal, colour and the units' coordinates.
void SetupImmediate(GfxDeviceGLES& device, const ImmediateVertex* vertices, int units);
// Disables every array (and unbinds any vertex-array object); what GL holds is unknown after it.
void Reset(GfxDeviceGLES& device);
// The array buffer and vertex-array object bindings, skipped when GL holds them already.
void BindArrayBuffer(GfxDeviceGLES& device, uint32_t buffer);
void BindVertexArray(GfxDeviceGLES& device, uint32_t name);
// A deleted buffer name: GL unbinds it and drops it from the arrays pointing into it.
void BufferDeleted(uint32_t buffer);
// A vertex-array object carries its own enabled set: drawing with one replaces the process-wide
// mask for its duration.
void SetEnabledMask(uint32_t mask);
// Client-array set-ups so far (a vertex-array object replays one without counting).
int GetSetupCount();
}

class GLESVBO : public VBO
{
public:
    explicit GLESVBO(GfxDeviceGLES& device);
    ~GLESVBO() override;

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
    bool NeedsRestore() const override { return m_Buffer == 0; }
    int LockForRead(VBOSourceData& outSource) override;
    bool GetLayout(VBOSourceData& outSource) const override;
    void FinishRead() override {}
    int GetDeviceMemorySize() const override { return static_cast<int>(m_Vertices.size()); }

    int GetVertexArrayCount() const { return static_cast<int>(m_VertexArrays.size()); }

private:
    void DrawIndexed(const VertexChannelBindings& bindings, const void* indices, int indexCount, bool strip,
                     int triangleCount, int vertexCount, uint32_t missingChannels);
    void Upload();
    void DropVertexArrays();
    void FillPointers(VBOSourceData& out, uint8_t* base) const;

    GfxDeviceGLES& m_Device;
    VBOSourceData m_Layout;  // channels hold byte offsets into a vertex (see m_ChannelMask)
    uint32_t m_ChannelMask = 0;
    uint32_t m_Buffer = 0;
    std::vector<uint8_t> m_Vertices;
    std::map<uint32_t, uint32_t> m_VertexArrays;
    // 32-bit indices narrowed for a device without the 32-bit index extension; reused between draws.
    std::vector<uint16_t> m_NarrowIndices;
    bool m_ReadLocked = false;
};

class DynamicGLESVBO : public DynamicVBO
{
public:
    explicit DynamicGLESVBO(GfxDeviceGLES& device);
    ~DynamicGLESVBO() override;

    bool GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, ChunkRenderMode mode, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(int vertexCount, int indexCount) override;
    void DrawChunk(const VertexChannelBindings& bindings, int triangleCount) override;

    size_t GetVertexCapacity() const { return m_VertexCapacity; }
    bool HasQuadIndices() const { return m_QuadIndices != nullptr; }

private:
    void BuildQuadIndices();

    GfxDeviceGLES& m_Device;
    void* m_Channels[kVertexChannelCount] = {};
    uint16_t* m_QuadIndices = nullptr;
    uint8_t* m_VertexArea = nullptr;
    size_t m_VertexCapacity = 0;
    uint8_t* m_IndexArea = nullptr;
    size_t m_IndexCapacity = 0;
    ChunkRenderMode m_Mode = kChunkTriangles;
};
