// Scenes built from the engine's components beside the same scenes written directly against the
// rigid-body library, set up the way the engine sets up its world (gravity, solver iterations,
// bounce threshold, sleeping speeds, one library step per fixed step, the same swept spheres and
// the combined material values). Each case runs both in this process and compares what a player
// would see: whether a fast ball stays on its side of a thin wall and how fast it comes back, how
// high it bounces, how deep it rests, whether it hops at triangle seams, whether a stack stands.
#include <gtest/gtest.h>

#include "Tests/Physics/PhysicsManagerTest.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/GameObjects.h"

namespace besidelibrary
{
const float kStep = 0.02f;
const float kSkinWidth = 0.01f;

// The library world with the engine's settings. Bodies live as long as the world.
struct BareWorld
{
    explicit BareWorld(const btVector3& gravity, int iterations = 6)
    {
        world.setGravity(gravity);
        world.getSolverInfo().m_numIterations = iterations;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    }
    ~BareWorld()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    btRigidBody& Add(std::unique_ptr<btCollisionShape> shape, float mass, const btTransform& at, float restitution = 0.0f, float friction = 0.4f)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape.get(), inertia));
        body->setWorldTransform(at);
        body->setRestitution(restitution);
        body->setFriction(friction);
        if (mass > 0.0f)
        {
            body->setSleepingThresholds(0.15f, 0.14f);
            body->setDamping(0, btScalar(1) - std::exp(-0.05f));
        }
        world.addRigidBody(body.get());
        shapes.push_back(std::move(shape));
        bodies.push_back(std::move(body));
        return *bodies.back();
    }
    // A ball with continuous collision swept as the engine sweeps it: a sphere of half its radius.
    btRigidBody& Ball(float radius, const btVector3& at, float restitution = 0.0f, bool ccd = true)
    {
        btRigidBody& b = Add(std::make_unique<btSphereShape>(radius), 1.0f, btTransform(btQuaternion::getIdentity(), at), restitution);
        if (ccd)
        {
            b.setCcdMotionThreshold(radius * 0.5f);
            b.setCcdSweptSphereRadius(radius * 0.5f);
        }
        return b;
    }
    btRigidBody& Mesh(const std::vector<btVector3>& points, const std::vector<int>& indices, const btTransform& at)
    {
        meshPoints = points;
        meshIndices = indices;
        meshData = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), meshIndices.data(), int(3 * sizeof(int)),
                                                                int(points.size()), meshPoints[0].m_floats, int(sizeof(btVector3)));
        return Add(std::make_unique<btBvhTriangleMeshShape>(meshData.get(), true), 0.0f, at);
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.stepSimulation(kStep, 0);
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher {&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world {&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btVector3> meshPoints;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
};

void Teleport(btRigidBody& b, const btVector3& at, const btVector3& velocity)
{
    b.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    b.setInterpolationWorldTransform(b.getWorldTransform());
    b.setLinearVelocity(velocity);
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.activate(true);
}

btVector3 ToBt(const Vector3f& v) { return btVector3(v.x, v.y, v.z); }

// A grid of columns x rows quads of `cell` metres in the XZ plane, two triangles each, facing up.
void GridPoints(int columns, int rows, float cell, std::vector<Vector3f>& points, std::vector<UInt32>& triangles)
{
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j)
            points.push_back(Vector3f(i * cell, 0, j * cell));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
        {
            const UInt32 a = UInt32(i * (rows + 1) + j), b = a + UInt32(rows + 1);
            triangles.insert(triangles.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
}

class BesideTheLibraryTest : public PhysicsManagerTest
{
protected:
    GameObject& Spawn(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject& go = TestSupport::NewGameObjectWithTransform(name);
        go.GetComponent<Transform>().SetPosition(position);
        go.GetComponent<Transform>().SetRotation(rotation);
        m_Objects.push_back(&go);
        return go;
    }
    template<class T>
    T& Add(GameObject& go)
    {
        Component* c = AddComponent(go, T::GetClassIDStatic());
        EXPECT_NE(c, nullptr);
        return *static_cast<T*>(c);
    }
    PhysicMaterial& Material(float bounciness, int combine)
    {
        PhysicMaterial* m = CreateObject<PhysicMaterial>();
        m->Reset();
        m->bounciness = bounciness;
        m->bounceCombine = combine;
        m->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Assets.push_back(m);
        return *m;
    }
    BoxCollider& Box(const Vector3f& position, const Vector3f& size, PhysicMaterial* material = nullptr)
    {
        BoxCollider& box = Add<BoxCollider>(Spawn("box", position));
        box.SetSize(size);
        if (material)
            box.SetMaterial(PPtr<PhysicMaterial>(material));
        return box;
    }
    Rigidbody& Ball(const Vector3f& position, float radius, int detection, PhysicMaterial* material = nullptr)
    {
        GameObject& go = Spawn("ball", position);
        Rigidbody& body = Add<Rigidbody>(go);
        body.SetCollisionDetectionMode(detection);
        SphereCollider& sphere = Add<SphereCollider>(go);
        sphere.SetRadius(radius);
        if (material)
            sphere.SetMaterial(PPtr<PhysicMaterial>(material));
        return body;
    }
    MeshCollider& MeshFloor(const std::vector<Vector3f>& points, const std::vector<UInt32>& triangles, const Vector3f& position,
                            const Quaternionf& rotation)
    {
        Mesh* mesh = CreateObject<Mesh>();
        mesh->Reset();
        EXPECT_TRUE(mesh->SetVertices(points.data(), points.size()));
        EXPECT_TRUE(mesh->SetTriangles(triangles.data(), triangles.size(), 0, false));
        m_Assets.push_back(mesh);
        MeshCollider& c = Add<MeshCollider>(Spawn("mesh", position, rotation));
        c.SetSharedMesh(PPtr<Mesh>(mesh));
        return c;
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_Manager->FixedUpdate();
    }
    // Empties the scene for the next case of a table.
    void Clear()
    {
        for (GameObject* go : m_Objects)
            TestSupport::DestroyGameObjectAndComponents(go);
        for (Object* asset : m_Assets)
            DeleteObject(asset);
        m_Objects.clear();
        m_Assets.clear();
    }
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

// A wall of quads across x = 0, 4 m square: two triangles each, whose fronts face -x (the shots) or +x.
void MeshWall(int quadsPerSide, bool facingShots, std::vector<Vector3f>& points, std::vector<UInt32>& triangles)
{
    const int n = quadsPerSide;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            points.push_back(Vector3f(0, -2.0f + 4.0f * i / n, -2.0f + 4.0f * j / n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const UInt32 a = UInt32(i * (n + 1) + j), b = a + UInt32(n + 1);
            if (facingShots)
                triangles.insert(triangles.end(), {a, a + 1, b + 1, a, b + 1, b});
            else
                triangles.insert(triangles.end(), {a, b + 1, a + 1, a, b, b + 1});
        }
}

// A shot at the wall across x = 0: where the ball starts and how fast it goes.
struct Shot
{
    Vector3f start;
    Vector3f velocity;
};

// Shots at a wall across x = 0 whose face nearer the shots is `clearance` from the plane: at `speed`
// from up to `maxAngle` degrees off its normal, aimed anywhere within `spread` of its centre, each
// starting clear of the wall and touching it within its first step.
std::vector<Shot> Shots(int count, uint32_t seed, float speed = 30.0f, float maxAngle = 80.0f, float clearance = 0.0f, float spread = 0.3f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Shot> shots;
    for (int i = 0; i < count; ++i)
    {
        const float angle = maxAngle * unit(random) * 3.14159265f / 180.0f;
        const float around = 6.2831853f * unit(random);
        const Vector3f direction(std::cos(angle), std::sin(angle) * std::cos(around), std::sin(angle) * std::sin(around));
        const Vector3f aim(0, (unit(random) - 0.5f) * 2.0f * spread, (unit(random) - 0.5f) * 2.0f * spread);
        // Between a tenth and nine tenths of a step's travel before the touch.
        const float lead = speed * kStep * (0.1f + 0.8f * unit(random)) + clearance / std::cos(angle);
        shots.push_back(Shot {aim - direction * lead, direction * speed});
    }
    return shots;
}

// What became of a series of shots: how many crossed the wall, the largest speed back along the
// normal and the mean of those speeds.
struct ShotOutcome
{
    int tunnelled = 0;
    float largestRebound = 0.0f;
    float meanRebound = 0.0f;
};

void Tally(ShotOutcome& o, float x, float normalSpeedBack, int count)
{
    if (x > 0.0f)
        ++o.tunnelled;
    o.largestRebound = std::max(o.largestRebound, normalSpeedBack);
    o.meanRebound += normalSpeedBack / float(count);
}

const int kStepsPerShot = 5;

// A 0.027 m ball at 30 m/s at a 5 mm box wall, restitution 0 on both sides. Neither world lets it
// through; the engine sends it back no faster than the library does, give or take 0.1 m/s on the
// largest and 0.05 m/s on the mean rebound. The ball's collider is made at its default size and
// then resized, as a script would, so its swept sphere must follow the new radius.
TEST_F(BesideTheLibraryTest, FastSmallBallAtAThinWall)
{
    const float radius = 0.027f, halfThickness = 0.0025f;
    const std::vector<Shot> shots = Shots(200, 64);
    m_Manager->SetGravity(Vector3f::zero);
    Box(Vector3f::zero, Vector3f(2 * halfThickness, 2, 2));
    Rigidbody& ball = Ball(Vector3f(-5, 0, 0), radius, 1);
    ShotOutcome engine;
    for (const Shot& shot : shots)
    {
        ball.SetPosition(shot.start);
        ball.SetVelocity(shot.velocity);
        ball.SetAngularVelocity(Vector3f::zero);
        Step(kStepsPerShot);
        Tally(engine, ball.GetPosition().x, -ball.GetVelocity().x, int(shots.size()));
    }

    BareWorld bare(btVector3(0, 0, 0));
    // A margin within the wall, as the engine gives thin boxes: the library's default of 0.04 m would
    // be eight times the wall's half thickness.
    auto wall = std::make_unique<btBoxShape>(btVector3(halfThickness, 1, 1));
    wall->setMargin(halfThickness * 0.5f);
    bare.Add(std::move(wall), 0.0f, btTransform::getIdentity());
    btRigidBody& bareBall = bare.Ball(radius, btVector3(-5, 0, 0));
    ShotOutcome library;
    for (const Shot& shot : shots)
    {
        Teleport(bareBall, ToBt(shot.start), ToBt(shot.velocity));
        bare.Step(kStepsPerShot);
        Tally(library, bareBall.getWorldTransform().getOrigin().x(), -bareBall.getLinearVelocity().x(), int(shots.size()));
    }

    EXPECT_EQ(engine.tunnelled, 0);
    EXPECT_EQ(library.tunnelled, 0);
    EXPECT_LE(engine.largestRebound, library.largestRebound + 0.1f);
    EXPECT_LE(engine.meanRebound, library.meanRebound + 0.05f);
}

// A 0.5 m ball dropped from 3 m (or thrown down at 25 m/s, when its swept sphere meets the floor
// first) onto a box floor, bounciness of ball and floor each with its combine
// mode (of two different modes the larger number wins). The bounce follows the combined value: it
// rises as fast as the library's ball with that restitution, within 5% of the impact speed; 0 keeps
// it no higher than the library's ball does, 1 returns at least 90% of the impact speed.
TEST_F(BesideTheLibraryTest, BouncinessAndItsCombineModes)
{
    enum
    {
        kAverage = 0,
        kMinimum = 1,
        kMultiply = 2,
        kMaximum = 3
    };
    struct Case
    {
        const char* name;
        float ball, floor;
        int ballCombine, floorCombine;
        float combined;
        float thrown = 0.0f;   // downward speed at the start
    };
    const Case cases[] = {
        {"0 and 0", 0.0f, 0.0f, kAverage, kAverage, 0.0f},
        {"0.5 and 0.5", 0.5f, 0.5f, kAverage, kAverage, 0.5f},
        {"1 and 1", 1.0f, 1.0f, kAverage, kAverage, 1.0f},
        {"average of 1 and 0", 1.0f, 0.0f, kAverage, kAverage, 0.5f},
        {"minimum of 1 and 0.5", 1.0f, 0.5f, kMinimum, kMinimum, 0.5f},
        {"multiply 1 by 0.5", 1.0f, 0.5f, kMultiply, kMultiply, 0.5f},
        {"maximum of 0 and 1", 0.0f, 1.0f, kMaximum, kMaximum, 1.0f},
        {"maximum on the ball beats minimum on the floor", 1.0f, 0.0f, kMaximum, kMinimum, 1.0f},
        {"multiply on the floor beats average on the ball", 1.0f, 0.0f, kAverage, kMultiply, 0.0f},
        // Fast enough for the swept sphere to meet the floor before the ball does.
        {"0 and 0, thrown at 25 m/s", 0.0f, 0.0f, kAverage, kAverage, 0.0f, 25.0f},
        {"0.5 and 0.5, thrown at 25 m/s", 0.5f, 0.5f, kAverage, kAverage, 0.5f, 25.0f},
        {"1 and 1, thrown at 25 m/s", 1.0f, 1.0f, kAverage, kAverage, 1.0f, 25.0f},
    };
    const float radius = 0.5f, dropHeight = 3.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Impact speed, then the fastest rise after it.
        auto measure = [](const std::function<float()>& step) {
            float impact = 0.0f, rise = 0.0f;
            for (int i = 0; i < 60; ++i)
            {
                const float vy = step();
                if (rise == 0.0f)
                    impact = std::max(impact, -vy);
                rise = std::max(rise, vy);
            }
            return std::pair<float, float>(impact, rise);
        };
        Box(Vector3f(0, -0.5f, 0), Vector3f(20, 1, 20), &Material(c.floor, c.floorCombine));
        Rigidbody& ball = Ball(Vector3f(0, dropHeight, 0), radius, 1, &Material(c.ball, c.ballCombine));
        ball.SetVelocity(Vector3f(0, -c.thrown, 0));
        const auto engine = measure([&] {
            Step(1);
            return ball.GetVelocity().y;
        });

        BareWorld bare(btVector3(0, -9.81f, 0));
        bare.Add(std::make_unique<btBoxShape>(btVector3(10, 0.5f, 10)), 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)), 1.0f);
        btRigidBody& bareBall = bare.Ball(radius, btVector3(0, dropHeight, 0), c.combined);
        bareBall.setLinearVelocity(btVector3(0, -c.thrown, 0));
        const auto library = measure([&] {
            bare.Step(1);
            return bareBall.getLinearVelocity().y();
        });

        EXPECT_NEAR(engine.first, library.first, 0.05f);
        EXPECT_NEAR(engine.second, library.second, 0.05f * engine.first);
        if (c.combined == 0.0f)
            EXPECT_LE(engine.second, library.second + 0.01f);
        if (c.combined == 1.0f)
            EXPECT_GT(engine.second, 0.9f * engine.first);
        Clear();
    }
}

// Balls dropped onto a box and onto a two-triangle mesh floor come to rest on the surface: well
// within the skin width of 0.01 m, at most 1.5 mm deeper than the library rests them (the solver
// leaves a tenth of the skin width, 1 mm, uncorrected so that resting contacts persist).
TEST_F(BesideTheLibraryTest, RestingDepthOnABoxAndAMeshFloor)
{
    struct Case
    {
        const char* name;
        bool mesh;
        float radius;
    };
    const Case cases[] = {
        {"game ball on a box", false, 0.5f},
        {"small ball on a box", false, 0.027f},
        {"game ball on a mesh", true, 0.5f},
        {"small ball on a mesh", true, 0.027f},
    };
    const std::vector<Vector3f> floorPoints {Vector3f(-5, 0, -5), Vector3f(5, 0, -5), Vector3f(5, 0, 5), Vector3f(-5, 0, 5)};
    const std::vector<UInt32> floorTriangles {0, 2, 1, 0, 3, 2};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Off the mesh's diagonal, so that the ball rests on one face.
        const Vector3f start(0.7f, c.radius + 0.3f, -1.3f);
        if (c.mesh)
            MeshFloor(floorPoints, floorTriangles, Vector3f::zero, Quaternionf::identity());
        else
            Box(Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Rigidbody& ball = Ball(start, c.radius, 1);
        Step(150);
        const float engineDepth = c.radius - ball.GetPosition().y;

        BareWorld bare(btVector3(0, -9.81f, 0));
        if (c.mesh)
        {
            std::vector<btVector3> points;
            for (const Vector3f& p : floorPoints)
                points.push_back(ToBt(p));
            bare.Mesh(points, {0, 2, 1, 0, 3, 2}, btTransform::getIdentity());
        }
        else
            bare.Add(std::make_unique<btBoxShape>(btVector3(5, 0.5f, 5)), 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        btRigidBody& bareBall = bare.Ball(c.radius, ToBt(start));
        bare.Step(150);
        const float libraryDepth = c.radius - bareBall.getWorldTransform().getOrigin().y();

        EXPECT_GE(engineDepth, -0.001f);
        EXPECT_LE(engineDepth, kSkinWidth);
        EXPECT_LE(engineDepth, std::max(libraryDepth, 0.0f) + 0.0015f);
        Clear();
    }
}

// Balls rolled down a 5 x 10 m playfield of 400 triangles tilted by 6.5 degrees, crossing the grid's
// straight and diagonal seams: once the ball has settled onto it, its speed away from the playfield
// stays below 0.15 m/s (the game ball reaches about 1.5 m/s) and no more than 0.03 m/s above the
// library's on the same mesh. The small ball rolls slowly: its spin is held to the world's largest
// angular speed of 7 rad/s.
TEST_F(BesideTheLibraryTest, RollingAcrossTriangleSeams)
{
    std::vector<Vector3f> points;
    std::vector<UInt32> triangles;
    GridPoints(10, 20, 0.5f, points, triangles);
    const float tilt = 0.1134f;
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(1, 0, 0), tilt);
    const Vector3f normal = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    // The turn about X lowers the +Z end: the ball starts near Z = 0 and rolls towards +Z.
    for (float radius : {0.5f, 0.027f})
    {
        SCOPED_TRACE(radius);
        const Vector3f start = RotateVectorByQuat(rotation, Vector3f(0.8f, radius + 0.002f, 1.0f));
        const Vector3f sideways = RotateVectorByQuat(rotation, Vector3f(0.35f, 0, 0));
        MeshFloor(points, triangles, Vector3f::zero, rotation);
        Rigidbody& ball = Ball(start, radius, 1);
        ball.SetVelocity(sideways);
        float engineHop = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            Step(1);
            if (i >= 10)
                engineHop = std::max(engineHop, Dot(ball.GetVelocity(), normal));

        }

        BareWorld bare(btVector3(0, -9.81f, 0));
        std::vector<btVector3> barePoints;
        for (const Vector3f& p : points)
            barePoints.push_back(ToBt(p));
        const Quaternionf& q = rotation;
        bare.Mesh(barePoints, std::vector<int>(triangles.begin(), triangles.end()), btTransform(btQuaternion(q.x, q.y, q.z, q.w)));
        btRigidBody& bareBall = bare.Ball(radius, ToBt(start));
        bareBall.setLinearVelocity(ToBt(sideways));
        float libraryHop = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            bare.Step(1);
            if (i >= 10)
                libraryHop = std::max(libraryHop, float(bareBall.getLinearVelocity().dot(ToBt(normal))));
        }
        EXPECT_LT(engineHop, 0.15f);
        EXPECT_LE(engineHop, libraryHop + 0.03f);
        EXPECT_GT(Dot(ball.GetPosition() - start, RotateVectorByQuat(rotation, Vector3f(0, 0, 1))), radius > 0.1f ? 1.0f : 0.3f)
            << "the ball rolled down";
        Clear();
    }
}

// Ten unit boxes stacked with ten solver iterations still stand after 10 s, in both worlds: the top
// box no lower than 0.1 m below where it started and no more than a quarter of its width aside (the
// library's own stack creeps by about 0.1 m).
TEST_F(BesideTheLibraryTest, TenBoxStackStands)
{
    m_Manager->SetSolverIterationCount(10);
    Box(Vector3f(0, -0.5f, 0), Vector3f(20, 1, 20));
    std::vector<Rigidbody*> boxes;
    for (int i = 0; i < 10; ++i)
    {
        GameObject& go = Spawn("crate", Vector3f(0, 0.5f + float(i), 0));
        boxes.push_back(&Add<Rigidbody>(go));
        Add<BoxCollider>(go);
    }
    Step(500);
    const Vector3f top = boxes.back()->GetPosition();

    BareWorld bare(btVector3(0, -9.81f, 0), 10);
    bare.Add(std::make_unique<btBoxShape>(btVector3(10, 0.5f, 10)), 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    btRigidBody* bareTop = nullptr;
    for (int i = 0; i < 10; ++i)
        bareTop = &bare.Add(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)), 1.0f,
                            btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f + float(i), 0)));
    bare.Step(500);
    const btVector3 bareTopAt = bareTop->getWorldTransform().getOrigin();

    EXPECT_NEAR(top.y, 9.5f, 0.1f);
    EXPECT_LT(std::hypot(top.x, top.z), 0.25f);
    EXPECT_NEAR(bareTopAt.y(), 9.5f, 0.1f);
    EXPECT_LT(std::hypot(bareTopAt.x(), bareTopAt.z()), 0.25f);
}

// Fast balls through the components: a small and the game's ball with each continuous collision mode
// at a 5 mm box, a mesh wall of two triangles and one of 32 triangles hit on their backs, at up to
// 30 m/s from up to 80 degrees off the normal, aimed up to 1.5 m off centre (grazing the walls'
// edges). 10,000 shots, none of which may end beyond the wall; the sanitized build runs a seeded
// tenth of them. With continuous collision off, short substeps alone let a share of the same shots
// through: the sweep does see tunnelling.
TEST_F(BesideTheLibraryTest, NoTunnellingThroughThinWallsWithComponents)
{
#if defined(__SANITIZE_ADDRESS__)
    const int totalShots = 1000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const int totalShots = 1000;
#else
    const int totalShots = 10000;
#endif
#else
    const int totalShots = 10000;
#endif
    enum Wall
    {
        kThinBox,
        kTwoTriangles,
        kBackFaces,
    };
    struct Target
    {
        const char* name;
        Wall wall;
        float radius;
        int detection;
    };
    std::vector<Target> targets;
    for (int detection : {1, 2})
        for (float radius : {0.027f, 0.5f})
        {
            targets.push_back({"5 mm box", kThinBox, radius, detection});
            targets.push_back({"mesh wall of two triangles", kTwoTriangles, radius, detection});
            targets.push_back({"mesh wall of 32 triangles, hit on their backs", kBackFaces, radius, detection});
        }
    const int shotsPerTarget = totalShots / int(targets.size());
    m_Manager->SetGravity(Vector3f::zero);
    // Shots that end beyond the wall, for one target.
    auto tunnelled = [&](const Target& t, int shotCount, uint32_t seed) {
        const float halfThickness = 0.0025f;
        if (t.wall == kThinBox)
            Box(Vector3f::zero, Vector3f(2 * halfThickness, 4, 4));
        else
        {
            std::vector<Vector3f> points;
            std::vector<UInt32> triangles;
            MeshWall(t.wall == kBackFaces ? 4 : 1, t.wall == kTwoTriangles, points, triangles);
            MeshFloor(points, triangles, Vector3f::zero, Quaternionf::identity());
        }
        Rigidbody& ball = Ball(Vector3f(-10, 0, 0), t.radius, t.detection);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float clearance = t.radius + halfThickness + 0.005f;
        int through = 0;
        for (const Shot& shot : Shots(shotCount, seed, 30.0f, 80.0f, clearance, 1.5f))
        {
            const float speed = Magnitude(shot.velocity);
            const float reach = Magnitude(shot.start - Vector3f(0, shot.start.y, shot.start.z)) / std::max(shot.velocity.x / speed, 0.01f);
            ball.SetPosition(shot.start);
            ball.SetVelocity(shot.velocity * (0.8f + 0.2f * unit(random)));
            ball.SetAngularVelocity(Vector3f(unit(random), unit(random), unit(random)) * 20.0f);
            Step(2 + int(std::ceil(reach / (speed * kStep))));
            through += ball.GetPosition().x > 0.0f;
        }
        Clear();
        return through;
    };
    for (const Target& t : targets)
    {
        SCOPED_TRACE(testing::Message() << t.name << ", radius " << t.radius << ", detection " << t.detection);
        EXPECT_EQ(tunnelled(t, shotsPerTarget, 100 + uint32_t(&t - targets.data())), 0);
    }
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    GetPhysicsSDK()->SetContinuousCollision(false);
    EXPECT_GT(tunnelled(targets[0], 200, 7), 0) << "the small ball at the 5 mm box, continuous collision off";
    GetPhysicsSDK()->SetContinuousCollision(true);
}
} // namespace besidelibrary
