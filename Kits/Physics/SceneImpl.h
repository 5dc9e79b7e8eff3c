#pragma once
// The inside of a scene, an actor and a shape, shared by the parts of the kit that work on them:
// the scene's world, materials, actor lists and per-step summaries (SceneStep.cpp steps it,
// ContactEvents.cpp turns its contacts into reports, KitQueries.cpp and KitJoints.cpp work on its
// world), an actor's library body with the engine-side state the step reads, and a shape's
// descriptor with its library shape.
#include "Kits/Physics/CookedMesh.h"
#include "Kits/Physics/ReportingDispatcher.h"
#include "Kits/Physics/SlotPool.h"

#include <map>
#include <memory>
#include <vector>

namespace PhysicsKit
{
// The world stepped one substep at a time by the scene, which drives each substep itself.
class SteppedWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void SingleStep(btScalar dt) { internalSingleStepSimulation(dt); }
    // The scene whose bodies' top turning speeds hold while the substep moves them.
    Scene::Impl* owner = nullptr;

protected:
    void integrateTransforms(btScalar dt) override;
    void solveConstraints(btContactSolverInfo& info) override;

private:
    // What the solver changes of an awake body, taken before it runs so that a second solve can
    // start again from it.
    struct SolveStart
    {
        btRigidBody* body;
        btTransform transform;
        btVector3 linear, angular;
    };
    std::vector<SolveStart> solveStarts;
    // The bodies held at their top turning speed for the second solve, with that motion.
    struct Held
    {
        Actor::Impl* actor;
        btVector3 linear, angular;
    };
    std::vector<Held> heldAtCap;
};

// The library object of an actor carries what the contact pass reads of it: the notification
// class in its user index, the actor's creation number in the second and these bits in the third.
enum ObjectBits
{
    kObjectDynamic = 1,
    kObjectHasTrigger = 2,
};

struct Scene::Impl
{
    Impl(Sdk& s, std::shared_ptr<CollisionSetup> c)
        : sdk(s), collision(std::move(c)), dispatcher(*collision), world(&dispatcher, &broadphase, &solver, collision.get())
    {
        world.setGravity(btVector3(0, 0, 0));   // gravity is added by the scene itself, per body
        world.owner = this;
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
    // Held by each scene too: its dispatcher hands its manifolds back to the setup as it goes.
    std::shared_ptr<CollisionSetup> collision;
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
    // The shapes one trigger overlaps, refilled for each trigger of each step.
    std::vector<const Shape*> triggerOverlaps;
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
    void ProjectJoints();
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
    bool collisionEnabled = true;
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
} // namespace PhysicsKit
