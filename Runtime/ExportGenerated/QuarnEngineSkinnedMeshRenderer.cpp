/*
 * Binds managed SkinnedMeshRenderer properties to the native renderer behind each wrapper.
 * ExportSkinnedMeshRendererBindings registers each binding by managed class and member name. Each
 * binding resolves the wrapper with SkinnedRendererSelf and forwards to one renderer call. Object
 * references cross the boundary as instance IDs: setters turn wrappers into PPtr handles, and
 * getters dereference handles and hand back wrappers.
 */
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
SkinnedMeshRenderer& SkinnedRendererSelf(MonoObject* self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self);
}

MonoObject* SkinnedMeshRenderer_Get_SharedMesh(MonoObject* self)
{
    return GetOrCreateManagedWrapper(SkinnedRendererSelf(self).GetSharedMesh().Dereference());
}

void SkinnedMeshRenderer_Set_SharedMesh(MonoObject* self, MonoObject* value)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererSelf(self);
    // A null wrapper becomes instance ID 0, so the mesh handle is cleared rather than rejected.
    renderer.SetSharedMesh(PPtr<Mesh>::FromInstanceID(value ? InstanceIDFromScriptingWrapper(value) : 0));
}

MonoArray* SkinnedMeshRenderer_Get_Bones(MonoObject* self)
{
    // Each handle is first dereferenced into a plain pointer list, so the managed array can be
    // built in one call typed as Transform.
    std::vector<Object*> bones;
    for (const PPtr<Transform>& bone : SkinnedRendererSelf(self).GetBones())
        bones.push_back(bone.Dereference());
    return CreateScriptArrayOfObjects(bones, ClassID(Transform));
}

void SkinnedMeshRenderer_Set_Bones(MonoObject* self, MonoArray* value)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererSelf(self);
    // The null check comes before the vector is built, so raising leaves nothing allocated on this
    // frame.
    if (!value)
        RaiseNullReferenceException("bones array is null");
    const size_t count = GetScriptArrayLength(value);
    MonoObject** elements = GetScriptArrayStart<MonoObject*>(value);
    std::vector<PPtr<Transform>> bones(count);
    for (size_t i = 0; i < count; ++i)
        bones[i] = PPtr<Transform>::FromInstanceID(elements[i] ? InstanceIDFromScriptingWrapper(elements[i]) : 0);
    renderer.SetBoneTransforms(bones);
}

int SkinnedMeshRenderer_Get_Quality(MonoObject* self) { return SkinnedRendererSelf(self).GetQuality(); }
void SkinnedMeshRenderer_Set_Quality(MonoObject* self, int value) { SkinnedRendererSelf(self).SetQuality(value); }
mono_bool SkinnedMeshRenderer_Get_UpdateWhenOffscreen(MonoObject* self) { return SkinnedRendererSelf(self).GetUpdateWhenOffscreen(); }
void SkinnedMeshRenderer_Set_UpdateWhenOffscreen(MonoObject* self, mono_bool value)
{
    // Any nonzero managed boolean counts as true.
    SkinnedRendererSelf(self).SetUpdateWhenOffscreen(value != 0);
}
// The bounds are written into the caller's AABB through the out pointer.
void SkinnedMeshRenderer_Get_LocalBounds(MonoObject* self, AABB* out) { SkinnedRendererSelf(self).GetLocalAABB(*out); }
} // namespace

void ExportSkinnedMeshRendererBindings(InternalCallList& list)
{
    list.Add("SkinnedMeshRenderer", "get_sharedMesh", &SkinnedMeshRenderer_Get_SharedMesh);
    list.Add("SkinnedMeshRenderer", "set_sharedMesh", &SkinnedMeshRenderer_Set_SharedMesh);
    list.Add("SkinnedMeshRenderer", "get_bones", &SkinnedMeshRenderer_Get_Bones);
    list.Add("SkinnedMeshRenderer", "set_bones", &SkinnedMeshRenderer_Set_Bones);
    list.Add("SkinnedMeshRenderer", "get_quality", &SkinnedMeshRenderer_Get_Quality);
    list.Add("SkinnedMeshRenderer", "set_quality", &SkinnedMeshRenderer_Set_Quality);
    list.Add("SkinnedMeshRenderer", "get_updateWhenOffscreen",
             &SkinnedMeshRenderer_Get_UpdateWhenOffscreen);
    list.Add("SkinnedMeshRenderer", "set_updateWhenOffscreen",
             &SkinnedMeshRenderer_Set_UpdateWhenOffscreen);
    list.Add("SkinnedMeshRenderer", "INTERNAL_get_localBounds",
             &SkinnedMeshRenderer_Get_LocalBounds);
}
