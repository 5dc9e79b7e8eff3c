/*
 * Links each triangle to its neighbours across shared edges by radix-sorting all edges. It then
 * grows strips greedily, starting from the faces with the fewest neighbours, and tries three start
 * edges per face, keeping the longest. Finally it concatenates the strips with repeated indices.
 * Init builds the adjacency that Compute, BuildBestStrip and FollowStrip read, so Compute needs a
 * successful Init first. m_Used marks faces already placed and persists across BuildBestStrip
 * calls, while m_CandidateUsed is a per-candidate scratch copy. Lengths and indices accumulate in
 * block arrays, and the result points into their exported memory.
 */
#include "Runtime/Filters/Mesh/TriangleStripper.h"

#include <algorithm>
#include <new>

#include "Runtime/Filters/Mesh/RadixSorter.h"

namespace
{
// Matches the pair in either order.
bool SamePair(uint32_t x, uint32_t y, uint32_t p, uint32_t q) { return (x == p && y == q) || (x == q && y == p); }
} // namespace

uint8_t TriangleAdjacency::FindEdge(uint32_t face, uint32_t x, uint32_t y) const
{
    const uint32_t* c = m_Faces[face].corner;
    // With repeated corners the first matching pair wins, so a degenerate face may report an edge
    // other than the one walked.
    if (SamePair(x, y, c[0], c[1]))
        return 0;
    if (SamePair(x, y, c[0], c[2]))
        return 1;
    if (SamePair(x, y, c[1], c[2]))
        return 2;
    return 255;
}

uint32_t TriangleAdjacency::OppositeVertex(uint32_t face, uint32_t x, uint32_t y) const
{
    const uint32_t* c = m_Faces[face].corner;
    // Faces (4, 7, 9) and pair (9, 4): the pair matches c[0], c[2], so 7 is returned.
    if (SamePair(x, y, c[0], c[1]))
        return c[2];
    if (SamePair(x, y, c[0], c[2]))
        return c[1];
    if (SamePair(x, y, c[1], c[2]))
        return c[0];
    return kNoNeighbour;
}

bool TriangleAdjacency::Build(uint32_t faceCount, const uint16_t* indices16, const uint32_t* indices32)
{
    struct Edge
    {
        uint32_t smaller, larger, face;
    };
    m_Faces.assign(faceCount, AdjacentFace());
    // Three edges per face, each stored smaller endpoint first so both faces sharing an edge
    // produce equal records.
    std::vector<Edge> edges(size_t(faceCount) * 3);
    for (uint32_t i = 0; i < faceCount; ++i)
    {
        uint32_t a, b, c;
        if (indices16)
            a = indices16[3 * i], b = indices16[3 * i + 1], c = indices16[3 * i + 2];
        else
            a = indices32[3 * i], b = indices32[3 * i + 1], c = indices32[3 * i + 2];
        m_Faces[i] = {{a, b, c}, {kNoNeighbour, kNoNeighbour, kNoNeighbour}};
        // The order matches FindEdge's numbering, so a record's slot within its face is that
        // face's edge number.
        edges[3 * i] = {std::min(a, b), std::max(a, b), i};
        edges[3 * i + 1] = {std::min(a, c), std::max(a, c), i};
        edges[3 * i + 2] = {std::min(b, c), std::max(b, c), i};
    }

    // Three stable sorts, least important key first: by larger vertex, then smaller, then face.
    const uint32_t edgeCount = uint32_t(edges.size());
    std::vector<uint32_t> keys(edgeCount);
    RadixSorter sorter;
    // Each pass is stable, so after sorting by face, then smaller, then larger, identical edges
    // sit next to each other, ordered by face.
    for (auto field : {&Edge::face, &Edge::smaller, &Edge::larger})
    {
        for (uint32_t k = 0; k < edgeCount; ++k)
            keys[k] = edges[k].*field;
        sorter.Sort(keys.data(), edgeCount, true);
    }
    const uint32_t* ranks = sorter.GetRanks();

    for (uint32_t i = 0; i < edgeCount;)
    {
        const Edge& first = edges[ranks[i]];
        uint32_t end = i + 1;
        while (end < edgeCount && edges[ranks[end]].smaller == first.smaller && edges[ranks[end]].larger == first.larger)
            ++end;
        // An edge in three or more faces has no single neighbour to link, so the whole build fails
        // and leaves no faces.
        if (end - i >= 3)
        {
            m_Faces.clear();
            return false;
        }
        if (end - i == 2)
        {
            const uint32_t f = first.face, g = edges[ranks[i + 1]].face;
            const uint32_t ef = FindEdge(f, first.smaller, first.larger);
            const uint32_t eg = FindEdge(g, first.smaller, first.larger);
            // The link packs the neighbour's face number with its edge number in the top 2 bits.
            // For example, face 5 across its edge 2 gives 5 | (2 << 30) = 0x80000005. A run of one
            // is a border and keeps kNoNeighbour.
            m_Faces[f].link[ef] = g | (eg << 30);
            m_Faces[g].link[eg] = f | (ef << 30);
        }
        i = end;
    }
    return true;
}

bool TriangleStripper::Init(int32_t faceCount, const uint16_t* indices16, const uint32_t* indices32)
{
    // All earlier results are dropped first, so a failed Init leaves the builder with no adjacency
    // for Compute to use.
    m_Adjacency.reset();
    m_Used.clear();
    m_StripCount = 0;
    m_Lengths.reset();
    m_Indices.reset();
    m_TotalLength = 0;
    m_Joined.reset();
    // Without a face there is nothing to link (and no edge list to read).
    if (faceCount <= 0 || uint32_t(faceCount) > TriangleAdjacency::kFaceMask || (!indices16 && !indices32))
        return false;
    try
    {
        // Built in a local so m_Adjacency only ever receives a complete table.
        auto adjacency = std::make_unique<TriangleAdjacency>();
        if (!adjacency->Build(uint32_t(faceCount), indices16, indices32))
            return false;
        m_Adjacency = std::move(adjacency);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

uint32_t TriangleStripper::FollowStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* vertices,
                                       uint32_t* faces, std::vector<uint8_t>& used) const
{
    vertices[0] = oldest;
    vertices[1] = middle;
    uint32_t length = 2;
    uint32_t faceCount = 0;
    for (;;)
    {
        // Example: face (0, 1, 2), oldest 0, middle 1 gives newest 2. The walk then crosses edge
        // (1, 2) into a neighbour (1, 2, 3), whose newest is 3, so the output is 0, 1, 2, 3.
        const uint32_t newest = m_Adjacency->OppositeVertex(face, oldest, middle);
        vertices[length++] = newest;
        faces[faceCount++] = face;
        used[face] = 1;
        const uint8_t edge = m_Adjacency->FindEdge(face, middle, newest);
        // Stops at a degenerate pair, a border or a face already used. The count returned is faces
        // + 2.
        if (edge > 2)
            break;
        const uint32_t link = m_Adjacency->GetFace(face).link[edge];
        if (link == TriangleAdjacency::kNoNeighbour)
            break;
        face = link & TriangleAdjacency::kFaceMask;
        if (used[face])
            break;
        oldest = middle;
        middle = newest;
    }
    return length;
}

uint32_t TriangleStripper::BuildBestStrip(uint32_t startFace)
{
    const uint32_t* corner = m_Adjacency->GetFace(startFace).corner;
    // Each start edge keeps the start face's own corner order.
    const uint32_t starts[3][2] = {{corner[0], corner[1]}, {corner[2], corner[0]}, {corner[1], corner[2]}};
    int best = 0;
    for (int j = 0; j < 3; ++j)
    {
        Candidate& candidate = m_Candidates[j];
        // Each candidate starts from the committed marks, so the candidates do not block one
        // another.
        m_CandidateUsed = m_Used;
        uint32_t* vertices = candidate.vertices.data();
        uint32_t* faces = candidate.faces.data();
        const uint32_t n = FollowStrip(startFace, starts[j][0], starts[j][1], vertices, faces, m_CandidateUsed);
        std::reverse(vertices, vertices + n);
        // Reversed so the forward walk now ends at the start face, whose corners sit at n-3, n-2,
        // n-1 as v2, v1, v0.
        std::reverse(faces, faces + (n - 2));
        // Restarts at the start face from (v2, v1). The walk rewrites the same three vertices,
        // then leaves across the third edge, which the forward walk never crossed.
        const uint32_t m = FollowStrip(startFace, vertices[n - 3], vertices[n - 2], vertices + (n - 3), faces + (n - 3),
                                       m_CandidateUsed);
        // The three shared vertices are counted once. For example, n = 5 and m = 4 give 6
        // vertices, that is 4 faces.
        candidate.length = n + m - 3;
        candidate.firstLength = n;
        // A strict comparison, so ties keep the earliest start edge.
        if (candidate.length > m_Candidates[best].length)
            best = j;
    }

    Candidate& winner = m_Candidates[best];
    uint32_t* vertices = winner.vertices.data();
    uint32_t length = winner.length;
    const uint32_t faceCount = length - 2;
    for (uint32_t i = 0; i < faceCount; ++i)
        m_Used[winner.faces[i]] = 1;

    // The start face sits at position firstLength - 3 with its corners reversed: an odd
    // firstLength would turn it, and every face after it, over.
    if (winner.firstLength & 1)
    {
        if (length == 3 || length == 4)
            std::swap(vertices[1], vertices[2]);
        else
        {
            // Reversing puts the start face at length - firstLength in its own corner order. If
            // that position is odd, copy_backward prepends a copy of the first vertex to make it
            // even. For example, firstLength 5 and length 8 move it from 3 to 4.
            std::reverse(vertices, vertices + length);
            if ((length - winner.firstLength) & 1)
            {
                std::copy_backward(vertices, vertices + length, vertices + length + 1);
                ++length;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        m_Indices->Add(vertices[i]);
    m_Lengths->Add(length);
    // The face count comes from the length before the prepended vertex, which adds only a
    // degenerate triangle.
    return faceCount;
}

bool TriangleStripper::Compute(StripResult& result)
{
    result = StripResult();
    if (!m_Adjacency)
        return false;
    try
    {
        const uint32_t faceCount = m_Adjacency->GetFaceCount();
        m_Lengths = std::make_unique<BlockIntArray>();
        m_Indices = std::make_unique<BlockIntArray>();
        m_Used.assign(faceCount, 0);
        std::vector<uint32_t> neighbours(faceCount);
        for (uint32_t f = 0; f < faceCount; ++f)
        {
            const uint32_t* links = m_Adjacency->GetFace(f).link;
            neighbours[f] = uint32_t(links[0] != TriangleAdjacency::kNoNeighbour) +
                            uint32_t(links[1] != TriangleAdjacency::kNoNeighbour) +
                            uint32_t(links[2] != TriangleAdjacency::kNoNeighbour);
        }
        RadixSorter sorter;
        // Ascending neighbour counts (0 to 3), so the least connected faces start strips first;
        // ties keep face order.
        const uint32_t* order = sorter.Sort(neighbours.data(), faceCount, true).GetRanks();

        for (Candidate& candidate : m_Candidates)
        {
            // A strip covers at most faceCount faces, so faceCount + 2 vertices, and orienting may
            // add one more.
            candidate.vertices.assign(size_t(faceCount) + 5, 0);
            candidate.faces.assign(size_t(faceCount) + 2, 0);
        }
        m_StripCount = 0;
        uint32_t done = 0, position = 0;
        while (done != faceCount)
        {
            // position only moves forward, since used faces stay used. Each strip uses at least
            // its start face, so the loop ends.
            while (m_Used[order[position]])
                ++position;
            done += BuildBestStrip(order[position]);
            ++m_StripCount;
        }
        m_Used.clear();
        m_CandidateUsed.clear();
        for (Candidate& candidate : m_Candidates)
        {
            candidate.vertices = {};
            candidate.faces = {};
        }

        result.stripCount = m_StripCount;
        result.lengths = m_Lengths->Export();
        result.indices = m_Indices->Export();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // A failed join still returns true, with the separate strips left in the result.
    JoinStrips(result);
    return true;
}

void TriangleStripper::JoinStrips(StripResult& result)
{
    try
    {
        auto joined = std::make_unique<BlockIntArray>();
        // The lengths belong to this builder: a strip that loses its leading repeat is shortened.
        uint32_t* lengths = const_cast<uint32_t*>(result.lengths);
        const uint32_t* source = result.indices;
        uint32_t total = 0, last = 0;
        for (int32_t s = 0; s < result.stripCount; ++s)
        {
            const uint32_t* strip = source;
            uint32_t length = lengths[s];
            source += length;
            if (s > 0)
            {
                // The previous strip's last vertex and this strip's first form degenerate
                // triangles between the strips.
                joined->Add(last);
                joined->Add(strip[0]);
                total += 2;
                // Keep every strip's first triangle on an even position so its orientation survives.
                if (total & 1)
                {
                    if (strip[0] != strip[1])
                    {
                        joined->Add(strip[0]);
                        total += 1;
                    }
                    else
                    {
                        ++strip;
                        --length;
                        --lengths[s];
                    }
                }
            }
            for (uint32_t i = 0; i < length; ++i)
                joined->Add(strip[i]);
            total += length;
            if (length)
                last = strip[length - 1];
        }
        m_Joined = std::move(joined);
        m_TotalLength = total;
        result.stripCount = 1;
        // The result now names one strip, whose length lives in the builder.
        result.lengths = &m_TotalLength;
        result.indices = m_Joined->Export();
    }
    catch (const std::bad_alloc&)
    {
        // The separate strips stay in the result.
    }
}

int32_t TriangleListToStrip(const uint32_t* indices, int32_t indexCount, std::vector<uint32_t>& output)
{
    TriangleStripper stripper;
    StripResult result;
    // Init rejects fewer than one face; stripCount stays above 1 only when joining failed.
    if (indexCount < 0 || !stripper.Init(indexCount / 3, nullptr, indices) || !stripper.Compute(result) ||
        result.stripCount != 1)
        return 0;
    output.clear();
    output.reserve(result.lengths[0]);
    output.assign(result.indices, result.indices + result.lengths[0]);
    return 1;
}
