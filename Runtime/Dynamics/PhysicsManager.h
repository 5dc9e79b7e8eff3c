#pragma once
// The world simulation: owns the physics kit's two scenes, the world settings and the layer
// matrix, steps the main scene once per fixed step and writes the bodies' poses back.
#include <memory>
#include <vector>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsMessages.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Rigidbody;
class PhysicMaterial;
class Collider;

// The closest hit of a ray. The managed twin has the same fields, its last one the collider's
// wrapper; the native record keeps the collider itself.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    UInt32 faceID = 0;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;   // barycentric coordinates within a mesh triangle
    Collider* collider = nullptr;
};

// The ray record other modules hand to the manager's ray hook.
struct RaycastRay
{
    Vector3f origin;
    Vector3f direction;
};

// One per interpolating body: the pose before the last fixed step.
struct InterpolationNode : public IntrusiveListNode
{
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body = nullptr;
    bool skip = true;   // teleported since the last fixed step: not blended this frame
};

class PhysicsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(PhysicsManager)
public:
    enum { kPoseListCount = 64, kMaxPoseDepth = 62 };

    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    // GameManager hooks of the player loop.
    void BeginFixedUpdates() override;
    void FixedUpdate() override;
    void AfterFixedUpdates() override;
    void ZeroTimeStep() override;
    void AfterLevelObjectsUnloaded() override;
    void BeforeRendering() override;
    // Character controllers' kit positions into their transforms, once a frame.
    void UpdateBeforeLateUpdate() override;
    // The ray hook of other modules: `ray` is a RaycastRay, `hit` null or a RaycastHit to fill.
    bool Raycast(const void* ray, float distance, void* hit, int layerMask) override;

    // Queries over the main scene. `direction` must be of unit length; +infinity stands for the
    // largest float. No kit, a distance not above 0 or a mask of 0: no hit.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float distance, RaycastHit& hit, UInt32 layerMask);
    bool RaycastAny(const Vector3f& origin, const Vector3f& direction, float distance, UInt32 layerMask);
    // The colliders overlapping the sphere; the vector is reused by the next call.
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, UInt32 layerMask);

    PhysicsEventQueues& GetEventQueues() { return m_Events; }
    // Hands the kit's reports of the main scene to this manager's queues (again after the
    // scene is made anew).
    void InstallEventReceivers();

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    float GetBounceThreshold() const;
    void SetBounceThreshold(float value);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float value);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    const std::vector<UInt32>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMatrix(const std::vector<UInt32>& words);
    float GetAverageFrameDelta() const { return m_AverageFrameDelta; }

    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled);

    void AddToPoseList(int depth, ListNode<Rigidbody>& node);
    void AddToInterpolationList(InterpolationNode& node);

    void ApplyLayerCollisionMatrix();
    void ApplyDefaultMaterial();
    void ApplyKitParameters();
    PhysicMaterial* GetDefaultMaterial() const { return m_DefaultMaterialResolved; }

private:
    // Whether this manager's settings are the live world's: it is the one in the manager table,
    // or the table has none yet (the global manager awakes while it loads, before it is placed).
    // A manager that comes with a level beside the global one keeps its settings to itself.
    bool DrivesTheWorld() const;
    void WritePosesBack();

    Vector3f m_Gravity;
    bool m_RaycastsHitTriggers;
    bool m_TransformMessagesEnabled;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_DefaultMaterialResolved;
    int m_SolverIterationCount;
    // Kept here as well as in the kit, so that a run without a kit still writes what it read.
    float m_BounceThreshold;
    float m_SleepVelocity;
    float m_SleepAngularVelocity;
    float m_MaxAngularVelocity;
    float m_MinPenetrationForPenalty;
    std::vector<UInt32> m_LayerCollisionMatrix;
    List<InterpolationNode> m_InterpolationList;
    List<ListNode<Rigidbody>> m_PoseLists[kPoseListCount];
    float m_AverageFrameDelta;
    std::vector<ClassID> m_ColliderClassIDs;
    PhysicsEventQueues m_Events;
    TriggerMessage m_TriggerReceiver {m_Events};
    ContactMessage m_ContactReceiver {m_Events};
    BrokenJointMessage m_BrokenJointReceiver {m_Events};
    std::vector<PhysicsKit::Shape*> m_OverlapShapes;
    std::vector<Rigidbody*> m_WriteBack;   // reused by every step
    std::vector<Collider*> m_OverlapResult;
};

PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerIfExists();

// The kit and its scenes; null before start-up, after a refused start-up and after clean-up.
PhysicsKit::Sdk* GetPhysicsSDK();
PhysicsKit::Scene* GetMainKitScene();
PhysicsKit::Scene* GetIdleKitScene();

// Class start-up and clean-up of the physics manager (run once per engine start).
void InitializePhysics();
void CleanupPhysics();
// Where the kit comes from; the default makes the real one. A factory returning null stands for a
// platform that refuses to start physics.
typedef std::unique_ptr<PhysicsKit::Sdk> (*PhysicsKitFactory)();
void SetPhysicsKitFactory(PhysicsKitFactory factory);

// Registers the physics module with the player: its manager answers the player loop's hooks
// from the manager table's physics slot.
void RegisterPhysicsModule();
// Its connection, which the player's start-up check requires.
class SubsystemConnectionBase;
SubsystemConnectionBase& PhysicsConnectionBase();
