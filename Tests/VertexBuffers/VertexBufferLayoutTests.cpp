#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/VBO.h"

namespace
{
struct LayoutCase
{
    const char* name;
    uint32_t mask;
    int stride;
    int channel;
    int offset;
};

// Offset of a channel within one interleaved vertex of a source with the given channels.
int OffsetOf(uint32_t mask, int channel)
{
    return GetVertexStrideForMask(mask & ((1u << channel) - 1));
}

TEST(VertexBufferLayout, StrideAndOffsetsFollowChannelOrder)
{
    const LayoutCase cases[] = {
        {"position and colour", kVertexChannelMaskVertex | kVertexChannelMaskColor, 16, kVertexChannelColor, 12},
        {"every channel", kVertexChannelMaskAll, 60, kVertexChannelTangent, 44},
        {"uv1 without uv0", kVertexChannelMaskVertex | kVertexChannelMaskUV1, 20, kVertexChannelUV1, 12},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetVertexStrideForMask(c.mask), c.stride);
        EXPECT_EQ(OffsetOf(c.mask, c.channel), c.offset);
    }
}

TEST(VertexBufferLayout, InterleavesPresentChannelsAndSwapsColourBytesOnlyForBGRA)
{
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t colors[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    VBOSourceData source;
    source.channels[kVertexChannelVertex] = const_cast<float*>(positions);
    source.channels[kVertexChannelColor] = const_cast<uint8_t*>(colors);
    source.vertexCount = 2;
    ASSERT_EQ(GetInterleavedVertexSize(source), 32u);

    for (bool bgra : {false, true})
    {
        std::vector<uint8_t> out(GetInterleavedVertexSize(source));
        EXPECT_EQ(CopyVertexChannelsInterleaved(source, out.data(), bgra), 16);
        float second[3];
        std::memcpy(second, out.data() + 16, sizeof second);
        EXPECT_EQ(second[0], 4);
        EXPECT_EQ(second[2], 6);
        const uint8_t expected[2][4] = {{10, 20, 30, 40}, {30, 20, 10, 40}};
        EXPECT_EQ(0, std::memcmp(out.data() + 12, expected[bgra], 4)) << "bgra=" << bgra;
    }
}

TEST(VertexBufferLayout, IndexDataSizeIsZeroWithoutIndices)
{
    VBOSourceData source;
    source.indexCount = 12;
    source.indexSize = 4;
    EXPECT_EQ(GetIndexDataSize(source), 0u);
    uint16_t indices[3] = {};
    source.indices = indices;
    EXPECT_EQ(GetIndexDataSize(source), 48u);
}

class CountingVBO : public VBO
{
public:
    explicit CountingVBO(std::vector<int>& log, int id) : m_Log(log), m_Id(id) {}
    void SetVertexData(const VBOSourceData&) override {}
    void SetIndexData(const VBOSourceData&) override {}
    void DrawSubmesh(const VertexChannelBindings&, size_t, int, bool, int, int, int, uint32_t) override {}
    void DrawWithIndices(const VertexChannelBindings&, const void*, int, bool, int, int, int, int, uint32_t) override {}
    void RestoreBuffers() override { m_Log.push_back(m_Id); }
    bool LockForWrite(VBOSourceData&) override { return true; }
    void Unlock() override {}
    bool NeedsRestore() const override { return false; }
    int LockForRead(VBOSourceData&) override { return 0; }
    bool GetLayout(VBOSourceData&) const override { return true; }
    void FinishRead() override {}
    int GetDeviceMemorySize() const override { return 0; }

private:
    std::vector<int>& m_Log;
    int m_Id;
};

TEST(VertexBufferLayout, RestoreVisitsEveryLiveBufferInCreationOrder)
{
    std::vector<int> log;
    const int before = CountLiveVBOs();
    {
        CountingVBO a(log, 1);
        auto* b = new CountingVBO(log, 2);
        CountingVBO c(log, 3);
        delete b;
        CountingVBO d(log, 4);  // created after the others went, still visited
        EXPECT_EQ(CountLiveVBOs(), before + 3);
        RestoreAllVBOs();
    }
    EXPECT_EQ(log, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(CountLiveVBOs(), before);
}
}  // namespace
