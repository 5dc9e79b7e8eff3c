// Files an attacker would send, each through the loader the player uses for it, with the peak of
// heap memory the load held and its time measured. Every row states the bound it must stay under:
// each input once made the engine take hundreds of megabytes or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Host/HostURLConnection.h"
#include "Runtime/Animation/AnimationClip.h"
#include "PlatformDependent/iPhonePlayer/iPhoneWWW.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/ImageFixtures.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/ResourceMeter.h"
#include "Tests/Support/ScratchFolder.h"
#include "Tests/Support/StreamedBundle.h"

using TestSupport::LogCapture;
using TestSupport::StreamedBundleHeader;

namespace
{
constexpr size_t kMiB = size_t(1) << 20;

// A compressed mesh whose position and index streams claim the largest counts the reader allows,
// at width 0: no data stands behind them.
std::vector<UInt8> UnbackedCompressedMesh()
{
    Mesh* source = NewMesh();
    source->m_MeshCompression = 1;
    source->m_Vertices = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    source->m_IndexBuffer.assign(9 * 2, 0);  // nine zero indices: the index stream has width 0
    source->m_SubMeshes[0].indexCount = 9;
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
    DeleteObject(source);
    // The position stream: count 6, range, start, 15 data bytes (aligned to 16), then the width.
    const UInt8 six[4] = {6, 0, 0, 0};
    const size_t vertices = size_t(std::search(bytes.begin(), bytes.end(), six, six + 4) - bytes.begin());
    const UInt8 nine[4] = {9, 0, 0, 0};
    const size_t indices = size_t(std::search(bytes.begin() + vertices, bytes.end(), nine, nine + 4) - bytes.begin());
    if (vertices >= bytes.size() || indices >= bytes.size())
        return {};
    const UInt32 manyFloats = 3u << 24, manyIndices = 1u << 26;
    std::memcpy(&bytes[vertices], &manyFloats, 4);
    bytes[vertices + 12 + 4 + 16] = 0;
    std::memcpy(&bytes[indices], &manyIndices, 4);
    return bytes;
}

// A compressed clip with one rotation curve whose times, values and slopes claim 2^31 - 1 items
// each with no bytes behind them (times and slopes at width 0): a decoder that sized its key
// arrays from the counts before checking the data would take tens of gigabytes.
std::vector<UInt8> UnbackedCompressedClip()
{
    const SInt32 many = 0x7fffffff;
    return TestSupport::LittleEndianWords({
        0,           // name
        1,           // compressed
        0,           // plain rotation curves
        1,           // one compressed rotation curve:
        0,           //   path
        many, 0, 0,  //   times: count, no data, width 0
        many, 0,     //   values: count, no data
        many, 0, 0, 0, 0,  // slopes: count, range, start, no data, width 0
        0, 0,        //   pre- and post-infinity
        0, 0, 0,     // no position, scale or float curves
    });
}

// Three triangles of a quad in three submeshes, the second starting where the first does.
std::vector<UInt8> OverlappingSubMeshes()
{
    Mesh* source = NewMesh();
    source->m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const UInt16 indices[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    source->m_IndexBuffer.assign(reinterpret_cast<const UInt8*>(indices), reinterpret_cast<const UInt8*>(indices) + 18);
    source->m_SubMeshes.assign(3, SubMesh());
    for (int s = 0; s < 3; ++s)
    {
        source->m_SubMeshes[s].firstByte = s == 1 ? 0 : 6 * s;
        source->m_SubMeshes[s].indexCount = s == 1 ? 9 : 3;
    }
    std::vector<UInt8> bytes = TestSupport::WriteObjectBytes(*source);
    DeleteObject(source);
    return bytes;
}

template<class T>
T* ReadAndWake(const std::vector<UInt8>& bytes)
{
    T* object = CreateObject<T>();
    TestSupport::ReadObjectBytes(*object, bytes);
    object->AwakeAfterLoad(kDidLoadFromDisk);
    return object;
}

// Downloads through the platform download from a loopback server, pumping as the player loop does.
std::string DownloadError(const std::string& url)
{
    WWW* www = CreateWWW(url.c_str(), nullptr, -1, {}, false, 0);
    www->Retain();
    const auto start = std::chrono::steady_clock::now();
    while (!www->IsDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    {
        HostURLPump();
        UpdateQuarnWebStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const char* error = www->GetError();
    const std::string text = error ? error : "";
    www->Release();
    return text;
}

class HostileFiles : public testing::Test
{
protected:
    TestSupport::InstallRecordingGfxDevice device;
};
} // namespace

TEST_F(HostileFiles, EachIsRefusedOrReadInBoundedMemory)
{
    TestSupport::ScratchFolder served("hostile-files");
    LoopbackHttpServer server({"--files", served.Folder()});
    {
        // 64 MiB of zeros packed into a few kilobytes, announced as 400 MiB.
        StreamedBundleHeader header;
        header.levelEnds = {400u << 20};
        const std::vector<uint8_t> bomb = TestSupport::MakeStreamedBundle(header, TestSupport::LzmaZeros(400u << 20, 64u << 20));
        std::ofstream(served.Path("bomb.bundle"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bomb.data()), std::streamsize(bomb.size()));
    }

    const std::vector<uint8_t> patchedJPEG = Fixtures::PatchJPEGSize(Fixtures::JPEG(16, 16, 3, true), 30000, 30000);
    const std::vector<uint8_t> hugePNG = Fixtures::PNGHeaderOnly(1u << 20, 1u << 20);
    const std::vector<UInt8> unbackedMesh = UnbackedCompressedMesh();
    const std::vector<UInt8> overlapping = OverlappingSubMeshes();
    const std::vector<UInt8> unbackedClip = UnbackedCompressedClip();
    ASSERT_FALSE(patchedJPEG.empty());
    ASSERT_FALSE(unbackedMesh.empty());

    const struct
    {
        const char* name;
        size_t boundBytes;
        std::function<void()> load;
    } cases[] = {
        {"progressive JPEG patched to 30000x30000", 4 * kMiB,
         [&] {
             Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
             EXPECT_TRUE(LoadImageIntoTexture(*t, patchedJPEG.data(), patchedJPEG.size()));
             EXPECT_EQ(8, t->GetDataWidth());  // the error picture
             DeleteObject(t);
         }},
        {"PNG header of 2^20 x 2^20", 4 * kMiB,
         [&] {
             Texture2D* t = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
             EXPECT_TRUE(LoadImageIntoTexture(*t, hugePNG.data(), hugePNG.size()));
             EXPECT_EQ(8, t->GetDataWidth());
             DeleteObject(t);
         }},
        {"compressed mesh with width-0 streams", 4 * kMiB,
         [&] {
             Mesh* mesh = ReadAndWake<Mesh>(unbackedMesh);
             EXPECT_EQ(0, mesh->GetVertexCount());
             DeleteObject(mesh);
         }},
        {"compressed rotation curve with unbacked counts", 1 * kMiB,
         [&] {
             AnimationClip* clip = ReadAndWake<AnimationClip>(unbackedClip);
             ASSERT_EQ(1u, clip->GetRotationCurves().size());
             EXPECT_EQ(0, clip->GetRotationCurves()[0].curve.GetKeyCount());
             DeleteObject(clip);
         }},
        {"overlapping submeshes", 1 * kMiB,
         [&] {
             Mesh* mesh = ReadAndWake<Mesh>(overlapping);
             // The overlapping range is emptied, the others packed; an edit then stays in bounds.
             EXPECT_EQ(0u, mesh->m_SubMeshes[1].indexCount);
             const UInt32 more[6] = {0, 1, 2, 0, 2, 3};
             EXPECT_TRUE(mesh->SetTriangles(more, 6, 1, false));
             std::vector<UInt32> last;
             mesh->GetSubMeshTriangles(last, 2);
             EXPECT_EQ((std::vector<UInt32>{1, 2, 3}), last);
             DeleteObject(mesh);
         }},
        {"decompression bomb download", 24 * kMiB,
         [&] { EXPECT_EQ(std::string(kDecompressionLimitError), DownloadError(server.Url("/files/bomb.bundle"))); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture quiet;
        const TestSupport::ResourceUse use = TestSupport::MeasureResourceUse(c.load);
        EXPECT_LE(use.peakBytes, c.boundBytes);
        RecordProperty(std::string(c.name) + " peak bytes", std::to_string(use.peakBytes));
        RecordProperty(std::string(c.name) + " milliseconds", std::to_string(use.milliseconds));
        std::printf("%-45s peak %8zu KiB, %8.1f ms\n", c.name, use.peakBytes / 1024, use.milliseconds);
    }
}
