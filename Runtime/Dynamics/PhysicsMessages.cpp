/*
 * Turns the physics kit's trigger, contact and joint-break callbacks into records keyed by
 * instance IDs and later delivers them as messages to game objects. The three receivers append to
 * the shared PhysicsEventQueues while the kit reports; when `merging` is set, a report matching a
 * queued record updates or drops into it instead of adding one. DeliverPhysicsEvents then walks
 * triggers, contacts and broken joints in that order, looking IDs up again after handlers run, and
 * clears each queue once walked. Because records hold IDs rather than pointers, an object
 * destroyed between report and delivery just resolves to null.
 */
#include "Runtime/Dynamics/PhysicsMessages.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// A zero ID, a dead ID or an object not derived from T all give null.
template<class T>
T* Resolve(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* o = LookupObjectByInstanceID(id);
    return o && o->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(o) : nullptr;
}

InstanceID IDOf(const Object* o) { return o ? o->GetInstanceID() : 0; }

// The collider comes back from the shape's user data; a null shape or null user data gives 0.
InstanceID ColliderOf(const PhysicsKit::Shape* shape)
{
    return shape ? IDOf(static_cast<const Collider*>(shape->GetUserData())) : 0;
}

// User data of an actor: its body, or null for the static actor of a collider without one.
InstanceID BodyOf(const PhysicsKit::Actor* actor)
{
    return actor ? IDOf(static_cast<const Rigidbody*>(actor->GetUserData())) : 0;
}

// Only the first shape counts, so an actor with several colliders names its first one in the pair
// record.
InstanceID FirstColliderOf(const PhysicsKit::Actor* actor)
{
    return actor && actor->GetShapeCount() > 0 ? ColliderOf(actor->GetShape(0)) : 0;
}

// Who receives one side of a contact: the body's game object, else the collider's.
GameObject* SideObject(InstanceID body, InstanceID collider)
{
    // Example: body 0 with a live collider goes to the collider's object; a nonzero body that no
    // longer resolves gives null even when its collider lives.
    if (Rigidbody* b = Resolve<Rigidbody>(body))
        return b->GetGameObjectPtr();
    if (body != 0)
        return nullptr;   // the body died after the record was made
    if (Collider* c = Resolve<Collider>(collider))
        return c->GetGameObjectPtr();
    return nullptr;
}

// The side last looked up, for the many records in a row that name the same one (the floor
// under a pile). Valid for one delivery pass only: nothing is destroyed while it runs.
class SideObjectCache
{
public:
    GameObject* Get(InstanceID body, InstanceID collider)
    {
        // A null result is cached as well, so a run of records naming the same dead side looks it
        // up once.
        if (!m_Valid || body != m_Body || collider != m_Collider)
        {
            m_Object = SideObject(body, collider);
            m_Body = body;
            m_Collider = collider;
            m_Valid = true;
        }
        return m_Object;
    }

private:
    InstanceID m_Body = 0, m_Collider = 0;
    GameObject* m_Object = nullptr;
    bool m_Valid = false;
};

// Immediate destruction is refused while scripts run inside the delivery: a handler destroying
// what the next record names would pull objects out from under it.
class DestroyImmediateBlock
{
public:
    DestroyImmediateBlock() { SetDestroyImmediateBlocked(true); }
    ~DestroyImmediateBlock() { SetDestroyImmediateBlocked(false); }
};
} // namespace

Collider* ResolveCollider(InstanceID id) { return Resolve<Collider>(id); }
Rigidbody* ResolveRigidbody(InstanceID id) { return Resolve<Rigidbody>(id); }

// Records past m_Count are kept and reused so their point vectors keep their storage; every field
// is reset by hand. Example: three stored, m_Count 1, returns record 1 cleared and m_Count becomes
// 2.
ContactPairRecord& ContactRecordQueue::Append()
{
    if (m_Count == m_Records.size())
        m_Records.emplace_back();
    ContactPairRecord& r = m_Records[m_Count++];
    r.events = 0;
    r.swapped = false;
    r.rigidbody0 = r.rigidbody1 = 0;
    r.collider0 = r.collider1 = 0;
    r.normalForce = r.frictionForce = r.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    r.points.clear();
    return r;
}

void PhysicsEventQueues::Clear()
{
    triggers.clear();
    contacts.clear();
    brokenJoints.clear();
}

void TriggerMessage::OnTrigger(PhysicsKit::Shape& trigger, PhysicsKit::Shape& other, int status)
{
    TriggerPairRecord record;
    record.status = status;
    record.trigger = ColliderOf(&trigger);
    record.other = ColliderOf(&other);
    // While merging, a queued record with the same trigger, other and status makes this report a
    // duplicate, so it is dropped.
    if (m_Queues.merging)
    {
        for (const TriggerPairRecord& r : m_Queues.triggers)
            if (r.trigger == record.trigger && r.other == record.other && r.status == record.status)
                return;
    }
    m_Queues.triggers.push_back(record);
}

void ContactMessage::OnContactNotify(const PhysicsKit::ContactPairReport& pair)
{
    const InstanceID rigidbody0 = BodyOf(pair.actor0), rigidbody1 = BodyOf(pair.actor1);
    const InstanceID collider0 = FirstColliderOf(pair.actor0), collider1 = FirstColliderOf(pair.actor1);

    ContactPairRecord* record = nullptr;
    // A match needs all four IDs equal in the same order; the earlier record keeps its place, its
    // events are OR'd with the new ones and its forces, velocity and points take the latest
    // report.
    if (m_Queues.merging)
    {
        for (ContactPairRecord& r : m_Queues.contacts)
        {
            if (r.rigidbody0 == rigidbody0 && r.rigidbody1 == rigidbody1 && r.collider0 == collider0 && r.collider1 == collider1)
            {
                record = &r;
                record->points.clear();
                break;
            }
        }
    }
    if (!record)
    {
        record = &m_Queues.contacts.Append();
        record->rigidbody0 = rigidbody0;
        record->rigidbody1 = rigidbody1;
        record->collider0 = collider0;
        record->collider1 = collider1;
    }
    record->events |= pair.events;
    record->normalForce = FromKit(pair.normalForce);
    record->frictionForce = FromKit(pair.frictionForce);
    record->relativeVelocity = FromKit(pair.relativeVelocity);
    record->points.reserve((size_t)pair.pointCount);
    for (int i = 0; i < pair.pointCount; ++i)
    {
        const PhysicsKit::ContactPointReport& p = pair.points[i];
        record->points.push_back({ColliderOf(p.shape0), ColliderOf(p.shape1), FromKit(p.point), FromKit(p.normal)});
    }
}

bool BrokenJointMessage::OnJointBreak(float breakImpulse, PhysicsKit::Joint& joint)
{
    // A joint with no component in its user data is neither forgotten nor queued.
    Quarn::Joint* component = static_cast<Quarn::Joint*>(joint.GetUserData());
    if (component)
    {
        // The component drops its kit joint here, before delivery, so nothing reaches the broken
        // joint through it afterwards.
        component->ForgetKitJoint();
        m_Queues.brokenJoints.push_back({breakImpulse, component->GetInstanceID()});
    }
    return true;
}

void BrokenJointMessage::OnJointReleased(PhysicsKit::Joint& joint)
{
    if (Quarn::Joint* component = static_cast<Quarn::Joint*>(joint.GetUserData()))
        component->ForgetKitJoint();
}

void DeliverPhysicsEvents(PhysicsEventQueues& queues)
{
    // Returning early skips raising and lowering the destroy block when nothing is queued.
    if (queues.triggers.empty() && queues.contacts.empty() && queues.brokenJoints.empty())
        return;
    DestroyImmediateBlock block;

    // Handlers may run further steps' worth of code but never a step: the queues stay as they
    // are while they are walked, by index since nothing appends meanwhile.
    for (size_t i = 0; i < queues.triggers.size(); ++i)
    {
        const TriggerPairRecord record = queues.triggers[i];
        // Status 1 is enter, 2 exit, any other value stay.
        const MessageIdentifier& message = record.status == 1 ? kOnTriggerEnter : record.status == 2 ? kOnTriggerExit : kOnTriggerStay;
        Collider* trigger = Resolve<Collider>(record.trigger);
        Collider* other = Resolve<Collider>(record.other);
        if (!trigger || !other)
            continue;
        if (GameObject* go = trigger->GetGameObjectPtr())
            go->SendMessage(message, MessagePayload::FromObject(ClassID(Collider), other));
        // The first handler may have destroyed either side.
        trigger = Resolve<Collider>(record.trigger);
        other = Resolve<Collider>(record.other);
        if (!trigger || !other)
            continue;
        // The other side hears through its attached body's object if it has one, else its own; the
        // payload names the trigger.
        Rigidbody* body = other->GetAttachedRigidbody();
        GameObject* go = body ? body->GetGameObjectPtr() : other->GetGameObjectPtr();
        if (go)
            go->SendMessage(message, MessagePayload::FromObject(ClassID(Collider), trigger));
    }
    queues.triggers.clear();

    // One cache per side, so alternating side 0 and side 1 lookups do not evict each other.
    SideObjectCache sides[2];
    for (size_t i = 0; i < queues.contacts.size(); ++i)
    {
        ContactPairRecord& record = queues.contacts[i];
        // A record with several bits set sends enter, exit and stay in that order, each to both
        // sides.
        static const struct { UInt32 bit; const MessageIdentifier* message; } kEvents[] = {
            {2u, &kOnCollisionEnter}, {4u, &kOnCollisionExit}, {8u, &kOnCollisionStay}};
        for (const auto& e : kEvents)
        {
            if ((record.events & e.bit) == 0)
                continue;
            // `swapped` tells whoever reads the shared record which side it is addressed to: false
            // for side 0, true for side 1.
            record.swapped = false;
            if (GameObject* go = sides[0].Get(record.rigidbody0, record.collider0))
                go->SendMessage(*e.message, MessagePayload::FromPointer(kPayloadCollision, &record));
            record.swapped = true;
            if (GameObject* go = sides[1].Get(record.rigidbody1, record.collider1))
                go->SendMessage(*e.message, MessagePayload::FromPointer(kPayloadCollision, &record));
        }
    }
    queues.contacts.clear();

    for (size_t i = 0; i < queues.brokenJoints.size(); ++i)
    {
        const BrokenJointRecord record = queues.brokenJoints[i];
        Quarn::Component* joint = Resolve<Quarn::Component>(record.joint);
        if (joint && joint->IsActive())
            joint->SendMessageToGameObject(kOnJointBreak, MessagePayload::FromFloat(record.breakImpulse));
        // Looked up again because the handler may have destroyed it; the block is lifted just for
        // this destruction, which it would otherwise refuse, and raised again for the remaining
        // records.
        joint = Resolve<Quarn::Component>(record.joint);
        if (joint && joint->GetGameObjectPtr())
        {
            SetDestroyImmediateBlocked(false);
            DestroyObjectImmediately(joint);
            SetDestroyImmediateBlocked(true);
        }
    }
    queues.brokenJoints.clear();
}
