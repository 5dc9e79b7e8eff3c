#include "SettingsTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::string> gMessages;

void CaptureMessage(const std::string& message, const std::string&, LogType)
{
    gMessages.push_back(message);
}

class ClassesEnvironment : public testing::Environment
{
public:
    void SetUp() override { InitializeEngineClasses(); }
};
testing::Environment* const gClassesEnvironment = testing::AddGlobalTestEnvironment(new ClassesEnvironment);
}

LogCapture::LogCapture()
{
    gMessages.clear();
    SetLogCallback(CaptureMessage, true);
}

LogCapture::~LogCapture()
{
    SetLogCallback(nullptr, false);
}

const std::vector<std::string>& LogCapture::Messages() const
{
    return gMessages;
}

int LogCapture::Count(const std::string& fragment) const
{
    int count = 0;
    for (const std::string& m : gMessages)
        count += m.find(fragment) != std::string::npos;
    return count;
}

std::string LogCapture::All() const
{
    std::string all;
    for (const std::string& m : gMessages)
        all += m + "\n";
    return all;
}

void SettingsTest::SetUp()
{
    char pattern[] = "/tmp/settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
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
    std::filesystem::remove_all(m_Folder);
    ResetInstanceIDCounterForTests();
}

void SettingsTest::DeleteAllObjects()
{
    // Components before their game objects would leave dangling owners: game objects take theirs.
    for (ClassID classID : {(ClassID)CLASS_GameObject, (ClassID)CLASS_Object})
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(classID, &objects);
        for (Object* object : objects)
        {
            if (LookupObjectByInstanceID(object->GetInstanceID()) == object)
                DeleteObject(object);
        }
    }
    for (int slot = 0; slot < kManagerCount; ++slot)
        SetManagerInTable(slot, nullptr);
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

std::vector<UInt8> WriteObjectBytes(Object& object, UInt32 options)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedWriter().InitWrite(cache);
    object.VirtualRedirectTransfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

bool ReadObjectBytes(Object& object, std::vector<UInt8>& bytes, UInt32 options)
{
    MemoryCacher cache(bytes, (UInt32)bytes.size());
    BinaryReadTransfer transfer;
    transfer.SetFlags(options);
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    object.VirtualRedirectTransfer(transfer);
    transfer.GetCachedReader().End();
    return !transfer.GetCachedReader().IsOutOfBounds();
}

std::vector<UInt8> Words(std::initializer_list<SInt32> words)
{
    std::vector<UInt8> bytes;
    for (SInt32 w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back((UInt8)((UInt32)w >> (8 * i)));
    return bytes;
}

void AppendString(std::vector<UInt8>& bytes, const std::string& text)
{
    std::vector<UInt8> length = Words({(SInt32)text.size()});
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4)
        bytes.push_back(0);
}
