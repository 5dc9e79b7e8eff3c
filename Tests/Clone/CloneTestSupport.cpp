/*
 * Definitions behind the cloning test support: registration and serialization for the three test
 * classes, and the shared log of AwakeAfterLoad calls. A global environment initializes the engine
 * classes once for the test program. The file also holds the CloneTest fixture's setup, teardown
 * and helpers, which empty the awake log around each test and delete every game object, component
 * and test object a test leaves behind.
 */
#include "Tests/Clone/CloneTestSupport.h"

#include "Runtime/Allocator/BlockArena.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

IMPLEMENT_CLASS(CloneTestAsset)
IMPLEMENT_CLASS(CloneProbe)
IMPLEMENT_CLASS(CloneEmptyObject)

std::vector<AwakeCall>& AwakeCalls()
{
    // A function-local static, so the log exists before any test object wakes.
    static std::vector<AwakeCall> calls;
    return calls;
}

template<class TransferFunction>
void CloneTestAsset::Transfer(TransferFunction& transfer)
{
    // Base-class fields first, then the class's own, in the same order on every transfer.
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Texture);
}
IMPLEMENT_OBJECT_SERIALIZE(CloneTestAsset)

template<class TransferFunction>
void CloneProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Target);
    // 0x2 marks m_Shared as an asset reference and 0x4 marks m_Owned, the flags the cloning remap
    // checks.
    TRANSFER_WITH_FLAGS(m_Shared, 0x2);
    TRANSFER_WITH_FLAGS(m_Owned, 0x4);
}
IMPLEMENT_OBJECT_SERIALIZE(CloneProbe)

namespace
{
class CloneEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RecordMainThread();
        InitializeEngineClasses();
        PostInitializeEngineClasses();
    }
};
// Registered during static initialization; gtest runs its SetUp once, before the first test.
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new CloneEnvironment());
} // namespace

void CloneTest::SetUp()
{
    AwakeCalls().clear();
}

void CloneTest::TearDown()
{
    DeleteEverything();
    AwakeCalls().clear();
    // What a player-loop frame does at its end: cloning's working memory goes with it.
    ResetFrameArena();
}

void CloneTest::DeleteEverything()
{
    std::vector<InstanceID> ids;
    // Game objects, components (CloneProbe among them) and class IDs 198 and 197, those of
    // CloneTestAsset and CloneEmptyObject.
    for (ClassID classID : {static_cast<ClassID>(CLASS_GameObject), static_cast<ClassID>(CLASS_Component), static_cast<ClassID>(198), static_cast<ClassID>(197)})
        Object::FindAllDerivedObjects(classID, &ids);
    for (InstanceID id : ids)
        DeleteObject(LookupObjectByInstanceID(id));
}


CloneTestAsset& CloneTest::NewAsset(const std::string& name, SInt32 value)
{
    CloneTestAsset* asset = CreateObject<CloneTestAsset>();
    asset->SetName(name.c_str());
    asset->m_Value = value;
    return *asset;
}
