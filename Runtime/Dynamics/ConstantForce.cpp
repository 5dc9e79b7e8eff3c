/*
 * Applies four stored vectors to the Rigidbody on the same game object at each fixed update: a
 * force, a relative force, a torque and a relative torque. The fixed behaviour manager calls
 * FixedUpdate only while m_FixedUpdateNode is registered with it, at execution order -1.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(ConstantForce)

namespace
{
// Before every scripted fixed update of a later bucket.
const int kConstantForceExecutionOrder = -1;
}

ConstantForce::ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_FixedUpdateNode(this)
{
}

ConstantForce::~ConstantForce()
{
    // Leaves whatever list still holds the node, so no manager keeps a node for a destroyed
    // component.
    m_FixedUpdateNode.RemoveFromList();
}

void ConstantForce::Reset()
{
    Super::Reset();
    // All four vectors are zeroed together, so a reset component pushes nothing.
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f::zero;
}

void ConstantForce::FixedUpdate()
{
    Rigidbody* body = QueryComponent<Rigidbody>();
    // Without a body on the same game object, nothing is applied.
    if (!body)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::RegisterWithUpdateManagers()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, kConstantForceExecutionOrder);
}

void ConstantForce::UnregisterFromUpdateManagers()
{
    BaseBehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force", 0);
    transfer.Transfer(m_RelativeForce, "m_RelativeForce", 0);
    transfer.Transfer(m_Torque, "m_Torque", 0);
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)
