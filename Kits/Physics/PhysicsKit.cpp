#include "Kits/Physics/PhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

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

} // namespace

class CookedMesh
{
public:
    std::vector<btVector3> points;
    std::vector<int> indices;
    bool convex = false;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> triangles;
    btTriangleInfoMap edges;
};

namespace
{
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
    case kShapeTriangleMesh:
        // A shape of its own around the shared mesh: its user pointer names this shape.
        shape = std::make_unique<btScaledBvhTriangleMeshShape>(d.mesh->triangles.get(), btVector3(1, 1, 1));
        break;
    case kShapeConvexMesh:
    {
        auto hull = std::make_unique<btConvexHullShape>(&d.mesh->points[0].x(), (int)d.mesh->points.size(), (int)sizeof(btVector3));
        // A thin margin keeps the hull robust and its faces within the skin width of the mesh.
        hull->setMargin(0.005f);
        shape = std::move(hull);
        break;
    }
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

// Beside all its manifolds, the dispatcher keeps those of pairs where either object asks for
// contact reports (its notification class is kept in the object's user index), so that collecting
// contacts never walks the pairs nobody listens to. A change of notification class makes the
// list stale; it is gathered again from every manifold when next asked for.
class ReportingDispatcher : public btCollisionDispatcher
{
public:
    using btCollisionDispatcher::btCollisionDispatcher;

    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override
    {
        btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
        if (!m_Stale && Asks(b0, b1))
            m_Reporting.push_back(m);
        return m;
    }
    void releaseManifold(btPersistentManifold* m) override
    {
        if (!m_Stale)
        {
            auto it = std::find(m_Reporting.begin(), m_Reporting.end(), m);
            if (it != m_Reporting.end())
            {
                *it = m_Reporting.back();
                m_Reporting.pop_back();
            }
        }
        btCollisionDispatcher::releaseManifold(m);
    }

    void MarkReportingStale()
    {
        m_Stale = true;
        m_Reporting.clear();
    }
    // In the dispatcher's own order, the order a walk over all its manifolds would meet them in.
    const std::vector<btPersistentManifold*>& ReportingManifolds()
    {
        const auto byIndex = [](const btPersistentManifold* a, const btPersistentManifold* b) { return a->m_index1a < b->m_index1a; };
        if (m_Stale)
        {
            m_Reporting.clear();
            for (int i = 0; i < getNumManifolds(); ++i)
            {
                btPersistentManifold* m = getManifoldByIndexInternal(i);
                if (Asks(m->getBody0(), m->getBody1()))
                    m_Reporting.push_back(m);
            }
            m_Stale = false;
        }
        else if (!std::is_sorted(m_Reporting.begin(), m_Reporting.end(), byIndex))
            std::sort(m_Reporting.begin(), m_Reporting.end(), byIndex);
        return m_Reporting;
    }

private:
    static bool Asks(const btCollisionObject* a, const btCollisionObject* b)
    {
        return Scene::PairNotifyFlags(a->getUserIndex(), b->getUserIndex()) != 0;
    }
    std::vector<btPersistentManifold*> m_Reporting;
    bool m_Stale = true;
};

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
    case kShapeTriangleMesh: return mesh != nullptr && !mesh->convex;
    case kShapeConvexMesh: return mesh != nullptr && mesh->convex;
    }
    return false;
}

bool BodyDesc::IsValid() const
{
    return Finite(mass) && mass > 0.0f && Finite(massSpaceInertia) && massSpaceInertia.x >= 0.0f &&
           massSpaceInertia.y >= 0.0f && massSpaceInertia.z >= 0.0f && Finite(linearDamping) && linearDamping >= 0.0f &&
           Finite(angularDamping) && angularDamping >= 0.0f && Finite(linearVelocity) && Finite(angularVelocity);
}

namespace
{
// Equal slots carved from large blocks. The bodies every step walks sit side by side in memory, as
// they would in a world built in one go, rather than scattered among everything the engine
// allocates between two of them.
template<class T, size_t kPerBlock = 64>
class SlotPool
{
public:
    SlotPool() = default;
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;
    ~SlotPool()
    {
        for (void* block : m_Blocks)
            btAlignedFree(block);
    }

    template<class... Args>
    T* Make(Args&&... args)
    {
        if (m_Free.empty())
            Grow();
        void* slot = m_Free.back();
        m_Free.pop_back();
        return ::new (slot) T(std::forward<Args>(args)...);
    }
    void Destroy(T* object)
    {
        object->~T();
        m_Free.push_back(object);
    }

private:
    static constexpr size_t kSlot = (sizeof(T) + 15) & ~size_t(15);
    void Grow()
    {
        char* block = static_cast<char*>(btAlignedAlloc(kSlot * kPerBlock, 16));
        m_Blocks.push_back(block);
        // Handed out lowest address first.
        for (size_t i = kPerBlock; i-- > 0;)
            m_Free.push_back(block + i * kSlot);
    }
    std::vector<void*> m_Blocks;
    std::vector<void*> m_Free;
};

struct PooledBodyDelete
{
    SlotPool<btRigidBody>* pool = nullptr;
    void operator()(btRigidBody* body) const { pool->Destroy(body); }
};
typedef std::unique_ptr<btRigidBody, PooledBodyDelete> PooledBody;

// The library object of an actor carries what the contact pass reads of it: the notification
// class in its user index, the actor's creation number in the second and these bits in the third.
enum ObjectBits
{
    kObjectDynamic = 1,
    kObjectHasTrigger = 2,
};
} // namespace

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
    ReportingDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    SteppedWorld world;
    btVector3 gravity {0, btScalar(-9.81), 0};
    uint32_t layerMatrix[32];
    std::vector<MaterialDesc> materials;
    std::vector<bool> materialUsed;
    SlotPool<btRigidBody> bodies;
    // Creation order, never addresses: the order bodies are stepped in must repeat run after run.
    std::vector<std::unique_ptr<Actor>> actors;
    // The dynamic actors (kinematic ones included), also in creation order: the per-step walks
    // never touch the static world, however large it is.
    std::vector<Actor::Impl*> dynamicActors;
    // Their library bodies in the same order, for the per-step look at which are awake.
    std::vector<btRigidBody*> dynamicBodies;
    // What the step needs to know of all dynamic actors, gathered again only after an actor or
    // one of its shapes changed: the thinnest solid body, the most solver iterations asked for,
    // the kinematic actors; the swept-collision settings are brought up to date at the same time.
    bool actorSummaryStale = true;
    bool summaryCcd = false;
    float thinnest = 0.0f;
    int iterations = 1;
    std::vector<Actor::Impl*> kinematicActors;
    void SummarizeActors(bool ccd);
    // Actors given forces since the last step (a body takes them only while awake).
    std::vector<Actor::Impl*> pendingActors;
    // Per step, kept to reuse their storage: the dynamic actors the step drives (kinematic, awake
    // or with forces pending), the kinematic ones with a move to make, and the ones it moved.
    std::vector<Actor::Impl*> stepActors;
    std::vector<Actor::Impl*> movingKinematics;
    std::vector<Actor*> movedActors;
    // The trigger shapes in actor then shape order, gathered again whenever a shape comes, goes or
    // changes between trigger and solid, so that the overlap pass does not walk every shape.
    std::vector<Shape*> triggerShapes;
    bool triggerShapesStale = true;
    int lastSubsteps = 0;
    uint32_t substepSerial = 0;   // counts every substep taken, to date what actors remember

    // Event bookkeeping, keyed by the creation numbers of the two actors (or shapes): ordered
    // the same way in every run, whatever the addresses.
    struct PairState
    {
        uint64_t key = 0;
        Actor* actor0 = nullptr;
        Actor* actor1 = nullptr;
        // Read at every report; kept here so that reporting does not go back to the actors. The
        // notification flags are those of the last substep the pair touched in: no class changes
        // within a step.
        const btRigidBody* body0 = nullptr;
        const btRigidBody* body1 = nullptr;
        bool dynamic0 = false, dynamic1 = false;
        int touchFlags = 0;
        bool touching = false;   // after the last substep looked at
        bool seen = false;       // touching in the substep being looked at
        uint32_t events = 0;
        bool velocityTaken = false;
        btVector3 relativeVelocity {0, 0, 0};
        btVector3 normalImpulse {0, 0, 0};
        btVector3 frictionImpulse {0, 0, 0};
        std::vector<ContactPointReport> points;
    };
    struct TriggerState
    {
        Shape* trigger = nullptr;
        Shape* other = nullptr;
        bool inside = false;
        bool insideAtStart = false;
        bool seen = false;
        bool entered = false;
        bool left = false;
    };
    // Sorted by key; the pairs a step finds for the first time wait in newPairs (kept to reuse
    // its storage) and join once the manifolds have all been read.
    std::vector<PairState> pairs;
    // The pairs' keys on their own, in the same order: the search for a pair reads these few
    // cache lines instead of the states themselves.
    std::vector<uint64_t> pairKeys;
    void IndexPairs()
    {
        pairKeys.resize(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            pairKeys[i] = pairs[i].key;
    }
    std::vector<PairState> newPairs;
    PairState& PairFor(uint64_t key, Actor* actor0, Actor* actor1);
    std::map<uint64_t, TriggerState> triggers;
    ContactReport* contactReport = nullptr;
    TriggerReport* triggerReport = nullptr;
    JointReport* jointReport = nullptr;
    // Creation order, like the actors.
    std::vector<std::unique_ptr<Joint>> joints;

    void PrepareJoints(btScalar substep);
    void ClearJointBodyForces();
    void CheckJointBreaks(btScalar substep);
    void ReleaseJointsOf(const Actor* actor);
    uint32_t nextActorId = 1;
    uint32_t nextShapeId = 1;

    void BeginEventStep();
    void CollectContacts(bool stepped);
    void CollectTriggers();
    void ReportEvents(float dt);
    void ForgetActor(const Actor* actor);
    void ForgetShape(const Shape* shape);
};

struct alignas(64) Actor::Impl
{
    // What every step reads of every dynamic actor comes first, so that it shares a few cache
    // lines; the first holds what the contact pass needs.
    Scene* scene = nullptr;
    Actor* self = nullptr;
    PooledBody body;
    std::vector<std::unique_ptr<Shape>> shapes;
    uint32_t id = 0;
    bool dynamic = false;
    bool kinematic = false;
    bool inWorld = false;
    bool gravity = true;
    bool hasTarget = false;
    bool forcesPending = false;
    int solverIterations = 6;
    int notifyClass = 0;
    float mass = 1.0f;
    float maxAngularVelocity = 7.0f;
    // Both follow the shapes; refreshed whenever the actor re-enters the world after a change.
    float thickness = 0.0f;
    float ccdRadius = 0.0f;
    float appliedCcdRadius = 0.0f;
    // Added by the engine since the last step; they act over the whole next step.
    btVector3 force {0, 0, 0}, torque {0, 0, 0}, linearAcceleration {0, 0, 0}, angularAcceleration {0, 0, 0};
    // Its velocity before the substep numbered `velocityTakenAt`, taken when the substep drove it.
    btVector3 velocityBeforeSubstep {0, 0, 0};
    uint32_t velocityTakenAt = 0;

    // Where the body's centre of mass sits in the actor's frame: the library's body frame is the
    // centre-of-mass frame, the engine's is the actor's.
    btTransform comOffset = btTransform::getIdentity();
    btVector3 inertia {1, 1, 1};
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    int freeze = 0;
    btTransform moveStart, moveTarget;
    btCompoundShape compound {true, 0};
    btEmptyShape empty;

    btTransform ActorTransform() const { return body->getWorldTransform() * comOffset.inverse(); }
    // Set when a force, torque or acceleration is added; they act over the next step.
    void MarkForcesPending();
    void SetVelocityBeforeSubstep(uint32_t substep)
    {
        velocityBeforeSubstep = body->getLinearVelocity();
        velocityTakenAt = substep;
    }
    // A body the substep did not drive slept at its start, and a sleeping body stands still: the
    // library stops it as it falls asleep, and whatever gives it a speed wakes it.
    btVector3 VelocityBeforeSubstep(uint32_t substep) const
    {
        return velocityTakenAt == substep ? velocityBeforeSubstep : btVector3(0, 0, 0);
    }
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
};

struct Shape::Impl
{
    Actor* actor = nullptr;
    ShapeDesc desc;
    std::unique_ptr<btCollisionShape> shape;
    uint32_t id = 0;
};

// ---------------------------------------------------------------------------------------------
namespace
{
const Shape* ShapeOf(const btCollisionShape* s) { return s ? static_cast<const Shape*>(s->getUserPointer()) : nullptr; }

// Set while a trigger's overlaps are being looked for: then a trigger meets solid shapes.
bool gTriggerQueryActive = false;

bool ChildShapePairFilter(const btCollisionShape* a, const btCollisionShape* b)
{
    const Shape* sa = ShapeOf(a);
    const Shape* sb = ShapeOf(b);
    if (!sa || !sb)
        return true;
    const ShapeDesc& da = sa->GetDesc();
    const ShapeDesc& db = sb->GetDesc();
    if (gTriggerQueryActive ? (da.trigger && db.trigger) : (da.trigger || db.trigger))
        return false;
    return sa->GetActor().GetScene().GetImpl().LayersCollide(da.layer, db.layer);
}

// The kit shape a wrapper belongs to: itself, or the mesh whose triangle it is.
const Shape* ShapeOfWrapper(const btCollisionObjectWrapper* w)
{
    for (; w; w = w->m_parent)
        if (const Shape* s = ShapeOf(w->getCollisionShape()))
            return s;
    return nullptr;
}

int IndexInActor(const Shape* s)
{
    const auto& shapes = s->GetActor().GetImpl().shapes;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].get() == s)
            return (int)i;
    return -1;
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0, const btCollisionObjectWrapper* w1,
                  int part1, int index1)
{
    // Contacts on a mesh's inner edges take the neighbouring faces' normals instead of the edge's.
    // Both sides of a triangle collide, so both sides are corrected: a mesh whose triangles face
    // away from the ball (authored the other way round, or seen from behind) is as smooth.
    constexpr int kEdgeFlags = BT_TRIANGLE_CONCAVE_DOUBLE_SIDED | BT_TRIANGLE_CONVEX_DOUBLE_SIDED;
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1, kEdgeFlags);
    btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0, kEdgeFlags);
    const Shape* s0 = ShapeOfWrapper(w0);
    const Shape* s1 = ShapeOfWrapper(w1);
    // The point remembers which shapes of the two actors touched (their places in the actors),
    // for the contact reports; the places hold while the manifold lives, as any shape change
    // takes the actor out of the world.
    cp.m_partId0 = s0 ? IndexInActor(s0) : -1;
    cp.m_partId1 = s1 ? IndexInActor(s1) : -1;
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
    actor->m_UserData = userData;
    a.id = m_Impl->nextActorId++;
    a.dynamic = body != nullptr;
    const Sdk& sdk = m_Impl->sdk;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &a.empty);
    a.body = PooledBody(m_Impl->bodies.Make(info), PooledBodyDelete {&m_Impl->bodies});
    a.body->setUserPointer(actor.get());
    a.body->setUserIndex(a.notifyClass);
    a.body->setUserIndex2(int(a.id));
    a.body->setUserIndex3(a.dynamic ? kObjectDynamic : 0);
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
    if (a.dynamic)
    {
        m_Impl->dynamicActors.push_back(&a);
        m_Impl->dynamicBodies.push_back(a.body.get());
    }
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
            m_Impl->dynamicBodies.erase(m_Impl->dynamicBodies.begin() + (at - dynamicActors.begin()));
            dynamicActors.erase(at);
        }
    }
    std::erase(m_Impl->pendingActors, actor->m_Impl.get());
    m_Impl->actorSummaryStale = true;
    std::erase(m_Impl->movedActors, actor);
    m_Impl->triggerShapesStale = true;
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

void Actor::Impl::MarkForcesPending()
{
    if (forcesPending)
        return;
    forcesPending = true;
    scene->GetImpl().pendingActors.push_back(this);
}

void Scene::Impl::SummarizeActors(bool ccd)
{
    thinnest = 0.0f;
    iterations = 1;
    kinematicActors.clear();
    for (Actor::Impl* dynamicActor : dynamicActors)
    {
        Actor::Impl& a = *dynamicActor;
        const float r = ccd && !a.kinematic ? a.ccdRadius : 0.0f;
        if (r != a.appliedCcdRadius)
        {
            a.body->setCcdMotionThreshold(r);
            a.body->setCcdSweptSphereRadius(r);
            a.appliedCcdRadius = r;
        }
        if (a.kinematic)
        {
            kinematicActors.push_back(&a);
            continue;
        }
        if (a.shapes.empty())
            continue;
        const float t = a.thickness;
        if (t > 0.0f && (thinnest == 0.0f || t < thinnest))
            thinnest = t;
        iterations = std::max(iterations, a.solverIterations);
    }
    summaryCcd = ccd;
    actorSummaryStale = false;
}

void Scene::Simulate(float dt)
{
    Impl& s = *m_Impl;
    if (!(dt > 0.0f) || !Finite(dt))
    {
        // A zero step refreshes contacts without moving anything.
        s.world.performDiscreteCollisionDetection();
        s.lastSubsteps = 0;
        s.BeginEventStep();
        s.CollectContacts(false);
        s.CollectTriggers();
        s.ReportEvents(0.0f);
        s.movedActors.clear();
        for (Actor::Impl* a : s.dynamicActors)
            if (a->kinematic || a->body->isActive())
                s.movedActors.push_back(a->self);
        return;
    }

    // Substeps: every awake body without a swept sphere moves less than its own radius per
    // substep, and every kinematic move less than its own half thickness and the radius of the
    // thinnest dynamic body. A swept body needs none for its own travel: the sweep over the whole
    // step stops it at what it meets. Cutting its step would even defeat the sweep, which ignores
    // hits along less than the library's allowed penetration per step, and would multiply the
    // speed at which penetration is pushed out (a ball at a wall coming back ten times faster).
    const bool ccd = s.sdk.GetContinuousCollision();
    if (s.actorSummaryStale || ccd != s.summaryCcd)
        s.SummarizeActors(ccd);
    const float thinnest = s.thinnest;
    const int iterations = s.iterations;
    // The actors the step's per-body work touches at all: kinematic ones, awake ones and those with
    // forces pending. A sleeping body costs one look at its activation state and nothing else.
    float bodyTravel = 0.0f;
    s.stepActors.clear();
    s.movingKinematics.clear();
    for (Actor::Impl* kinematicActor : s.kinematicActors)
    {
        Actor::Impl& a = *kinematicActor;
        if (a.hasTarget)
        {
            a.moveStart = a.ActorTransform();
            s.movingKinematics.push_back(&a);
        }
        s.stepActors.push_back(&a);
    }
    for (size_t i = 0; i < s.dynamicBodies.size(); ++i)
    {
        const btRigidBody& b = *s.dynamicBodies[i];
        if (!b.isActive())
            continue;
        Actor::Impl& a = *s.dynamicActors[i];
        if (a.kinematic)
            continue;
        if (a.thickness > 0.0f && a.appliedCcdRadius == 0.0f)
            bodyTravel = std::max(bodyTravel, float(b.getLinearVelocity().length()) * dt / (a.thickness * 0.5f));
        s.stepActors.push_back(&a);
    }
    for (Actor::Impl* pending : s.pendingActors)
        if (!pending->kinematic && !pending->body->isActive())
            s.stepActors.push_back(pending);
    // With nothing awake, nothing moving and no joint to wake anything, the step moves nothing:
    // no body can be awake after it.
    const bool still = s.stepActors.empty() && s.joints.empty();
    int substeps = 1;
    if (thinnest > 0.0f)
    {
        if (bodyTravel > 1.0f)
            substeps = (int)std::ceil(bodyTravel);
        for (Actor::Impl* kinematicActor : s.movingKinematics)
        {
            Actor::Impl& a = *kinematicActor;
            const btTransform& start = a.moveStart;
            float travel = (a.moveTarget.getOrigin() - start.getOrigin()).length();
            btVector3 mn, mx;
            a.body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
            const btScalar reach = (mx - mn).length() * btScalar(0.5);
            const btScalar angle = btFabs(start.getRotation().angleShortestPath(a.moveTarget.getRotation()));
            travel += float(angle * reach);
            const float ownRadius = a.thickness * 0.5f;
            travel /= ownRadius > 0.0f ? std::min(thinnest * 0.5f, ownRadius) : thinnest * 0.5f;
            if (travel > 1.0f)
                substeps = std::max(substeps, (int)std::ceil(travel));
        }
    }
    substeps = std::clamp(substeps, 1, s.sdk.GetMaxSubsteps());
    s.lastSubsteps = substeps;

    btContactSolverInfo& info = s.world.getSolverInfo();
    info.m_numIterations = iterations;
    info.m_restitutionVelocityThreshold = s.sdk.GetBounceThreshold();
    // Penetration up to a tenth of the skin width is left alone, so that resting contacts keep
    // touching from step to step; the rest is pushed out. A larger slop sinks a small ball visibly
    // into what it rests on.
    info.m_linearSlop = s.sdk.GetSkinWidth() * 0.1f;


    const btScalar sub = dt / btScalar(substeps);
    s.BeginEventStep();
    for (int k = 0; k < substeps; ++k)
    {
        // The first substep drives only the actors picked above: a sleeping body has no forces to
        // clear (they are cleared after every step) and none to take. Later substeps drive every
        // actor, since the substep before may have woken any of them.
        const std::vector<Actor::Impl*>& driven = k == 0 ? s.stepActors : s.dynamicActors;
        const uint32_t serial = ++s.substepSerial;
        for (Actor::Impl* dynamicActor : driven)
        {
            Actor::Impl& a = *dynamicActor;
            btRigidBody& b = *a.body;
            if (a.kinematic)
            {
                if (!a.hasTarget)
                {
                    a.SetVelocityBeforeSubstep(serial);
                    continue;
                }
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
                a.SetVelocityBeforeSubstep(serial);
                continue;
            }
            b.clearForces();
            if (!b.isActive())
            {
                a.SetVelocityBeforeSubstep(serial);
                continue;
            }
            btVector3 total = a.force;
            if (a.gravity)
                total += s.gravity * a.mass;
            b.applyCentralForce(total);
            b.applyTorque(a.torque);
            if (!a.linearAcceleration.isZero())
                b.setLinearVelocity(b.getLinearVelocity() + a.linearAcceleration * b.getLinearFactor() * sub);
            if (!a.angularAcceleration.isZero())
                b.setAngularVelocity(b.getAngularVelocity() + a.angularAcceleration * b.getAngularFactor() * sub);
            a.SetVelocityBeforeSubstep(serial);
        }
        s.PrepareJoints(sub);
        s.world.SingleStep(sub);
        s.CheckJointBreaks(sub);
        s.CollectContacts(true);
        s.CollectTriggers();
        // Only a body the substep solved can be turning too fast: one asleep now either slept
        // through it or fell asleep below the sleeping speeds. The same pass lists what moved;
        // in a still world there is nothing to look at.
        const bool last = k + 1 == substeps;
        if (last)
            s.movedActors.clear();
        // Kinematic bodies never sleep: every one is listed.
        for (size_t i = 0; i < (still ? 0 : s.dynamicBodies.size()); ++i)
        {
            btRigidBody& b = *s.dynamicBodies[i];
            if (!b.isActive())
                continue;
            Actor::Impl& a = *s.dynamicActors[i];
            if (last)
                s.movedActors.push_back(a.self);
            if (a.kinematic)
                continue;
            const btVector3 w = b.getAngularVelocity();
            const btScalar speed = w.length();
            if (speed > a.maxAngularVelocity && speed > 0)
                b.setAngularVelocity(w * (a.maxAngularVelocity / speed));
        }
    }

    s.ReportEvents(dt);

    // What a step leaves behind: forces were applied only to the actors driven above and, by
    // soft joint limits, to the bodies of joints.
    if (substeps == 1)
        s.ClearJointBodyForces();
    for (Actor::Impl* dynamicActor : substeps == 1 ? s.stepActors : s.dynamicActors)
    {
        Actor::Impl& a = *dynamicActor;
        a.body->clearForces();
        a.force = a.torque = a.linearAcceleration = a.angularAcceleration = btVector3(0, 0, 0);
        a.forcesPending = false;
        if (a.kinematic)
        {
            // A kinematic body moves only while it has somewhere to go.
            a.hasTarget = false;
            a.body->setLinearVelocity(btVector3(0, 0, 0));
            a.body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    s.pendingActors.clear();
}

const std::vector<Actor*>& Scene::GetMovedActors() const { return m_Impl->movedActors; }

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
    const bool anyTrigger = std::any_of(shapes.begin(), shapes.end(), [](const std::unique_ptr<Shape>& s) { return s->GetDesc().trigger; });
    body->setUserIndex3((dynamic ? kObjectDynamic : 0) | (anyTrigger ? kObjectHasTrigger : 0));
    int flags = body->getCollisionFlags();
    flags = anySolid ? (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE) : (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body->setCollisionFlags(flags);
    body->setCollisionShape(ChooseCollisionShape());
    scene->GetImpl().actorSummaryStale = true;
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
Scene& Actor::GetScene() const { return *m_Impl->scene; }

Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    std::unique_ptr<Shape> shape(new Shape());
    shape->m_Impl->actor = this;
    shape->m_Impl->desc = desc;
    shape->m_UserData = desc.userData;
    shape->m_Impl->id = m_Impl->scene->GetImpl().nextShapeId++;
    shape->m_Impl->shape = MakeShape(desc);
    shape->m_Impl->shape->setUserPointer(shape.get());
    Impl& a = *m_Impl;
    const btTransform actorPose = a.ActorTransform();
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(desc.localPose), shape->m_Impl->shape.get());
    Shape* raw = shape.get();
    a.shapes.push_back(std::move(shape));
    a.scene->GetImpl().triggerShapesStale = true;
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
    a.scene->GetImpl().ForgetShape(it->get());
    a.scene->GetImpl().triggerShapesStale = true;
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
    case kForce: a.force += v; a.MarkForcesPending(); break;
    case kImpulse: a.body->applyCentralImpulse(v); break;
    case kVelocityChange: a.body->setLinearVelocity(a.body->getLinearVelocity() + v * a.body->getLinearFactor()); break;
    case kAcceleration: a.linearAcceleration += v; a.MarkForcesPending(); break;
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
    case kForce: a.torque += v; a.MarkForcesPending(); break;
    case kImpulse: a.body->applyTorqueImpulse(v); break;
    case kVelocityChange: a.body->setAngularVelocity(a.body->getAngularVelocity() + v * a.body->getAngularFactor()); break;
    case kAcceleration: a.angularAcceleration += v; a.MarkForcesPending(); break;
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
void Actor::SetSolverIterations(int n)
{
    m_Impl->solverIterations = std::clamp(n, 1, 255);
    m_Impl->scene->GetImpl().actorSummaryStale = true;
}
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

void Actor::SetNotifyClass(int notifyClass)
{
    const int value = std::clamp(notifyClass, 0, 2);
    if (value == m_Impl->notifyClass)
        return;
    m_Impl->notifyClass = value;
    // Also on the library's object, where the dispatcher reads it when a pair starts.
    m_Impl->body->setUserIndex(value);
    m_Impl->scene->GetImpl().dispatcher.MarkReportingStale();
}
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
    // The swept sphere keeps its share of the shape's size: one left at the size of a shape grown
    // or shrunk since stops a small ball far from the wall, and the ball then passes through it at
    // the speed that was left.
    const float oldThickness = ShapeThickness(s.desc);
    ShapeDesc next = desc;
    if (next.ccdRadius > 0.0f && oldThickness > 0.0f)
        next.ccdRadius *= ShapeThickness(desc) / oldThickness;
    const int index = ChildIndex(a.compound, s.shape.get());
    std::unique_ptr<btCollisionShape> fresh = MakeShape(next);
    fresh->setUserPointer(&shape);
    if (index >= 0)
        a.compound.removeChildShapeByIndex(index);
    s.desc = next;
    s.shape = std::move(fresh);
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(next.localPose), s.shape.get());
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
    m_Impl->actor->GetImpl().scene->GetImpl().triggerShapesStale = true;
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

// ---------------------------------------------------------------------------------------------
// Events
namespace
{
uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | uint64_t(b); }

Actor* ActorOf(const btCollisionObject* o) { return o ? static_cast<Actor*>(o->getUserPointer()) : nullptr; }

Shape* ShapeAt(Actor& actor, int index) { return actor.GetShape(index); }

// The shape a contact point names. A body of one shape collides as that shape itself, whose user
// pointer names it; only a compound goes through the actor's list.
Shape* ShapeAtPoint(Actor& actor, const btCollisionObject& object, int index)
{
    if (index == 0)
        if (const Shape* s = ShapeOf(object.getCollisionShape()))
            return const_cast<Shape*>(s);
    return ShapeAt(actor, index);
}

btVector3 VelocityForReports(const Actor::Impl& a)
{
    return a.dynamic ? a.body->getLinearVelocity() : btVector3(0, 0, 0);
}

bool PairWithAMovingActor(const Actor::Impl& a, const Actor::Impl& b) { return a.dynamic || b.dynamic; }
} // namespace

void Scene::SetContactReport(ContactReport* report) { m_Impl->contactReport = report; }
void Scene::SetTriggerReport(TriggerReport* report) { m_Impl->triggerReport = report; }

void Scene::Impl::BeginEventStep()
{
    for (auto& [key, t] : triggers)
    {
        t.insideAtStart = t.inside;
        t.entered = t.left = false;
    }
}

Scene::Impl::PairState& Scene::Impl::PairFor(uint64_t key, Actor* actor0, Actor* actor1)
{
    auto it = std::lower_bound(pairKeys.begin(), pairKeys.end(), key);
    if (it != pairKeys.end() && *it == key)
        return pairs[size_t(it - pairKeys.begin())];
    for (PairState& p : newPairs)
        if (p.key == key)
            return p;
    PairState& p = newPairs.emplace_back();
    p.key = key;
    p.actor0 = actor0;
    p.actor1 = actor1;
    return p;
}

void Scene::Impl::CollectContacts(bool stepped)
{
    for (PairState& p : pairs)
        p.seen = false;
    const btScalar touchDistance = sdk.GetSkinWidth();
    for (btPersistentManifold* m : dispatcher.ReportingManifolds())
    {
        if (m->getNumContacts() == 0)
            continue;
        // Everything this pass needs of the two actors is on their library objects: it never
        // reaches the actors themselves.
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        Actor* a = ActorOf(oa);
        Actor* b = ActorOf(ob);
        if (!a || !b || a == b)
            continue;
        const uint32_t idA = uint32_t(oa->getUserIndex2()), idB = uint32_t(ob->getUserIndex2());
        const bool swap = idA > idB;
        Actor* actor0 = swap ? b : a;
        Actor* actor1 = swap ? a : b;
        const btScalar sign = swap ? btScalar(-1) : btScalar(1);
        PairState* pair = nullptr;
        for (int j = 0; j < m->getNumContacts(); ++j)
        {
            const btManifoldPoint& cp = m->getContactPoint(j);
            if (cp.getDistance() > touchDistance)
                continue;
            Shape* sa = ShapeAtPoint(*a, *oa, cp.m_partId0);
            Shape* sb = ShapeAtPoint(*b, *ob, cp.m_partId1);
            // A trigger on its own as a body's shape meets others in the broadphase: it only
            // overlaps, it never touches.
            if ((sa && (oa->getUserIndex3() & kObjectHasTrigger) && sa->GetDesc().trigger) ||
                (sb && (ob->getUserIndex3() & kObjectHasTrigger) && sb->GetDesc().trigger))
                continue;
            if (!pair)
            {
                const btCollisionObject* o0 = swap ? ob : oa;
                const btCollisionObject* o1 = swap ? oa : ob;
                pair = &PairFor(PairKey(std::min(idA, idB), std::max(idA, idB)), actor0, actor1);
                pair->actor0 = actor0;
                pair->actor1 = actor1;
                pair->body0 = static_cast<const btRigidBody*>(o0);
                pair->body1 = static_cast<const btRigidBody*>(o1);
                pair->dynamic0 = (o0->getUserIndex3() & kObjectDynamic) != 0;
                pair->dynamic1 = (o1->getUserIndex3() & kObjectDynamic) != 0;
                pair->touchFlags = Scene::PairNotifyFlags(oa->getUserIndex(), ob->getUserIndex());
                if (!pair->seen)
                {
                    pair->seen = true;
                    pair->points.clear();
                }
            }
            // The library's normal points from body 1 to body 0.
            const btVector3 normal = cp.m_normalWorldOnB * sign;
            ContactPointReport r;
            r.shape0 = swap ? sb : sa;
            r.shape1 = swap ? sa : sb;
            r.point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * btScalar(0.5));
            r.normal = FromBt(normal);
            pair->points.push_back(r);
            if (stepped)
            {
                pair->normalImpulse += normal * cp.m_appliedImpulse;
                pair->frictionImpulse += (cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                                          cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2) * sign;
            }
        }
    }
    if (!newPairs.empty())
    {
        const auto byKey = [](const PairState& x, const PairState& y) { return x.key < y.key; };
        std::sort(newPairs.begin(), newPairs.end(), byKey);
        const size_t old = pairs.size();
        std::move(newPairs.begin(), newPairs.end(), std::back_inserter(pairs));
        newPairs.clear();
        std::inplace_merge(pairs.begin(), pairs.begin() + std::ptrdiff_t(old), pairs.end(), byKey);
        IndexPairs();
    }
    for (PairState& p : pairs)
    {
        if (p.seen && !p.touching)
        {
            p.events |= kNotifyStartTouch;
            if (!p.velocityTaken)
            {
                // The speed of the impact, not what is left of it once the contact was solved.
                const Actor::Impl& a0 = p.actor0->GetImpl();
                const Actor::Impl& a1 = p.actor1->GetImpl();
                const btVector3 v0 = stepped && a0.dynamic ? a0.VelocityBeforeSubstep(substepSerial) : VelocityForReports(a0);
                const btVector3 v1 = stepped && a1.dynamic ? a1.VelocityBeforeSubstep(substepSerial) : VelocityForReports(a1);
                p.relativeVelocity = v0 - v1;
                p.velocityTaken = true;
            }
        }
        else if (!p.seen && p.touching)
            p.events |= kNotifyEndTouch;
        p.touching = p.seen;
    }
}

namespace
{
// Gathers the solid shapes that truly overlap one trigger shape.
struct TriggerOverlapCollector : public btCollisionWorld::ContactResultCallback
{
    TriggerOverlapCollector(const btCollisionObject& probe, const Shape& trigger) : probe(probe), trigger(trigger) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Actor* actor = ActorOf(other);
        return actor && actor != &trigger.GetActor();
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1, int, int) override
    {
        if (cp.getDistance() > 0)
            return 0;
        const btCollisionObjectWrapper* otherWrapper = w0->getCollisionObject() == &probe ? w1 : w0;
        const Shape* other = ShapeOfWrapper(otherWrapper);
        if (!other || other->GetDesc().trigger)
            return 0;
        if (std::find(found.begin(), found.end(), other) == found.end())
            found.push_back(other);
        return 0;
    }

    const btCollisionObject& probe;
    const Shape& trigger;
    std::vector<const Shape*> found;
};
} // namespace

void Scene::Impl::CollectTriggers()
{
    for (auto& [key, t] : triggers)
        t.seen = false;
    if (triggerShapesStale)
    {
        triggerShapes.clear();
        for (auto& actor : actors)
            for (auto& shape : actor->m_Impl->shapes)
                if (shape->GetDesc().trigger)
                    triggerShapes.push_back(shape.get());
        triggerShapesStale = false;
    }
    for (Shape* const shape : triggerShapes)
    {
        Actor::Impl& a = shape->GetActor().GetImpl();
        if (!a.inWorld)
            continue;
        {
            const ShapeDesc& d = shape->GetDesc();
            if (!d.trigger || !InLayerRange(d.layer))
                continue;
            btCollisionObject probe;
            probe.setCollisionShape(shape->GetImpl().shape.get());
            probe.setWorldTransform(ToBt(shape->GetGlobalPose()));
            TriggerOverlapCollector collector(probe, *shape);
            collector.m_collisionFilterGroup = int(1u << d.layer);
            collector.m_collisionFilterMask = int(layerMatrix[d.layer]);
            gTriggerQueryActive = true;
            world.contactTest(&probe, collector);
            gTriggerQueryActive = false;
            for (const Shape* other : collector.found)
            {
                const Actor::Impl& o = other->GetActor().GetImpl();
                if (!PairWithAMovingActor(a, o) || !LayersCollide(d.layer, other->GetDesc().layer))
                    continue;
                TriggerState& t = triggers[PairKey(shape->GetImpl().id, const_cast<Shape*>(other)->GetImpl().id)];
                t.trigger = shape;
                t.other = const_cast<Shape*>(other);
                t.seen = true;
            }
        }
    }
    for (auto& [key, t] : triggers)
    {
        if (t.seen && !t.inside)
            t.entered = true;
        else if (!t.seen && t.inside)
            t.left = true;
        t.inside = t.seen;
    }
}

void Scene::Impl::ReportEvents(float dt)
{
    for (auto it = triggers.begin(); it != triggers.end();)
    {
        TriggerState& t = it->second;
        auto report = [&](int status) {
            if (triggerReport)
                triggerReport->OnTrigger(*t.trigger, *t.other, status);
        };
        if (!t.insideAtStart)
        {
            if (t.entered)
                report(kTriggerEnter);
            if (t.entered && !t.inside)
                report(kTriggerLeave);
        }
        else if (t.inside)
        {
            if (t.left)
            {
                report(kTriggerLeave);
                report(kTriggerEnter);
            }
            else
                report(kTriggerStay);
        }
        else
            report(kTriggerLeave);
        it = t.inside ? std::next(it) : triggers.erase(it);
    }

    const btScalar perSecond = dt > 0.0f ? btScalar(1) / dt : btScalar(0);
    for (PairState& p : pairs)
    {
        const int flags = p.touching ? p.touchFlags : Scene::PairNotifyFlags(p.actor0->GetImpl().notifyClass, p.actor1->GetImpl().notifyClass);
        if (p.touching)
            p.events |= kNotifyTouch;
        const uint32_t events = p.events & uint32_t(flags);
        if (events != 0 && contactReport)
        {
            ContactPairReport r;
            r.actor0 = p.actor0;
            r.actor1 = p.actor1;
            r.events = events;
            r.normalForce = FromBt(p.normalImpulse * perSecond);
            r.frictionForce = FromBt(p.frictionImpulse * perSecond);
            const btVector3 v0 = p.dynamic0 ? p.body0->getLinearVelocity() : btVector3(0, 0, 0);
            const btVector3 v1 = p.dynamic1 ? p.body1->getLinearVelocity() : btVector3(0, 0, 0);
            r.relativeVelocity = FromBt(p.velocityTaken ? p.relativeVelocity : v0 - v1);
            r.points = p.points.data();
            r.pointCount = (int)p.points.size();
            contactReport->OnContactNotify(r);
        }
        p.events = 0;
        p.velocityTaken = false;
        p.normalImpulse = p.frictionImpulse = btVector3(0, 0, 0);
    }
    if (std::erase_if(pairs, [](const PairState& p) { return !p.touching; }) > 0)
        IndexPairs();
}

void Scene::Impl::ForgetActor(const Actor* actor)
{
    if (std::erase_if(pairs, [actor](const PairState& p) { return p.actor0 == actor || p.actor1 == actor; }) > 0)
        IndexPairs();
    for (const auto& shape : const_cast<Actor*>(actor)->GetImpl().shapes)
        ForgetShape(shape.get());
}

void Scene::Impl::ForgetShape(const Shape* shape)
{
    for (auto it = triggers.begin(); it != triggers.end();)
        it = it->second.trigger == shape || it->second.other == shape ? triggers.erase(it) : std::next(it);
    // Points of the step being reported name shapes; a shape goes only between steps, when no
    // points are kept, but make sure none is left behind.
    for (PairState& p : pairs)
        p.points.erase(std::remove_if(p.points.begin(), p.points.end(),
                                      [shape](const ContactPointReport& r) { return r.shape0 == shape || r.shape1 == shape; }),
                       p.points.end());
}

// ---------------------------------------------------------------------------------------------
// Queries
namespace
{
bool InMask(uint32_t mask, int layer) { return InLayerRange(layer) && ((mask >> layer) & 1u) != 0; }

// The closest hit along a ray, with the mesh triangle it hit (-1 for other shapes).
struct TriangleRayResult : public btCollisionWorld::ClosestRayResultCallback
{
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    int triangle = -1;
};

// The objects whose bounds the ray crosses, in the order the actors were created.
struct RayCandidates : public btBroadphaseRayCallback
{
    RayCandidates(const btVector3& from, const btVector3& to, std::vector<const Actor*>& out) : out(out)
    {
        btVector3 dir = to - from;
        const btScalar len = dir.length();
        dir = len > 0 ? dir / len : btVector3(1, 0, 0);
        for (int i = 0; i < 3; ++i)
        {
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0;
        }
        m_lambda_max = len;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (const Actor* a = ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            out.push_back(a);
        return true;
    }
    std::vector<const Actor*>& out;
};

// The point of triangle (a, b, c) closest to p (by the triangle's regions: vertices, edges, face).
btVector3 ClosestPointOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c)
{
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar sum = va + vb + vc;
    if (!(sum > 0))
        return a;   // a degenerate triangle: its first corner stands for it
    return a + ab * (vb / sum) + ac * (vc / sum);
}

// Whether any triangle of a mesh shape comes within the radius of a point in the shape's frame.
struct SphereTouchesTriangles : public btTriangleCallback
{
    SphereTouchesTriangles(const btVector3& center, btScalar radius) : center(center), radius(radius) {}
    void processTriangle(btVector3* t, int, int) override
    {
        if (!touches && (ClosestPointOnTriangle(center, t[0], t[1], t[2]) - center).length2() <= radius * radius)
            touches = true;
    }
    btVector3 center;
    btScalar radius;
    bool touches = false;
};

struct AabbCandidates : public btBroadphaseAabbCallback
{
    explicit AabbCandidates(std::vector<const Actor*>& out) : out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (const Actor* a = ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            out.push_back(a);
        return true;
    }
    std::vector<const Actor*>& out;
};

void SortByCreation(std::vector<const Actor*>& actors)
{
    std::sort(actors.begin(), actors.end(), [](const Actor* a, const Actor* b) {
        return const_cast<Actor*>(a)->GetImpl().id < const_cast<Actor*>(b)->GetImpl().id;
    });
}

// Rays far longer than the world would lose all precision in the narrow phase: they are cut at
// the far side of everything there is.
btScalar UsefulRayLength(const btBroadphaseInterface& broadphase, const btVector3& origin, btScalar distance)
{
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    btScalar reach = 0;
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 corner((i & 1) ? mx.x() : mn.x(), (i & 2) ? mx.y() : mn.y(), (i & 4) ? mx.z() : mn.z());
        reach = std::max(reach, (corner - origin).length());
    }
    return std::min(distance, reach + btScalar(1));
}
} // namespace

bool Scene::RaycastClosest(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask, RaycastHit& hit) const
{
    Impl& s = *m_Impl;
    if (!(distance > 0.0f) || !Finite(origin) || !Finite(direction) || layerMask == 0)
        return false;
    const btVector3 from = ToBt(origin);
    const btVector3 dir = ToBt(direction);
    const btScalar length = UsefulRayLength(s.broadphase, from, distance);
    const btVector3 to = from + dir * length;
    thread_local std::vector<const Actor*> candidates;
    candidates.clear();
    RayCandidates collect(from, to, candidates);
    s.broadphase.rayTest(from, to, collect);
    SortByCreation(candidates);

    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    btScalar best = btScalar(1);
    bool found = false;
    for (const Actor* actor : candidates)
    {
        const Actor::Impl& a = const_cast<Actor*>(actor)->GetImpl();
        for (const auto& shape : a.shapes)
        {
            const ShapeDesc& d = shape->GetDesc();
            if (d.noRaycast || !InMask(layerMask, d.layer))
                continue;
            TriangleRayResult result(from, to);
            result.m_closestHitFraction = best;
            btCollisionWorld::rayTestSingle(fromT, toT, a.body.get(), shape->GetImpl().shape.get(), ToBt(shape->GetGlobalPose()), result);
            if (!result.hasHit() || !(result.m_closestHitFraction < best))
                continue;
            best = result.m_closestHitFraction;
            found = true;
            hit.point = FromBt(result.m_hitPointWorld);
            hit.normal = FromBt(result.m_hitNormalWorld.normalized());
            hit.distance = float(best * length);
            hit.faceIndex = 0;
            hit.u = hit.v = 0.0f;
            hit.shape = shape.get();
            const CookedMesh* mesh = d.mesh.get();
            if (d.type == kShapeTriangleMesh && mesh && result.triangle >= 0 && size_t(result.triangle) * 3 + 2 < mesh->indices.size())
            {
                hit.faceIndex = uint32_t(result.triangle);
                // Barycentric coordinates of the hit within its triangle, in the mesh's frame.
                const btVector3 local = ToBt(shape->GetGlobalPose()).invXform(result.m_hitPointWorld);
                const size_t first = size_t(result.triangle) * 3;
                const btVector3& a = mesh->points[size_t(mesh->indices[first])];
                const btVector3& b = mesh->points[size_t(mesh->indices[first + 1])];
                const btVector3& c = mesh->points[size_t(mesh->indices[first + 2])];
                const btVector3 e1 = b - a, e2 = c - a, p = local - a;
                const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
                const btScalar det = d11 * d22 - d12 * d12;
                if (det != btScalar(0))
                {
                    hit.u = float((d22 * p1 - d12 * p2) / det);
                    hit.v = float((d11 * p2 - d12 * p1) / det);
                }
            }
        }
    }
    return found;
}

bool Scene::RaycastAny(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask) const
{
    RaycastHit hit;
    return RaycastClosest(origin, direction, distance, layerMask, hit);
}

void Scene::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, std::vector<Shape*>& result) const
{
    Impl& s = *m_Impl;
    if (!(radius >= 0.0f) || !Finite(radius) || !Finite(center) || layerMask == 0)
        return;
    const btVector3 c = ToBt(center);
    const btVector3 r(radius, radius, radius);
    thread_local std::vector<const Actor*> candidates;
    candidates.clear();
    AabbCandidates collect(candidates);
    s.broadphase.aabbTest(c - r, c + r, collect);
    SortByCreation(candidates);
    for (const Actor* actor : candidates)
    {
        const Actor::Impl& a = const_cast<Actor*>(actor)->GetImpl();
        for (const auto& shape : a.shapes)
        {
            const ShapeDesc& d = shape->GetDesc();
            if (!InMask(layerMask, d.layer))
                continue;
            const btTransform pose = ToBt(shape->GetGlobalPose());
            btVector3 mn, mx;
            shape->GetImpl().shape->getAabb(pose, mn, mx);
            if (!TestAabbAgainstAabb2(mn, mx, c - r, c + r))
                continue;
            const btCollisionShape* cs = shape->GetImpl().shape.get();
            if (cs->isConcave())
            {
                // Triangle meshes: the triangles near the sphere, in the mesh's own frame.
                const btVector3 local = pose.invXform(c);
                SphereTouchesTriangles touch(local, radius);
                static_cast<const btConcaveShape*>(cs)->processAllTriangles(&touch, local - r, local + r);
                if (touch.touches)
                    result.push_back(shape.get());
                continue;
            }
            if (!cs->isConvex())
                continue;
            btGjkEpaSolver2::sResults res;
            const btScalar gap = btGjkEpaSolver2::SignedDistance(c, radius, static_cast<const btConvexShape*>(cs), pose, res);
            if (gap <= 0)
                result.push_back(shape.get());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Joints
struct Joint::Impl
{
    Scene* scene = nullptr;
    JointDesc desc;
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
    btJointFeedback feedback;
    bool inWorld = false;
};

namespace
{
bool Finite(const JointLimit& l) { return Finite(l.value) && Finite(l.restitution) && Finite(l.spring) && Finite(l.damping); }
bool Finite(const JointDrive& d) { return Finite(d.spring) && Finite(d.damping) && Finite(d.forceLimit); }

// X along the axis, Y along the normal made orthogonal to it, at the anchor.
btTransform JointFrame(const Vec3& anchor, const Vec3& axisIn, const Vec3& normalIn)
{
    btVector3 axis = ToBt(axisIn);
    axis = axis.length2() > btScalar(1e-10) ? axis.normalized() : btVector3(1, 0, 0);
    btVector3 normal = ToBt(normalIn);
    normal -= axis * axis.dot(normal);
    if (normal.length2() < btScalar(1e-10))
    {
        btVector3 unused;
        btPlaneSpace1(axis, normal, unused);
    }
    normal.normalize();
    const btVector3 third = axis.cross(normal);
    btMatrix3x3 basis(axis.x(), normal.x(), third.x(), axis.y(), normal.y(), third.y(), axis.z(), normal.z(), third.z());
    return btTransform(basis, ToBt(anchor));
}

btTransform BodyFrame(const Actor* actor, const JointDesc& d, int side)
{
    const btTransform frame = JointFrame(d.localAnchor[side], d.localAxis[side], d.localNormal[side]);
    return actor ? const_cast<Actor*>(actor)->GetImpl().comOffset.inverse() * frame : frame;
}

float TwistOf(const Quat& q) { return 2.0f * std::atan2(q.x, q.w); }

bool SoftLinear(int motion, const JointLimit& limit);

void ApplyAxis(btGeneric6DofSpring2Constraint& c, int axis, int motion, float low, float high, const JointLimit& limit)
{
    switch (motion)
    {
    case kMotionLocked: c.setLimit(axis, 0, 0); break;
    case kMotionLimited: c.setLimit(axis, low, high); break;
    default: c.setLimit(axis, 1, -1); break;
    }
    c.setBounce(axis, std::clamp(limit.restitution, 0.0f, 1.0f));
}

void ApplyDrive(btGeneric6DofSpring2Constraint& c, int axis, const JointDrive& drive, float targetPosition, float targetVelocity)
{
    const bool position = (drive.type & 1) != 0 && drive.spring > 0.0f;
    c.enableSpring(axis, position);
    if (position)
    {
        c.setStiffness(axis, drive.spring);
        c.setDamping(axis, drive.damping);
        c.setEquilibriumPoint(axis, targetPosition);
    }
    const bool velocity = (drive.type & 2) != 0;
    c.enableMotor(axis, velocity);
    if (velocity)
    {
        c.setTargetVelocity(axis, targetVelocity);
        c.setMaxMotorForce(axis, std::min(drive.forceLimit, FLT_MAX));
    }
}

void ApplyDesc(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    const float pi = 3.14159265f;
    const float linear = std::max(d.linearLimit.value, 0.0f);
    const int linearMotions[3] = {d.xMotion, d.yMotion, d.zMotion};
    for (int i = 0; i < 3; ++i)
        ApplyAxis(c, i, SoftLinear(linearMotions[i], d.linearLimit) ? kMotionFree : linearMotions[i], -linear, linear, d.linearLimit);
    ApplyAxis(c, 3, d.twistMotion, std::clamp(d.twistLimitLow.value, -pi, pi), std::clamp(d.twistLimitHigh.value, -pi, pi), d.twistLimitLow);
    const float swing1 = std::clamp(d.swing1Limit.value, 0.0f, pi * 0.5f);
    const float swing2 = std::clamp(d.swing2Limit.value, 0.0f, pi * 0.5f);
    ApplyAxis(c, 4, d.swing1Motion, -swing1, swing1, d.swing1Limit);
    ApplyAxis(c, 5, d.swing2Motion, -swing2, swing2, d.swing2Limit);

    ApplyDrive(c, 0, d.xDrive, d.drivePosition.x, d.driveLinearVelocity.x);
    ApplyDrive(c, 1, d.yDrive, d.drivePosition.y, d.driveLinearVelocity.y);
    ApplyDrive(c, 2, d.zDrive, d.drivePosition.z, d.driveLinearVelocity.z);
    const JointDrive& twist = d.slerpDrive.type != 0 ? d.slerpDrive : d.twistDrive;
    const JointDrive& swing = d.slerpDrive.type != 0 ? d.slerpDrive : d.swingDrive;
    const btQuaternion target = ToBt(d.driveOrientation);
    btScalar ex, ey, ez;
    btMatrix3x3(target).getEulerZYX(ez, ey, ex);
    ApplyDrive(c, 3, twist, TwistOf(d.driveOrientation), d.driveAngularVelocity.x);
    ApplyDrive(c, 4, swing, float(ey), d.driveAngularVelocity.y);
    ApplyDrive(c, 5, swing, float(ez), d.driveAngularVelocity.z);
}

// A linear limit whose spring is above 0 is soft: the axis is left free to the library, and past
// the limit a spring-damper force pulls the two sides back, in force units whatever the step.
bool SoftLinear(int motion, const JointLimit& limit) { return motion == kMotionLimited && limit.spring > 0.0f; }

void ApplySoftLimitForces(btGeneric6DofSpring2Constraint& c, const JointDesc& d)
{
    const int motions[3] = {d.xMotion, d.yMotion, d.zMotion};
    if (!SoftLinear(motions[0], d.linearLimit) && !SoftLinear(motions[1], d.linearLimit) && !SoftLinear(motions[2], d.linearLimit))
        return;
    c.calculateTransforms();
    const btTransform& a = c.getCalculatedTransformA();
    const btTransform& b = c.getCalculatedTransformB();
    btRigidBody& bodyA = c.getRigidBodyA();
    btRigidBody& bodyB = c.getRigidBodyB();
    const btVector3 velocityA = bodyA.getVelocityInLocalPoint(a.getOrigin() - bodyA.getCenterOfMassPosition());
    const btVector3 velocityB = bodyB.getVelocityInLocalPoint(b.getOrigin() - bodyB.getCenterOfMassPosition());
    const btVector3 offset = a.getOrigin() - b.getOrigin();
    const btScalar limit = std::max(d.linearLimit.value, 0.0f);
    btVector3 force(0, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        if (!SoftLinear(motions[i], d.linearLimit))
            continue;
        const btVector3 axis = b.getBasis().getColumn(i);
        const btScalar x = axis.dot(offset);
        const btScalar beyond = x > limit ? x - limit : x < -limit ? x + limit : btScalar(0);
        if (beyond == btScalar(0))
            continue;
        const btScalar speed = axis.dot(velocityA - velocityB);
        force -= axis * (d.linearLimit.spring * beyond + d.linearLimit.damping * speed);
    }
    bodyA.applyForce(force, a.getOrigin() - bodyA.getCenterOfMassPosition());
    if (!bodyB.isStaticOrKinematicObject())
        bodyB.applyForce(-force, b.getOrigin() - bodyB.getCenterOfMassPosition());
    bodyA.activate(true);
}
} // namespace

bool JointDesc::IsValid() const
{
    if (!actor[0] || !actor[0]->IsDynamic() || actor[0] == actor[1])
        return false;
    if (actor[1] && &actor[1]->GetScene() != &actor[0]->GetScene())
        return false;
    for (int i = 0; i < 2; ++i)
        if (!Finite(localAnchor[i]) || !Finite(localAxis[i]) || !Finite(localNormal[i]))
            return false;
    return !std::isnan(maxForce) && !std::isnan(maxTorque) && Finite(linearLimit) && Finite(twistLimitLow) &&
           Finite(twistLimitHigh) && Finite(swing1Limit) && Finite(swing2Limit) && Finite(xDrive) && Finite(yDrive) &&
           Finite(zDrive) && Finite(twistDrive) && Finite(swingDrive) && Finite(slerpDrive) && Finite(drivePosition) &&
           Finite(driveOrientation) && Finite(driveLinearVelocity) && Finite(driveAngularVelocity);
}

Joint::Joint() : m_Impl(std::make_unique<Impl>()) {}
Joint::~Joint() = default;
const JointDesc& Joint::GetDesc() const { return m_Impl->desc; }
void* Joint::GetUserData() const { return m_Impl->desc.userData; }

bool Joint::LoadDesc(const JointDesc& incoming)
{
    JointDesc d = incoming;
    d.actor[0] = m_Impl->desc.actor[0];
    d.actor[1] = m_Impl->desc.actor[1];
    if (!d.IsValid())
        return false;
    m_Impl->desc = d;
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    c.setFrames(BodyFrame(d.actor[0], d, 0), BodyFrame(d.actor[1], d, 1));
    ApplyDesc(c, d);
    d.actor[0]->WakeUp();
    return true;
}

float Joint::GetTwistAngle() const
{
    m_Impl->constraint->calculateTransforms();
    return float(m_Impl->constraint->getAngle(0));
}

Vec3 Joint::GetLinearOffset() const
{
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    c.calculateTransforms();
    const btVector3 d = c.getCalculatedTransformA().getOrigin() - c.getCalculatedTransformB().getOrigin();
    return FromBt(c.getCalculatedTransformB().getBasis().transpose() * d);
}

void Scene::SetJointReport(JointReport* report) { m_Impl->jointReport = report; }
int Scene::GetJointCount() const { return (int)m_Impl->joints.size(); }

Joint* Scene::CreateJoint(const JointDesc& d)
{
    if (!d.IsValid() || &d.actor[0]->GetScene() != this)
        return nullptr;
    std::unique_ptr<Joint> joint(new Joint());
    Joint::Impl& j = *joint->m_Impl;
    j.scene = this;
    j.desc = d;
    btRigidBody& a = *d.actor[0]->GetImpl().body;
    btRigidBody& b = d.actor[1] ? *d.actor[1]->GetImpl().body : btTypedConstraint::getFixedBody();
    j.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, BodyFrame(d.actor[0], d, 0), BodyFrame(d.actor[1], d, 1));
    j.constraint->setUserConstraintPtr(joint.get());
    j.constraint->setJointFeedback(&j.feedback);
    j.constraint->enableFeedback(true);
    // A flipper's hinge under full torque must not open at the pivot: joints get more solver
    // passes than contacts need.
    j.constraint->setOverrideNumSolverIterations(40);
    ApplyDesc(*j.constraint, d);
    m_Impl->world.addConstraint(j.constraint.get(), true);
    j.inWorld = true;
    d.actor[0]->WakeUp();
    if (d.actor[1])
        d.actor[1]->WakeUp();
    Joint* raw = joint.get();
    m_Impl->joints.push_back(std::move(joint));
    return raw;
}

void Scene::ReleaseJoint(Joint* joint)
{
    auto& joints = m_Impl->joints;
    auto it = std::find_if(joints.begin(), joints.end(), [joint](const std::unique_ptr<Joint>& j) { return j.get() == joint; });
    if (it == joints.end())
        return;
    if ((*it)->m_Impl->inWorld)
        m_Impl->world.removeConstraint((*it)->m_Impl->constraint.get());
    joints.erase(it);
}

void Scene::Impl::ReleaseJointsOf(const Actor* actor)
{
    for (size_t i = joints.size(); i-- > 0;)
    {
        Joint* joint = joints[i].get();
        const JointDesc& d = joint->GetDesc();
        if (d.actor[0] != actor && d.actor[1] != actor)
            continue;
        if (jointReport)
            jointReport->OnJointReleased(*joint);
        joint->GetImpl().scene->ReleaseJoint(joint);
    }
}

void Scene::Impl::PrepareJoints(btScalar)
{
    for (auto& joint : joints)
    {
        Joint::Impl& j = joint->GetImpl();
        // The bodies' centres of mass move when their shapes change: frames follow every step.
        j.constraint->setFrames(BodyFrame(j.desc.actor[0], j.desc, 0), BodyFrame(j.desc.actor[1], j.desc, 1));
        ApplySoftLimitForces(*j.constraint, j.desc);
    }
}

void Scene::Impl::ClearJointBodyForces()
{
    for (auto& joint : joints)
    {
        joint->GetImpl().constraint->getRigidBodyA().clearForces();
        joint->GetImpl().constraint->getRigidBodyB().clearForces();
    }
}

void Scene::Impl::CheckJointBreaks(btScalar substep)
{
    for (size_t i = 0; i < joints.size();)
    {
        Joint* joint = joints[i].get();
        Joint::Impl& j = joint->GetImpl();
        const btScalar force = j.feedback.m_appliedForceBodyA.length();
        const btScalar torque = j.feedback.m_appliedTorqueBodyA.length();
        const bool overForce = force > j.desc.maxForce;
        const bool overTorque = torque > j.desc.maxTorque;
        if (!j.inWorld || (!overForce && !overTorque))
        {
            ++i;
            continue;
        }
        world.removeConstraint(j.constraint.get());
        j.inWorld = false;
        const float impulse = float((overForce ? force : torque) * substep);
        const bool release = jointReport ? jointReport->OnJointBreak(impulse, *joint) : false;
        if (release)
            joints.erase(joints.begin() + (std::ptrdiff_t)i);
        else
            ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// Cooked meshes
std::shared_ptr<CookedMesh> CookMesh(const Vec3* points, size_t pointCount, const uint32_t* indices, size_t indexCount, bool convex)
{
    if (!points || !indices || pointCount == 0 || indexCount < 3 || indexCount % 3 != 0 || pointCount > 0x7FFFFFFF)
        return nullptr;
    auto mesh = std::make_shared<CookedMesh>();
    mesh->convex = convex;
    mesh->points.reserve(pointCount);
    for (size_t i = 0; i < pointCount; ++i)
    {
        if (!Finite(points[i]))
            return nullptr;
        mesh->points.push_back(ToBt(points[i]));
    }
    mesh->indices.reserve(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
    {
        if (indices[i] >= pointCount)
            return nullptr;
        mesh->indices.push_back((int)indices[i]);
    }
    if (convex)
        return mesh;
    btIndexedMesh part;
    part.m_numTriangles = (int)(indexCount / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = 3 * (int)sizeof(int);
    part.m_numVertices = (int)pointCount;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->points.data());
    part.m_vertexStride = (int)sizeof(btVector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->array = std::make_unique<btTriangleIndexVertexArray>();
    mesh->array->addIndexedMesh(part, PHY_INTEGER);
    mesh->triangles = std::make_unique<btBvhTriangleMeshShape>(mesh->array.get(), true, true);
    btGenerateInternalEdgeInfo(mesh->triangles.get(), &mesh->edges);
    return mesh;
}

size_t GetCookedTriangleCount(const CookedMesh& mesh) { return mesh.indices.size() / 3; }
} // namespace PhysicsKit
