/*
 * Checks InputEvent's default state and its copy rules: a plain copy carries every field, and
 * copying or assigning an event that has a command name gives the target its own string instead of
 * sharing the source's pointer.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Input/InputEvent.h"

TEST(InputEvent, DefaultsToTheIgnoredTypeWithEverythingElseZero)
{
    InputEvent e;
    EXPECT_EQ(e.type, InputEvent::kIgnore);
    EXPECT_EQ(e.mousePositionX, 0.0f);
    EXPECT_EQ(e.pressure, 0.0f);
    EXPECT_EQ(e.keycode, 0);
    EXPECT_EQ(e.GetCommandName(), nullptr);
}

TEST(InputEvent, CopiesOwnTheirCommandName)
{
    InputEvent source;
    source.type = InputEvent::kMouseDrag;
    source.mousePositionY = 12.5f;
    source.clickCount = 2;
    source.character = 'x';

    InputEvent plain(source);
    EXPECT_EQ(plain.GetCommandName(), nullptr);
    EXPECT_EQ(plain.type, InputEvent::kMouseDrag);
    EXPECT_EQ(plain.mousePositionY, 12.5f);
    EXPECT_EQ(plain.clickCount, 2);
    EXPECT_EQ(plain.character, 'x');

    source.SetCommandName("Copy");
    {
        InputEvent copy(source);
        ASSERT_NE(copy.GetCommandName(), nullptr);
        // Unequal pointers with equal text show that the copy holds a separate buffer, and the
        // source's name still reads Copy after the copy is destroyed at the end of the block.
        EXPECT_NE(copy.GetCommandName(), source.GetCommandName());
        EXPECT_STREQ(copy.GetCommandName(), "Copy");
    }
    EXPECT_STREQ(source.GetCommandName(), "Copy");

    InputEvent assigned;
    assigned.SetCommandName("Old");
    assigned = source;
    EXPECT_STREQ(assigned.GetCommandName(), "Copy");
    assigned = plain;
    // Assigning from an event without a name resets the target's name to null.
    EXPECT_EQ(assigned.GetCommandName(), nullptr);

    InputEvent& self = source;
    // Self-assignment must leave the name readable.
    source = self;
    EXPECT_STREQ(source.GetCommandName(), "Copy");
}
