// Meshes made by the builder's generators, read back through the engine's own loader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/BundleDump.h"
#include "Tools/BundleBuilder/MeshSources.h"


// Expected extents are half the shape sizes. The cube {1,2,3} gives (0.5,1,1.5) and volume 6. The
// default sphere has extent 0.5, so radius 0.5 and volume 4/3·π·0.125 ≈ 0.524. The capsule of
// height 3 with radius 0.5 is that sphere plus a cylinder π·0.25·2, since 3 − 2·0.5 = 2. The plane
// {4,2} is flat in y, giving extent (2,0,1).
TEST_F(BundleTest, ShapeGeneratorsMakeClosedOutwardMeshesWithUnitNormals)
{
    struct Case
    {
        const char* generator;
        Json params;
        Vector3f extent;
        double volume;  // 0: an open surface
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"cube", {{"size", {1, 2, 3}}}, Vector3f(0.5f, 1, 1.5f), 6},
        {"sphere", Json::object(), Vector3f(0.5f, 0.5f, 0.5f), 4.0 / 3 * pi * 0.125},
        {"capsule", {{"height", 3}}, Vector3f(0.5f, 1.5f, 0.5f), 4.0 / 3 * pi * 0.125 + pi * 0.25 * 2},
        {"cylinder", {{"radius", 1}, {"height", 1}}, Vector3f(1, 0.5f, 1), pi},
        {"plane", {{"size", {4, 2}}, {"segments", {4, 1}}}, Vector3f(2, 0, 1), 0},
    };
    std::vector<std::pair<std::string, Json>> generators;
    for (const Case& c : cases)
        generators.emplace_back(c.generator, c.params);
    // All shapes go into one file, one mesh per generator in case order. That is why mesh i is
    // loaded at path ID i + 1.
    BundleTools::BuildReport report = Build({{"meshes.json", MeshSource("level0", generators)}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.generator);
        Mesh* mesh = LoadMesh("level0", SInt32(i + 1));
        ASSERT_NE(mesh, nullptr);
        ASSERT_GT(mesh->GetIndexCount(), 0);
        EXPECT_TRUE(mesh->Uses16BitIndices());
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(mesh->m_LocalAABB.m_Extent[axis], c.extent[axis], 1e-5f);
        ASSERT_EQ(mesh->m_Normals.size(), mesh->m_Vertices.size());
        ASSERT_EQ(mesh->m_Tangents.size(), mesh->m_Vertices.size());
        ASSERT_EQ(mesh->m_UV.size(), mesh->m_Vertices.size());
        for (size_t v = 0; v < mesh->m_Normals.size(); ++v)
        {
            // Per vertex: the normal has length 1, the tangent's xyz is perpendicular to the
            // normal, and the tangent's w is exactly +1 or −1.
            EXPECT_NEAR(Magnitude(mesh->m_Normals[v]), 1.0f, 1e-5f) << v;
            const Vector4f& t = mesh->m_Tangents[v];
            EXPECT_NEAR(Dot(Vector3f(t.x, t.y, t.z), mesh->m_Normals[v]), 0.0f, 1e-5f) << v;
            EXPECT_EQ(std::abs(t.w), 1.0f) << v;
        }
        // Every face is wound the way its corners' normals point.
        std::vector<UInt32> triangles;
        mesh->GetAllTriangles(triangles);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            // cc is named so to avoid shadowing the case variable c.
            const UInt32 a = triangles[t], b = triangles[t + 1], cc = triangles[t + 2];
            const Vector3f face = TriangleNormal(mesh->m_Vertices[a], mesh->m_Vertices[b], mesh->m_Vertices[cc]);
            // The face normal from the corner order must point the same way as the sum of the
            // three corner normals; a reversed triangle gives a negative dot product.
            EXPECT_GT(Dot(face, mesh->m_Normals[a] + mesh->m_Normals[b] + mesh->m_Normals[cc]), 0.0f) << t;
        }
        // The surface is measured for every shape, but the plane has no volume to check, so it
        // skips the closed and volume checks.
        const MeshSurface surface = MeasureSurface(*mesh);
        if (c.volume == 0)
            continue;
        // Closed: each edge is used once in each direction; the faces enclose the shape's volume.
        EXPECT_TRUE(surface.Closed());
        // A 3% tolerance allows for faceted shapes. For the sphere this is ±0.0157 around 0.524.
        EXPECT_NEAR(surface.volume, c.volume, 0.03 * c.volume);
    }
}

// Each case breaks one rule. The capsule has height 1 with radius 1, below 2·1. The cylinder asks
// for 2 segments, one below the minimum. The plane's size has 3 values. The obj path climbs out of
// Content/ with "../".
TEST_F(BundleTest, ShapeGeneratorRefusals)
{
    struct Case
    {
        const char* generator;
        Json params;
        const char* error;
    } cases[] = {
        {"sphere", {{"colour", 1}}, "unknown key \"colour\""},
        {"cube", {{"channels", {"normals", "bumps"}}}, "\"channels\" names an unknown channel \"bumps\" (normals, uv, uv2, tangents, colors)"},
        {"plane", {{"compression", 4}}, "\"compression\" must be an integer from 0 to 3"},
        {"capsule", {{"radius", 1}, {"height", 1}}, "\"height\" must be at least twice the radius"},
        {"cylinder", {{"segments", 2}}, "\"segments\" must be an integer from 3 to 1000"},
        {"plane", {{"size", {1, 2, 3}}}, "\"size\" must be one value or 2 values"},
        {"obj", {{"file", "../secret.obj"}}, "\"file\" must stay inside Content/: ../secret.obj"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.generator);
        BundleTools::BuildReport report = Build({{"m.json", MeshSource("level0", {{c.generator, c.params}})}});
        ASSERT_FALSE(report.succeeded);
        // The message is prefixed with the source name, objects[0], the Mesh class and the
        // generator that refused.
        EXPECT_EQ(report.errors.front(), std::string("m.json: objects[0] (Mesh): generator \"") + c.generator +
                                             "\": " + c.error);
        DeleteAllObjects();
    }
}

// Re-encoding a decoded quantised mesh may move a value by one step, so a compressed mesh that is
// dumped and built again is compared by its decoded values.
TEST_F(BundleTest, CompressedGeneratedMeshSurvivesDumpAndRebuildWithinOneStep)
{
    // A radius-3 sphere spans 6 units per axis. The vertex step below is that span over (1<<20) −
    // 1 levels, about 5.7e-6.
    BundleTools::BuildReport report = Build({{"m.json", MeshSource("level0", {{"sphere", {{"compression", 2}, {"radius", 3}}}})}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    Json dumped;
    std::string error;
    // The dump is taken from the first build and becomes the only source of the second build.
    ASSERT_TRUE(BundleTools::DumpSerializedFile(Scratch("Data/level0"), "level0", dumped, &error)) << error;
    Mesh* first = LoadMesh("level0", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_MeshCompression, 2);
    // The values are copied because DeleteAllObjects invalidates the loaded mesh.
    const std::vector<Vector3f> vertices = first->m_Vertices;
    const std::vector<Vector2f> uv = first->m_UV;
    const std::vector<UInt8> indices = first->m_IndexBuffer;
    DeleteAllObjects();

    // The second argument names the output folder, so the rebuild does not overwrite Data.
    report = Build({{"dump.json", dumped}}, "Rebuilt");
    ASSERT_TRUE(report.succeeded) << report.Errors();
    Mesh* second = LoadMesh("level0", 1);
    ASSERT_NE(second, nullptr);
    // Indices are not quantised, so they must match exactly. Only vertex and UV values may drift.
    EXPECT_EQ(second->m_IndexBuffer, indices);
    ASSERT_EQ(second->m_Vertices.size(), vertices.size());
    const float vertexStep = 6.0f / ((1 << 20) - 1);
    for (size_t v = 0; v < vertices.size(); ++v)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_NEAR(second->m_Vertices[v][axis], vertices[v][axis], vertexStep * 1.01f) << v;
    ASSERT_EQ(second->m_UV.size(), uv.size());
    for (size_t v = 0; v < uv.size(); ++v)
        ASSERT_NEAR(second->m_UV[v].x, uv[v].x, 1.01f / 65535) << v;
}

TEST_F(BundleTest, ObjFilesBecomeOneSubmeshPerMaterialMirroredToTheEngineHandedness)
{
    const std::string folder = Scratch("content");
    std::filesystem::create_directories(folder + "/Meshes");
    // Two materials, so the OBJ below should give two submeshes in the order of its usemtl lines.
    std::ofstream(folder + "/Meshes/two.mtl") << "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";
    // A unit square in z = 0 facing +z (counter-clockwise), then a triangle with another material
    // and no normals.
    std::ofstream(folder + "/Meshes/two.obj") << "mtllib two.mtl\n"
                                                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                                 "vn 0 0 1\n"
                                                 "usemtl red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                                                 "usemtl blue\nf 1 5 2\n";
    // Face "1 2 9" names vertex 9 in a file with two vertices; it is used for the error cases
    // below.
    std::ofstream(folder + "/Meshes/bad.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 9\n";
    // Registers a generator whose content root is the scratch folder, so the OBJ files written
    // here can be found.
    BundleTools::RegisterContentGenerator("obj-scratch", [folder](const Json& params, Json& fields, std::string* error) {
        return BundleTools::MeshFromObjFile(folder, params, fields, error);
    });

    BundleTools::BuildReport report =
        Build({{"m.json", MeshSource("level0", {{"obj-scratch", {{"file", "Meshes/two.obj"}, {"scale", 2}}}})}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    Mesh* mesh = LoadMesh("level0", 1);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2);
    // The four-corner red face is split into two triangles (6 indices); the blue triangle gives 3.
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(mesh->m_SubMeshes[1].indexCount, 3u);
    // OBJ vertex 2 (1,0,0) is scaled by 2 to (2,0,0), then x is negated to give (−2,0,0).
    EXPECT_EQ(mesh->m_Vertices[1], Vector3f(-2, 0, 0)) << "mirrored in x and scaled";
    // The normal (0,0,1) has no x component, so negating x leaves it as it is.
    EXPECT_EQ(mesh->m_Normals[0], Vector3f(0, 0, 1));
    // OBJ vertex 3 (1,1,0) becomes (−2,2,0). Every copy at that position must carry texture
    // coordinate 3, (1,1).
    for (size_t v = 0; v < mesh->m_Vertices.size(); ++v)
        if (mesh->m_Vertices[v] == Vector3f(-2, 2, 0))
            EXPECT_EQ(mesh->m_UV[v], Vector2f(1, 1));
    std::vector<UInt32> triangles;
    mesh->GetSubMeshTriangles(triangles, 0);
    // Still facing +z after the mirror: the winding was turned with it.
    const Vector3f face = TriangleNormal(mesh->m_Vertices[triangles[0]], mesh->m_Vertices[triangles[1]],
                                         mesh->m_Vertices[triangles[2]]);
    EXPECT_GT(face.z, 0.0f);
    // The triangle without normals gets computed ones.
    mesh->GetSubMeshTriangles(triangles, 1);
    // The blue face has no "vn" entries, so its corner normals must be computed, and unit length
    // is required.
    EXPECT_NEAR(Magnitude(mesh->m_Normals[triangles[1]]), 1.0f, 1e-5f);
    DeleteAllObjects();

    for (const auto& [file, message] : std::vector<std::pair<std::string, std::string>>{
             {"Meshes/bad.obj", "OBJ file \"Meshes/bad.obj\": face 0 of \"\" names a vertex the file does not have"},
             {"Meshes/none.obj", "OBJ file \"Meshes/none.obj\" cannot be read: "}})
    {
        report = Build({{"m.json", MeshSource("level0", {{"obj-scratch", {{"file", file}}}})}});
        ASSERT_FALSE(report.succeeded);
        // rfind(prefix, 0) == 0 is a starts-with test. The unreadable-file message ends in ": ",
        // leaving the reason text after it unchecked.
        EXPECT_EQ(report.errors.front().rfind("m.json: objects[0] (Mesh): generator \"obj-scratch\": " + message, 0), 0u)
            << report.errors.front();
        DeleteAllObjects();
    }
}

TEST_F(BundleTest, BuiltinResourcesHoldTheNineMeshes)
{
    ASSERT_FALSE(ContentBuild().empty());
    // Each listed path ID in the default resources file must load as a mesh with indices.
    for (SInt32 pathID : {10200, 10202, 10203, 10204, 10205, 10206, 10207, 10208, 10209})
    {
        Mesh* mesh = LoadMesh("library/quarn default resources", pathID);
        ASSERT_NE(mesh, nullptr) << pathID;
        EXPECT_GT(mesh->GetIndexCount(), 0) << pathID;
    }
}
