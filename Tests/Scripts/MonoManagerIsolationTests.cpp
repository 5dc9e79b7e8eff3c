// Script managers that are not the running one (read from a level file, built by the content
// builder, decoded by the dump) come and go while scripts run: the running runtime's manager, its
// class tables and the scripts' calls must be untouched by them.
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tests/Scripts/ScriptTestSupport.h"
#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/BundleDump.h"

using BundleTools::Json;

namespace
{
class MonoManagerIsolation : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        char pattern[] = "/tmp/quarn-second-manager-XXXXXX";
        m_Folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        ScriptTest::TearDown();
    }

    // The running manager is still in its slot with its tables, a running script still updates and a
    // new one still gets its managed instance and its first calls.
    void ExpectScriptsStillRun(MonoBehaviour* running)
    {
        EXPECT_EQ(ManagerFromTable(kMonoManager), gManager);
        EXPECT_EQ(GetScriptClassCacheIfLoaded(), &gManager->GetCommonClasses());
        GameObject* plain = CreateObject<GameObject>();
        m_Objects.push_back(plain);
        EXPECT_NE(GetOrCreateManagedWrapper(plain), nullptr) << "no wrapper class for a game object";
        EXPECT_NE(running->GetInstance(), nullptr);
        MonoBehaviour* added = MakeBehaviour("NoEnableProbe");
        m_Events.clear();
        RunFrame();
        const std::string update = Format("%d.Update:Update|Update", m_Frame);
        EXPECT_NE(std::find(m_Events.begin(), m_Events.end(), update), m_Events.end())
            << "both scripts update: " << ::testing::PrintToString(m_Events);
        DestroyNow(added->GetGameObjectPtr());
        DestroyNow(plain);
    }

    std::string m_Folder;
};

// A level holding a script manager of its own (naming an assembly that does not exist) and a text asset.
Json LevelWithManager()
{
    return Json{{"file", "level0"},
                {"objects", Json::parse(R"([
                  {"class": "MonoManager", "fields": {"m_AssemblyNames": ["Missing.dll"]}},
                  {"class": "TextAsset", "fields": {"m_Name": "Note", "m_Script": "text"}}
                ])")}};
}
} // namespace

TEST_F(MonoManagerIsolation, SecondManagersFromALevelFileOrADumpLeaveTheRunningScriptsAlone)
{
    MonoBehaviour* running = MakeBehaviour("NoEnableProbe");
    RunFrames(2);

    struct Case
    {
        const char* name;
        std::function<void(const std::string& data)> visit;
    };
    const Case cases[] = {
        // Read as a level is: on the loading thread, integrated with the after-load calls, then unloaded.
        {"level file loaded and unloaded",
         [](const std::string& data) {
             PathNamePersistentManager files(2);
             const std::string path = data + "/level0";
             std::thread loading([&] { EXPECT_TRUE(files.LoadWholeFileOnLoadingThread(path, nullptr, nullptr, -1, false)); });
             loading.join();
             files.IntegrateAllThreadLoadedObjects();
             int managers = 0;
             for (SInt32 pathID = 1; pathID <= 2; ++pathID)
                 if (Object* object = LookupObjectByInstanceID(files.InstanceIDFromPathAndPathID(path, pathID)))
                 {
                     managers += object->GetClassID() == gManager->GetClassID();
                     DeleteObject(object);
                 }
             EXPECT_EQ(managers, 1) << "the level's own manager was not read";
         }},
        // The dump of a bundle's main data decodes its script manager too.
        {"main data dumped",
         [](const std::string& data) {
             Json dumped;
             std::string error;
             ASSERT_TRUE(BundleTools::DumpSerializedFile(data + "/mainData", "", dumped, &error)) << error;
             bool sawManager = false;
             for (const Json& object : dumped["objects"])
                 sawManager |= object.value("class", "") == "MonoManager";
             EXPECT_TRUE(sawManager);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string data = m_Folder + "/" + std::to_string(&c - cases) + "/Data";
        // The builder makes (and destroys) managers of its own while it writes both files.
        const BundleTools::BuildReport report = BundleTools::BuildTestBundle(Json::array(), data, {{"level.json", LevelWithManager()}});
        ASSERT_TRUE(report.succeeded) << report.Errors();
        ExpectScriptsStillRun(running);
        c.visit(data);
        ExpectScriptsStillRun(running);
    }
}
