#pragma once
// Indexed triangle geometry: per-vertex channels, an index buffer cut into submeshes (16- or 32-bit
// indices), local bounds, skinning data and the triangle list handed to physics. Files are not
// trusted: after loading, every channel, range and index is checked against the mesh and whatever
// breaks the mesh's invariants is cleared with an error naming the mesh.
#include <cstring>
#include <functional>
#include <string>
#include <list>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/CookedMeshCache.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"



struct SubMesh
{
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
public:
    UInt32 firstByte = 0;
    UInt32 indexCount = 0;
    UInt32 isTriStrip = 0;
    UInt32 triangleCount = 0;
    UInt32 firstVertex = 0;
    UInt32 vertexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
};

struct BoneInfluence
{
    DECLARE_SERIALIZE_NO_PPTR(BoneInfluence)
public:
    float weight[4] = {0, 0, 0, 0};
    SInt32 boneIndex[4] = {0, 0, 0, 0};
};

struct BoneInfluence2
{
    float weight[2];
    SInt32 boneIndex[2];
};

class Mesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE(Mesh)
public:
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Mesh() override;

    void AwakeAfterLoad(int awakeMode) override;
    // Cooks the physics meshes the usage flags ask for, while the mesh is not yet shared.
    void AwakeAfterLoadThreaded() override;
    bool IgnoreReferencesWhenCollecting() override { return true; }

    int GetVertexCount() const { return (int)m_Vertices.size(); }
    int GetSubMeshCount() const { return (int)m_SubMeshes.size(); }
    int GetIndexSize() const { return m_Use16BitIndices ? 2 : 4; }
    int GetIndexCount() const { return (int)(m_IndexBuffer.size() / GetIndexSize()); }
    bool Uses16BitIndices() const { return m_Use16BitIndices != 0; }
    // The index at position i of the whole buffer, at whichever width the mesh stores.
    UInt32 GetIndex(size_t i) const
    {
        if (m_Use16BitIndices)
        {
            UInt16 value;
            std::memcpy(&value, m_IndexBuffer.data() + i * 2, 2);
            return value;
        }
        UInt32 value;
        std::memcpy(&value, m_IndexBuffer.data() + i * 4, 4);
        return value;
    }
    const UInt8* GetSubMeshIndexStart(int subMesh) const { return m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte; }

    // Skin data with the given bones per vertex (1, 2 or 4); null for any other count or no skin.
    const void* GetSkinInfluences(int bonesPerVertex);
    int GetMaxBoneIndex();

    // Empties the mesh back to its constructed state (16-bit indices, one empty submesh); bind
    // poses, bounds, compression level and usage flags are kept.
    void Clear();

    // Channel setters. Null data or a count of 0 empties the channel; a count other than the
    // vertex count is refused with an error and changes nothing.
    bool SetVertices(const Vector3f* data, size_t count);
    bool SetNormals(const Vector3f* data, size_t count);
    bool SetTangents(const Vector4f* data, size_t count);
    bool SetUV(const Vector2f* data, size_t count);
    bool SetUV2(const Vector2f* data, size_t count);
    bool SetColors(const ColorRGBAf* data, size_t count);
    bool SetBoneWeights(const BoneInfluence* data, size_t count);
    void SetBindposes(const Matrix4x4f* data, size_t count);

    enum SetIndicesFlags
    {
        k16BitIndices = 1,
        kTriangleStrip = 2,
        kRebuildCollisionTriangles = 4,
    };
    bool SetSubMeshIndices(const void* indices, size_t count, unsigned subMesh, int flags);
    bool SetTriangles(const UInt32* indices, size_t count, unsigned subMesh, bool strip)
    {
        return SetSubMeshIndices(indices, count, subMesh, kRebuildCollisionTriangles | (strip ? kTriangleStrip : 0));
    }
    bool SetTriangles16(const UInt16* indices, size_t count, unsigned subMesh, bool strip)
    {
        return SetSubMeshIndices(indices, count, subMesh,
                                 k16BitIndices | kRebuildCollisionTriangles | (strip ? kTriangleStrip : 0));
    }
    void GetSubMeshTriangles(std::vector<UInt32>& out, unsigned subMesh) const;
    void GetAllTriangles(std::vector<UInt32>& out) const;
    void GetTriangleStrip(std::vector<UInt32>& out, unsigned subMesh) const;
    void SetSubMeshCount(size_t count);

    void SetBounds(const AABB& box);
    void RecalculateBounds();
    // Smooth normals from the triangles of every submesh.
    void RecalculateNormals();
    // Recomputes bounds and turns each triangle-list submesh into a strip when it forms one.
    void Optimize();

    enum ChannelsDirty
    {
        kVerticesDirty = 1,
        kIndicesDirty = 2,
    };
    // Marks what the device buffer must refresh; users are told of the change.
    void SetChannelsDirty(int dirty);
    // Set when the geometry changes after a physics mesh was cooked from it; never cleared, so
    // the kept cookings are not handed to new colliders again.
    bool IsPhysicsStale() const { return m_PhysicsStale; }
    void MarkPhysicsStale();

    // Physics meshes cooked from the collision triangles (null when they cannot be cooked).
    CookedMeshCache::CookedMeshPtr CreatePhysicsMesh(bool convex, const Matrix3x3& scale) const
    {
        return CookedMeshCache::Cook(*this, convex, scale);
    }
    CookedMeshCache::CookedMeshPtr GetSharedTriangleMesh() { return m_PhysicsMeshes.GetShared(*this, false); }
    CookedMeshCache::CookedMeshPtr GetSharedConvexMesh() { return m_PhysicsMeshes.GetShared(*this, true); }
    bool HasSharedPhysicsMesh(bool convex) const { return m_PhysicsMeshes.HasShared(convex); }
    // The cooking a mesh collider of this scale uses: shared with the others of that scale.
    CookedMeshCache::CookedMeshPtr GetPhysicsMeshForCollider(bool convex, const Matrix3x3& scale)
    {
        return m_PhysicsMeshes.GetForCollider(*this, convex, scale, m_PhysicsStale);
    }
    // Drops the one- and two-bone views of the skin; they are rebuilt on the next request.
    void ResetSkinViews();

    // Objects told of changes ("OnDidModifyMesh", "OnDidModifyMeshBounds") and of the mesh's
    // deletion ("OnDidModifyMeshDelete"). A user may leave the list while it handles a message.
    void AddObjectUser(Object& user);
    void RemoveObjectUser(Object& user);
    bool HasObjectUser(const Object& user) const;
    // Takes the user off the list of the mesh with that instance ID when the mesh still exists. Users
    // leave through this rather than through a cached pointer: where the message tables are not built
    // (tools, tests that load objects) a deleted mesh's farewell never reaches them.
    static void RemoveObjectUserIfAlive(InstanceID mesh, Object& user);

    // Checks what loading read against the mesh's own invariants; returns false after clearing
    // something. Exposed so that code building meshes from outside data can run the same check.
    bool ValidateAndRepair();

    // The object a mesh was instantiated for (0 for any other mesh). Kept on the mesh rather than in
    // a table beside it, so that it goes when the mesh does.
    InstanceID GetInstantiatedFor() const { return m_InstantiatedFor; }
    void SetInstantiatedFor(InstanceID owner) { m_InstantiatedFor = owner; }

    UInt8 m_MeshCompression = 0;
    SInt32 m_Use16BitIndices = 1;
    SInt32 m_MeshUsageFlags = 0;
    std::vector<UInt8> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneInfluence> m_Skin;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV1;
    std::vector<ColorRGBA8> m_Colors;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector4f> m_Tangents;
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    SInt32 m_CollisionVertexCount = 0;
    std::vector<UInt32> m_CollisionTriangles;

    // Device buffer. Uploads are lazy: a draw asks for the channels its pass reads, and the buffer
    // keeps the union of every channel asked for since it was first filled, so later draws wanting
    // fewer channels upload nothing until data changes.
    VBO* GetVBO() const { return m_VBO; }
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }
    uint32_t GetUploadedChannels() const { return m_UploadedChannels; }
    // Vertex always; every other channel whose array holds data.
    uint32_t GetAvailableChannels() const;
    // Fills the record a buffer copies from with the requested channels and returns the vertex
    // count. Channels the mesh lacks go into outMissing, except that the first UV set stands in for
    // a missing second one and a missing colour channel is filled with opaque white (kept).
    int GetVertexStreams(VBOSourceData& out, uint32_t requested, uint32_t& outMissing);
    // The buffer holding at least the wanted channels, uploaded if needed; null when there is
    // nothing to draw (no indices, or no device). outMissing gets the wanted channels the mesh lacks.
    VBO* PrepareVBO(uint32_t wanted, uint32_t& outMissing);
    // Copies the requested channels and the indices into another buffer; the mesh's own buffer
    // state is untouched. False when the mesh has no indices.
    bool CopyToVBO(uint32_t requested, uint32_t& outMissing, VBO& target);

private:
    void NotifyObjectUsers(const struct MessageIdentifier& message);
    void AppendSubMeshTriangles(std::vector<UInt32>& out, const SubMesh& subMesh) const;
    void RecalculateSubMeshBounds(SubMesh& subMesh) const;
    // After the per-submesh checks: makes the ranges follow each other through the index buffer.
    void TileSubMeshes(const std::function<void(const std::string&)>& report);

    std::vector<BoneInfluence2> m_Skin2;
    std::vector<SInt32> m_Skin1;
    int m_MaxBoneIndex = -1;
    std::list<Object*> m_ObjectUsers;
    VBO* m_VBO = nullptr;
    uint32_t m_UploadedChannels = 0;
    uint32_t m_MissingChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_PhysicsStale = false;
    CookedMeshCache m_PhysicsMeshes;
    InstanceID m_InstantiatedFor = 0;
};

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(isTriStrip);
    TRANSFER(triangleCount);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
}

template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]", 0);
    transfer.Transfer(weight[1], "weight[1]", 0);
    transfer.Transfer(weight[2], "weight[2]", 0);
    transfer.Transfer(weight[3], "weight[3]", 0);
    transfer.Transfer(boneIndex[0], "boneIndex[0]", 0);
    transfer.Transfer(boneIndex[1], "boneIndex[1]", 0);
    transfer.Transfer(boneIndex[2], "boneIndex[2]", 0);
    transfer.Transfer(boneIndex[3], "boneIndex[3]", 0);
}

// destination becomes source with positions, normals and tangents transformed by matrix (normals
// and tangents by its inverse transpose, renormalised); indices, submeshes, skin, UVs, colours
// and bounds are copied as they are.
void TransformMeshInto(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination);

// A fresh mesh created by engine code, awake and with an instance ID.
Mesh* NewMesh();
