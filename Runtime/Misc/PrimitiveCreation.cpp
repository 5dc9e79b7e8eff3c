/*
 * Creates a primitive game object from a table row. The row's name and collider class go into a
 * new object along with a mesh filter and a renderer. The built-in mesh is then set, the collider
 * is woken again, and the renderer gets the default material in slot 0.
 */
#include "Runtime/Misc/PrimitiveCreation.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
struct PrimitiveRecipe
{
    const char* name;
    const char* collider;
    const char* mesh;
};

// Indexed directly by the PrimitiveType value, so the row order must follow the enum, from sphere
// at 0 through plane at 4.
const PrimitiveRecipe kRecipes[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"},
    {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},
};
} // namespace

Quarn::GameObject* CreatePrimitive(int type)
{
    if (type < kPrimitiveSphere || type > kPrimitivePlane)
        return nullptr;
    const PrimitiveRecipe& recipe = kRecipes[type];
    Quarn::GameObject& go =
        CreateGameObjectWithComponents(recipe.name, "MeshFilter", recipe.collider, "MeshRenderer", nullptr);
    if (MeshFilter* filter = static_cast<MeshFilter*>(go.GetComponentByClassID(ClassID(MeshFilter))))
        filter->SetSharedMesh(PPtr<Mesh>(GetBuiltinResource<Mesh>(recipe.mesh)));
    // Woken again now that the mesh is there, so the collider takes its size.
    if (Object* collider = go.GetComponentByClassID(ClassID(Collider)))
        ResetObjectAndAwake(*collider);
    if (Renderer* renderer = AsRenderer(go.GetComponentByClassID(ClassID(Renderer))))
    {
        // Slot 0 must exist before SetMaterial fills it: a renderer with no slots gets one, and
        // one with three keeps three.
        renderer->SetMaterialCount(std::max(1, renderer->GetMaterialCount()));
        renderer->SetMaterial(PPtr<Quarn::Material>(GetBuiltinResource<Quarn::Material>("Default-Diffuse.mat")), 0);
    }
    return &go;
}
