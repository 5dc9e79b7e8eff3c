#pragma once
// Small registered classes whose stored bytes the tests control, and a fixture that owns a persistent
// manager, a scratch folder and the log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectBytes.h"
#include "Tests/Support/ScratchFolder.h"

// Class numbers no engine class uses.
enum
{
    kTestNodeClassID = 196,
    kTestLinkClassID = 197,
};

// A bit of every kind of field: plain data, text, an array, references to one and to many objects.
class SerializedFileTestNode : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(SerializedFileTestNode, EditorExtension, kTestNodeClassID)
    DECLARE_OBJECT_SERIALIZE(SerializedFileTestNode)
public:
    SerializedFileTestNode(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
    ~SerializedFileTestNode() override {}
    void AwakeAfterLoad(int mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }

    SInt32 m_Value = 0;
    std::string m_Label;
    std::vector<float> m_Samples;
    bool m_Enabled = false;
    PPtr<Object> m_Friend;
    std::vector<PPtr<Object>> m_Links;

    int m_AwakeCount = 0;
    int m_LastAwakeMode = -1;
};

// Exactly one reference: 8 stored bytes, the file ID then the path ID.
class SerializedFileTestLink : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(SerializedFileTestLink, EditorExtension, kTestLinkClassID)
    DECLARE_OBJECT_SERIALIZE(SerializedFileTestLink)
public:
    SerializedFileTestLink(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}
    ~SerializedFileTestLink() override {}

    PPtr<Object> m_Target;
};

using TestSupport::LittleEndianWords;
using TestSupport::LogCapture;

class PersistenceTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh manager, deleting every test object and the previous manager first.
    void RestartManager();
    std::string Scratch(const std::string& name) const { return m_Scratch->Path(name); }
    void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) const
    {
        ASSERT_TRUE(TestSupport::WriteFileBytes(path, bytes)) << path;
    }

    template<class T>
    T* Create()
    {
        return static_cast<T*>(CreateObjectByClassID(T::kClassID));
    }
    static void DeleteTestObjects();

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::unique_ptr<TestSupport::ScratchFolder> m_Scratch;
};

// A file whose objects' bytes are given: entries (path ID, class ID, bytes) in ascending path ID order.
struct HandBuiltObject
{
    SInt32 pathID;
    SInt16 classID;
    std::vector<UInt8> bytes;
};
std::vector<UInt8> BuildFile(const std::vector<HandBuiltObject>& objects, const std::vector<std::string>& externals,
                             const SerializedFileEncoding& encoding = SerializedFileEncoding(),
                             const std::string& engineVersion = kSerializedFileEngineVersion);
