// The real player on a scene where a ball falls through a trigger onto a floor: the physics
// step's reports reach the scripts as messages with a collision argument per side, and a
// script's ray cast hits the floor.
#include "Tests/EndToEnd/PlayerRun.h"

using namespace E2E;

namespace
{
Json PhysicsScene()
{
    Json scene = Json::parse(R"([
      {"class": "MonoScript", "id": "probeScript",
       "fields": {"m_Name": "PhysicsProbe", "m_ClassName": "PhysicsProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},
      {"class": "GameObject", "id": "floor",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "floorTransform"}}, {"first": 65, "second": {"id": "floorBox"}},
                                  {"first": 114, "second": {"id": "floorScript"}}],
                  "m_Name": "Floor", "m_IsActive": 1}},
      {"class": "Transform", "id": "floorTransform",
       "fields": {"m_GameObject": {"id": "floor"}, "m_LocalPosition": {"x": 0, "y": -0.5, "z": 0}}},
      {"class": "BoxCollider", "id": "floorBox",
       "fields": {"m_GameObject": {"id": "floor"}, "m_Enabled": true, "m_Size": {"x": 10, "y": 1, "z": 10}}},
      {"class": "MonoBehaviour", "id": "floorScript",
       "fields": {"m_GameObject": {"id": "floor"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}},
      {"class": "GameObject", "id": "gate",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "gateTransform"}}, {"first": 65, "second": {"id": "gateBox"}},
                                  {"first": 114, "second": {"id": "gateScript"}}],
                  "m_Name": "Gate", "m_IsActive": 1}},
      {"class": "Transform", "id": "gateTransform",
       "fields": {"m_GameObject": {"id": "gate"}, "m_LocalPosition": {"x": 0, "y": 2, "z": 0}}},
      {"class": "BoxCollider", "id": "gateBox",
       "fields": {"m_GameObject": {"id": "gate"}, "m_Enabled": true, "m_IsTrigger": true, "m_Size": {"x": 2, "y": 0.2, "z": 2}}},
      {"class": "MonoBehaviour", "id": "gateScript",
       "fields": {"m_GameObject": {"id": "gate"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}},
      {"class": "GameObject", "id": "ball",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "ballTransform"}}, {"first": 54, "second": {"id": "ballBody"}},
                                  {"first": 135, "second": {"id": "ballSphere"}}, {"first": 114, "second": {"id": "ballScript"}}],
                  "m_Name": "Ball", "m_IsActive": 1}},
      {"class": "Transform", "id": "ballTransform",
       "fields": {"m_GameObject": {"id": "ball"}, "m_LocalPosition": {"x": 0, "y": 3, "z": 0}}},
      {"class": "Rigidbody", "id": "ballBody",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Mass": 1, "m_UseGravity": true, "m_CollisionDetection": 1}},
      {"class": "SphereCollider", "id": "ballSphere",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Enabled": true, "m_Radius": 0.5}},
      {"class": "MonoBehaviour", "id": "ballScript",
       "fields": {"m_GameObject": {"id": "ball"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}}
    ])");
    return scene;
}
} // namespace

TEST(PhysicsEvents, ABallFallingThroughATriggerOntoAFloorReachesTheScriptsOfBothSides)
{
    const std::string scratch = Scratch("physics-events");
    const std::string data = MakeBundle(scratch + "/bundle", PhysicsScene());
    const PlayerRun run = RunPlayer(scratch, {"--data", data});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = LinesWith(run.out, "PhysicsProbe");
    // Dropped from 3 onto the floor's top at 0 with radius 0.5: sqrt(2 g 2.5) = 7.0 at impact,
    // a little more in whole fixed steps. Both sides see the speed before the contact was solved.
    for (std::string& line : lines)
    {
        const size_t at = line.find(" speed ");
        if (at == std::string::npos)
            continue;
        const size_t end = line.find(' ', at + 7);
        const float speed = std::stof(line.substr(at + 7, end - at - 7));
        EXPECT_NEAR(speed, 7.0f, 0.2f) << line;
        line.replace(at + 7, end - at - 7, "~");
    }

    const std::vector<std::string> expected = {
        "PhysicsProbe Gate OnTriggerEnter Ball",
        "PhysicsProbe Ball OnTriggerEnter Gate",
        "PhysicsProbe Gate OnTriggerExit Ball",
        "PhysicsProbe Ball OnTriggerExit Gate",
        // Each side sees the other's velocity minus its own, and normals pointing at itself.
        "PhysicsProbe Ball OnCollisionEnter Floor contacts 1 rigidbody none speed ~ vy 7 normal 1 this Ball",
        "PhysicsProbe Floor OnCollisionEnter Ball contacts 1 rigidbody Ball speed ~ vy -7 normal -1 this Floor",
        // Cast along (0, -2, 0): distances are measured along the normalised direction.
        "PhysicsProbe raycast True Floor at 5.00",
        "PhysicsProbe zero direction False collider null True",
        // The ball resting on the floor: its own sphere and the floor.
        "PhysicsProbe overlap empty True, around the ball 2",
    };
    EXPECT_EQ(lines, expected) << run.out << run.err;
}

// The same drop onto a floor that is a mesh collider over a plane mesh marked for cooking while it
// loads: the player cooks it, the ball lands on its triangles and rests there, and rays hit it.
TEST(PhysicsEvents, ABallLandsAndRestsOnAMeshColliderFloor)
{
    Json scene = PhysicsScene();
    for (Json& object : scene)
    {
        if (object.value("id", "") == "floorTransform")
            object["fields"]["m_LocalPosition"]["y"] = 0;
        if (object.value("id", "") == "floor")
            object["fields"]["m_Component"][1] = Json::parse(R"({"first": 64, "second": {"id": "floorMeshCollider"}})");
    }
    for (Json& object : Json::parse(R"([
      {"class": "Mesh", "id": "floorMesh", "generator": "plane", "params": {"size": [10, 10], "segments": [10, 10]},
       "fields": {"m_MeshUsageFlags": 6}},
      {"class": "MeshCollider", "id": "floorMeshCollider",
       "fields": {"m_GameObject": {"id": "floor"}, "m_Enabled": true, "m_Mesh": {"id": "floorMesh"}}}
    ])"))
        scene.push_back(object);
    scene.erase(std::remove_if(scene.begin(), scene.end(), [](const Json& o) { return o.value("id", "") == "floorBox"; }),
                scene.end());
    const std::string scratch = Scratch("physics-mesh-floor");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    const PlayerRun run = RunPlayer(scratch, {"--data", data});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = LinesWith(run.out, "PhysicsProbe");
    EXPECT_EQ(Count(run.out, "PhysicsProbe Ball OnCollisionEnter Floor contacts 1 rigidbody none"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "PhysicsProbe raycast True Floor at 5.00"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "PhysicsProbe overlap empty True, around the ball 2"), 1u) << run.out;
    for (const char* line : {"Couldn't load physics", "This collider has some illegal parameters", "Could not create actor"})
        EXPECT_EQ(Count(run.out + run.err, line), 0u) << line << "\n" << run.out << run.err;
}

// A character controller walked by its script into a wall on a floor: the player moves it with
// SimpleMove, it lands on the floor, slides to a stop at the wall and says what it touches.
TEST(PhysicsEvents, ACharacterControllerWalksIntoAWallAndStandsOnTheFloor)
{
    Json scene = Json::parse(R"([
      {"class": "MonoScript", "id": "probeScript",
       "fields": {"m_Name": "ControllerProbe", "m_ClassName": "ControllerProbe", "m_Namespace": "",
                  "m_AssemblyName": "Assembly-CSharp-firstpass.dll"}},
      {"class": "GameObject", "id": "floor",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "floorTransform"}}, {"first": 65, "second": {"id": "floorBox"}}],
                  "m_Name": "Floor", "m_IsActive": 1}},
      {"class": "Transform", "id": "floorTransform",
       "fields": {"m_GameObject": {"id": "floor"}, "m_LocalPosition": {"x": 0, "y": -0.5, "z": 0}}},
      {"class": "BoxCollider", "id": "floorBox",
       "fields": {"m_GameObject": {"id": "floor"}, "m_Enabled": true, "m_Size": {"x": 20, "y": 1, "z": 20}}},
      {"class": "GameObject", "id": "wall",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "wallTransform"}}, {"first": 65, "second": {"id": "wallBox"}}],
                  "m_Name": "Wall", "m_IsActive": 1}},
      {"class": "Transform", "id": "wallTransform",
       "fields": {"m_GameObject": {"id": "wall"}, "m_LocalPosition": {"x": 3, "y": 1.5, "z": 0}}},
      {"class": "BoxCollider", "id": "wallBox",
       "fields": {"m_GameObject": {"id": "wall"}, "m_Enabled": true, "m_Size": {"x": 1, "y": 3, "z": 6}}},
      {"class": "GameObject", "id": "hero",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "heroTransform"}}, {"first": 143, "second": {"id": "heroController"}},
                                  {"first": 114, "second": {"id": "heroScript"}}],
                  "m_Name": "Hero", "m_IsActive": 1}},
      {"class": "Transform", "id": "heroTransform",
       "fields": {"m_GameObject": {"id": "hero"}, "m_LocalPosition": {"x": 0, "y": 1.5, "z": 0}}},
      {"class": "CharacterController", "id": "heroController",
       "fields": {"m_GameObject": {"id": "hero"}, "m_Enabled": true, "m_Height": 2, "m_Radius": 0.3, "m_SlopeLimit": 45,
                  "m_StepOffset": 0.3, "m_SkinWidth": 0.08, "m_MinMoveDistance": 0}},
      {"class": "MonoBehaviour", "id": "heroScript",
       "fields": {"m_GameObject": {"id": "hero"}, "m_Enabled": 1, "m_Script": {"id": "probeScript"}}}
    ])");
    const std::string scratch = Scratch("character-controller");
    const std::string data = MakeBundle(scratch + "/bundle", scene);
    const PlayerRun run = RunPlayer(scratch, {"--data", data});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The wall's face is at 2.5; the capsule keeps its radius and skin (0.38) from it, and its
    // centre 1 + 0.08 above the floor. Sides (1) and below (4).
    EXPECT_EQ(LinesWith(run.out, "ControllerProbe"), std::vector<std::string> {"ControllerProbe at 2.12 1.08 grounded True flags 5"})
        << run.out << run.err;
}
