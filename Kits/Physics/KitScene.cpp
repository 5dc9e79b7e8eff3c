// Sdk and scene: creation, gravity, the layer rule, materials, actors coming and going.
#include "Kits/Physics/ContactCallbacks.h"
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
// Combine modes must be 0 to 3 and restitution must be in [0,1]; the second friction pair and the
// anisotropy direction only need to be finite.
bool MaterialDesc::IsValid() const
{
    return Finite(dynamicFriction) && Finite(staticFriction) && Finite(restitution) && Finite(dynamicFriction2) &&
           Finite(staticFriction2) && Finite(anisotropyDirection) && dynamicFriction >= 0.0f && staticFriction >= 0.0f &&
           restitution >= 0.0f && restitution <= 1.0f && frictionCombine >= 0 && frictionCombine <= 3 &&
           restitutionCombine >= 0 && restitutionCombine <= 3;
}

bool BodyDesc::IsValid() const
{
    return Finite(mass) && mass > 0.0f && Finite(massSpaceInertia) && massSpaceInertia.x >= 0.0f &&
           massSpaceInertia.y >= 0.0f && massSpaceInertia.z >= 0.0f && Finite(linearDamping) && linearDamping >= 0.0f &&
           Finite(angularDamping) && angularDamping >= 0.0f && Finite(linearVelocity) && Finite(angularVelocity);
}

std::unique_ptr<Sdk> Sdk::Create()
{
    // Global contact callbacks are installed before any Sdk exists.
    InstallGlobalCallbacks();
    return std::unique_ptr<Sdk>(new Sdk());
}

Sdk::~Sdk() = default;

std::unique_ptr<Scene> Sdk::CreateScene()
{
    // The collision setup is made on the first scene and shared by every later scene of this Sdk.
    if (!m_Collision)
        m_Collision = std::make_shared<CollisionSetup>();
    return std::unique_ptr<Scene>(new Scene(*this, m_Collision));
}

// ---------------------------------------------------------------------------------------------
Scene::Scene(Sdk& sdk, std::shared_ptr<CollisionSetup> collision) : m_Impl(std::make_unique<Impl>(sdk, std::move(collision))) {}

Scene::~Scene()
{
    // The report hook is cleared first so teardown raises no joint reports; joints are released
    // before actors, and each from the back, until the lists are empty.
    m_Impl->jointReport = nullptr;
    while (!m_Impl->joints.empty())
        ReleaseJoint(m_Impl->joints.back().get());
    while (!m_Impl->actors.empty())
        ReleaseActor(m_Impl->actors.back().get());
}

void Scene::SetGravity(const Vec3& g)
{
    if (Finite(g))
        m_Impl->gravity = ToBt(g);
}

Vec3 Scene::GetGravity() const { return FromBt(m_Impl->gravity); }

// Keeps the layer matrix symmetric by setting both rows; for example, (2,5,true) sets bit 5 of row
// 2 and bit 2 of row 5. Out-of-range layers are ignored.
void Scene::SetGroupCollisionFlag(int i, int j, bool collide)
{
    if (!InLayerRange(i) || !InLayerRange(j))
        return;
    if (collide)
    {
        m_Impl->layerMatrix[i] |= 1u << j;
        m_Impl->layerMatrix[j] |= 1u << i;
    }
    else
    {
        m_Impl->layerMatrix[i] &= ~(1u << j);
        m_Impl->layerMatrix[j] &= ~(1u << i);
    }
    // Existing collision filters are recomputed so the new rule takes effect.
    m_Impl->RefreshAllFilters();
}

bool Scene::GetGroupCollisionFlag(int i, int j) const { return m_Impl->LayersCollide(i, j); }

// Each class maps to its flags and the two sets are joined: (1,0) gives start and end, (1,2) also
// adds touch, and other classes add nothing.
int Scene::PairNotifyFlags(int classA, int classB)
{
    auto flagsOf = [](int c) {
        switch (c)
        {
        case 1: return kNotifyStartTouch | kNotifyEndTouch;
        case 2: return kNotifyStartTouch | kNotifyEndTouch | kNotifyTouch;
        default: return 0;
        }
    };
    return flagsOf(classA) | flagsOf(classB);
}

int Scene::CreateMaterial(const MaterialDesc& desc)
{
    if (!desc.IsValid())
        return -1;
    // Slot 0 is never handed out, since GetMaterial falls back to it; the first freed slot is
    // reused before the list grows.
    for (size_t i = 1; i < m_Impl->materials.size(); ++i)
    {
        if (!m_Impl->materialUsed[i])
        {
            m_Impl->materials[i] = desc;
            m_Impl->materialUsed[i] = true;
            return (int)i;
        }
    }
    m_Impl->materials.push_back(desc);
    m_Impl->materialUsed.push_back(true);
    return (int)m_Impl->materials.size() - 1;
}

bool Scene::SetMaterial(int index, const MaterialDesc& desc)
{
    if (index < 0 || index >= (int)m_Impl->materials.size() || !m_Impl->materialUsed[(size_t)index] || !desc.IsValid())
        return false;
    m_Impl->materials[(size_t)index] = desc;
    return true;
}

MaterialDesc Scene::GetMaterial(int index) const
{
    if (index < 0 || index >= (int)m_Impl->materials.size() || !m_Impl->materialUsed[(size_t)index])
        return m_Impl->materials[0];
    return m_Impl->materials[(size_t)index];
}

void Scene::ReleaseMaterial(int index)
{
    // Slot 0 cannot be released; a released slot keeps its old descriptor until it is reused.
    if (index > 0 && index < (int)m_Impl->materials.size())
        m_Impl->materialUsed[(size_t)index] = false;
}

int Scene::GetMaterialCount() const
{
    return (int)std::count(m_Impl->materialUsed.begin(), m_Impl->materialUsed.end(), true);
}

void Scene::CombineMaterials(const MaterialDesc& a, const MaterialDesc& b, float& friction, float& restitution)
{
    // One friction coefficient per contact in this library: the sliding one.
    friction = CombineValues(a.dynamicFriction, b.dynamicFriction, std::max(a.frictionCombine, b.frictionCombine));
    // As with friction, the higher of the two combine modes is used.
    restitution = CombineValues(a.restitution, b.restitution, std::max(a.restitutionCombine, b.restitutionCombine));
    // The combined value can fall outside [0,1], so it is clamped.
    restitution = std::clamp(restitution, 0.0f, 1.0f);
}

Actor* Scene::CreateActor(const BodyDesc* body, const Pose& pose, void* userData)
{
    if (body && !body->IsValid())
        return nullptr;
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return nullptr;
    std::unique_ptr<Actor> actor(new Actor());
    Actor::Impl& a = *actor->m_Impl;
    a.scene = this;
    a.self = actor.get();
    actor->m_UserData = userData;
    // Rising ids give the creation order that queries sort by.
    a.id = m_Impl->nextActorId++;
    a.dynamic = body != nullptr;
    const Sdk& sdk = m_Impl->sdk;
    // The body starts with zero mass and the actor's empty placeholder shape; mass and shapes are
    // applied later.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &a.empty);
    a.body = PooledBody(m_Impl->bodies.Make(info), PooledBodyDelete {&m_Impl->bodies});
    a.body->setUserPointer(actor.get());
    // The notify class, id and dynamic flag ride on the body's user indices.
    a.body->setUserIndex(a.notifyClass);
    a.body->setUserIndex2(int(a.id));
    a.body->setUserIndex3(a.dynamic ? kObjectDynamic : 0);
    // This flag makes the custom contact callback run for this body's contacts.
    a.body->setCollisionFlags(a.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    a.body->setFriction(0.5f);
    if (body)
    {
        a.mass = body->mass;
        a.inertia = ToBt(body->massSpaceInertia);
        a.linearDamping = body->linearDamping;
        a.angularDamping = body->angularDamping;
        a.gravity = !body->disableGravity;
        a.kinematic = body->kinematic;
        a.freeze = body->freezeFlags & kFreezeMask;
        // Solver iterations are clamped to [1,255], and a negative value in the three settings
        // below selects the Sdk default.
        a.solverIterations = std::clamp(body->solverIterations, 1, 255);
        a.maxAngularVelocity = body->maxAngularVelocity >= 0.0f ? body->maxAngularVelocity : sdk.GetMaxAngularVelocity();
        a.body->setSleepingThresholds(body->sleepLinearVelocity >= 0.0f ? body->sleepLinearVelocity : sdk.GetSleepLinearVelocity(),
                                      body->sleepAngularVelocity >= 0.0f ? body->sleepAngularVelocity : sdk.GetSleepAngularVelocity());
        a.body->setDamping(DampingShare(a.linearDamping), DampingShare(a.angularDamping));
        a.ApplyMassProperties();
        a.body->setLinearVelocity(ToBt(body->linearVelocity));
        a.body->setAngularVelocity(ToBt(body->angularVelocity));
    }
    // The transform is set before AddToWorld so the body enters the world at its pose.
    a.SetActorTransform(ToBt(pose));
    a.AddToWorld();
    Actor* raw = actor.get();
    m_Impl->actors.push_back(std::move(actor));
    if (a.dynamic)
    {
        // dynamicActors and dynamicBodies are parallel lists, so they are pushed together at the
        // same index.
        m_Impl->dynamicActors.push_back(&a);
        m_Impl->dynamicBodies.push_back(a.body.get());
    }
    return raw;
}

void Scene::ReleaseActor(Actor* actor)
{
    // A null pointer, or an actor not in this scene, is ignored.
    if (!actor)
        return;
    auto& actors = m_Impl->actors;
    auto it = std::find_if(actors.begin(), actors.end(), [actor](const std::unique_ptr<Actor>& a) { return a.get() == actor; });
    if (it == actors.end())
        return;
    // A joint holds its bodies by address: it goes first.
    m_Impl->ReleaseJointsOf(actor);
    actor->m_Impl->RemoveFromWorld();
    m_Impl->ForgetActor(actor);
    if (actor->m_Impl->dynamic)
    {
        auto& dynamicActors = m_Impl->dynamicActors;
        const auto at = std::find(dynamicActors.begin(), dynamicActors.end(), actor->m_Impl.get());
        if (at != dynamicActors.end())
        {
            // The body is erased at the same index as the actor, which keeps the two lists
            // parallel.
            m_Impl->dynamicBodies.erase(m_Impl->dynamicBodies.begin() + (at - dynamicActors.begin()));
            dynamicActors.erase(at);
        }
    }
    std::erase(m_Impl->pendingActors, actor->m_Impl.get());
    m_Impl->actorSummaryStale = true;
    std::erase(m_Impl->movedActors, actor);
    m_Impl->triggerShapesStale = true;
    // Erasing the owning pointer destroys the actor, so this comes after every other reference is
    // gone.
    actors.erase(it);
}

// Only dynamic actors are counted.
int Scene::GetActorCount() const
{
    int n = 0;
    for (const auto& a : m_Impl->actors)
        n += a->IsDynamic() ? 1 : 0;
    return n;
}

// Counts the shapes of static actors only.
int Scene::GetStaticShapeCount() const
{
    int n = 0;
    for (const auto& a : m_Impl->actors)
        n += a->IsDynamic() ? 0 : a->GetShapeCount();
    return n;
}

} // namespace PhysicsKit
