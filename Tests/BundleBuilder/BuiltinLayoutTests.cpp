// The shipped built-in layouts against the shipped table: every part stands on the playfield, and
// its footprint (its prefab's trigger box, turned as placed; a track's run from one end to the
// other) stays out of the plunger lane and out of the flippers' sweep. Footprints may reach into the
// outer walls: guides and corner fills are meant to meet them.
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "Tools/BundleBuilder/BundleBuilder.h"
#include "Tools/BundleBuilder/SourceParsing.h"

namespace
{
using BundleTools::Json;

Json Source(const std::string& relative)
{
    std::ifstream in(BundleTools::DefaultContentFolder() + "/" + relative);
    return Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

const Json* Child(const Json& parent, const std::string& name)
{
    if (!parent.contains("children"))
        return nullptr;
    for (const Json& child : parent["children"])
        if (child.value("name", "") == name)
            return &child;
    return nullptr;
}

struct Xz
{
    float x, z;
};

Xz At(const Json& object)
{
    const Json p = object.value("position", Json::array({0, 0, 0}));
    return {p.at(0).get<float>(), p.at(2).get<float>()};
}

// What a part may not cover, read from the table level: the lane between the lane wall and the
// right wall, below the lane wall's top end; each flipper's blade swept from its resting angle up
// through the mirror of it (plus a margin for the blade's width), out to the blade's reach.
struct Table
{
    float halfWidth = 0, halfLength = 0;
    float laneLeft = 0, laneTop = 0;
    Xz pivots[2];
    float reach = 0, restDegrees = 0;

    bool Forbidden(float x, float z, std::string& why) const
    {
        if (x > laneLeft && z < laneTop)
            why = "in the plunger lane";
        for (const Xz& pivot : pivots)
        {
            // Towards the table's middle along x, and up the table along z.
            const float across = pivot.x < 0 ? x - pivot.x : pivot.x - x, up = z - pivot.z;
            const float degrees = std::atan2(up, across) * 180 / float(M_PI);
            if (across > 0 && across * across + up * up < reach * reach && std::fabs(degrees) < restDegrees + 10)
                why = "in a flipper's sweep";
        }
        return !why.empty();
    }
};

Table ReadTable()
{
    Table table;
    const Json level = Source("Scenes/Table.json");
    for (const Json& root : level["scene"])
    {
        const Json* playfield = Child(root, "Playfield");
        if (playfield == nullptr)
            continue;
        table.halfWidth = (*playfield)["scale"].at(0).get<float>() / 2;
        table.halfLength = (*playfield)["scale"].at(2).get<float>() / 2;
        const Json& lane = *Child(root, "Lane Wall");
        table.laneLeft = At(lane).x + lane["scale"].at(0).get<float>() / 2;
        table.laneTop = At(lane).z + lane["scale"].at(2).get<float>() / 2;
        const Json* blade = nullptr;
        for (int side = 0; side < 2; ++side)
        {
            const Json& flipper = *Child(root, side == 0 ? "Flipper Left" : "Flipper Right");
            table.pivots[side] = At(flipper);
            table.restDegrees = std::fabs(flipper["rotation"]["euler"].at(1).get<float>());
            blade = Child(flipper, "Blade");
        }
        table.reach = std::fabs(At(*blade).x) + (*blade)["scale"].at(0).get<float>() / 2;
    }
    return table;
}

// Each part model's footprint half extents (x, z), from its prefab's trigger box.
std::map<std::string, Xz> ReadFootprints()
{
    std::map<std::string, Xz> sizes;
    for (const char* file : {"Prefabs/TableParts.json", "Prefabs/PartsA.json", "Prefabs/PartsB.json", "Prefabs/Tracks.json"})
    {
        const Json prefabs = Source(file);
        for (const Json& root : prefabs["scene"])
            for (const Json& component : root["components"])
                if (component.value("class", "") == "BoxCollider" && root.value("id", "").rfind("part", 0) == 0)
                {
                    const Json& size = component["fields"]["m_Size"];
                    sizes[root["name"].get<std::string>()] = {size["x"].get<float>() / 2, size["z"].get<float>() / 2};
                }
    }
    return sizes;
}

TEST(BuiltinLayouts, EveryPartStandsOnThePlayfieldClearOfTheLaneAndTheFlippers)
{
    const Table table = ReadTable();
    ASSERT_GT(table.reach, 0) << "no flipper blade in the table level";
    const std::map<std::string, Xz> footprints = ReadFootprints();
    size_t layouts = 0;
    const Json builtin = Source("Layouts/BuiltinLayouts.json");
    for (const Json& object : builtin["objects"])
    {
        if (object.value("generator", "") != "layout")
            continue;
        ++layouts;
        const Json& params = object["params"];
        for (const Json& part : params["parts"])
        {
            const std::string kind = part["kind"].get<std::string>();
            const Xz at = {part["at"].at(0).get<float>(), part["at"].at(2).get<float>()};
            SCOPED_TRACE(params["name"].get<std::string>() + ": " + kind + " at " + part["at"].dump());
            ASSERT_TRUE(footprints.count(kind)) << "no prefab footprint";
            EXPECT_TRUE(std::fabs(at.x) <= table.halfWidth && std::fabs(at.z) <= table.halfLength) << "off the playfield";
            Xz half = footprints.at(kind);
            // A track covers its run from this end to its partner (the suffix's first three fields).
            Xz end = at;
            const std::string suffix = part.value("suffix", std::string());
            if (kind == "Track")
            {
                float x = 0, y = 0, z = 0;
                ASSERT_EQ(std::sscanf(suffix.c_str(), "|%f|%f|%f", &x, &y, &z), 3) << suffix;
                end = {x, z};
            }
            const float turn = part.value("turn", 0.0f) * float(M_PI) / 180;
            const float c = std::cos(turn), s = std::sin(turn);
            std::string why;
            for (float t = 0; t <= 1.0f && why.empty(); t += 0.05f)
                for (float u = -half.x; u <= half.x + 1e-3f && why.empty(); u += 0.1f)
                    for (float v = -half.z; v <= half.z + 1e-3f && why.empty(); v += 0.1f)
                    {
                        // A turn of the part about y by `turn` degrees, as the engine turns it.
                        const float x = at.x + t * (end.x - at.x) + c * u + s * v;
                        const float z = at.z + t * (end.z - at.z) - s * u + c * v;
                        if (table.Forbidden(x, z, why))
                            ADD_FAILURE() << "covers (" << x << ", " << z << "), " << why;
                    }
        }
    }
    EXPECT_GE(layouts, 1u);
}
} // namespace
