/*
 * Holds a mesh's geometry and keeps it consistent across loading and serialisation: positions,
 * per-vertex channels, a raw byte index buffer read as 16- or 32-bit values, submesh ranges, skin
 * and collision data. Transfer reads or writes the fields in one fixed order. AwakeAfterLoad then
 * drops cached skin views, repairs inconsistencies through ValidateAndRepair and flags vertices
 * and indices as changed. The skin is stored with four influences per vertex. GetSkinInfluences
 * and GetMaxBoneIndex derive cached two-bone, one-bone and maximum-index views from it, and
 * ResetSkinViews invalidates those views whenever the skin changes. NewMesh builds a mesh from
 * code through the same awake path as a loaded one.
 */
#include "Runtime/Filters/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Mesh)

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    // A mesh always has at least one submesh, even an empty one; Clear and the compressed-read
    // path restore the same single default submesh.
    m_SubMeshes.push_back(SubMesh());
    // Without a graphics device no VBO is created, so m_VBO stays unset and the destructor skips
    // deletion.
    if (IsGfxDevice())
        m_VBO = GetGfxDevice().CreateVBO();
}

Mesh::~Mesh()
{
    // Deletion is guarded the same way as creation, so a mesh made without a device never calls
    // into one.
    if (m_VBO && IsGfxDevice())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

// Returns the mesh to the state of a fresh one: no geometry, one default submesh, 16-bit indices
// and a zero box at the origin.
void Mesh::Clear()
{
    m_IndexBuffer.clear();
    m_SubMeshes.assign(1, SubMesh());
    m_Use16BitIndices = 1;
    m_Vertices.clear();
    m_Skin.clear();
    m_UV.clear();
    m_UV1.clear();
    m_Colors.clear();
    m_Normals.clear();
    m_Tangents.clear();
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_CollisionTriangles.clear();
    m_CollisionVertexCount = 0;
    // The skin was emptied, so the cached two-bone, one-bone and maximum-index views must be
    // dropped as well, or they would still describe the old skin.
    ResetSkinViews();
    m_VerticesDirty = true;
    m_IndicesDirty = true;
}

// Reads index i from the raw byte buffer at the current width. Here i counts indices, not bytes,
// so index 3 lives at byte 6 with 16-bit indices and at byte 12 with 32-bit ones. memcpy avoids an
// unaligned read through a cast pointer. The caller must keep i below the number of stored
// indices.
UInt32 Mesh::GetIndex(size_t i) const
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

void Mesh::ResetSkinViews()
{
    m_Skin2.clear();
    m_Skin1.clear();
    // -1 marks the maximum as not yet computed; GetMaxBoneIndex fills it on demand.
    m_MaxBoneIndex = -1;
}

// Returns per-vertex influences for the requested bone count. Each reduced view is built once and
// cached until ResetSkinViews clears it. Counts other than 4, 2 and 1, or an empty skin, yield
// null.
const void* Mesh::GetSkinInfluences(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        // Four bones is the stored layout, so the skin itself is returned without a copy.
        return m_Skin.data();
    case 2:
        if (m_Skin2.empty())
        {
            m_Skin2.resize(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& source = m_Skin[i];
                // Only the first two influences are kept, rescaled to sum to one: weights 0.6 and
                // 0.2 sum to 0.8 and become 0.75 and 0.25.
                const float sum = source.weight[0] + source.weight[1];
                // A record whose first two weights cancel would divide by zero: all on the first bone.
                if (sum > 0.0f)
                {
                    m_Skin2[i].weight[0] = source.weight[0] / sum;
                    m_Skin2[i].weight[1] = source.weight[1] / sum;
                }
                else
                {
                    m_Skin2[i].weight[0] = 1.0f;
                    m_Skin2[i].weight[1] = 0.0f;
                }
                m_Skin2[i].boneIndex[0] = source.boneIndex[0];
                m_Skin2[i].boneIndex[1] = source.boneIndex[1];
            }
        }
        return m_Skin2.data();
    case 1:
        if (m_Skin1.empty())
        {
            m_Skin1.resize(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_Skin1[i] = m_Skin[i].boneIndex[0];
        }
        return m_Skin1.data();
    default:
        return nullptr;
    }
}

// Scans every bone index of every influence once and caches the result. Because the scan starts
// from 0, an empty skin reports 0 and negative indices never raise the result.
int Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex < 0)
    {
        int largest = 0;
        for (const BoneInfluence& influence : m_Skin)
            for (SInt32 bone : influence.boneIndex)
                largest = std::max<int>(largest, bone);
        m_MaxBoneIndex = largest;
    }
    return m_MaxBoneIndex;
}

namespace
{
// Accepts a channel that is empty or has exactly one element per vertex. Any other length is
// reported against the mesh, and the channel is cleared and false returned.
template<class Channel>
bool CheckChannel(Mesh& mesh, Channel& channel, const char* channelName)
{
    if (channel.empty() || channel.size() == mesh.m_Vertices.size())
        return true;
    ErrorStringObject(std::string("Mesh '") + mesh.GetName() + "': " + channelName + " has " +
                          std::to_string(channel.size()) + " elements for " +
                          std::to_string(mesh.m_Vertices.size()) + " vertices; the channel is dropped.",
                      mesh.GetInstanceID());
    channel.clear();
    return false;
}
} // namespace

// Repairs a loaded mesh so that later reads stay inside its arrays, logging each problem and
// returning false if any was found. Trimming a ragged index buffer and clamping the collision
// vertex count happen silently and do not change the result.
bool Mesh::ValidateAndRepair()
{
    bool consistent = true;
    const std::string name = GetName();
    auto report = [&](const std::string& what) {
        ErrorStringObject("Mesh '" + name + "': " + what, GetInstanceID());
        consistent = false;
    };

    // The byte buffer must hold whole indices. With 16-bit indices an odd length loses its last
    // byte; with 32-bit indices a length of 10 is rounded down to 8.
    if (m_Use16BitIndices && (m_IndexBuffer.size() % 2) != 0)
        m_IndexBuffer.pop_back();
    if (!m_Use16BitIndices && (m_IndexBuffer.size() % 4) != 0)
        m_IndexBuffer.resize(m_IndexBuffer.size() & ~size_t(3));

    // A false result from CheckChannel falls through to clearing the flag; a true result
    // short-circuits and leaves it untouched.
    CheckChannel(*this, m_Skin, "m_Skin") || (consistent = false);
    CheckChannel(*this, m_UV, "m_UV") || (consistent = false);
    CheckChannel(*this, m_UV1, "m_UV1") || (consistent = false);
    CheckChannel(*this, m_Colors, "m_Colors") || (consistent = false);
    CheckChannel(*this, m_Normals, "m_Normals") || (consistent = false);
    CheckChannel(*this, m_Tangents, "m_Tangents") || (consistent = false);

    // Submeshes must lie inside the index buffer, start on an index and use only existing vertices.
    const size_t indexSize = (size_t)GetIndexSize();
    const size_t vertexCount = m_Vertices.size();
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
    {
        SubMesh& subMesh = m_SubMeshes[s];
        // The end is computed in 64 bits, so a large firstByte plus indexCount times the index
        // size cannot wrap past 32 bits and appear to fit.
        const uint64_t end = (uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * indexSize;
        bool bad = false;
        if (subMesh.firstByte % indexSize != 0 || end > m_IndexBuffer.size())
        {
            report("submesh " + std::to_string(s) + " reaches outside the index buffer; it is emptied.");
            bad = true;
        }
        else
        {
            const size_t first = subMesh.firstByte / indexSize;
            // Stops at the first index past the vertex array, since one bad index is enough to
            // empty the whole submesh.
            for (size_t i = first; i < first + subMesh.indexCount; ++i)
                if (GetIndex(i) >= vertexCount)
                {
                    report("submesh " + std::to_string(s) + " uses vertex " + std::to_string(GetIndex(i)) +
                           " of " + std::to_string(vertexCount) + "; it is emptied.");
                    bad = true;
                    break;
                }
        }
        if (bad)
        {
            // The emptied submesh keeps a start that is aligned to an index and inside the buffer:
            // with 2-byte indices a firstByte of 7 becomes 6, which is then capped at the buffer
            // length.
            const UInt32 firstByte = subMesh.firstByte;
            subMesh = SubMesh();
            subMesh.firstByte = std::min<UInt32>(firstByte - firstByte % indexSize, (UInt32)m_IndexBuffer.size());
        }
    }

    // A list whose length is not a multiple of three is caught on its first element, so a
    // non-empty ragged list is dropped even when all its indices are valid.
    for (UInt32 index : m_CollisionTriangles)
        if (index >= vertexCount || (m_CollisionTriangles.size() % 3) != 0)
        {
            report("collision triangles use vertices the mesh lacks; they are dropped.");
            m_CollisionTriangles.clear();
            m_CollisionVertexCount = 0;
            break;
        }
    // A negative count, or one above the vertex count, is set to zero without a report.
    if (m_CollisionVertexCount < 0 || (size_t)m_CollisionVertexCount > vertexCount)
        m_CollisionVertexCount = 0;

    // This runs after CheckChannel, so only a skin with one influence per vertex reaches this
    // test.
    for (const BoneInfluence& influence : m_Skin)
        if (influence.boneIndex[0] < 0 || influence.boneIndex[1] < 0 || influence.boneIndex[2] < 0 ||
            influence.boneIndex[3] < 0)
        {
            report("the skin has a negative bone index; it is dropped.");
            m_Skin.clear();
            break;
        }
    return consistent;
}

// Loaded fields can be inconsistent. Cached skin views are dropped first, then the mesh is
// repaired, and both vertex and index data are flagged as changed.
void Mesh::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ResetSkinViews();
    ValidateAndRepair();
    m_VerticesDirty = true;
    m_IndicesDirty = true;
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Fields are visited in one fixed order, so reading and writing must keep the same sequence,
    // with the Align calls in the same places.
    transfer.SetVersion(5);
    // Remapping stops after the base class's fields.
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return; // a mesh holds no object references
    else
    {
        transfer.Transfer(m_Use16BitIndices, "m_Use16BitIndices", 1);
        transfer.Transfer(m_SubMeshes, "m_SubMeshes", 1);
        // Compressed levels keep the channels in m_CompressedMesh and store the plain fields empty.
        // This build writes every mesh uncompressed so that writing never loses a channel.
        constexpr bool kReading = std::is_same_v<TransferFunction, BinaryReadTransfer>;
        constexpr bool kWriting = std::is_same_v<TransferFunction, BinaryWriteTransfer>;
        // Writing always stores level 0, so every write takes the uncompressed branch below; the
        // other passes use the level the mesh holds.
        UInt8 storedLevel = kWriting ? UInt8(0) : m_MeshCompression;
        transfer.Transfer(storedLevel, "m_MeshCompression", 1);
        transfer.Align();
        if constexpr (kReading)
            m_MeshCompression = storedLevel;
        const bool compressed = storedLevel != 0;
        if (!compressed)
        {
            transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", 1);
            transfer.Align();
            transfer.Transfer(m_Vertices, "m_Vertices", 1);
            transfer.Transfer(m_Skin, "m_Skin", 1);
            transfer.Transfer(m_BindPose, "m_BindPose", 1);
            transfer.Transfer(m_UV, "m_UV", 1);
            transfer.Transfer(m_UV1, "m_UV1", 1);
            transfer.Transfer(m_Tangents, "m_Tangents", 1);
            transfer.Transfer(m_Normals, "m_Normals", 1);
        }
        else
        {
            // The compressed layout still stores the plain fields. They are read into locals and
            // discarded so the stream stays in step.
            std::vector<UInt8> indexBuffer;
            std::vector<Vector3f> vertices;
            std::vector<BoneInfluence> skin;
            std::vector<Vector2f> uv, uv1;
            std::vector<Vector4f> tangents;
            std::vector<Vector3f> normals;
            transfer.Transfer(indexBuffer, "m_IndexBuffer", 1);
            transfer.Align();
            transfer.Transfer(vertices, "m_Vertices", 1);
            transfer.Transfer(skin, "m_Skin", 1);
            transfer.Transfer(m_BindPose, "m_BindPose", 1);
            transfer.Transfer(uv, "m_UV", 1);
            transfer.Transfer(uv1, "m_UV1", 1);
            transfer.Transfer(tangents, "m_Tangents", 1);
            transfer.Transfer(normals, "m_Normals", 1);
        }
        transfer.Align();

        // The compressed block is always visited through a local and discarded; when writing, it
        // is a default-constructed value.
        CompressedMesh compressedMesh;
        transfer.Transfer(compressedMesh, "m_CompressedMesh", 1);
        if constexpr (kReading)
        {
            if (compressed)
            {
                // The quantised channels cannot be decoded yet: keep a consistent empty mesh.
                ErrorStringObject(std::string("Mesh '") + GetName() +
                                      "': compressed meshes are not supported; the mesh is left empty.",
                                  GetInstanceID());
                // All channels read so far that are tied to the vertex count are cleared together,
                // and the default submesh is restored. m_Colors, read later, no longer matches
                // zero vertices, so ValidateAndRepair drops it if non-empty.
                m_IndexBuffer.clear();
                m_Vertices.clear();
                m_Skin.clear();
                m_UV.clear();
                m_UV1.clear();
                m_Tangents.clear();
                m_Normals.clear();
                m_SubMeshes.assign(1, SubMesh());
            }
        }

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", 1);
        transfer.Transfer(m_Colors, "m_Colors", 1);
        transfer.Transfer(m_CollisionTriangles, "m_CollisionTriangles", 1);
        transfer.Transfer(m_CollisionVertexCount, "m_CollisionVertexCount", 1);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", 1);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Mesh)
template void Mesh::Transfer(TypeDescriptionTransfer&);
template void Mesh::Transfer(BinaryWriteTransfer&);
template void Mesh::Transfer(BinaryReadTransfer&);
template void Mesh::Transfer(ReferenceRemapTransfer&);

// After Reset, AwakeAfterLoad runs the same skin-view reset, repair and dirty-marking as after a
// load, so a code-built mesh starts in the same state as a loaded one.
Mesh* NewMesh()
{
    Mesh* mesh = CreateObject<Mesh>(&QuarnDefaultAllocator);
    mesh->Reset();
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}
