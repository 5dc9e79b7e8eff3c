// The engine's fixed step over the kit beside the same bodies in a bare rigid-body world: what the
// manager, the write-back and the kit's own rules cost on top of the library.
#include <benchmark/benchmark.h>

#include <cmath>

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
} // namespace
