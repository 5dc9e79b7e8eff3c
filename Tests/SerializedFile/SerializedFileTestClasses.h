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

// Collects every log message while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const;
    // Messages containing `fragment`.
    int Count(const std::string& fragment) const;
    std::string All() const;
};

class PersistenceTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh manager, deleting every test object and the previous manager first.
    void RestartManager();
    std::string Scratch(const std::string& name) const;
    void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) const;

    template<class T>
    T* Create()
    {
        return static_cast<T*>(CreateObjectByClassID(T::kClassID));
    }
    static void DeleteTestObjects();

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::string m_Folder;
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
std::vector<UInt8> LittleEndianWords(std::initializer_list<SInt32> words);
