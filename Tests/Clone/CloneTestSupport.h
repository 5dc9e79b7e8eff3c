#pragma once
// Small classes whose state and after-load calls the cloning tests can see, and a fixture that builds
// game-object hierarchies and removes every object a test made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Tests/Support/GameObjects.h"

struct AwakeCall
{
    InstanceID instanceID;
    int mode;
};
// Every after-load call of the test classes, in call order.
std::vector<AwakeCall>& AwakeCalls();

// A material-like asset: a value, a name and a reference to another asset.
class CloneTestAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS_WITH_ID(CloneTestAsset, NamedObject, 198)
    DECLARE_OBJECT_SERIALIZE(CloneTestAsset)
public:
    CloneTestAsset(BaseAllocator* a, ObjectCreationMode m) : NamedObject(a, m) {}
    ~CloneTestAsset() override {}
    void AwakeAfterLoad(int mode) override { AwakeCalls().push_back({GetInstanceID(), mode}); }

    SInt32 m_Value = 0;
    PPtr<Object> m_Texture;
};

// A component with references of the kinds cloning treats differently.
class CloneProbe : public Component
{
    REGISTER_DERIVED_CLASS_WITH_ID(CloneProbe, Component, 199)
    DECLARE_OBJECT_SERIALIZE(CloneProbe)
public:
    CloneProbe(BaseAllocator* a, ObjectCreationMode m) : Component(a, m) {}
    ~CloneProbe() override {}
    void AwakeAfterLoad(int mode) override { AwakeCalls().push_back({GetInstanceID(), mode}); }

    SInt32 m_Value = 0;
    PPtr<Object> m_Target;     // plain reference: follows the clone when its target is cloned too
    PPtr<Object> m_Shared;     // asset reference (meta flag 0x2): never redirected
    PPtr<Object> m_Owned;      // meta flag 0x4: cleared in a clone
};

// A class without fields.
class CloneEmptyObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS_WITH_ID(CloneEmptyObject, EditorExtension, 197)
public:
    CloneEmptyObject(BaseAllocator* a, ObjectCreationMode m) : EditorExtension(a, m) {}
    ~CloneEmptyObject() override {}
};

class CloneTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a Transform, under `parent` when given.
    static GameObject& NewGameObject(const std::string& name, GameObject* parent = nullptr)
    {
        return TestSupport::NewGameObjectWithTransform(name, parent);
    }
    static Transform& TransformOf(GameObject& go) { return *go.QueryComponent<Transform>(); }
    template<class T> T& Add(GameObject& go)
    {
        T* component = static_cast<T*>(CreateObjectByClassID(T::kClassID));
        go.AddComponentInternal(component);
        return *component;
    }
    CloneTestAsset& NewAsset(const std::string& name, SInt32 value);
    static void DeleteEverything();
};
