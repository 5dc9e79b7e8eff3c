/*
 * Implements the mesh object: per-vertex channels, one byte index buffer cut into submesh byte
 * ranges, skin, bind poses and collision triangles. Setters check sizes against the vertex count
 * and refuse bad input with an error, then set the vertex or index dirty flags and message
 * registered users. PrepareVBO uploads to the device buffer only when a flag is set or more
 * channels are wanted. Loading reads or decodes fields in Transfer, repairs them in
 * ValidateAndRepair and uploads in AwakeAfterLoad; geometry changes after a physics cooking mark
 * it stale.
 */
#include "Runtime/Filters/Mesh/LodMesh.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/Filters/Mesh/TriangleStripper.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Mesh)

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    // Every mesh has at least one submesh, empty at byte 0, so submesh 0 can be filled at once.
    m_SubMeshes.push_back(SubMesh());
    // Without a device the buffer is made later, by PrepareVBO on first draw.
    if (IsGfxDevice())
        m_VBO = GetGfxDevice().CreateVBO();
}

Mesh::~Mesh()
{
    // Users drop their cached pointers before the buffer goes.
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    m_ObjectUsers.clear();
    // Mesh colliders released their shapes above; the kit meshes kept here go after them.
    m_PhysicsMeshes.Release();
    if (m_VBO && IsGfxDevice())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

// Resets to one empty submesh and 16-bit indices; both dirty flags make the next PrepareVBO upload
// the emptied data, and cookings made earlier are marked stale.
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
    m_CollisionTriangles.clear();
    m_CollisionVertexCount = 0;
    ResetSkinViews();
    SetChannelsDirty(kVerticesDirty | kIndicesDirty);
    MarkPhysicsStale();
}

// Must follow any change to m_Skin: the 2-bone and 1-bone views are built lazily from it, and -1
// marks the largest bone index as not yet counted.
void Mesh::ResetSkinViews()
{
    m_Skin2.clear();
    m_Skin1.clear();
    m_MaxBoneIndex = -1;
}

// Views are built on first request and kept until ResetSkinViews; no skin, or a count other than
// 1, 2 or 4, gives null.
const void* Mesh::GetSkinInfluences(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return m_Skin.data();
    case 2:
        // Keeps the first two weights, scaled back to a total of 1. Example: 0.5, 0.25, 0.25, 0
        // gives 0.667 and 0.333.
        if (m_Skin2.empty())
        {
            m_Skin2.resize(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& source = m_Skin[i];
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
        // One bone per vertex keeps only boneIndex[0], without weights.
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

// Counted over all four slots, zero-weight ones too; it starts at 0, so an empty skin or only
// negative indices give 0.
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

// Users are messaged on every call, also with 0, which SetBoneWeights uses to notify without
// marking a channel for upload.
void Mesh::SetChannelsDirty(int dirty)
{
    if (dirty & kVerticesDirty)
        m_VerticesDirty = true;
    if (dirty & kIndicesDirty)
        m_IndicesDirty = true;
    NotifyObjectUsers(kOnDidModifyMesh);
}

// Positions always count as available, even for an empty mesh.
uint32_t Mesh::GetAvailableChannels() const
{
    uint32_t mask = kVertexChannelMaskVertex;
    if (!m_Normals.empty())
        mask |= kVertexChannelMaskNormal;
    if (!m_Tangents.empty())
        mask |= kVertexChannelMaskTangent;
    if (!m_UV.empty())
        mask |= kVertexChannelMaskUV0;
    if (!m_UV1.empty())
        mask |= kVertexChannelMaskUV1;
    if (!m_Colors.empty())
        mask |= kVertexChannelMaskColor;
    return mask;
}

namespace
{
// The device reads colours as four normalised bytes; the word travels with the record.
constexpr int kColorChannelFormat = 7;

template<class Element>
void* ChannelPointer(std::vector<Element>& channel)
{
    // An empty channel yields null, which take in GetVertexStreams reports as missing.
    return channel.empty() ? nullptr : static_cast<void*>(channel.data());
}
} // namespace

// Fills out with pointers into this mesh's own channels, so they hold only until a channel
// changes; returns the vertex count.
int Mesh::GetVertexStreams(VBOSourceData& out, uint32_t requested, uint32_t& outMissing)
{
    out = VBOSourceData();
    outMissing = 0;
    out.indices = m_IndexBuffer.empty() ? nullptr : m_IndexBuffer.data();
    out.indexSize = GetIndexSize();
    out.channelFormats[kVertexChannelColor] = kColorChannelFormat;

    if (requested & kVertexChannelMaskVertex)
        out.channels[kVertexChannelVertex] = ChannelPointer(m_Vertices);
    // A channel not requested is skipped; a requested one without data sets its bit in outMissing.
    // Positions bypass this, so they are never reported missing.
    auto take = [&](int channel, void* data) {
        if (!(requested & (1u << channel)))
            return;
        if (data)
            out.channels[channel] = data;
        else
            outMissing |= 1u << channel;
    };
    take(kVertexChannelTangent, ChannelPointer(m_Tangents));
    take(kVertexChannelNormal, ChannelPointer(m_Normals));
    take(kVertexChannelUV0, ChannelPointer(m_UV));
    // The first UV set serves as the second when a mesh has only one.
    take(kVertexChannelUV1, m_UV1.empty() ? ChannelPointer(m_UV) : ChannelPointer(m_UV1));
    if (requested & kVertexChannelMaskColor)
    {
        // A pass reading colours gets opaque white from a mesh without them; the mesh keeps them.
        if (m_Colors.empty())
            m_Colors.assign(m_Vertices.size(), ColorRGBA8(255, 255, 255, 255));
        take(kVertexChannelColor, ChannelPointer(m_Colors));
    }
    out.vertexCount = GetVertexCount();
    out.indexCount = GetIndexCount();
    return out.vertexCount;
}

// Returns the device buffer, refilled first if needed, or null when there are no indices or no
// device; outMissing gets the wanted channels the mesh lacks.
VBO* Mesh::PrepareVBO(uint32_t wanted, uint32_t& outMissing)
{
    if (m_IndexBuffer.empty())
        return nullptr;
    if (!m_VBO)
    {
        // A mesh made before the device existed (or without one) gets its buffer on first draw.
        if (!IsGfxDevice())
            return nullptr;
        m_VBO = GetGfxDevice().CreateVBO();
        if (!m_VBO)
            return nullptr;
        // A new buffer holds nothing, so every channel and both kinds of data must be uploaded.
        m_UploadedChannels = 0;
        m_VerticesDirty = m_IndicesDirty = true;
    }
    // Channels once uploaded stay in the upload set, which only grows. Example: with Vertex and
    // Normal uploaded and Vertex and UV0 wanted, all three are uploaded again.
    const uint32_t merged = wanted | m_UploadedChannels;
    // A buffer that lost its contents is refilled completely; otherwise a mesh that has not
    // changed since would draw from an empty buffer for ever.
    if (m_VBO->NeedsRestore())
        m_VerticesDirty = m_IndicesDirty = true;
    // Nothing changed and nothing new is wanted: the missing mask saved at the last upload is
    // reused.
    if (!m_VerticesDirty && !m_IndicesDirty && merged == m_UploadedChannels)
    {
        outMissing = m_MissingChannels & wanted;
        return m_VBO;
    }
    VBOSourceData source;
    uint32_t missing = 0;
    GetVertexStreams(source, merged, missing);
    // Vertex data is sent again on a vertex change or a larger channel set; index data only when
    // indices changed.
    if (m_VerticesDirty || merged != m_UploadedChannels)
        m_VBO->SetVertexData(source);
    if (m_IndicesDirty)
        m_VBO->SetIndexData(source);
    m_UploadedChannels = merged;
    m_VerticesDirty = m_IndicesDirty = false;
    m_MissingChannels = missing;
    outMissing = missing & wanted;
    return m_VBO;
}

// Fills a buffer owned by the caller with just the requested channels, every time; the mesh's own
// buffer and flags are untouched.
bool Mesh::CopyToVBO(uint32_t requested, uint32_t& outMissing, VBO& target)
{
    if (m_IndexBuffer.empty())
        return false;
    VBOSourceData source;
    GetVertexStreams(source, requested, outMissing);
    target.SetVertexData(source);
    target.SetIndexData(source);
    return true;
}

void Mesh::AddObjectUser(Object& user)
{
    // A user is registered at most once.
    if (!HasObjectUser(user))
        m_ObjectUsers.push_back(&user);
}

void Mesh::RemoveObjectUser(Object& user) { m_ObjectUsers.remove(&user); }

// Detaches a user from a mesh known only by instance ID; nothing happens for ID 0, for an ID with
// no live object, or for an object that is not a mesh.
void Mesh::RemoveObjectUserIfAlive(InstanceID mesh, Object& user)
{
    if (mesh == 0)
        return;
    Object* o = LookupObjectByInstanceID(mesh);
    if (o && o->IsDerivedFrom(ClassID(Mesh)))
        static_cast<Mesh*>(o)->RemoveObjectUser(user);
}

bool Mesh::HasObjectUser(const Object& user) const
{
    return std::find(m_ObjectUsers.begin(), m_ObjectUsers.end(), &user) != m_ObjectUsers.end();
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    // The next node is taken before the call so the current user may leave the list.
    for (auto it = m_ObjectUsers.begin(); it != m_ObjectUsers.end();)
    {
        Object* user = *it++;
        user->SendMessageAny(message, MessagePayload());
    }
}

// The flag is set only while the cache keeps or shares a cooking; with none there is nothing to be
// out of date.
void Mesh::MarkPhysicsStale()
{
    if (m_PhysicsMeshes.AnyCooked())
        m_PhysicsStale = true;
}

namespace
{
// Shared by the per-vertex setters: no data or a count of 0 removes the channel; any other count
// must equal the vertex count, or an error is logged and the channel is left as it was.
template<class Element>
bool ReplaceChannel(Mesh& mesh, std::vector<Element>& channel, const Element* data, size_t count,
                    bool needsData, const char* message)
{
    if ((needsData && !data) || count == 0)
    {
        channel.clear();
        return true;
    }
    if (count != mesh.m_Vertices.size())
    {
        ErrorStringObject(message, mesh.GetInstanceID());
        return false;
    }
    channel.assign(data, data + count);
    mesh.SetChannelsDirty(Mesh::kVerticesDirty);
    return true;
}

// Pads with copies of the last element or cuts the end; an empty channel stays empty. Example:
// normals a, b resized to 4 give a, b, b, b.
template<class Element>
void ResizeKeepingLast(std::vector<Element>& channel, size_t count)
{
    if (channel.empty())
        return;
    const Element last = channel.back();
    channel.resize(count, last);
}

// Reads index i of a 16- or 32-bit array through memcpy, so the bytes need no alignment.
UInt32 ReadIndex(const void* indices, size_t i, bool narrow)
{
    if (narrow)
    {
        UInt16 value;
        std::memcpy(&value, static_cast<const UInt8*>(indices) + i * 2, 2);
        return value;
    }
    UInt32 value;
    std::memcpy(&value, static_cast<const UInt8*>(indices) + i * 4, 4);
    return value;
}

// A triangle with a repeated corner has no area; such windows are skipped when strips are counted
// or expanded.
bool IsDegenerate(UInt32 a, UInt32 b, UInt32 c) { return a == b || a == c || b == c; }
} // namespace

// With the same count the positions are overwritten in place and nothing else changes. A new count
// is refused if any current index would point past it; otherwise the other channels are resized to
// match before the positions are replaced.
bool Mesh::SetVertices(const Vector3f* data, size_t count)
{
    // Null data with a count is taken as a request for no vertices.
    if (count > 0 && !data)
        count = 0;
    if (count == m_Vertices.size())
    {
        if (count)
            std::copy(data, data + count, m_Vertices.begin());
        SetChannelsDirty(kVerticesDirty);
        MarkPhysicsStale();
        return true;
    }
    // The limit guards the 16-bit index range, whatever the message says.
    if (count >= 65536)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return false;
    }
    // Example: shrinking from 100 to 50 vertices while a triangle uses vertex 60 is refused, with
    // nothing changed.
    for (size_t i = 0, n = (size_t)GetIndexCount(); i < n; ++i)
        if (GetIndex(i) >= count)
        {
            ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array.",
                              GetInstanceID());
            return false;
        }
    const bool hadVertices = !m_Vertices.empty();
    // Padding differs by channel: UVs get (0, 0), colours opaque white, and skin, tangents and
    // normals repeat their last entry.
    if (!m_UV.empty())
        m_UV.resize(count, Vector2f(0, 0));
    if (!m_UV1.empty())
        m_UV1.resize(count, Vector2f(0, 0));
    if (!m_Colors.empty())
        m_Colors.resize(count, ColorRGBA8(255, 255, 255, 255));
    ResizeKeepingLast(m_Skin, count);
    ResizeKeepingLast(m_Tangents, count);
    ResizeKeepingLast(m_Normals, count);
    ResetSkinViews();
    m_Vertices.assign(data, data + count);
    // Bounds are computed only for a mesh that had no positions; otherwise the old bounds stay
    // until RecalculateBounds.
    if (!hadVertices)
        RecalculateBounds();
    SetChannelsDirty(kVerticesDirty | kIndicesDirty);
    MarkPhysicsStale();
    return true;
}

bool Mesh::SetNormals(const Vector3f* data, size_t count)
{
    return ReplaceChannel(*this, m_Normals, data, count, true,
                          "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
}

bool Mesh::SetTangents(const Vector4f* data, size_t count)
{
    return ReplaceChannel(*this, m_Tangents, data, count, true,
                          "Mesh.tangents is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
}

bool Mesh::SetUV(const Vector2f* data, size_t count)
{
    return ReplaceChannel(*this, m_UV, data, count, true,
                          "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
}

bool Mesh::SetUV2(const Vector2f* data, size_t count)
{
    return ReplaceChannel(*this, m_UV1, data, count, true,
                          "Mesh.uv1 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
}

// Float colours are stored as 8-bit RGBA; null or empty input removes the channel.
bool Mesh::SetColors(const ColorRGBAf* data, size_t count)
{
    if (!data || count == 0)
    {
        m_Colors.clear();
        return true;
    }
    if (count != m_Vertices.size())
    {
        ErrorStringObject("Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    m_Colors.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_Colors[i] = ConvertToColorRGBA8(data[i]);
    SetChannelsDirty(kVerticesDirty);
    return true;
}

// The skin views are dropped first, also when the new weights are refused. Skin is not among the
// channels GetVertexStreams uploads, so users are only notified.
bool Mesh::SetBoneWeights(const BoneInfluence* data, size_t count)
{
    ResetSkinViews();
    if (!data || count == 0)
    {
        m_Skin.clear();
        return true;
    }
    if (count != m_Vertices.size())
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    m_Skin.assign(data, data + count);
    SetChannelsDirty(0);
    return true;
}

// Bind poses are not checked against any other count; null data leaves none.
void Mesh::SetBindposes(const Matrix4x4f* data, size_t count)
{
    if (!data)
        count = 0;
    m_BindPose.assign(data, data + count);
}

// Replaces one submesh's indices inside the shared buffer, converting them to the mesh's index
// width; every check runs before anything changes, so a refused call leaves the mesh as it was.
bool Mesh::SetSubMeshIndices(const void* indices, size_t count, unsigned subMeshIndex, int flags)
{
    const bool strip = (flags & kTriangleStrip) != 0;
    const bool sourceNarrow = (flags & k16BitIndices) != 0;
    if (!indices && count > 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMeshIndex >= m_SubMeshes.size())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (!strip && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    const size_t vertexCount = m_Vertices.size();
    bool outOfRange = false;
    // With no indices (count 0) the check runs over the mesh's whole current index buffer instead.
    if (indices)
    {
        for (size_t i = 0; i < count && !outOfRange; ++i)
            outOfRange = ReadIndex(indices, i, sourceNarrow) >= vertexCount;
    }
    else
    {
        for (size_t i = 0, n = (size_t)GetIndexCount(); i < n && !outOfRange; ++i)
            outOfRange = GetIndex(i) >= vertexCount;
    }
    if (outOfRange)
    {
        ErrorStringObject("Failed setting triangles. Some indices are referencing out of bounds vertices.", GetInstanceID());
        return false;
    }

    const size_t indexSize = (size_t)GetIndexSize();
    SubMesh& subMesh = m_SubMeshes[subMeshIndex];
    const size_t oldBytes = (size_t)subMesh.indexCount * indexSize;
    const size_t newBytes = count * indexSize;
    // The range grows or shrinks at its end, and each later submesh then starts where the one
    // before ends; this relies on the ranges tiling the buffer, which TileSubMeshes sets up on
    // load. Example: at 2 bytes per index, submesh 0 going from 6 to 9 indices inserts 6 bytes at
    // byte 12, and submesh 1 moves from byte 12 to 18.
    const auto rangeStart = m_IndexBuffer.begin() + subMesh.firstByte;
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(rangeStart + oldBytes, newBytes - oldBytes, UInt8(0));
    else if (newBytes < oldBytes)
        m_IndexBuffer.erase(rangeStart + newBytes, rangeStart + oldBytes);
    subMesh.indexCount = (UInt32)count;
    subMesh.isTriStrip = strip ? 2 : 0;
    for (size_t s = subMeshIndex + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + m_SubMeshes[s - 1].indexCount * (UInt32)indexSize;

    UInt8* destination = m_IndexBuffer.data() + subMesh.firstByte;
    for (size_t i = 0; i < count; ++i)
    {
        const UInt32 value = ReadIndex(indices, i, sourceNarrow);
        // 32-bit values are cut to 16 bits when the mesh stores 16-bit indices.
        if (indexSize == 2)
        {
            const UInt16 narrow = (UInt16)value;
            std::memcpy(destination + i * 2, &narrow, 2);
        }
        else
            std::memcpy(destination + i * 4, &value, 4);
    }

    if (strip)
    {
        // A strip's triangles are its windows of three indices that repeat no corner. Example: 0,
        // 1, 2, 2, 3, 4 gives 2 triangles, (0, 1, 2) and (2, 3, 4).
        UInt32 triangles = 0;
        for (size_t i = 0; i + 2 < count; ++i)
        {
            const size_t first = subMesh.firstByte / indexSize + i;
            if (!IsDegenerate(GetIndex(first), GetIndex(first + 1), GetIndex(first + 2)))
                ++triangles;
        }
        subMesh.triangleCount = triangles;
    }
    else
        subMesh.triangleCount = (UInt32)(count / 3);
    RecalculateSubMeshBounds(subMesh);

    // Collision triangles are rebuilt from all submeshes with strips expanded, and the collision
    // vertex count is the largest index plus one. Example: a largest index of 41 gives 42; no
    // triangles give 0, which cooking reads as every vertex.
    if (flags & kRebuildCollisionTriangles)
    {
        GetAllTriangles(m_CollisionTriangles);
        UInt32 largest = 0;
        for (UInt32 index : m_CollisionTriangles)
            largest = std::max(largest, index + 1);
        m_CollisionVertexCount = (SInt32)largest;
        MarkPhysicsStale();
    }
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    SetChannelsDirty(kIndicesDirty);
    return true;
}

// firstVertex and vertexCount span the lowest to the highest index used, and the box holds only
// the vertices referenced. Example: indices 4, 7, 5 give firstVertex 4 and vertexCount 4. Indices
// must already be below the vertex count.
void Mesh::RecalculateSubMeshBounds(SubMesh& subMesh) const
{
    const size_t indexSize = (size_t)GetIndexSize();
    const size_t first = subMesh.firstByte / indexSize;
    if (subMesh.indexCount == 0)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    UInt32 lowest = 0xFFFFFFFFu, highest = 0;
    MinMaxAABB box;
    auto visit = [&](UInt32 index) {
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
        box.Encapsulate(m_Vertices[index]);
    };
    // Combined and optimised meshes run through here with tens of thousands of indices.
    if (m_Use16BitIndices)
    {
        const UInt8* bytes = m_IndexBuffer.data() + first * 2;
        for (size_t i = 0; i < subMesh.indexCount; ++i)
        {
            UInt16 index;
            std::memcpy(&index, bytes + i * 2, 2);
            visit(index);
        }
    }
    else
        for (size_t i = first; i < first + subMesh.indexCount; ++i)
            visit(GetIndex(i));
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest - lowest + 1;
    subMesh.localAABB = AABB(box);
}

// List submeshes are copied as they are; strip submeshes are expanded, skipping degenerate
// windows. Example: strip 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3).
void Mesh::AppendSubMeshTriangles(std::vector<UInt32>& out, const SubMesh& subMesh) const
{
    const size_t first = subMesh.firstByte / (size_t)GetIndexSize();
    if (!subMesh.isTriStrip)
    {
        for (size_t i = first; i < first + subMesh.indexCount; ++i)
            out.push_back(GetIndex(i));
        return;
    }
    // Odd positions swap their first two corners so every triangle keeps the strip's winding.
    for (size_t i = 0; i + 2 < subMesh.indexCount; ++i)
    {
        const UInt32 a = GetIndex(first + i), b = GetIndex(first + i + 1), c = GetIndex(first + i + 2);
        if (IsDegenerate(a, b, c))
            continue;
        if (i % 2 == 0)
            out.insert(out.end(), {a, b, c});
        else
            out.insert(out.end(), {b, a, c});
    }
}

// The output is cleared first, so a bad submesh index leaves it empty.
void Mesh::GetSubMeshTriangles(std::vector<UInt32>& out, unsigned subMesh) const
{
    out.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    AppendSubMeshTriangles(out, m_SubMeshes[subMesh]);
}

void Mesh::GetAllTriangles(std::vector<UInt32>& out) const
{
    out.clear();
    for (const SubMesh& subMesh : m_SubMeshes)
        AppendSubMeshTriangles(out, subMesh);
}

// Only a strip submesh yields indices; a list submesh gives an empty result without an error.
void Mesh::GetTriangleStrip(std::vector<UInt32>& out, unsigned subMesh) const
{
    out.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& range = m_SubMeshes[subMesh];
    if (!range.isTriStrip)
        return;
    const size_t first = range.firstByte / (size_t)GetIndexSize();
    for (size_t i = first; i < first + range.indexCount; ++i)
        out.push_back(GetIndex(i));
}

// Shrinking cuts the index buffer where the first dropped submesh starts (never past the buffer's
// end), so it relies on tiled ranges; growing adds empty submeshes at the buffer's end, and 0
// removes every submesh and index.
void Mesh::SetSubMeshCount(size_t count)
{
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (count < m_SubMeshes.size())
    {
        m_IndexBuffer.resize(std::min<size_t>(m_SubMeshes[count].firstByte, m_IndexBuffer.size()));
        m_SubMeshes.resize(count);
    }
    else
    {
        while (m_SubMeshes.size() < count)
        {
            SubMesh subMesh;
            subMesh.firstByte = (UInt32)m_IndexBuffer.size();
            m_SubMeshes.push_back(subMesh);
        }
    }
}

void Mesh::SetBounds(const AABB& box)
{
    m_LocalAABB = box;
    NotifyObjectUsers(kOnDidModifyMeshBounds);
}

// Rebuilds the whole box and each submesh's box from the positions, but each submesh keeps its
// firstVertex and vertexCount as they were.
void Mesh::RecalculateBounds()
{
    if (m_Vertices.empty())
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        MinMaxAABB box;
        for (const Vector3f& position : m_Vertices)
            box.Encapsulate(position);
        m_LocalAABB = AABB(box);
    }
    for (SubMesh& subMesh : m_SubMeshes)
    {
        const UInt32 firstVertex = subMesh.firstVertex, vertexCount = subMesh.vertexCount;
        RecalculateSubMeshBounds(subMesh);
        subMesh.firstVertex = firstVertex;
        subMesh.vertexCount = vertexCount;
    }
    NotifyObjectUsers(kOnDidModifyMeshBounds);
}

// Normals are resized to the vertex count and computed from all triangles, strips expanded; a mesh
// without vertices ends with no normals.
void Mesh::RecalculateNormals()
{
    m_Normals.resize(m_Vertices.size());
    if (!m_Vertices.empty())
    {
        std::vector<UInt32> triangles;
        GetAllTriangles(triangles);
        CalculateNormals(m_Vertices.data(), reinterpret_cast<const int32_t*>(triangles.data()), GetVertexCount(),
                         int32_t(triangles.size() / 3), m_Normals.data());
    }
    SetChannelsDirty(kVerticesDirty);
}

// Turns each non-empty list submesh into a strip; only a result of 1 from TriangleListToStrip
// replaces it. The strip is passed without k16BitIndices because it holds 32-bit values, and
// collision triangles are rebuilt from it.
void Mesh::Optimize()
{
    RecalculateBounds();
    std::vector<UInt32> triangles, strip;
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
    {
        if (m_SubMeshes[s].isTriStrip || m_SubMeshes[s].indexCount == 0)
            continue;
        GetSubMeshTriangles(triangles, unsigned(s));
        if (TriangleListToStrip(triangles.data(), int32_t(triangles.size()), strip) == 1)
            SetSubMeshIndices(strip.data(), strip.size(), unsigned(s), kTriangleStrip | kRebuildCollisionTriangles);
    }
    SetChannelsDirty(kIndicesDirty);
}

// Positions go through the full matrix; normals and tangent directions go through the inverse
// transpose of its 3x3 part and are renormalised, with tangent w kept. Index data, submeshes,
// skin, UVs, colours, bounds and collision data are copied unchanged.
void TransformMeshInto(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination)
{
    destination.m_Vertices.resize(source.m_Vertices.size());
    matrix.MultiplyPoints(source.m_Vertices.data(), destination.m_Vertices.data(), source.m_Vertices.size());

    Matrix3x3 normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    destination.m_Normals.resize(source.m_Normals.size());
    for (size_t i = 0; i < source.m_Normals.size(); ++i)
        destination.m_Normals[i] = NormalizeSafe(normalMatrix.MultiplyVector3(source.m_Normals[i]));
    destination.m_Tangents.resize(source.m_Tangents.size());
    for (size_t i = 0; i < source.m_Tangents.size(); ++i)
    {
        const Vector4f& tangent = source.m_Tangents[i];
        const Vector3f direction =
            NormalizeSafe(normalMatrix.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z)));
        destination.m_Tangents[i] = Vector4f(direction.x, direction.y, direction.z, tangent.w);
    }

    destination.m_Use16BitIndices = source.m_Use16BitIndices;
    destination.m_IndexBuffer = source.m_IndexBuffer;
    destination.m_SubMeshes = source.m_SubMeshes;
    destination.m_Skin = source.m_Skin;
    destination.m_UV = source.m_UV;
    destination.m_UV1 = source.m_UV1;
    destination.m_Colors = source.m_Colors;
    destination.m_LocalAABB = source.m_LocalAABB;
    destination.m_CollisionVertexCount = source.m_CollisionVertexCount;
    destination.m_CollisionTriangles = source.m_CollisionTriangles;
    // The copied skin replaces whatever the destination's skin views were built from.
    destination.ResetSkinViews();
    destination.SetChannelsDirty(Mesh::kVerticesDirty | Mesh::kIndicesDirty);
    destination.MarkPhysicsStale();
}

namespace
{
// A channel must be empty or hold one entry per vertex; otherwise it is reported and cleared, and
// false is returned.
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

void Mesh::TileSubMeshes(const std::function<void(const std::string&)>& report)
{
    // Editing a submesh resizes its range in place and moves the ranges after it, which is only
    // sound when the ranges follow each other without overlap. Ranges that overlap an earlier one
    // are emptied (copying them apart could multiply the buffer); the rest are packed in order.
    const size_t indexSize = (size_t)GetIndexSize();
    // Only non-empty submeshes take part; the stable sort keeps submesh order among equal starts,
    // so of two starting at the same byte the later submesh is emptied.
    std::vector<size_t> order;
    for (size_t s = 0; s < m_SubMeshes.size(); ++s)
        if (m_SubMeshes[s].indexCount != 0)
            order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_SubMeshes[a].firstByte < m_SubMeshes[b].firstByte; });
    uint64_t reached = 0;
    for (size_t s : order)
    {
        SubMesh& subMesh = m_SubMeshes[s];
        const uint64_t end = (uint64_t)subMesh.firstByte + (uint64_t)subMesh.indexCount * indexSize;
        // Example at 2 bytes per index: A at byte 0 with 6 indices reaches byte 12; B at byte 6
        // starts before that and is emptied.
        if (subMesh.firstByte < reached)
        {
            report("submesh " + std::to_string(s) + " overlaps another submesh's indices; it is emptied.");
            subMesh = SubMesh();
            continue;
        }
        reached = end;
    }

    // Tiled means each non-empty submesh starts where the previous non-empty one ends, beginning
    // at 0. Example: A at 0 with 3 indices, an empty B at 40 and C at 6 with 3 indices in a
    // 12-byte buffer are tiled, and B is moved to byte 6.
    bool tiled = true;
    size_t next = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        tiled = tiled && (subMesh.firstByte == next || subMesh.indexCount == 0);
        next = (subMesh.indexCount == 0 ? next : subMesh.firstByte) + (size_t)subMesh.indexCount * indexSize;
    }
    if (tiled && next == m_IndexBuffer.size())
    {
        // Empty submeshes still take their place in the sequence.
        size_t position = 0;
        for (SubMesh& subMesh : m_SubMeshes)
        {
            subMesh.firstByte = (UInt32)position;
            position += (size_t)subMesh.indexCount * indexSize;
        }
        return;
    }
    // The packed buffer is never larger than the old one: the ranges no longer overlap.
    std::vector<UInt8> packed;
    packed.reserve(m_IndexBuffer.size());
    // Each submesh's indices are copied in submesh order, so the buffer ends up tiled and bytes
    // that no submesh covers are dropped.
    for (SubMesh& subMesh : m_SubMeshes)
    {
        const size_t first = subMesh.firstByte, bytes = (size_t)subMesh.indexCount * indexSize;
        subMesh.firstByte = (UInt32)packed.size();
        packed.insert(packed.end(), m_IndexBuffer.begin() + first, m_IndexBuffer.begin() + first + bytes);
    }
    m_IndexBuffer.swap(packed);
}

// Repairs loaded fields so later methods can rely on them: whole indices, per-vertex channels,
// submeshes inside the buffer that use only existing vertices, tiled ranges, and collision
// triangles and skin indices in range. Returns false if anything was reported; trimming a partial
// index is done without a report.
bool Mesh::ValidateAndRepair()
{
    bool consistent = true;
    const std::string name = GetName();
    auto report = [&](const std::string& what) {
        ErrorStringObject("Mesh '" + name + "': " + what, GetInstanceID());
        consistent = false;
    };

    // A trailing partial index is cut: 13 bytes at 16 bits keep 12, and 14 bytes at 32 bits keep
    // 12.
    if (m_Use16BitIndices && (m_IndexBuffer.size() % 2) != 0)
        m_IndexBuffer.pop_back();
    if (!m_Use16BitIndices && (m_IndexBuffer.size() % 4) != 0)
        m_IndexBuffer.resize(m_IndexBuffer.size() & ~size_t(3));

    // The || runs the assignment only when CheckChannel fails, so every channel is still checked.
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
        // The end is computed in 64 bits so that a large start plus its length cannot wrap past
        // the check.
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
            // An emptied submesh keeps its start, rounded down to a whole index and clamped to the
            // buffer, for the tiling that follows. Example: at 4 bytes per index, byte 10 becomes
            // 8.
            const UInt32 firstByte = subMesh.firstByte;
            subMesh = SubMesh();
            subMesh.firstByte = std::min<UInt32>(firstByte - firstByte % indexSize, (UInt32)m_IndexBuffer.size());
        }
    }

    TileSubMeshes(report);

    // Any index at or past the vertex count, or a count that is not a multiple of 3, drops all
    // collision triangles.
    for (UInt32 index : m_CollisionTriangles)
        if (index >= vertexCount || (m_CollisionTriangles.size() % 3) != 0)
        {
            report("collision triangles use vertices the mesh lacks; they are dropped.");
            m_CollisionTriangles.clear();
            m_CollisionVertexCount = 0;
            break;
        }
    // A count out of range becomes 0, which cooking reads as every vertex.
    if (m_CollisionVertexCount < 0 || (size_t)m_CollisionVertexCount > vertexCount)
        m_CollisionVertexCount = 0;

    // A negative bone index in any slot drops the whole skin.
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

void Mesh::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ResetSkinViews();
    // Anything but a load from disk may have changed the geometry the loading thread cooked, and
    // so has a repair that dropped points or collision triangles (repairs only ever clear them).
    if (!(awakeMode & kDidLoadFromDisk))
        MarkPhysicsStale();
    const size_t points = m_Vertices.size(), collisionIndices = m_CollisionTriangles.size();
    ValidateAndRepair();
    if (points != m_Vertices.size() || collisionIndices != m_CollisionTriangles.size())
        MarkPhysicsStale();
    // Both flags are forced so that the upload below sends every channel, whatever state loading
    // left.
    m_VerticesDirty = true;
    m_IndicesDirty = true;
    // Loaded, cloned and script-made meshes hold every channel they have in their buffer at once.
    uint32_t missing = 0;
    PrepareVBO(GetAvailableChannels(), missing);
}

void Mesh::AwakeAfterLoadThreaded()
{
    m_PhysicsMeshes.CookSharedWhileLoading(*this, m_MeshUsageFlags);
}

// The field order is the stored layout and must stay as written for every transfer kind;
// m_Use16BitIndices comes before the compressed record because Decode sizes the index buffer by
// it.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return; // a mesh holds no object references
    else
    {
        transfer.Transfer(m_Use16BitIndices, "m_Use16BitIndices", 1);
        transfer.Transfer(m_SubMeshes, "m_SubMeshes", 1);
        // Compressed levels keep the channels in m_CompressedMesh and store the plain fields empty.
        // Levels above 3 compress as 3 does and are written as 3.
        constexpr bool kReading = std::is_same_v<TransferFunction, BinaryReadTransfer>;
        // Example: a mesh at level 5 writes 3 and, once read back, is at level 3.
        UInt8 storedLevel = std::min<UInt8>(m_MeshCompression, 3);
        transfer.Transfer(storedLevel, "m_MeshCompression", 1);
        transfer.Align();
        if constexpr (kReading)
            m_MeshCompression = storedLevel;
        const bool compressed = storedLevel != 0;
        if (!compressed || kReading)
        {
            // Reading a compressed mesh takes the stored (empty) fields and then decodes over them.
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
            // Writing a compressed mesh sends empty placeholders from locals, leaving the mesh's
            // own channels in place for Encode.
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

        // The record is filled only when writing; for other transfers it stays empty.
        CompressedMesh compressedMesh;
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
            if (compressed)
                compressedMesh.Encode(*this, storedLevel);
        transfer.Transfer(compressedMesh, "m_CompressedMesh", 1);
        if constexpr (kReading)
        {
            std::string error;
            if (compressed && !compressedMesh.Decode(*this, error))
            {
                ErrorStringObject(std::string("Mesh '") + GetName() + "': the compressed channels are refused (" +
                                      error + "); the mesh is left empty.",
                                  GetInstanceID());
                // The submeshes read earlier are reset too, as the index buffer they point into is
                // now empty.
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

        // Colours and collision data are stored plain at every level.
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

// Reset is followed by AwakeAfterLoad as created from code, which is not counted as a disk load,
// and the mesh's available channels are uploaded at once.
Mesh* NewMesh()
{
    Mesh* mesh = CreateObject<Mesh>(&QuarnDefaultAllocator);
    mesh->Reset();
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}
