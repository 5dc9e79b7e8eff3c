/*
 * Checks how TimeManager describes its serialized fields and how it reads and writes them. Raw
 * float bytes go in, the loaded values are checked and take effect, and the same layout is written
 * back out.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Support/ObjectBytes.h"

namespace
{
// Packs the floats back to back in the machine's own byte order, the layout the object reader
// takes.
std::vector<UInt8> Floats(std::initializer_list<float> values)
{
    std::vector<UInt8> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

class TimeManagerSerializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeEngineClasses();
        time = CreateObject<TimeManager>();
    }
    void TearDown() override { DeleteObject(time); }
    TimeManager* time = nullptr;
};

TEST_F(TimeManagerSerializeTest, DescribesItsThreeSettings)
{
    TypeDescription root;
    // The root describes the whole object. Its children are the serialized fields, in order.
    GenerateTypeDescription(*time, root, 0);
    EXPECT_EQ(root.m_Name, "Base");
    EXPECT_EQ(root.m_Type, "TimeManager");
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    ASSERT_EQ(root.m_Children.size(), 3u);
    size_t i = 0;
    for (const TypeDescription& child : root.m_Children)
    {
        EXPECT_EQ(child.m_Name, names[i++]);
        EXPECT_EQ(child.m_Type, "float");
        EXPECT_EQ(child.m_MetaFlag, 0x800u);
    }
}

TEST_F(TimeManagerSerializeTest, LoadedSettingsAreCheckedAndTakeEffect)
{
    // The three floats are the fixed step, the maximum step and the time scale, in the order of
    // the described fields.
    std::vector<UInt8> bytes = Floats({0.0f, 0.01f, 0.5f});
    TestSupport::ReadResult read = TestSupport::ReadObjectBytes(*time, bytes);
    // All 12 bytes are consumed, and the read stays within the buffer.
    EXPECT_EQ(read.endPosition, bytes.size());
    EXPECT_FALSE(read.outOfBounds);
    time->CheckConsistency();
    time->AwakeAfterLoad(kDidLoadFromDisk);
    // The loaded fixed step of 0 is raised to 0.0001. The maximum of 0.01 stays, since it is not
    // below the step.
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.0001f);
    EXPECT_FLOAT_EQ(time->GetMaximumTimestep(), 0.01f);
    EXPECT_FLOAT_EQ(time->GetTimeScale(), 0.5f);

    // Written back as read: the three floats in order.
    EXPECT_EQ(TestSupport::WriteObjectBytes(*time), Floats({0.0001f, 0.01f, 0.5f}));
}
} // namespace
