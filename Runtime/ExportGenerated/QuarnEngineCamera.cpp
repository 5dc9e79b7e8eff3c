/*
 * Binds the managed Camera, Renderer and MeshFilter members to native components. Each instance
 * binding resolves its receiver through ScriptingSelf, using the small Self helpers, and forwards
 * to the native accessor. Colors, rects and matrices cross the boundary through pointers: getters
 * write into storage the caller provides, and setters read from it. Camera.main does not come from
 * a stored field. It is found on each call by a tag search, while Camera.current is asked of the
 * render manager. ExportCameraBindings registers all three classes.
 */
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Shorthand for resolving the receiver as a Camera, which every instance binding below uses.
Camera& Self(MonoObject* self)
{
    return ScriptingSelf<Camera>(self);
}

// The first enabled camera on an active game object tagged "MainCamera".
Camera* FindMainCamera()
{
    // Tagged game objects are gathered on every call, so Camera.main costs a tag search each time
    // it is read.
    std::vector<Quarn::GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    // Order matters: when several tagged objects qualify, the first one in the list wins.
    for (Quarn::GameObject* go : tagged)
    {
        // Null entries in the tagged list are skipped rather than dereferenced.
        Camera* camera = go ? go->QueryComponent<Camera>() : nullptr;
        // A camera that is disabled, or that sits on an inactive object, is passed over even if it
        // carries the tag.
        if (camera && camera->GetEnabled() && go->IsActive())
            return camera;
    }
    return nullptr;
}

MonoObject* Camera_Get_Main()
{
    return GetOrCreateManagedWrapper(FindMainCamera());
}

MonoObject* Camera_Get_Current()
{
    // With no render manager there is no current camera, so a null pointer is handed to the
    // wrapper call.
    RenderManager* manager = GetRenderManagerPtr();
    return GetOrCreateManagedWrapper(manager ? manager->GetCurrentCamera() : nullptr);
}

float Camera_Get_FieldOfView(MonoObject* self) { return Self(self).GetFov(); }
void Camera_Set_FieldOfView(MonoObject* self, float value) { Self(self).SetFov(value); }
float Camera_Get_Near(MonoObject* self) { return Self(self).GetNear(); }
void Camera_Set_Near(MonoObject* self, float value) { Self(self).SetNear(value); }
float Camera_Get_Far(MonoObject* self) { return Self(self).GetFar(); }
void Camera_Set_Far(MonoObject* self, float value) { Self(self).SetFar(value); }
mono_bool Camera_Get_Orthographic(MonoObject* self) { return Self(self).GetOrthographic(); }
void Camera_Set_Orthographic(MonoObject* self, mono_bool value) { Self(self).SetOrthographic(value != 0); }
float Camera_Get_OrthographicSize(MonoObject* self) { return Self(self).GetOrthographicSize(); }
void Camera_Set_OrthographicSize(MonoObject* self, float value) { Self(self).SetOrthographicSize(value); }
float Camera_Get_Aspect(MonoObject* self) { return Self(self).GetAspect(); }
void Camera_Set_Aspect(MonoObject* self, float value) { Self(self).SetAspect(value); }
int Camera_Get_ClearFlags(MonoObject* self) { return Self(self).GetClearFlags(); }
void Camera_Set_ClearFlags(MonoObject* self, int value) { Self(self).SetClearFlags(value); }
// The mask's 32 bits are carried through the signed managed int by the casts, so a mask with its
// top bit set reads as a negative number.
int Camera_Get_CullingMask(MonoObject* self) { return int(Self(self).GetCullingMask()); }
void Camera_Set_CullingMask(MonoObject* self, int value) { Self(self).SetCullingMask(uint32_t(value)); }
float Camera_Get_Depth(MonoObject* self) { return Self(self).GetDepth(); }
void Camera_Set_Depth(MonoObject* self, float value) { Self(self).SetDepth(value); }
// Struct-valued properties use an out pointer instead of a return value; the managed INTERNAL_
// entries supply the storage.
void Camera_Get_BackgroundColor(MonoObject* self, ColorRGBAf* out) { *out = Self(self).GetBackgroundColor(); }
void Camera_Set_BackgroundColor(MonoObject* self, const ColorRGBAf* value) { Self(self).SetBackgroundColor(*value); }
// The rect here is the normalized viewport rect, while pixelRect below comes from GetPixelRect.
void Camera_Get_Rect(MonoObject* self, Rectf* out) { *out = Self(self).GetNormalizedViewportRect(); }
void Camera_Set_Rect(MonoObject* self, const Rectf* value) { Self(self).SetNormalizedViewportRect(*value); }
void Camera_Get_PixelRect(MonoObject* self, Rectf* out) { *out = Self(self).GetPixelRect(); }
MonoObject* Camera_Get_TargetTexture(MonoObject* self) { return GetOrCreateManagedWrapper(Self(self).GetTargetTexture()); }
void Camera_Set_TargetTexture(MonoObject* self, MonoObject* value)
{
    Camera& camera = Self(self);
    camera.SetTargetTexture(ObjectFromScriptingWrapper<RenderTexture>(value));
}
// Width and height are not stored separately; they are read from the pixel rect on each call and
// stay floats.
float Camera_Get_PixelWidth(MonoObject* self) { return Self(self).GetPixelRect().width; }
float Camera_Get_PixelHeight(MonoObject* self) { return Self(self).GetPixelRect().height; }
void Camera_Get_WorldToCamera(MonoObject* self, Matrix4x4f* out) { *out = Self(self).GetWorldToCameraMatrix(); }
void Camera_Set_WorldToCamera(MonoObject* self, const Matrix4x4f* value) { Self(self).SetWorldToCameraMatrix(*value); }
void Camera_Get_Projection(MonoObject* self, Matrix4x4f* out) { *out = Self(self).GetProjectionMatrix(); }
void Camera_Set_Projection(MonoObject* self, const Matrix4x4f* value) { Self(self).SetProjectionMatrix(*value); }
// Points arrive by pointer and the converted point is returned by value, so the argument itself is
// left unchanged.
Vector3f Camera_WorldToScreenPoint(MonoObject* self, const Vector3f* p) { return Self(self).WorldToScreenPoint(*p); }
Vector3f Camera_WorldToViewportPoint(MonoObject* self, const Vector3f* p) { return Self(self).WorldToViewportPoint(*p); }
Vector3f Camera_ScreenToWorldPoint(MonoObject* self, const Vector3f* p) { return Self(self).ScreenToWorldPoint(*p); }
Vector3f Camera_ScreenToViewportPoint(MonoObject* self, const Vector3f* p) { return Self(self).ScreenToViewportPoint(*p); }
Vector3f Camera_ViewportToScreenPoint(MonoObject* self, const Vector3f* p) { return Self(self).ViewportToScreenPoint(*p); }
// Only x and y of the screen point are used; any z the caller passes is dropped.
Ray Camera_ScreenPointToRay(MonoObject* self, const Vector3f* p)
{
    return Self(self).ScreenPointToRay(Vector2f(p->x, p->y));
}
// Render always passes kRenderFlagSetRenderTarget as its only flag.
void Camera_Render(MonoObject* self) { Self(self).StandaloneRender(Camera::kRenderFlagSetRenderTarget); }

// Renderer bindings live in this file and resolve their receiver the same way as the camera
// bindings.
Renderer& RendererSelf(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self);
}
mono_bool Renderer_Get_Enabled(MonoObject* self) { return RendererSelf(self).GetEnabled(); }
void Renderer_Set_Enabled(MonoObject* self, mono_bool value) { RendererSelf(self).SetEnabled(value != 0); }
// The managed isVisible property reads IsVisibleInScene.
mono_bool Renderer_Get_IsVisible(MonoObject* self) { return RendererSelf(self).IsVisibleInScene(); }
int Renderer_Get_LightmapIndex(MonoObject* self) { return RendererSelf(self).GetLightmapIndexInt(); }
void Renderer_Set_LightmapIndex(MonoObject* self, int value) { RendererSelf(self).SetLightmapIndexInt(value); }

// Shorthand for resolving the receiver as a MeshFilter.
MeshFilter& FilterSelf(MonoObject* self)
{
    return ScriptingSelf<MeshFilter>(self);
}
MonoObject* MeshFilter_Get_SharedMesh(MonoObject* self) { return GetOrCreateManagedWrapper(FilterSelf(self).GetSharedMesh()); }
void MeshFilter_Set_SharedMesh(MonoObject* self, MonoObject* value)
{
    MeshFilter& filter = FilterSelf(self);
    // The shared mesh is set through an instance ID: a null managed value becomes ID 0, and that
    // ID is handed to PPtr<Mesh>::FromInstanceID.
    filter.SetSharedMesh(PPtr<Mesh>::FromInstanceID(value ? InstanceIDFromScriptingWrapper(value) : 0));
}
MonoObject* MeshFilter_Get_Mesh(MonoObject* self) { return GetOrCreateManagedWrapper(FilterSelf(self).GetMesh()); }
void MeshFilter_Set_Mesh(MonoObject* self, MonoObject* value)
{
    MeshFilter& filter = FilterSelf(self);
    // Unlike the shared-mesh setter, this one resolves the managed wrapper straight to a Mesh
    // object.
    filter.SetMesh(ObjectFromScriptingWrapper<Mesh>(value));
}
} // namespace

void ExportCameraBindings(InternalCallList& list)
{
    list.Add("Camera", "get_main", &Camera_Get_Main);
    list.Add("Camera", "get_current", &Camera_Get_Current);
    list.Add("Camera", "get_fieldOfView", &Camera_Get_FieldOfView);
    list.Add("Camera", "set_fieldOfView", &Camera_Set_FieldOfView);
    // The managed near and far clip plane names map to the Near and Far accessors.
    list.Add("Camera", "get_nearClipPlane", &Camera_Get_Near);
    list.Add("Camera", "set_nearClipPlane", &Camera_Set_Near);
    list.Add("Camera", "get_farClipPlane", &Camera_Get_Far);
    list.Add("Camera", "set_farClipPlane", &Camera_Set_Far);
    list.Add("Camera", "get_orthographic", &Camera_Get_Orthographic);
    list.Add("Camera", "set_orthographic", &Camera_Set_Orthographic);
    list.Add("Camera", "get_orthographicSize", &Camera_Get_OrthographicSize);
    list.Add("Camera", "set_orthographicSize", &Camera_Set_OrthographicSize);
    list.Add("Camera", "get_aspect", &Camera_Get_Aspect);
    list.Add("Camera", "set_aspect", &Camera_Set_Aspect);
    list.Add("Camera", "get_clearFlags", &Camera_Get_ClearFlags);
    list.Add("Camera", "set_clearFlags", &Camera_Set_ClearFlags);
    list.Add("Camera", "get_cullingMask", &Camera_Get_CullingMask);
    list.Add("Camera", "set_cullingMask", &Camera_Set_CullingMask);
    list.Add("Camera", "get_depth", &Camera_Get_Depth);
    list.Add("Camera", "set_depth", &Camera_Set_Depth);
    // The INTERNAL_ entries are the pointer-passing struct accessors above.
    list.Add("Camera", "INTERNAL_get_backgroundColor", &Camera_Get_BackgroundColor);
    list.Add("Camera", "INTERNAL_set_backgroundColor", &Camera_Set_BackgroundColor);
    list.Add("Camera", "INTERNAL_get_rect", &Camera_Get_Rect);
    list.Add("Camera", "INTERNAL_set_rect", &Camera_Set_Rect);
    list.Add("Camera", "INTERNAL_get_pixelRect", &Camera_Get_PixelRect);
    list.Add("Camera", "get_targetTexture", &Camera_Get_TargetTexture);
    list.Add("Camera", "set_targetTexture", &Camera_Set_TargetTexture);
    list.Add("Camera", "get_pixelWidth", &Camera_Get_PixelWidth);
    list.Add("Camera", "get_pixelHeight", &Camera_Get_PixelHeight);
    list.Add("Camera", "INTERNAL_get_worldToCameraMatrix", &Camera_Get_WorldToCamera);
    list.Add("Camera", "INTERNAL_set_worldToCameraMatrix", &Camera_Set_WorldToCamera);
    list.Add("Camera", "INTERNAL_get_projectionMatrix", &Camera_Get_Projection);
    list.Add("Camera", "INTERNAL_set_projectionMatrix", &Camera_Set_Projection);
    list.Add("Camera", "INTERNAL_CALL_WorldToScreenPoint", &Camera_WorldToScreenPoint);
    list.Add("Camera", "INTERNAL_CALL_WorldToViewportPoint", &Camera_WorldToViewportPoint);
    list.Add("Camera", "INTERNAL_CALL_ScreenToWorldPoint", &Camera_ScreenToWorldPoint);
    list.Add("Camera", "INTERNAL_CALL_ScreenToViewportPoint", &Camera_ScreenToViewportPoint);
    list.Add("Camera", "INTERNAL_CALL_ViewportToScreenPoint", &Camera_ViewportToScreenPoint);
    list.Add("Camera", "INTERNAL_CALL_ScreenPointToRay", &Camera_ScreenPointToRay);
    list.Add("Camera", "Render", &Camera_Render);

    // Renderer and MeshFilter have no export function of their own and are registered with the
    // camera.
    list.Add("Renderer", "get_enabled", &Renderer_Get_Enabled);
    list.Add("Renderer", "set_enabled", &Renderer_Set_Enabled);
    list.Add("Renderer", "get_isVisible", &Renderer_Get_IsVisible);
    list.Add("Renderer", "get_lightmapIndex", &Renderer_Get_LightmapIndex);
    list.Add("Renderer", "set_lightmapIndex", &Renderer_Set_LightmapIndex);

    list.Add("MeshFilter", "get_sharedMesh", &MeshFilter_Get_SharedMesh);
    list.Add("MeshFilter", "set_sharedMesh", &MeshFilter_Set_SharedMesh);
    list.Add("MeshFilter", "get_mesh", &MeshFilter_Get_Mesh);
    list.Add("MeshFilter", "set_mesh", &MeshFilter_Set_Mesh);
}
