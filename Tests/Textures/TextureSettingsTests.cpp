/*
 * Checks how GLTextureSettings clamps modes, how it derives anisotropy from the process-wide
 * anisotropic mode and limits, and how it reaches only live device textures. Also checks how
 * Texture2D notifies its users. Tests that change the global mode or limits hold a
 * GlobalAnisoGuard, whose destructor restores the mode and resets the limits.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Texture.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

using TestSupport::InstallRecordingGfxDevice;
using TestSupport::LogCapture;

namespace
{
// Restores the process-wide limits a test changed.
struct GlobalAnisoGuard
{
    // Captures the mode when the guard is constructed, before the test changes it.
    int mode = Texture::GetAnisotropicMode();
    ~GlobalAnisoGuard()
    {
        Texture::SetAnisotropicMode(mode);
        // Resets the limits from the restored mode: 1 to 1 for mode 0, 9 to 16 for mode 2, and 1
        // to 16 otherwise.
        SetGlobalAnisoLimits(mode == 0 ? 1 : (mode == 2 ? 9 : 1), mode == 0 ? 1 : 16);
    }
};
}

TEST(GLTextureSettings, ConsistencyClampsModesReadFromFiles)
{
    GLTextureSettings s;
    // A filter of 5 is clamped down to 2, and a wrap of -3 is clamped up to 0.
    s.m_FilterMode = 5;
    s.m_WrapMode = -3;
    s.CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(0, s.m_WrapMode);
}

TEST(GLTextureSettings, AnisotropyUnderEachGlobalMode)
{
    GlobalAnisoGuard guard;
    struct Case
    {
        int mode, filter, aniso, expected;
    } cases[] = {
        {1, 0, 8, 1}, {1, 1, 8, 8}, {0, 1, 8, 1}, {2, 1, 8, 9}, {2, 1, 12, 12},
        {1, 1, 0, 1}, {2, 1, 0, 1}, {1, 2, 40, 16},
    };
    for (const Case& c : cases)
    {
        Texture::SetAnisotropicMode(c.mode);
        GLTextureSettings s;
        s.m_FilterMode = c.filter;
        s.m_Aniso = c.aniso;
        EXPECT_EQ(c.expected, s.EffectiveAnisoLevel()) << "mode " << c.mode << " filter " << c.filter << " aniso "
                                                       << c.aniso;
    }
}

TEST(GLTextureSettings, ApplyReachesOnlyTexturesTheDeviceKnows)
{
    InstallRecordingGfxDevice device;
    GLTextureSettings s;
    // Texture 7 is not yet among the device's live textures, so Apply sends nothing.
    s.Apply(7, kTexDim2D, true);
    EXPECT_TRUE(device->params.empty());
    device->liveTextures.insert(7);
    s.m_WrapMode = 1;
    s.Apply(7, kTexDim2D, true);
    ASSERT_EQ(1u, device->params.size());
    EXPECT_EQ(1, device->params[0].wrap);
    // The filter keeps its default of 1, and hasMipMap mirrors Apply's third argument.
    EXPECT_EQ(1, device->params[0].filter);
    EXPECT_TRUE(device->params[0].hasMipMap);
}

TEST(GLTextureSettings, GlobalLimitsOutsideTheRangeAreReportedAndKept)
{
    GlobalAnisoGuard guard;
    LogCapture log;
    // Both values fall outside 1 to 16: each is logged and still stored as given.
    SetGlobalAnisoLimits(0, 20);
    EXPECT_EQ(1, log.Count("gUserMinAniso < 1"));
    EXPECT_EQ(1, log.Count("gUserMaxAniso > 16"));
    EXPECT_EQ(0, GetGlobalMinAniso());
    EXPECT_EQ(20, GetGlobalMaxAniso());
}

TEST(GLTextureSettings, SettingTheCurrentAnisotropicModeChangesNothing)
{
    GlobalAnisoGuard guard;
    LogCapture log;
    SetGlobalAnisoLimits(3, 5);
    // Setting the mode it already has leaves the limits set just before untouched.
    Texture::SetAnisotropicMode(Texture::GetAnisotropicMode());
    EXPECT_EQ(3, GetGlobalMinAniso());
    EXPECT_EQ(5, GetGlobalMaxAniso());
}

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Both fields start at -1, so a value still at -1 shows no notification arrived.
struct RecordingUser : TextureUser
{
    float mipBias = -1;
    float uvScale[2] = {-1, -1};
    void TextureMipBiasChanged(float bias) override { mipBias = bias; }
    void TextureUVScaleChanged(float x, float y) override { uvScale[0] = x, uvScale[1] = y; }
};
}

TEST(Texture, UsersHearOfMipBiasAndAreUnlinkedWhenTheTextureDies)
{
    InstallRecordingGfxDevice device;
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->ApplyKeepingMipMaps();
    RecordingUser user;
    TextureUserNode node(&user);
    texture->AddUser(node);
    texture->SetMipMapBias(-0.5f);
    EXPECT_FLOAT_EQ(-0.5f, user.mipBias);
    texture->NotifyUVScaleChanged();
    // A 4x4 power-of-two texture needs no padding, so its UV scale is 1.
    EXPECT_FLOAT_EQ(1.0f, user.uvScale[0]);

    // Setting the stored filter mode again does not reach the device; a new one does.
    device->ClearRecords();
    texture->SetFilterMode(texture->GetFilterMode());
    EXPECT_TRUE(device->params.empty());
    texture->SetFilterMode(kTexFilterNearest);
    ASSERT_EQ(1u, device->params.size());
    // The nearest filter reaches the device with an aniso of 1.
    EXPECT_EQ(1, device->params[0].aniso);

    DeleteObject(texture);
    // Deleting the texture unlinks the user's node from the texture's user list.
    EXPECT_FALSE(node.IsInList());
}
