#pragma once
// Pushes its game object's body with the same force and torque at every fixed step.
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class ConstantForce : public Behaviour
{
    REGISTER_DERIVED_CLASS(ConstantForce, Behaviour)
    DECLARE_OBJECT_SERIALIZE(ConstantForce)
public:
    ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ConstantForce() override;

    void Reset() override;
    void FixedUpdate() override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;

private:
    BehaviourListNode m_FixedUpdateNode;
};
