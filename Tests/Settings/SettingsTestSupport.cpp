#include "Tests/Support/GameObjects.h"
#include "SettingsTestSupport.h"

#include <filesystem>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/EngineClassesEnvironment.h"

void SettingsTest::SetUp()
{
    m_Scratch = std::make_unique<TestSupport::ScratchFolder>("settings-test");
    ASSERT_FALSE(m_Scratch->Folder().empty());
    // The quality settings read the user's preferences: keep them in the scratch folder.
    m_Preferences = std::make_unique<HostUserDefaults>(Scratch("preferences"));
    PlayerPrefs::SetStore(m_Preferences.get());
    ResolveManagerClassIDs(GetManagerTableSlots());
    // No script runtime runs in this binary, and the script manager loads assemblies as it wakes.
    GetManagerTableSlots().classIDs[kMonoManager] = -1;
    Restart();
}

void SettingsTest::TearDown()
{
    DeleteAllObjects();
    m_Manager.reset();
    GetBuiltinResourceManager().Clear();
    PlayerPrefs::SetStore(nullptr);
    m_Preferences.reset();
    ResolveManagerClassIDs(GetManagerTableSlots());
    m_Scratch.reset();
    ResetInstanceIDCounterForTests();
}

void SettingsTest::DeleteAllObjects()
{
    TestSupport::DeleteAllObjectsAndManagers();
}

void SettingsTest::Restart()
{
    DeleteAllObjects();
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
    for (const char* file : {"mainData", "other.assets", "library/quarn default resources"})
        m_Manager->SetPathRemap(file, Scratch(std::filesystem::path(file).filename().string()));
}

Object* SettingsTest::Place(ClassID classID, SInt32 pathID, const std::string& file)
{
    Object* object = CreateObjectByClassID(classID);
    EXPECT_NE(object, nullptr) << "class " << classID;
    if (object)
        EXPECT_TRUE(m_Manager->MakeObjectPersistentAtPathID(object->GetInstanceID(), file, pathID));
    return object;
}

void SettingsTest::WriteFile(const std::string& file)
{
    ASSERT_TRUE(m_Manager->WriteFile(file));
}
