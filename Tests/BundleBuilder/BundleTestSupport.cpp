#include "BundleTestSupport.h"

#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/PersistentManager.h"

void BundleTest::SetUp()
{
    InitializeEngineClasses();
    PlayerDataTest::SetUp();
    m_Manager = std::make_unique<PathNamePersistentManager>(2);
}

BundleTools::BuildReport BundleTest::Build(const std::vector<std::pair<std::string, Json>>& sources,
                                           const std::string& folder, bool incremental)
{
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch(folder);
    options.constantsFile = BundleTools::DefaultConstantsFile();
    options.incremental = incremental;
    return BundleTools::BuildBundle(sources, options);
}

std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    return files;
}

Json MeshSource(const std::string& file, const std::vector<std::pair<std::string, Json>>& generators)
{
    Json objects = Json::array();
    for (size_t i = 0; i < generators.size(); ++i)
        objects.push_back({{"class", "Mesh"}, {"pathID", i + 1}, {"generator", generators[i].first},
                           {"params", generators[i].second}});
    return Json{{"file", file}, {"objects", objects}};
}

Object* LoadBuiltObject(const std::string& file, SInt32 pathID)
{
    return PPtr<Object>::FromInstanceID(GetPersistentManager().InstanceIDFromPathAndPathID(file, pathID)).Dereference();
}

Mesh* LoadMesh(const std::string& file, SInt32 pathID)
{
    return dynamic_cast<Mesh*>(LoadBuiltObject(file, pathID));
}

bool MeshSurface::Closed() const
{
    for (const auto& [edge, uses] : edges)
    {
        const auto reverse = edges.find({edge.second, edge.first});
        if (uses != 1 || reverse == edges.end() || reverse->second != 1)
            return false;
    }
    return !edges.empty();
}

MeshSurface MeasureSurface(const Mesh& mesh)
{
    const auto key = [](const Vector3f& v) { return std::make_tuple(v.x, v.y, v.z); };
    MeshSurface surface;
    std::vector<UInt32> triangles;
    mesh.GetAllTriangles(triangles);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f& a = mesh.m_Vertices[triangles[t]];
        const Vector3f& b = mesh.m_Vertices[triangles[t + 1]];
        const Vector3f& c = mesh.m_Vertices[triangles[t + 2]];
        surface.volume += Dot(a, Cross(b, c)) / 6.0;
        ++surface.edges[{key(a), key(b)}];
        ++surface.edges[{key(b), key(c)}];
        ++surface.edges[{key(c), key(a)}];
    }
    return surface;
}
