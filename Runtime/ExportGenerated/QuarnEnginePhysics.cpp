/*
 * Connects the managed physics classes to their native counterparts. These are Rigidbody,
 * CharacterController, the colliders and ConfigurableJoint, plus the raycast and sphere-overlap
 * queries. Most natives resolve the wrapper and forward one value; the queries validate their
 * input first and copy or gather their results into managed form. ExportPhysicsBindings registers
 * every native. RegisterPhysicsScriptHooks installs CollisionToManaged, which turns a native
 * contact pair into the Collision object passed to collision messages. The only state kept across
 * calls is the per-thread overlap buffer and the cached Collision field handles.
 */
#include <cmath>
#include <cstddef>

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Mono/ManagedHeapStats.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMessages.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoStructLayout.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// The natives of the managed physics classes and the collision argument of collision messages.
// Value types travel by pointer in the managed layout; natives raise by unwinding into managed
// code, so every check comes before any local that owns memory.
namespace
{
// The managed hit record: the native one with the collider's wrapper in the last slot.
struct ManagedRaycastHit
{
    Vector3f point;
    Vector3f normal;
    UInt32 faceID;
    float distance;
    float u, v;
    MonoObject* collider;
};
// If the native record changes size or moves its collider slot, the build fails here instead of
// the two layouts drifting apart unnoticed.
static_assert(sizeof(ManagedRaycastHit) == sizeof(RaycastHit), "the managed hit record mirrors the native one");
static_assert(offsetof(ManagedRaycastHit, collider) == offsetof(RaycastHit, collider), "the collider slot is shared");

// The element layout of the managed contact array: two vectors, then two object references.
// CollisionToManaged writes these elements with a write barrier because of the reference slots.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};

// Directions this short cannot be normalised to anything meaningful. Written as "not above" so
// that a NaN length is refused too.
const float kMinimumRayDirectionLength = 0.00001f;

// Getters write through the out pointer and setters read the caller's copy, since Vector3 and
// Quaternion arrive by address.
void Rigidbody_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = ScriptingSelf<Rigidbody>(self).GetVelocity(); }
void Rigidbody_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { ScriptingSelf<Rigidbody>(self).SetVelocity(*value); }
void Rigidbody_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = ScriptingSelf<Rigidbody>(self).GetAngularVelocity();
}
void Rigidbody_INTERNAL_set_angularVelocity(MonoObject* self, const Vector3f* value)
{
    ScriptingSelf<Rigidbody>(self).SetAngularVelocity(*value);
}
void Rigidbody_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = ScriptingSelf<Rigidbody>(self).GetPosition(); }
void Rigidbody_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { ScriptingSelf<Rigidbody>(self).SetPosition(*value); }
void Rigidbody_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = ScriptingSelf<Rigidbody>(self).GetRotation(); }
mono_bool Rigidbody_get_isKinematic(MonoObject* self) { return ScriptingSelf<Rigidbody>(self).GetIsKinematic(); }
// Any nonzero mono_bool counts as true.
void Rigidbody_set_isKinematic(MonoObject* self, mono_bool value) { ScriptingSelf<Rigidbody>(self).SetIsKinematic(value != 0); }
int CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion)
{
    return ScriptingSelf<CharacterController>(self).Move(*motion);
}
mono_bool CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return ScriptingSelf<CharacterController>(self).SimpleMove(*speed);
}
mono_bool CharacterController_get_isGrounded(MonoObject* self) { return ScriptingSelf<CharacterController>(self).IsGrounded(); }
int CharacterController_get_collisionFlags(MonoObject* self) { return ScriptingSelf<CharacterController>(self).GetCollisionFlags(); }
mono_bool CharacterController_get_detectCollisions(MonoObject* self)
{
    return ScriptingSelf<CharacterController>(self).GetDetectCollisions();
}
void CharacterController_set_detectCollisions(MonoObject* self, mono_bool value)
{
    ScriptingSelf<CharacterController>(self).SetDetectCollisions(value != 0);
}
// The force mode is passed on as a plain int and is not checked here.
void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int mode)
{
    ScriptingSelf<Rigidbody>(self).AddForce(*force, mode);
}
void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    ScriptingSelf<Rigidbody>(self).AddTorque(*torque, mode);
}

void Collider_set_isTrigger(MonoObject* self, mono_bool value) { ScriptingSelf<Collider>(self).SetIsTrigger(value != 0); }
mono_bool Collider_get_isTrigger(MonoObject* self) { return ScriptingSelf<Collider>(self).GetIsTrigger(); }
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingSelf<Collider>(self).GetAttachedRigidbody());
}

void BoxCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = ScriptingSelf<BoxCollider>(self).GetCenter(); }
void BoxCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { ScriptingSelf<BoxCollider>(self).SetCenter(*value); }
void BoxCollider_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = ScriptingSelf<BoxCollider>(self).GetSize(); }
void BoxCollider_INTERNAL_set_size(MonoObject* self, const Vector3f* value) { ScriptingSelf<BoxCollider>(self).SetSize(*value); }

mono_bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* managedHit,
                                                 float distance, int layerMask)
{
    // Cleared before any check, so every false return leaves the caller's hit without a collider
    // reference. The other fields keep whatever the caller had.
    managedHit->collider = nullptr;
    const float length = Magnitude(*direction);
    // The ray is refused if the direction is too short, NaN or infinite, if the origin is not
    // finite, or if the distance is NaN. An infinite distance passes.
    if (!(length > kMinimumRayDirectionLength) || !std::isfinite(length) || !IsFiniteVector(*origin) || std::isnan(distance))
        return false;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    RaycastHit hit;
    // The direction is normalised before the query. For example, (3,0,4) has length 5 and goes out
    // as (0.6,0,0.8). With no physics manager, the result is a miss.
    if (!manager || !manager->Raycast(*origin, *direction / length, distance, hit, (UInt32)layerMask))
        return false;
    managedHit->point = hit.point;
    managedHit->normal = hit.normal;
    managedHit->faceID = hit.faceID;
    managedHit->distance = hit.distance;
    managedHit->u = hit.u;
    managedHit->v = hit.v;
    // The wrapper is created last, only for a hit.
    managedHit->collider = GetOrCreateManagedWrapper(hit.collider);
    return true;
}

MonoArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* center, float radius, int layerMask)
{
    // One buffer per thread, reused and cleared on each call, so queries do not allocate a vector
    // each time. A missing manager, or a non-finite centre or radius, gives an empty array. A
    // negative radius is passed on unchecked.
    thread_local std::vector<Object*> colliders;
    colliders.clear();
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    if (manager && IsFiniteVector(*center) && std::isfinite(radius))
        for (Collider* c : manager->OverlapSphere(*center, radius, (UInt32)layerMask))
            colliders.push_back(c);
    return CreateScriptArrayOfObjects(colliders, ClassID(Collider));
}

// The mesh is taken by the instance ID of its wrapper, unchecked: a wrong class simply resolves
// to no mesh when the shape is built.
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    ScriptingSelf<MeshCollider>(self).SetSharedMesh(PPtr<Mesh>::FromInstanceID(InstanceIDFromScriptingWrapper(mesh)));
}

// The whole limit struct is copied in one assignment.
void ConfigurableJoint_INTERNAL_get_linearLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = ScriptingSelf<Quarn::ConfigurableJoint>(self).GetLinearLimit();
}
void ConfigurableJoint_INTERNAL_set_linearLimit(MonoObject* self, const SoftJointLimit* value)
{
    ScriptingSelf<Quarn::ConfigurableJoint>(self).SetLinearLimit(*value);
}
// The motion value is passed on as a plain int, unchecked.
void ConfigurableJoint_set_xMotion(MonoObject* self, int motion) { ScriptingSelf<Quarn::ConfigurableJoint>(self).SetXMotion(motion); }

// A null class yields a null field instead of a lookup call with no class.
MonoClassField* FieldOf(MonoClass* klass, const char* name)
{
    return klass ? mono_class_get_field_from_name(klass, name) : nullptr;
}

// The script-side view of a contact for the side receiving it: the other side's body and
// collider, and velocities and normals relative to the receiver.
MonoObject* CollisionToManaged(void* collisionData, MonoBehaviour*)
{
    // collisionData must point at a ContactPairRecord; the MonoBehaviour argument is unused.
    const ContactPairRecord& record = *static_cast<const ContactPairRecord*>(collisionData);
    MonoManager* manager = GetMonoManagerIfExists();
    if (!manager)
        return nullptr;
    const ScriptClassCache& classes = manager->GetCommonClasses();
    // With no manager, or with the Collision or ContactPoint class not loaded, no argument is
    // built and null is returned.
    if (!classes.collision || !classes.contactPoint)
        return nullptr;
    // Field handles are looked up once per class pointer and redone only when the common Collision
    // class differs from the cached one.
    static MonoClass* cachedClass = nullptr;
    static MonoClassField *relativeVelocityField, *rigidbodyField, *colliderField, *contactsField;
    if (cachedClass != classes.collision)
    {
        cachedClass = classes.collision;
        relativeVelocityField = FieldOf(cachedClass, "m_RelativeVelocity");
        rigidbodyField = FieldOf(cachedClass, "m_Rigidbody");
        colliderField = FieldOf(cachedClass, "m_Collider");
        contactsField = FieldOf(cachedClass, "m_Contacts");
    }
    // A field missing from the class stays cached as null, so every later call returns null until
    // the class pointer changes.
    if (!relativeVelocityField || !rigidbodyField || !colliderField || !contactsField)
        return nullptr;

    MonoDomain* domain = mono_domain_get();
    MonoObject* collision = mono_object_new(domain, classes.collision);
    // Not swapped means the receiver is side 0, so the "other" body and collider come from side 1.
    // Swapped reverses the sides.
    const bool swapped = record.swapped;
    // The velocity is negated unless swapped. A record velocity of (1,0,0) reaches a non-swapped
    // receiver as (-1,0,0).
    Vector3f relativeVelocity = swapped ? record.relativeVelocity : -record.relativeVelocity;
    // The value-type field is set from the address of a local copy; the object fields below are
    // set from the reference itself.
    mono_field_set_value(collision, relativeVelocityField, &relativeVelocity);
    MonoObject* body = GetOrCreateManagedWrapper(ResolveRigidbody(swapped ? record.rigidbody0 : record.rigidbody1));
    mono_field_set_value(collision, rigidbodyField, body);
    MonoObject* collider = GetOrCreateManagedWrapper(ResolveCollider(swapped ? record.collider0 : record.collider1));
    mono_field_set_value(collision, colliderField, collider);

    // The array is sized to the point count, so a pair with no points gives an empty array.
    MonoArray* contacts = mono_array_new(domain, classes.contactPoint, (uintptr_t)record.points.size());
    for (size_t i = 0; i < record.points.size(); ++i)
    {
        const ContactPointRecord& p = record.points[i];
        ManagedContactPoint point;
        point.point = p.point;
        // The normal is flipped for a swapped receiver so that it always relates to the receiving
        // side. The point itself is unchanged.
        point.normal = swapped ? -p.normal : p.normal;
        point.thisCollider = GetOrCreateManagedWrapper(ResolveCollider(swapped ? p.collider1 : p.collider0));
        point.otherCollider = GetOrCreateManagedWrapper(ResolveCollider(swapped ? p.collider0 : p.collider1));
        // A write-barrier copy is used because each element holds two object references. The
        // stride is sizeof(ManagedContactPoint), which must match the managed ContactPoint.
        mono_gc_wbarrier_value_copy(mono_array_addr_with_size(contacts, sizeof(ManagedContactPoint), i), &point, 1, classes.contactPoint);
    }
    mono_field_set_value(collision, contactsField, contacts);
    // Only the Collision object and the contacts array are counted; the wrappers it references are
    // not.
    CountContactRecordBytes(mono_object_get_size(collision) + mono_object_get_size(reinterpret_cast<MonoObject*>(contacts)));
    return collision;
}
} // namespace

void ExportPhysicsBindings(InternalCallList& list)
{
    // Every physics native goes through Add; none uses AddRaw.
    auto add = [&list](const char* klass, const char* method, auto function) {
        list.Add(klass, method, function);
    };
    add("Rigidbody", "INTERNAL_get_velocity", &Rigidbody_INTERNAL_get_velocity);
    add("Rigidbody", "INTERNAL_set_velocity", &Rigidbody_INTERNAL_set_velocity);
    add("Rigidbody", "INTERNAL_get_angularVelocity", &Rigidbody_INTERNAL_get_angularVelocity);
    add("Rigidbody", "INTERNAL_set_angularVelocity", &Rigidbody_INTERNAL_set_angularVelocity);
    add("Rigidbody", "INTERNAL_get_position", &Rigidbody_INTERNAL_get_position);
    add("Rigidbody", "INTERNAL_set_position", &Rigidbody_INTERNAL_set_position);
    add("Rigidbody", "INTERNAL_get_rotation", &Rigidbody_INTERNAL_get_rotation);
    add("Rigidbody", "get_isKinematic", &Rigidbody_get_isKinematic);
    add("Rigidbody", "set_isKinematic", &Rigidbody_set_isKinematic);
    add("Rigidbody", "INTERNAL_CALL_AddForce", &Rigidbody_INTERNAL_CALL_AddForce);
    add("Rigidbody", "INTERNAL_CALL_AddTorque", &Rigidbody_INTERNAL_CALL_AddTorque);
    add("CharacterController", "INTERNAL_CALL_Move", &CharacterController_INTERNAL_CALL_Move);
    add("CharacterController", "INTERNAL_CALL_SimpleMove", &CharacterController_INTERNAL_CALL_SimpleMove);
    add("CharacterController", "get_isGrounded", &CharacterController_get_isGrounded);
    add("CharacterController", "get_collisionFlags", &CharacterController_get_collisionFlags);
    add("CharacterController", "get_detectCollisions", &CharacterController_get_detectCollisions);
    add("CharacterController", "set_detectCollisions", &CharacterController_set_detectCollisions);
    add("Collider", "set_isTrigger", &Collider_set_isTrigger);
    add("Collider", "get_isTrigger", &Collider_get_isTrigger);
    add("Collider", "get_attachedRigidbody", &Collider_get_attachedRigidbody);
    add("BoxCollider", "INTERNAL_get_center", &BoxCollider_INTERNAL_get_center);
    add("BoxCollider", "INTERNAL_set_center", &BoxCollider_INTERNAL_set_center);
    add("BoxCollider", "INTERNAL_get_size", &BoxCollider_INTERNAL_get_size);
    add("BoxCollider", "INTERNAL_set_size", &BoxCollider_INTERNAL_set_size);
    add("MeshCollider", "set_sharedMesh", &MeshCollider_set_sharedMesh);
    add("ConfigurableJoint", "INTERNAL_get_linearLimit", &ConfigurableJoint_INTERNAL_get_linearLimit);
    add("ConfigurableJoint", "INTERNAL_set_linearLimit", &ConfigurableJoint_INTERNAL_set_linearLimit);
    add("ConfigurableJoint", "set_xMotion", &ConfigurableJoint_set_xMotion);
    add("Physics", "INTERNAL_CALL_Internal_Raycast", &Physics_INTERNAL_CALL_Internal_Raycast);
    add("Physics", "INTERNAL_CALL_OverlapSphere", &Physics_INTERNAL_CALL_OverlapSphere);
}

void RegisterPhysicsScriptHooks()
{
    // Until this runs, CollisionToManaged is not installed as the collision-argument builder.
    SetCollisionArgumentBuilder(&CollisionToManaged);
}
