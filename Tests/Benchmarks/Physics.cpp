// The engine's fixed step over the kit beside the same bodies in a bare rigid-body world: what the
// manager, the write-back and the kit's own rules cost on top of the library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include <btBulletDynamicsCommon.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
const int kBodies = 500;
const float kStep = 0.02f;

// Body i starts above the floor on a grid, so that the pile settles into the same contacts in both worlds.
void GridPosition(int i, float& x, float& y, float& z)
{
    x = float(i % 25) * 1.2f - 15.0f;
    z = float(i / 25) * 1.2f - 12.0f;
    y = 0.6f + float(i % 3) * 0.05f;
}

GameObject& NewObject(const char* name, float x, float y, float z)
{
    GameObject* go = CreateObject<GameObject>();
    go->SetName(name);
    Transform* t = CreateObject<Transform>();
    t->Reset();
    go->AddComponentInternal(t);
    go->Activate();
    t->SetPosition(Vector3f(x, y, z));
    return *go;
}

void BM_PhysicsManagerFixedUpdate(benchmark::State& state)
{
    InitializeEngineClasses();
    PostInitializeEngineClasses();
    PhysicsManager* manager = CreateObject<PhysicsManager>();
    manager->Reset();
    SetManagerInTable(kPhysicsManager, manager);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);

    GameObject& floor = NewObject("floor", 0, -0.5f, 0);
    static_cast<BoxCollider*>(AddComponent(floor, ClassID(BoxCollider)))->SetSize(Vector3f(100, 1, 100));
    std::vector<GameObject*> objects {&floor};
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridPosition(i, x, y, z);
        GameObject& ball = NewObject("ball", x, y, z);
        Rigidbody* body = static_cast<Rigidbody*>(AddComponent(ball, ClassID(Rigidbody)));
        AddComponent(ball, ClassID(SphereCollider));
        // A quarter of the bodies ask for contact reports.
        if (i % 4 == 0 && body->GetActor())
            body->GetActor()->SetNotifyClass(2);
        objects.push_back(&ball);
    }
    for (auto _ : state)
        manager->FixedUpdate();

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
    SetManagerInTable(kPhysicsManager, nullptr);
    DeleteObject(manager);
}
BENCHMARK(BM_PhysicsManagerFixedUpdate)->Unit(benchmark::kMicrosecond);

void BM_BareWorldStep(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, btScalar(-9.81), 0));
    // The settings the engine gives its world and bodies, so both step the same simulation.
    world.getSolverInfo().m_numIterations = 6;
    world.getSolverInfo().m_linearSlop = 0.005f;
    world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
    btBoxShape floorShape(btVector3(50, 0.5f, 50));
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floorShape));
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&floor);
    btSphereShape ballShape(0.5f);
    btVector3 inertia;
    ballShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i)
    {
        float x, y, z;
        GridPosition(i, x, y, z);
        auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &ballShape, inertia));
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
        body->setSleepingThresholds(0.15f, 0.14f);
        body->setDamping(0, btScalar(1) - std::exp(-0.05f));
        body->setFriction(0.6f);
        world.addRigidBody(body.get());
        bodies.push_back(std::move(body));
    }
    for (auto _ : state)
        world.stepSimulation(kStep, 0);
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
    world.removeRigidBody(&floor);
}
BENCHMARK(BM_BareWorldStep)->Unit(benchmark::kMicrosecond);

// An engine scene built and torn down around one benchmark.
struct EngineScene
{
    EngineScene()
    {
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        manager = CreateObject<PhysicsManager>();
        manager->Reset();
        SetManagerInTable(kPhysicsManager, manager);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    ~EngineScene()
    {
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
        SetManagerInTable(kPhysicsManager, nullptr);
        DeleteObject(manager);
    }
    GameObject& Add(const char* name, float x, float y, float z)
    {
        objects.push_back(&NewObject(name, x, y, z));
        return *objects.back();
    }
    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
};

// 500 unit boxes on a 10 x 10 x 5 grid around the origin, and rays from the origin.
void GridBox(int i, float& x, float& y, float& z)
{
    x = float(i % 10) * 3.0f - 13.5f;
    y = float((i / 10) % 10) * 3.0f - 13.5f;
    z = float(i / 100) * 3.0f + 3.0f;
}

std::vector<Vector3f> RayDirections()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-0.8f, 0.8f);
    std::vector<Vector3f> directions;
    for (int i = 0; i < 256; ++i)
    {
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
        hits += scene.manager->Raycast(Vector3f(0, 0, 0), directions[next], 100.0f, hit, 0xFFFFFFFFu);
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
    world.updateAabbs();
    const std::vector<Vector3f> directions = RayDirections();
    size_t next = 0, hits = 0;
    for (auto _ : state)
    {
        const Vector3f& d = directions[next];
        const btVector3 from(0, 0, 0), to(d.x * 100.0f, d.y * 100.0f, d.z * 100.0f);
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        hits += result.hasHit();
        next = (next + 1) % directions.size();
    }
    benchmark::DoNotOptimize(hits);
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
        for (size_t i = 1; i < scene.objects.size(); ++i)
            if (PhysicsKit::Actor* actor = scene.objects[i]->QueryComponent<Rigidbody>()->GetActor())
                actor->WakeUp();
        scene.manager->FixedUpdate();
    }
}
BENCHMARK(BM_FixedUpdateWithStayReports)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
