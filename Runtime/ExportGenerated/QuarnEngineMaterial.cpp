/*
 * Binds managed Renderer, Material, Skybox and QualitySettings members to native engine calls.
 * Each binding resolves the managed wrapper to its native object with ScriptingSelf and wraps
 * native results with GetOrCreateManagedWrapper. Material properties are addressed by an interned
 * shader property ID made from the managed name. Renderer getters come in two forms: material and
 * materials go through GetAndAssignInstantiatedMaterial, while the shared forms read GetMaterial
 * directly. Each shared setter is registered to the same native function as its non-shared
 * counterpart. The QualitySettings calls return 0 or do nothing when no settings object exists.
 */
#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
Renderer& MaterialRendererSelf(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self);
}

Quarn::Material& MaterialSelf(MonoObject* self)
{
    return ScriptingSelf<Quarn::Material>(self);
}

// Interns the name on every call rather than caching it. Equal names therefore yield the same ID
// across SetTexture, GetColor and the other string-keyed calls.
int PropertyID(MonoString* name)
{
    return InternShaderPropertyName(MonoStringToStd(name).c_str());
}

// Returns the wrapper for slot 0 as produced by GetAndAssignInstantiatedMaterial, unlike the
// shared getter, which reads GetMaterial(0).
MonoObject* Renderer_Get_Material(MonoObject* self)
{
    return GetOrCreateManagedWrapper(MaterialRendererSelf(self).GetAndAssignInstantiatedMaterial(0, false));
}

void Renderer_Set_Material(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = MaterialRendererSelf(self);
    // Makes sure slot 0 exists before writing it. A renderer with 0 slots grows to 1, while one
    // with 3 keeps all 3 and only slot 0 is replaced.
    renderer.SetMaterialCount(std::max(1, renderer.GetMaterialCount()));
    // A null managed material maps to instance ID 0, which clears slot 0.
    renderer.SetMaterial(PPtr<Quarn::Material>::FromInstanceID(material ? InstanceIDFromScriptingWrapper(material) : 0), 0);
}

MonoObject* Renderer_Get_SharedMaterial(MonoObject* self)
{
    Renderer& renderer = MaterialRendererSelf(self);
    // A renderer with no slots yields null rather than calling GetMaterial(0).
    return renderer.GetMaterialCount() == 0 ? nullptr : GetOrCreateManagedWrapper(renderer.GetMaterial(0));
}

// Produces one array element per slot, each through the instantiating getter. A renderer with no
// slots gives an empty array.
MonoArray* Renderer_Get_Materials(MonoObject* self)
{
    Renderer& renderer = MaterialRendererSelf(self);
    std::vector<Object*> materials;
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        materials.push_back(renderer.GetAndAssignInstantiatedMaterial(i, false));
    return CreateScriptArrayOfObjects(materials, ClassID(Material));
}

MonoArray* Renderer_Get_SharedMaterials(MonoObject* self)
{
    Renderer& renderer = MaterialRendererSelf(self);
    std::vector<Object*> materials;
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        materials.push_back(renderer.GetMaterial(i));
    return CreateScriptArrayOfObjects(materials, ClassID(Material));
}

// A null array raises before the renderer changes. The slot count is set to the array length
// first, so a 2-element array on a 4-slot renderer drops slots 2 and 3. Null elements become
// instance ID 0.
void Renderer_Set_Materials(MonoObject* self, MonoArray* array)
{
    Renderer& renderer = MaterialRendererSelf(self);
    if (!array)
        RaiseNullReferenceException("material array is null");
    const size_t count = GetScriptArrayLength(array);
    renderer.SetMaterialCount(int(count));
    MonoObject** elements = GetScriptArrayStart<MonoObject*>(array);
    for (size_t i = 0; i < count; ++i)
    {
        const InstanceID id = elements[i] ? InstanceIDFromScriptingWrapper(elements[i]) : 0;
        renderer.SetMaterial(PPtr<Quarn::Material>::FromInstanceID(id), int(i));
    }
}

void Material_SetTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    Quarn::Material& material = MaterialSelf(self);
    material.SetTexture(PropertyID(name), ObjectFromScriptingWrapper<Texture>(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, MonoString* name)
{
    return GetOrCreateManagedWrapper(MaterialSelf(self).GetTexture(PropertyID(name)));
}

mono_bool Material_HasProperty(MonoObject* self, MonoString* name)
{
    return MaterialSelf(self).HasProperty(PropertyID(name));
}

ColorRGBAf Material_GetColor(MonoObject* self, MonoString* name)
{
    return MaterialSelf(self).GetColor(PropertyID(name));
}

void Material_SetColor(MonoObject* self, MonoString* name, const ColorRGBAf* color)
{
    MaterialSelf(self).SetColor(PropertyID(name), *color);
}

void Material_SetMatrix(MonoObject* self, MonoString* name, const Matrix4x4f* matrix)
{
    MaterialSelf(self).SetMatrix(PropertyID(name), *matrix);
}

int Material_Get_RenderQueue(MonoObject* self)
{
    return MaterialSelf(self).GetRenderQueue();
}

void Material_Set_RenderQueue(MonoObject* self, int queue)
{
    MaterialSelf(self).SetCustomRenderQueue(queue);
}

MonoObject* Skybox_Get_Material(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingSelf<Skybox>(self).GetMaterial());
}

void Skybox_Set_Material(MonoObject* self, MonoObject* material)
{
    Skybox& skybox = ScriptingSelf<Skybox>(self);
    skybox.SetMaterial(ObjectFromScriptingWrapper<Quarn::Material>(material));
}

// Returns 0 when no QualitySettings object exists. The setter below ignores the call in the same
// case.
int QualitySettings_Get_PixelLightCount()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality ? quality->GetCurrent().pixelLightCount : 0;
}

void QualitySettings_Set_PixelLightCount(int count)
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetPixelLightCount(count);
}
} // namespace

void ExportMaterialBindings(InternalCallList& list)
{
    // get_sharedMaterial has its own native function, while set_sharedMaterial shares
    // Renderer_Set_Material with set_material. The same pairing applies to the array setters.
    list.Add("Renderer", "get_material", &Renderer_Get_Material);
    list.Add("Renderer", "set_material", &Renderer_Set_Material);
    list.Add("Renderer", "get_sharedMaterial", &Renderer_Get_SharedMaterial);
    list.Add("Renderer", "set_sharedMaterial", &Renderer_Set_Material);
    list.Add("Renderer", "get_materials", &Renderer_Get_Materials);
    list.Add("Renderer", "set_materials", &Renderer_Set_Materials);
    list.Add("Renderer", "get_sharedMaterials", &Renderer_Get_SharedMaterials);
    list.Add("Renderer", "set_sharedMaterials", &Renderer_Set_Materials);

    list.Add("Material", "SetTexture", &Material_SetTexture);
    list.Add("Material", "GetTexture", &Material_GetTexture);
    list.Add("Material", "HasProperty", &Material_HasProperty);
    list.Add("Material", "GetColor", &Material_GetColor);
    list.Add("Material", "INTERNAL_CALL_SetColor", &Material_SetColor);
    list.Add("Material", "INTERNAL_CALL_SetMatrix", &Material_SetMatrix);
    list.Add("Material", "get_renderQueue", &Material_Get_RenderQueue);
    list.Add("Material", "set_renderQueue", &Material_Set_RenderQueue);

    list.Add("Skybox", "get_material", &Skybox_Get_Material);
    list.Add("Skybox", "set_material", &Skybox_Set_Material);

    list.Add("QualitySettings", "get_pixelLightCount", &QualitySettings_Get_PixelLightCount);
    list.Add("QualitySettings", "set_pixelLightCount", &QualitySettings_Set_PixelLightCount);
}
