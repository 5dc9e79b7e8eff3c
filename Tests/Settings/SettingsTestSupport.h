#pragma once
// A scratch folder, a fresh persistent manager and an empty manager table per test, preferences kept in
// the scratch folder, log capture, and in-memory write/read of one object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializeUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/PlayerDataTest.h"

using TestSupport::AppendAlignedString;
using TestSupport::LittleEndianWords;
using TestSupport::LogCapture;
using TestSupport::ReadObjectBytes;
using TestSupport::WriteObjectBytes;

class SettingsTest : public TestSupport::PlayerDataTest
{
protected:
    SettingsTest() : PlayerDataTest("settings-test") {}
    void SetUp() override;

    // Deletes every engine object, then replaces the persistent manager: what is read next comes
    // from disk.
    void Restart();

    // A run-time object of the class placed at the path ID of "mainData" (written by WriteMainData).
    Object* Place(ClassID classID, SInt32 pathID, const std::string& file = "mainData");
    void WriteFile(const std::string& file = "mainData");
};
