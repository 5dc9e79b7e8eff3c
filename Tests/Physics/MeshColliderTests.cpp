// Mesh colliders: cooking checks, scaled and mirrored cooking, cookings shared through the mesh
// and cooked while loading, convex hulls, the seams between triangles, and a mesh deleted under
// its colliders.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
class MeshColliderTest : public PhysicsManagerTest
{
protected:
    // A mesh of the given points and triangles.
    Mesh& MakeMesh(const std::vector<Vector3f>& points, const std::vector<UInt32>& triangles)
    {
        Mesh* mesh = CreateObject<Mesh>();
        mesh->Reset();
        EXPECT_TRUE(mesh->SetVertices(points.data(), points.size()));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), triangles.size(), 0, false));
        return *mesh;
    }
    // Two triangles sharing the diagonal from (0, 0, 0) to (s, 0, s), facing up.
    Mesh& Floor(float s)
    {
        return MakeMesh({Vector3f(0, 0, 0), Vector3f(s, 0, 0), Vector3f(s, 0, s), Vector3f(0, 0, s)}, {0, 2, 1, 0, 3, 2});
    }
    Mesh& Cube()
    {
        std::vector<Vector3f> p;
        for (int i = 0; i < 8; ++i)
            p.push_back(Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
        return MakeMesh(p, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    }
    MeshCollider& Collider(Mesh& mesh, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1), bool convex = false)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform("mesh");
        go.GetComponent<Transform>().SetPosition(position);
        go.GetComponent<Transform>().SetLocalScale(scale);
        MeshCollider& c = *static_cast<MeshCollider*>(AddComponent(go, ClassID(MeshCollider)));
        c.SetConvex(convex);
        c.SetSharedMesh(PPtr<Mesh>(&mesh));
        return c;
    }
    Rigidbody& Ball(const Vector3f& position)
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform("ball");
        go.GetComponent<Transform>().SetPosition(position);
        Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(go, ClassID(Rigidbody)));
        AddComponent(go, ClassID(SphereCollider));
        return body;
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_Manager->FixedUpdate();
    }

    TestSupport::InstallRecordingGfxDevice m_Device;
};
} // namespace

TEST_F(MeshColliderTest, CookingRefusesCountsAndIndicesTheMeshDoesNotHave)
{
    Mesh& mesh = Floor(1.0f);
    std::vector<PhysicsKit::Vec3> points;
    std::vector<uint32_t> indices;
    ASSERT_TRUE(CookedMeshCache::GatherCookingData(mesh, Matrix3x3(), points, indices));
    EXPECT_EQ(indices.size(), 6u);
    struct Case
    {
        const char* name;
        SInt32 vertexCount;
        std::vector<UInt32> triangles;
    } cases[] = {
        {"more collision vertices than the mesh has", 5, {0, 2, 1}},
        {"an index at the collision vertex count", 2, {0, 2, 1}},
        {"an index past the points", 0, {0, 2, 4}},
        {"two indices", 0, {0, 1}},
        {"a negative count", -1, {0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mesh.m_CollisionVertexCount = c.vertexCount;
        mesh.m_CollisionTriangles = c.triangles;
        EXPECT_FALSE(CookedMeshCache::GatherCookingData(mesh, Matrix3x3(), points, indices));
    }
    // The kit's own check, for data from anywhere.
    const PhysicsKit::Vec3 three[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t bad[3] = {0, 1, 3};
    EXPECT_EQ(PhysicsKit::CookMesh(three, 3, bad, 3, false), nullptr);
    const uint32_t good[3] = {0, 1, 2};
    ASSERT_NE(PhysicsKit::CookMesh(three, 3, good, 3, false), nullptr);
    EXPECT_EQ(PhysicsKit::GetCookedTriangleCount(*PhysicsKit::CookMesh(three, 3, good, 3, false)), 1u);
}

TEST_F(MeshColliderTest, ScaledAndMirroredMeshesAreCookedWithTheirScale)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        float x;
        bool hits;
    } cases[] = {
        {"unscaled, inside", Vector3f(1, 1, 1), 0.5f, true},
        {"unscaled, outside", Vector3f(1, 1, 1), 1.5f, false},
        {"scaled by 2", Vector3f(2, 1, 2), 1.5f, true},
        {"mirrored along X", Vector3f(-2, 1, 2), -1.5f, true},
    };
    Mesh& mesh = Floor(1.0f);
    float z = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        z += 10.0f;
        Collider(mesh, Vector3f(0, 0, z), c.scale);
        RaycastHit hit;
        const bool hits = m_Manager->Raycast(Vector3f(c.x, 5, z + 0.5f), Vector3f(0, -1, 0), 10.0f, hit, 0xFFFFFFFFu);
        EXPECT_EQ(hits, c.hits);
        if (hits)
            EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    }
}

TEST_F(MeshColliderTest, RayHitsOnAMeshNameTheTriangleAndWhereInIt)
{
    // Triangle 0 is (0,0,0) (1,0,1) (1,0,0); triangle 1 is (0,0,0) (0,0,1) (1,0,1).
    Collider(Floor(1.0f), Vector3f(0, 0, 0));
    struct Case
    {
        float x, z;
        UInt32 face;
        float u, v;
    } cases[] = {{0.75f, 0.25f, 0, 0.25f, 0.5f}, {0.25f, 0.75f, 1, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(m_Manager->Raycast(Vector3f(c.x, 1, c.z), Vector3f(0, -1, 0), 5.0f, hit, 0xFFFFFFFFu));
        EXPECT_EQ(hit.faceID, c.face);
        EXPECT_NEAR(hit.u, c.u, 1e-4f);
        EXPECT_NEAR(hit.v, c.v, 1e-4f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    }
}

TEST_F(MeshColliderTest, ABallRestsOnTrianglesAndOnAHullAtItsRadius)
{
    Collider(Floor(10.0f), Vector3f(-5, 0, -5));
    Rigidbody& onTriangles = Ball(Vector3f(1, 2, 1));
    Collider(Cube(), Vector3f(20, -0.5f, 0), Vector3f(4, 1, 4), true);
    Rigidbody& onHull = Ball(Vector3f(20, 2, 0));
    // One triangle is cooked as the same triangle twice.
    Collider(MakeMesh({Vector3f(0, 0, 0), Vector3f(0, 0, 10), Vector3f(10, 0, 0)}, {0, 1, 2}), Vector3f(40, 0, 0));
    Rigidbody& onOneTriangle = Ball(Vector3f(42, 2, 2));
    Step(200);
    EXPECT_NEAR(onTriangles.GetPosition().y, 0.5f, 0.01f);
    EXPECT_NEAR(onHull.GetPosition().y, 0.5f, 0.01f);
    EXPECT_NEAR(onOneTriangle.GetPosition().y, 0.5f, 0.01f);
}

// A ball running over a mesh floor meets the shared edges of its triangles. Without the inner-edge
// information the edge of the triangle ahead gives a contact whose normal leans back towards the
// ball, and a fast ball is thrown up from a perfectly flat floor; triangles touched from behind
// need it as much as those touched from the front. The contact must also move to where the ball
// touches along the face's normal: left where the ball met the edge, ahead of its lowest point,
// the spinning ball's surface there moves into the floor and the ball is thrown up by up to half
// a unit a second. Whether a substep lands close enough to an edge depends on where the ball
// starts, so each path crosses many seams.
TEST_F(MeshColliderTest, ABallRunningOverTheSeamsOfAFlatMeshStaysOnIt)
{
    struct Case
    {
        const char* name;
        float cell;            // the quads' size; each quad is two triangles
        Vector3f velocity;
        bool facingDown = false;   // the ball runs on the triangles' backs
        float scaleX = 1.0f;       // -1: the floor mirrored
    } cases[] = {
        {"one quad, across its diagonal", 20.0f, Vector3f(17.7f, 0, -17.7f)},
        {"1 m quads at half the speed cap", 1.0f, Vector3f(12.5f, 0, 0)},
        {"1 m quads at the speed cap", 1.0f, Vector3f(25.0f, 0, 0)},
        {"1 m quads at twice the speed cap", 1.0f, Vector3f(50.0f, 0, 0)},
        {"2 m quads, slanting across rows and diagonals", 2.0f, Vector3f(24.0f, 0, 7.0f)},
        {"1 m quads facing down, at the speed cap", 1.0f, Vector3f(25.0f, 0, 0), true},
        {"1 m quads facing down, slanting", 1.0f, Vector3f(24.0f, 0, 7.0f), true},
        {"1 m quads mirrored, at the speed cap", 1.0f, Vector3f(25.0f, 0, 0), false, -1.0f},
    };
    float z = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An 80 m square of quads, far from every other case's.
        const float size = 80.0f;
        const int n = (int)(size / c.cell);
        std::vector<Vector3f> points;
        std::vector<UInt32> triangles;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                points.push_back(Vector3f(i * c.cell, 0, j * c.cell));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
            {
                const UInt32 a = i * (n + 1) + j, b = a + n + 1;
                if (c.facingDown)
                    triangles.insert(triangles.end(), {a, b + 1, a + 1, a, b, b + 1});
                else
                    triangles.insert(triangles.end(), {a, a + 1, b + 1, a, b + 1, b});
            }
        z += 200.0f;
        Collider(MakeMesh(points, triangles), Vector3f(-size * 0.5f * c.scaleX, 0, z - size * 0.5f), Vector3f(c.scaleX, 1, 1));
        const float startX = -30.3f;
        Rigidbody& ball = Ball(Vector3f(startX, 0.5f, z + 0.37f));
        Step(20);
        ASSERT_NEAR(ball.GetPosition().y, 0.5f, 0.01f);
        ball.SetVelocity(c.velocity);
        float highest = 0.0f, fastestUp = 0.0f;
        for (int i = 0; i < 50; ++i)
        {
            Step(1);
            highest = std::max(highest, ball.GetPosition().y);
            fastestUp = std::max(fastestUp, ball.GetVelocity().y);
        }
        EXPECT_GT(ball.GetPosition().x, startX + 5.0f) << "the ball ran over the seams";
        EXPECT_LT(highest, 0.52f);
        EXPECT_LT(fastestUp, 0.05f);
    }
}

// The shapes of every collider of the mesh go before the mesh's cookings, and the cookings with
// the last of them (the sanitized run sees any shape left over a freed cooking).
TEST_F(MeshColliderTest, DeletingTheMeshReleasesItsCollidersShapesAndThenItsCookings)
{
    Mesh& mesh = Floor(1.0f);
    MeshCollider& a = Collider(mesh, Vector3f(0, 0, 0));
    MeshCollider& b = Collider(mesh, Vector3f(0, 0, 5));
    MeshCollider& scaled = Collider(mesh, Vector3f(0, 0, 10), Vector3f(2, 1, 2));
    ASSERT_TRUE(a.GetShape() && b.GetShape() && scaled.GetShape());
    const std::weak_ptr<PhysicsKit::CookedMesh> shared = a.GetShape()->GetDesc().mesh;
    const std::weak_ptr<PhysicsKit::CookedMesh> own = scaled.GetShape()->GetDesc().mesh;
    Rigidbody& ball = Ball(Vector3f(0.5f, 0.6f, 5.5f));
    Step(5);
    DestroyObjectImmediately(&mesh);
    EXPECT_EQ(a.GetShape(), nullptr);
    EXPECT_EQ(b.GetShape(), nullptr);
    EXPECT_EQ(scaled.GetShape(), nullptr);
    EXPECT_TRUE(shared.expired());
    EXPECT_TRUE(own.expired());
    // Beside the ball, over each floor that was.
    for (float z : {0.05f, 5.05f, 10.1f})
    {
        RaycastHit hit;
        EXPECT_FALSE(m_Manager->Raycast(Vector3f(0.95f, 5, z), Vector3f(0, -1, 0), 10.0f, hit, 0xFFFFFFFFu)) << z;
    }
    Step(30);
    EXPECT_LT(ball.GetPosition().y, 0.0f) << "the ball fell through where the floor was";
}

TEST_F(MeshColliderTest, CollidersOfOneMeshAndOneScaleShareOneCooking)
{
    Mesh& mesh = Cube();
    struct Case
    {
        const char* name;
        Vector3f scale;
        bool convex;
        int sharesWith;   // an earlier row whose cooking this one uses; -1: a cooking of its own
    } cases[] = {
        {"unscaled", Vector3f(1, 1, 1), false, -1},
        {"unscaled again", Vector3f(1, 1, 1), false, 0},
        {"unscaled hull", Vector3f(1, 1, 1), true, -1},
        {"unscaled hull again", Vector3f(1, 1, 1), true, 2},
        {"scaled by 2", Vector3f(2, 2, 2), false, -1},
        {"scaled by 2 again", Vector3f(2, 2, 2), false, 4},
        {"scaled by 2, hull", Vector3f(2, 2, 2), true, -1},
        {"scaled by 3", Vector3f(3, 3, 3), false, -1},
        {"mirrored", Vector3f(-2, 2, 2), false, -1},
    };
    std::vector<const PhysicsKit::CookedMesh*> cooked;
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshCollider& collider = Collider(mesh, Vector3f(x += 10.0f, 0, 0), c.scale, c.convex);
        ASSERT_NE(collider.GetShape(), nullptr);
        const PhysicsKit::CookedMesh* mine = collider.GetShape()->GetDesc().mesh.get();
        if (c.sharesWith >= 0)
            EXPECT_EQ(mine, cooked[c.sharesWith]);
        else
            EXPECT_EQ(std::find(cooked.begin(), cooked.end(), mine), cooked.end());
        cooked.push_back(mine);
    }
    EXPECT_EQ(mesh.GetSharedTriangleMesh().get(), cooked[0]);
    EXPECT_EQ(mesh.GetSharedConvexMesh().get(), cooked[2]);

    // Edited geometry is never served from the old cookings: a new collider cooks its own.
    EXPECT_FALSE(mesh.IsPhysicsStale());
    std::vector<Vector3f> moved = mesh.m_Vertices;
    for (Vector3f& p : moved)
        p.y += 1.0f;
    ASSERT_TRUE(mesh.SetVertices(moved.data(), moved.size()));
    EXPECT_TRUE(mesh.IsPhysicsStale());
    for (const Vector3f& scale : {Vector3f(1, 1, 1), Vector3f(2, 2, 2)})
    {
        MeshCollider& late = Collider(mesh, Vector3f(x += 10.0f, 0, 0), scale);
        ASSERT_NE(late.GetShape(), nullptr);
        EXPECT_EQ(std::find(cooked.begin(), cooked.end(), late.GetShape()->GetDesc().mesh.get()), cooked.end());
    }
}

TEST_F(MeshColliderTest, MeshesMarkedForItAreCookedOnTheLoadingThread)
{
    struct Case
    {
        const char* name;
        SInt32 usageFlags;
        int awakeMode;
        bool triangles, convex, stale;
        bool damaged = false;   // the loaded collision triangles are refused on waking
    } cases[] = {
        {"triangles and hull", 6, kDidLoadThreaded, true, true, false},
        {"triangles", 4, kDidLoadThreaded, true, false, false},
        {"hull", 2, kDidLoadThreaded, false, true, false},
        {"neither", 0, kDidLoadThreaded, false, false, false},
        {"cooked, then awakened as a copy", 6, kDefaultAwakeFromLoad, true, true, true},
        {"cooked, then its collision triangles dropped on waking", 6, kDidLoadThreaded, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = Floor(1.0f);
        mesh.m_MeshUsageFlags = c.usageFlags;
        if (c.damaged)
            mesh.m_CollisionTriangles = {0, 2, 1, 0, 1};   // cooking leaves out the part triangle; waking refuses it
        mesh.AwakeAfterLoadThreaded();
        mesh.AwakeAfterLoad(c.awakeMode);
        EXPECT_EQ(mesh.HasSharedPhysicsMesh(false), c.triangles);
        EXPECT_EQ(mesh.HasSharedPhysicsMesh(true), c.convex);
        EXPECT_EQ(mesh.IsPhysicsStale(), c.stale);
        if (c.triangles && !c.stale)
        {
            const PhysicsKit::CookedMesh* loaded = mesh.GetSharedTriangleMesh().get();
            EXPECT_EQ(Collider(mesh, Vector3f(0, 0, 0)).GetShape()->GetDesc().mesh.get(), loaded);
        }
    }
}

TEST_F(MeshColliderTest, CookingDescriptionsFollowTheScale)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        std::vector<UInt32> triangles;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"unscaled", Vector3f(1, 1, 1), {0, 2, 1, 0, 3, 2}, {0, 2, 1, 0, 3, 2}},
        {"one triangle is given twice", Vector3f(1, 1, 1), {0, 2, 1}, {0, 2, 1, 0, 2, 1}},
        {"scaled", Vector3f(2, 3, 2), {0, 2, 1, 0, 3, 2}, {0, 2, 1, 0, 3, 2}},
        {"mirrored: each triangle turned round", Vector3f(-1, 1, 1), {0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}},
        {"mirrored twice: as it was", Vector3f(-1, -1, 1), {0, 2, 1}, {0, 2, 1, 0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = Floor(1.0f);
        mesh.m_CollisionTriangles = c.triangles;
        Matrix3x3 scale;
        scale.SetScale(c.scale);
        std::vector<PhysicsKit::Vec3> points;
        std::vector<uint32_t> indices;
        ASSERT_TRUE(CookedMeshCache::GatherCookingData(mesh, scale, points, indices));
        EXPECT_EQ(indices, c.expected);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_EQ(points[2].x, c.scale.x);   // the point (1, 0, 1)
        EXPECT_EQ(points[2].z, c.scale.z);
        EXPECT_EQ(PhysicsKit::GetCookedTriangleCount(*mesh.CreatePhysicsMesh(false, scale)), c.expected.size() / 3);
    }
}

// Sphere overlaps see mesh colliders by their triangles, in the collider's place: near a face or
// past an edge by less than the radius they touch; inside the bounds but clear of the triangle not.
TEST_F(MeshColliderTest, SphereOverlapsFindMeshCollidersByTheirTriangles)
{
    // A slanting triangle (0,0,0) (1,0,0) (0,1,0) placed at x = 10.
    MeshCollider& slant = Collider(MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}), Vector3f(10, 0, 0));
    struct Case
    {
        const char* name;
        Vector3f center;
        float radius;
        bool touches;
    } cases[] = {
        {"on the face", Vector3f(10.2f, 0.2f, 0.05f), 0.1f, true},
        {"above the face", Vector3f(10.2f, 0.2f, 0.2f), 0.1f, false},
        {"past the slanting edge, within reach", Vector3f(10.55f, 0.55f, 0), 0.1f, true},
        {"inside the bounds, clear of the triangle", Vector3f(10.8f, 0.8f, 0), 0.1f, false},
        {"past a corner, within reach", Vector3f(9.95f, -0.05f, 0), 0.1f, true},
        {"where the triangle would be unplaced", Vector3f(0.2f, 0.2f, 0), 0.1f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<::Collider*>& found = m_Manager->OverlapSphere(c.center, c.radius, 0xFFFFFFFFu);
        EXPECT_EQ(found.size(), c.touches ? 1u : 0u);
        if (!found.empty())
            EXPECT_EQ(found[0], &slant);
    }
}
