#include "Kits/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

// The double-precision build of the library has a different layout of every shared type; linking
// it beside code compiled for single precision corrupts memory without a diagnostic.
#ifdef BT_USE_DOUBLE_PRECISION
#error "The physics kit needs the single-precision build of the rigid-body library"
#endif
static_assert(sizeof(btScalar) == 4, "single-precision rigid-body library expected");

namespace PhysicsKit
{
namespace
{
bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const Quat& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3 {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quat& q)
{
    btQuaternion r(q.x, q.y, q.z, q.w);
    const btScalar len = r.length();
    return len > btScalar(1e-6) ? r / len : btQuaternion::getIdentity();
}
Quat FromBt(const btQuaternion& q) { return Quat {q.x(), q.y(), q.z(), q.w()}; }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
Pose FromBt(const btTransform& t) { return Pose {FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

bool InLayerRange(int layer) { return layer >= 0 && layer < 32; }

// Damping as a rate per second: velocity shrinks by exp(-d) each second. The library takes the
// share lost per second and clamps it to [0, 1].
btScalar DampingShare(float d) { return d <= 0.0f ? btScalar(0) : btScalar(1) - std::exp(-d); }

float CombineValues(float a, float b, int mode)
{
    switch (mode)
    {
    case kCombineMinimum: return std::min(a, b);
    case kCombineMultiply: return a * b;
    case kCombineMaximum: return std::max(a, b);
    default: return (a + b) * 0.5f;
    }
}

float ShapeVolume(const ShapeDesc& d)
{
    const float pi = 3.14159265f;
    switch (d.type)
    {
    case kShapeBox: return 8.0f * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case kShapeCapsule: return pi * d.radius * d.radius * d.height + 4.0f / 3.0f * pi * d.radius * d.radius * d.radius;
    default: return 4.0f / 3.0f * pi * d.radius * d.radius * d.radius;
    }
}

// The smallest size of a shape: how far a body may move in one substep without skipping over it.
float ShapeThickness(const ShapeDesc& d)
{
    switch (d.type)
    {
    case kShapeBox: return 2.0f * std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
    default: return 2.0f * d.radius;
    }
}

std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d)
{
    std::unique_ptr<btCollisionShape> shape;
    switch (d.type)
    {
    case kShapeBox:
    {
        // The margin lies inside the half extents: the faces stay where the collider says; only the
        // corners round off, by at most the skin width.
        const float smallest = std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
        auto box = std::make_unique<btBoxShape>(ToBt(d.halfExtents));
        box->setMargin(std::min(0.01f, std::max(smallest * 0.5f, 0.0f)));
        shape = std::move(box);
        break;
    }
    case kShapeCapsule: shape = std::make_unique<btCapsuleShape>(d.radius, d.height); break;
    default: shape = std::make_unique<btSphereShape>(d.radius); break;
    }
    return shape;
}

// The shape's collision and trigger rules decide per pair of shapes, where the library decides per
// object: child pairs of two actors are filtered here.
bool ChildShapePairFilter(const btCollisionShape* a, const btCollisionShape* b);
// Per contact: materials of the two shapes that touch.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1, int, int);

void InstallGlobalCallbacks()
{
    gCompoundCompoundChildShapePairCallback = &ChildShapePairFilter;
    gCompoundChildShapePairCallback = &ChildShapePairFilter;
    gContactAddedCallback = &ContactAdded;
}

class SteppedWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void SingleStep(btScalar dt) { internalSingleStepSimulation(dt); }
};
} // namespace

// ---------------------------------------------------------------------------------------------
bool MaterialDesc::IsValid() const
{
    return Finite(dynamicFriction) && Finite(staticFriction) && Finite(restitution) && Finite(dynamicFriction2) &&
           Finite(staticFriction2) && Finite(anisotropyDirection) && dynamicFriction >= 0.0f && staticFriction >= 0.0f &&
           restitution >= 0.0f && restitution <= 1.0f && frictionCombine >= 0 && frictionCombine <= 3 &&
           restitutionCombine >= 0 && restitutionCombine <= 3;
}

bool ShapeDesc::IsValid() const
{
    if (!Finite(localPose.position) || !Finite(localPose.rotation) || !Finite(ccdRadius))
        return false;
    switch (type)
    {
    case kShapeBox: return Finite(halfExtents) && halfExtents.x >= 0.0f && halfExtents.y >= 0.0f && halfExtents.z >= 0.0f;
    case kShapeSphere: return Finite(radius) && radius > 0.0f;
    case kShapeCapsule: return Finite(radius) && Finite(height) && radius > 0.0f && height > 0.0f;
    }
    return false;
}

bool BodyDesc::IsValid() const
{
    return Finite(mass) && mass > 0.0f && Finite(massSpaceInertia) && massSpaceInertia.x >= 0.0f &&
           massSpaceInertia.y >= 0.0f && massSpaceInertia.z >= 0.0f && Finite(linearDamping) && linearDamping >= 0.0f &&
           Finite(angularDamping) && angularDamping >= 0.0f && Finite(linearVelocity) && Finite(angularVelocity);
}

// ---------------------------------------------------------------------------------------------
struct Scene::Impl
{
    explicit Impl(Sdk& s)
        : sdk(s), dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, 0, 0));   // gravity is added by the scene itself, per body
        std::fill(std::begin(layerMatrix), std::end(layerMatrix), 0xFFFFFFFFu);
        materials.push_back(MaterialDesc());
        materialUsed.push_back(true);
    }

    bool LayersCollide(int a, int b) const
    {
        return InLayerRange(a) && InLayerRange(b) && ((layerMatrix[a] >> b) & 1u) != 0;
    }
    void RefreshAllFilters();

    Sdk& sdk;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    SteppedWorld world;
    btVector3 gravity {0, btScalar(-9.81), 0};
    uint32_t layerMatrix[32];
    std::vector<MaterialDesc> materials;
    std::vector<bool> materialUsed;
    // Creation order, never addresses: the order bodies are stepped in must repeat run after run.
    std::vector<std::unique_ptr<Actor>> actors;
    int lastSubsteps = 0;
};

struct Actor::Impl
{
    Scene* scene = nullptr;
    Actor* self = nullptr;
    std::unique_ptr<btRigidBody> body;
    btCompoundShape compound {true, 0};
    btEmptyShape empty;
    bool dynamic = false;
    bool inWorld = false;
    void* userData = nullptr;
    std::vector<std::unique_ptr<Shape>> shapes;
    // Where the body's centre of mass sits in the actor's frame: the library's body frame is the
    // centre-of-mass frame, the engine's is the actor's.
    btTransform comOffset = btTransform::getIdentity();
    float mass = 1.0f;
    btVector3 inertia {1, 1, 1};
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    bool gravity = true;
    bool kinematic = false;
    int freeze = 0;
    int solverIterations = 6;
    int notifyClass = 0;
    float maxAngularVelocity = 7.0f;
    // Added by the engine since the last step; they act over the whole next step.
    btVector3 force {0, 0, 0}, torque {0, 0, 0}, linearAcceleration {0, 0, 0}, angularAcceleration {0, 0, 0};
    bool hasTarget = false;
    btTransform moveStart, moveTarget;

    btTransform ActorTransform() const { return body->getWorldTransform() * comOffset.inverse(); }
    void SetActorTransform(const btTransform& t)
    {
        const btTransform w = t * comOffset;
        body->setWorldTransform(w);
        body->setInterpolationWorldTransform(w);
        if (inWorld)
            scene->GetImpl().world.updateSingleAabb(body.get());
    }
    btCollisionShape* ChooseCollisionShape();
    void AddToWorld();
    void RemoveFromWorld();
    void Rebuild();
    void ApplyMassProperties();
    void ApplyFreeze();
    int FilterGroup() const;
    int FilterMask() const;
    float Thickness() const;
    float CcdRadius() const;
    // Both follow the shapes; refreshed whenever the actor re-enters the world after a change.
    float thickness = 0.0f;
    float ccdRadius = 0.0f;
    float appliedCcdRadius = 0.0f;
};

struct Shape::Impl
{
    Actor* actor = nullptr;
    ShapeDesc desc;
    std::unique_ptr<btCollisionShape> shape;
};

// ---------------------------------------------------------------------------------------------
namespace
{
const Shape* ShapeOf(const btCollisionShape* s) { return s ? static_cast<const Shape*>(s->getUserPointer()) : nullptr; }

bool ChildShapePairFilter(const btCollisionShape* a, const btCollisionShape* b)
{
    const Shape* sa = ShapeOf(a);
    const Shape* sb = ShapeOf(b);
    if (!sa || !sb)
        return true;
    const ShapeDesc& da = sa->GetDesc();
    const ShapeDesc& db = sb->GetDesc();
    if (da.trigger || db.trigger)
        return false;
    return sa->GetActor().GetScene().GetImpl().LayersCollide(da.layer, db.layer);
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1, int, int)
{
    const Shape* s0 = ShapeOf(w0->getCollisionShape());
    const Shape* s1 = ShapeOf(w1->getCollisionShape());
    if (!s0 || !s1)
        return false;
    const Scene& scene = s0->GetActor().GetScene();
    float friction, restitution;
    Scene::CombineMaterials(scene.GetMaterial(s0->GetDesc().materialIndex), scene.GetMaterial(s1->GetDesc().materialIndex),
                            friction, restitution);
    cp.m_combinedFriction = friction;
    cp.m_combinedRestitution = restitution;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
std::unique_ptr<Sdk> Sdk::Create()
{
    InstallGlobalCallbacks();
    return std::unique_ptr<Sdk>(new Sdk());
}

Sdk::~Sdk() = default;

std::unique_ptr<Scene> Sdk::CreateScene()
{
    return std::unique_ptr<Scene>(new Scene(*this));
}

// ---------------------------------------------------------------------------------------------
Scene::Scene(Sdk& sdk) : m_Impl(std::make_unique<Impl>(sdk)) {}

Scene::~Scene()
{
    while (!m_Impl->actors.empty())
        ReleaseActor(m_Impl->actors.back().get());
}

void Scene::SetGravity(const Vec3& g)
{
    if (Finite(g))
        m_Impl->gravity = ToBt(g);
}

Vec3 Scene::GetGravity() const { return FromBt(m_Impl->gravity); }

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
    m_Impl->RefreshAllFilters();
}

bool Scene::GetGroupCollisionFlag(int i, int j) const { return m_Impl->LayersCollide(i, j); }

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
    restitution = CombineValues(a.restitution, b.restitution, std::max(a.restitutionCombine, b.restitutionCombine));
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
    a.userData = userData;
    a.dynamic = body != nullptr;
    const Sdk& sdk = m_Impl->sdk;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &a.empty);
    a.body = std::make_unique<btRigidBody>(info);
    a.body->setUserPointer(actor.get());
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
        a.solverIterations = std::clamp(body->solverIterations, 1, 255);
        a.maxAngularVelocity = body->maxAngularVelocity >= 0.0f ? body->maxAngularVelocity : sdk.GetMaxAngularVelocity();
        a.body->setSleepingThresholds(body->sleepLinearVelocity >= 0.0f ? body->sleepLinearVelocity : sdk.GetSleepLinearVelocity(),
                                      body->sleepAngularVelocity >= 0.0f ? body->sleepAngularVelocity : sdk.GetSleepAngularVelocity());
        a.body->setDamping(DampingShare(a.linearDamping), DampingShare(a.angularDamping));
        a.ApplyMassProperties();
        a.body->setLinearVelocity(ToBt(body->linearVelocity));
        a.body->setAngularVelocity(ToBt(body->angularVelocity));
    }
    a.SetActorTransform(ToBt(pose));
    a.AddToWorld();
    Actor* raw = actor.get();
    m_Impl->actors.push_back(std::move(actor));
    return raw;
}

void Scene::ReleaseActor(Actor* actor)
{
    if (!actor)
        return;
    auto& actors = m_Impl->actors;
    auto it = std::find_if(actors.begin(), actors.end(), [actor](const std::unique_ptr<Actor>& a) { return a.get() == actor; });
    if (it == actors.end())
        return;
    actor->m_Impl->RemoveFromWorld();
    actors.erase(it);
}

int Scene::GetActorCount() const
{
    int n = 0;
    for (const auto& a : m_Impl->actors)
        n += a->IsDynamic() ? 1 : 0;
    return n;
}

int Scene::GetStaticShapeCount() const
{
    int n = 0;
    for (const auto& a : m_Impl->actors)
        n += a->IsDynamic() ? 0 : a->GetShapeCount();
    return n;
}

int Scene::GetLastSubstepCount() const { return m_Impl->lastSubsteps; }

void Scene::Impl::RefreshAllFilters()
{
    for (auto& a : actors)
        if (a->m_Impl->inWorld)
            a->m_Impl->Rebuild();
}

void Scene::Simulate(float dt)
{
    Impl& s = *m_Impl;
    if (!(dt > 0.0f) || !Finite(dt))
    {
        // A zero step refreshes contacts without moving anything.
        s.world.performDiscreteCollisionDetection();
        s.lastSubsteps = 0;
        return;
    }

    // Substeps: every awake body moves less than its own radius per substep, and every kinematic
    // move less than its own half thickness and the radius of the thinnest dynamic body.
    float thinnest = 0.0f;
    int iterations = 1;
    for (auto& actor : s.actors)
    {
        Actor::Impl& a = *actor->m_Impl;
        if (!a.dynamic || a.kinematic || a.shapes.empty())
            continue;
        const float t = a.thickness;
        if (t > 0.0f && (thinnest == 0.0f || t < thinnest))
            thinnest = t;
        iterations = std::max(iterations, a.solverIterations);
    }
    int substeps = 1;
    if (thinnest > 0.0f)
    {
        for (auto& actor : s.actors)
        {
            Actor::Impl& a = *actor->m_Impl;
            if (!a.dynamic)
                continue;
            float travel = 0.0f;
            if (a.kinematic && a.hasTarget)
            {
                const btTransform start = a.ActorTransform();
                travel = (a.moveTarget.getOrigin() - start.getOrigin()).length();
                btVector3 halfExtents, center;
                btVector3 mn, mx;
                a.body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
                const btScalar reach = (mx - mn).length() * btScalar(0.5);
                const btScalar angle = btFabs(start.getRotation().angleShortestPath(a.moveTarget.getRotation()));
                travel += float(angle * reach);
                const float ownRadius = a.thickness * 0.5f;
                travel /= ownRadius > 0.0f ? std::min(thinnest * 0.5f, ownRadius) : thinnest * 0.5f;
            }
            else if (!a.kinematic && a.thickness > 0.0f && a.body->isActive())
            {
                travel = float(a.body->getLinearVelocity().length()) * dt / (a.thickness * 0.5f);
            }
            if (travel > 1.0f)
                substeps = std::max(substeps, (int)std::ceil(travel));
        }
    }
    substeps = std::clamp(substeps, 1, s.sdk.GetMaxSubsteps());
    s.lastSubsteps = substeps;

    btContactSolverInfo& info = s.world.getSolverInfo();
    info.m_numIterations = iterations;
    info.m_restitutionVelocityThreshold = s.sdk.GetBounceThreshold();
    // Contacts are corrected down to the skin width, no deeper.
    info.m_linearSlop = s.sdk.GetSkinWidth() * 0.5f;

    const bool ccd = s.sdk.GetContinuousCollision();
    for (auto& actor : s.actors)
    {
        Actor::Impl& a = *actor->m_Impl;
        if (!a.dynamic)
            continue;
        const float r = ccd && !a.kinematic ? a.ccdRadius : 0.0f;
        if (r != a.appliedCcdRadius)
        {
            a.body->setCcdMotionThreshold(r);
            a.body->setCcdSweptSphereRadius(r);
            a.appliedCcdRadius = r;
        }
        if (a.kinematic && a.hasTarget)
            a.moveStart = a.ActorTransform();
    }

    const btScalar sub = dt / btScalar(substeps);
    for (int k = 0; k < substeps; ++k)
    {
        for (auto& actor : s.actors)
        {
            Actor::Impl& a = *actor->m_Impl;
            if (!a.dynamic)
                continue;
            btRigidBody& b = *a.body;
            if (a.kinematic)
            {
                if (!a.hasTarget)
                    continue;
                const btScalar f = btScalar(k + 1) / btScalar(substeps);
                btTransform t;
                t.setOrigin(a.moveStart.getOrigin().lerp(a.moveTarget.getOrigin(), f));
                t.setRotation(a.moveStart.getRotation().slerp(a.moveTarget.getRotation(), f));
                const btTransform previous = a.ActorTransform();
                btVector3 linear, angular;
                btTransformUtil::calculateVelocity(previous * a.comOffset, t * a.comOffset, sub, linear, angular);
                a.SetActorTransform(t);
                b.setInterpolationWorldTransform(previous * a.comOffset);
                b.setLinearVelocity(linear);
                b.setAngularVelocity(angular);
                b.setInterpolationLinearVelocity(linear);
                b.setInterpolationAngularVelocity(angular);
                continue;
            }
            b.clearForces();
            if (!b.isActive())
                continue;
            btVector3 total = a.force;
            if (a.gravity)
                total += s.gravity * a.mass;
            b.applyCentralForce(total);
            b.applyTorque(a.torque);
            if (!a.linearAcceleration.isZero())
                b.setLinearVelocity(b.getLinearVelocity() + a.linearAcceleration * b.getLinearFactor() * sub);
            if (!a.angularAcceleration.isZero())
                b.setAngularVelocity(b.getAngularVelocity() + a.angularAcceleration * b.getAngularFactor() * sub);
        }
        s.world.SingleStep(sub);
        for (auto& actor : s.actors)
        {
            Actor::Impl& a = *actor->m_Impl;
            if (!a.dynamic || a.kinematic)
                continue;
            const btVector3 w = a.body->getAngularVelocity();
            const btScalar speed = w.length();
            if (speed > a.maxAngularVelocity && speed > 0)
                a.body->setAngularVelocity(w * (a.maxAngularVelocity / speed));
        }
    }

    for (auto& actor : s.actors)
    {
        Actor::Impl& a = *actor->m_Impl;
        if (!a.dynamic)
            continue;
        a.body->clearForces();
        a.force = a.torque = a.linearAcceleration = a.angularAcceleration = btVector3(0, 0, 0);
        if (a.kinematic)
        {
            // A kinematic body moves only while it has somewhere to go.
            a.hasTarget = false;
            a.body->setLinearVelocity(btVector3(0, 0, 0));
            a.body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
}

// ---------------------------------------------------------------------------------------------
Actor::Actor() : m_Impl(std::make_unique<Impl>()) {}

Actor::~Actor()
{
    m_Impl->RemoveFromWorld();
    while (m_Impl->compound.getNumChildShapes() > 0)
        m_Impl->compound.removeChildShapeByIndex(m_Impl->compound.getNumChildShapes() - 1);
    m_Impl->shapes.clear();
}

int Actor::Impl::FilterGroup() const
{
    int group = 0;
    for (const auto& s : shapes)
        if (InLayerRange(s->GetDesc().layer))
            group |= int(1u << s->GetDesc().layer);
    return group;
}

int Actor::Impl::FilterMask() const
{
    uint32_t mask = 0;
    const Scene::Impl& s = scene->GetImpl();
    for (const auto& sh : shapes)
        if (InLayerRange(sh->GetDesc().layer))
            mask |= s.layerMatrix[sh->GetDesc().layer];
    return int(mask);
}

float Actor::Impl::Thickness() const
{
    float t = 0.0f;
    for (const auto& s : shapes)
    {
        if (s->GetDesc().trigger)
            continue;
        const float v = ShapeThickness(s->GetDesc());
        if (v > 0.0f && (t == 0.0f || v < t))
            t = v;
    }
    return t;
}

float Actor::Impl::CcdRadius() const
{
    float r = 0.0f;
    for (const auto& s : shapes)
    {
        const float v = s->GetDesc().trigger ? 0.0f : s->GetDesc().ccdRadius;
        if (v > 0.0f && (r == 0.0f || v < r))
            r = v;
    }
    return r;
}

// One shape in the body's own frame is the body's shape itself: the library sweeps only single
// convex shapes for continuous collision, never compounds.
btCollisionShape* Actor::Impl::ChooseCollisionShape()
{
    if (compound.getNumChildShapes() == 0)
        return &empty;
    if (compound.getNumChildShapes() == 1)
    {
        const btTransform& t = compound.getChildTransform(0);
        if (t.getOrigin().fuzzyZero() && t.getRotation() == btQuaternion::getIdentity())
            return compound.getChildShape(0);
    }
    return &compound;
}

void Actor::Impl::AddToWorld()
{
    if (inWorld)
        return;
    thickness = Thickness();
    ccdRadius = CcdRadius();
    const bool anySolid = std::any_of(shapes.begin(), shapes.end(), [](const std::unique_ptr<Shape>& s) { return !s->GetDesc().trigger; });
    int flags = body->getCollisionFlags();
    flags = anySolid ? (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE) : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body->setCollisionFlags(flags);
    body->setCollisionShape(ChooseCollisionShape());
    scene->GetImpl().world.addRigidBody(body.get(), FilterGroup(), FilterMask());
    if (dynamic && kinematic)
        body->setActivationState(DISABLE_DEACTIVATION);
    inWorld = true;
}

void Actor::Impl::RemoveFromWorld()
{
    if (!inWorld)
        return;
    scene->GetImpl().world.removeRigidBody(body.get());
    inWorld = false;
}

// Shape, layer or kinematic changes: the object leaves and re-enters the world so that its
// broadphase filter and cached pair algorithms follow.
void Actor::Impl::Rebuild()
{
    const int activation = body->getActivationState();
    RemoveFromWorld();
    AddToWorld();
    if (dynamic && !kinematic && activation != DISABLE_DEACTIVATION)
        body->forceActivationState(activation == ISLAND_SLEEPING ? ISLAND_SLEEPING : ACTIVE_TAG);
}

void Actor::Impl::ApplyMassProperties()
{
    if (!dynamic)
        return;
    if (kinematic)
    {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    else
    {
        body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(mass, inertia);
    }
    ApplyFreeze();
    body->updateInertiaTensor();
}

void Actor::Impl::ApplyFreeze()
{
    body->setLinearFactor(btVector3((freeze & kFreezePositionX) ? 0 : 1, (freeze & kFreezePositionY) ? 0 : 1, (freeze & kFreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3((freeze & kFreezeRotationX) ? 0 : 1, (freeze & kFreezeRotationY) ? 0 : 1, (freeze & kFreezeRotationZ) ? 0 : 1));
}

bool Actor::IsDynamic() const { return m_Impl->dynamic; }
void* Actor::GetUserData() const { return m_Impl->userData; }
Scene& Actor::GetScene() const { return *m_Impl->scene; }

Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    std::unique_ptr<Shape> shape(new Shape());
    shape->m_Impl->actor = this;
    shape->m_Impl->desc = desc;
    shape->m_Impl->shape = MakeShape(desc);
    shape->m_Impl->shape->setUserPointer(shape.get());
    Impl& a = *m_Impl;
    const btTransform actorPose = a.ActorTransform();
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(desc.localPose), shape->m_Impl->shape.get());
    Shape* raw = shape.get();
    a.shapes.push_back(std::move(shape));
    a.SetActorTransform(actorPose);
    a.Rebuild();
    return raw;
}

void Actor::ReleaseShape(Shape* shape)
{
    Impl& a = *m_Impl;
    auto it = std::find_if(a.shapes.begin(), a.shapes.end(), [shape](const std::unique_ptr<Shape>& s) { return s.get() == shape; });
    if (it == a.shapes.end())
        return;
    a.compound.removeChildShape((*it)->m_Impl->shape.get());
    a.shapes.erase(it);
    a.Rebuild();
}

int Actor::GetShapeCount() const { return (int)m_Impl->shapes.size(); }
Shape* Actor::GetShape(int index) const
{
    return index >= 0 && index < (int)m_Impl->shapes.size() ? m_Impl->shapes[(size_t)index].get() : nullptr;
}

Pose Actor::GetGlobalPose() const { return FromBt(m_Impl->ActorTransform()); }

void Actor::SetGlobalPose(const Pose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    m_Impl->SetActorTransform(ToBt(pose));
    if (m_Impl->dynamic && !m_Impl->kinematic)
        m_Impl->body->activate(true);
}

void Actor::SetGlobalPosition(const Vec3& position)
{
    Pose p = GetGlobalPose();
    p.position = position;
    SetGlobalPose(p);
}

void Actor::SetGlobalRotation(const Quat& rotation)
{
    Pose p = GetGlobalPose();
    p.rotation = rotation;
    SetGlobalPose(p);
}

void Actor::MoveGlobalPose(const Pose& target)
{
    if (!m_Impl->dynamic || !m_Impl->kinematic || !Finite(target.position) || !Finite(target.rotation))
        return;
    m_Impl->moveTarget = ToBt(target);
    m_Impl->hasTarget = true;
}

void Actor::MoveGlobalPosition(const Vec3& target)
{
    Pose p = m_Impl->hasTarget ? FromBt(m_Impl->moveTarget) : GetGlobalPose();
    p.position = target;
    MoveGlobalPose(p);
}

void Actor::MoveGlobalRotation(const Quat& target)
{
    Pose p = m_Impl->hasTarget ? FromBt(m_Impl->moveTarget) : GetGlobalPose();
    p.rotation = target;
    MoveGlobalPose(p);
}

Vec3 Actor::GetLinearVelocity() const
{
    // The velocity of the actor's origin, not of the centre of mass.
    const btRigidBody& b = *m_Impl->body;
    const btVector3 originOffset = m_Impl->ActorTransform().getOrigin() - b.getWorldTransform().getOrigin();
    return FromBt(b.getVelocityInLocalPoint(originOffset));
}

void Actor::SetLinearVelocity(const Vec3& v)
{
    if (!m_Impl->dynamic || !Finite(v))
        return;
    m_Impl->body->setLinearVelocity(ToBt(v));
    if (!v.x && !v.y && !v.z)
        return;
    m_Impl->body->activate(true);
}

Vec3 Actor::GetAngularVelocity() const { return FromBt(m_Impl->body->getAngularVelocity()); }

void Actor::SetAngularVelocity(const Vec3& w)
{
    if (!m_Impl->dynamic || !Finite(w))
        return;
    m_Impl->body->setAngularVelocity(ToBt(w));
    if (w.x || w.y || w.z)
        m_Impl->body->activate(true);
}

void Actor::AddForce(const Vec3& f, int mode)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || a.kinematic || !Finite(f))
        return;
    const btVector3 v = ToBt(f);
    switch (mode)
    {
    case kForce: a.force += v; break;
    case kImpulse: a.body->applyCentralImpulse(v); break;
    case kVelocityChange: a.body->setLinearVelocity(a.body->getLinearVelocity() + v * a.body->getLinearFactor()); break;
    case kAcceleration: a.linearAcceleration += v; break;
    default: return;
    }
    a.body->activate(true);
}

void Actor::AddTorque(const Vec3& t, int mode)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || a.kinematic || !Finite(t))
        return;
    const btVector3 v = ToBt(t);
    switch (mode)
    {
    case kForce: a.torque += v; break;
    case kImpulse: a.body->applyTorqueImpulse(v); break;
    case kVelocityChange: a.body->setAngularVelocity(a.body->getAngularVelocity() + v * a.body->getAngularFactor()); break;
    case kAcceleration: a.angularAcceleration += v; break;
    default: return;
    }
    a.body->activate(true);
}

void Actor::AddLocalForce(const Vec3& f, int mode)
{
    if (!Finite(f))
        return;
    AddForce(FromBt(quatRotate(m_Impl->ActorTransform().getRotation(), ToBt(f))), mode);
}

void Actor::AddLocalTorque(const Vec3& t, int mode)
{
    if (!Finite(t))
        return;
    AddTorque(FromBt(quatRotate(m_Impl->ActorTransform().getRotation(), ToBt(t))), mode);
}

float Actor::GetMass() const { return m_Impl->mass; }

void Actor::SetMass(float mass)
{
    if (!m_Impl->dynamic || !Finite(mass) || !(mass > 0.0f))
        return;
    // Inertia scales with the mass it was computed for.
    const float ratio = mass / m_Impl->mass;
    m_Impl->inertia *= ratio;
    m_Impl->mass = mass;
    m_Impl->ApplyMassProperties();
}

Vec3 Actor::GetMassSpaceInertia() const { return FromBt(m_Impl->inertia); }
Vec3 Actor::GetCenterOfMassLocal() const { return FromBt(m_Impl->comOffset.getOrigin()); }

void Actor::UpdateMassFromShapes(float totalMass)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || !Finite(totalMass) || !(totalMass > 0.0f))
        return;
    const btTransform actorPose = a.ActorTransform();
    btCompoundShape solid(false, 0);
    std::vector<btScalar> masses;
    float volume = 0.0f;
    for (const auto& s : a.shapes)
    {
        if (s->GetDesc().trigger)
            continue;
        solid.addChildShape(ToBt(s->GetDesc().localPose), s->m_Impl->shape.get());
        masses.push_back(ShapeVolume(s->GetDesc()));
        volume += masses.back();
    }
    btTransform principal = btTransform::getIdentity();
    btVector3 inertia(1, 1, 1);
    if (volume > 0.0f && masses.size() == 1)
    {
        // One solid shape: its own frame is the principal frame, exactly.
        principal = solid.getChildTransform(0);
        solid.getChildShape(0)->calculateLocalInertia(totalMass, inertia);
    }
    else if (volume > 0.0f)
    {
        for (btScalar& m : masses)
            m = m / volume * totalMass;
        solid.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    }
    a.comOffset = principal;
    a.inertia = inertia;
    a.mass = totalMass;
    for (int i = 0; i < a.compound.getNumChildShapes(); ++i)
    {
        const Shape* s = ShapeOf(a.compound.getChildShape(i));
        if (s)
            a.compound.updateChildTransform(i, principal.inverse() * ToBt(s->GetDesc().localPose), i + 1 == a.compound.getNumChildShapes());
    }
    a.SetActorTransform(actorPose);
    a.ApplyMassProperties();
    if (a.inWorld && a.body->getCollisionShape() != a.ChooseCollisionShape())
        a.Rebuild();
}

void Actor::SetLinearDamping(float d)
{
    if (!Finite(d) || d < 0.0f)
        return;
    m_Impl->linearDamping = d;
    m_Impl->body->setDamping(DampingShare(d), DampingShare(m_Impl->angularDamping));
}

float Actor::GetLinearDamping() const { return m_Impl->linearDamping; }

void Actor::SetAngularDamping(float d)
{
    if (!Finite(d) || d < 0.0f)
        return;
    m_Impl->angularDamping = d;
    m_Impl->body->setDamping(DampingShare(m_Impl->linearDamping), DampingShare(d));
}

float Actor::GetAngularDamping() const { return m_Impl->angularDamping; }

void Actor::SetGravityEnabled(bool enabled) { m_Impl->gravity = enabled; }
bool Actor::GetGravityEnabled() const { return m_Impl->gravity; }

void Actor::SetKinematic(bool kinematic)
{
    Impl& a = *m_Impl;
    if (!a.dynamic || a.kinematic == kinematic)
        return;
    a.kinematic = kinematic;
    a.hasTarget = false;
    a.ApplyMassProperties();
    a.Rebuild();
    if (kinematic)
    {
        a.body->setLinearVelocity(btVector3(0, 0, 0));
        a.body->setAngularVelocity(btVector3(0, 0, 0));
        a.body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        a.body->forceActivationState(ACTIVE_TAG);
        a.body->setDeactivationTime(0);
    }
}

bool Actor::IsKinematic() const { return m_Impl->kinematic; }

void Actor::SetFreezeFlags(int flags)
{
    m_Impl->freeze = flags & kFreezeMask;
    if (m_Impl->dynamic)
        m_Impl->ApplyMassProperties();
}

int Actor::GetFreezeFlags() const { return m_Impl->freeze; }
void Actor::SetSolverIterations(int n) { m_Impl->solverIterations = std::clamp(n, 1, 255); }
int Actor::GetSolverIterations() const { return m_Impl->solverIterations; }

bool Actor::IsSleeping() const
{
    return m_Impl->dynamic && !m_Impl->kinematic && !m_Impl->body->isActive();
}

void Actor::WakeUp(float seconds)
{
    if (!m_Impl->dynamic || m_Impl->kinematic)
        return;
    m_Impl->body->forceActivationState(ACTIVE_TAG);
    // The library sleeps a body after its deactivation time passes the sleep delay.
    m_Impl->body->setDeactivationTime(std::max(0.0f, btScalar(2.0) - seconds));
}

void Actor::SetNotifyClass(int notifyClass) { m_Impl->notifyClass = std::clamp(notifyClass, 0, 2); }
int Actor::GetNotifyClass() const { return m_Impl->notifyClass; }

BodyDesc Actor::ReadBodyDesc() const
{
    const Impl& a = *m_Impl;
    BodyDesc d;
    d.mass = a.mass;
    d.massSpaceInertia = FromBt(a.inertia);
    d.linearDamping = a.linearDamping;
    d.angularDamping = a.angularDamping;
    d.linearVelocity = FromBt(a.body->getLinearVelocity());
    d.angularVelocity = FromBt(a.body->getAngularVelocity());
    d.disableGravity = !a.gravity;
    d.kinematic = a.kinematic;
    d.freezeFlags = a.freeze;
    d.solverIterations = a.solverIterations;
    d.sleepLinearVelocity = a.body->getLinearSleepingThreshold();
    d.sleepAngularVelocity = a.body->getAngularSleepingThreshold();
    d.maxAngularVelocity = a.maxAngularVelocity;
    return d;
}

// ---------------------------------------------------------------------------------------------
Shape::Shape() : m_Impl(std::make_unique<Impl>()) {}
Shape::~Shape() = default;

Actor& Shape::GetActor() const { return *m_Impl->actor; }
void* Shape::GetUserData() const { return m_Impl->desc.userData; }
ShapeType Shape::GetType() const { return m_Impl->desc.type; }
const ShapeDesc& Shape::GetDesc() const { return m_Impl->desc; }

namespace
{
int ChildIndex(btCompoundShape& compound, const btCollisionShape* shape)
{
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        if (compound.getChildShape(i) == shape)
            return i;
    return -1;
}
} // namespace

void Shape::SetLocalPose(const Pose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    m_Impl->desc.localPose = pose;
    Actor::Impl& a = m_Impl->actor->GetImpl();
    const int index = ChildIndex(a.compound, m_Impl->shape.get());
    if (index >= 0)
        a.compound.updateChildTransform(index, a.comOffset.inverse() * ToBt(pose), true);
    if (a.inWorld && a.body->getCollisionShape() != a.ChooseCollisionShape())
        a.Rebuild();
    else if (a.inWorld)
        a.scene->GetImpl().world.updateSingleAabb(a.body.get());
    if (a.dynamic && !a.kinematic)
        a.body->activate(true);
}

Pose Shape::GetLocalPose() const { return m_Impl->desc.localPose; }

void Shape::SetGlobalPose(const Pose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    Actor::Impl& a = m_Impl->actor->GetImpl();
    if (a.dynamic)
    {
        const btTransform local = a.ActorTransform().inverse() * ToBt(pose);
        SetLocalPose(FromBt(local));
        return;
    }
    // A static actor holds one shape: moving the shape moves the actor.
    a.SetActorTransform(ToBt(pose) * ToBt(m_Impl->desc.localPose).inverse());
}

Pose Shape::GetGlobalPose() const
{
    return FromBt(m_Impl->actor->GetImpl().ActorTransform() * ToBt(m_Impl->desc.localPose));
}

namespace
{
bool ReplaceGeometry(Shape& shape, const ShapeDesc& desc)
{
    if (!desc.IsValid())
        return false;
    Shape::Impl& s = shape.GetImpl();
    Actor::Impl& a = s.actor->GetImpl();
    const int index = ChildIndex(a.compound, s.shape.get());
    std::unique_ptr<btCollisionShape> fresh = MakeShape(desc);
    fresh->setUserPointer(&shape);
    if (index >= 0)
        a.compound.removeChildShapeByIndex(index);
    s.desc = desc;
    s.shape = std::move(fresh);
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(desc.localPose), s.shape.get());
    a.Rebuild();
    return true;
}
} // namespace

bool Shape::SetHalfExtents(const Vec3& halfExtents)
{
    ShapeDesc d = m_Impl->desc;
    d.halfExtents = halfExtents;
    return ReplaceGeometry(*this, d);
}

bool Shape::SetRadius(float radius)
{
    ShapeDesc d = m_Impl->desc;
    d.radius = radius;
    return ReplaceGeometry(*this, d);
}

bool Shape::SetHeight(float height)
{
    ShapeDesc d = m_Impl->desc;
    d.height = height;
    return ReplaceGeometry(*this, d);
}

void Shape::SetTrigger(bool trigger)
{
    if (m_Impl->desc.trigger == trigger)
        return;
    m_Impl->desc.trigger = trigger;
    m_Impl->actor->GetImpl().Rebuild();
}

void Shape::SetNoRaycast(bool noRaycast) { m_Impl->desc.noRaycast = noRaycast; }

void Shape::SetLayer(int layer)
{
    if (m_Impl->desc.layer == layer)
        return;
    m_Impl->desc.layer = layer;
    m_Impl->actor->GetImpl().Rebuild();
}

int Shape::GetLayer() const { return m_Impl->desc.layer; }
void Shape::SetMaterialIndex(int index) { m_Impl->desc.materialIndex = index; }

Bounds Shape::GetWorldBounds() const
{
    btVector3 mn, mx;
    m_Impl->shape->getAabb(ToBt(GetGlobalPose()), mn, mx);
    return Bounds {FromBt((mn + mx) * 0.5f), FromBt((mx - mn) * 0.5f)};
}
} // namespace PhysicsKit
