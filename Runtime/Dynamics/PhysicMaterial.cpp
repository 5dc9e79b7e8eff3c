/*
 * Keeps a surface's friction settings and mirrors them into one material slot of the main kit
 * scene. AwakeAfterLoad creates the slot or refreshes it from BuildDesc, and the destructor
 * releases it. Slot 0, the scene's default, is also rewritten when the manager names this material
 * as its default. An index of -1 means no slot yet.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(PhysicMaterial)

PhysicMaterial::PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      dynamicFriction(0.4f),
      staticFriction(0.4f),
      bounciness(0.0f),
      frictionCombine(0),
      bounceCombine(0),
      frictionDirection2(0.0f, 0.0f, 0.0f),
      dynamicFriction2(0.0f),
      staticFriction2(0.0f),
      m_MaterialIndex(-1)
{
}

PhysicMaterial::~PhysicMaterial()
{
    // Slot 0 is the scene's shared default and -1 means none, so only a slot this material created
    // is released.
    if (m_MaterialIndex > 0)
        if (PhysicsKit::Scene* scene = GetMainKitScene())
            scene->ReleaseMaterial(m_MaterialIndex);
}

void PhysicMaterial::Reset()
{
    Super::Reset();
    dynamicFriction = staticFriction = 0.4f;
    bounciness = 0.0f;
    frictionCombine = bounceCombine = 0;
    frictionDirection2 = Vector3f::zero;
    dynamicFriction2 = staticFriction2 = 0.0f;
}

PhysicsKit::MaterialDesc PhysicMaterial::BuildDesc() const
{
    PhysicsKit::MaterialDesc d;
    // Values a damaged file or a script may carry fall back to the defaults rather than reach the kit.
    auto finiteOr = [](float v, float fallback) { return std::isfinite(v) && v >= 0.0f ? v : fallback; };
    d.dynamicFriction = finiteOr(dynamicFriction, 0.4f);
    d.staticFriction = finiteOr(staticFriction, 0.4f);
    // Bounciness is clamped into 0..1 after the fallback: 1.5 becomes 1, while -0.2 fails the
    // non-negative test and becomes 0.
    d.restitution = std::clamp(finiteOr(bounciness, 0.0f), 0.0f, 1.0f);
    d.dynamicFriction2 = finiteOr(dynamicFriction2, 0.0f);
    d.staticFriction2 = finiteOr(staticFriction2, 0.0f);
    // Combine modes outside 0..3 are pinned to the nearest end; for example, 7 gives 3 and -1
    // gives 0.
    d.frictionCombine = std::clamp(frictionCombine, 0, 3);
    d.restitutionCombine = std::clamp(bounceCombine, 0, 3);
    const float length = IsFiniteVector(frictionDirection2) ? Magnitude(frictionDirection2) : 0.0f;
    // Directions shorter than 0.1 turn anisotropy off. A direction of (0, 3, 4) has length 5 and
    // is sent as the unit vector (0, 0.6, 0.8).
    if (length < 0.1f)
    {
        d.anisotropyDirection = PhysicsKit::Vec3 {0.0f, 0.0f, 0.0f};
        d.anisotropic = false;
    }
    else
    {
        d.anisotropyDirection = ToKit(frictionDirection2 / length);
        d.anisotropic = true;
    }
    return d;
}

void PhysicMaterial::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    PhysicsKit::Scene* scene = GetMainKitScene();
    if (!scene)
        return;
    const PhysicsKit::MaterialDesc desc = BuildDesc();
    // An existing slot is refreshed in place, so shapes already using its index pick up the new
    // values.
    if (m_MaterialIndex > 0)
        scene->SetMaterial(m_MaterialIndex, desc);
    else
        m_MaterialIndex = scene->CreateMaterial(desc);
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    // The default material also lives in slot 0, so its settings are copied there as well.
    if (manager && manager->GetDefaultMaterial() == this)
        scene->SetMaterial(0, desc);
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(staticFriction, "staticFriction", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(frictionCombine, "frictionCombine", 0);
    transfer.Transfer(bounceCombine, "bounceCombine", 0);
    transfer.Transfer(frictionDirection2, "frictionDirection2", 0);
    transfer.Transfer(dynamicFriction2, "dynamicFriction2", 0);
    transfer.Transfer(staticFriction2, "staticFriction2", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)
