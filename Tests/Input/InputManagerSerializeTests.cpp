/*
 * Checks how an InputManager is stored: the field layout its type description gives each axis, a
 * write-then-read round trip, and what a stored button name that matches no key reads as. Writes
 * and reads run binary transfers over an in-memory byte vector. Each read goes into the fixture's
 * second manager, so a value read back cannot have come from the object that was written.
 */
#include <string>
#include <vector>

#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Input/InputTestSupport.h"

namespace
{
std::vector<UInt8> WriteObject(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

void ReadObject(Object& object, std::vector<UInt8>& bytes)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    // Reading must end exactly at the last byte and never run past it, so a field read with the
    // wrong size or in the wrong order fails here even if the values happen to come out right.
    EXPECT_EQ(transfer.GetCachedReader().End(), bytes.size());
    EXPECT_FALSE(transfer.GetCachedReader().IsOutOfBounds());
}

// Replaces one stored string by another of the same length.
void Patch(std::vector<UInt8>& bytes, const std::string& from, const std::string& to)
{
    // Equal lengths leave the byte count and the position of every later field unchanged, so the
    // patched bytes still read the same way; only the first occurrence is replaced.
    ASSERT_EQ(from.size(), to.size());
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    std::copy(to.begin(), to.end(), bytes.begin() + at);
}

class InputManagerSerializeTest : public InputFixture
{
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // A second manager to read into, which SetUp does not put in the manager table.
        other = CreateObject<InputManager>();
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override
    {
        DeleteObject(other);
        InputFixture::TearDown();
    }
    InputManager* other = nullptr;
};

TEST_F(InputManagerSerializeTest, AxisFieldsInStoredOrder)
{
    TypeDescription root;
    GenerateTypeDescription(*input, root, 0);
    EXPECT_EQ(root.m_Type, "InputManager");
    const TypeDescription* axes = FindChildByPath(root, "m_Axes");
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->m_MetaFlag & 0x800u, 0x800u);
    const TypeDescription* data = FindChildByPath(root, "m_Axes.Array.data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_Type, "InputAxis");
    const char* expected[] = {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
                              "positiveButton", "altNegativeButton", "altPositiveButton", "gravity", "dead",
                              "sensitivity", "snap", "invert", "type", "axis", "joyNum"};
    // The binary read depends on this order, so all 15 names are compared position by position.
    ASSERT_EQ(data->m_Children.size(), std::size(expected));
    size_t i = 0;
    for (const TypeDescription& child : data->m_Children)
        EXPECT_EQ(child.m_Name, expected[i++]);
    // Buttons are described as strings because they are stored by key name, not by code.
    EXPECT_EQ(FindChildByPath(root, "m_Axes.Array.data.positiveButton")->m_Type, "string");
}

TEST_F(InputManagerSerializeTest, AxesRoundTripWithButtonsByName)
{
    std::vector<InputAxis>& axes = input->GetAxes();
    axes.resize(1);
    axes[0] = InputAxis("Steer");
    axes[0].descriptiveName = "right";
    axes[0].positiveButton = KeyNameToKeyCode("joystick 2 button 5");
    axes[0].negativeButton = KeyNameToKeyCode("left");
    axes[0].gravity = 2.5f;
    axes[0].snap = true;
    axes[0].type = InputAxis::kJoystickAxis;
    axes[0].axis = 3;
    axes[0].joyNum = 4;
    std::vector<UInt8> bytes = WriteObject(*input);
    // The stored bytes hold the button's name, and the read maps that name back to a code.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("joystick 2 button 5"), std::string::npos);

    ReadObject(*other, bytes);
    ASSERT_EQ(other->GetAxes().size(), 1u);
    const InputAxis& read = other->GetAxes()[0];
    EXPECT_EQ(read.m_Name, "Steer");
    // 375 is the code that the key code tests pair with the name joystick 2 button 5.
    EXPECT_EQ(read.positiveButton, 375);
    EXPECT_EQ(read.negativeButton, KeyNameToKeyCode("left"));
    // Fields left at their default, such as altPositiveButton, read back as 0, which means no
    // button.
    EXPECT_EQ(read.altPositiveButton, 0);
    EXPECT_EQ(read.gravity, 2.5f);
    EXPECT_TRUE(read.snap);
    EXPECT_EQ(read.type, InputAxis::kJoystickAxis);
    EXPECT_EQ(read.axis, 3);
    EXPECT_EQ(read.joyNum, 4);
}

TEST_F(InputManagerSerializeTest, ButtonNamesOutsideTheTableReadAsNoButton)
{
    std::vector<InputAxis>& axes = input->GetAxes();
    axes.resize(1);
    axes[0] = InputAxis("Fire");
    axes[0].positiveButton = KeyNameToKeyCode("space");
    axes[0].negativeButton = KeyNameToKeyCode("right");
    std::vector<UInt8> bytes = WriteObject(*input);
    // Names are matched with their letter case, so the capitalised names match no key and read as
    // 0.
    Patch(bytes, "space", "Space");
    Patch(bytes, "right", "Right");
    ReadObject(*other, bytes);
    EXPECT_EQ(other->GetAxes()[0].positiveButton, 0);
    EXPECT_EQ(other->GetAxes()[0].negativeButton, 0);
    // And a button with no key is never held.
    other->SetKeyState(0, true);
    other->GetAxes()[0].sensitivity = 1;
    other->ProcessInput(0.5f);
    EXPECT_EQ(other->GetAxis("Fire"), 0.0f);
}
}
