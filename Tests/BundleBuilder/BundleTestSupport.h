#pragma once
// A scratch folder, a fresh persistent manager and an empty manager table per test; preferences kept
// in the scratch folder; helpers to read whole folders of built files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tests/Support/PlayerDataTest.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

using BundleTools::Json;

class BundleTest : public TestSupport::PlayerDataTest
{
protected:
    BundleTest() : PlayerDataTest("bundle-test") {}
    void SetUp() override;

    // Builds the given sources into Scratch(folder).
    BundleTools::BuildReport Build(const std::vector<std::pair<std::string, Json>>& sources,
                                   const std::string& folder = "Data", bool incremental = false);
};

// Every regular file of a folder (not below it), by name.
std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder);
