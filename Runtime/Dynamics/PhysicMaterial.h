#pragma once
// Friction and bounciness of a surface; owns one material of the main kit scene.
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class PhysicMaterial : public NamedObject
{
    REGISTER_DERIVED_CLASS(PhysicMaterial, NamedObject)
    DECLARE_OBJECT_SERIALIZE(PhysicMaterial)
public:
    PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    // The kit's material index, 0 (the default material) before creation.
    int GetMaterialIndex() const { return m_MaterialIndex < 0 ? 0 : m_MaterialIndex; }
    PhysicsKit::MaterialDesc BuildDesc() const;
    // The main scene was replaced: the old index means nothing any more.
    void ForgetKitMaterial() { m_MaterialIndex = -1; }

    float dynamicFriction;
    float staticFriction;
    float bounciness;
    int frictionCombine;
    int bounceCombine;
    Vector3f frictionDirection2;
    float dynamicFriction2;
    float staticFriction2;

private:
    int m_MaterialIndex;
};
