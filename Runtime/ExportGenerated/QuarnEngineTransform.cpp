#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Vectors, quaternions and matrices travel by pointer and share the managed layout. Natives raise
// by unwinding straight into managed code: every check comes before any local that owns memory.
namespace
{
Transform& Self(MonoObject* self) { return ScriptingSelf<Transform>(self); }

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
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value) { *value = Self(self).GetLossyScale(); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetLocalToWorldMatrix(); }
void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value) { *value = Self(self).GetWorldToLocalMatrix(); }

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
    const Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation;
    if (!Quaternionf::LookRotation(forward, *worldUp, &rotation))
    {
        const float length = Magnitude(forward);
        if (!(length > Vector3f::epsilon))
            return;
        rotation = Quaternionf::FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    }
    transform.SetRotation(rotation);
}

MonoObject* Transform_Get_Custom_PropParent(MonoObject* self) { return GetOrCreateManagedWrapper(Self(self).GetParent()); }

void Transform_Set_Custom_PropParent(MonoObject* self, MonoObject* value)
{
    Transform& transform = Self(self);
    Transform* father = ObjectFromScriptingWrapper<Transform>(value);
    if (transform.IsPersistent())
    {
        ErrorStringObject("Setting the parent of a transform which resides in a prefab is disabled to prevent data corruption.",
                          transform.GetInstanceID());
        return;
    }
    transform.SetParent(father, kWorldPositionStays);
}

MonoObject* Transform_Get_Custom_PropRoot(MonoObject* self) { return GetOrCreateManagedWrapper(&Self(self).GetRoot()); }

int Transform_GetChildCount(MonoObject* self) { return Self(self).GetChildrenCount(); }

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseQuarnException("Transform child out of bounds");
    return GetOrCreateManagedWrapper(&transform.GetChild(index));
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = Self(self);
    return GetOrCreateManagedWrapper(transform.Find(MonoStringToStd(name).c_str()));
}

mono_bool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    Transform* other = ObjectFromScriptingWrapper<Transform>(parent);
    if (other == nullptr)
        RaiseNullExceptionObject();
    return transform.IsChildOf(*other);
}

// Each child keeps its world pose; a child that cannot be detached ends the walk.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    while (transform.GetChildrenCount() > 0)
        if (!transform.GetChild(0).SetParent(nullptr, kWorldPositionStays))
            break;
}
} // namespace

// The small accessors scripts call every frame register raw: the runtime's thread-state transition
// around a call costs several times their own work. They may raise and create wrappers: the call
// wrapper still unwinds a raise, and the transition only matters to cooperative thread suspension,
// which the non-moving collector of this runtime does not use. Calls that run scripts stay normal.
void ExportTransformBindings(InternalCallList& list)
{
    list.AddRaw("Transform", "INTERNAL_get_position", reinterpret_cast<const void*>(&Transform_INTERNAL_get_position));
    list.AddRaw("Transform", "INTERNAL_set_position", reinterpret_cast<const void*>(&Transform_INTERNAL_set_position));
    list.AddRaw("Transform", "INTERNAL_get_localPosition", reinterpret_cast<const void*>(&Transform_INTERNAL_get_localPosition));
    list.AddRaw("Transform", "INTERNAL_set_localPosition", reinterpret_cast<const void*>(&Transform_INTERNAL_set_localPosition));
    list.AddRaw("Transform", "INTERNAL_get_rotation", reinterpret_cast<const void*>(&Transform_INTERNAL_get_rotation));
    list.AddRaw("Transform", "INTERNAL_set_rotation", reinterpret_cast<const void*>(&Transform_INTERNAL_set_rotation));
    list.AddRaw("Transform", "INTERNAL_get_localRotation", reinterpret_cast<const void*>(&Transform_INTERNAL_get_localRotation));
    list.AddRaw("Transform", "INTERNAL_set_localRotation", reinterpret_cast<const void*>(&Transform_INTERNAL_set_localRotation));
    list.AddRaw("Transform", "INTERNAL_get_localEulerAngles", reinterpret_cast<const void*>(&Transform_INTERNAL_get_localEulerAngles));
    list.AddRaw("Transform", "INTERNAL_set_localEulerAngles", reinterpret_cast<const void*>(&Transform_INTERNAL_set_localEulerAngles));
    list.AddRaw("Transform", "INTERNAL_get_localScale", reinterpret_cast<const void*>(&Transform_INTERNAL_get_localScale));
    list.AddRaw("Transform", "INTERNAL_set_localScale", reinterpret_cast<const void*>(&Transform_INTERNAL_set_localScale));
    list.AddRaw("Transform", "INTERNAL_get_lossyScale", reinterpret_cast<const void*>(&Transform_INTERNAL_get_lossyScale));
    list.AddRaw("Transform", "INTERNAL_get_localToWorldMatrix", reinterpret_cast<const void*>(&Transform_INTERNAL_get_localToWorldMatrix));
    list.AddRaw("Transform", "INTERNAL_get_worldToLocalMatrix", reinterpret_cast<const void*>(&Transform_INTERNAL_get_worldToLocalMatrix));
    list.AddRaw("Transform", "INTERNAL_CALL_TransformPoint", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_TransformPoint));
    list.AddRaw("Transform", "INTERNAL_CALL_InverseTransformPoint", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_InverseTransformPoint));
    list.AddRaw("Transform", "INTERNAL_CALL_TransformDirection", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_TransformDirection));
    list.AddRaw("Transform", "INTERNAL_CALL_InverseTransformDirection",
             reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_InverseTransformDirection));
    list.AddRaw("Transform", "INTERNAL_CALL_RotateAround", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_RotateAround));
    list.AddRaw("Transform", "INTERNAL_CALL_RotateAroundLocal", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_RotateAroundLocal));
    list.AddRaw("Transform", "INTERNAL_CALL_LookAt", reinterpret_cast<const void*>(&Transform_INTERNAL_CALL_LookAt));
    list.AddRaw("Transform", "get_parent", reinterpret_cast<const void*>(&Transform_Get_Custom_PropParent));
    list.AddRaw("Transform", "set_parent", reinterpret_cast<const void*>(&Transform_Set_Custom_PropParent));
    list.AddRaw("Transform", "get_root", reinterpret_cast<const void*>(&Transform_Get_Custom_PropRoot));
    list.AddRaw("Transform", "get_childCount", reinterpret_cast<const void*>(&Transform_GetChildCount));
    list.AddRaw("Transform", "GetChildCount", reinterpret_cast<const void*>(&Transform_GetChildCount));
    list.AddRaw("Transform", "GetChild", reinterpret_cast<const void*>(&Transform_GetChild));
    list.AddRaw("Transform", "Find", reinterpret_cast<const void*>(&Transform_Find));
    list.AddRaw("Transform", "IsChildOf", reinterpret_cast<const void*>(&Transform_IsChildOf));
    list.AddRaw("Transform", "DetachChildren", reinterpret_cast<const void*>(&Transform_DetachChildren));
}
