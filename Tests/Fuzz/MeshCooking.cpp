// Physics cooking of any points and triangles, as a mesh read from a file would hand them over:
// cooking must refuse collision vertex counts beyond the points, indices past them and points that
// are not finite, cook everything else, and whatever it cooks must collide and take rays safely.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/FuzzEngine.h"

namespace
{
template<class T>
T Take(const uint8_t*& data, size_t& size)
{
    T value {};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// What cooking must answer for these arrays: true when it must cook, false when it must refuse.
bool ShouldCook(const Mesh& mesh, const Matrix3x3& scale)
{
    const size_t vertexCount = mesh.m_Vertices.size();
    const SInt32 count = mesh.m_CollisionVertexCount;
    if (mesh.m_CollisionTriangles.size() < 3 || vertexCount == 0 || count < 0 || (size_t)count > vertexCount)
        return false;
    const size_t used = count > 0 ? (size_t)count : vertexCount;
    for (UInt32 index : mesh.m_CollisionTriangles)
        if (index >= used)
            return false;
    for (size_t i = 0; i < used; ++i)
    {
        const Vector3f p = scale.MultiplyVector3(mesh.m_Vertices[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    return true;
}

struct World
{
    std::unique_ptr<PhysicsKit::Sdk> sdk = PhysicsKit::Sdk::Create();
    std::unique_ptr<PhysicsKit::Scene> scene = sdk->CreateScene();
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::StartEngineForFuzzing();
    static World world;

    const uint8_t flags = Take<uint8_t>(data, size);
    const bool convex = flags & 1;
    Matrix3x3 scale;
    const Vector3f scales[4] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(-1, 1, 1), Vector3f(1, 0, 1)};
    scale.SetScale(scales[(flags >> 1) & 3]);
    const size_t pointCount = Take<uint16_t>(data, size) % 257;
    const SInt32 collisionVertexCount = Take<SInt32>(data, size);

    Mesh* mesh = CreateObject<Mesh>();
    mesh->m_Vertices.resize(pointCount);
    for (Vector3f& p : mesh->m_Vertices)
        p = Vector3f(Take<float>(data, size), Take<float>(data, size), Take<float>(data, size));
    mesh->m_CollisionVertexCount = collisionVertexCount;
    while (size > 0 && mesh->m_CollisionTriangles.size() < 3 * 512)
        mesh->m_CollisionTriangles.push_back(Take<UInt32>(data, size));

    const std::shared_ptr<PhysicsKit::CookedMesh> cooked = mesh->CreatePhysicsMesh(convex, scale);
    if ((cooked != nullptr) != ShouldCook(*mesh, scale))
        __builtin_trap();
    if (cooked)
    {
        // One triangle is cooked twice; a trailing part of a triangle is left out.
        const size_t triangles = mesh->m_CollisionTriangles.size() / 3;
        if (PhysicsKit::GetCookedTriangleCount(*cooked) != (triangles == 1 ? 2 : triangles))
            __builtin_trap();
        PhysicsKit::Scene& scene = *world.scene;
        PhysicsKit::Actor* wall = scene.CreateActor(nullptr, PhysicsKit::Pose(), nullptr);
        PhysicsKit::ShapeDesc shape;
        shape.type = convex ? PhysicsKit::kShapeConvexMesh : PhysicsKit::kShapeTriangleMesh;
        shape.mesh = cooked;
        wall->CreateShape(shape);
        PhysicsKit::BodyDesc body;
        body.linearVelocity = PhysicsKit::Vec3 {3, -20, 1};
        PhysicsKit::Pose start;
        start.position = PhysicsKit::Vec3 {0.1f, 1, 0.2f};
        PhysicsKit::Actor* ball = scene.CreateActor(&body, start, nullptr);
        PhysicsKit::ShapeDesc sphere;
        sphere.ccdRadius = 0.25f;
        ball->CreateShape(sphere);
        ball->UpdateMassFromShapes(1.0f);
        scene.Simulate(0.02f);
        scene.Simulate(0.02f);
        PhysicsKit::RaycastHit hit;
        scene.RaycastClosest(PhysicsKit::Vec3 {0.3f, 10, 0.3f}, PhysicsKit::Vec3 {0, -1, 0}, 100.0f, 0xFFFFFFFFu, hit);
        scene.ReleaseActor(ball);
        scene.ReleaseActor(wall);
    }
    DeleteObject(mesh);
    return 0;
}
