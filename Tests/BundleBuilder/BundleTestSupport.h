#pragma once
// A scratch folder, a fresh persistent manager and an empty manager table per test; preferences kept
// in the scratch folder; helpers to read whole folders of built files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Tests/Support/PlayerDataTest.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

using BundleTools::Json;

class BundleTest : public TestSupport::PlayerDataTest
{
protected:
    BundleTest() : PlayerDataTest("bundle-test") {}
    void SetUp() override;

    // Builds the given sources into Scratch(folder).
    BundleTools::BuildReport Build(const std::vector<std::pair<std::string, Json>>& sources,
                                   const std::string& folder = "Data", bool incremental = false);

    // The game's whole content folder as built, for cases that only read it: built once per process
    // into a folder of its own, which this case's persistent manager is pointed at. Returns that
    // folder, or fails the case (with the build's errors) and returns "" when the build failed.
    std::string ContentBuild();
};

// Every regular file of a folder (not below it), by name.
std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder);

// Objects read back from a built bundle (null when the file has no such object).
class Object;
Object* LoadBuiltObject(const std::string& file, SInt32 pathID);
class Mesh;
// A source of meshes, the i-th at path ID i + 1 of the file.
Json MeshSource(const std::string& file, const std::vector<std::pair<std::string, Json>>& generators);
Mesh* LoadMesh(const std::string& file, SInt32 pathID);

// Edges between positions (vertices in one place count as one) with how often each direction is
// used; the signed volume of the triangles (positive when every face is wound outwards).
struct MeshSurface
{
    std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int> edges;
    double volume = 0;
    // Every edge used once in each direction.
    bool Closed() const;
};
MeshSurface MeasureSurface(const Mesh& mesh);
