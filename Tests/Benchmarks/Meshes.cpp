// Mesh combining against a plain loop doing the same transforms and copies (goal: at most 1.5x), and
// reading a quantised mesh against reading the same mesh stored plain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
void InitEngine()
{
    // The lambda runs only on the first call, recording the main thread before engine classes are
    // initialised; later calls only read the already-set static.
    static bool done = [] {
        RecordMainThread();
        InitializeEngineClasses();
        return true;
    }();
    (void)done;
}

// A wavy grid of (cells + 1)^2 vertices with normals and UVs.
Mesh* MakeGrid(int cells, float phase)
{
    // Vertex (x, y) sits at index y * (cells + 1) + x; for cells = 10 that gives 11 * 11 = 121
    // vertices.
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
        {
            // The height is a sine along x shifted by phase and scaled by a cosine along y, so
            // grids built with different phases have different shapes.
            positions.push_back(Vector3f(float(x), std::sin(x * 0.3f + phase) * std::cos(y * 0.2f), float(y)));
            normals.push_back(Vector3f(0, 1, 0));
            // UVs span 0 to 1 across the grid; cells must be nonzero, or this divides by zero.
            uv.push_back(Vector2f(float(x) / cells, float(y) / cells));
        }
    std::vector<UInt32> triangles;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
        {
            // For cells = 10 and the cell at x = 0, y = 0: a = 0, b = 1, c = 11, d = 12, giving
            // triangles (0, 11, 1) and (1, 11, 12); six indices per cell make 600 indices for a
            // 10-cell grid.
            const UInt32 a = UInt32(y * (cells + 1) + x), b = a + 1, c = a + UInt32(cells + 1), d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUV(uv.data(), uv.size());
    mesh->SetTriangles(triangles.data(), triangles.size(), 0, false);
    return mesh;
}

struct Pieces
{
    std::vector<Mesh*> sources;
    std::vector<MeshCombineEntry> entries;
    Pieces()
    {
        InitEngine();
        for (int s = 0; s < 8; ++s)
            sources.push_back(MakeGrid(10, float(s)));  // 121 vertices, 200 triangles each
        // Piece i is placed at (i % 20, 0, i / 20), a 20-wide grid of 10 rows, turned about y by
        // the unit quaternion (0, sin 0.1i, 0, cos 0.1i), with x scale cycling through 1, 1.5 and
        // 2.
        for (int i = 0; i < 200; ++i)
        {
            Matrix4x4f placement;
            placement.SetTRS(Vector3f(float(i % 20), 0, float(i / 20)), Quaternionf(0, std::sin(i * 0.1f), 0, std::cos(i * 0.1f)),
                             Vector3f(1 + (i % 3) * 0.5f, 1, 1));
            // Sources are taken in turn by i % 8, so each of the eight grids is used 25 times.
            entries.push_back({sources[size_t(i) % sources.size()], 0, placement});
        }
    }
};

Pieces& GetPieces()
{
    // Built on the first call and shared by both combine benchmarks, so creating the 8 meshes and
    // 200 placements stays out of the timing.
    static Pieces pieces;
    return pieces;
}

void BM_CombineMeshes200Pieces(benchmark::State& state)
{
    Pieces& pieces = GetPieces();
    // One output mesh is reused by every iteration and deleted only after the loop.
    Mesh* output = NewMesh();
    for (auto _ : state)
    {
        CombineMeshes(pieces.entries, *output, true, true);
        benchmark::DoNotOptimize(output->m_Vertices.data());
    }
    DeleteObject(output);
}
BENCHMARK(BM_CombineMeshes200Pieces)->Unit(benchmark::kMicrosecond);

// The same positions, directions, UVs, offset indices and collision triangles written by hand into
// preallocated arrays, and the bounds of the result.
void BM_PlainLoopSameWork(benchmark::State& state)
{
    Pieces& pieces = GetPieces();
    // Totals are summed before timing: 200 pieces of 121 vertices give 24200 vertices, and 200
    // pieces of 600 indices give 120000 indices.
    size_t vertexTotal = 0, indexTotal = 0;
    for (const MeshCombineEntry& entry : pieces.entries)
    {
        vertexTotal += entry.mesh->m_Vertices.size();
        indexTotal += size_t(entry.mesh->GetIndexCount());
    }
    std::vector<Vector3f> positions(vertexTotal), normals(vertexTotal);
    std::vector<Vector2f> uv(vertexTotal);
    // 16-bit indices are enough here: the largest offset index is 24199, below 65536.
    std::vector<UInt16> indices(indexTotal);
    std::vector<UInt32> collision(indexTotal);
    for (auto _ : state)
    {
        size_t v = 0, written = 0, collided = 0;
        for (const MeshCombineEntry& entry : pieces.entries)
        {
            const Mesh& mesh = *entry.mesh;
            const size_t count = mesh.m_Vertices.size();
            for (size_t i = 0; i < count; ++i)
                positions[v + i] = entry.transform.MultiplyPoint3(mesh.m_Vertices[i]);
            // The rotation is taken from the placement and each column is divided by its length to
            // remove scale; for a piece with x scale 2, column 0 has length 2 and is halved, so
            // normals are turned but not stretched.
            Matrix3x3 rotation(entry.transform);
            for (int column = 0; column < 3; ++column)
            {
                const float length = Magnitude(Vector3f(rotation.Get(0, column), rotation.Get(1, column), rotation.Get(2, column)));
                for (int row = 0; row < 3; ++row)
                    rotation.Get(row, column) /= length;
            }
            for (size_t i = 0; i < count; ++i)
                normals[v + i] = rotation.MultiplyVector3(mesh.m_Normals[i]);
            // UVs are copied as they are, with no transform.
            std::copy(mesh.m_UV.begin(), mesh.m_UV.end(), uv.begin() + v);
            for (int i = 0, n = mesh.GetIndexCount(); i < n; ++i)
                indices[written++] = UInt16(v + mesh.GetIndex(size_t(i)));
            for (UInt32 index : mesh.m_CollisionTriangles)
                collision[collided++] = UInt32(v + index);
            v += count;
        }
        // The bounds are built over every output position after all pieces are written.
        MinMaxAABB box;
        for (const Vector3f& position : positions)
            box.Encapsulate(position);
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(collision.data());
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_PlainLoopSameWork)->Unit(benchmark::kMicrosecond);

std::vector<UInt8> StoredBytes(int level)
{
    InitEngine();
    // A 60-cell grid has 61 * 61 = 3721 vertices.
    Mesh* mesh = MakeGrid(60, 0.5f);  // 3721 vertices
    // Constant tangents are added so the stored mesh also carries a tangent stream.
    const std::vector<Vector4f> tangents(mesh->m_Vertices.size(), Vector4f(1, 0, 0, 1));
    mesh->SetTangents(tangents.data(), tangents.size());
    // The compression level is set before writing; the callers below pass 0 for plain and 2 for
    // compressed.
    mesh->m_MeshCompression = UInt8(level);
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes, 0);
    BinaryWriteTransfer transfer;
    // The writer must be pointed at the cache before the transfer and completed after it, before
    // the bytes are returned.
    transfer.GetCachedWriter().InitWrite(cache);
    mesh->VirtualRedirectTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    // Only the stored bytes are kept; the mesh built to produce them is deleted.
    DeleteObject(mesh);
    return bytes;
}

void ReadMesh(benchmark::State& state, int level)
{
    // Building and storing the mesh happens before timing; only reading is measured.
    std::vector<UInt8> bytes = StoredBytes(level);
    Mesh* mesh = NewMesh();
    for (auto _ : state)
    {
        // A fresh cache and reader each iteration read the whole buffer from offset 0, and the
        // same mesh object is overwritten every time.
        MemoryCacher cache(bytes, UInt32(bytes.size()));
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        mesh->VirtualRedirectTransfer(transfer);
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(mesh->m_Vertices.data());
    }
    // The stored size is reported beside the time, so the plain and level-2 byte counts can be
    // compared.
    state.counters["bytes"] = double(bytes.size());
    DeleteObject(mesh);
}

void BM_ReadPlainMesh(benchmark::State& state) { ReadMesh(state, 0); }
void BM_ReadCompressedMeshLevel2(benchmark::State& state) { ReadMesh(state, 2); }
BENCHMARK(BM_ReadPlainMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCompressedMeshLevel2)->Unit(benchmark::kMicrosecond);
} // namespace
