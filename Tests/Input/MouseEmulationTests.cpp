/*
 * Tests how touches fed through the fixture's Touch helper become emulated mouse input: one finger
 * drives button 0, two fingers drive button 1 at their average position, and a third finger holds
 * button 2. Each test feeds host touch lines, calls Frame to commit them, then reads key state
 * from input and the GUI events captured in s_Events. InputEndFrame between frames moves the press
 * and release states on, so GetKeyDown and GetKeyUp hold for one frame only. Clearing s_Events
 * after a setup frame makes later checks count only the events of the step under test.
 */
#include "Tests/Input/InputTestSupport.h"

namespace
{
using MouseEmulationTest = InputFixture;

TEST_F(MouseEmulationTest, OneFingerPressesButtonZeroAtItsPosition)
{
    // The host gives y = 80 from the top, so the mouse Y below reads kScreenHeight - 80 while the
    // GUI event keeps 80.
    Touch(kHostTouchBegan, 0, 100, 80, 0);
    Frame();
    EXPECT_TRUE(input->GetKeyDown(kKeyMouse0));
    EXPECT_TRUE(QueryMouseButtonForScript(*input, 0, kKeyQueryDown));
    EXPECT_FALSE(input->GetKey(kKeyMouse1));
    EXPECT_FLOAT_EQ(input->GetMousePositionX(), 100);
    EXPECT_FLOAT_EQ(input->GetMousePositionY(), kScreenHeight - 80);

    ASSERT_EQ(s_Events.size(), 2u);  // the drag from the last position (0, 0), then the press
    EXPECT_EQ(s_Events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(s_Events[1].type, InputEvent::kMouseDown);
    EXPECT_EQ(s_Events[1].button, 0);
    // GUI events measure y from the top, as the host reported it.
    EXPECT_FLOAT_EQ(s_Events[1].mousePositionX, 100);
    EXPECT_FLOAT_EQ(s_Events[1].mousePositionY, 80);
    // A first press posts full pressure and a click count of 1.
    EXPECT_FLOAT_EQ(s_Events[1].pressure, 1.0f);
    EXPECT_EQ(s_Events[1].clickCount, 1);

    // Held, but down only in the frame it went down.
    input->InputEndFrame();
    Frame();
    EXPECT_TRUE(input->GetKey(kKeyMouse0));
    EXPECT_FALSE(QueryMouseButtonForScript(*input, 0, kKeyQueryDown));
}

TEST_F(MouseEmulationTest, TwoFingersDragWithButtonOneAtTheirAverage)
{
    Touch(kHostTouchBegan, 0, 100, 100, 0);
    Touch(kHostTouchBegan, 1, 200, 100, 0);
    Frame();
    input->InputEndFrame();
    s_Events.clear();

    // Both fingers move by (+10, -10) in host coordinates. The average x is (110 + 210) / 2 = 160.
    // Host y falling from 100 to 90 is a rise of 10 in mouse Y, so both deltas are +10.
    Touch(kHostTouchMoved, 0, 110, 90, 0.1);
    Touch(kHostTouchMoved, 1, 210, 90, 0.1);
    Frame();
    EXPECT_TRUE(input->GetKey(kKeyMouse0));
    EXPECT_TRUE(input->GetKey(kKeyMouse1));
    EXPECT_FLOAT_EQ(input->GetMousePositionX(), 160);
    EXPECT_FLOAT_EQ(input->GetMousePositionY(), kScreenHeight - 90);
    EXPECT_FLOAT_EQ(input->GetMouseDeltaX(), 10);
    EXPECT_FLOAT_EQ(input->GetMouseDeltaY(), 10);
    // With two fingers down, the single drag event is posted for button 1.
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(s_Events[0].button, 1);
    EXPECT_FLOAT_EQ(s_Events[0].mousePositionY, 90);
}

TEST_F(MouseEmulationTest, LiftingAllFingersReleasesAndPostsUpForPostedButtons)
{
    Touch(kHostTouchBegan, 0, 10, 10, 0);
    Touch(kHostTouchBegan, 1, 20, 10, 0);
    Frame();
    input->InputEndFrame();
    s_Events.clear();

    // Ending both touches in one interval releases both buttons, and the up events come in button
    // order, 0 then 1.
    Touch(kHostTouchEnded, 0, 10, 10, 0.1);
    Touch(kHostTouchEnded, 1, 20, 10, 0.1);
    Frame();
    EXPECT_TRUE(input->GetKeyUp(kKeyMouse0));
    EXPECT_TRUE(input->GetKeyUp(kKeyMouse1));
    EXPECT_TRUE(QueryMouseButtonForScript(*input, 1, kKeyQueryUp));
    ASSERT_EQ(s_Events.size(), 2u);
    EXPECT_EQ(s_Events[0].type, InputEvent::kMouseUp);
    EXPECT_EQ(s_Events[0].button, 0);
    EXPECT_EQ(s_Events[1].type, InputEvent::kMouseUp);
    EXPECT_EQ(s_Events[1].button, 1);
}

TEST_F(MouseEmulationTest, TapBetweenFramesHoldsOneFrameThenReleases)
{
    // Began and ended fall in the same interval, but the press is not lost: the button is down in
    // the first frame and up in the next.
    Touch(kHostTouchBegan, 0, 10, 10, 0);
    Touch(kHostTouchEnded, 0, 10, 10, 0.01);
    Frame();
    EXPECT_TRUE(input->GetKeyDown(kKeyMouse0));
    input->InputEndFrame();
    Frame();
    EXPECT_FALSE(input->GetKey(kKeyMouse0));
    EXPECT_TRUE(input->GetKeyUp(kKeyMouse0));
    // Only the last event is pinned down as the release; the number of events before it is not.
    ASSERT_GE(s_Events.size(), 2u);
    EXPECT_EQ(s_Events.back().type, InputEvent::kMouseUp);
}

TEST_F(MouseEmulationTest, RestingFingerPostsNothingAndThirdFingerHasNoEvents)
{
    Touch(kHostTouchBegan, 0, 10, 10, 0);
    Frame();
    input->InputEndFrame();
    s_Events.clear();
    // A frame with no new touch lines keeps the button held and posts no events.
    Frame();
    EXPECT_TRUE(input->GetKey(kKeyMouse0));
    EXPECT_TRUE(s_Events.empty());

    // Fingers at the same average keep the mouse still: only presses are posted, none for button 2.
    Touch(kHostTouchBegan, 1, 0, 10, 0.1);
    // The new fingers at x 0 and 20, with the resting one at 10, average (0 + 10 + 20) / 3 = 10,
    // which is the old position, so no drag is posted.
    Touch(kHostTouchBegan, 2, 20, 10, 0.1);
    Frame();
    EXPECT_TRUE(input->GetKey(kKeyMouse2));
    for (const InputEvent& e : s_Events)
        EXPECT_NE(e.button, 2);
}

TEST_F(MouseEmulationTest, ClickCountFollowsTheTapCountOfQuickRepeatedTaps)
{
    // The second press begins 0.15 after the first tap ended and 2 pixels to the side, so it
    // counts as a second tap. The two player frames in between commit the first tap's release
    // before the second press arrives.
    Touch(kHostTouchBegan, 0, 50, 50, 1.0);
    Touch(kHostTouchEnded, 0, 50, 50, 1.05);
    PlayerFrame(0.02f);
    PlayerFrame(0.02f);
    s_Events.clear();
    Touch(kHostTouchBegan, 0, 52, 50, 1.2);
    Frame();
    ASSERT_FALSE(s_Events.empty());
    EXPECT_EQ(s_Events.back().type, InputEvent::kMouseDown);
    EXPECT_EQ(s_Events.back().clickCount, 2);
}
}
