#pragma once
// A fixture for tests that load player data from disk: a scratch folder of its own, the player
// preferences kept in it, a resolved manager table without the script manager (no script runtime
// runs in these binaries, and that manager loads assemblies as it wakes), and the persistent
// manager the test makes in m_Manager. TearDown deletes every object and puts all of it back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Kits/Host/HostUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/ScratchFolder.h"

namespace TestSupport
{
class PlayerDataTest : public testing::Test
{
protected:
    // `prefix` names the scratch folder.
    explicit PlayerDataTest(const char* prefix) : m_Prefix(prefix) {}

    void SetUp() override
    {
        m_Scratch = std::make_unique<ScratchFolder>(m_Prefix);
        ASSERT_FALSE(m_Scratch->Folder().empty());
        m_Preferences = std::make_unique<HostUserDefaults>(Scratch("preferences"));
        PlayerPrefs::SetStore(m_Preferences.get());
        ResolveManagerClassIDs(GetManagerTableSlots());
        GetManagerTableSlots().classIDs[kMonoManager] = -1;
    }

    void TearDown() override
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

    std::string Scratch(const std::string& name) const { return m_Scratch->Path(name); }
    static void DeleteAllObjects() { DeleteAllObjectsAndManagers(); }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::unique_ptr<HostUserDefaults> m_Preferences;
    std::unique_ptr<ScratchFolder> m_Scratch;

private:
    std::string m_Prefix;
};
} // namespace TestSupport
