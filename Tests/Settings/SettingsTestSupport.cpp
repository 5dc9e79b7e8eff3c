/*
 * Sets up the settings fixture: each test first runs the player-data setup, then gets a fresh
 * persistent manager whose three known file names point into the scratch folder, and helpers
 * create objects at chosen path IDs and write files through that manager.
 */
#include "SettingsTestSupport.h"

#include <filesystem>

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/EngineClassesEnvironment.h"

void SettingsTest::SetUp()
{
    // The quality settings read the user's preferences: the fixture keeps them in the scratch folder.
    PlayerDataTest::SetUp();
    Restart();
}

void SettingsTest::Restart()
{
    DeleteAllObjects();
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
    // Only the last path component is kept, so "library/quarn default resources" maps to "quarn
    // default resources" in the scratch folder.
    for (const char* file : {"mainData", "other.assets", "library/quarn default resources"})
        m_Manager->SetPathRemap(file, Scratch(std::filesystem::path(file).filename().string()));
}

Object* SettingsTest::Place(ClassID classID, SInt32 pathID, const std::string& file)
{
    Object* object = CreateObjectByClassID(classID);
    EXPECT_NE(object, nullptr) << "class " << classID;
    if (object)
    {
        EXPECT_TRUE(m_Manager->MakeObjectPersistentAtPathID(object->GetInstanceID(), file, pathID));
    }
    return object;
}

void SettingsTest::WriteFile(const std::string& file)
{
    ASSERT_TRUE(m_Manager->WriteFile(file));
}
