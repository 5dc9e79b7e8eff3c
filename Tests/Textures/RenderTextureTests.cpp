/*
 * Exercises cubemaps, 3D textures, render textures, the temporary render buffer pool and the
 * builtin textures against a recording graphics device that stores uploads, target selections,
 * viewport calls and resolves instead of drawing. DeviceTest builds objects with Make and deletes
 * everything listed in created at teardown, after clearing the active render texture. Tests that
 * call CreateObject directly push the result onto created themselves so it is deleted too. Tests
 * call device->ClearRecords just before the step they measure, so earlier uploads or selections do
 * not count.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::InstallRecordingGfxDevice;
using TestSupport::LogCapture;

namespace
{
class DeviceTest : public testing::Test
{
protected:
    template<class T>
    T* Make()
    {
        // Every object from Make is reset, awakened in the create-from-code mode and listed for
        // deletion in TearDown before the test sees it.
        T* object = CreateObject<T>();
        object->Reset();
        object->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        created.push_back(object);
        return object;
    }
    void TearDown() override
    {
        // Clearing the active render texture first keeps the static active pointer from referring
        // to a deleted object.
        RenderTexture::SetActive(nullptr);
        for (Object* o : created)
            DeleteObject(o);
    }
    InstallRecordingGfxDevice device;
    std::vector<Object*> created;
};
}

TEST_F(DeviceTest, CubemapsNeedSquarePowerOfTwoFacesAndSixImages)
{
    Cubemap* cube = Make<Cubemap>();
    LogCapture log;
    EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32, 0));
    EXPECT_EQ(1, log.Count("Cubemap faces must be square"));
    EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32, 0));
    EXPECT_EQ(1, log.Count("Texture has non-power of two size"));

    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    EXPECT_EQ(6, cube->GetImageCount());
    cube->GetSettings().m_WrapMode = kTexWrapRepeat;
    device->ClearRecords();
    cube->ApplyKeepingMipMaps();
    ASSERT_EQ(1u, device->uploads.size());
    EXPECT_EQ(kTexDimCUBE, device->uploads[0].dimension);
    // One 4x4 RGBA32 face is 64 bytes; the upload records the size of a face, not of all six
    // together.
    EXPECT_EQ(4 * 4 * 4, device->uploads[0].faceDataSize);
    // The repeat wrap mode set before applying is replaced by clamp.
    EXPECT_EQ(kTexWrapClamp, cube->GetWrapMode());
    EXPECT_NE(nullptr, cube->GetRawImageData());  // kept after upload

    // Without cube map support (ES 1.1) nothing is uploaded and the texture never counts as uploaded.
    Cubemap* other = Make<Cubemap>();
    device->cubemaps = false;
    ASSERT_TRUE(other->InitTexture(4, 4, kTexFormatRGBA32, 0));
    device->ClearRecords();
    other->ApplyKeepingMipMaps();
    EXPECT_TRUE(device->uploads.empty());
    EXPECT_FALSE(other->IsUploaded());
}

TEST_F(DeviceTest, CubemapWithFewerFacesKeepsTheMessageAndSkipsTheUpload)
{
    Cubemap* cube = Make<Cubemap>();
    // Calling the Texture2D base InitTexture with 2 images skips the Cubemap size checks, leaving
    // fewer than six images for the apply step to reject.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 2));
    LogCapture log;
    device->ClearRecords();
    cube->ApplyKeepingMipMaps();
    EXPECT_EQ(1, log.Count("GetGLWidth() != GetGLHeight() || m_ImageCount != 6"));
    EXPECT_TRUE(device->uploads.empty());
}

TEST_F(DeviceTest, Texture3DNeedsPowerOfTwoDepth)
{
    Texture3D* t = Make<Texture3D>();
    LogCapture log;
    // Depth 3 is not a power of two and fails with the same message as a 2D size; depth 2
    // succeeds.
    EXPECT_FALSE(t->InitTexture(4, 4, kTexFormatRGBA32, 0, 3));
    EXPECT_EQ(1, log.Count("Texture has non-power of two size"));
    EXPECT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32, 0, 2));
    EXPECT_EQ(3, t->GetDimension());
}

TEST_F(DeviceTest, RenderTextureCreationHalvesTooLargePowerOfTwoSizes)
{
    // The limit is set before any creation so every case is measured against 1024.
    SetMaxRenderTextureSize(1024);
    struct Case
    {
        int width, height;
        bool created;
        int finalWidth, finalHeight;
        const char* message;
    } cases[] = {
        {2048, 2048, true, 1024, 1024, nullptr},
        {4096, 256, true, 1024, 64, nullptr},
        {3000, 3000, false, 3000, 3000, "RenderTexture.Create failed: requested size is too large."},
        {0, 16, false, 0, 16, "RenderTexture.Create failed: width & height must be larger than 0"},
    };
    for (const Case& c : cases)
    {
        RenderTexture* rt = CreateObject<RenderTexture>();
        // Not made through Make, so pushed onto created here to be deleted in TearDown.
        created.push_back(rt);
        rt->SetWidth(c.width);
        rt->SetHeight(c.height);
        LogCapture log;
        EXPECT_EQ(c.created, rt->Create());
        EXPECT_EQ(c.finalWidth, rt->GetWidth());
        EXPECT_EQ(c.finalHeight, rt->GetHeight());
        if (c.message)
        {
            EXPECT_EQ(1, log.Count(c.message));
        }
    }
}

TEST_F(DeviceTest, RenderTextureCubeMapsAndAfterLoad)
{
    RenderTexture* cube = CreateObject<RenderTexture>();
    created.push_back(cube);
    cube->SetWidth(512);
    cube->SetHeight(256);
    cube->SetIsCubemap(true);
    LogCapture log;
    EXPECT_FALSE(cube->Create());
    EXPECT_EQ(1, log.Count("cube maps must be power of two and width must match height"));

    RenderTexture* loaded = CreateObject<RenderTexture>();
    created.push_back(loaded);
    loaded->SetWidth(256);
    loaded->SetHeight(100);
    loaded->SetIsCubemap(true);
    // Awakening after a threaded load makes the cube square by setting the height to the width,
    // 256, after which Create succeeds.
    loaded->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(256, loaded->GetHeight());
    EXPECT_TRUE(loaded->Create());

    RenderTexture* npot = CreateObject<RenderTexture>();
    created.push_back(npot);
    npot->SetWidth(300);
    npot->SetHeight(200);
    npot->GetSettings().m_WrapMode = kTexWrapRepeat;
    // Loading a non-power-of-two texture with repeat wrap switches it to clamp.
    npot->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(kTexWrapClamp, npot->GetWrapMode());
}

TEST_F(DeviceTest, RenderTextureActivationAndFrozenProperties)
{
    RenderTexture* rt = Make<RenderTexture>();
    rt->SetWidth(128);
    rt->SetHeight(64);
    // SetActive creates the surfaces on demand and sets the viewport to the texture size.
    EXPECT_TRUE(RenderTexture::SetActive(rt));
    EXPECT_TRUE(rt->IsCreated());
    EXPECT_EQ(rt, RenderTexture::GetActive());
    EXPECT_EQ(128, device->viewport[2]);
    const int viewportCalls = device->viewportCalls;
    // Activating the texture that is already active returns false and makes no viewport call.
    EXPECT_FALSE(RenderTexture::SetActive(rt));
    EXPECT_EQ(viewportCalls, device->viewportCalls);

    LogCapture log;
    // Once created, a width change is refused with a message and 128 stays.
    rt->SetWidth(32);
    EXPECT_EQ(128, rt->GetWidth());
    EXPECT_EQ(1, log.Count("Resizing of render texture that is loaded not supported!"));

    // Re-creating the active texture selects the screen before its surfaces go.
    device->ClearRecords();
    EXPECT_TRUE(rt->Create());
    ASSERT_FALSE(device->targets.empty());
    EXPECT_EQ(nullptr, device->targets[0].first);
    // Create leaves the texture inactive, so it is set active again below before the release is
    // tried.
    EXPECT_EQ(nullptr, RenderTexture::GetActive());

    RenderTexture::SetActive(rt);
    log.Clear();
    // Releasing the active texture logs once, clears the active pointer and leaves the texture
    // uncreated.
    rt->ReleaseSurfaces();
    EXPECT_EQ(1, log.Count("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(rt->IsCreated());
}

TEST_F(DeviceTest, ActivationFlagsBecomeTheTargetMode)
{
    struct Case
    {
        int flags;
        uint32_t mode;
    };
    // 0x1 (keep the viewport) is not a mode bit; 0x2 and 0x4 are bits 0 and 1.
    const Case cases[] = {{0, 0}, {0x1, 0}, {0x2, 1}, {0x4, 2}, {0x6, 3}, {0x7, 3}};
    RenderTexture* rt = Make<RenderTexture>();
    rt->SetWidth(16);
    rt->SetHeight(16);
    for (const Case& c : cases)
    {
        device->ClearRecords();
        // The same flags are used for activating the texture and returning to the screen, so both
        // recorded selections must carry the same mode; 0x7 gives 3, as 0x6 does.
        RenderTexture::SetActive(rt, 0, c.flags);
        RenderTexture::SetActive(nullptr, 0, c.flags);
        EXPECT_EQ((std::vector<uint32_t>{c.mode, c.mode}), device->targetModes) << "flags " << c.flags;
    }
}

TEST_F(DeviceTest, GrabPixelsClipsAndCounts)
{
    RenderTexture* rt = Make<RenderTexture>();
    rt->SetWidth(64);
    rt->SetHeight(64);
    // The rectangle from x = -8 with width 100 is clipped to 0..64 of the 64-wide texture while
    // height 10 stays; the grab adds one render texture copy to the frame stats.
    rt->GrabPixels(-8, 0, 100, 10);
    ASSERT_EQ(1u, device->resolves.size());
    EXPECT_EQ((std::vector<int>{0, 0, 64, 10}), device->resolves[0]);
    EXPECT_EQ(1, device->GetFrameStats().renderTextureCopies);
}

TEST_F(DeviceTest, TempBufferPoolReusesAndCollects)
{
    RenderBufferManager pool;
    // Two requests of one size while neither is released give two buffers, named by a running
    // counter.
    RenderTexture* a = pool.GetTempBuffer(256, 256, 2, 0);
    RenderTexture* b = pool.GetTempBuffer(256, 256, 2, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_STREQ("TempBuffer 1", a->GetName());
    EXPECT_STREQ("TempBuffer 2", b->GetName());
    EXPECT_EQ(4, a->GetHideFlags());
    const InstanceID aID = a->GetInstanceID();
    pool.ReleaseTempBuffer(a);
    pool.ReleaseTempBuffer(b);
    // The smaller request does not reuse a released 256 buffer; a new one, TempBuffer 3, is made.
    RenderTexture* small = pool.GetTempBuffer(128, 128, 2, 0);
    EXPECT_STREQ("TempBuffer 3", small->GetName());
    // The next 256 request hands a back, not b, with clamp wrap.
    RenderTexture* c = pool.GetTempBuffer(256, 256, 2, 0);
    EXPECT_EQ(aID, c->GetInstanceID());
    EXPECT_EQ(kTexWrapClamp, c->GetWrapMode());
    // A request with the trailing true argument, and a negative width with no camera size provider
    // installed, both return null.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(100, 100, 2, 0, true));
    EXPECT_EQ(nullptr, pool.GetTempBuffer(-1, 100, 2, 0));

    LogCapture log;
    RenderTexture* outsider = Make<RenderTexture>();
    pool.ReleaseTempBuffer(outsider);
    // Releasing null logs nothing, so the single message comes from the outsider.
    pool.ReleaseTempBuffer(nullptr);
    EXPECT_EQ(1, log.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"));

    // b was released at frame 0: alive after 15 collections, destroyed by the 16th.
    const InstanceID bID = b->GetInstanceID();
    for (int frame = 0; frame < 15; ++frame)
        pool.GarbageCollect();
    EXPECT_NE(nullptr, LookupObjectByInstanceID(bID));
    pool.GarbageCollect();
    EXPECT_EQ(nullptr, LookupObjectByInstanceID(bID));
    // Cleanup destroys a as well, though it was handed out again as c.
    pool.Cleanup();
    EXPECT_EQ(nullptr, LookupObjectByInstanceID(aID));
}

TEST_F(DeviceTest, TempBufferTakesTheCameraSize)
{
    RenderBufferManager pool;
    RenderBufferManager::SetCurrentCameraPixelSizeProvider([](float& w, float& h) {
        w = 320.4f;
        h = 480.6f;
        return true;
    });
    // A size of -1 takes the camera size, rounded to nearest: 320.4 gives 320 and 480.6 gives 481.
    RenderTexture* t = pool.GetTempBuffer(-1, -1, 0, 0);
    // The provider is removed before any ASSERT can end the test, so later tests do not inherit
    // it.
    RenderBufferManager::SetCurrentCameraPixelSizeProvider(nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(320, t->GetWidth());
    EXPECT_EQ(481, t->GetHeight());
    pool.Cleanup();
}

TEST_F(DeviceTest, BuiltinTextures)
{
    // Starts with no builtin textures so InitializeBuiltinTextures creates them under the
    // recording device.
    ResetBuiltinTexturesForTests();
    device->cubemaps = false;
    InitializeBuiltinTextures();
    Texture2D* black = GetBuiltinPropertyTexture(1);
    ASSERT_NE(nullptr, black);
    EXPECT_EQ(black->GetTextureID(), GetBlackTextureID());
    EXPECT_EQ(black, GetBuiltinPropertyTexture(10));
    Texture2D* bump = GetBuiltinPropertyTexture(7);
    EXPECT_EQ(0, std::memcmp(bump->GetRawImageData(), "\x7F\x7F\xFF\x7F", 4));
    Texture2D* halo = GetHaloTexture();
    // The index 32 * 64 + 32 puts the halo's centre at 255, while its first byte and the first
    // byte of that row are 0.
    EXPECT_EQ(255, halo->GetRawImageData()[32 * 64 + 32]);
    EXPECT_EQ(0, halo->GetRawImageData()[0]);
    EXPECT_EQ(0, halo->GetRawImageData()[32 * 64 + 0]);
    EXPECT_EQ(kTexFormatAlpha8, GetAttenuationTexture()->GetTextureFormat());
    EXPECT_EQ(255, GetAttenuationTexture()->GetRawImageData()[0]);
    // With cube map support off, dimensions 3 and 4 have no default texture, while 5 shares the
    // default of 2.
    EXPECT_EQ(0, GetDefaultTextureIDForDimension(3));
    EXPECT_EQ(0, GetDefaultTextureIDForDimension(4));
    EXPECT_NE(0, GetDefaultTextureIDForDimension(2));
    EXPECT_EQ(GetDefaultTextureIDForDimension(2), GetDefaultTextureIDForDimension(5));

    const size_t uploads = device->uploads.size();
    // A second initialisation uploads nothing more.
    InitializeBuiltinTextures();
    EXPECT_EQ(uploads, device->uploads.size());
    // Reset again so later tests build their own builtin textures.
    ResetBuiltinTexturesForTests();
}
