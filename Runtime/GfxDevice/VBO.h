#pragma once
// Vertex buffers every device implements: a VBO holds one mesh's interleaved vertices and its index
// data; the device's single DynamicVBO takes geometry generated anew each frame in chunks.
// Buffers are main-thread only; the list of live buffers has no lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/IntrusiveList.h"

class VertexChannelBindings;

enum VertexChannel
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelUV0 = 3,
    kVertexChannelUV1 = 4,
    kVertexChannelTangent = 5,
    kVertexChannelCount = 6
};

enum VertexChannelMask : uint32_t
{
    kVertexChannelMaskVertex = 1u << kVertexChannelVertex,
    kVertexChannelMaskNormal = 1u << kVertexChannelNormal,
    kVertexChannelMaskColor = 1u << kVertexChannelColor,
    kVertexChannelMaskUV0 = 1u << kVertexChannelUV0,
    kVertexChannelMaskUV1 = 1u << kVertexChannelUV1,
    kVertexChannelMaskTangent = 1u << kVertexChannelTangent,
    kVertexChannelMaskAll = (1u << kVertexChannelCount) - 1
};

// The record a mesh fills and hands to a VBO. Pointers are native width (the stored 32-bit layout
// of the original platform does not survive a 64-bit address space); the field order is kept.
struct VBOSourceData
{
    void* channels[kVertexChannelCount] = {};  // tightly packed arrays, null when absent
    void* indices = nullptr;                   // index data, or null
    int indexSize = 2;                         // bytes per index: 2, or 4
    int channelFormats[kVertexChannelCount] = {};  // carried along, never interpreted by the buffers
    int vertexCount = 0;
    int indexCount = 0;
};

enum ChunkRenderMode
{
    kChunkTriangles = 0,
    kChunkTriangleStrip = 1,
    kChunkQuads = 2,
    kChunkIndexedStrip = 3
};

int GetVertexChannelSize(int channel);
// Sum of the sizes of the channels in mask, in channel order: the interleaved stride.
int GetVertexStrideForMask(uint32_t channelMask);
uint32_t GetChannelMaskOfSource(const VBOSourceData& source);
size_t GetInterleavedVertexSize(const VBOSourceData& source);
size_t GetIndexDataSize(const VBOSourceData& source);
// Writes each vertex's present channels in channel order (colour bytes B,G,R,A when the device
// takes BGRA vertex colours) and returns the stride. destination holds GetInterleavedVertexSize bytes.
int CopyVertexChannelsInterleaved(const VBOSourceData& source, void* destination);
int CopyVertexChannelsInterleaved(const VBOSourceData& source, void* destination, bool bgraColors);

class VBO
{
public:
    VBO();
    virtual ~VBO();
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    virtual void SetVertexData(const VBOSourceData& source) = 0;
    virtual void SetIndexData(const VBOSourceData& source) = 0;
    virtual void DrawSubmesh(const VertexChannelBindings& bindings, size_t firstByte, int indexCount, bool strip,
                             int triangleCount, int firstVertex, int vertexCount, uint32_t missingChannels) = 0;
    virtual void DrawWithIndices(const VertexChannelBindings& bindings, const void* indices, int indexCount,
                                 bool strip, int triangleCount, int firstVertex, int endVertex, int vertexCount,
                                 uint32_t missingChannels) = 0;
    virtual void ReleaseBuffers() {}
    virtual void RestoreBuffers() {}
    virtual bool LockForWrite(VBOSourceData& outSource) = 0;
    virtual void Unlock() = 0;
    virtual bool NeedsRestore() const = 0;
    bool IsLocked() const { return m_IsLocked; }
    virtual int LockForRead(VBOSourceData& outSource) = 0;
    virtual bool GetLayout(VBOSourceData& outSource) const = 0;
    virtual void FinishRead() = 0;
    virtual int GetDeviceMemorySize() const = 0;

    int GetStride() const { return m_Stride; }

protected:
    int m_Stride = 0;
    bool m_IsLocked = false;

private:
    friend void RestoreAllVBOs();
    friend int CountLiveVBOs();
    ListNode<VBO> m_LiveNode;
};

// Restores every live buffer in creation order (devices call it first when reloading resources).
void RestoreAllVBOs();
int CountLiveVBOs();

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    // Room for maxVertices at the stride of channelMask and, for the indexed modes with a nonzero
    // maximum, maxIndices 16-bit indices. False when no room can be had.
    virtual bool GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, ChunkRenderMode mode,
                          void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(int vertexCount, int indexCount) = 0;
    // Draws the released chunk with the current device state; an empty chunk draws nothing.
    virtual void DrawChunk(const VertexChannelBindings& bindings, int triangleCount) = 0;

protected:
    uint32_t m_ChunkChannelMask = 0;
    int m_ChunkStride = 0;
    int m_ReleasedVertexCount = 0;
    int m_ReleasedIndexCount = 0;
    bool m_ChunkOpen = false;
};
