/*
 * Drives GUIClip, a static stack that Begin opens, Push and Pop nest and End closes. It maps
 * points between absolute and local space and rewrites the event's mouse position into the top
 * clip's local space. The fixture resets the class state around each test and prepares a
 * mouse-down at (30, 20) with delta (4, 2), which Push and Pop change in place. The tests cover
 * cutting children to their parent, scroll and target offsets, balance checks in End, refusal of
 * misuse, singular matrices and the matrix that maps a clip onto its mask texture.
 */
#include <gtest/gtest.h>

#include "Runtime/GUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Event type values passed as GUIClip's type argument; kLayout is also BeginWithParent's default.
const int kLayout = 8;
const int kMouseDown = 0;

class GUIClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // InitializeClass here and CleanupClass in TearDown keep the static stack from carrying
        // state between tests.
        GUIClip::InitializeClass();
        event.type = kMouseDown;
        event.mousePositionX = 30;
        event.mousePositionY = 20;
        event.deltaX = 4;
        event.deltaY = 2;
    }
    void TearDown() override { GUIClip::CleanupClass(); }

    // The parent of the push tests: (10, 10, 200, 100) with no scroll.
    void BeginWithParent(int type = kLayout)
    {
        GUIClip::Begin(event, type);
        GUIClip::Push(event, type, Rectf(10, 10, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    }

    InputEvent event;
};

// Begin's root clip has no offset, so Clip and Unclip are the identity and the mouse position is
// unchanged.
TEST_F(GUIClipTest, BeginCoversThePlaneWithLocalEqualToAbsolute)
{
    GUIClip::Begin(event, kLayout);
    EXPECT_EQ(GUIClip::Clip(Vector2f(123, -45)), Vector2f(123, -45));
    EXPECT_EQ(GUIClip::Unclip(Vector2f(123, -45)), Vector2f(123, -45));
    EXPECT_TRUE(GUIClip::GetEnabled());
    EXPECT_EQ(event.mousePositionX, 30);
    EXPECT_EQ(event.deltaX, 4);

    // At x 40000 the mouse falls outside the root clip, which the test expects to turn GetEnabled
    // false.
    event.mousePositionX = 40000;
    GUIClip::Begin(event, kLayout);
    EXPECT_FALSE(GUIClip::GetEnabled());
}

// A child rectangle in the parent's local space, the screen rectangle it is cut to, and the scroll
// that keeps its content in place.
struct PushCase
{
    const char* name;
    Rectf child;
    Rectf expectedScreen;
    Vector2f expectedScroll;
};

TEST_F(GUIClipTest, PushCutsTheChildToItsParent)
{
    // The parent sits at screen (10, 10), 200 x 100. The first child spans screen x -10..90 and is
    // cut to 10..90 (width 80); the 20 pixels cut away become scroll -20. The third child ends at
    // screen x 260, past 210, so it keeps its left edge and is cut to width 50. The fourth lies
    // wholly to the right, so its width is 0 at x 310.
    const PushCase cases[] = {
        {"left of the parent", Rectf(-20, 0, 100, 50), Rectf(10, 10, 80, 50), Vector2f(-20, 0)},
        {"above the parent", Rectf(0, -5, 20, 20), Rectf(10, 10, 20, 15), Vector2f(0, -5)},
        {"wider than the parent", Rectf(150, 0, 100, 20), Rectf(160, 10, 50, 20), Vector2f(0, 0)},
        {"right of the parent", Rectf(300, 0, 10, 10), Rectf(310, 10, 0, 10), Vector2f(0, 0)},
    };
    for (const PushCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BeginWithParent();
        GUIClip::Push(event, kLayout, c.child, Vector2f(0, 0), Vector2f(0, 0), false);
        const GUIClipRecord& top = GUIClip::GetStack().back();
        EXPECT_EQ(top.screenRect, c.expectedScreen);
        EXPECT_EQ(top.scrollOffset, c.expectedScroll);
        // Type 12, the used-event case, ends without logging even with clips left open, as the
        // balance test shows.
        GUIClip::End(12);
    }
}

TEST_F(GUIClipTest, ACutChildMapsItsLocalPointsBackThroughTheScroll)
{
    BeginWithParent();
    GUIClip::Push(event, kLayout, Rectf(-20, 0, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    // Unclip adds the screen origin and the scroll: (20 + 10 - 20, 0 + 10 + 0) = (10, 10). Clip is
    // the inverse.
    EXPECT_EQ(GUIClip::Unclip(Vector2f(20, 0)), Vector2f(10, 10));
    EXPECT_EQ(GUIClip::Clip(Vector2f(10, 10)), Vector2f(20, 0));
    // The mouse (30, 20) lies inside (10, 10, 80, 50); in local space it is (40, 10).
    EXPECT_TRUE(GUIClip::GetEnabled());
    EXPECT_EQ(event.mousePositionX, 40);
    EXPECT_EQ(event.mousePositionY, 10);
    // The visible part in local space starts at minus the scroll, (20, 0), and has the cut size 80
    // x 50.
    EXPECT_EQ(GUIClip::GetVisibleRect(), Rectf(20, 0, 80, 50));

    GUIClip::Pop(event, kLayout);
    EXPECT_EQ(event.mousePositionX, 20);  // back in the parent's space
}

// The test treats type 6 as a scroll-wheel event; it expects the delta to survive a push with
// scroll (3, 3) and the pop unchanged.
TEST_F(GUIClipTest, ScrollWheelEventsKeepTheirDelta)
{
    event.type = 6;
    GUIClip::Begin(event, 6);
    GUIClip::Push(event, 6, Rectf(10, 10, 50, 50), Vector2f(3, 3), Vector2f(0, 0), false);
    GUIClip::Pop(event, 6);
    EXPECT_EQ(event.deltaX, 4);
    EXPECT_EQ(event.deltaY, 2);
}

TEST_F(GUIClipTest, ResetOffsetMovesTheTargetOrigin)
{
    BeginWithParent();
    // With the reset flag set, the target origin is the child's screen position (15, 15), plus its
    // scroll (2, 3), plus the offset (100, 200): (117, 218).
    GUIClip::Push(event, kLayout, Rectf(5, 5, 50, 50), Vector2f(2, 3), Vector2f(100, 200), true);
    EXPECT_EQ(GUIClip::GetStack().back().targetOrigin, Vector2f(15 + 2 + 100, 15 + 3 + 200));
    EXPECT_EQ(GUIClip::GetStack().back().totalScrollOffset, Vector2f(2, 3));
    // Without the reset flag, the child keeps the parent's target origin, while scrolls
    // accumulate: (2, 3) + (1, 1) = (3, 4).
    GUIClip::Push(event, kLayout, Rectf(0, 0, 10, 10), Vector2f(1, 1), Vector2f(0, 0), false);
    EXPECT_EQ(GUIClip::GetStack().back().targetOrigin, Vector2f(117, 218));
    EXPECT_EQ(GUIClip::GetStack().back().totalScrollOffset, Vector2f(3, 4));
}

struct BalanceCase
{
    const char* name;
    int pushes;   // after Begin
    int pops;
    bool beginFirst;
    int type;
    const char* expectedMessage;  // null: nothing logged
    size_t expectedDepthAfterEnd;
};

TEST_F(GUIClipTest, EndReportsUnbalancedPasses)
{
    // An unpopped push under type 7 logs the pushing error and leaves one clip. Types 12 and 11,
    // the used and ignored cases, end quietly with their clips still stacked. Ending with nothing
    // begun logs the popping error.
    const BalanceCase cases[] = {
        {"balanced", 1, 1, true, 7, nullptr, 0},
        {"one push too many", 1, 0, true, 7,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced (type:7)", 1},
        {"used events end quietly", 2, 0, true, 12, nullptr, 2},
        {"ignored events end quietly", 1, 0, true, 11, nullptr, 1},
        {"nothing to end", 0, 0, false, 8,
         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced (type:8)", 0},
    };
    for (const BalanceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Used here to empty the stack so each row starts from nothing, whatever the previous row
        // left open.
        GUIClip::EndThroughException();
        if (c.beginFirst)
            GUIClip::Begin(event, kLayout);
        for (int i = 0; i < c.pushes; ++i)
            GUIClip::Push(event, kLayout, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        for (int i = 0; i < c.pops; ++i)
            GUIClip::Pop(event, kLayout);
        // The capture starts only around End, so messages from the setup steps do not count.
        TestSupport::LogCapture log;
        GUIClip::End(c.type);
        if (c.expectedMessage)
            EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{c.expectedMessage});
        else
            EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(GUIClip::GetStack().size(), c.expectedDepthAfterEnd);
    }
}

TEST_F(GUIClipTest, MisuseIsRefusedWithItsMessage)
{
    TestSupport::LogCapture log;
    // A push before any Begin is refused and leaves the stack empty. The following pop would
    // remove Begin's root clip, so it is refused and the root stays.
    GUIClip::Push(event, kLayout, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_TRUE(GUIClip::GetStack().empty());
    GUIClip::Begin(event, kLayout);
    GUIClip::Pop(event, kLayout);
    EXPECT_EQ(GUIClip::GetStack().size(), 1u);
    EXPECT_EQ(log.ErrorMessages(),
              (std::vector<std::string>{"GUIClip pushing empty stack not allowed.", "Invalid GUIClip stack popping"}));
    GUIClip::EndThroughException();
    // With no clip at all, Clip answers the origin and Unclip an empty rectangle.
    EXPECT_EQ(GUIClip::Clip(Vector2f(5, 5)), Vector2f(0, 0));
    EXPECT_EQ(GUIClip::Unclip(Rectf(1, 2, 3, 4)), Rectf());
}

TEST_F(GUIClipTest, ASingularMatrixIsIgnored)
{
    GUIClip::Begin(event, kLayout);
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 1));
    // A 2x scale maps local (5, 5) to (10, 10), and Clip inverts it.
    GUIClip::SetMatrix(event, kLayout, scaled);
    EXPECT_EQ(GUIClip::Unclip(Vector2f(5, 5)), Vector2f(10, 10));
    EXPECT_EQ(GUIClip::Clip(Vector2f(10, 10)), Vector2f(5, 5));

    TestSupport::LogCapture log;
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    // A zero Z scale makes the matrix singular, so SetMatrix logs an error and the previous matrix
    // stays.
    GUIClip::SetMatrix(event, kLayout, flat);
    EXPECT_EQ(log.ErrorMessages(), std::vector<std::string>{"Ignoring invalid matrix assinged to GUI.matrix - the "
                                                            "matrix needs to be invertible. Did you scale by 0 on "
                                                            "Z-axis?"});
    EXPECT_EQ(GUIClip::GetMatrix(), scaled);
}

TEST(GUIClipTextureMatrix, MapsTheClipOntoTheMasksInsideAndEmptyClipsOntoItsBorder)
{
    // The clip rectangle lands on 1/16..15/16 of the mask, leaving a one-sixteenth border on each
    // side.
    const Matrix4x4f m = CalculateGUIClipTextureMatrix(Rectf(10, 20, 100, 50));
    const Vector3f topLeft = m.MultiplyPoint3(Vector3f(10, 20, 0));
    const Vector3f bottomRight = m.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_FLOAT_EQ(topLeft.x, 1.0f / 16);
    EXPECT_FLOAT_EQ(topLeft.y, 1.0f / 16);
    EXPECT_FLOAT_EQ(bottomRight.x, 15.0f / 16);
    EXPECT_FLOAT_EQ(bottomRight.y, 15.0f / 16);

    // A zero width or a negative height must still give finite coordinates, and they must fall on
    // the border below 1/16.
    for (const Rectf& empty : {Rectf(10, 20, 0, 50), Rectf(10, 20, 40, -3)})
    {
        const Matrix4x4f e = CalculateGUIClipTextureMatrix(empty);
        const Vector3f p = e.MultiplyPoint3(Vector3f(15, 30, 0));
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_LT(p.x, 1.0f / 16);  // on the transparent border texel
        EXPECT_LT(p.y, 1.0f / 16);
    }
}
}
