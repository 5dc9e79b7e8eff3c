/*
 * Combines chosen submeshes of several meshes into one output mesh with 16-bit indices.
 * CombineMeshes first walks the entries to total the vertices, indices, collision triangles and
 * bind poses, and to learn which channels any input has. If every chosen submesh is a strip, the
 * output stays one strip joined by degenerate triangles; otherwise strips are converted to
 * triangle lists. It then sizes the output arrays and, per entry, copies positions and channels at
 * a running vertex offset, shifting indices, bone indices and collision triangles by that offset
 * and building submesh and mesh bounds. The helpers count strip triangles, strip scale from a
 * transform, list the vertices a submesh uses and fill missing channels with defaults.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// 16-bit indices reach vertices 0..65535.
constexpr size_t kMaxCombinedVertices = 65536;

// Counts the non-degenerate triangles of a strip: each window of three indices counts only if all
// three differ, so 0,1,2,2,3 gives one triangle from its three windows.
UInt32 CountStripTriangles(const UInt16* strip, size_t count)
{
    UInt32 triangles = 0;
    for (size_t i = 0; i + 2 < count; ++i)
        if (strip[i] != strip[i + 1] && strip[i] != strip[i + 2] && strip[i + 1] != strip[i + 2])
            ++triangles;
    return triangles;
}

// The rotation part of a placement without its scale, for directions. A column of length zero
// (a flattened axis) is left as it is rather than divided by zero.
Matrix4x4f DirectionMatrix(const Matrix4x4f& transform)
{
    // Translation is dropped by keeping only the 3x3 part, and each of its three columns is then
    // divided by its length to remove per-axis scale.
    Matrix3x3 rotation(transform);
    for (int column = 0; column < 3; ++column)
    {
        const Vector3f axis(rotation.Get(0, column), rotation.Get(1, column), rotation.Get(2, column));
        const float length = Magnitude(axis);
        if (length > 0.0f)
            for (int row = 0; row < 3; ++row)
                rotation.Get(row, column) /= length;
    }
    return Matrix4x4f(rotation);
}

// The distinct vertices a submesh's indices use, in ascending order.
std::vector<UInt32> UsedVertices(const Mesh& mesh, const SubMesh& subMesh)
{
    // One flag per vertex, set for each index the submesh reads, so every index must be below the
    // vertex count. Collecting the set flags yields each vertex once, in ascending order.
    std::vector<UInt8> used(mesh.m_Vertices.size(), 0);
    const size_t first = subMesh.firstByte / size_t(mesh.GetIndexSize());
    for (size_t i = 0; i < subMesh.indexCount; ++i)
        used[mesh.GetIndex(first + i)] = 1;
    std::vector<UInt32> vertices;
    for (size_t v = 0; v < used.size(); ++v)
        if (used[v])
            vertices.push_back(UInt32(v));
    return vertices;
}

// Copies the source into out at offset when it has one element per vertex of the piece; otherwise
// writes fallback for each of the piece's count vertices. out must already be sized to cover
// offset plus count.
template<class Element>
void FillChannel(std::vector<Element>& out, size_t offset, const std::vector<Element>& source, size_t count,
                 const Element& fallback)
{
    if (source.size() == count)
        std::copy(source.begin(), source.end(), out.begin() + offset);
    else
        std::fill(out.begin() + offset, out.begin() + offset + count, fallback);
}
} // namespace

// The output must not be one of the inputs, every chosen submesh index must exist, and the vertex
// total must fit 16-bit indices. Any failure logs an error and returns before the output's arrays
// are touched. Null mesh entries are skipped and produce no output submesh.
void CombineMeshes(const std::vector<MeshCombineEntry>& entries, Mesh& output, bool mergeSubMeshes,
                   bool useTransforms)
{
    // Cached skin views are dropped first, so this happens even on the early returns below.
    output.ResetSkinViews();

    size_t vertexTotal = 0, collisionTotal = 0, bindPoseTotal = 0, entryCount = 0;
    bool hasNormals = false, hasTangents = false, hasUV = false, hasUV1 = false, hasColors = false, hasSkin = false;
    bool allStrips = true;
    size_t stripTotal = 0;
    for (const MeshCombineEntry& entry : entries)
    {
        const Mesh* mesh = entry.mesh;
        if (!mesh)
            continue;
        if (mesh == &output)
        {
            ErrorString("Output mesh can't be the same as one of the input meshes!");
            return;
        }
        hasNormals |= !mesh->m_Normals.empty();
        hasTangents |= !mesh->m_Tangents.empty();
        hasUV |= !mesh->m_UV.empty();
        hasUV1 |= !mesh->m_UV1.empty();
        hasColors |= !mesh->m_Colors.empty();
        // A skin counts only when it comes with bind poses; the bind pose counts of such meshes
        // are summed for the concatenated array.
        if (!mesh->m_Skin.empty() && !mesh->m_BindPose.empty())
        {
            hasSkin = true;
            bindPoseTotal += mesh->m_BindPose.size();
        }
        vertexTotal += mesh->m_Vertices.size();
        collisionTotal += mesh->m_CollisionTriangles.size();
        ++entryCount;
        // The submesh index is checked here only until a list appears; from then on the conversion
        // loop below checks it for every entry.
        if (allStrips)
        {
            if (entry.subMeshIndex < 0 || entry.subMeshIndex >= mesh->GetSubMeshCount())
            {
                ErrorString(FormatString("Submesh index out of range: %d!", entry.subMeshIndex));
                return;
            }
            const SubMesh& subMesh = mesh->m_SubMeshes[entry.subMeshIndex];
            if (subMesh.isTriStrip)
            {
                if (subMesh.indexCount > 0)
                {
                    // Example: after a first strip of 5 indices the total is odd, so 3 joint
                    // indices are reserved and the next strip starts at 8; after 4 indices it
                    // would be 2, starting at 6. This must match the joint written in the copy
                    // loop.
                    if (stripTotal != 0)
                        stripTotal += (stripTotal & 1) ? 3 : 2;  // room for the joint
                    stripTotal += subMesh.indexCount;
                }
            }
            else
                allStrips = false;
        }
    }

    // Strips are turned into lists only when some piece is a list.
    std::vector<std::vector<UInt32>> convertedStrips;
    size_t listTotal = 0;
    // Each strip's triangle list is stored per entry so the copy loop can shift it by the vertex
    // offset; list submeshes count their own indices.
    if (!allStrips)
    {
        convertedStrips.resize(entries.size());
        for (size_t e = 0; e < entries.size(); ++e)
        {
            const Mesh* mesh = entries[e].mesh;
            if (!mesh)
                continue;
            const int subMeshIndex = entries[e].subMeshIndex;
            if (subMeshIndex < 0 || subMeshIndex >= mesh->GetSubMeshCount())
            {
                ErrorString("Submesh index out of range!");
                return;
            }
            const SubMesh& subMesh = mesh->m_SubMeshes[subMeshIndex];
            if (subMesh.isTriStrip)
            {
                mesh->GetSubMeshTriangles(convertedStrips[e], unsigned(subMeshIndex));
                listTotal += convertedStrips[e].size();
            }
            else
                listTotal += subMesh.indexCount;
        }
    }

    // The limit is checked only after the conversion pass, which may itself return on a bad
    // submesh index; either way the output is still untouched.
    if (vertexTotal > kMaxCombinedVertices)
    {
        ErrorString(FormatString("Combining meshes would give %zu vertices, more than 16-bit indices can address "
                                 "(65536); the meshes are not combined.",
                                 vertexTotal));
        return;
    }

    // Every array is either emptied or fully overwritten below; resizing in place instead of
    // clearing first spares refilling storage of the same size (the common case: one output
    // recombined every frame).
    output.m_Use16BitIndices = 1;
    // Without merging there is one output submesh per non-null entry, filled in entry order.
    output.m_SubMeshes.assign(mergeSubMeshes ? 1 : entryCount, SubMesh());
    output.m_Vertices.resize(vertexTotal);
    output.m_CollisionTriangles.resize(collisionTotal);
    output.m_CollisionVertexCount = 0;
    const size_t indexTotal = allStrips ? stripTotal : listTotal;
    // Two bytes per index, since the output always uses 16-bit indices.
    output.m_IndexBuffer.resize(indexTotal * 2);
    if (!hasNormals)
        output.m_Normals.clear();
    if (!hasTangents)
        output.m_Tangents.clear();
    if (!hasUV)
        output.m_UV.clear();
    if (!hasUV1)
        output.m_UV1.clear();
    if (!hasColors)
        output.m_Colors.clear();
    // The skin is rebuilt from scratch because vertices of inputs without a skin must get the
    // default influence, which assign provides.
    output.m_Skin.clear();
    output.MarkPhysicsStale();
    if (mergeSubMeshes)
    {
        SubMesh& merged = output.m_SubMeshes[0];
        merged.indexCount = UInt32(indexTotal);
        merged.isTriStrip = allStrips ? 1 : 0;
        // A merged strip's triangle count needs the written indices, so it is set after the copy
        // loop.
        if (!allStrips)
            merged.triangleCount = UInt32(listTotal / 3);
    }
    if (hasNormals)
        output.m_Normals.resize(vertexTotal);
    if (hasTangents)
        output.m_Tangents.resize(vertexTotal);
    if (hasUV)
        output.m_UV.resize(vertexTotal);
    if (hasUV1)
        output.m_UV1.resize(vertexTotal);
    if (hasColors)
        output.m_Colors.resize(vertexTotal);
    if (hasSkin)
    {
        output.m_Skin.assign(vertexTotal, BoneInfluence());
        output.m_BindPose.resize(bindPoseTotal);
    }

    UInt16* indices = reinterpret_cast<UInt16*>(output.m_IndexBuffer.data());
    size_t written = 0, collisionWritten = 0, vertexOffset = 0, bindPoseOffset = 0, outSubMesh = 0;
    // Submesh boxes are the boxes of the positions the indices use. A piece's indices use the same
    // source vertices wherever the piece is placed, so each source submesh's vertex set is found
    // once and only those placed positions are visited, not every index again.
    std::map<std::pair<const Mesh*, int>, std::vector<UInt32>> usedVerticesOf;
    MinMaxAABB mergedBox;
    bool mergedBoxUsed = false;
    UInt32 collisionVertexCount = 0;
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const Mesh* mesh = entries[e].mesh;
        if (!mesh)
            continue;
        const Matrix4x4f& transform = entries[e].transform;
        const size_t count = mesh->m_Vertices.size();
        // v is this piece's first output vertex; the piece's indices and collision indices are all
        // shifted by it.
        const size_t v = vertexOffset;

        if (useTransforms)
            transform.MultiplyPoints(mesh->m_Vertices.data(), output.m_Vertices.data() + v, count);
        else
            std::copy(mesh->m_Vertices.begin(), mesh->m_Vertices.end(), output.m_Vertices.begin() + v);

        // The direction matrix is built only when some normals or tangents of this piece will
        // actually be transformed.
        const bool directionsChange = useTransforms && ((hasNormals && mesh->m_Normals.size() == count) ||
                                                        (hasTangents && mesh->m_Tangents.size() == count));
        const Matrix4x4f directions = directionsChange ? DirectionMatrix(transform) : Matrix4x4f::identity;
        if (hasNormals)
        {
            // Normals of a placed piece are rotated without scale. Otherwise FillChannel copies
            // them unchanged, or writes the upward default when the piece lacks them.
            if (mesh->m_Normals.size() == count && useTransforms)
                directions.MultiplyVectors(mesh->m_Normals.data(), output.m_Normals.data() + v, count);
            else
                FillChannel(output.m_Normals, v, mesh->m_Normals, count, Vector3f(0, 1, 0));
        }
        if (hasTangents)
        {
            // Tangent xyz is rotated like a normal and w is carried over. Pieces without
            // per-vertex tangents are copied or get (1,0,0,1) through FillChannel.
            if (mesh->m_Tangents.size() == count && useTransforms)
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const Vector4f& t = mesh->m_Tangents[i];
                    const Vector3f d = directions.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                    output.m_Tangents[v + i] = Vector4f(d.x, d.y, d.z, t.w);
                }
            }
            else
                FillChannel(output.m_Tangents, v, mesh->m_Tangents, count, Vector4f(1, 0, 0, 1));
        }
        if (hasUV)
            FillChannel(output.m_UV, v, mesh->m_UV, count, Vector2f(0, 0));
        if (hasUV1)
            FillChannel(output.m_UV1, v, mesh->m_UV1, count, Vector2f(0, 0));
        // Missing colours default to opaque white.
        if (hasColors)
            FillChannel(output.m_Colors, v, mesh->m_Colors, count, ColorRGBA8(255, 255, 255, 255));
        // Bone indices are shifted past the bind poses of earlier skinned pieces: if the first
        // piece brought 3 bind poses, bone 1 of the second piece becomes 4. Vertices of unskinned
        // pieces keep the default influence.
        if (hasSkin && mesh->m_Skin.size() == count)
        {
            for (size_t i = 0; i < count; ++i)
            {
                BoneInfluence influence = mesh->m_Skin[i];
                for (SInt32& bone : influence.boneIndex)
                    bone += SInt32(bindPoseOffset);
                output.m_Skin[v + i] = influence;
            }
            if (!mesh->m_BindPose.empty())
            {
                std::copy(mesh->m_BindPose.begin(), mesh->m_BindPose.end(), output.m_BindPose.begin() + bindPoseOffset);
                bindPoseOffset += mesh->m_BindPose.size();
            }
        }

        // The submesh index was validated in the tally or conversion pass, so it is read directly
        // here.
        const SubMesh& source = mesh->m_SubMeshes[entries[e].subMeshIndex];
        const size_t first = source.firstByte / size_t(mesh->GetIndexSize());
        if (allStrips)
        {
            if (written > 0 && source.indexCount > 0)
            {
                // Degenerate triangles join the strips; an odd count so far repeats the first index
                // once more so the next strip starts on an even position and keeps its winding.
                const UInt16 last = indices[written - 1];
                // With 5 indices written, the joint is last, start, start, so the next strip
                // begins at position 8; with 4 written it is last, start, beginning at 6. The
                // values fit UInt16 because the vertex total was limited to 65536.
                const UInt16 start = UInt16(v + mesh->GetIndex(first));
                const bool odd = (written & 1) != 0;
                indices[written++] = last;
                indices[written++] = start;
                if (odd)
                    indices[written++] = start;
            }
            const size_t begin = written;
            for (size_t i = 0; i < source.indexCount; ++i)
                indices[written++] = UInt16(v + mesh->GetIndex(first + i));
            if (!mergeSubMeshes)
            {
                SubMesh& out = output.m_SubMeshes[outSubMesh];
                out.firstByte = UInt32(begin * 2);
                out.indexCount = source.indexCount;
                out.isTriStrip = 1;
                // Counted on the shifted output indices; the joint before begin is not part of
                // this submesh.
                out.triangleCount = CountStripTriangles(indices + begin, source.indexCount);
                out.firstVertex = UInt32(v);
                out.vertexCount = UInt32(count);
            }
        }
        else
        {
            const size_t begin = written;
            // Converted strips already hold triangle-list indices relative to the source mesh, so
            // only the offset is added.
            if (source.isTriStrip)
                for (UInt32 index : convertedStrips[e])
                    indices[written++] = UInt16(v + index);
            else
                for (size_t i = 0; i < source.indexCount; ++i)
                    indices[written++] = UInt16(v + mesh->GetIndex(first + i));
            if (!mergeSubMeshes)
            {
                SubMesh& out = output.m_SubMeshes[outSubMesh];
                out.firstByte = UInt32(begin * 2);
                out.indexCount = UInt32(written - begin);
                out.isTriStrip = 0;
                out.triangleCount = UInt32((written - begin) / 3);
                out.firstVertex = UInt32(v);
                out.vertexCount = UInt32(count);
            }
        }

        // Collision triangles go in place, each piece after the ones before it.
        for (UInt32 index : mesh->m_CollisionTriangles)
        {
            // Example: a piece placed at vertex 100 with collision index 7 writes 107 and raises
            // the collision vertex count to at least 108.
            const UInt32 shifted = UInt32(v + index);
            output.m_CollisionTriangles[collisionWritten++] = shifted;
            collisionVertexCount = std::max(collisionVertexCount, shifted + 1);
        }
        // The cache key is the mesh and submesh index, so a submesh placed many times computes its
        // vertex set once. A cached set that is empty while the submesh has indices is recomputed.
        std::vector<UInt32>& usedVertices = usedVerticesOf[{mesh, entries[e].subMeshIndex}];
        if (usedVertices.empty() && source.indexCount > 0)
            usedVertices = UsedVertices(*mesh, source);
        // The box uses the placed positions already written to the output, so it reflects this
        // piece's transform.
        MinMaxAABB pieceBox;
        for (UInt32 vertex : usedVertices)
            pieceBox.Encapsulate(output.m_Vertices[v + vertex]);
        if (!usedVertices.empty())
        {
            mergedBox.Encapsulate(pieceBox);
            mergedBoxUsed = true;
        }
        // A submesh with no used vertices gets a zero box at the origin.
        if (!mergeSubMeshes)
            output.m_SubMeshes[outSubMesh].localAABB =
                usedVertices.empty() ? AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)) : AABB(pieceBox);

        vertexOffset += count;
        ++outSubMesh;
    }
    output.m_CollisionVertexCount = SInt32(collisionVertexCount);

    if (mergeSubMeshes)
    {
        SubMesh& merged = output.m_SubMeshes[0];
        merged.firstVertex = 0;
        merged.vertexCount = UInt32(vertexTotal);
        if (allStrips)
            merged.triangleCount = CountStripTriangles(indices, indexTotal);
    }
    // The skin was replaced, so cached views are dropped again after the copy.
    output.ResetSkinViews();
    output.SetChannelsDirty(Mesh::kVerticesDirty | Mesh::kIndicesDirty);
    if (mergeSubMeshes)
        output.m_SubMeshes[0].localAABB = mergedBoxUsed ? AABB(mergedBox) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Mesh bounds take every output vertex, including ones no index uses, unlike the submesh
    // boxes.
    MinMaxAABB all;
    for (const Vector3f& position : output.m_Vertices)
        all.Encapsulate(position);
    output.SetBounds(output.m_Vertices.empty() ? AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)) : AABB(all));
}
