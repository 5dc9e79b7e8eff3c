/*
 * Registers the two test classes and fixes the order in which their fields are stored. It sets up
 * and tears down the persistence fixture, and builds serialized file bytes from object data given
 * by hand. SetUp gives each test a scratch folder and a fresh persistent manager. TearDown deletes
 * the test objects before dropping the manager and folder, then resets the instance ID counter.
 * BuildFile places each object's bytes at an 8-byte-aligned offset in one data block, records that
 * offset and size in the object table, and passes both to AssembleSerializedFile.
 */
#include "SerializedFileTestClasses.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/EngineClassesEnvironment.h"

IMPLEMENT_CLASS(SerializedFileTestNode)
IMPLEMENT_OBJECT_SERIALIZE(SerializedFileTestNode)

template<class TransferFunction>
void SerializedFileTestNode::Transfer(TransferFunction& transfer)
{
    // The base class fields are transferred first, so the node's own fields follow whatever
    // EditorExtension stores.
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Label);
    TRANSFER(m_Samples);
    TRANSFER(m_Enabled);
    // m_Enabled is a single byte, and Align pads up to the next word so that m_Friend starts on a
    // boundary. That is why hand-built node bytes give m_Enabled a whole 4-byte word.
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

void PersistenceTest::SetUp()
{
    m_Scratch = std::make_unique<TestSupport::ScratchFolder>("serialfile-test");
    ASSERT_FALSE(m_Scratch->Folder().empty());
    RestartManager();
}

void PersistenceTest::TearDown()
{
    // Objects are deleted while the manager still exists; the manager is dropped only afterwards.
    DeleteTestObjects();
    m_Manager.reset();
    m_Scratch.reset();
    // This runs only after every test object is gone, so no live object keeps an ID from the
    // previous counter.
    ResetInstanceIDCounterForTests();
}

void PersistenceTest::DeleteTestObjects()
{
    // Game objects first: they take their components with them or leave them to the next pass.
    for (ClassID classID : {static_cast<ClassID>(kTestNodeClassID), static_cast<ClassID>(kTestLinkClassID),
                            static_cast<ClassID>(CLASS_GameObject), static_cast<ClassID>(CLASS_Component)})
    {
        std::vector<Object*> objects;
        // The objects are collected into a list first and deleted afterwards, so the deletions do
        // not disturb the walk that finds them.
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

std::vector<UInt8> BuildFile(const std::vector<HandBuiltObject>& objects, const std::vector<std::string>& externals,
                             const SerializedFileEncoding& encoding, const std::string& engineVersion)
{
    SerializedFileMetadata metadata;
    metadata.engineVersion = engineVersion;
    metadata.targetPlatform = kSerializedFileTargetPlatform;
    std::vector<UInt8> data;
    for (const HandBuiltObject& object : objects)
    {
        // Each object starts on a multiple of 8. For example, a first object of 28 bytes leaves
        // the size at 28, which rounds to 32, so the second object starts at byte 32.
        data.resize((data.size() + 7) / 8 * 8, 0);
        SerializedObjectEntry entry;
        entry.pathID = object.pathID;
        entry.classID = object.classID;
        // The type ID is simply set to the class ID, so each entry's two numbers agree.
        entry.typeID = object.classID;
        // byteStart is measured from the start of the data block, not from the start of the
        // assembled file.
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
