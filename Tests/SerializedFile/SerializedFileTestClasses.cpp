#include "SerializedFileTestClasses.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(SerializedFileTestNode)
IMPLEMENT_OBJECT_SERIALIZE(SerializedFileTestNode)

template<class TransferFunction>
void SerializedFileTestNode::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Label);
    TRANSFER(m_Samples);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_Friend);
    TRANSFER(m_Links);
}

IMPLEMENT_CLASS(SerializedFileTestLink)
IMPLEMENT_OBJECT_SERIALIZE(SerializedFileTestLink)

template<class TransferFunction>
void SerializedFileTestLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Target);
}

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
} // namespace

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

void PersistenceTest::SetUp()
{
    char pattern[] = "/tmp/serialfile-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    RestartManager();
}

void PersistenceTest::TearDown()
{
    DeleteTestObjects();
    m_Manager.reset();
    std::filesystem::remove_all(m_Folder);
    ResetInstanceIDCounterForTests();
}

void PersistenceTest::DeleteTestObjects()
{
    // Game objects first: they take their components with them or leave them to the next pass.
    for (ClassID classID : {static_cast<ClassID>(kTestNodeClassID), static_cast<ClassID>(kTestLinkClassID),
                            static_cast<ClassID>(CLASS_GameObject), static_cast<ClassID>(CLASS_Component)})
    {
        std::vector<Object*> objects;
        Object::CollectDerivedObjects(classID, &objects);
        for (Object* object : objects)
            DeleteObject(object);
    }
}

void PersistenceTest::RestartManager()
{
    // Objects keep their IDs in the object table: a new manager hands out the same numbers again.
    DeleteTestObjects();
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

std::string PersistenceTest::Scratch(const std::string& name) const
{
    return m_Folder + "/" + name;
}

void PersistenceTest::WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) const
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::vector<UInt8> BuildFile(const std::vector<HandBuiltObject>& objects, const std::vector<std::string>& externals,
                             const SerializedFileEncoding& encoding, const std::string& engineVersion)
{
    SerializedFileMetadata metadata;
    metadata.engineVersion = engineVersion;
    metadata.targetPlatform = kSerializedFileTargetPlatform;
    std::vector<UInt8> data;
    for (const HandBuiltObject& object : objects)
    {
        data.resize((data.size() + 7) / 8 * 8, 0);
        SerializedObjectEntry entry;
        entry.pathID = object.pathID;
        entry.classID = object.classID;
        entry.typeID = object.classID;
        entry.byteStart = UInt32(data.size());
        entry.byteSize = UInt32(object.bytes.size());
        metadata.objects.push_back(entry);
        data.insert(data.end(), object.bytes.begin(), object.bytes.end());
    }
    for (const std::string& path : externals)
    {
        ExternalReference reference;
        reference.pathName = path;
        metadata.externals.push_back(reference);
    }
    return AssembleSerializedFile(metadata, data, encoding);
}

std::vector<UInt8> LittleEndianWords(std::initializer_list<SInt32> words)
{
    std::vector<UInt8> bytes;
    for (SInt32 word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(UInt8(UInt32(word) >> (8 * i)));
    return bytes;
}
