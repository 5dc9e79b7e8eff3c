/*
 * Converts a mesh's channels to and from the quantised record. Encode turns positions, UVs, the xy
 * pairs of normals and tangents with their signs, skin weights and indices into streams. Validate
 * checks the stream counts against each other and against fixed limits. Decode runs Validate first
 * and only then sizes and fills the mesh's arrays. Skin weights use a variable-length code of one
 * to three codes per vertex, and Encode, CountSkinVertices and Decode must all walk it the same
 * way.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Bits per stored float for levels 1 to 3; Encode passes 0 for any other level.
constexpr int kVertexBits = 20;
constexpr int kUVBits = 16;
constexpr int kNormalBits = 8;
constexpr int kTangentBits = 8;

// No mesh the engine can draw comes near these; a record claiming more is refused before any
// array is sized from its counts (a width-0 stream can claim any count with no data behind it).
constexpr uint64_t kMaxVertices = uint64_t(1) << 24;
constexpr uint64_t kMaxIndices = uint64_t(1) << 26;
constexpr uint64_t kMaxBindPoses = uint64_t(1) << 16;
// A width-0 stream stores no bytes, so nothing in the file backs its count. The counts every other
// stream is measured against (positions and indices) may then only be small: the encoder never
// writes them at width 0 except for a mesh of one point.
constexpr uint64_t kMaxUnbackedItems = uint64_t(1) << 16;

// Weights are stored in steps of 1/31: a vertex's codes add up to 31, the fourth one left implicit
// when all four bones carry weight.
constexpr UInt32 kWeightSteps = 31;

// Rebuilds z of a unit vector from x and y; a pair outside the unit circle is normalised in the plane.
Vector3f UnpackUnitXY(float x, float y, bool zPositive)
{
    // Encode keeps only x, y and the sign of z; z is what remains of the unit length. Example:
    // (0.6, 0) gives s = 0.64 and z = 0.8.
    const float s = 1.0f - x * x - y * y;
    Vector3f v(x, y, 0.0f);
    if (s >= 0.0f)
        v.z = std::sqrt(s);
    else
    {
        // Example: (0.8, 0.8) gives s = -0.28, so the pair is divided by its length 1.131 to
        // (0.707, 0.707) with z = 0.
        const float length = std::sqrt(x * x + y * y);
        if (length > 0.0f)
            v = Vector3f(x / length, y / length, 0.0f);
    }
    if (!zPositive)
        v.z = -v.z;
    return v;
}

// Walks the weight codes as decoding does, counting the vertices they describe and the bone
// indices they read. False when the codes end inside a vertex.
bool CountSkinVertices(const std::vector<UInt32>& codes, uint64_t& vertices, uint64_t& indices)
{
    vertices = 0;
    indices = 0;
    UInt32 sum = 0;
    int slot = 0;
    for (UInt32 code : codes)
    {
        ++indices;
        ++slot;
        // Each code is capped at 32 before it is added, so a huge code from a file cannot wrap the
        // sum; Decode caps the same way, so both end vertices at the same codes.
        sum += std::min(code, kWeightSteps + 1);
        // A vertex ends once its codes pass 30 (together 31) or after three codes. Example: codes
        // 12, 9, 6 end at the third code with sum 27, so that vertex reads four bone indices;
        // codes 15, 16 end at sum 31 with two.
        if (sum > kWeightSteps - 1 || slot == 3)
        {
            if (sum <= kWeightSteps - 1)
                ++indices; // the implicit fourth weight still names its bone
            ++vertices;
            slot = 0;
            sum = 0;
        }
    }
    // A nonzero slot means the last vertex was cut short.
    return slot == 0;
}
} // namespace

void CompressedMesh::Encode(const Mesh& mesh, int level)
{
    // Levels outside 1 to 3 still encode every channel, only at width 0.
    const bool knownLevel = level >= 1 && level <= 3;
    const size_t n = mesh.m_Vertices.size();

    // Positions go as one flat run of 3n floats; Validate later derives n from this count.
    m_Vertices.Encode(n ? &mesh.m_Vertices[0].x : nullptr, n * 3, knownLevel ? kVertexBits : 0, false);

    // The index bytes are copied into a typed array rather than read in place; a trailing byte
    // that does not complete an index is left out (size / 2 or size / 4).
    if (mesh.Uses16BitIndices())
    {
        std::vector<UInt16> indices(mesh.m_IndexBuffer.size() / 2);
        std::copy_n(mesh.m_IndexBuffer.data(), indices.size() * 2, reinterpret_cast<UInt8*>(indices.data()));
        m_Triangles.Encode(indices.data(), indices.size());
    }
    else
    {
        std::vector<UInt32> indices(mesh.m_IndexBuffer.size() / 4);
        std::copy_n(mesh.m_IndexBuffer.data(), indices.size() * 4, reinterpret_cast<UInt8*>(indices.data()));
        m_Triangles.Encode(indices.data(), indices.size());
    }

    const int uvBits = knownLevel ? kUVBits : 0;
    // All of UV0 is followed by all of UV1, giving 2n or 4n floats; Decode splits them at 2n.
    if (!mesh.m_UV.empty())
    {
        std::vector<float> uvs;
        uvs.reserve((mesh.m_UV.size() + mesh.m_UV1.size()) * 2);
        for (const Vector2f& uv : mesh.m_UV)
            uvs.insert(uvs.end(), {uv.x, uv.y});
        if (!mesh.m_UV1.empty())
            for (const Vector2f& uv : mesh.m_UV1)
                uvs.insert(uvs.end(), {uv.x, uv.y});
        m_UV.Encode(uvs.data(), uvs.size(), uvBits, true);
    }
    else if (!mesh.m_UV1.empty())
    {
        LogMessage("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs "
                   "will be dropped.",
                   0, "Runtime/Filters/Mesh/CompressedMesh", 343, kLogModeError);
    }

    // Each normal keeps x and y as floats and whether z is positive as a 0 or 1 integer;
    // UnpackUnitXY rebuilds z on decode.
    if (!mesh.m_Normals.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.m_Normals.size() * 2);
        signs.reserve(mesh.m_Normals.size());
        for (const Vector3f& normal : mesh.m_Normals)
        {
            xy.insert(xy.end(), {normal.x, normal.y});
            signs.push_back(normal.z > 0.0f ? 1 : 0);
        }
        m_Normals.Encode(xy.data(), xy.size(), knownLevel ? kNormalBits : 0, false);
        m_NormalSigns.Encode(signs.data(), signs.size());
    }

    // Tangents store two signs each, that of z and then that of w, so m_TangentSigns holds 2n
    // values.
    if (!mesh.m_Tangents.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.m_Tangents.size() * 2);
        signs.reserve(mesh.m_Tangents.size() * 2);
        for (const Vector4f& tangent : mesh.m_Tangents)
        {
            xy.insert(xy.end(), {tangent.x, tangent.y});
            signs.push_back(tangent.z > 0.0f ? 1 : 0);
            signs.push_back(tangent.w > 0.0f ? 1 : 0);
        }
        m_Tangents.Encode(xy.data(), xy.size(), knownLevel ? kTangentBits : 0, false);
        m_TangentSigns.Encode(signs.data(), signs.size());
    }

    // Each influence becomes one to three weight codes in steps of 1/31 and one to four bone
    // indices.
    if (!mesh.m_Skin.empty())
    {
        std::vector<UInt32> codes;
        std::vector<UInt32> bones;
        codes.reserve(mesh.m_Skin.size() * 3);
        bones.reserve(mesh.m_Skin.size() * 4);
        for (const BoneInfluence& influence : mesh.m_Skin)
        {
            // last is the highest slot with a nonzero weight; weights after it are not stored.
            int last = 0;
            for (int slot = 3; slot >= 1; --slot)
                if (influence.weight[slot] != 0.0f)
                {
                    last = slot;
                    break;
                }
            UInt32 sum = 0;
            int j = 0;
            // Codes stop after the last used slot, after three codes, or once they already add up
            // to 31.
            while (j <= last && j <= 2 && sum <= kWeightSteps - 1)
            {
                const float scaled = influence.weight[j] * (float)kWeightSteps;
                // Negative or zero weights give code 0, and the clamp keeps the conversion to
                // UInt32 in range. Truncation, not rounding: 0.4 gives 12.4 and code 12.
                const UInt32 code = scaled > 0.0f ? (UInt32)std::min(scaled, 4294967040.0f) : 0;
                codes.push_back(code);
                bones.push_back((UInt32)influence.boneIndex[j]);
                sum += code;
                ++j;
            }
            // With fewer than three codes the last one takes the remainder, so the vertex ends at
            // exactly 31: weights 0.5, 0.5 give 15 and 15, and the second becomes 16. With three
            // codes below 31 the fourth weight stays implicit but its bone is still stored: 0.4,
            // 0.3, 0.2, 0.1 give 12, 9, 6 and four bones, and Decode makes the fourth weight 4/31.
            if (j <= 2 && sum <= kWeightSteps - 1)
                codes.back() += kWeightSteps - sum;
            else if (j == 3 && sum <= kWeightSteps - 1)
                bones.push_back((UInt32)influence.boneIndex[3]);
        }
        m_Weights.Encode(codes.data(), codes.size());
        m_BoneIndices.Encode(bones.data(), bones.size());
    }
}

// Checks run in order: widths and data sizes, counts against the vertex count n and fixed limits,
// and last a decode of the weight codes, whose count is bounded by then.
bool CompressedMesh::Validate(std::string& error) const
{
    const struct
    {
        const char* name;
        bool wellFormed;
    } streams[] = {
        {"m_Vertices", m_Vertices.IsWellFormed()},     {"m_UV", m_UV.IsWellFormed()},
        {"m_BindPoses", m_BindPoses.IsWellFormed()},   {"m_Normals", m_Normals.IsWellFormed()},
        {"m_Tangents", m_Tangents.IsWellFormed()},     {"m_Weights", m_Weights.IsWellFormed()},
        {"m_NormalSigns", m_NormalSigns.IsWellFormed()}, {"m_TangentSigns", m_TangentSigns.IsWellFormed()},
        {"m_BoneIndices", m_BoneIndices.IsWellFormed()}, {"m_Triangles", m_Triangles.IsWellFormed()},
    };
    for (const auto& stream : streams)
        if (!stream.wellFormed)
        {
            error = std::string(stream.name) + " has a width above 32 or less data than its items need";
            return false;
        }

    // n is the vertex count every other stream is measured against; 30 floats give 10 vertices, 31
    // are refused.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (m_Vertices.m_NumItems % 3 != 0 || n > kMaxVertices)
    {
        error = "m_Vertices holds " + std::to_string(m_Vertices.m_NumItems) + " floats, not the positions of a mesh";
        return false;
    }
    // Width 0 means no bytes back the count, so these two counts get their own smaller cap.
    if ((m_Vertices.m_BitSize == 0 && m_Vertices.m_NumItems > kMaxUnbackedItems) ||
        (m_Triangles.m_BitSize == 0 && m_Triangles.m_NumItems > kMaxUnbackedItems))
    {
        error = "a stream of width 0 claims " +
                std::to_string(std::max(m_Vertices.m_BitSize == 0 ? m_Vertices.m_NumItems : 0u,
                                        m_Triangles.m_BitSize == 0 ? m_Triangles.m_NumItems : 0u)) +
                " items with no data behind them";
        return false;
    }
    if (m_Triangles.m_NumItems > kMaxIndices)
    {
        error = "m_Triangles claims " + std::to_string(m_Triangles.m_NumItems) + " indices";
        return false;
    }
    // UVs are absent (0), UV0 only (2n) or UV0 then UV1 (4n).
    if (m_UV.m_NumItems != 0 && m_UV.m_NumItems != 2 * n && m_UV.m_NumItems != 4 * n)
    {
        error = "m_UV holds " + std::to_string(m_UV.m_NumItems) + " floats for " + std::to_string(n) + " vertices";
        return false;
    }
    // Each bind pose is 16 floats; 40 floats are refused as not whole matrices.
    if (m_BindPoses.m_NumItems % 16 != 0 || m_BindPoses.m_NumItems / 16 > kMaxBindPoses)
    {
        error = "m_BindPoses holds " + std::to_string(m_BindPoses.m_NumItems) + " floats, not whole matrices";
        return false;
    }
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
    {
        error = "the normal streams do not hold one normal per vertex";
        return false;
    }
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
    {
        error = "the tangent streams do not hold one tangent per vertex";
        return false;
    }
    if (m_Weights.m_NumItems != 0)
    {
        // Bounding the counts before decoding keeps the codes array at most 3n long.
        if (m_Weights.m_NumItems > 3 * n || m_BoneIndices.m_NumItems > 4 * n)
        {
            error = "the skin streams hold more weights than " + std::to_string(n) + " vertices can have";
            return false;
        }
        std::vector<UInt32> codes(m_Weights.m_NumItems);
        m_Weights.Decode(codes.data());
        uint64_t vertices = 0, indices = 0;
        // The walk must use up every code and bone index and end on exactly n vertices; Decode
        // relies on this to index m_Skin and the bones without further checks.
        if (!CountSkinVertices(codes, vertices, indices) || vertices != n || indices != m_BoneIndices.m_NumItems)
        {
            error = "the skin streams do not describe one bone influence per vertex";
            return false;
        }
    }
    return true;
}

// Each channel stream is decoded into the mesh only when its count is nonzero; a channel whose
// stream is empty keeps whatever the mesh held.
bool CompressedMesh::Decode(Mesh& mesh, std::string& error) const
{
    if (!Validate(error))
        return false;

    const size_t n = m_Vertices.m_NumItems / 3;
    // The mesh's current index width picks the element type; the record's indices are decoded into
    // that type and copied as bytes. Example: 36 indices fill 72 bytes at 16 bits or 144 at 32.
    if (mesh.Uses16BitIndices())
    {
        mesh.m_IndexBuffer.assign((size_t)m_Triangles.m_NumItems * 2, 0);
        std::vector<UInt16> indices(m_Triangles.m_NumItems);
        m_Triangles.Decode(indices.data());
        std::copy_n(reinterpret_cast<const UInt8*>(indices.data()), indices.size() * 2, mesh.m_IndexBuffer.data());
    }
    else
    {
        mesh.m_IndexBuffer.assign((size_t)m_Triangles.m_NumItems * 4, 0);
        std::vector<UInt32> indices(m_Triangles.m_NumItems);
        m_Triangles.Decode(indices.data());
        std::copy_n(reinterpret_cast<const UInt8*>(indices.data()), indices.size() * 4, mesh.m_IndexBuffer.data());
    }

    // With n = 0 the positions are cleared rather than decoded into an empty array.
    mesh.m_Vertices.resize(n);
    if (n)
        m_Vertices.Decode(&mesh.m_Vertices[0].x, 0, (long long)n * 3);
    else
        mesh.m_Vertices.clear();

    if (m_UV.m_NumItems != 0)
    {
        mesh.m_UV.resize(n);
        // The first 2n floats go to UV0; with 4n, the next 2n, from offset 2n, go to UV1.
        m_UV.Decode(&mesh.m_UV[0].x, 0, (long long)n * 2);
        if (m_UV.m_NumItems == 4 * n)
        {
            mesh.m_UV1.resize(n);
            m_UV.Decode(&mesh.m_UV1[0].x, n * 2, (long long)n * 2);
        }
    }

    if (m_BindPoses.m_NumItems != 0)
    {
        // Matrices are decoded as one flat float array and copied 16 at a time.
        mesh.m_BindPose.resize(m_BindPoses.m_NumItems / 16);
        std::vector<float> elements(m_BindPoses.m_NumItems);
        m_BindPoses.Decode(elements.data());
        for (size_t m = 0; m < mesh.m_BindPose.size(); ++m)
            std::copy_n(&elements[m * 16], 16, mesh.m_BindPose[m].GetPtr());
    }

    if (m_Normals.m_NumItems != 0)
    {
        std::vector<float> xy(m_Normals.m_NumItems);
        std::vector<UInt32> signs(m_NormalSigns.m_NumItems);
        m_Normals.Decode(xy.data());
        m_NormalSigns.Decode(signs.data());
        mesh.m_Normals.resize(n);
        // signs[i] is the sign of z for normal i.
        for (size_t i = 0; i < n; ++i)
            mesh.m_Normals[i] = UnpackUnitXY(xy[2 * i], xy[2 * i + 1], signs[i] != 0);
    }

    if (m_Tangents.m_NumItems != 0)
    {
        std::vector<float> xy(m_Tangents.m_NumItems);
        std::vector<UInt32> signs(m_TangentSigns.m_NumItems);
        m_Tangents.Decode(xy.data());
        m_TangentSigns.Decode(signs.data());
        mesh.m_Tangents.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // Sign 2i orients z; sign 2i+1 becomes w as 1 or -1.
            const Vector3f v = UnpackUnitXY(xy[2 * i], xy[2 * i + 1], signs[2 * i] != 0);
            mesh.m_Tangents[i] = Vector4f(v.x, v.y, v.z, signs[2 * i + 1] != 0 ? 1.0f : -1.0f);
        }
    }

    if (m_Weights.m_NumItems != 0)
    {
        std::vector<UInt32> codes(m_Weights.m_NumItems);
        std::vector<UInt32> bones(m_BoneIndices.m_NumItems);
        m_Weights.Decode(codes.data());
        m_BoneIndices.Decode(bones.data());
        // Every vertex starts as a default influence and is filled slot by slot while the codes
        // are walked exactly as in CountSkinVertices.
        mesh.m_Skin.assign(n, BoneInfluence());
        size_t vertex = 0, read = 0;
        int slot = 0;
        UInt32 sum = 0;
        for (UInt32 code : codes)
        {
            BoneInfluence& influence = mesh.m_Skin[vertex];
            influence.weight[slot] = (float)((double)code / (double)kWeightSteps);
            influence.boneIndex[slot] = (SInt32)bones[read++];
            ++slot;
            sum += std::min(code, kWeightSteps + 1);
            bool complete = false;
            // Codes together past 30 end the vertex, and later slots get weight 0 and bone 0.
            // Example: codes 15, 16 give 15/31 and 16/31.
            if (sum > kWeightSteps - 1)
            {
                for (int j = slot; j < 4; ++j)
                {
                    influence.weight[j] = 0.0f;
                    influence.boneIndex[j] = 0;
                }
                complete = true;
            }
            else if (slot == 3)
            {
                // After three codes below 31 the fourth weight is the remainder and reads one more
                // bone index. Example: 12, 9, 6 give a fourth weight of 4/31.
                influence.weight[3] = (float)((double)(kWeightSteps - sum) / (double)kWeightSteps);
                influence.boneIndex[3] = (SInt32)bones[read++];
                complete = true;
            }
            if (complete)
            {
                ++vertex;
                slot = 0;
                sum = 0;
            }
        }
    }
    return true;
}
