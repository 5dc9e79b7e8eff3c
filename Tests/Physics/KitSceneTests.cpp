// The kit on its own: resting contact, material rules, layer rule, substeps, continuous collision
// and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <random>
#include <vector>

#include "Kits/Physics/PhysicsKit.h"

#include <LinearMath/btAlignedAllocator.h>

using namespace PhysicsKit;

namespace
{
const float kStep = 0.02f;

Pose At(float x, float y, float z)
{
    Pose p;
    p.position = Vec3 {x, y, z};
    return p;
}

ShapeDesc Box(float hx, float hy, float hz)
{
    ShapeDesc d;
    d.type = kShapeBox;
    d.halfExtents = Vec3 {hx, hy, hz};
    return d;
}

ShapeDesc Sphere(float r)
{
    ShapeDesc d;
    d.type = kShapeSphere;
    d.radius = r;
    return d;
}

struct KitWorld
{
    KitWorld() : sdk(Sdk::Create()), scene(sdk->CreateScene()) {}
    Actor* StaticBox(const Pose& pose, float hx, float hy, float hz, int layer = 0)
    {
        Actor* a = scene->CreateActor(nullptr, pose, nullptr);
        ShapeDesc d = Box(hx, hy, hz);
        d.layer = layer;
        a->CreateShape(d);
        return a;
    }
    Actor* Ball(const Pose& pose, float radius, float ccd = 0.0f, int layer = 0)
    {
        BodyDesc body;
        Actor* a = scene->CreateActor(&body, pose, nullptr);
        ShapeDesc d = Sphere(radius);
        d.ccdRadius = ccd;
        d.layer = layer;
        a->CreateShape(d);
        a->UpdateMassFromShapes(1.0f);
        return a;
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene->Simulate(kStep);
    }
    std::unique_ptr<Sdk> sdk;
    std::unique_ptr<Scene> scene;
};
} // namespace

TEST(PhysicsKitScene, SphereRestsOnBoxAtItsRadius)
{
    KitWorld w;
    w.StaticBox(At(0, -0.5f, 0), 5, 0.5f, 5);
    Actor* ball = w.Ball(At(0, 2, 0), 0.5f);
    w.Run(300);
    EXPECT_NEAR(ball->GetGlobalPose().position.y, 0.5f, 0.01f);
}

TEST(PhysicsKitScene, DescriptorsTheKitRefuses)
{
    struct Case
    {
        const char* name;
        ShapeDesc desc;
    };
    ShapeDesc zeroSphere = Sphere(0.0f);
    ShapeDesc nanBox = Box(NAN, 1, 1);
    ShapeDesc negativeBox = Box(-1, 1, 1);
    ShapeDesc flatCapsule;
    flatCapsule.type = kShapeCapsule;
    flatCapsule.height = 0.0f;
    ShapeDesc infinitePose = Sphere(1);
    infinitePose.localPose.position.x = INFINITY;
    for (const Case& c : {Case {"zero sphere", zeroSphere}, Case {"nan box", nanBox}, Case {"negative box", negativeBox},
                          Case {"flat capsule", flatCapsule}, Case {"infinite pose", infinitePose}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.desc.IsValid());
    }
    EXPECT_TRUE(Box(0, 0, 0).IsValid());

    // A massless dynamic body would silently become static in the library.
    KitWorld w;
    BodyDesc massless;
    massless.mass = 0.0f;
    EXPECT_EQ(w.scene->CreateActor(&massless, Pose(), nullptr), nullptr);
    BodyDesc nanMass;
    nanMass.mass = NAN;
    EXPECT_EQ(w.scene->CreateActor(&nanMass, Pose(), nullptr), nullptr);
}

TEST(PhysicsKitScene, NonFiniteInputKeepsThePreviousState)
{
    KitWorld w;
    Actor* ball = w.Ball(At(1, 2, 3), 0.5f);
    ball->SetLinearVelocity(Vec3 {1, 0, 0});
    ball->SetGlobalPose(At(NAN, 0, 0));
    ball->SetLinearVelocity(Vec3 {INFINITY, 0, 0});
    ball->AddForce(Vec3 {0, NAN, 0}, kForce);
    EXPECT_EQ(ball->GetGlobalPose().position.x, 1.0f);
    EXPECT_EQ(ball->GetLinearVelocity().x, 1.0f);
    w.Run(5);
    EXPECT_TRUE(std::isfinite(ball->GetGlobalPose().position.y));
}

TEST(PhysicsKitScene, MaterialsCombineWithTheLargerMode)
{
    struct Case
    {
        int modeA, modeB;
        float a, b, expected;
    };
    for (const Case& c : {Case {kCombineAverage, kCombineAverage, 0.2f, 0.6f, 0.4f},
                          Case {kCombineMinimum, kCombineAverage, 0.2f, 0.6f, 0.2f},
                          Case {kCombineMultiply, kCombineMinimum, 0.5f, 0.6f, 0.3f},
                          Case {kCombineAverage, kCombineMaximum, 0.2f, 0.6f, 0.6f}})
    {
        MaterialDesc a, b;
        a.dynamicFriction = c.a;
        b.dynamicFriction = c.b;
        a.frictionCombine = c.modeA;
        b.frictionCombine = c.modeB;
        float friction, restitution;
        Scene::CombineMaterials(a, b, friction, restitution);
        EXPECT_NEAR(friction, c.expected, 1e-6f) << c.modeA << "/" << c.modeB;
    }
    MaterialDesc outOfRange;
    outOfRange.restitution = 1.7f;
    EXPECT_FALSE(outOfRange.IsValid());
}

TEST(PhysicsKitScene, BouncinessAboveTheThresholdOnly)
{
    // A fully elastic ball dropped from 2 m comes back up; one dropped below the bounce threshold stays.
    for (float height : {2.0f, 0.52f})
    {
        KitWorld w;
        MaterialDesc elastic;
        elastic.restitution = 1.0f;
        elastic.restitutionCombine = kCombineMaximum;
        const int index = w.scene->CreateMaterial(elastic);
        Actor* floor = w.scene->CreateActor(nullptr, At(0, -0.5f, 0), nullptr);
        ShapeDesc floorShape = Box(5, 0.5f, 5);
        floorShape.materialIndex = index;
        floor->CreateShape(floorShape);
        Actor* ball = w.Ball(At(0, height, 0), 0.5f);
        float highest = 0.0f;
        bool touched = false;
        for (int i = 0; i < 200; ++i)
        {
            w.scene->Simulate(kStep);
            const float y = ball->GetGlobalPose().position.y;
            touched = touched || y < 0.52f;
            if (touched)
                highest = std::max(highest, y);
        }
        SCOPED_TRACE(height);
        if (height > 1.0f)
            EXPECT_GT(highest, 1.3f);
        else
            EXPECT_LT(highest, 0.53f);
    }
}

TEST(PhysicsKitScene, LayerRuleAndLayersOutsideTheRange)
{
    struct Case
    {
        const char* name;
        int ballLayer, floorLayer;
        bool ignore35;
        bool falls;
    };
    for (const Case& c : {Case {"same layer", 3, 3, false, false}, Case {"pair ignored", 3, 5, true, true},
                          Case {"pair ignored, other order", 5, 3, true, true}, Case {"pair collides", 3, 5, false, false},
                          Case {"layer 40", 40, 0, false, true}, Case {"layer -1", 0, -1, false, true}})
    {
        SCOPED_TRACE(c.name);
        KitWorld w;
        if (c.ignore35)
            w.scene->SetGroupCollisionFlag(3, 5, false);
        w.StaticBox(At(0, -0.5f, 0), 5, 0.5f, 5, c.floorLayer);
        Actor* ball = w.Ball(At(0, 1, 0), 0.5f, 0.0f, c.ballLayer);
        w.Run(60);
        EXPECT_EQ(ball->GetGlobalPose().position.y < 0.0f, c.falls);
    }
}

TEST(PhysicsKitScene, TriggerShapesDoNotCollideOrWeigh)
{
    KitWorld w;
    Actor* floor = w.scene->CreateActor(nullptr, At(0, -0.5f, 0), nullptr);
    ShapeDesc trigger = Box(5, 0.5f, 5);
    trigger.trigger = true;
    floor->CreateShape(trigger);
    BodyDesc body;
    Actor* ball = w.scene->CreateActor(&body, At(0, 1, 0), nullptr);
    ShapeDesc solid = Sphere(0.5f);
    solid.localPose.position = Vec3 {0, 0, 0};
    ball->CreateShape(solid);
    ShapeDesc offsetTrigger = Sphere(2.0f);
    offsetTrigger.trigger = true;
    offsetTrigger.localPose.position = Vec3 {3, 0, 0};
    ball->CreateShape(offsetTrigger);
    ball->UpdateMassFromShapes(2.0f);
    EXPECT_FLOAT_EQ(ball->GetCenterOfMassLocal().x, 0.0f);
    w.Run(60);
    EXPECT_LT(ball->GetGlobalPose().position.y, 0.0f);
}

TEST(PhysicsKitScene, OnlyTriggerShapesLeaveTheCentreAtTheOriginWithUnitInertia)
{
    KitWorld w;
    BodyDesc body;
    Actor* a = w.scene->CreateActor(&body, Pose(), nullptr);
    ShapeDesc t = Sphere(1.0f);
    t.trigger = true;
    t.localPose.position = Vec3 {2, 0, 0};
    a->CreateShape(t);
    a->UpdateMassFromShapes(3.0f);
    EXPECT_EQ(a->GetCenterOfMassLocal().x, 0.0f);
    EXPECT_EQ(a->GetMassSpaceInertia().x, 1.0f);
    EXPECT_EQ(a->GetMassSpaceInertia().z, 1.0f);
}

TEST(PhysicsKitScene, ForceAddedBetweenStepsActsForOneStep)
{
    KitWorld w;
    BodyDesc body;
    body.disableGravity = true;
    body.angularDamping = 0.0f;
    Actor* a = w.scene->CreateActor(&body, Pose(), nullptr);
    a->CreateShape(Sphere(0.5f));
    a->UpdateMassFromShapes(2.0f);
    a->AddForce(Vec3 {10, 0, 0}, kForce);
    w.scene->Simulate(kStep);
    const float afterOne = a->GetLinearVelocity().x;
    EXPECT_NEAR(afterOne, 10.0f / 2.0f * kStep, 1e-5f);
    w.scene->Simulate(kStep);
    EXPECT_FLOAT_EQ(a->GetLinearVelocity().x, afterOne);
    // Impulse and velocity change act at once; a kinematic body ignores them all.
    a->AddForce(Vec3 {2, 0, 0}, kImpulse);
    EXPECT_NEAR(a->GetLinearVelocity().x, afterOne + 1.0f, 1e-5f);
    a->AddForce(Vec3 {1, 0, 0}, kVelocityChange);
    EXPECT_NEAR(a->GetLinearVelocity().x, afterOne + 2.0f, 1e-5f);
    a->SetKinematic(true);
    a->AddForce(Vec3 {100, 0, 0}, kImpulse);
    EXPECT_EQ(a->GetLinearVelocity().x, 0.0f);
}

// A fast ball without a swept sphere is stepped in substeps short enough to keep it within its radius;
// with one, the sweep catches what it meets and the step stays whole.
TEST(PhysicsKitScene, SubstepsOnlyForFastBallsWithoutASweptSphere)
{
    struct Case
    {
        const char* name;
        float ccdRadius;
        bool continuous;
        int substeps;
    };
    for (const Case& c : {Case {"no swept sphere", 0.0f, true, 10}, Case {"swept sphere", 0.05f, true, 1},
                          Case {"swept sphere with continuous collision off", 0.05f, false, 10}})
    {
        SCOPED_TRACE(c.name);
        KitWorld w;
        w.sdk->SetContinuousCollision(c.continuous);
        BodyDesc body;
        body.disableGravity = true;
        body.linearVelocity = Vec3 {50, 0, 0};
        Actor* a = w.scene->CreateActor(&body, Pose(), nullptr);
        ShapeDesc ball = Sphere(0.1f);
        ball.ccdRadius = c.ccdRadius;
        a->CreateShape(ball);
        w.scene->Simulate(kStep);
        // 50 m/s over 0.02 s is 1 m: ten times the ball's radius of 0.1 m.
        EXPECT_EQ(w.scene->GetLastSubstepCount(), c.substeps);
        EXPECT_NEAR(a->GetGlobalPose().position.x, 1.0f, 1e-4f);
    }
}

TEST(PhysicsKitScene, KinematicTargetIsReachedAndNotPassedThrough)
{
    KitWorld w;
    BodyDesc body;
    body.kinematic = true;
    Actor* paddle = w.scene->CreateActor(&body, At(0, 0, 0), nullptr);
    paddle->CreateShape(Box(0.5f, 0.5f, 0.5f));
    Pose target = At(2, 0, 0);
    paddle->MoveGlobalPose(target);
    w.scene->Simulate(kStep);
    EXPECT_NEAR(paddle->GetGlobalPose().position.x, 2.0f, 1e-5f);
    // Without a new target it stays.
    w.scene->Simulate(kStep);
    EXPECT_NEAR(paddle->GetGlobalPose().position.x, 2.0f, 1e-5f);
}

namespace
{
// A static wall across x = 0, 4 m square: points (0, y, z) of a grid of quads, two triangles each,
// whose fronts face -x (towards the shots) or +x.
std::shared_ptr<CookedMesh> MeshWall(int quadsPerSide, bool facingShots)
{
    std::vector<Vec3> points;
    std::vector<uint32_t> indices;
    const int n = quadsPerSide;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            points.push_back(Vec3 {0, -2.0f + 4.0f * i / n, -2.0f + 4.0f * j / n});
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const uint32_t a = i * (n + 1) + j, b = a + n + 1;
            if (facingShots)
                indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
            else
                indices.insert(indices.end(), {a, b + 1, a + 1, a, b, b + 1});
        }
    return CookMesh(points.data(), points.size(), indices.data(), indices.size(), false);
}

// A slab 2 * halfX thick as a convex hull of its eight corners.
std::shared_ptr<CookedMesh> HullSlab(float halfX)
{
    std::vector<Vec3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(Vec3 {(i & 1) ? halfX : -halfX, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 2.0f : -2.0f});
    const uint32_t indices[3] = {0, 1, 2};
    return CookMesh(points.data(), points.size(), indices, 3, true);
}
} // namespace

// A ball of radius 0.5 shot at up to twice the speed cap of 25 at thin walls from random angles with
// random spin: it must stay on its own side. One world per target; each shot gets a fresh ball.
// 10,000 shots in all. The sanitized build runs every target with a seeded tenth of the shots: the
// sweep is its slowest test there, and the full one runs in the regular build.
TEST(PhysicsKitScene, NoTunnellingThroughThinWallsOrAMovingPaddle)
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
    const float speedCap = 25.0f;
    struct Target
    {
        const char* name;
        ShapeDesc shape;
        bool paddle;   // kinematic, swung towards the ball at flipper speed
    };
    ShapeDesc hull;
    hull.type = kShapeConvexMesh;
    hull.mesh = HullSlab(0.05f);
    ShapeDesc wall;
    wall.type = kShapeTriangleMesh;
    wall.mesh = MeshWall(1, true);
    ShapeDesc backs;
    backs.type = kShapeTriangleMesh;
    backs.mesh = MeshWall(4, false);
    const Target targets[] = {
        {"thin box", Box(0.05f, 2.0f, 2.0f), false},
        {"very thin box", Box(0.005f, 2.0f, 2.0f), false},
        {"thin hull", hull, false},
        {"mesh wall of two triangles", wall, false},
        {"mesh wall of 32 triangles, hit on their backs", backs, false},
        {"kinematic paddle at flipper speed", Box(0.05f, 2.0f, 2.0f), true},
    };
    const int shotsPerTarget = totalShots / (int)std::size(targets);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Target& target : targets)
    {
        SCOPED_TRACE(target.name);
        ASSERT_TRUE(target.shape.IsValid());
        KitWorld w;
        Actor* paddle = nullptr;
        if (target.paddle)
        {
            BodyDesc kinematic;
            kinematic.kinematic = true;
            paddle = w.scene->CreateActor(&kinematic, At(0, 0, 0), nullptr);
            paddle->CreateShape(target.shape);
        }
        else
        {
            w.scene->CreateActor(nullptr, At(0, 0, 0), nullptr)->CreateShape(target.shape);
        }
        int escaped = 0;
        for (int shot = 0; shot < shotsPerTarget; ++shot)
        {
            if (paddle)
                paddle->SetGlobalPose(At(0, 0, 0));
            const float speed = speedCap * 2.0f * (0.2f + 0.8f * unit(random));
            const float angle = (unit(random) - 0.5f) * 1.2f;
            BodyDesc body;
            body.disableGravity = true;
            body.linearVelocity = Vec3 {speed * std::cos(angle), speed * std::sin(angle) * 0.3f, speed * std::sin(angle) * 0.3f};
            body.angularVelocity = Vec3 {unit(random) * 20.0f, unit(random) * 20.0f, unit(random) * 20.0f};
            Actor* ball = w.scene->CreateActor(&body, At(-1.0f - unit(random), 0, 0), nullptr);
            ShapeDesc s = Sphere(0.5f);
            s.ccdRadius = 0.25f;
            ball->CreateShape(s);
            ball->UpdateMassFromShapes(1.0f);
            for (int i = 0; i < 10; ++i)
            {
                if (paddle && i < 2)
                {
                    // A flipper-speed swing towards the ball: 0.5 m per step.
                    Pose p = paddle->GetGlobalPose();
                    p.position.x -= 0.5f;
                    paddle->MoveGlobalPose(p);
                }
                w.scene->Simulate(kStep);
            }
            const float wallX = paddle ? paddle->GetGlobalPose().position.x : 0.0f;
            if (ball->GetGlobalPose().position.x > wallX)
                ++escaped;
            w.scene->ReleaseActor(ball);
        }
        EXPECT_EQ(escaped, 0);
    }
}

namespace
{
// A tumbling pile of boxes, spheres and hulls on a box and a low triangle-mesh tent: bodies slide
// off its faces, ridges and apex.
struct Pile
{
    explicit Pile(Scene& s) : scene(s)
    {
        scene.CreateActor(nullptr, At(0, -0.5f, 0), nullptr)->CreateShape(Box(10, 0.5f, 10));
        const Vec3 tentPoints[5] = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}, {0.5f, 0.8f, 0.2f}};
        const uint32_t tentTriangles[12] = {0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0};
        ShapeDesc tent;
        tent.type = kShapeTriangleMesh;
        tent.mesh = CookMesh(tentPoints, 5, tentTriangles, 12, false);
        scene.CreateActor(nullptr, Pose(), nullptr)->CreateShape(tent);
        ShapeDesc hull;
        hull.type = kShapeConvexMesh;
        hull.mesh = CookMesh(tentPoints, 5, tentTriangles, 12, true);
        for (int i = 0; i < 24; ++i)
        {
            BodyDesc body;
            body.angularVelocity = Vec3 {0.1f * i, 0, 0.05f * i};
            Actor* a = scene.CreateActor(&body, At(0.3f * (i % 4), 1.0f + 1.1f * (i / 4), 0.2f * (i % 3)), nullptr);
            a->CreateShape(i % 6 == 5 ? hull : i % 2 ? Sphere(0.5f) : Box(0.4f, 0.3f, 0.5f));
            a->UpdateMassFromShapes(1.0f + i * 0.1f);
            bodies.push_back(a);
        }
    }
    // One step, then every pose bit for bit.
    void Step()
    {
        scene.Simulate(kStep);
        for (Actor* a : bodies)
        {
            const Pose p = a->GetGlobalPose();
            const float values[7] = {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w};
            for (float v : values)
            {
                uint32_t u;
                std::memcpy(&u, &v, 4);
                bits.push_back(u);
            }
        }
    }
    Scene& scene;
    std::vector<Actor*> bodies;
    std::vector<uint32_t> bits;
};

std::vector<uint32_t> RunPile(int steps)
{
    KitWorld w;
    Pile pile(*w.scene);
    for (int s = 0; s < steps; ++s)
        pile.Step();
    return pile.bits;
}
} // namespace

// Run by the test below in a second process (fresh address layout): writes every pose bit.
TEST(PhysicsKitScene, PileWrittenForAnotherProcess)
{
    const char* out = std::getenv("QUARN_PHYSICS_PILE_OUT");
    if (!out)
        GTEST_SKIP() << "only run as the second process of the repeatability test";
    const std::vector<uint32_t> bits = RunPile(1000);
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bits.data()), (std::streamsize)(bits.size() * 4));
}

// A 1,000-step pile of boxes, spheres and hulls on a box and a triangle mesh, in two processes whose
// heaps and libraries lie at different addresses, gives bit-identical poses at every step: nothing
// is ordered by address.
TEST(PhysicsKitScene, TwoProcessesStepTheSameScene)
{
    const std::string path = std::string(QUARN_BINARY_DIR) + "/physics-pile-" + std::to_string(getpid()) + ".bin";
    const std::string env = "QUARN_PHYSICS_PILE_OUT=" + path;
    char* childEnv[] = {const_cast<char*>(env.c_str()), nullptr};
    char filter[] = "--gtest_filter=PhysicsKitScene.PileWrittenForAnotherProcess";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, childEnv), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    const std::vector<uint32_t> mine = RunPile(1000);
    ASSERT_EQ(bytes.size(), mine.size() * 4);
    EXPECT_EQ(std::memcmp(bytes.data(), mine.data(), bytes.size()), 0);
}

// Scenes of one Sdk share its collision pools: piles stepped in turns in several of them, one made
// while another's bodies touch and one released with its bodies touching, move exactly as a pile
// alone does.
TEST(PhysicsKitScene, ScenesOfOneSdkStepAsIfAlone)
{
    const int steps = 300;
    const std::vector<uint32_t> alone = RunPile(steps);
    std::unique_ptr<Sdk> sdk = Sdk::Create();
    std::unique_ptr<Scene> firstScene = sdk->CreateScene();
    Pile first(*firstScene);
    std::unique_ptr<Scene> secondScene, shortScene;
    std::unique_ptr<Pile> second, shortLived;
    for (int s = 0; s < steps + 100; ++s)
    {
        if (s == 100)
        {
            secondScene = sdk->CreateScene();
            second = std::make_unique<Pile>(*secondScene);
        }
        if (s == 150)
        {
            shortScene = sdk->CreateScene();
            shortLived = std::make_unique<Pile>(*shortScene);
        }
        if (s == 200)
        {
            EXPECT_TRUE(std::equal(shortLived->bits.begin(), shortLived->bits.end(), alone.begin()));
            shortLived.reset();
            shortScene.reset();
        }
        if (s < steps)
            first.Step();
        if (second)
            second->Step();
        if (shortLived)
            shortLived->Step();
    }
    EXPECT_EQ(first.bits, alone);
    EXPECT_EQ(second->bits, alone);
}

namespace
{
// Counts what the library allocates, which is where its pools come from.
size_t gLibraryBytes = 0;
void* CountedAlloc(size_t size)
{
    gLibraryBytes += size;
    return std::malloc(size);
}
} // namespace

// Scenes come without collision pools, however many an Sdk makes (the main scene is made again at
// every level load); the memory their touching pairs take stays with the Sdk, and a scene made after
// another was released takes its pairs from it instead of allocating more.
TEST(PhysicsKitScene, ScenesMakeNoCollisionPoolsAndReuseWhatPairsTook)
{
    std::unique_ptr<Sdk> sdk = Sdk::Create();
    btAlignedAllocSetCustom(&CountedAlloc, &std::free);
    const auto bytesFor = [](auto&& work) {
        gLibraryBytes = 0;
        work();
        return gLibraryBytes;
    };
    const auto runPile = [](Scene& scene) {
        Pile pile(scene);
        for (int s = 0; s < 100; ++s)
            pile.Step();
    };
    std::unique_ptr<Scene> first, second;
    const size_t firstScene = bytesFor([&] { first = sdk->CreateScene(); });
    const size_t firstPile = bytesFor([&] { runPile(*first); });
    first.reset();
    const size_t secondScene = bytesFor([&] { second = sdk->CreateScene(); });
    const size_t secondPile = bytesFor([&] { runPile(*second); });
    second.reset();
    sdk.reset();
    btAlignedAllocSetCustom(nullptr, nullptr);
    EXPECT_LT(firstScene, 64u * 1024u);
    EXPECT_LT(secondScene, 64u * 1024u);
    EXPECT_LT(secondPile, firstPile);
}

// A flap that turns freely about its long middle axis (a gate), struck by fast balls as heavy as it
// or ten times heavier: solved as if the flap could turn away as fast as the blow asked, a ball kept
// its speed while the flap, held to its top turning speed afterwards, stayed in its way, and the
// ball sank through it. No ball's centre may ever be inside the flap or cross it.
TEST(PhysicsKitScene, FastBallsDoNotPassThroughALightTurningFlap)
{
    const float halfWidth = 0.8f, halfHeight = 0.45f, halfThickness = 0.15f;
    struct Flap
    {
        const char* name;
        float mass;
        float ballMass;
    };
    const Flap flaps[] = {{"flap a tenth of the ball", 0.1f, 1.0f}, {"flap as heavy as the ball", 1.0f, 1.0f}};
    std::mt19937 random(57);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Flap& f : flaps)
    {
        SCOPED_TRACE(f.name);
        KitWorld w;
        BodyDesc flapBody;
        flapBody.disableGravity = true;
        flapBody.freezeFlags = kFreezePositionX | kFreezePositionY | kFreezePositionZ | kFreezeRotationY | kFreezeRotationZ;
        Actor* flap = w.scene->CreateActor(&flapBody, At(0, 0, 0), nullptr);
        ShapeDesc plate = Box(halfWidth, halfHeight, halfThickness);
        plate.ccdRadius = halfThickness * 0.5f;
        flap->CreateShape(plate);
        flap->UpdateMassFromShapes(f.mass);
        int inside = 0, shots = 0;
        for (int shot = 0; shot < 300; ++shot)
        {
            // Balls from either side, at any height the flap covers, while the flap still turns
            // from the ball before.
            const float side = unit(random) < 0.5f ? -1.0f : 1.0f;
            const float speed = 25.0f * (0.4f + 0.6f * unit(random));
            BodyDesc body;
            body.disableGravity = true;
            body.linearVelocity = Vec3 {(unit(random) - 0.5f) * 4.0f, (unit(random) - 0.5f) * 4.0f, -side * speed};
            Actor* ball = w.scene->CreateActor(&body, At((unit(random) - 0.5f) * 1.2f, (unit(random) - 0.5f) * 1.4f, side * (1.5f + unit(random))), nullptr);
            ShapeDesc s = Sphere(0.5f);
            s.ccdRadius = 0.25f;
            ball->CreateShape(s);
            ball->UpdateMassFromShapes(f.ballMass);
            ++shots;
            float lastZ = 0.0f;
            bool lastOver = false;
            for (int i = 0; i < 12; ++i)
            {
                w.scene->Simulate(kStep);
                // The ball's centre seen from the flap, which turns about x only.
                const Pose fp = flap->GetGlobalPose();
                const float angle = 2.0f * std::atan2(fp.rotation.x, fp.rotation.w);
                const Vec3 p = ball->GetGlobalPose().position;
                const float y = std::cos(angle) * p.y + std::sin(angle) * p.z;
                const float z = -std::sin(angle) * p.y + std::cos(angle) * p.z;
                const bool over = std::fabs(p.x) < halfWidth && std::fabs(y) < halfHeight;
                const bool crossed = i > 0 && over && lastOver && (z > 0) != (lastZ > 0);
                if ((over && std::fabs(z) < halfThickness) || crossed)
                {
                    ++inside;
                    break;
                }
                lastZ = z;
                lastOver = over;
            }
            w.scene->ReleaseActor(ball);
        }
        EXPECT_EQ(inside, 0) << "of " << shots;
    }
}

namespace
{
// Counts the pair reports of one step by kind.
struct TouchLog : ContactReport
{
    void OnContactNotify(const ContactPairReport& pair) override
    {
        if (pair.events & kNotifyStartTouch)
        {
            ++starts;
            startPoints += pair.pointCount;
        }
        if (pair.events & kNotifyEndTouch)
            ++ends;
    }
    int starts = 0, ends = 0, startPoints = 0;
};
} // namespace

// The game's ball (radius 0.5, swept sphere of half that, a little bounce) thrown at a thin post and
// a thin rail below and above the speed at which its sweep takes over: a hit the sweep stops must be
// reported like one the solver finds, or hard hits make no sound and run none of the ball's rules.
TEST(PhysicsKitScene, SweptBallHittingThinCollidersReportsTheTouch)
{
    struct Target
    {
        const char* name;
        ShapeDesc shape;
    };
    ShapeDesc post;
    post.type = kShapeCapsule;
    post.radius = 0.1f;
    post.height = 2.0f;
    const Target targets[] = {{"post of radius 0.1", post}, {"rail 0.2 thick", Box(0.1f, 1.0f, 2.0f)}};
    for (const Target& target : targets)
        for (float speed : {8.0f, 15.0f, 25.0f})
            for (float start : {-3.0f, -2.95f, -2.9f, -2.83f, -2.77f, -2.71f})
            {
                SCOPED_TRACE(std::string(target.name) + " at " + std::to_string(speed) + " from " + std::to_string(start));
                KitWorld w;
                w.scene->SetGravity(Vec3 {0, 0, 0});
                MaterialDesc ballMaterial;
                ballMaterial.dynamicFriction = ballMaterial.staticFriction = 0.02f;
                ballMaterial.restitution = 0.2f;
                Actor* wall = w.scene->CreateActor(nullptr, At(0, 0, 0), nullptr);
                ASSERT_NE(wall->CreateShape(target.shape), nullptr);
                BodyDesc body;
                Actor* ball = w.scene->CreateActor(&body, At(start, 0, 0), nullptr);
                ShapeDesc sphere = Sphere(0.5f);
                sphere.ccdRadius = 0.25f;
                sphere.ccdAgainstDynamic = true;
                sphere.materialIndex = w.scene->CreateMaterial(ballMaterial);
                ball->CreateShape(sphere);
                ball->UpdateMassFromShapes(1.0f);
                ball->SetNotifyClass(1);
                ball->SetLinearVelocity(Vec3 {speed, 0, 0});
                TouchLog log;
                w.scene->SetContactReport(&log);
                w.Run(30);
                EXPECT_LT(ball->GetGlobalPose().position.x, 0.0f) << "the ball passed through";
                EXPECT_LT(ball->GetLinearVelocity().x, 0.0f) << "the ball was not sent back";
                EXPECT_EQ(log.starts, 1);
                EXPECT_GE(log.startPoints, 1) << "a touch reported without where";
                EXPECT_EQ(log.ends, log.starts);
            }
}
