#pragma once
// A scratch folder, a fresh persistent manager and an empty manager table per test; preferences kept
// in the scratch folder; helpers to read whole folders of built files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kits/Host/HostUserDefaults.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

using BundleTools::Json;

class BundleTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Scratch(const std::string& name) const { return m_Folder + "/" + name; }
    static void DeleteAllObjects();

    // Builds the given sources into Scratch(folder).
    BundleTools::BuildReport Build(const std::vector<std::pair<std::string, Json>>& sources,
                                   const std::string& folder = "Data", bool incremental = false);

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::unique_ptr<HostUserDefaults> m_Preferences;
    std::string m_Folder;
};

// Collects the error lines logged while it lives (any thread).
class ErrorLineCapture
{
public:
    ErrorLineCapture();
    ~ErrorLineCapture();
    std::vector<std::string> Lines() const;
};

// Every regular file of a folder (not below it), by name.
std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder);
