// The engine's fixed step over the kit beside the same bodies in a bare rigid-body world: what the
// manager, the write-back and the kit's own rules cost on top of the library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include <btBulletDynamicsCommon.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// Used for the 500 balls, the resting pile and the 500 ray-test boxes alike.
const int kBodies = 500;
// The bare world's step length; 100 steps are 2 s of simulated time, the period of the ten-box
// resets.
const float kStep = 0.02f;

// Body i starts above the floor on a grid, so that the pile settles into the same contacts in both worlds.
void GridPosition(int i, float& x, float& y, float& z)
{
    // 25 bodies per row, 1.2 apart, in 20 rows: i = 0 starts at (-15, 0.6, -12) and i = 499 at
    // (13.8, 0.65, 10.8); heights cycle through 0.6, 0.65 and 0.7.
    x = float(i % 25) * 1.2f - 15.0f;
    z = float(i / 25) * 1.2f - 12.0f;
    y = 0.6f + float(i % 3) * 0.05f;
}

GameObject& NewObject(const char* name, float x, float y, float z)
{
    // The transform is reset and attached before the object is activated, and the position is set
    // only after activation.
    GameObject* go = CreateObject<GameObject>();
    go->SetName(name);
    Transform* t = CreateObject<Transform>();
    t->Reset();
    go->AddComponentInternal(t);
    go->Activate();
    t->SetPosition(Vector3f(x, y, z));
    return *go;
}

// An engine scene built and torn down around one benchmark.
struct EngineScene
{
    EngineScene()
    {
        // Engine classes are set up first, then the physics manager is created, reset, registered
        // in the manager table and woken; the colliders and bodies added later depend on it being
        // registered.
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        manager = CreateObject<PhysicsManager>();
        manager->Reset();
        SetManagerInTable(kPhysicsManager, manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    ~EngineScene()
    {
        // Components are removed from the last index down and each is deleted only after it has
        // left the object, then the object itself is deleted.
        for (GameObject* go : objects)
        {
            go->WillDestroyGameObject();
            while (go->GetComponentCount() > 0)
            {
                Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
                DeleteObject(c);
            }
            DeleteObject(go);
        }
        // The manager is taken out of the table before it is deleted.
        SetManagerInTable(kPhysicsManager, nullptr);
        DeleteObject(manager);
    }
    GameObject& Add(const char* name, float x, float y, float z)
    {
        // Every object is recorded here so the destructor tears it down.
        objects.push_back(&NewObject(name, x, y, z));
        return *objects.back();
    }
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
};

// The library world as the engine sets up its own: gravity, six solver iterations, the bounce
// threshold, the slop the engine leaves uncorrected and one library step per fixed step.
struct BareWorld
{
    explicit BareWorld(const btVector3& gravity)
    {
        // Six solver iterations, a slop of 0.001 and a bounce threshold of 2 are set before any
        // body is added.
        world.setGravity(gravity);
        world.getSolverInfo().m_numIterations = 6;
        world.getSolverInfo().m_linearSlop = 0.001f;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    }
    ~BareWorld()
    {
        // Bodies leave the world here; the unique_ptrs free them afterwards, and since bodies is
        // the last member it is destroyed before the world and its parts.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    // Sleeping as the engine's awake bodies do when `sleeps`; never otherwise.
    btRigidBody& Add(btCollisionShape* shape, float mass, const btVector3& at, bool sleeps)
    {
        // A mass of 0 keeps zero inertia, which makes the body static.
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        // With no motion state, the body's own world transform, set on the next line, is its
        // position.
        auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        // Thresholds of 0 mean no speed can fall below them, so bodies added with sleeps false
        // never go to sleep.
        body->setSleepingThresholds(sleeps ? 0.15f : 0.0f, sleeps ? 0.14f : 0.0f);
        // Linear damping is 0 and angular damping is 1 - e^-0.05, about 0.0488.
        body->setDamping(0, btScalar(1) - std::exp(-0.05f));
        body->setFriction(0.6f);
        world.addRigidBody(body.get());
        bodies.push_back(std::move(body));
        return *bodies.back();
    }
    int Awake() const
    {
        int awake = 0;
        // Only bodies with positive inverse mass count, so the static floor or wall is never
        // reported as awake.
        for (const auto& body : bodies)
            awake += body->getInvMass() > 0 && body->isActive();
        return awake;
    }

    // Members are built in declaration order, so the dispatcher, broadphase and solver exist
    // before the world that takes their addresses, and outlive it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher {&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world {&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

int AwakeBodies(const EngineScene& scene)
{
    int awake = 0;
    // Objects without a Rigidbody, such as the floor, are skipped, and a body with no actor is not
    // counted.
    for (GameObject* go : scene.objects)
        if (Rigidbody* body = go->QueryComponent<Rigidbody>())
            awake += body->GetActor() && !body->GetActor()->IsSleeping();
    return awake;
}

// 500 balls dropped onto a floor, kept awake in both worlds (sleeping speeds of 0) so that both
// step the same work every time; a quarter of the engine's bodies ask for contact reports.
void BM_PhysicsManagerFixedUpdate(benchmark::State& state)
{
    EngineScene scene;
    scene.manager->SetSleepVelocity(0.0f);
    scene.manager->SetSleepAngularVelocity(0.0f);
    // A box 100 x 1 x 100 centred at y = -0.5 has its top face at y = 0; the bare world uses half
    // extents 50, 0.5, 50 for the same box.
    static_cast<BoxCollider*>(AddComponent(scene.Add("floor", 0, -0.5f, 0), ClassID(BoxCollider)))->SetSize(Vector3f(100, 1, 100));
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridPosition(i, x, y, z);
        GameObject& ball = scene.Add("ball", x, y, z);
        Rigidbody* body = static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
        AddComponent(ball, ClassID(SphereCollider));
        // i % 4 == 0 picks indices 0, 4, 8 and so on, 125 of the 500 balls.
        if (i % 4 == 0 && body->GetActor())
            body->GetActor()->SetNotifyClass(2);
    }
    // Each iteration is one fixed step, and the simulation carries on from the state the previous
    // iteration left.
    for (auto _ : state)
        scene.manager->FixedUpdate();
    // The awake count is taken once, after the last timed step.
    state.counters["awake"] = AwakeBodies(scene);
}
BENCHMARK(BM_PhysicsManagerFixedUpdate)->Unit(benchmark::kMicrosecond);

void BM_BareWorldStep(benchmark::State& state)
{
    BareWorld bare(btVector3(0, btScalar(-9.81), 0));
    btBoxShape floorShape(btVector3(50, 0.5f, 50));
    bare.Add(&floorShape, 0, btVector3(0, -0.5f, 0), false);
    btSphereShape ballShape(0.5f);
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridPosition(i, x, y, z);
        bare.Add(&ballShape, 1, btVector3(x, y, z), false);
    }
    for (auto _ : state)
        bare.world.stepSimulation(kStep, 0);
    state.counters["awake"] = bare.Awake();
}
BENCHMARK(BM_BareWorldStep)->Unit(benchmark::kMicrosecond);

// Small active scenes, each beside the same bodies in the bare world. Ten unit boxes dropped from
// staggered heights onto a floor, tumbling and coming to rest on it and on each other (bodies sleep
// as they would in either world).
void TenBoxPosition(int i, float& x, float& y, float& z)
{
    // Box i rises 1.1 above the last: i = 0 starts at (-1.2, 0.6, 0) and i = 9 at (-0.4, 10.5, 0).
    x = float(i % 4) * 0.8f - 1.2f;
    y = 0.6f + float(i) * 1.1f;
    z = float(i % 3) * 0.3f;
}

void BM_TenBoxesFixedUpdate(benchmark::State& state)
{
    EngineScene scene;
    static_cast<BoxCollider*>(AddComponent(scene.Add("floor", 0, -0.5f, 0), ClassID(BoxCollider)))->SetSize(Vector3f(20, 1, 20));
    std::vector<Rigidbody*> boxes;
    for (int i = 0; i < 10; ++i)
    {
        float x, y, z;
        TenBoxPosition(i, x, y, z);
        GameObject& box = scene.Add("box", x, y, z);
        boxes.push_back(static_cast<Rigidbody*>(AddComponent(box, ClassID(Rigidbody))));
        AddComponent(box, ClassID(BoxCollider));
    }
    int step = 0;
    for (auto _ : state)
    {
        // Dropped again every 2 s of simulated time, so the boxes are mostly in motion.
        if (++step % 100 == 0)
            for (int i = 0; i < 10; ++i)
            {
                float x, y, z;
                TenBoxPosition(i, x, y, z);
                boxes[i]->SetPosition(Vector3f(x, y, z));
                boxes[i]->SetRotation(Quaternionf::identity());
                boxes[i]->SetVelocity(Vector3f::zero);
                boxes[i]->SetAngularVelocity(Vector3f::zero);
            }
        scene.manager->FixedUpdate();
    }
    state.counters["awake"] = AwakeBodies(scene);
}
BENCHMARK(BM_TenBoxesFixedUpdate)->Unit(benchmark::kMicrosecond);

void BM_TenBoxesBareWorld(benchmark::State& state)
{
    BareWorld bare(btVector3(0, btScalar(-9.81), 0));
    // Half extents 10, 0.5, 10 match the engine floor's size of 20 x 1 x 20.
    btBoxShape floorShape(btVector3(10, 0.5f, 10));
    bare.Add(&floorShape, 0, btVector3(0, -0.5f, 0), true);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    // The box keeps its 0.5 half extents with a margin of 0.01.
    boxShape.setMargin(0.01f);
    std::vector<btRigidBody*> boxes;
    for (int i = 0; i < 10; ++i)
    {
        float x, y, z;
        TenBoxPosition(i, x, y, z);
        boxes.push_back(&bare.Add(&boxShape, 1, btVector3(x, y, z), true));
    }
    int step = 0;
    for (auto _ : state)
    {
        if (++step % 100 == 0)
            for (int i = 0; i < 10; ++i)
            {
                float x, y, z;
                TenBoxPosition(i, x, y, z);
                boxes[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
                boxes[i]->setLinearVelocity(btVector3(0, 0, 0));
                boxes[i]->setAngularVelocity(btVector3(0, 0, 0));
                // activate(true) wakes each box, since bodies added with sleeps true may have gone
                // to sleep before the reset.
                boxes[i]->activate(true);
            }
        bare.world.stepSimulation(kStep, 0);
    }
    state.counters["awake"] = bare.Awake();
}
BENCHMARK(BM_TenBoxesBareWorld)->Unit(benchmark::kMicrosecond);

// One fast ball with continuous collision shot at 30 m/s at a 5 mm wall, fired again from a fresh
// place every 5 steps, without gravity.
struct FastShot
{
    float x, y, z, vx, vy, vz;
};

std::vector<FastShot> FastShots()
{
    // Seed 11 gives both fast-ball benchmarks the same 64 shots.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<FastShot> shots;
    for (int i = 0; i < 64; ++i)
    {
        const float vy = spread(random) * 8.0f, vz = spread(random) * 8.0f;
        // vx = sqrt(900 - vy^2 - vz^2) makes every speed exactly 30; with vy and vz each within
        // ±8, vx is at least sqrt(772), about 27.8, so every shot heads toward the wall at x = 0.
        shots.push_back(FastShot {-0.6f, spread(random) * 0.3f, spread(random) * 0.3f, std::sqrt(900.0f - vy * vy - vz * vz), vy, vz});
    }
    return shots;
}

// At 30 m/s one 0.02 s step moves the ball about 0.6 m, the whole distance from the start to the
// wall, against a wall 5 mm thick and a ball 54 mm across.
const float kFastBallRadius = 0.027f;

void BM_FastBallFixedUpdate(benchmark::State& state)
{
    EngineScene scene;
    scene.manager->SetGravity(Vector3f::zero);
    // The wall is 0.005 x 2 x 2; the bare world uses half extents 0.0025, 1, 1.
    static_cast<BoxCollider*>(AddComponent(scene.Add("wall", 0, 0, 0), ClassID(BoxCollider)))->SetSize(Vector3f(0.005f, 2, 2));
    GameObject& go = scene.Add("ball", -0.6f, 0, 0);
    Rigidbody* ball = static_cast<Rigidbody*>(AddComponent(go, ClassID(Rigidbody)));
    ball->SetCollisionDetectionMode(1);
    static_cast<SphereCollider*>(AddComponent(go, ClassID(SphereCollider)))->SetRadius(kFastBallRadius);
    const std::vector<FastShot> shots = FastShots();
    int step = 0, substeps = 0;
    for (auto _ : state)
    {
        if (step % 5 == 0)
        {
            // One shot per 5 steps, taken in turn, so all 64 shots are used every 320 steps.
            const FastShot& s = shots[(step / 5) % shots.size()];
            ball->SetPosition(Vector3f(s.x, s.y, s.z));
            ball->SetVelocity(Vector3f(s.vx, s.vy, s.vz));
        }
        scene.manager->FixedUpdate();
        // The substep count the kit reports for this fixed step is summed so the average per step
        // can be reported.
        substeps += GetMainKitScene()->GetLastSubstepCount();
        ++step;
    }
    // max(step, 1) keeps the average from dividing by zero when no iteration ran.
    state.counters["substeps"] = benchmark::Counter(double(substeps) / std::max(step, 1));
}
BENCHMARK(BM_FastBallFixedUpdate)->Unit(benchmark::kMicrosecond);

void BM_FastBallBareWorld(benchmark::State& state)
{
    BareWorld bare(btVector3(0, 0, 0));
    btBoxShape wallShape(btVector3(0.0025f, 1, 1));
    // The margin is 0.00125, half the wall's half thickness.
    wallShape.setMargin(0.00125f);
    bare.Add(&wallShape, 0, btVector3(0, 0, 0), true);
    btSphereShape ballShape(kFastBallRadius);
    btRigidBody& ball = bare.Add(&ballShape, 1, btVector3(-0.6f, 0, 0), true);
    // The motion threshold and swept sphere radius are both half the ball's radius, 0.0135.
    ball.setCcdMotionThreshold(kFastBallRadius * 0.5f);
    ball.setCcdSweptSphereRadius(kFastBallRadius * 0.5f);
    const std::vector<FastShot> shots = FastShots();
    int step = 0;
    for (auto _ : state)
    {
        if (step % 5 == 0)
        {
            const FastShot& s = shots[(step / 5) % shots.size()];
            ball.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(s.x, s.y, s.z)));
            ball.setLinearVelocity(btVector3(s.vx, s.vy, s.vz));
            ball.activate(true);
        }
        bare.world.stepSimulation(kStep, 0);
        ++step;
    }
}
BENCHMARK(BM_FastBallBareWorld)->Unit(benchmark::kMicrosecond);

// 500 unit boxes on a 10 x 10 x 5 grid around the origin, and rays from the origin.
void GridBox(int i, float& x, float& y, float& z)
{
    // x and y run from -13.5 to 13.5 in steps of 3 and z from 3 to 15: i = 0 sits at (-13.5,
    // -13.5, 3) and i = 499 at (13.5, 13.5, 15).
    x = float(i % 10) * 3.0f - 13.5f;
    y = float((i / 10) % 10) * 3.0f - 13.5f;
    z = float(i / 100) * 3.0f + 3.0f;
}

std::vector<Vector3f> RayDirections()
{
    // Seed 7 gives both ray benchmarks the same 256 directions.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-0.8f, 0.8f);
    std::vector<Vector3f> directions;
    for (int i = 0; i < 256; ++i)
    {
        // x and y within ±0.8 and z of 1 before normalising, so every ray heads toward +z where
        // the boxes are.
        const Vector3f d(spread(random), spread(random), 1.0f);
        directions.push_back(d / Magnitude(d));
    }
    return directions;
}

void BM_PhysicsManagerRaycast(benchmark::State& state)
{
    EngineScene scene;
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridBox(i, x, y, z);
        AddComponent(scene.Add("box", x, y, z), ClassID(BoxCollider));
    }
    const std::vector<Vector3f> directions = RayDirections();
    size_t next = 0, hits = 0;
    RaycastHit hit;
    for (auto _ : state)
    {
        // Each ray is 100 long from the origin and tests every layer; a true result adds 1 to
        // hits.
        hits += scene.manager->Raycast(Vector3f(0, 0, 0), directions[next], 100.0f, hit, 0xFFFFFFFFu);
        // Rays are used in turn, wrapping after 256.
        next = (next + 1) % directions.size();
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_PhysicsManagerRaycast);

void BM_BareWorldRayTest(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    // A collision world without dynamics, since these boxes only need to be hit by rays.
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridBox(i, x, y, z);
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&box);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    }
    // Bounds are refreshed once before timing; the objects never move afterwards.
    world.updateAabbs();
    const std::vector<Vector3f> directions = RayDirections();
    size_t next = 0, hits = 0;
    for (auto _ : state)
    {
        const Vector3f& d = directions[next];
        // The end point lies 100 along the direction, the same length the engine raycast is given.
        const btVector3 from(0, 0, 0), to(d.x * 100.0f, d.y * 100.0f, d.z * 100.0f);
        // A new closest-hit result for every ray, so no hit carries over.
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        hits += result.hasHit();
        next = (next + 1) % directions.size();
    }
    benchmark::DoNotOptimize(hits);
    // Objects are taken out of the world before the vector that owns them is destroyed.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_BareWorldRayTest);

// A resting pile where every body touches the floor: the same step with every pair reporting
// "stay" (argument 1) and with no reports asked for (argument 0).
void BM_FixedUpdateWithStayReports(benchmark::State& state)
{
    EngineScene scene;
    GameObject& floor = scene.Add("floor", 0, -0.5f, 0);
    static_cast<BoxCollider*>(AddComponent(floor, ClassID(BoxCollider)))->SetSize(Vector3f(100, 1, 100));
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridPosition(i, x, y, z);
        // Balls start at y = 0.5 instead of the height GridPosition gives, which is unused here.
        GameObject& ball = scene.Add("ball", x, 0.5f, z);
        Rigidbody* body = static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
        AddComponent(ball, ClassID(SphereCollider));
        if (body->GetActor())
            body->GetActor()->SetNotifyClass(state.range(0) ? 2 : 0);
    }
    // Settled, and kept awake so that every step does the same work.
    for (int i = 0; i < 50; ++i)
        scene.manager->FixedUpdate();
    for (auto _ : state)
    {
        // Index 1 onward skips the floor at index 0, which has no Rigidbody, and every ball is
        // woken before each timed step.
        for (size_t i = 1; i < scene.objects.size(); ++i)
            if (PhysicsKit::Actor* actor = scene.objects[i]->QueryComponent<Rigidbody>()->GetActor())
                actor->WakeUp();
        scene.manager->FixedUpdate();
    }
}
BENCHMARK(BM_FixedUpdateWithStayReports)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// One fixed step of a table-sized scene: a tilted 10 x 20 playfield of 400 mesh triangles walled by
// thin mesh walls, 30 posts, 3 bumpers, two kinematic flippers swinging at flipper speed and two
// fast balls with continuous collision, put back at the top whenever they reach the flippers or stop.
Mesh& GridMesh(int columns, int rows, float cell, bool vertical)
{
    // Vertex (i, j) is at index i * (rows + 1) + j, lying in the x–y plane when vertical and the
    // x–z plane otherwise; a 10 x 20 floor has 231 vertices.
    Mesh* mesh = CreateObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> points;
    std::vector<UInt32> triangles;
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j)
            points.push_back(vertical ? Vector3f(i * cell, j * cell, 0) : Vector3f(i * cell, 0, j * cell));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
        {
            const UInt32 a = UInt32(i * (rows + 1) + j), b = a + UInt32(rows + 1);
            // For rows = 20 and the first cell, a = 0 and b = 21, giving triangles (0, 1, 22) and
            // (0, 22, 21); two per cell make 400 for the 10 x 20 floor.
            triangles.insert(triangles.end(), {a, a + 1, b + 1, a, b + 1, b});
        }
    mesh->SetVertices(points.data(), points.size());
    mesh->SetTriangles(triangles.data(), triangles.size(), 0, false);
    return *mesh;
}

void BM_TableFixedUpdate(benchmark::State& state)
{
    EngineScene scene;
    // The table's slope of 6.5 degrees, in gravity rather than in the geometry.
    scene.manager->SetGravity(Vector3f(0, -9.81f * std::cos(0.1134f), -9.81f * std::sin(0.1134f)));
    std::vector<Mesh*> meshes;
    Mesh& floorMesh = GridMesh(10, 20, 1.0f, false);
    // Side walls are 10 cells of 2, 20 long and 2 high; the end wall is 5 cells of 2, 10 wide.
    Mesh& sideMesh = GridMesh(10, 1, 2.0f, true);
    Mesh& endMesh = GridMesh(5, 1, 2.0f, true);
    meshes = {&floorMesh, &sideMesh, &endMesh};
    auto meshCollider = [&](Mesh& mesh, float x, float z, float yaw) {
        GameObject& go = scene.Add("mesh", x, 0, z);
        go.GetComponent<Transform>().SetLocalEulerAngles(Vector3f(0, yaw, 0));
        static_cast<MeshCollider*>(AddComponent(go, ClassID(MeshCollider)))->SetSharedMesh(PPtr<Mesh>(&mesh));
    };
    // The floor spans x from -5 to 5 and z from -10 to 10; the sides stand at x = ±5 turned 90
    // degrees, and the end wall runs along z = 10.
    meshCollider(floorMesh, -5, -10, 0);
    meshCollider(sideMesh, -5, 10, 90);
    meshCollider(sideMesh, 5, 10, 90);
    meshCollider(endMesh, -5, 10, 0);
    for (int i = 0; i < 30; ++i)
    {
        // Six columns 1.5 apart from x = -3.75 to 3.75, and five rows from z = -3 to 7.
        GameObject& post = scene.Add("post", float(i % 6) * 1.5f - 3.75f, 0.5f, float(i / 6) * 2.5f - 3.0f);
        static_cast<CapsuleCollider*>(AddComponent(post, ClassID(CapsuleCollider)))->SetRadius(0.15f);
    }
    for (int i = 0; i < 3; ++i)
    {
        // Bumpers at x = -2.5, 0 and 2.5, with z = 7, 6 and 7.
        GameObject& bumper = scene.Add("bumper", float(i) * 2.5f - 2.5f, 0.5f, 7.0f - float(i % 2));
        static_cast<SphereCollider*>(AddComponent(bumper, ClassID(SphereCollider)))->SetRadius(0.6f);
    }
    std::vector<GameObject*> flippers;
    for (float x : {-1.8f, 1.8f})
    {
        GameObject& flipper = scene.Add("flipper", x, 0.3f, -8.0f);
        // Kinematic, so the flippers move only by the transform rotations set each step below.
        static_cast<Rigidbody*>(AddComponent(flipper, ClassID(Rigidbody)))->SetIsKinematic(true);
        static_cast<BoxCollider*>(AddComponent(flipper, ClassID(BoxCollider)))->SetSize(Vector3f(1.6f, 0.5f, 0.3f));
        flippers.push_back(&flipper);
    }
    std::vector<Rigidbody*> balls;
    for (int i = 0; i < 2; ++i)
    {
        GameObject& ball = scene.Add("ball", float(i) * 2.0f - 1.0f, 0.5f, 8.0f);
        Rigidbody* body = static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
        AddComponent(ball, ClassID(SphereCollider));
        body->SetCollisionDetectionMode(1);
        balls.push_back(body);
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    int step = 0, respawns = 0, substeps = 0;
    for (auto _ : state)
    {
        // Up for five steps at about 30 degrees a step, then down again.
        const float angle = (step % 20) < 5 ? float(step % 20) * 6.0f : (step % 20) < 10 ? float(10 - step % 20) * 6.0f : 0.0f;
        flippers[0]->GetComponent<Transform>().SetLocalEulerAngles(Vector3f(0, -angle, 0));
        flippers[1]->GetComponent<Transform>().SetLocalEulerAngles(Vector3f(0, angle, 0));
        for (Rigidbody* ball : balls)
            if (ball->GetPosition().z < -7.0f || ball->GetPosition().y < -1.0f || SqrMagnitude(ball->GetVelocity()) < 0.25f)
            {
                ball->SetPosition(Vector3f(spread(random) * 3.0f, 0.5f, 8.0f));
                // Respawned balls head toward -z at 25 with a sideways speed within ±25.
                ball->SetVelocity(Vector3f(spread(random) * 25.0f, 0, -25.0f));
                ++respawns;
            }
        scene.manager->FixedUpdate();
        substeps += GetMainKitScene()->GetLastSubstepCount();
        ++step;
    }
    // How busy the table was: balls put back per 100 steps and substeps per step.
    state.counters["respawns/100"] = benchmark::Counter(100.0 * respawns / std::max(step, 1));
    state.counters["substeps"] = benchmark::Counter(double(substeps) / std::max(step, 1));
    // The meshes are deleted here, before the scene's destructor deletes the colliders and
    // objects.
    for (Mesh* mesh : meshes)
        DeleteObject(mesh);
}
BENCHMARK(BM_TableFixedUpdate)->Unit(benchmark::kMicrosecond);
} // namespace
