/*
 * Owns the one kit SDK and its two scenes as module globals, and the manager object that feeds
 * them settings, steps them and copies results back into transforms. Class start-up creates the
 * SDK through a replaceable factory and then the scenes; clean-up releases materials, then scenes,
 * then the SDK. FixedUpdate records the previous poses, simulates, writes moved bodies back and
 * delivers events. AfterFixedUpdates blends or extrapolates the interpolated bodies, and
 * BeginFixedUpdates puts them back on their simulated poses. Settings reach the kit only from the
 * manager that DrivesTheWorld.
 */
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// These are null until InitializePhysics and again after CleanupPhysics, which is why the
// manager's methods test them before use.
std::unique_ptr<PhysicsKit::Sdk> gSdk;
std::unique_ptr<PhysicsKit::Scene> gMainScene;
std::unique_ptr<PhysicsKit::Scene> gIdleScene;

std::unique_ptr<PhysicsKit::Sdk> CreateRealKit()
{
    return PhysicsKit::Sdk::Create();
}
// InitializePhysics builds the SDK through this pointer, so another factory can be installed
// before start-up.
PhysicsKitFactory gKitFactory = &CreateRealKit;

const float kDefaultSkinWidth = 0.01f;

// Needs gSdk. The idle scene is made once and survives rebuilds of the main scene. The main scene
// is always replaced and starts with gravity of 9.81 downward until a manager's AwakeAfterLoad
// sets its own.
void CreateScenes()
{
    if (!gIdleScene)
        gIdleScene = gSdk->CreateScene();
    gMainScene = gSdk->CreateScene();
    gMainScene->SetGravity(PhysicsKit::Vec3 {0.0f, -9.81f, 0.0f});
}

// GetMaterialIndex maps -1 to 0, so only materials holding a created slot release it. Each is then
// marked as having none, so a later awake creates a fresh slot.
void ReleaseAllKitMaterials()
{
    std::vector<Object*> materials;
    Object::CollectDerivedObjects(ClassID(PhysicMaterial), &materials, true);
    for (Object* o : materials)
    {
        PhysicMaterial* m = static_cast<PhysicMaterial*>(o);
        if (gMainScene && m->GetMaterialIndex() > 0)
            gMainScene->ReleaseMaterial(m->GetMaterialIndex());
        m->ForgetKitMaterial();
    }
}

void PostInitializePhysics()
{
    Rigidbody::InitializeClass();
    Collider::InitializeClass();
    MeshCollider::InitializeClass();
}
} // namespace

IMPLEMENT_CLASS_FULL(PhysicsManager, InitializePhysics, PostInitializePhysics, CleanupPhysics)

bool CheckFiniteParameter(bool finite)
{
    if (!finite)
        ErrorString("Invalid parameter because it was infinity or nan.");
    return finite;
}

void SetPhysicsKitFactory(PhysicsKitFactory factory)
{
    // A null factory restores the real kit rather than leaving start-up with nothing to call.
    gKitFactory = factory ? factory : &CreateRealKit;
}

PhysicsKit::Sdk* GetPhysicsSDK() { return gSdk.get(); }
PhysicsKit::Scene* GetMainKitScene() { return gMainScene.get(); }
PhysicsKit::Scene* GetIdleKitScene() { return gIdleScene.get(); }

void InitializePhysics()
{
    // Only the first call does anything; later calls while the SDK lives return at once.
    if (gSdk)
        return;
    gSdk = gKitFactory();
    if (!gSdk)
    {
        // Without an SDK no scene is made either, so every scene check in the manager fails and
        // nothing is simulated.
        FatalErrorString("Couldn't load physics");
        return;
    }
    gSdk->SetSkinWidth(kDefaultSkinWidth);
    CreateScenes();
}

void CleanupPhysics()
{
    if (!gSdk)
        return;
    // Materials go first because they hold slots of the main scene, and the scenes go before the
    // SDK that made them.
    ReleaseAllKitMaterials();
    gMainScene.reset();
    gIdleScene.reset();
    gSdk.reset();
}

namespace
{
// The module's connection names the kit the player chose; start-up refuses a player whose
// physics module was never registered, instead of running scenes whose bodies never move.
class PhysicsModuleConnection final : public SubsystemConnectionBase
{
public:
    PhysicsModuleConnection() : SubsystemConnectionBase("physics") {}
    void Install(const char* implementationName) { m_ImplementationName = implementationName; }
};

PhysicsModuleConnection& PhysicsConnection()
{
    static PhysicsModuleConnection connection;
    return connection;
}
} // namespace

SubsystemConnectionBase& PhysicsConnectionBase()
{
    return PhysicsConnection();
}

void RegisterPhysicsModule()
{
    // The classes register themselves; what the player chooses is the kit behind them, created
    // by the manager's class start-up.
    SetPhysicsKitFactory(&CreateRealKit);
    // Called alongside the factory reset so that the connection reports an installed
    // implementation.
    PhysicsConnection().Install("rigid-body kit");
}

PhysicsManager& GetPhysicsManager()
{
    // This dereferences the table entry without a check, so callers must know a manager exists;
    // GetPhysicsManagerIfExists is the form that may return null.
    return *GetManagerFromTableAs<PhysicsManager>(kPhysicsManager);
}

PhysicsManager* GetPhysicsManagerIfExists()
{
    return GetManagerFromTableAs<PhysicsManager>(kPhysicsManager);
}

PhysicsManager::PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode),
      m_Gravity(0.0f, -9.81f, 0.0f),
      m_RaycastsHitTriggers(true),
      m_TransformMessagesEnabled(true),
      m_DefaultMaterialResolved(nullptr),
      m_SolverIterationCount(6),
      m_BounceThreshold(2.0f),
      m_SleepVelocity(0.15f),
      m_SleepAngularVelocity(0.14f),
      m_MaxAngularVelocity(7.0f),
      m_MinPenetrationForPenalty(kDefaultSkinWidth),
      m_LayerCollisionMatrix(32, 0xFFFFFFFFu),
      m_AverageFrameDelta(0.0f)
{
    // The literals above serve when no kit exists. With an SDK, its own thresholds replace them,
    // and the collider class IDs used to mute transform messages are gathered.
    if (gSdk)
    {
        CollectDerivedClassIDs(ClassID(Collider), m_ColliderClassIDs, true);
        m_BounceThreshold = gSdk->GetBounceThreshold();
        m_SleepVelocity = gSdk->GetSleepLinearVelocity();
        m_SleepAngularVelocity = gSdk->GetSleepAngularVelocity();
        m_MaxAngularVelocity = gSdk->GetMaxAngularVelocity();
        gSdk->SetSkinWidth(kDefaultSkinWidth);
    }
}

PhysicsManager::~PhysicsManager()
{
    // Only the registered manager unhooks the receivers, because the scene points at that
    // manager's receiver members; destroying any other manager leaves them in place.
    if (gMainScene && GetPhysicsManagerIfExists() == this)
    {
        gMainScene->SetContactReport(nullptr);
        gMainScene->SetTriggerReport(nullptr);
        gMainScene->SetJointReport(nullptr);
    }
    // The bodies own the nodes; unlink them so none points into a dead manager.
    while (!m_InterpolationList.empty())
        m_InterpolationList.begin()->RemoveFromList();
    for (auto& list : m_PoseLists)
        while (!list.empty())
            list.begin()->RemoveFromList();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_LayerCollisionMatrix.assign(32, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
    SetMinPenetrationForPenalty(kDefaultSkinWidth);
}

bool PhysicsManager::DrivesTheWorld() const
{
    const PhysicsManager* live = GetPhysicsManagerIfExists();
    // True when no manager is registered or this one is, so any other manager object keeps its
    // values without pushing them to the shared kit.
    return live == nullptr || live == this;
}

void PhysicsManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ApplyKitParameters();
    if (gMainScene && DrivesTheWorld())
        gMainScene->SetGravity(ToKit(m_Gravity));
    ApplyLayerCollisionMatrix();
    // Only the registered manager claims the default material slot and the event receivers.
    if (GetPhysicsManagerIfExists() == this)
    {
        ApplyDefaultMaterial();
        InstallEventReceivers();
    }
}

void PhysicsManager::InstallEventReceivers()
{
    if (!gMainScene)
        return;
    gMainScene->SetContactReport(&m_ContactReceiver);
    gMainScene->SetTriggerReport(&m_TriggerReceiver);
    gMainScene->SetJointReport(&m_BrokenJointReceiver);
}

void PhysicsManager::SetRaycastsHitTriggers(bool value)
{
    if (m_RaycastsHitTriggers == value)
        return;
    m_RaycastsHitTriggers = value;
    // Trigger shapes already made follow at once.
    std::vector<Object*> colliders;
    Object::CollectDerivedObjects(ClassID(Collider), &colliders, true);
    for (Object* o : colliders)
    {
        Collider* c = static_cast<Collider*>(o);
        // Only trigger shapes change; while the setting is off, each one is excluded from
        // raycasts.
        if (c->GetShape() && c->GetIsTrigger())
            c->GetShape()->SetNoRaycast(!value);
    }
}

namespace
{
// The largest finite float stands in for an endless ray.
float KitRayDistance(float distance)
{
    return distance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : distance;
}

bool ValidRay(const Vector3f& origin, const Vector3f& direction, float distance)
{
    // An infinite distance is allowed, since KitRayDistance makes it finite, but NaN is not; the
    // origin and direction must both be finite.
    return IsFiniteVector(origin) && IsFiniteVector(direction) && !std::isnan(distance);
}
} // namespace

bool PhysicsManager::Raycast(const Vector3f& origin, const Vector3f& direction, float distance, RaycastHit& hit, UInt32 layerMask)
{
    if (!gMainScene || !ValidRay(origin, direction, distance))
        return false;
    // Written as a negation so that zero, negative distances and negative infinity all fail; for
    // example, a distance of 0 logs the error and returns false.
    if (!(distance > 0.0f))
    {
        ErrorString("Scene::raycastClosestShape: The maximum distance must be greater than zero!");
        return false;
    }
    PhysicsKit::RaycastHit kitHit;
    if (!gMainScene->RaycastClosest(ToKit(origin), ToKit(direction), KitRayDistance(distance), layerMask, kitHit))
        return false;
    hit.point = FromKit(kitHit.point);
    hit.normal = FromKit(kitHit.normal);
    hit.faceID = kitHit.faceIndex;
    hit.distance = kitHit.distance;
    hit.u = kitHit.u;
    hit.v = kitHit.v;
    // The collider is recovered from the shape's user data; a hit shape without one reports a null
    // collider.
    hit.collider = kitHit.shape ? static_cast<Collider*>(kitHit.shape->GetUserData()) : nullptr;
    return true;
}

bool PhysicsManager::RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance, UInt32 layerMask)
{
    if (!gMainScene || !ValidRay(origin, direction, distance))
        return false;
    if (!(distance > 0.0f))
    {
        ErrorString("Scene::raycastAnyShape: The maximum distance must be greater than zero!");
        return false;
    }
    return gMainScene->RaycastAny(ToKit(origin), ToKit(direction), KitRayDistance(distance), layerMask);
}

bool PhysicsManager::Raycast(const void* ray, float distance, void* hit, int layerMask)
{
    if (!ray)
        return false;
    const RaycastRay& r = *static_cast<const RaycastRay*>(ray);
    // The untyped overload: a null hit pointer asks only whether anything is hit, and goes to the
    // any-hit query.
    if (hit)
        return Raycast(r.origin, r.direction, distance, *static_cast<RaycastHit*>(hit), (UInt32)layerMask);
    return RaycastAny(r.origin, r.direction, distance, (UInt32)layerMask);
}

const std::vector<Collider*>& PhysicsManager::OverlapSphere(const Vector3f& center, float radius, UInt32 layerMask)
{
    // The result is a member vector reused by every call, so its contents change on the next
    // query. Shapes without a collider in their user data are left out.
    m_OverlapResult.clear();
    m_OverlapShapes.clear();
    if (!gMainScene || !IsFiniteVector(center) || !std::isfinite(radius))
        return m_OverlapResult;
    gMainScene->OverlapSphere(ToKit(center), radius, layerMask, m_OverlapShapes);
    m_OverlapResult.reserve(m_OverlapShapes.size());
    for (PhysicsKit::Shape* shape : m_OverlapShapes)
        if (Collider* c = static_cast<Collider*>(shape->GetUserData()))
            m_OverlapResult.push_back(c);
    return m_OverlapResult;
}

void PhysicsManager::ApplyKitParameters()
{
    // Only the manager that drives the world writes the shared kit settings.
    if (!gSdk || !DrivesTheWorld())
        return;
    gSdk->SetBounceThreshold(m_BounceThreshold);
    gSdk->SetSleepLinearVelocity(m_SleepVelocity);
    gSdk->SetSleepAngularVelocity(m_SleepAngularVelocity);
    gSdk->SetMaxAngularVelocity(m_MaxAngularVelocity);
    // The kit's skin width comes from the min-penetration setting, whose default is 0.01.
    gSdk->SetSkinWidth(m_MinPenetrationForPenalty);
    // Continuous collision is on whenever settings are applied, from the first scene on.
    gSdk->SetContinuousCollision(true);
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // A non-finite gravity is logged and dropped, leaving the old value in place.
    if (!CheckFiniteParameter(IsFiniteVector(gravity)))
        return;
    m_Gravity = gravity;
    if (gMainScene && DrivesTheWorld())
        gMainScene->SetGravity(ToKit(gravity));
}

void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    // Per class, not per object: the colliders do not re-place their shapes for every transform
    // the write-back moves.
    MessageHandler& handler = GetMessageHandler();
    // Only classes gathered in the constructor are toggled, and those were gathered only if a kit
    // existed then.
    for (ClassID classID : m_ColliderClassIDs)
        handler.SetMessageEnabled(classID, kOnTransformChanged.messageID, enabled);
    m_TransformMessagesEnabled = enabled;
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    // For example, 0 becomes 1 and 500 becomes 100.
    m_SolverIterationCount = std::clamp(count, 1, 100);
}

namespace
{
// A kit-held setting: refused when not finite, pushed to the kit when one exists.
bool StoreSetting(float value, float& field)
{
    if (!CheckFiniteParameter(std::isfinite(value)))
        return false;
    field = value;
    return true;
}
} // namespace

float PhysicsManager::GetBounceThreshold() const { return m_BounceThreshold; }
void PhysicsManager::SetBounceThreshold(float value)
{
    // Each setter stores the value first and then re-pushes all kit settings at once; a refused
    // value changes nothing.
    if (StoreSetting(value, m_BounceThreshold))
        ApplyKitParameters();
}
float PhysicsManager::GetSleepVelocity() const { return m_SleepVelocity; }
void PhysicsManager::SetSleepVelocity(float value)
{
    if (StoreSetting(value, m_SleepVelocity))
        ApplyKitParameters();
}
float PhysicsManager::GetSleepAngularVelocity() const { return m_SleepAngularVelocity; }
void PhysicsManager::SetSleepAngularVelocity(float value)
{
    if (StoreSetting(value, m_SleepAngularVelocity))
        ApplyKitParameters();
}
float PhysicsManager::GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }
void PhysicsManager::SetMaxAngularVelocity(float value)
{
    if (StoreSetting(value, m_MaxAngularVelocity))
        ApplyKitParameters();
}
float PhysicsManager::GetMinPenetrationForPenalty() const { return gSdk ? m_MinPenetrationForPenalty : 1.0f; }
void PhysicsManager::SetMinPenetrationForPenalty(float value)
{
    if (StoreSetting(value, m_MinPenetrationForPenalty))
        ApplyKitParameters();
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // Out-of-range layers count as ignored rather than indexing past the 32 words.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
        return true;
    const int low = std::min(layer1, layer2), high = std::max(layer1, layer2);
    // Each pair is read from the lower layer's word at the higher layer's bit, so layers 8 and 3
    // read bit 8 of word 3.
    return ((m_LayerCollisionMatrix[(size_t)low] >> high) & 1u) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    {
        ErrorString("Layer numbers must be between 0 and 31");
        return;
    }
    // Both words are written so that the matrix stays symmetric whichever layer is named first.
    for (auto [i, j] : {std::pair {layer1, layer2}, std::pair {layer2, layer1}})
    {
        if (ignore)
            m_LayerCollisionMatrix[(size_t)i] &= ~(1u << j);
        else
            m_LayerCollisionMatrix[(size_t)i] |= 1u << j;
    }
    ApplyLayerCollisionMatrix();
}

void PhysicsManager::SetLayerCollisionMatrix(const std::vector<UInt32>& words)
{
    // Taken as given; ApplyLayerCollisionMatrix pads a vector shorter than 32 words but keeps a
    // longer one.
    m_LayerCollisionMatrix = words;
    ApplyLayerCollisionMatrix();
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    // A short matrix from a file: the missing words collide with everything.
    if (m_LayerCollisionMatrix.size() < 32)
        m_LayerCollisionMatrix.resize(32, 0xFFFFFFFFu);
    if (!gMainScene || !DrivesTheWorld())
        return;
    // Only the upper triangle is read: of two words disagreeing about a pair, the lower layer's wins.
    for (int i = 0; i < 32; ++i)
        for (int j = i; j < 32; ++j)
            gMainScene->SetGroupCollisionFlag(i, j, ((m_LayerCollisionMatrix[(size_t)i] >> j) & 1u) != 0);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // Resolved before the scene check, so the cached pointer follows the reference even when there
    // is no scene.
    m_DefaultMaterialResolved = m_DefaultMaterial;
    if (!gMainScene)
        return;
    PhysicsKit::MaterialDesc desc;
    if (m_DefaultMaterialResolved)
        desc = m_DefaultMaterialResolved->BuildDesc();
    else
    {
        // Without an asset, slot 0 gets friction 0.6 and keeps the descriptor's other fields at
        // their defaults.
        desc.dynamicFriction = 0.6f;
        desc.staticFriction = 0.6f;
    }
    gMainScene->SetMaterial(0, desc);
}

void PhysicsManager::AddToPoseList(int depth, ListNode<Rigidbody>& node)
{
    // A hierarchy that is too deep is logged and put in the last list; negative depths go into
    // list 0.
    if (depth > kMaxPoseDepth)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kPoseListCount - 1;
    }
    depth = std::max(depth, 0);
    // The body remembers its list so that WritePosesBack can order its writes by depth.
    node.GetData()->SetPoseListIndex(depth);
    m_PoseLists[depth].push_back(node);
}

void PhysicsManager::AddToInterpolationList(InterpolationNode& node)
{
    m_InterpolationList.push_back(node);
}

void PhysicsManager::BeginFixedUpdates()
{
    if (!gSdk)
        return;
    // Puts each awake body's transform back on its actor's pose without notifying, replacing the
    // blended pose AfterFixedUpdates wrote with the simulated one.
    for (InterpolationNode& node : m_InterpolationList)
    {
        PhysicsKit::Actor* actor = node.body->GetActor();
        if (!actor || actor->IsSleeping())
            continue;
        const PhysicsKit::Pose pose = actor->GetGlobalPose();
        if (Transform* t = node.body->QueryComponent<Transform>())
            t->SetPositionAndRotationWithoutNotification(FromKit(pose.position), FromKit(pose.rotation));
    }
}

void PhysicsManager::FixedUpdate()
{
    if (!gSdk || !gMainScene)
        return;
    for (InterpolationNode& node : m_InterpolationList)
    {
        // skip is cleared on every node at each step, and AfterFixedUpdates leaves alone any node
        // whose flag is set.
        node.skip = false;
        PhysicsKit::Actor* actor = node.body->GetActor();
        // Mode 1 blends between poses, so the pose from before the step is kept; other modes
        // extrapolate from velocity and need no history.
        if (node.body->GetInterpolation() == 1 && actor)
        {
            const PhysicsKit::Pose pose = actor->GetGlobalPose();
            node.previousPosition = FromKit(pose.position);
            node.previousRotation = FromKit(pose.rotation);
        }
    }
    TimeManager* time = GetTimeManagerPtr();
    m_Events.merging = false;
    // Steps by the fixed delta, or by 0.02 seconds when there is no time manager.
    gMainScene->Simulate(time ? time->GetFixedDeltaTime() : 0.02f);
    WritePosesBack();
    // Events go out after the write-back, so their handlers see transforms already at the new
    // poses.
    DeliverPhysicsEvents(m_Events);
}

void PhysicsManager::WritePosesBack()
{
    // Only what the step moved: a sleeping body's transform already holds its pose. Parents go
    // before their children (lower lists first), so that a child's pose is set last.
    m_WriteBack.clear();
    for (PhysicsKit::Actor* actor : gMainScene->GetMovedActors())
    {
        Rigidbody* body = static_cast<Rigidbody*>(actor->GetUserData());
        // Skips actors whose user data is not a body, whose body now owns another actor, whose
        // body is in no pose list, or whose body is moved by its transform.
        if (!body || body->GetActor() != actor || !body->GetPoseListNode().IsInList() || body->IsMovedByTransform())
            continue;
        m_WriteBack.push_back(body);
    }
    if (m_WriteBack.empty())
        return;
    const auto byList = [](const Rigidbody* a, const Rigidbody* b) { return a->GetPoseListIndex() < b->GetPoseListIndex(); };
    // The stable sort keeps the kit's order within one depth, and the sorted check skips sorting
    // when the moved actors already arrive in order.
    if (!std::is_sorted(m_WriteBack.begin(), m_WriteBack.end(), byList))
        std::stable_sort(m_WriteBack.begin(), m_WriteBack.end(), byList);
    // Transform messages are muted while poses are written, so colliders do not react to each one,
    // and turned back on afterwards.
    SetTransformMessagesEnabled(false);
    for (Rigidbody* body : m_WriteBack)
    {
        const PhysicsKit::Pose pose = body->GetActor()->GetGlobalPose();
        if (Transform* t = body->QueryComponent<Transform>())
            t->SetPositionAndRotation(FromKit(pose.position), FromKit(pose.rotation));
    }
    SetTransformMessagesEnabled(true);
}

void PhysicsManager::AfterFixedUpdates()
{
    if (!gSdk)
        return;
    TimeManager* time = GetTimeManagerPtr();
    // There is nothing to blend without a time manager or without interpolated bodies.
    if (!time || m_InterpolationList.empty())
        return;
    SetTransformMessagesEnabled(false);
    // Subtracted in double: after hours of play both times are large and float would quantise them.
    const double elapsedDouble = time->GetFrameTime() - time->GetFixedTime();
    const float elapsed = (float)elapsedDouble;
    const float step = time->GetFixedDeltaTime();
    // This is the fraction of a step since the last fixed time, clamped to 0..1. With a 0.02 step
    // and 0.005 seconds elapsed, t is 0.25; a step of zero or less gives 1.
    float t = step > 0.0f ? (float)(elapsedDouble / step) : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    for (InterpolationNode& node : m_InterpolationList)
    {
        PhysicsKit::Actor* actor = node.body->GetActor();
        if (node.skip || !actor || actor->IsSleeping())
            continue;
        const PhysicsKit::Pose pose = actor->GetGlobalPose();
        const Vector3f current = FromKit(pose.position);
        const Quaternionf currentRotation = FromKit(pose.rotation);
        Vector3f position;
        Quaternionf rotation;
        if (node.body->GetInterpolation() == 1)
        {
            // Blends linearly from the pre-step pose to the current one; at t = 0.25 the position
            // lies a quarter of the way along.
            position = node.previousPosition * (1.0f - t) + current * t;
            rotation = Quaternionf::Slerp(node.previousRotation, currentRotation, t);
        }
        else
        {
            const Vector3f w = FromKit(actor->GetAngularVelocity());
            // Other modes move forward from the current pose by linear velocity times the elapsed
            // time.
            position = current + FromKit(actor->GetLinearVelocity()) * elapsed;
            const float speed = Magnitude(w);
            rotation = currentRotation;
            if (speed > 0.00001f)
            {
                // Turns by the angular velocity over the elapsed time using the half-angle h;
                // speed 2 rad/s over 0.01 s gives h = 0.01. Speeds near zero skip this step, which
                // avoids dividing by them.
                const float h = speed * elapsed * 0.5f;
                const Vector3f axis = w / speed * std::sin(h);
                rotation = NormalizeQuaternionSafe(Quaternionf(axis.x, axis.y, axis.z, std::cos(h)) * currentRotation);
            }
        }
        if (Transform* tr = node.body->QueryComponent<Transform>())
            tr->SetPositionAndRotation(position, rotation);
    }
    SetTransformMessagesEnabled(true);
}

void PhysicsManager::ZeroTimeStep()
{
    if (!gMainScene)
        return;
    // The flag is raised only around the zero-length step, so the events it produces are queued as
    // merging; FixedUpdate lowers it before each real step.
    m_Events.merging = true;
    gMainScene->Simulate(0.0f);
    m_Events.merging = false;
}

void PhysicsManager::UpdateBeforeLateUpdate()
{
    if (gSdk)
        CharacterController::WriteBackAll();
}

void PhysicsManager::BeforeRendering()
{
    TimeManager* time = GetTimeManagerPtr();
    if (!time)
        return;
    const float delta = time->GetDeltaTime();
    // This is an exponential average seeded by the first delta. An average of 0.016 followed by a
    // 0.032 frame gives 0.99*0.016 + 0.01*0.032 = 0.01616.
    m_AverageFrameDelta = m_AverageFrameDelta == 0.0f ? delta : 0.99f * m_AverageFrameDelta + 0.01f * delta;
}

void PhysicsManager::AfterLevelObjectsUnloaded()
{
    // What was queued names objects of the level just gone.
    m_Events.Clear();
    if (!gSdk || !gMainScene)
        return;
    // A scene still holding bodies or static shapes is kept, and only the kit settings are pushed
    // again.
    if (gMainScene->GetActorCount() > 0 || gMainScene->GetStaticShapeCount() > 0)
    {
        ApplyKitParameters();
        return;
    }
    std::vector<Object*> materials;
    Object::CollectDerivedObjects(ClassID(PhysicMaterial), &materials, true);
    // Indices are forgotten before the scene goes, so the awakes below create fresh slots in the
    // new scene instead of writing to stale numbers.
    for (Object* o : materials)
        static_cast<PhysicMaterial*>(o)->ForgetKitMaterial();
    gMainScene.reset();
    CreateScenes();
    for (Object* o : materials)
        o->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Re-awaking the manager restores gravity, layer pairs, the default material and the event
    // receivers on the new scene.
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", 0x800);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
    // Settings travel through locals so that values being read can be checked before they replace
    // the fields.
    float bounce = m_BounceThreshold, sleep = m_SleepVelocity, sleepAngular = m_SleepAngularVelocity;
    // The stored value, not the getter's: without a kit the getter answers 1 but the file keeps its own.
    float maxAngular = m_MaxAngularVelocity, penetration = m_MinPenetrationForPenalty;
    int solver = m_SolverIterationCount;
    transfer.Transfer(bounce, "m_BounceThreshold", 0);
    transfer.Transfer(sleep, "m_SleepVelocity", 0);
    transfer.Transfer(sleepAngular, "m_SleepAngularVelocity", 0);
    transfer.Transfer(maxAngular, "m_MaxAngularVelocity", 0);
    transfer.Transfer(penetration, "m_MinPenetrationForPenalty", 0);
    transfer.Transfer(solver, "m_SolverIterationCount", 0);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers", 0);
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    if (transfer.IsReading())
    {
        // Non-finite settings from a damaged file keep their previous values.
        StoreSetting(bounce, m_BounceThreshold);
        StoreSetting(sleep, m_SleepVelocity);
        StoreSetting(sleepAngular, m_SleepAngularVelocity);
        StoreSetting(maxAngular, m_MaxAngularVelocity);
        StoreSetting(penetration, m_MinPenetrationForPenalty);
        // On read, the iteration count is clamped to 1..100 just as a script assignment would be.
        SetSolverIterationCount(solver);
        if (!IsFiniteVector(m_Gravity))
            m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
        // Pushes the accepted values, which reach the kit only if this manager drives the world.
        ApplyKitParameters();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)
