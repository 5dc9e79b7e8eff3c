#pragma once
// Including this header registers the engine's classes once, before the first test of the binary
// runs: tests that create objects by class ID need the registry filled.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"

namespace TestSupport
{
class EngineClassesEnvironment : public testing::Environment
{
public:
    void SetUp() override { InitializeEngineClasses(); }
};

// An inline variable: one registration per binary however many files include the header.
inline testing::Environment* const gEngineClassesEnvironment =
    testing::AddGlobalTestEnvironment(new EngineClassesEnvironment);
} // namespace TestSupport
