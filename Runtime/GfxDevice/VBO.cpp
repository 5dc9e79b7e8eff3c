/*
 * Provides the device-independent helpers for vertex layout and the registry of live VBOs. A
 * channel mask drives the layout: its set bits, in channel order, pick the sizes summed into the
 * interleaved stride and the arrays that CopyVertexChannelsInterleaved walks one vertex at a time.
 * Each VBO links itself into one process-wide intrusive list when constructed, which lets
 * RestoreAllVBOs and CountLiveVBOs reach every buffer without the devices tracking them.
 */
#include "Runtime/GfxDevice/VBO.h"

#include <cstring>

#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Bytes per channel in VertexChannel order: position and normal 12 each, colour 4, UV0 and UV1 8
// each, tangent 16.
constexpr int kChannelSizes[kVertexChannelCount] = {12, 12, 4, 8, 8, 16};

// Live buffers in creation order. Never destroyed: buffers may outlive static destruction order.
List<ListNode<VBO>>& LiveVBOs()
{
    static auto* list = new List<ListNode<VBO>>();
    return *list;
}
}  // namespace

int GetVertexChannelSize(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kChannelSizes[channel] : 0;
}

int GetVertexStrideForMask(uint32_t channelMask)
{
    int stride = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (channelMask & (1u << c))
            stride += kChannelSizes[c];
    return stride;
}

uint32_t GetChannelMaskOfSource(const VBOSourceData& source)
{
    uint32_t mask = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (source.channels[c])
            mask |= 1u << c;
    return mask;
}

size_t GetInterleavedVertexSize(const VBOSourceData& source)
{
    if (source.vertexCount <= 0)
        return 0;
    // Example: position, colour and UV0 give 12 + 4 + 8 = 24 bytes per vertex.
    return size_t(source.vertexCount) * size_t(GetVertexStrideForMask(GetChannelMaskOfSource(source)));
}

size_t GetIndexDataSize(const VBOSourceData& source)
{
    if (!source.indices || source.indexCount <= 0 || source.indexSize <= 0)
        return 0;
    return size_t(source.indexSize) * size_t(source.indexCount);
}

int CopyVertexChannelsInterleaved(const VBOSourceData& source, void* destination, bool bgraColors)
{
    const uint32_t mask = GetChannelMaskOfSource(source);
    const int stride = GetVertexStrideForMask(mask);
    const uint8_t* src[kVertexChannelCount];
    for (int c = 0; c < kVertexChannelCount; ++c)
        src[c] = static_cast<const uint8_t*>(source.channels[c]);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int v = 0; v < source.vertexCount; ++v)
    {
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if (!src[c])
                continue;
            const int size = kChannelSizes[c];
            // With bgraColors set, bytes 0 and 2 of the colour are swapped while bytes 1 and 3
            // keep their places.
            if (c == kVertexChannelColor && bgraColors)
            {
                out[0] = src[c][2];
                out[1] = src[c][1];
                out[2] = src[c][0];
                out[3] = src[c][3];
            }
            else
                std::memcpy(out, src[c], size);
            out += size;
            // Each source array advances by its own channel size, since the arrays are tightly
            // packed.
            src[c] += size;
        }
    }
    return stride;
}

int CopyVertexChannelsInterleaved(const VBOSourceData& source, void* destination)
{
    return CopyVertexChannelsInterleaved(source, destination, gGraphicsCaps.useBGRAVertexColors);
}

VBO::VBO() : m_LiveNode(this)
{
    LiveVBOs().push_back(m_LiveNode);
}

VBO::~VBO() = default;  // the node unlinks itself

void RestoreAllVBOs()
{
    // Walk the whole list, so buffers created after a context loss are visited too.
    auto& live = LiveVBOs();
    for (auto it = live.begin(); it != live.end();)
    {
        VBO* vbo = it->GetData();
        // The iterator is advanced before RestoreBuffers runs, so the walk does not touch the
        // current node after the call.
        ++it;
        vbo->RestoreBuffers();
    }
}

int CountLiveVBOs()
{
    return static_cast<int>(LiveVBOs().size_slow());
}
