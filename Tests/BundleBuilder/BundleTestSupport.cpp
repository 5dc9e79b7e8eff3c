/*
 * Sets up each bundle test with engine classes, player data and a fresh persistent manager. It
 * builds either given sources into the case's scratch folder or the game's content folder, which
 * is built once per process. Built objects are read back by file and path ID, and whole folders
 * are read as bytes. MeasureSurface turns a mesh's triangles into direction-counted edges between
 * positions plus a signed volume, which Closed then tests.
 */
#include "BundleTestSupport.h"

#include <filesystem>
#include <fstream>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/BundleBuilder/BundleDump.h"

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

std::string BundleTest::ContentBuild()
{
    // The whole game's build is most of a case's time (several times more in the sanitized build),
    // and the same sources and builder write the same bytes every time.
    struct Built
    {
        TestSupport::ScratchFolder folder{"bundle-content"};
        BundleTools::BuildReport report;
        bool attempted = false;
    };
    // A function-local static, so the folder and report outlive each case and are shared by every
    // later caller in the process.
    static Built built;
    const std::string data = built.folder.Path("Data");
    if (!built.attempted)
    {
        // Set before building, so a failed build is not retried and every later case sees the same
        // errors.
        built.attempted = true;
        std::vector<BundleTools::BundleSource> sources;
        std::vector<std::string> errors;
        // When the sources cannot be collected, nothing is built and the report carries only the
        // collection errors.
        if (!BundleTools::CollectSources(BundleTools::DefaultContentFolder(), sources, errors))
            built.report.errors = errors;
        else
        {
            BundleTools::BuildOptions options;
            options.outputFolder = data;
            options.constantsFile = BundleTools::DefaultConstantsFile();
            options.incremental = false;
            built.report = BundleTools::BuildBundle(sources, options);
        }
    }
    // Checked on every call, so each case that relies on the build fails on its own.
    EXPECT_TRUE(built.report.succeeded) << built.report.Errors();
    if (!built.report.succeeded)
        return std::string();
    // What the build pointed the persistent manager of the case that ran it at.
    for (const std::string& file : built.report.written)
        GetPersistentManager().SetPathRemap(file, data + "/" + BundleTools::DiskNameForBundleName(file));
    return data;
}

std::map<std::string, std::vector<unsigned char>> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::vector<unsigned char>> files;
    // Not recursive: only entries directly in the folder are read, and anything that is not a
    // regular file is skipped.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        // Reads the whole file as raw bytes, keyed by file name alone, so the map is ordered by
        // name.
        files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    return files;
}

Json MeshSource(const std::string& file, const std::vector<std::pair<std::string, Json>>& generators)
{
    Json objects = Json::array();
    // Path IDs start at 1: two generators become objects at path IDs 1 and 2.
    for (size_t i = 0; i < generators.size(); ++i)
        objects.push_back({{"class", "Mesh"}, {"pathID", i + 1}, {"generator", generators[i].first},
                           {"params", generators[i].second}});
    return Json{{"file", file}, {"objects", objects}};
}

Object* LoadBuiltObject(const std::string& file, SInt32 pathID)
{
    // Maps the file and path ID to an instance ID, then dereferences it so the object is loaded
    // from the built file.
    return PPtr<Object>::FromInstanceID(GetPersistentManager().InstanceIDFromPathAndPathID(file, pathID)).Dereference();
}

Mesh* LoadMesh(const std::string& file, SInt32 pathID)
{
    // Yields null when the object exists but is not a Mesh.
    return dynamic_cast<Mesh*>(LoadBuiltObject(file, pathID));
}

bool MeshSurface::Closed() const
{
    // Each directed edge must be used exactly once, and its reverse exactly once too. A lone
    // triangle fails because a→b has no b→a, and a mesh with no edges is never closed.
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
    // Keys on exact float components, so vertices at the same position but different indices share
    // edges.
    const auto key = [](const Vector3f& v) { return std::make_tuple(v.x, v.y, v.z); };
    MeshSurface surface;
    std::vector<UInt32> triangles;
    mesh.GetAllTriangles(triangles);
    // The `t + 2` bound ignores a trailing incomplete triangle.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f& a = mesh.m_Vertices[triangles[t]];
        const Vector3f& b = mesh.m_Vertices[triangles[t + 1]];
        const Vector3f& c = mesh.m_Vertices[triangles[t + 2]];
        // Signed volume of the tetrahedron with the origin. For a=(1,0,0), b=(0,1,0), c=(0,0,1),
        // b×c=(1,0,0), so the dot product is 1 and the volume is 1/6.
        surface.volume += Dot(a, Cross(b, c)) / 6.0;
        ++surface.edges[{key(a), key(b)}];
        ++surface.edges[{key(b), key(c)}];
        ++surface.edges[{key(c), key(a)}];
    }
    return surface;
}
