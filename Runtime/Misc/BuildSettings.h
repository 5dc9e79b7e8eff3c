#pragma once
// What the build contains: the scenes in build order (each level's file name derives from its index),
// renderer feature switches, and the engine version the data was built with.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

class BuildSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(BuildSettings)
public:
    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Derives the level file names and the version number from the stored fields.
    void AwakeAfterLoad(int awakeMode) override;

    int GetLevelCount() const { return (int)levels.size(); }
    // Empty for an index outside the level file names.
    std::string GetLevelFileName(int index) const;
    // The level's scene path reduced to its last component without extension; empty out of range.
    std::string GetLevelName(int index) const;
    // First level whose name matches regardless of letter case, or -1.
    int GetLevelIndexByName(const std::string& name) const;

    int GetVersionNumber() const { return m_VersionNumber; }
    const std::string& GetVersion() const { return m_Version; }
    void SetVersion(const std::string& version);

    std::vector<std::string> levels;
    std::vector<std::string> levelFileNames;
    bool hasRenderTexture = true;
    bool enableDynamicBatching = true;
    bool hasShadows = true;
    bool isDebugBuild = true;

private:
    int m_VersionNumber = 0;
    std::string m_Version;
};

// Null before the global managers are loaded.
BuildSettings* GetBuildSettingsPtr();
BuildSettings& GetBuildSettings();

// "M[M][.m[.f]][L[n[n[n]]]]" -> one comparable number: one nibble per digit, the release letter's code
// in bits 12-15. Digits are taken as character minus '0' without checks, as versions are engine-made.
unsigned int VersionStringToNumber(const std::string& text);
