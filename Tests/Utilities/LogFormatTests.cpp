#include <gtest/gtest.h>
#include "Runtime/Utilities/LogAssert.h"

TEST(LogTypeFromMode, ClassifiesModesInPriorityOrder)
{
    struct Case { uint32_t mode; LogType type; };
    const Case cases[] = {
        {0x1, LogType_Error}, {0x2, LogType_Assert}, {0x4, LogType_Log}, {0x11, LogType_Error},
        {0x200, LogType_Warning}, {0x804, LogType_Error}, {0x8011, LogType_Error},
        {0x20104, LogType_Exception}, {0x4400, LogType_Log}, {0x4200, LogType_Warning}, {0x4100, LogType_Error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
}
