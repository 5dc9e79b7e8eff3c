// Immediate-mode GUI drawing inside a group whose clip rectangle cuts the drawn texture and text:
// nothing may land outside the group, on either device.
#include <functional>
#include <string>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Input/InputEvent.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/RenderExtrasGL/ExtrasOnDevice.h"

using namespace ExtrasTest;

namespace
{
const int kRepaint = 7;
// The group in absolute GUI pixels (y down from the top).
const Rectf kGroup(100, 50, 60, 40);

class GUIClipOnDevice : public ExtrasOnDevice
{
protected:
    void SetUp() override
    {
        ExtrasOnDevice::SetUp();
        InitScreenManager();
        GetScreenManager().SetScreenSize(kWidth, kHeight);
    }
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        CleanupGUIStyleResources();
        GUIClip::CleanupClass();
        ReleaseScreenManager();
        ExtrasOnDevice::TearDown();
    }

    // Clears to black, runs draw in the group's local space during a repaint pass, reads back.
    void DrawInGroup(const std::function<void()>& draw, const Vector2f& scroll = Vector2f(0, 0))
    {
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(0, 0, kWidth, kHeight);
        const float black[4] = {0, 0, 0, 1};
        device.Clear(kClearAll, black, 1.0f, 0);
        InputEvent event;
        event.type = kRepaint;
        GUIClip::Begin(event, kRepaint);
        GUIClip::Push(event, kRepaint, kGroup, scroll, Vector2f(0, 0), false);
        draw();
        GUIClip::Pop(event, kRepaint);
        GUIClip::End(kRepaint);
        m_Pixels.assign(size_t(kWidth) * kHeight * 4, 0);
        ASSERT_TRUE(device.ReadbackPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    }

    // Lit pixels inside and outside the group (GL rows count up from the bottom).
    std::pair<int, int> CountLit() const
    {
        int inside = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Pixel p = At(x, y);
                if (p[0] + p[1] + p[2] < 64)
                    continue;
                const int guiY = kHeight - 1 - y;
                const bool in = x >= kGroup.x && x < kGroup.x + kGroup.width && guiY >= kGroup.y &&
                                guiY < kGroup.y + kGroup.height;
                ++(in ? inside : outside);
            }
        return {inside, outside};
    }
};

struct ClipCase
{
    const char* name;
    bool text;
    Rectf rect;  // in the group's local space
    Vector2f scroll;
};

// Each rectangle reaches past the group on at least one side; the scrolled one as a scroll view
// moved its content up and left.
const ClipCase kClipCases[] = {
    {"texture over every edge", false, Rectf(-30, -20, 120, 80), Vector2f(0, 0)},
    {"texture left of a scrolled view", false, Rectf(0, 0, 200, 30), Vector2f(-50, -5)},
    {"text running out on the right", true, Rectf(-25, 5, 300, 30), Vector2f(0, 0)},
    {"text above a scrolled view", true, Rectf(0, 0, 300, 30), Vector2f(-40, -8)},
};

TEST_P(GUIClipOnDevice, TexturesAndTextStayInsideTheGroup)
{
    Texture2D* red = MakeTexture(4, 4, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), 4);
    Font* font = GUITestFonts::MakeRectangleFont();
    const std::u16string letters = u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const UTF16Text text = MakeUTF16TextView(reinterpret_cast<const uint16_t*>(letters.data()), int(letters.size()));
    for (const ClipCase& c : kClipCases)
    {
        SCOPED_TRACE(c.name);
        GUIStyle style;
        if (c.text)
        {
            style.font = font;
            style.normal.textColor = ColorRGBAf(0, 1, 0, 1);
        }
        else
            style.normal.background = red;
        DrawInGroup([&] { style.Draw(c.rect, c.text ? text : UTF16Text(), nullptr, false, false, false, false); },
                    c.scroll);
        const auto [inside, outside] = CountLit();
        EXPECT_GT(inside, 100) << "drawn inside the group";
        EXPECT_EQ(outside, 0) << "nothing outside the group";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GUIClipOnDevice,
                         testing::Values(DeviceKind{false, "ES20"}, DeviceKind{true, "ES11"}), DeviceName);
} // namespace
