/*
 * Tests GUI texture and text elements and the DrawGUITextureNoBorders call, each run on both
 * device kinds through ExtrasOnDevice. Two device-free tests cover the screen rectangle of GUIText
 * and the queue of element add and remove requests. Element tests build textures with
 * NewTextureElement under a camera from NewCameraWithLayer and render a whole frame. The
 * direct-draw tests instead set up a GUI pixel matrix with BeginGUIPixels, draw once and read back
 * with ReadGUIPixels. Every check samples pixels through At and Near, with GL rows counting up
 * from the bottom.
 */
#include <algorithm>

#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/GUI/FontFixtures.h"
#include "Tests/RenderExtrasGL/ExtrasOnDevice.h"

using namespace ExtrasTest;

namespace
{
// Pure channels keep each colour distinct in a readback even within Near's tolerance.
const ColorRGBAf kRed(1, 0, 0, 1);
const ColorRGBAf kGreen(0, 1, 0, 1);
const ColorRGBAf kBlue(0, 0, 1, 1);

class GUIElementsOnDevice : public ExtrasOnDevice
{
protected:
    // A GUI texture element of one colour, centred at (0.5, 0.5), as a pixel rectangle of the given
    // inset, at local z.
    GUITexture& NewTextureElement(const Rectf& inset, ColorRGBAf color, float z = 0, int layer = 0)
    {
        Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Element");
        go.SetLayer(layer);
        Transform& transform = go.GetComponent<Transform>();
        // The element anchors at the screen centre. An x and y scale of 0 leaves its size to the
        // inset alone, and z sets its place in the draw order.
        transform.SetLocalPosition(Vector3f(0.5f, 0.5f, z));
        transform.SetLocalScale(Vector3f(0, 0, 1));
        GUITexture& element = AddComponent<GUITexture>(go);
        // A one-colour 4 x 4 texture makes every covered pixel show the same colour.
        element.SetTexture(MakeTexture(4, 4, color, color, 4));
        element.SetPixelInset(inset);
        return element;
    }
    Camera& NewCameraWithLayer()
    {
        Camera& camera = NewCamera();
        // Elements are drawn only by a camera carrying a GUILayer; the test that disables the
        // layer shows this.
        AddComponent<GUILayer>(camera.GetGameObject());
        return camera;
    }
    // The whole screen cleared to black and set up as the GUI draws: a pixel matrix whose y grows
    // downwards from the top.
    GfxDevice& BeginGUIPixels()
    {
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(0, 0, kWidth, kHeight);
        const float black[4] = {0, 0, 0, 1};
        device.Clear(kClearAll, black, 1.0f, 0);
        Matrix4x4f projection;
        // With top 0 and bottom kHeight, y grows downwards as in GUI coordinates, while identity
        // view and world matrices leave the rectangle in pixels.
        projection.SetOrtho(0, kWidth, kHeight, 0, -1, 100);
        device.SetProjectionMatrix(projection.GetPtr());
        device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
        device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
        return device;
    }
    // What was drawn, into the pixels At reads (GL rows count upwards).
    bool ReadGUIPixels(GfxDevice& device)
    {
        m_Pixels.assign(size_t(kWidth) * kHeight * 4, 0);
        return device.ReadbackPixels(0, 0, kWidth, kHeight, m_Pixels.data());
    }
};
} // namespace

TEST_P(GUIElementsOnDevice, ACentredInsetCoversItsPixelRectangleWithTheTextureAsItIs)
{
    NewCameraWithLayer();
    GUITexture& element = NewTextureElement(Rectf(-16, -16, 32, 32), kRed);
    const Rectf rect = element.GetScreenRect(Rectf(0, 0, kWidth, kHeight));
    // The centre of 480 x 320 is (240, 160); an inset of -16 gives a corner at (224, 144) and a
    // size of 32.
    EXPECT_EQ(rect, Rectf(224, 144, 32, 32));
    RenderFrame();
    // The default tint (0.5 grey) shows the texture unchanged.
    for (auto [x, y] : {std::pair{224, 144}, std::pair{255, 175}, std::pair{240, 160}})
        EXPECT_TRUE(Near(At(x, y), {255, 0, 0, 255})) << x << "," << y;
    // Each sample lies one pixel beyond an edge: left 223, right 256, below 143 and above 176.
    for (auto [x, y] : {std::pair{223, 144}, std::pair{256, 160}, std::pair{240, 143}, std::pair{240, 176}})
        EXPECT_TRUE(Near(At(x, y), {0, 0, 0, 255})) << x << "," << y;
}

TEST_P(GUIElementsOnDevice, TheGreatestLocalZIsDrawnLastWhateverTheCreationOrder)
{
    NewCameraWithLayer();
    // Created first (smaller instance ID) but in front.
    NewTextureElement(Rectf(-10, -10, 20, 20), kRed, 2);
    NewTextureElement(Rectf(-20, -20, 40, 40), kGreen, 1);
    RenderFrame();
    // The centre lies inside both squares, so red at z 2 shows; x 225 lies only inside the 40-wide
    // green square, which spans 220 to 260.
    EXPECT_TRUE(Near(At(240, 160), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(At(225, 160), {0, 255, 0, 255}));
}

TEST_P(GUIElementsOnDevice, ElementsOnLayersTheCameraDoesNotSeeAreSkipped)
{
    Camera& camera = NewCameraWithLayer();
    // The mask drops only layer 8: the red element there is skipped, and the green one on layer 9
    // spans rows 120 to 140.
    camera.SetCullingMask(~(1u << 8));
    NewTextureElement(Rectf(-10, -10, 20, 20), kRed, 0, 8);
    NewTextureElement(Rectf(-10, -40, 20, 20), kGreen, 0, 9);
    RenderFrame();
    EXPECT_TRUE(Near(At(240, 160), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(At(240, 130), {0, 255, 0, 255}));
}

TEST_P(GUIElementsOnDevice, ACameraWithoutAnEnabledLayerDrawsNoElements)
{
    Camera& camera = NewCameraWithLayer();
    // With the GUILayer disabled, the camera still clears to black but draws no elements.
    camera.GetGameObject().QueryComponent<GUILayer>()->SetEnabled(false);
    NewTextureElement(Rectf(-10, -10, 20, 20), kRed);
    RenderFrame();
    EXPECT_TRUE(Near(At(240, 160), {0, 0, 0, 255}));
}

TEST_P(GUIElementsOnDevice, BordersKeepTheirPixelWidthWhileTheMiddleStretches)
{
    NewCameraWithLayer();
    // 32 texels wide: the 8 left columns blue, the rest red; 100 pixels on screen.
    GUITexture& element = NewTextureElement(Rectf(-50, -10, 100, 20), kRed);
    // The element spans x 190 to 290. The 8 border texels keep 8 pixels (190 to 197), and the
    // other 24 texels stretch over the remaining 92 pixels (198 to 289).
    element.SetTexture(MakeTexture(32, 4, kBlue, kRed, 8));
    element.SetBorders(8, 0, 0, 0);
    RenderFrame();
    EXPECT_TRUE(Near(At(190, 160), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(At(197, 160), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(At(198, 160), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(At(289, 160), {255, 0, 0, 255}));
}

TEST_P(GUIElementsOnDevice, DrawGUITextureFillsTheRectangleFromTheTopInGUICoordinates)
{
    GfxDevice& device = BeginGUIPixels();
    DrawGUITextureNoBorders(Rectf(10.5f, 20, 20, 10), MakeTexture(2, 2, kGreen, kGreen, 2),
                            ColorRGBA8(128, 128, 128, 128), nullptr);
    ASSERT_TRUE(ReadGUIPixels(device));
    // x 10.5 .. 30.5 snaps to the pixels 11 .. 30; GUI rows 20 .. 29 are GL rows 300 .. 291.
    EXPECT_TRUE(Near(At(11, 295), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(At(30, 295), {0, 255, 0, 255}));
    // Columns 10 and 31 lie just outside the snapped range; GL row 300 lies above the top edge and
    // row 291 inside it.
    EXPECT_TRUE(Near(At(10, 295), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(At(31, 295), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(At(20, 300), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(At(20, 291), {0, 255, 0, 255}));
}

TEST_P(GUIElementsOnDevice, ATextureWhoseSidesAreNotPowersOfTwoFillsItsRectangleExactlyOnce)
{
    GfxDevice& device = BeginGUIPixels();
    // 20 x 12 texels (device copies 32 x 16): blue on the left half, red on the right. Drawn over
    // 100 x 60 pixels the halves meet at x 50; the whole texture shows, the last column included.
    DrawGUITextureNoBorders(Rectf(0, 0, 100, 60), MakeTexture(20, 12, kBlue, kRed, 10),
                            ColorRGBA8(128, 128, 128, 128), nullptr);
    ASSERT_TRUE(ReadGUIPixels(device));
    // Row 30 from the top is the middle of the 60-pixel rectangle. The samples avoid the meeting
    // line at x 50, and x 101 and GL row 258 lie just beyond the right and bottom edges.
    const int row = kHeight - 30;
    for (int x : {1, 47})
        EXPECT_TRUE(Near(At(x, row), {0, 0, 255, 255})) << x;
    for (int x : {53, 98})
        EXPECT_TRUE(Near(At(x, row), {255, 0, 0, 255})) << x;
    EXPECT_TRUE(Near(At(101, row), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(At(50, kHeight - 62), {0, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Devices, GUIElementsOnDevice,
                         testing::Values(DeviceKind{false, "ES20"}, DeviceKind{true, "ES11"}), DeviceName);

namespace
{
// No device is needed: GetScreenRect works from the RenderManager's 480 x 320 window rectangle
// alone.
class GUITextPlacement : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, 480, 320));
    }
    void TearDown() override
    {
        ApplyGUIElementRequests();
        TestSupport::DeleteAllObjectsAndManagers();
        ApplyGUIElementRequests();
    }
    RenderManager* manager = nullptr;
};
} // namespace

TEST_F(GUITextPlacement, PixelCorrectTextHangsFromTheRoundedViewportPoint)
{
    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Text");
    go.GetComponent<Transform>().SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
    GUIText* text = CreateObject<GUIText>();
    text->Reset();
    go.AddComponentInternal(text);
    text->SetFont(GUITestFonts::MakeRectangleFont());
    // A default material is enough here because nothing is drawn.
    text->SetMaterial(CreateObject<Quarn::Material>());
    text->SetText("AB");
    const Rectf camera(0, 0, 480, 320);
    const Rectf origin = text->GetScreenRect(camera);
    // Anchor upper left: the block's left edge at x 240 and its top at y 160.
    EXPECT_EQ(origin.x, 240);
    EXPECT_EQ(origin.y + origin.height, 160);
    struct Case
    {
        float offset;
        float shift;
    };
    // The offset is added and the sum rounded to the nearest pixel, with halves going up: 0.4 and
    // -0.4 give 0, 0.5 gives 1 and 3 gives 3.
    for (const Case& c : {Case{0.4f, 0}, Case{0.5f, 1}, Case{-0.4f, 0}, Case{3, 3}})
    {
        text->SetPixelOffset(Vector2f(c.offset, c.offset));
        const Rectf moved = text->GetScreenRect(camera);
        EXPECT_EQ(moved.x, origin.x + c.shift) << c.offset;
        EXPECT_EQ(moved.y, origin.y + c.shift) << c.offset;
    }
    // Text with no characters has an empty screen rectangle.
    text->SetText("");
    EXPECT_EQ(text->GetScreenRect(camera), Rectf());
}

// Requests are applied in queue order. 100010 is added then removed, so it is absent; 100012 is
// removed then added, so it is present; adding 100004 twice leaves one entry, and removing 100099,
// which was never added, changes nothing. added reports only IDs missing from before, and the
// expected lists are in ascending ID order, not request order.
TEST(GUIElementSet, RequestsApplyInTheOrderTheyWereMade)
{
    // IDs far from any live object's; the set may hold other tests' elements.
    const std::vector<InstanceID> before = ApplyGUIElementRequests();
    auto added = [&before]() {
        std::vector<InstanceID> now = ApplyGUIElementRequests(), result;
        for (InstanceID id : now)
            if (std::find(before.begin(), before.end(), id) == before.end())
                result.push_back(id);
        return result;
    };
    QueueGUIElementRequest(true, 100010);
    QueueGUIElementRequest(false, 100010);
    QueueGUIElementRequest(false, 100012);
    QueueGUIElementRequest(true, 100012);
    QueueGUIElementRequest(true, 100004);
    QueueGUIElementRequest(true, 100004);
    EXPECT_EQ(added(), (std::vector<InstanceID>{100004, 100012}));
    QueueGUIElementRequest(false, 100004);
    QueueGUIElementRequest(false, 100099);
    EXPECT_EQ(added(), (std::vector<InstanceID>{100012}));
    QueueGUIElementRequest(false, 100012);
    EXPECT_TRUE(added().empty());
}

TEST_P(GUIElementsOnDevice, PixelCorrectTextHangsBelowAndRightOfItsPoint)
{
    NewCameraWithLayer();
    Quarn::GameObject& go = TestSupport::NewGameObjectWithTransform("Text");
    go.GetComponent<Transform>().SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
    GUIText& text = AddComponent<GUIText>(go);
    text.SetFont(GUITestFonts::MakeRectangleFont());
    // The glyph boxes drawn in the material's colour through the font shader and a white texture.
    Shader* shader = CreateObject<Shader>();
    shader->SetScript(ReadContentShader("Font.shader"));
    // A green texture and a green _Color make each glyph box a solid green block.
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
    material->SetTexture(InternShaderPropertyName("_MainTex"), MakeTexture(4, 4, kGreen, kGreen, 4));
    material->SetColor(InternShaderPropertyName("_Color"), kGreen);
    text.SetMaterial(material);
    text.SetText("AA");
    RenderFrame();
    int inside = 0, outside = 0;
    // Scans an 80 x 80 window around the centre and counts only pixels whose green channel is
    // above 128.
    for (int y = 120; y < 200; ++y)
        for (int x = 200; x < 280; ++x)
        {
            if (At(x, y)[1] <= 128)
                continue;
            // Two 8-pixel boxes from x 240, in the line of 16 pixels below y 160 (GL rows count
            // upwards).
            const bool expected = x >= 240 && x < 260 && y >= 144 && y < 161;
            ++(expected ? inside : outside);
        }
    // Two full 8 x 8 boxes cover 128 pixels, so more than that means both glyphs were drawn.
    EXPECT_GT(inside, 2 * 8 * 8) << "both glyphs drawn";
    EXPECT_EQ(outside, 0) << "nothing left of or above the text's point";
    // After the text is cleared, a pixel that lay inside the first glyph must be black again.
    text.SetText("");
    RenderFrame();
    EXPECT_TRUE(Near(At(244, 154), {0, 0, 0, 255})) << "empty text draws nothing";
}
