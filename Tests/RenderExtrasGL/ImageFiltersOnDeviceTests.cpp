/*
 * Tests the image filter chain with filters that record their calls instead of processing. The
 * tests check which render textures each filter reads and writes, how many temporaries the render
 * buffer pool hands out and takes back, and that a camera's image passes through its filters to
 * the screen. A last test checks how Blit reports pass numbers outside the material. Filter calls
 * land in the file-level gCalls, which SetUp clears. gCopy, also reset in SetUp, makes each filter
 * copy its source so that pixels reach the destination. TearDown undoes the pool and pixel-size
 * provider that SetUp installed.
 */
#include <set>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/RenderExtrasGL/ExtrasOnDevice.h"
#include "Tests/Support/LogCapture.h"

using namespace ExtrasTest;

namespace
{
// One recorded filter invocation: the texture it read and the one it wrote. A null destination
// stands for the screen.
struct FilterCall
{
    RenderTexture* source;
    RenderTexture* destination;
};
// Shared by every test and appended in call order, so index 0 is the first filter to run.
std::vector<FilterCall> gCalls;
bool gCopy = false;

// The callback used for every added filter. The owner argument is ignored.
void RecordingFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    gCalls.push_back({source, destination});
    if (gCopy)
        ImageFilters::BlitCopy(source, destination);
}
// Every filter gets the same priority, 0.
int NoPriority(Object*)
{
    return 0;
}

// The pixel size the render buffer manager is given for the current camera: always 480 x 320, and
// the call always succeeds.
bool CameraPixelSize(float& width, float& height)
{
    width = 480;
    height = 320;
    return true;
}

class ImageFiltersOnDevice : public ExtrasOnDevice
{
protected:
    void SetUp() override
    {
        ExtrasOnDevice::SetUp();
        CreateRenderBufferManager();
        RenderBufferManager::SetCurrentCameraPixelSizeProvider(&CameraPixelSize);
        gCalls.clear();
        gCopy = false;
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        RenderBufferManager::SetCurrentCameraPixelSizeProvider(nullptr);
        GetRenderBufferManager().Cleanup();
        DestroyRenderBufferManager();
        ImageFilters::CleanupClass();
        ExtrasOnDevice::TearDown();
    }
    // Distinct owners keep the entries apart; they are live objects, since the walk looks each owner
    // up again before its filter runs.
    void AddFilters(ImageFilters& filters, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Owners are created only when the count exceeds those made so far. Later calls with
            // larger counts reuse the earlier owner objects and add only the missing ones.
            if (size_t(i) >= m_Owners.size())
                m_Owners.push_back(CreateObject<RenderTexture>());
            filters.AddImageFilter({m_Owners[i], &RecordingFilter, &NoPriority});
        }
    }
    std::vector<Object*> m_Owners;
};
} // namespace

TEST_P(ImageFiltersOnDevice, FiltersPingPongAndGiveBackExactlyWhatTheyTook)
{
    RenderTexture* finalTarget = CreateObject<RenderTexture>();
    RenderBufferManager& pool = GetRenderBufferManager();
    // A new ImageFilters is built for each count, but the pool lives across iterations, so
    // textures released in one pass can be reused in the next.
    for (int count : {1, 2, 3})
    {
        ImageFilters filters;
        AddFilters(filters, count);
        gCalls.clear();
        // Prepare takes the first temporary from the pool. The first filter must read from this
        // texture.
        RenderTexture* first = filters.Prepare(false);
        ASSERT_NE(first, nullptr) << count;
        filters.DoRender(finalTarget, false);
        ASSERT_EQ(gCalls.size(), size_t(count));
        EXPECT_EQ(gCalls.front().source, first);
        EXPECT_EQ(gCalls.back().destination, finalTarget);
        std::set<RenderTexture*> temporaries;
        for (size_t i = 0; i < gCalls.size(); ++i)
        {
            temporaries.insert(gCalls[i].source);
            if (i + 1 < gCalls.size())
                EXPECT_EQ(gCalls[i].destination, gCalls[i + 1].source) << count << ": " << i;
        }
        // One extra texture however many filters follow the first; three go first, extra, first.
        EXPECT_EQ(temporaries.size(), size_t(count == 1 ? 1 : 2)) << count;
        if (count == 3)
            EXPECT_EQ(gCalls[2].source, first);
        // After DoRender, every temporary taken from the pool has been handed back.
        EXPECT_EQ(pool.GetTakenCount(), 0u) << count;
        EXPECT_EQ(pool.GetFreeCount(), size_t(pool.GetCreatedCount())) << "the final target never enters the pool";
        EXPECT_EQ(filters.GetFirstTarget(), nullptr);
    }
    // Count 1 needs one temporary and count 2 needs two, so only one new texture is made. Count 3
    // reuses both, which gives 2 created in total.
    EXPECT_EQ(pool.GetCreatedCount(), 2) << "released textures are reused the next frame";
}

TEST_P(ImageFiltersOnDevice, TheCameraImageGoesThroughItsFiltersToTheScreen)
{
    Camera& camera = NewCamera();
    camera.SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    gCopy = true;
    AddFilters(camera.GetImageFilters(), 2);
    RenderFrame();
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_NE(gCalls[0].source, nullptr) << "the scene was drawn into a texture";
    EXPECT_EQ(gCalls[1].destination, nullptr) << "the last filter writes to the screen";
    EXPECT_TRUE(Near(At(240, 160), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(At(0, 0), {0, 255, 0, 255}));
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0u);
}

TEST_P(ImageFiltersOnDevice, APassOutsideTheMaterialIsReported)
{
    Quarn::Material* material = ImageFilters::GetBlitCopyMaterial();
    ASSERT_NE(material, nullptr);
    const int passes = material->GetPassCount();
    // passes is one past the last valid index, and -2 is below -1. Both must log the error.
    for (int pass : {passes, -2})
    {
        TestSupport::LogCapture log;
        ImageFilters::Blit(nullptr, nullptr, material, pass);
        EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"Invalid pass number for Graphics.Blit"}) << pass;
    }
    TestSupport::LogCapture log;
    // The last valid pass and -1 are both accepted without any error.
    ImageFilters::Blit(nullptr, nullptr, material, passes - 1);
    ImageFilters::Blit(nullptr, nullptr, material, -1);
    EXPECT_TRUE(log.ErrorMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, ImageFiltersOnDevice,
                         testing::Values(DeviceKind{false, "ES20"}, DeviceKind{true, "ES11"}), DeviceName);
