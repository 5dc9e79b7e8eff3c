#pragma once
// Turns an indexed triangle list into one triangle strip: faces are linked across shared edges,
// strips grow greedily from the least connected faces (the longest of three candidates per start
// face), each strip is turned so its start face keeps its orientation, and all strips are joined
// with degenerate triangles. Self-contained: any thread, one builder per caller.
//
// Strip convention: triangle k of strip s is (s[k], s[k+1], s[k+2]) for even k and
// (s[k+1], s[k], s[k+2]) for odd k; a triangle with a repeated vertex draws nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Filters/Mesh/BlockIntArray.h"

// Faces with their neighbours across each edge. Edge 0 is (a, b), edge 1 (a, c), edge 2 (b, c).
// A link holds the neighbour's face number in its low 30 bits and the neighbour's number of the
// shared edge in its top 2 bits; kNoNeighbour when the edge is a border.
struct AdjacentFace
{
    uint32_t corner[3];
    uint32_t link[3];
};

class TriangleAdjacency
{
public:
    static constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;
    static constexpr uint32_t kFaceMask = 0x3FFFFFFFu;

    // False when an edge is shared by three or more faces.
    bool Build(uint32_t faceCount, const uint16_t* indices16, const uint32_t* indices32);
    uint32_t GetFaceCount() const { return uint32_t(m_Faces.size()); }
    const AdjacentFace& GetFace(uint32_t face) const { return m_Faces[face]; }

    // The face's edge number of the vertex pair (either order): 0, 1, 2, or 255 when not an edge.
    uint8_t FindEdge(uint32_t face, uint32_t x, uint32_t y) const;
    // The corner opposite the pair's edge, or kNoNeighbour when the pair is not an edge.
    uint32_t OppositeVertex(uint32_t face, uint32_t x, uint32_t y) const;

private:
    std::vector<AdjacentFace> m_Faces;
};

struct StripResult
{
    int32_t stripCount = 0;
    const uint32_t* lengths = nullptr;
    const uint32_t* indices = nullptr;
};

class TriangleStripper
{
public:
    TriangleStripper() = default;
    ~TriangleStripper() = default;
    TriangleStripper(const TriangleStripper&) = delete;
    TriangleStripper& operator=(const TriangleStripper&) = delete;

    // Corners as 16-bit indices when given, else 32-bit. False on a non-manifold edge, on fewer
    // than one face, or when memory runs out; the builder then holds no adjacency.
    bool Init(int32_t faceCount, const uint16_t* indices16, const uint32_t* indices32);
    // Builds and joins the strips. After success the result names the builder's one joined strip,
    // valid until the next Init or the builder's end.
    bool Compute(StripResult& result);

private:
    struct Candidate
    {
        std::vector<uint32_t> vertices;
        std::vector<uint32_t> faces;
        uint32_t length = 0;
        uint32_t firstLength = 0;
    };

    uint32_t BuildBestStrip(uint32_t startFace);
    uint32_t FollowStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* vertices, uint32_t* faces,
                         std::vector<uint8_t>& used) const;
    void JoinStrips(StripResult& result);

    std::unique_ptr<TriangleAdjacency> m_Adjacency;
    std::vector<uint8_t> m_Used;
    int32_t m_StripCount = 0;
    std::unique_ptr<BlockIntArray> m_Lengths;
    std::unique_ptr<BlockIntArray> m_Indices;
    uint32_t m_TotalLength = 0;
    std::unique_ptr<BlockIntArray> m_Joined;
    Candidate m_Candidates[3];
    std::vector<uint8_t> m_CandidateUsed;
};

// 1 and the strip in output when the triangle list (index count / 3 faces; extra indices are
// ignored) becomes exactly one strip; 0 with output untouched otherwise.
int32_t TriangleListToStrip(const uint32_t* indices, int32_t indexCount, std::vector<uint32_t>& output);
