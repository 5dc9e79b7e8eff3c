#pragma once
// The physics kit: rigid-body simulation behind the engine's own terms. Only Kits/Physics sees the
// library underneath; nothing here names one of its types.
//
// An Sdk owns world-wide parameters and creates Scenes. A Scene holds Actors (a dynamic body, or a
// static actor when created without a body) and numbered Materials; an Actor holds Shapes placed at
// a local pose. A Scene is stepped by exactly the time it is given: no accumulator, no interpolation
// of its own. Everything runs on the calling thread.
#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

namespace PhysicsKit
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Pose
{
    Vec3 position;
    Quat rotation;
};

struct Bounds
{
    Vec3 center;
    Vec3 extents;
};

enum ShapeType
{
    kShapeSphere = 1,
    kShapeBox = 2,
    kShapeCapsule = 3,
    kShapeTriangleMesh = 4,
    kShapeConvexMesh = 5,
};

// A cooked mesh: triangles (or their convex hull) ready for shapes, shared by every shape made
// from it and freed with the last. Triangle meshes know which of their edges are inner edges,
// so that a ball rolling across two neighbouring triangles meets no seam.
class CookedMesh;
// Null when the data cannot make a mesh: non-finite points, an index at or past the point
// count, an index count that is not a whole number of triangles, or no triangle at all.
std::shared_ptr<CookedMesh> CookMesh(const Vec3* points, size_t pointCount, const uint32_t* indices, size_t indexCount,
                                     bool convex);
size_t GetCookedTriangleCount(const CookedMesh& mesh);

// Combine modes of two material values; of two different modes the larger number wins.
enum CombineMode
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
};

// Force modes, in the numbering the engine stores.
enum ForceMode
{
    kForce = 0,
    kImpulse = 1,
    kVelocityChange = 2,
    kAcceleration = 5,
};

// Body freeze bits: position along X, Y, Z and rotation about X, Y, Z.
enum FreezeFlags
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezeMask = 0x7E,
};

// Contact-notification bits of an actor pair.
enum NotifyFlags
{
    kNotifyNone = 0,
    kNotifyStartTouch = 2,
    kNotifyEndTouch = 4,
    kNotifyTouch = 8,
};

struct MaterialDesc
{
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
    float restitution = 0.0f;
    float dynamicFriction2 = 0.0f;
    float staticFriction2 = 0.0f;
    int frictionCombine = kCombineAverage;
    int restitutionCombine = kCombineAverage;
    Vec3 anisotropyDirection {1.0f, 0.0f, 0.0f};
    bool anisotropic = false;

    // Finite values, frictions not below 0, restitution within [0, 1], combine modes 0 to 3.
    bool IsValid() const;
};

struct ShapeDesc
{
    ShapeType type = kShapeSphere;
    Vec3 halfExtents {0.5f, 0.5f, 0.5f};   // box
    float radius = 0.5f;                   // sphere, capsule
    float height = 1.0f;                   // capsule: length of the cylindrical part, along local Y
    Pose localPose;                        // relative to the actor (a static actor: its only shape's place)
    bool trigger = false;                  // reports overlaps, never collides
    bool noRaycast = false;
    int layer = 0;                         // collision group 0..31; any other value collides with nothing
    int materialIndex = 0;
    // Continuous collision: a swept sphere of this radius (0 = off); against moving bodies too when set.
    // A later change of radius or extents scales it with the shape's smallest size.
    float ccdRadius = 0.0f;
    bool ccdAgainstDynamic = false;
    std::shared_ptr<CookedMesh> mesh;      // triangle and convex meshes
    void* userData = nullptr;

    // Finite values; radii and capsule height above 0; box half extents not negative.
    bool IsValid() const;
};

struct BodyDesc
{
    float mass = 1.0f;
    Vec3 massSpaceInertia {1.0f, 1.0f, 1.0f};
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    Vec3 linearVelocity;
    Vec3 angularVelocity;
    bool disableGravity = false;
    bool kinematic = false;
    int freezeFlags = 0;
    int solverIterations = 6;
    float sleepLinearVelocity = -1.0f;     // below 0: the Sdk's value
    float sleepAngularVelocity = -1.0f;
    float maxAngularVelocity = -1.0f;

    // Finite values and a mass above 0 (a massless dynamic body would silently become static).
    bool IsValid() const;
};

class Scene;
struct CollisionSetup;
class Actor;
class Shape;
class Joint;

// Joints: one six-axis joint between two actors (or an actor and the world). Its frame on each
// side is an anchor with a primary axis (X: twist) and a normal (Y); Z completes them.
enum JointMotion
{
    kMotionLocked = 0,
    kMotionLimited = 1,
    kMotionFree = 2,
};

// A limit whose spring above 0 makes it soft: it gives way and pulls back like a spring-damper.
struct JointLimit
{
    float value = 0.0f;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
};

// Bit 0: drive towards the target position; bit 1: towards the target velocity. A free-spinning
// velocity drive only ever speeds its axis up towards the target: going faster, it lets it coast.
struct JointDrive
{
    int type = 0;
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = FLT_MAX;
    bool freeSpin = false;
};

struct JointDesc
{
    Actor* actor[2] = {nullptr, nullptr};   // actor 1 null: the world
    // Per side, in the actor's frame (in world space for the world side).
    Vec3 localAnchor[2];
    Vec3 localAxis[2] {{1, 0, 0}, {1, 0, 0}};
    Vec3 localNormal[2] {{0, 1, 0}, {0, 1, 0}};
    // Above these the joint breaks; FLT_MAX never.
    float maxForce = FLT_MAX;
    float maxTorque = FLT_MAX;
    void* userData = nullptr;

    int xMotion = kMotionFree, yMotion = kMotionFree, zMotion = kMotionFree;
    int twistMotion = kMotionFree, swing1Motion = kMotionFree, swing2Motion = kMotionFree;
    JointLimit linearLimit;                 // distance either way along each limited axis
    JointLimit twistLimitLow, twistLimitHigh, swing1Limit, swing2Limit;   // radians
    JointDrive xDrive, yDrive, zDrive, twistDrive, swingDrive, slerpDrive;
    Vec3 drivePosition;
    Quat driveOrientation;
    Vec3 driveLinearVelocity;
    Vec3 driveAngularVelocity;             // radians per second
    // Any mode but 0: after each substep, actor 0 is put back so that the locked and limited axes
    // are out by no more than the distance and the locked turns by no more than the angle (radians).
    int projectionMode = 0;
    float projectionDistance = 0.1f;
    float projectionAngle = 0.0872665f;

    // Finite values, actor 0 given and dynamic, actor 1 (when given) another actor of the scene.
    bool IsValid() const;
};

// Receives joint events of a scene.
class JointReport
{
public:
    virtual ~JointReport() = default;
    // The joint was overloaded; answering true lets the kit release it right after the call.
    virtual bool OnJointBreak(float breakImpulse, Joint& joint) = 0;
    // The joint is about to be released because one of its actors goes.
    virtual void OnJointReleased(Joint& joint) = 0;
};

// Trigger events of one shape pair.
enum TriggerStatus
{
    kTriggerEnter = 1,
    kTriggerLeave = 2,
    kTriggerStay = 4,
};

// One point of an actor pair's contact, oriented for actor 0: the normal points from actor 1
// towards actor 0. The shapes are the ones that touched (children of compound actors).
struct ContactPointReport
{
    Shape* shape0 = nullptr;
    Shape* shape1 = nullptr;
    Vec3 point;
    Vec3 normal;
};

// What happened to one actor pair during a step. Actor 0 is the one created first, so a replay
// sees the same pairs in the same order. Forces are the contact impulses of the step over its
// length; relative velocity is actor 0's minus actor 1's, from just before the contact began
// when it began in this step.
struct ContactPairReport
{
    Actor* actor0 = nullptr;
    Actor* actor1 = nullptr;
    uint32_t events = 0;   // NotifyFlags
    Vec3 normalForce;
    Vec3 frictionForce;
    Vec3 relativeVelocity;
    const ContactPointReport* points = nullptr;
    int pointCount = 0;
};

// Receivers called at the end of Scene::Simulate, in a fixed order: triggers, then contacts.
class ContactReport
{
public:
    virtual ~ContactReport() = default;
    virtual void OnContactNotify(const ContactPairReport& pair) = 0;
};

class TriggerReport
{
public:
    virtual ~TriggerReport() = default;
    virtual void OnTrigger(Shape& trigger, Shape& other, int status) = 0;
};

// The closest hit of a ray.
struct RaycastHit
{
    Vec3 point;
    Vec3 normal;
    uint32_t faceIndex = 0;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
    Shape* shape = nullptr;
};

// The first solid shape a swept capsule meets: where, its surface's normal there (facing the
// capsule) and how far the capsule travelled before touching it.
struct SweepHit
{
    Vec3 point;
    Vec3 normal;
    float distance = 0.0f;
    Shape* shape = nullptr;
};

// A character controller: an upright capsule moved by sweeping it through the scene and sliding
// along what it meets, instead of by forces. It keeps `skinWidth` clear of every surface, climbs
// edges up to `stepOffset` high, walks up slopes whose normal's upward part is at least
// `slopeLimit` (the cosine of the steepest walkable angle; 0 makes every slope walkable) and treats
// steeper ones as walls.
struct ControllerDesc
{
    float radius = 0.5f;
    float height = 1.0f;        // length of the cylindrical part
    float slopeLimit = 0.707f;
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    bool collide = true;        // false: moves go straight through everything

    // Finite values, slope limit, skin width and step offset not negative, radius and height above 0.
    bool IsValid() const;
};

// What a controller's move touched, as bits of its result.
enum ControllerCollisionFlags
{
    kControllerSides = 1,
    kControllerAbove = 2,
    kControllerBelow = 4,
};

// One shape a controller's move touched: the contact, the surface normal, and the direction and
// length of the part of the move that ran into it.
struct ControllerHit
{
    Shape* shape = nullptr;
    Vec3 point;
    Vec3 normal;
    Vec3 direction;
    float length = 0.0f;
};

class Sdk
{
public:
    // Null when the kit cannot start (what a refusing platform does).
    static std::unique_ptr<Sdk> Create();
    ~Sdk();

    std::unique_ptr<Scene> CreateScene();

    // World parameters read by every scene at each step and by bodies created afterwards.
    void SetSkinWidth(float v) { m_SkinWidth = v; }
    float GetSkinWidth() const { return m_SkinWidth; }
    // Relative speed below which contacts do not bounce (a positive speed).
    void SetBounceThreshold(float v) { m_BounceThreshold = v; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetSleepLinearVelocity(float v) { m_SleepLinear = v; }
    float GetSleepLinearVelocity() const { return m_SleepLinear; }
    void SetSleepAngularVelocity(float v) { m_SleepAngular = v; }
    float GetSleepAngularVelocity() const { return m_SleepAngular; }
    void SetMaxAngularVelocity(float v) { m_MaxAngularVelocity = v; }
    float GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void SetContinuousCollision(bool on) { m_ContinuousCollision = on; }
    bool GetContinuousCollision() const { return m_ContinuousCollision; }
    // At most this many equal substeps per step (1 switches substepping off).
    void SetMaxSubsteps(int n) { m_MaxSubsteps = n < 1 ? 1 : n; }
    int GetMaxSubsteps() const { return m_MaxSubsteps; }

private:
    Sdk() = default;
    // Shared by every scene of this Sdk, made with the first one (see SceneImpl.h).
    std::shared_ptr<CollisionSetup> m_Collision;
    float m_SkinWidth = 0.01f;
    float m_BounceThreshold = 2.0f;
    float m_SleepLinear = 0.15f;
    float m_SleepAngular = 0.14f;
    float m_MaxAngularVelocity = 7.0f;
    bool m_ContinuousCollision = true;
    int m_MaxSubsteps = 16;
};

class Scene
{
public:
    ~Scene();

    void SetGravity(const Vec3& g);
    Vec3 GetGravity() const;

    // Layers i and j collide (symmetric).
    void SetGroupCollisionFlag(int i, int j, bool collide);
    bool GetGroupCollisionFlag(int i, int j) const;
    // Notification set of an actor pair: the union of both actors' classes
    // (class 0 none, 1 start and end, 2 start, end and continuing touch).
    static int PairNotifyFlags(int classA, int classB);

    // Material 0 always exists (the default); indices of released materials are reused.
    int CreateMaterial(const MaterialDesc& desc);
    bool SetMaterial(int index, const MaterialDesc& desc);
    MaterialDesc GetMaterial(int index) const;
    void ReleaseMaterial(int index);
    int GetMaterialCount() const;
    // The values two materials combine to at a contact.
    static void CombineMaterials(const MaterialDesc& a, const MaterialDesc& b, float& friction, float& restitution);

    // A dynamic body when `body` is given (null when the descriptor is invalid), else a static actor.
    Actor* CreateActor(const BodyDesc* body, const Pose& pose, void* userData);
    // Releases the actor with its shapes.
    void ReleaseActor(Actor* actor);
    int GetActorCount() const;
    int GetStaticShapeCount() const;

    // Advances the scene by exactly `dt` seconds (0 refreshes contacts only).
    void Simulate(float dt);
    // Substeps the last Simulate call took.
    int GetLastSubstepCount() const;
    // The dynamic actors whose poses the last Simulate call may have changed, in creation order:
    // every kinematic one and every one awake at its end. A sleeping body is not listed.
    const std::vector<Actor*>& GetMovedActors() const;

    // Where events go (null: nowhere). Reports are made only for actor pairs whose notification
    // classes ask for them; trigger events for every overlapping trigger and solid shape pair.
    void SetContactReport(ContactReport* report);
    void SetTriggerReport(TriggerReport* report);
    void SetJointReport(JointReport* report);

    // Null when the descriptor is invalid.
    Joint* CreateJoint(const JointDesc& desc);
    void ReleaseJoint(Joint* joint);
    int GetJointCount() const;

    // Queries over the shapes whose layer is in `layerMask`. `direction` must be of unit length
    // and `distance` above 0. Rays skip shapes flagged no-raycast.
    bool RaycastClosest(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask, RaycastHit& hit) const;
    bool RaycastAny(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask) const;
    // Appends every shape that truly overlaps the sphere (bounds alone are not enough), in the
    // order the actors were created.
    void OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, std::vector<Shape*>& result) const;
    // The first solid shape an upright capsule (radius, cylinder height) meets moving its centre
    // from `center` by `motion`, leaving out `ignore`'s shapes, triggers, actors whose collision is
    // off and shapes it already overlaps but moves away from.
    bool SweepCapsule(const Vec3& center, float radius, float height, const Vec3& motion, uint32_t layerMask,
                      const Actor* ignore, SweepHit& hit) const;

    // Moves a controller by `displacement`: `actor` is a kinematic actor holding the controller's
    // capsule as its only shape, whose layer decides what the controller collides with. Answers
    // ControllerCollisionFlags; a move shorter than `minDistance` does nothing and answers 0, as
    // does an invalid descriptor. Touched shapes are appended to `hits` when given.
    int MoveController(Actor& actor, const ControllerDesc& desc, const Vec3& displacement, float minDistance,
                       std::vector<ControllerHit>* hits);

    struct Impl;
    Impl& GetImpl() { return *m_Impl; }

private:
    friend class Sdk;
    Scene(Sdk& sdk, std::shared_ptr<CollisionSetup> collision);
    std::unique_ptr<Impl> m_Impl;
};

class Actor
{
public:
    bool IsDynamic() const;
    // Inline: every contact report reads it.
    void* GetUserData() const { return m_UserData; }
    Scene& GetScene() const;

    // Null when the descriptor is invalid.
    Shape* CreateShape(const ShapeDesc& desc);
    void ReleaseShape(Shape* shape);
    int GetShapeCount() const;
    Shape* GetShape(int index) const;

    Pose GetGlobalPose() const;
    void SetGlobalPose(const Pose& pose);
    void SetGlobalPosition(const Vec3& position);
    void SetGlobalRotation(const Quat& rotation);
    // Kinematic bodies: reached linearly over the next step's substeps.
    void MoveGlobalPose(const Pose& target);
    void MoveGlobalPosition(const Vec3& target);
    void MoveGlobalRotation(const Quat& target);

    Vec3 GetLinearVelocity() const;
    void SetLinearVelocity(const Vec3& v);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const Vec3& w);

    // World space; the local forms rotate by the actor's orientation. Kinematic bodies ignore them.
    void AddForce(const Vec3& force, int mode);
    void AddTorque(const Vec3& torque, int mode);
    void AddLocalForce(const Vec3& force, int mode);
    void AddLocalTorque(const Vec3& torque, int mode);

    float GetMass() const;
    void SetMass(float mass);
    Vec3 GetMassSpaceInertia() const;
    Vec3 GetCenterOfMassLocal() const;
    // Centre of mass and inertia from the non-trigger shapes with `totalMass` spread by volume;
    // without such shapes the centre is the origin and the inertia (1, 1, 1).
    void UpdateMassFromShapes(float totalMass);
    void SetLinearDamping(float d);
    float GetLinearDamping() const;
    void SetAngularDamping(float d);
    float GetAngularDamping() const;
    void SetGravityEnabled(bool enabled);
    bool GetGravityEnabled() const;
    void SetKinematic(bool kinematic);
    bool IsKinematic() const;
    void SetFreezeFlags(int flags);
    int GetFreezeFlags() const;
    void SetSolverIterations(int n);
    int GetSolverIterations() const;
    bool IsSleeping() const;
    // Wakes the body for at least `seconds`.
    void WakeUp(float seconds = 0.4f);
    void SetNotifyClass(int notifyClass);
    int GetNotifyClass() const;
    // Off: the actor meets no body and no trigger (its shapes stay what they are, rays still hit them).
    void SetCollisionEnabled(bool enabled);
    bool GetCollisionEnabled() const;
    // The body part as the kit holds it (to re-create the body in another scene).
    BodyDesc ReadBodyDesc() const;

    struct Impl;
    Impl& GetImpl() { return *m_Impl; }
    ~Actor();

private:
    friend class Scene;
    Actor();
    std::unique_ptr<Impl> m_Impl;
    void* m_UserData = nullptr;
};

class Joint
{
public:
    const JointDesc& GetDesc() const;
    // Takes new settings; the actors stay as they are. False (nothing changed) when invalid.
    bool LoadDesc(const JointDesc& desc);
    void* GetUserData() const;
    // Where the two sides' frames are relative to each other: the twist angle about the axis
    // and the offset along it, from side 1 to side 0.
    float GetTwistAngle() const;
    Vec3 GetLinearOffset() const;

    struct Impl;
    Impl& GetImpl() { return *m_Impl; }
    ~Joint();

private:
    friend class Scene;
    Joint();
    std::unique_ptr<Impl> m_Impl;
};

class Shape
{
public:
    Actor& GetActor() const;
    // Inline: every contact point reads it.
    void* GetUserData() const { return m_UserData; }
    ShapeType GetType() const;
    const ShapeDesc& GetDesc() const;

    void SetLocalPose(const Pose& pose);
    Pose GetLocalPose() const;
    // A static actor's shape: moves the actor.
    void SetGlobalPose(const Pose& pose);
    Pose GetGlobalPose() const;
    bool SetHalfExtents(const Vec3& halfExtents);
    bool SetRadius(float radius);
    bool SetHeight(float height);
    void SetTrigger(bool trigger);
    void SetNoRaycast(bool noRaycast);
    void SetLayer(int layer);
    int GetLayer() const;
    void SetMaterialIndex(int index);
    Bounds GetWorldBounds() const;

    struct Impl;
    Impl& GetImpl() { return *m_Impl; }
    ~Shape();

private:
    friend class Actor;
    Shape();
    std::unique_ptr<Impl> m_Impl;
    void* m_UserData = nullptr;
};
} // namespace PhysicsKit
