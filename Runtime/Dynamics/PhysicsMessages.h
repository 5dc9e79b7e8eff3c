#pragma once
// What a physics step reports, queued as plain records by the kit's receivers and delivered to
// game objects as engine messages after the step. Records name objects by instance ID, resolved
// at delivery: an object destroyed in between (a level reload while paused, a script's Destroy)
// is skipped rather than touched.
#include <vector>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class Rigidbody;

struct TriggerPairRecord
{
    int status = 0;            // 1 entered, 2 left, 4 stays inside
    InstanceID trigger = 0;    // the trigger collider
    InstanceID other = 0;      // the collider that touched it
};

struct ContactPointRecord
{
    InstanceID collider0 = 0;
    InstanceID collider1 = 0;
    Vector3f point;
    Vector3f normal;           // from side 1 towards side 0
};

struct ContactPairRecord
{
    UInt32 events = 0;         // 2 started, 4 stopped, 8 keeps touching
    bool swapped = false;      // set while delivering: false for side 0, true for side 1
    InstanceID rigidbody0 = 0, rigidbody1 = 0;
    InstanceID collider0 = 0, collider1 = 0;
    Vector3f normalForce;
    Vector3f frictionForce;
    Vector3f relativeVelocity; // side 0's velocity minus side 1's
    std::vector<ContactPointRecord> points;
};

struct BrokenJointRecord
{
    float breakImpulse = 0.0f;
    InstanceID joint = 0;
};

// Contact records that outlive their delivery: emptying the queue keeps them, with the point
// storage they own, for the records of later steps. A steady run of contacts allocates nothing.
class ContactRecordQueue
{
public:
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    ContactPairRecord& operator[](size_t i) { return m_Records[i]; }
    const ContactPairRecord& operator[](size_t i) const { return m_Records[i]; }
    ContactPairRecord* begin() { return m_Records.data(); }
    ContactPairRecord* end() { return m_Records.data() + m_Count; }
    // A record for one more pair, every field reset; its points keep their storage.
    ContactPairRecord& Append();
    void clear() { m_Count = 0; }

private:
    std::vector<ContactPairRecord> m_Records;
    size_t m_Count = 0;
};

// The pending records of one physics manager.
struct PhysicsEventQueues
{
    std::vector<TriggerPairRecord> triggers;
    ContactRecordQueue contacts;
    std::vector<BrokenJointRecord> brokenJoints;
    // A step of zero length (a paused game) reports again what it reported before: its records
    // merge into those of the same pair instead of piling up until the next real step.
    bool merging = false;

    void Clear();
};

// The kit's receivers: each only appends to its queue.
class TriggerMessage : public PhysicsKit::TriggerReport
{
public:
    explicit TriggerMessage(PhysicsEventQueues& queues) : m_Queues(queues) {}
    void OnTrigger(PhysicsKit::Shape& trigger, PhysicsKit::Shape& other, int status) override;

private:
    PhysicsEventQueues& m_Queues;
};

class ContactMessage : public PhysicsKit::ContactReport
{
public:
    explicit ContactMessage(PhysicsEventQueues& queues) : m_Queues(queues) {}
    void OnContactNotify(const PhysicsKit::ContactPairReport& pair) override;

private:
    PhysicsEventQueues& m_Queues;
};

// A broken joint's component loses its kit joint (the kit releases it) and is queued; a joint
// released with one of its bodies only loses its kit joint, to be made again at its next awakening.
class BrokenJointMessage : public PhysicsKit::JointReport
{
public:
    explicit BrokenJointMessage(PhysicsEventQueues& queues) : m_Queues(queues) {}
    bool OnJointBreak(float breakImpulse, PhysicsKit::Joint& joint) override;
    void OnJointReleased(PhysicsKit::Joint& joint) override;

private:
    PhysicsEventQueues& m_Queues;
};

// Sends the queued records as messages ("OnTriggerEnter", "OnCollisionEnter", "OnJointBreak"...)
// with immediate destruction blocked, and empties the queues.
void DeliverPhysicsEvents(PhysicsEventQueues& queues);

// The objects a record names, or null when they are gone or of another class.
Collider* ResolveCollider(InstanceID id);
Rigidbody* ResolveRigidbody(InstanceID id);
