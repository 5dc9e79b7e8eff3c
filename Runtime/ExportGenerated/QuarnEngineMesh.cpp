/*
 * Binds the managed Mesh class to the native Mesh. The bindings cover creation, vertex channels,
 * per-sub-mesh index lists, sub-mesh count, bounds, recalculation and combining. Getters copy a
 * native channel into a new managed array whose element class comes from the cached common
 * classes. Setters hand the managed array's start and length straight to the matching Mesh setter,
 * and a zero-length array arrives as a null pointer with count 0. Colours are the one channel
 * converted on read, from 8-bit storage to float components. Internal_Create attaches a new native
 * Mesh to the wrapper, and every other binding then reaches it through Self.
 */
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Vectors, colours, bone weights and matrices share their managed layouts (checked at start-up),
// so arrays are copied as blocks. Natives raise by unwinding straight into managed code: every
// check that may raise comes before any local that owns memory.
namespace
{
Mesh& Self(MonoObject* self) { return ScriptingSelf<Mesh>(self); }
// Supplies the managed struct classes (vector2, vector3, vector4, color, boneWeight, matrix4x4)
// used as element types of the returned arrays.
const ScriptClassCache& Classes() { return GetMonoManager().GetCommonClasses(); }

// Passes a null buffer for an empty channel instead of calling data() on it. The result is a
// zero-length managed array.
template<class Element>
MonoArray* ChannelArray(const std::vector<Element>& channel, MonoClass* elementClass)
{
    return CreateScriptArrayFromBuffer(channel.empty() ? nullptr : channel.data(), channel.size(), elementClass);
}

// A zero-length managed array yields nullptr, so Mesh setters receive (nullptr, 0) and never a
// start pointer with nothing behind it.
template<class Element>
const Element* ArrayData(MonoArray* array)
{
    return GetScriptArrayLength(array) ? GetScriptArrayStart<Element>(array) : nullptr;
}

// Index lists are returned as managed int arrays copied from the UInt32 values.
MonoArray* IndexArray(const std::vector<UInt32>& indices)
{
    return CreateScriptArrayFromBuffer(indices.empty() ? nullptr : indices.data(), indices.size(),
                                       mono_get_int32_class());
}

// Reset runs before the wrapper is attached, and AwakeAfterLoad runs only after attachment. As a
// result, the awake step sees a mesh already tied to its managed object.
void Mesh_Internal_Create(MonoObject* self)
{
    Mesh* mesh = CreateObject<Mesh>(&QuarnDefaultAllocator);
    mesh->Reset();
    AttachManagedWrapper(self, mesh);
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Mesh_INTERNAL_CALL_Clear(MonoObject* self) { Self(self).Clear(); }

MonoArray* Mesh_get_vertices(MonoObject* self) { return ChannelArray(Self(self).m_Vertices, Classes().vector3); }
void Mesh_set_vertices(MonoObject* self, MonoArray* value)
{
    // Self is resolved before the null test, so a wrapper without a mesh is reported before a null
    // array. Only the vertices and tangents setters test for a null array here.
    Mesh& mesh = Self(self);
    if (!value)
        RaiseNullExceptionObject();
    mesh.SetVertices(ArrayData<Vector3f>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_normals(MonoObject* self) { return ChannelArray(Self(self).m_Normals, Classes().vector3); }
void Mesh_set_normals(MonoObject* self, MonoArray* value)
{
    Self(self).SetNormals(ArrayData<Vector3f>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_tangents(MonoObject* self) { return ChannelArray(Self(self).m_Tangents, Classes().vector4); }
void Mesh_set_tangents(MonoObject* self, MonoArray* value)
{
    Mesh& mesh = Self(self);
    if (!value)
        RaiseNullExceptionObject();
    mesh.SetTangents(ArrayData<Vector4f>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_uv(MonoObject* self) { return ChannelArray(Self(self).m_UV, Classes().vector2); }
void Mesh_set_uv(MonoObject* self, MonoArray* value) { Self(self).SetUV(ArrayData<Vector2f>(value), GetScriptArrayLength(value)); }
MonoArray* Mesh_get_uv2(MonoObject* self) { return ChannelArray(Self(self).m_UV1, Classes().vector2); }
void Mesh_set_uv2(MonoObject* self, MonoArray* value)
{
    Self(self).SetUV2(ArrayData<Vector2f>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_colors(MonoObject* self)
{
    const Mesh& mesh = Self(self);
    // Builds the result element by element because the native channel stores 8-bit colours while
    // managed Color holds floats. Each component is divided by 255, so 128 becomes about 0.502 and
    // 255 becomes 1.0.
    MonoArray* array = mono_array_new(mono_domain_get(), Classes().color, mesh.m_Colors.size());
    ColorRGBAf* out = GetScriptArrayStart<ColorRGBAf>(array);
    for (size_t i = 0; i < mesh.m_Colors.size(); ++i)
    {
        const ColorRGBA8& c = mesh.m_Colors[i];
        out[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    return array;
}
void Mesh_set_colors(MonoObject* self, MonoArray* value)
{
    Self(self).SetColors(ArrayData<ColorRGBAf>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_boneWeights(MonoObject* self) { return ChannelArray(Self(self).m_Skin, Classes().boneWeight); }
void Mesh_set_boneWeights(MonoObject* self, MonoArray* value)
{
    Self(self).SetBoneWeights(ArrayData<BoneInfluence>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_bindposes(MonoObject* self) { return ChannelArray(Self(self).m_BindPose, Classes().matrix4x4); }
void Mesh_set_bindposes(MonoObject* self, MonoArray* value)
{
    Self(self).SetBindposes(ArrayData<Matrix4x4f>(value), GetScriptArrayLength(value));
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    const Mesh& mesh = Self(self);
    std::vector<UInt32> triangles;
    // Collects the triangles of every sub-mesh into one list.
    mesh.GetAllTriangles(triangles);
    return IndexArray(triangles);
}
void Mesh_set_triangles(MonoObject* self, MonoArray* value)
{
    Mesh& mesh = Self(self);
    // Reduces the mesh to one sub-mesh first, then writes sub-mesh 0 as a plain triangle list. The
    // false argument here contrasts with true in SetTriangleStrip.
    mesh.SetSubMeshCount(1);
    mesh.SetTriangles(ArrayData<UInt32>(value), GetScriptArrayLength(value), 0, false);
}

MonoArray* Mesh_GetTriangles(MonoObject* self, int subMesh)
{
    const Mesh& mesh = Self(self);
    std::vector<UInt32> triangles;
    // The sub-mesh index is cast to unsigned, so -1 reaches the mesh as 4294967295.
    mesh.GetSubMeshTriangles(triangles, unsigned(subMesh));
    return IndexArray(triangles);
}
void Mesh_SetTriangles(MonoObject* self, MonoArray* value, int subMesh)
{
    Self(self).SetTriangles(ArrayData<UInt32>(value), GetScriptArrayLength(value), unsigned(subMesh), false);
}
MonoArray* Mesh_GetTriangleStrip(MonoObject* self, int subMesh)
{
    const Mesh& mesh = Self(self);
    std::vector<UInt32> strip;
    mesh.GetTriangleStrip(strip, unsigned(subMesh));
    return IndexArray(strip);
}
void Mesh_SetTriangleStrip(MonoObject* self, MonoArray* value, int subMesh)
{
    Self(self).SetTriangles(ArrayData<UInt32>(value), GetScriptArrayLength(value), unsigned(subMesh), true);
}
// Goes through SetSubMeshIndices instead of SetTriangles. The strip flag selects
// Mesh::kTriangleStrip or 0 for a plain list.
void Mesh_SetTrianglesDontRebuildCollisionTriangles(MonoObject* self, MonoArray* value, MonoBoolean strip, int subMesh)
{
    Self(self).SetSubMeshIndices(ArrayData<UInt32>(value), GetScriptArrayLength(value), unsigned(subMesh),
                                 strip ? Mesh::kTriangleStrip : 0);
}

int Mesh_get_subMeshCount(MonoObject* self) { return Self(self).GetSubMeshCount(); }
void Mesh_set_subMeshCount(MonoObject* self, int count)
{
    Mesh& mesh = Self(self);
    // Every sub-mesh needs a material slot and a draw call; far fewer than this is already absurd,
    // and a script's int.MaxValue must not become an allocation.
    const int kMaxSubMeshes = 65536;
    if (count < 0 || count > kMaxSubMeshes)
        RaiseQuarnException("Mesh.subMeshCount %d is out of range (0 to %d).", count, kMaxSubMeshes);
    // After the range check, the conversion to size_t cannot change the value.
    mesh.SetSubMeshCount(size_t(count));
}
int Mesh_get_vertexCount(MonoObject* self) { return Self(self).GetVertexCount(); }

// Bounds cross by pointer. The getter copies m_LocalAABB directly, while the setter goes through
// SetBounds.
void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = Self(self).m_LocalAABB; }
void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* value) { Self(self).SetBounds(*value); }
void Mesh_INTERNAL_CALL_RecalculateBounds(MonoObject* self) { Self(self).RecalculateBounds(); }
void Mesh_INTERNAL_CALL_RecalculateNormals(MonoObject* self) { Self(self).RecalculateNormals(); }
void Mesh_INTERNAL_CALL_Optimize(MonoObject* self) { Self(self).Optimize(); }

// Converts each managed combine instance into a MeshCombineEntry: the mesh wrapper is resolved to
// its native Mesh, and the sub-mesh index and transform are copied. CombineMeshes then writes the
// result into this mesh. The array data is read as ScriptCombineInstance records, so that struct's
// layout must match the managed element.
void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, MonoBoolean mergeSubMeshes, MonoBoolean useMatrices)
{
    Mesh& output = Self(self);
    const size_t count = GetScriptArrayLength(combine);
    const ScriptCombineInstance* instances = ArrayData<ScriptCombineInstance>(combine);
    // The owning vector is created only after Self and the array reads, keeping to the file's rule
    // that raising checks come first.
    std::vector<MeshCombineEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
    {
        entries[i].mesh = ObjectFromScriptingWrapper<Mesh>(static_cast<MonoObject*>(instances[i].meshWrapper));
        entries[i].subMeshIndex = instances[i].subMeshIndex;
        entries[i].transform = instances[i].transform;
    }
    CombineMeshes(entries, output, mergeSubMeshes != 0, useMatrices != 0);
}
} // namespace

void ExportMeshBindings(InternalCallList& list)
{
    list.Add("Mesh", "Internal_Create", &Mesh_Internal_Create);
    list.Add("Mesh", "INTERNAL_CALL_Clear", &Mesh_INTERNAL_CALL_Clear);
    list.Add("Mesh", "get_vertices", &Mesh_get_vertices);
    list.Add("Mesh", "set_vertices", &Mesh_set_vertices);
    list.Add("Mesh", "get_normals", &Mesh_get_normals);
    list.Add("Mesh", "set_normals", &Mesh_set_normals);
    list.Add("Mesh", "get_tangents", &Mesh_get_tangents);
    list.Add("Mesh", "set_tangents", &Mesh_set_tangents);
    list.Add("Mesh", "get_uv", &Mesh_get_uv);
    list.Add("Mesh", "set_uv", &Mesh_set_uv);
    list.Add("Mesh", "get_uv2", &Mesh_get_uv2);
    list.Add("Mesh", "set_uv2", &Mesh_set_uv2);
    list.Add("Mesh", "get_colors", &Mesh_get_colors);
    list.Add("Mesh", "set_colors", &Mesh_set_colors);
    list.Add("Mesh", "get_boneWeights", &Mesh_get_boneWeights);
    list.Add("Mesh", "set_boneWeights", &Mesh_set_boneWeights);
    list.Add("Mesh", "get_bindposes", &Mesh_get_bindposes);
    list.Add("Mesh", "set_bindposes", &Mesh_set_bindposes);
    list.Add("Mesh", "get_triangles", &Mesh_get_triangles);
    list.Add("Mesh", "set_triangles", &Mesh_set_triangles);
    list.Add("Mesh", "GetTriangles", &Mesh_GetTriangles);
    list.Add("Mesh", "SetTriangles", &Mesh_SetTriangles);
    list.Add("Mesh", "GetTriangleStrip", &Mesh_GetTriangleStrip);
    list.Add("Mesh", "SetTriangleStrip", &Mesh_SetTriangleStrip);
    list.Add("Mesh", "SetTrianglesDontRebuildCollisionTriangles", &Mesh_SetTrianglesDontRebuildCollisionTriangles);
    list.Add("Mesh", "get_subMeshCount", &Mesh_get_subMeshCount);
    list.Add("Mesh", "set_subMeshCount", &Mesh_set_subMeshCount);
    list.Add("Mesh", "get_vertexCount", &Mesh_get_vertexCount);
    list.Add("Mesh", "INTERNAL_get_bounds", &Mesh_INTERNAL_get_bounds);
    list.Add("Mesh", "INTERNAL_set_bounds", &Mesh_INTERNAL_set_bounds);
    list.Add("Mesh", "INTERNAL_CALL_RecalculateBounds", &Mesh_INTERNAL_CALL_RecalculateBounds);
    list.Add("Mesh", "INTERNAL_CALL_RecalculateNormals", &Mesh_INTERNAL_CALL_RecalculateNormals);
    list.Add("Mesh", "INTERNAL_CALL_Optimize", &Mesh_INTERNAL_CALL_Optimize);
    list.Add("Mesh", "CombineMeshes", &Mesh_CombineMeshes);
}
