/*
 * Provides the transform test fixture and a component that records change messages. The recorder
 * registers for kOnTransformChanged when engine classes are post-initialized, and it appends the
 * owner's name and the int payload to one static list that every recorder and test share. SetUp
 * initializes the engine classes and then clears that list and the log capture. Make builds an
 * activated game object with a reset transform, an optional recorder and an optional father, and
 * it keeps each object so TearDown can destroy them newest first.
 */
#include "Tests/Transform/TransformTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/GameObjects.h"

IMPLEMENT_CLASS_FULL(TransformChangeRecorder, nullptr, &TransformChangeRecorder::PostInitialize, nullptr)

void TransformChangeRecorder::PostInitialize()
{
    REGISTER_MESSAGE(TransformChangeRecorder, kOnTransformChanged, TransformChanged, kPayloadInt);
}

void TransformChangeRecorder::TransformChanged(MessagePayload& payload)
{
    // The name comes from the owning game object, so recorders on objects with the same name
    // produce identical entries.
    Received().emplace_back(GetGameObject().GetName(), payload.GetInt());
}

std::vector<std::pair<std::string, int>>& TransformChangeRecorder::Received()
{
    // A function-local static outlives every fixture, so SetUp has to clear it or one test's
    // messages would leak into the next.
    static std::vector<std::pair<std::string, int>> received;
    return received;
}

void TransformTest::SetUp()
{
    InitializeEngineClasses();
    PostInitializeEngineClasses();
    Received().clear();
    // Only what the test itself causes counts.
    m_Log.Clear();
}

void TransformTest::TearDown()
{
    // Newest first, so objects made under a father are destroyed before that father.
    for (size_t i = m_Objects.size(); i-- > 0;)
        TestSupport::DestroyGameObjectAndComponents(m_Objects[i]);
    m_Objects.clear();
}

Transform* TransformTest::Make(const char* name, Transform* father, bool recorder, bool active)
{
    GameObject* go = static_cast<GameObject*>(CreateObjectByClassID(CLASS_GameObject, 0, nullptr, kCreateObjectDefault));
    go->SetName(name);
    Transform* t = static_cast<Transform*>(CreateObjectByClassID(CLASS_Transform, 0, nullptr, kCreateObjectDefault));
    t->Reset();
    go->AddComponentInternal(t);
    if (recorder)
        go->AddComponentInternal(static_cast<Component*>(
            CreateObjectByClassID(TransformChangeRecorder::kClassID, 0, nullptr, kCreateObjectDefault)));
    // Activation comes before parenting; passing active false keeps the object inactive, and the
    // path lookup tests depend on that.
    if (active)
        go->Activate();
    if (father)
    {
        // EXPECT rather than ASSERT: a refused parent fails the test but still hands back the
        // transform.
        EXPECT_TRUE(t->SetParent(father, kSetParentNoOptions));
    }
    m_Objects.push_back(go);
    return t;
}

std::vector<Transform*> TransformTest::MakeChain(int depth, bool recorder)
{
    std::vector<Transform*> chain;
    for (int i = 0; i < depth; ++i)
    {
        const std::string name = "T" + std::to_string(i);
        // Each new transform's father is the previous element and the first has none; depth 3
        // gives T0, then T1 under T0, then T2 under T1.
        chain.push_back(Make(name.c_str(), chain.empty() ? nullptr : chain.back(), recorder));
    }
    return chain;
}
