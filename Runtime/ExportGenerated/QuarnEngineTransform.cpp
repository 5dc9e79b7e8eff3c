/*
 * Binds managed Transform members to the native Transform behind each wrapper. Self resolves the
 * wrapper on each call. Vector, quaternion and matrix properties go out through caller-supplied
 * pointers, while the point and direction conversions return by value. The Linked readers take the
 * native pointer directly and are registered with AddRaw; the other bindings are registered with
 * Add. Hierarchy members wrap native results with GetOrCreateManagedWrapper, and
 * ExportTransformBindings maps each binding to its managed name.
 */
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Vectors, quaternions and matrices travel by pointer and share the managed layout. Natives raise
// by unwinding straight into managed code: every check comes before any local that owns memory.
namespace
{
// Shared lookup from a managed wrapper to its native Transform, used by each binding that takes a
// MonoObject.
Transform& Self(MonoObject* self) { return ScriptingSelf<Transform>(self); }

// Each getter overwrites the whole managed struct through the pointer; each setter hands a copy of
// the managed value to the native setter.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = Self(self).GetPosition(); }
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { Self(self).SetPosition(*value); }
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value) { *value = Self(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value) { Self(self).SetLocalPosition(*value); }
void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = Self(self).GetRotation(); }
void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value) { Self(self).SetRotation(*value); }
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value) { *value = Self(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value) { *value = Self(self).GetLocalEulerAngles(); }
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value) { Self(self).SetLocalEulerAngles(*value); }
void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value) { *value = Self(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value) { Self(self).SetLocalScale(*value); }
// Lossy scale and the two matrices below have getters only.
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value) { *value = Self(self).GetLossyScale(); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetLocalToWorldMatrix(); }
void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetWorldToLocalMatrix(); }

// Raw readers of a linked transform: the managed side passes the native pointer only while the
// wrapper is linked to a live transform, so nothing here can fail.
void Transform_INTERNAL_get_position_Linked(const Transform* self, Vector3f* value) { *value = self->GetPosition(); }
// Like the position reader above, these skip the wrapper lookup and read the native object
// directly.
void Transform_INTERNAL_get_localPosition_Linked(const Transform* self, Vector3f* value) { *value = self->GetLocalPosition(); }
void Transform_INTERNAL_get_rotation_Linked(const Transform* self, Quaternionf* value) { *value = self->GetRotation(); }
void Transform_INTERNAL_get_localRotation_Linked(const Transform* self, Quaternionf* value) { *value = self->GetLocalRotation(); }
void Transform_INTERNAL_get_localScale_Linked(const Transform* self, Vector3f* value) { *value = self->GetLocalScale(); }

// The conversions return their result by value rather than through an out pointer, unlike the
// property getters.
Vector3f Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* point) { return Self(self).TransformPoint(*point); }
Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self).InverseTransformPoint(*point);
}
Vector3f Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* direction)
{
    return Self(self).TransformDirection(*direction);
}
Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* direction)
{
    return Self(self).InverseTransformDirection(*direction);
}

void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float angle) { Self(self).RotateAround(*axis, angle); }
void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    Self(self).RotateAroundLocal(*axis, angle);
}

// When no look rotation exists (the direction runs along up), the rotation that turns +z onto the
// direction is used; a direction too short to have one leaves the transform as it is.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = Self(self);
    // The direction is measured from the transform's world position, so a target equal to that
    // position gives a zero vector.
    const Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation;
    if (!Quaternionf::LookRotation(forward, *worldUp, &rotation))
    {
        const float length = Magnitude(forward);
        // The negated comparison makes a NaN length return too. For example, forward (0,0,0) gives
        // length 0 and leaves the rotation unchanged.
        if (!(length > Vector3f::epsilon))
            return;
        // Dividing by the length normalizes the direction: forward (0,5,0) becomes (0,1,0), and
        // the result turns +z onto +y.
        rotation = Quaternionf::FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    }
    // Both paths set the world rotation only; the position is not touched.
    transform.SetRotation(rotation);
}

MonoObject* Transform_Get_Custom_PropParent(MonoObject* self) { return GetOrCreateManagedWrapper(Self(self).GetParent()); }

void Transform_Set_Custom_PropParent(MonoObject* self, MonoObject* value)
{
    Transform& transform = Self(self);
    // A null value yields a null father, which SetParent receives as it is.
    Transform* father = ObjectFromScriptingWrapper<Transform>(value);
    // A transform that IsPersistent reports logs an error tied to its instance ID and keeps its
    // parent; the lookup above has no effect then.
    if (transform.IsPersistent())
    {
        ErrorStringObject("Setting the parent of a transform which resides in a prefab is disabled to prevent data corruption.",
                          transform.GetInstanceID());
        return;
    }
    transform.SetParent(father, kWorldPositionStays);
}

// GetRoot returns a reference, so the wrapper call always receives a non-null pointer.
MonoObject* Transform_Get_Custom_PropRoot(MonoObject* self) { return GetOrCreateManagedWrapper(&Self(self).GetRoot()); }

int Transform_GetChildCount(MonoObject* self) { return Self(self).GetChildrenCount(); }

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    // Valid indexes run from 0 to count minus one. With 3 children, index 3 or -1 raises before
    // GetChild is called.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseQuarnException("Transform child out of bounds");
    return GetOrCreateManagedWrapper(&transform.GetChild(index));
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = Self(self);
    // The converted std::string lives until Find returns, so its c_str pointer stays valid for the
    // whole call.
    return GetOrCreateManagedWrapper(transform.Find(MonoStringToStd(name).c_str()));
}

mono_bool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    Transform* other = ObjectFromScriptingWrapper<Transform>(parent);
    // A null result raises instead of returning false.
    if (other == nullptr)
        RaiseNullExceptionObject();
    return transform.IsChildOf(*other);
}

// Each child keeps its world pose; a child that cannot be detached ends the walk.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    // Index 0 is taken each time because a detached child leaves the list. The break prevents an
    // endless loop when SetParent fails and the count never drops.
    while (transform.GetChildrenCount() > 0)
        if (!transform.GetChild(0).SetParent(nullptr, kWorldPositionStays))
            break;
}
} // namespace

void ExportTransformBindings(InternalCallList& list)
{
    list.Add("Transform", "INTERNAL_get_position", &Transform_INTERNAL_get_position);
    // The Linked readers are registered with AddRaw, unlike the wrapper-taking bindings, which use
    // Add.
    list.AddRaw("Transform", "INTERNAL_get_position_Linked", &Transform_INTERNAL_get_position_Linked);
    list.AddRaw("Transform", "INTERNAL_get_localPosition_Linked", &Transform_INTERNAL_get_localPosition_Linked);
    list.AddRaw("Transform", "INTERNAL_get_rotation_Linked", &Transform_INTERNAL_get_rotation_Linked);
    list.AddRaw("Transform", "INTERNAL_get_localRotation_Linked", &Transform_INTERNAL_get_localRotation_Linked);
    list.AddRaw("Transform", "INTERNAL_get_localScale_Linked", &Transform_INTERNAL_get_localScale_Linked);
    list.Add("Transform", "INTERNAL_set_position", &Transform_INTERNAL_set_position);
    list.Add("Transform", "INTERNAL_get_localPosition", &Transform_INTERNAL_get_localPosition);
    list.Add("Transform", "INTERNAL_set_localPosition", &Transform_INTERNAL_set_localPosition);
    list.Add("Transform", "INTERNAL_get_rotation", &Transform_INTERNAL_get_rotation);
    list.Add("Transform", "INTERNAL_set_rotation", &Transform_INTERNAL_set_rotation);
    list.Add("Transform", "INTERNAL_get_localRotation", &Transform_INTERNAL_get_localRotation);
    list.Add("Transform", "INTERNAL_set_localRotation", &Transform_INTERNAL_set_localRotation);
    list.Add("Transform", "INTERNAL_get_localEulerAngles", &Transform_INTERNAL_get_localEulerAngles);
    list.Add("Transform", "INTERNAL_set_localEulerAngles", &Transform_INTERNAL_set_localEulerAngles);
    list.Add("Transform", "INTERNAL_get_localScale", &Transform_INTERNAL_get_localScale);
    list.Add("Transform", "INTERNAL_set_localScale", &Transform_INTERNAL_set_localScale);
    list.Add("Transform", "INTERNAL_get_lossyScale", &Transform_INTERNAL_get_lossyScale);
    list.Add("Transform", "INTERNAL_get_localToWorldMatrix", &Transform_INTERNAL_get_localToWorldMatrix);
    list.Add("Transform", "INTERNAL_get_worldToLocalMatrix", &Transform_INTERNAL_get_worldToLocalMatrix);
    list.Add("Transform", "INTERNAL_CALL_TransformPoint", &Transform_INTERNAL_CALL_TransformPoint);
    list.Add("Transform", "INTERNAL_CALL_InverseTransformPoint", &Transform_INTERNAL_CALL_InverseTransformPoint);
    list.Add("Transform", "INTERNAL_CALL_TransformDirection", &Transform_INTERNAL_CALL_TransformDirection);
    list.Add("Transform", "INTERNAL_CALL_InverseTransformDirection",
             &Transform_INTERNAL_CALL_InverseTransformDirection);
    list.Add("Transform", "INTERNAL_CALL_RotateAround", &Transform_INTERNAL_CALL_RotateAround);
    list.Add("Transform", "INTERNAL_CALL_RotateAroundLocal", &Transform_INTERNAL_CALL_RotateAroundLocal);
    list.Add("Transform", "INTERNAL_CALL_LookAt", &Transform_INTERNAL_CALL_LookAt);
    list.Add("Transform", "get_parent", &Transform_Get_Custom_PropParent);
    list.Add("Transform", "set_parent", &Transform_Set_Custom_PropParent);
    list.Add("Transform", "get_root", &Transform_Get_Custom_PropRoot);
    // Two managed names share one native function.
    list.Add("Transform", "get_childCount", &Transform_GetChildCount);
    list.Add("Transform", "GetChildCount", &Transform_GetChildCount);
    list.Add("Transform", "GetChild", &Transform_GetChild);
    list.Add("Transform", "Find", &Transform_Find);
    list.Add("Transform", "IsChildOf", &Transform_IsChildOf);
    list.Add("Transform", "DetachChildren", &Transform_DetachChildren);
}
