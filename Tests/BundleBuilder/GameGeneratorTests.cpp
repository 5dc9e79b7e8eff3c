// The game's content generators: part meshes, drawn pictures, synthesised sounds, composed music,
// raw text assets, and the cache that lets a rebuild run only the generators whose inputs changed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TransformVertex.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/File.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tools/BundleBuilder/AudioSources.h"
#include "Tools/BundleBuilder/DrawnTextures.h"
#include "Tools/BundleBuilder/FontSources.h"
#include "Tools/BundleBuilder/ModuleWriter.h"
#include "Tools/BundleBuilder/SceneSources.h"
#include "Tools/BundleBuilder/ShapeMeshes.h"
#include "Tools/BundleBuilder/SharedConstants.h"
#include "Tools/BundleBuilder/SoundSynthesis.h"

namespace
{
// Fixture for the generator tests; Decode runs a clip's source through the same generator the
// bundle build uses and then through the player's decoder, so the checks below measure what is
// actually heard rather than the generator's internal buffers.
class GameGenerators : public BundleTest
{
protected:
    // The sound as the player decodes it: interleaved floats at the clip's rate.
    static AudioKit::DecodedSound Decode(const Json& audioParams)
    {
        // EXPECT rather than ASSERT is used because ASSERT cannot return a value; on failure the
        // fields stay empty, the hex string is empty and the returned sound is left without
        // samples, which fails the caller's size checks.
        Json fields;
        std::string error;
        EXPECT_TRUE(BundleTools::AudioClipFromSource(BundleTools::DefaultContentFolder(), audioParams, fields, &error)) << error;
        // The clip's payload is stored as a hex string under "hex"; a missing key gives an empty
        // string and so zero bytes.
        const std::string hex = fields["m_AudioData"].value("hex", std::string());
        // Two hex digits make one byte: "ff00" gives {255, 0}. The size is halved with integer
        // division, so an odd trailing digit is never read.
        std::vector<uint8_t> bytes(hex.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
        AudioKit::DecodedSound sound;
        // The clip's own m_Type picks the decoder (0 when the field is absent), so a tracker
        // module and a plain sample clip both decode through this one call.
        EXPECT_EQ(AudioKit::DecodeSound(bytes.data(), bytes.size(), fields.value("m_Type", 0), nullptr, &sound), AudioKit::kOk);
        return sound;
    }
};

// Upward zero crossings per second over [from, to) of channel 0.
double Pitch(const AudioKit::DecodedSound& sound, size_t from, size_t to)
{
    // Samples are interleaved, so stepping by the channel count lands on channel 0 of each frame:
    // with 2 channels, frame 3 is at index 6.
    const size_t step = size_t(sound.channels);
    int crossings = 0;
    // Starting at from + 1 compares each frame with the one before it inside the window, so a
    // crossing straddling the window's start is not counted.
    for (size_t i = from + 1; i < to; ++i)
        crossings += sound.samples[(i - 1) * step] < 0 && sound.samples[i * step] >= 0;
    // The window length to − from is the divisor and must be above zero. At 22050 Hz, 88 crossings
    // over 4410 frames (0.2 s) give 88 × 22050 / 4410 = 440 per second.
    return crossings * double(sound.frequency) / double(to - from);
}

// Largest absolute sample over every channel; an empty sound gives 0, which fails any positive
// level check.
float Peak(const AudioKit::DecodedSound& sound)
{
    float peak = 0;
    for (float s : sound.samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}
} // namespace

// All cases go into one mesh source, so the build numbers the parts from 1 in the order listed,
// and each part is checked for closure, positive volume, an expected volume where one is given,
// and winding that agrees with its normals.
TEST_F(GameGenerators, PartMeshesAreClosedAndWoundOutwards)
{
    // An L-shaped (concave) outline given clockwise, to be turned round by the generator.
    const Json lShape = Json::array({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}});
    // A volume of 0 marks a case whose size is not checked, only its closure, positive volume and
    // winding.
    const struct
    {
        const char* generator;
        Json params;
        double volume;
    } cases[] = {
        {"extrude", {{"outline", lShape}, {"height", 0.5}}, 3 * 0.5},
        // The bevel cuts a 0.1 chamfer off the top edge: a little less than the full prism.
        {"extrude", {{"outline", Json::array({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})}, {"height", 1}, {"bevel", 0.1}}, 4 - 0.1 * 0.1 / 2 * 8},
        {"lathe", {{"profile", Json::array({{0, 0}, {1, 0}, {1, 2}, {0, 2}})}, {"segments", 64}}, 3.14159 * 2},
        {"box", {{"size", {1, 2, 3}}, {"uvScale", 0.5}}, 6},
        {"tube", {{"path", Json::array({{0, 0, 0}, {0, 0.5, 1}, {0, 1, 2}})}, {"radius", 0.2}, {"segments", 32}},
         3.14159 * 0.04 * std::sqrt(5.0)},
        // A bent tube's rings squeeze at the bend, so only its closure is checked.
        {"tube", {{"path", Json::array({{0, 0, 0}, {0, 0, 2}, {1, 1, 3}})}, {"radius", 0.2}}, 0},
        {"table-outline", {{"height", 1}, {"thickness", 0.5}, {"segments", 48}}, 0},
    };
    // Order matters here: the index in this list, plus one, is the id under which each part is
    // loaded back.
    std::vector<std::pair<std::string, Json>> generators;
    for (const auto& c : cases)
        generators.emplace_back(c.generator, c.params);
    // The expected volumes: the L outline has area 3, times height 0.5 gives 1.5; the bevelled
    // square loses a triangle of area 0.1 × 0.1 / 2 along each of its 8 units of top edge, 4 −
    // 0.04 = 3.96; the lathed unit-radius profile of height 2 gives π × 1² × 2; the box gives 1 ×
    // 2 × 3 = 6; the straight tube runs √5 long with radius 0.2, π × 0.04 × √5.
    const BundleTools::BuildReport report = Build({{"parts.json", MeshSource("level0", generators)}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].generator) + " " + cases[i].params.dump());
        // The id i + 1 relies on the build numbering objects from 1 in their listed order.
        Mesh* mesh = LoadMesh("level0", SInt32(i + 1));
        ASSERT_NE(mesh, nullptr);
        const MeshSurface surface = MeasureSurface(*mesh);
        EXPECT_TRUE(surface.Closed());
        EXPECT_GT(surface.volume, 0);
        // The tolerance is 2% of the expected volume, which leaves room for the lathe's 64 flat
        // segments approximating a circle.
        if (cases[i].volume > 0)
            EXPECT_NEAR(surface.volume, cases[i].volume, 0.02 * cases[i].volume);
        // Each face is wound the way its corners' normals point.
        std::vector<UInt32> triangles;
        // GetAllTriangles flattens every submesh into one index list, three indices per triangle.
        mesh->GetAllTriangles(triangles);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f& a = mesh->m_Vertices[triangles[t]];
            // TriangleNormal follows the corner order a, b, c, so its sign shows which way the
            // triangle is wound.
            const Vector3f face = TriangleNormal(a, mesh->m_Vertices[triangles[t + 1]], mesh->m_Vertices[triangles[t + 2]]);
            // Only the first corner's normal is compared; a positive dot product means the face
            // turns the same way as that normal. ASSERT stops at the first bad triangle and prints
            // its index.
            ASSERT_GT(Dot(face, mesh->m_Normals[triangles[t]]), 0.0f) << t;
        }
    }
}

// The outline is checked corner by corner against the table's shape: straight sides at x = ±11, an
// arc of radius 11 about (0, 12) on top and an arc of radius 17 about (−1, −3) below, joined
// counter-clockwise with no inward corner.
TEST_F(GameGenerators, TableOutlineFollowsItsSidesAndArcs)
{
    // The argument 32 goes to TableOutline; the checks below hold for whatever corners it returns.
    const std::vector<Vector2f> outline = BundleTools::TableOutline(32);
    double area = 0;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const Vector2f& p = outline[i];
        const Vector2f& q = outline[(i + 1) % outline.size()];
        // Shoelace sum: each edge adds p × q, and the total is twice the signed area, positive
        // when the corners run counter-clockwise.
        area += p.x * q.y - q.x * p.y;
        // Distances from the two arc centres, compared with the radii 11 and 17 below.
        const float top = Magnitude(p - Vector2f(0, 12)), bottom = Magnitude(p - Vector2f(-1, -3));
        // Every corner lies on the band's sides, the top arc above y = 12 or the bottom arc.
        const bool onSide = std::fabs(std::fabs(p.x) - 11) < 1e-4f;
        // The y ≥ 12 test keeps a point at distance 11 from (0, 12) but below it, which would be
        // inside the band, from passing as a top-arc corner.
        const bool onTop = p.y >= 12 - 1e-4f && std::fabs(top - 11) < 1e-4f;
        const bool onBottom = std::fabs(bottom - 17) < 1e-4f;
        EXPECT_TRUE(onSide || onTop || onBottom) << p.x << ", " << p.y;
        EXPECT_LE(std::fabs(p.x), 11 + 1e-4f);
        // The sides run straight: a corner between two side corners would make a kink.
        const Vector2f& r = outline[(i + 2) % outline.size()];
        // Cross product of the edges p→q and q→r; for a counter-clockwise outline it is positive
        // at a convex corner and zero on a straight run, so a clearly negative value marks a
        // corner bending inward at q.
        EXPECT_GE((q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x), -1e-3f) << "a reflex corner at " << q.x << ", " << q.y;
    }
    EXPECT_GT(area, 0) << "counter-clockwise";
    // The bottom arc meets the sides at their own heights: lower on the left than on the right.
    EXPECT_NEAR(outline.front().y, -3 - std::sqrt(17.0 * 17 - 12 * 12), 1e-4);
    // The first corner found on the left side below y = 0 is expected to be where the bottom arc
    // meets that side.
    const auto left = std::find_if(outline.begin(), outline.end(), [](const Vector2f& p) { return p.x < -10.9999f && p.y < 0; });
    ASSERT_NE(left, outline.end());
    // On the left, x = −11 is only 10 from the centre, so the join sits at −3 − √189 ≈ −16.75,
    // lower than the right side's −15.04.
    EXPECT_NEAR(left->y, -3 - std::sqrt(17.0 * 17 - 10 * 10), 1e-4);
}

// A profile-mesh turns a flat outline into one vertex per corner, keeping each corner's given UV
// and a normal of (0, 0, −1), with every triangle facing −z.
TEST_F(GameGenerators, ProfileMeshKeepsOneUVPerCorner)
{
    const Json uv = Json::array({{0, 0}, {0.25, 0}, {0.5, 0.5}, {0.25, 1}, {0, 1}});
    const BundleTools::BuildReport report = Build({{"profile.json", MeshSource("level0", {{"profile-mesh",
        {{"profile", Json::array({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 2}})}, {"uv", uv}}}})}});
    ASSERT_TRUE(report.succeeded) << report.Errors();
    Mesh* mesh = LoadMesh("level0", 1);
    ASSERT_NE(mesh, nullptr);
    // Five corners mean five vertices: no corner is split to carry a second UV.
    ASSERT_EQ(mesh->m_Vertices.size(), 5u);
    // 9 indices are 3 triangles, the n − 2 a five-corner polygon needs.
    ASSERT_EQ(mesh->GetIndexCount(), 9);
    for (size_t v = 0; v < 5; ++v)
    {
        // Exact equality is expected: the UVs are copied from the parameters, not recomputed.
        EXPECT_EQ(mesh->m_UV[v], Vector2f(uv[v][0].get<float>(), uv[v][1].get<float>())) << v;
        EXPECT_EQ(mesh->m_Normals[v], Vector3f(0, 0, -1));
    }
    std::vector<UInt32> triangles;
    mesh->GetAllTriangles(triangles);
    // A negative z on every face normal means each triangle is wound to face the same way as the
    // stored normals.
    for (size_t t = 0; t < triangles.size(); t += 3)
        EXPECT_LT(TriangleNormal(mesh->m_Vertices[triangles[t]], mesh->m_Vertices[triangles[t + 1]],
                                 mesh->m_Vertices[triangles[t + 2]]).z, 0.0f);
}

// Each bad shape is built alone, must fail, and must report an error containing the expected text,
// which names the offending key.
TEST_F(GameGenerators, BadShapesAreRefusedWithTheirKey)
{
    const struct
    {
        // One generator, its parameters and a substring the build errors must contain.
        const char* generator;
        Json params;
        const char* expected;
    } cases[] = {
        {"extrude", {{"outline", Json::array({{0, 0}, {3, 3}, {3, 0}, {0, 1}})}}, "\"outline\" crosses itself"},
        {"extrude", {{"outline", Json::array({{0, 0}, {1, 0}, {2, 0}})}}, "\"outline\" must enclose an area"},
        {"extrude", {{"outline", Json::array({{0, 0}, {1, 0}, {0, 1}})}, {"height", 1}, {"bevel", 1}}, "\"bevel\" must be less than \"height\""},
        {"lathe", {{"profile", Json::array({{-1, 0}, {1, 1}})}}, "\"profile\" radii must be at least 0"},
        {"tube", {{"path", Json::array({{0, 0, 0}, {0, 0, 0}})}}, "\"path\" must be an array of at least 2 distinct [x, y, z] points"},
        // A part over its vertex budget: a hundred of them would not share 16-bit indices.
        {"lathe", {{"profile", Json::array({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}, {"segments", 128}, {"maxVertices", 655}},
         "the mesh would have 774 vertices, over its budget of 655 (\"maxVertices\")"},
        {"profile-mesh", {{"profile", Json::array({{0, 0}, {1, 0}, {0, 1}})}, {"uv", Json::array({{0, 0}, {1, 0}, {0, 1}, {1, 1}})}},
         "\"uv\" must give one [u, v] for every corner of \"profile\""},
    };
    // A substring match is used, so the text around the expected phrase can change without
    // breaking the test.
    for (const auto& c : cases)
    {
        const BundleTools::BuildReport report = Build({{"bad.json", MeshSource("level0", {{c.generator, c.params}})}});
        ASSERT_FALSE(report.succeeded) << c.params.dump();
        EXPECT_NE(report.Errors().find(c.expected), std::string::npos) << report.Errors();
        // Clears the objects loaded for this case so that the next build starts from nothing.
        DeleteAllObjects();
    }
}

// One Alpha8 mask and one RGBA picture are drawn; the mask must stay readable with full alpha
// inside its circle, and the picture must keep unpremultiplied colour with its rows stored bottom
// first.
TEST_F(GameGenerators, MasksAreReadableAlpha8OfWhatTheShapesCovered)
{
    // The circle is centred at (21.5, 21.5), the middle of pixel (21, 21) in a 43-pixel square.
    const Json mask = {{"width", 43}, {"height", 43}, {"format", 1}, {"readable", true},
                       {"shapes", Json::array({{{"circle", {21.5, 21.5, 15}}, {"fill", {1, 1, 1}}}})}};
    // A picture keeps its colours straight (not premultiplied) and its top row last in memory.
    const Json picture = {{"width", 4}, {"height", 2}, {"background", {0, 0, 1, 0.5}},
                          {"shapes", Json::array({{{"rect", {0, 0, 4, 1}}, {"fill", {1, 0, 0}}}})}};
    // The two textures are built as objects 1 and 2 of level0, in this order.
    const BundleTools::BuildReport report = Build({{"pictures.json", {{"file", "level0"}, {"objects", Json::array({
        {{"class", "Texture2D"}, {"generator", "drawing"}, {"params", mask}},
        {{"class", "Texture2D"}, {"generator", "drawing"}, {"params", picture}}})}}}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    Texture2D* texture = dynamic_cast<Texture2D*>(LoadBuiltObject("level0", 1));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_TRUE(texture->IsReadable());
    ASSERT_EQ(texture->GetDataWidth(), 43);
    const uint8_t* alpha = texture->GetRawImageData();
    // Pixel (21, 21) has its centre on the circle's centre, so it is fully covered.
    EXPECT_EQ(alpha[21 * 43 + 21], 255);
    EXPECT_EQ(alpha[0], 0);
    // Pixel (3, 21) has its centre at x = 3.5, which is 18 from the centre, beyond the radius of
    // 15.
    EXPECT_EQ(alpha[21 * 43 + 3], 0);   // outside the circle's radius

    Texture2D* colours = dynamic_cast<Texture2D*>(LoadBuiltObject("level0", 2));
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetTextureFormat(), kTexFormatRGBA32);
    const uint8_t* rgba = colours->GetRawImageData();
    // The background alpha of 0.5 becomes 128, while the blue stays 255: it is not multiplied by
    // the alpha.
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{0, 0, 255, 128}));         // bottom row
    // The rect from y = 0 to 1 is the picture's top row; it is stored second, at byte 16 = 1 row ×
    // 4 pixels × 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(rgba + 16, rgba + 20), (std::vector<uint8_t>{255, 0, 0, 255}));   // top row
}

// Alpha of a drawn picture at (x, y) counted from the top left, as the shapes give them.
uint8_t AlphaAt(const std::vector<uint8_t>& rgba, int width, int height, int x, int y)
{
    // Rows are stored bottom first, so y from the top becomes row height − 1 − y; 4 bytes per
    // pixel and + 3 picks alpha. In a 32 × 32 picture, (7, 7) is row 24, byte (24 × 32 + 7) × 4 +
    // 3 = 3103.
    return rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + 3];
}

TEST_F(GameGenerators, AToggleBoxLeavesTheStretchedPartOfItsTextureClear)
{
    // A toggle's style fixes only its left and top borders and stretches the rest under the
    // caption: everything outside the box must be clear, or the edge pixels smear across it.
    const Json toggle = {{"name", "toggle.png"}, {"size", 32}, {"box", 14}, {"radius", 3},
                         {"fill", {40, 40, 60, 255}}, {"edge", {200, 230, 200, 255}}, {"mark", "check"}};
    // Same colours and radius as the toggle, but no box, so the shape fills the whole 16-pixel
    // texture.
    const Json square = {{"name", "button.png"}, {"size", 16}, {"radius", 3},
                         {"fill", {40, 40, 60, 255}}, {"edge", {200, 230, 200, 255}}};
    const BundleTools::BuildReport report = Build({{"skin.json", {{"file", "level0"}, {"objects", Json::array({
        {{"class", "Texture2D"}, {"generator", "gui-skin-texture"}, {"params", toggle}},
        {{"class", "Texture2D"}, {"generator", "gui-skin-texture"}, {"params", square}}})}}}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    // Object 1 is the toggle and object 2 the button, in the order the source lists them.
    Texture2D* box = dynamic_cast<Texture2D*>(LoadBuiltObject("level0", 1));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetDataWidth(), 32);
    // Copies 32 × 32 × 4 bytes, so the data must be 4 bytes per pixel; only the width is checked
    // before the copy.
    const std::vector<uint8_t> boxPixels(box->GetRawImageData(), box->GetRawImageData() + 32 * 32 * 4);
    const struct
    {
        int x, y;
        bool opaque;
        const char* what;
    } points[] = {
        {7, 7, true, "the box's middle, top left"},
        {0, 7, true, "the box's left edge"},
        {20, 7, false, "right of the box, stretched along the top"},
        {7, 20, false, "below the box, stretched down the left"},
        {20, 20, false, "the stretched middle"},
        {14, 14, false, "just past the box's corner"},
    };
    for (const auto& p : points)
        EXPECT_EQ(AlphaAt(boxPixels, 32, 32, p.x, p.y) == 255, p.opaque) << p.what;

    // Without a box the square fills its texture as before.
    Texture2D* button = dynamic_cast<Texture2D*>(LoadBuiltObject("level0", 2));
    ASSERT_NE(button, nullptr);
    const std::vector<uint8_t> buttonPixels(button->GetRawImageData(), button->GetRawImageData() + 16 * 16 * 4);
    EXPECT_EQ(AlphaAt(buttonPixels, 16, 16, 8, 8), 255);
    EXPECT_EQ(AlphaAt(buttonPixels, 16, 16, 8, 1), 255);

    // Each override is merged into the toggle with update, which replaces only the keys it names,
    // so each build differs from the valid toggle in just those values.
    for (const Json& bad : {Json{{"box", 40}}, Json{{"box", 3}}, Json{{"box", 6}, {"radius", 4}}})
    {
        Json params = toggle;
        params.update(bad);
        const BundleTools::BuildReport refused = Build({{"skin.json", {{"file", "level0"}, {"objects", Json::array({
            {{"class", "Texture2D"}, {"generator", "gui-skin-texture"}, {"params", params}}})}}}});
        EXPECT_FALSE(refused.succeeded) << bad.dump();
    }
}

// An arrow and a dashed line are drawn straight through DrawPicture, without a bundle build; the
// picture must be the same on every draw and must cover only the points the shapes mark.
TEST_F(GameGenerators, ArrowsAndDashedStrokesCoverWhatTheyMark)
{
    // An arrow up the middle of a 40 x 60 picture (tail at the bottom, tip near the top) and a
    // dashed line along its bottom row band: 10 on, 10 off from the left.
    const Json params = {{"width", 40}, {"height", 60},
                         {"shapes", Json::array({{{"arrow", {{20, 50}, {20, 10}}}, {"width", 6}, {"head", 16}, {"fill", {1, 1, 1}}},
                                                 {{"line", {{0, 56}, {40, 56}}}, {"stroke", {1, 0, 0}}, {"lineWidth", 4},
                                                  {"dash", {10, 10}}}})}};
    int width = 0, height = 0;
    std::vector<uint8_t> first, second;
    std::string error;
    // DrawPicture sets width and height from the parameters and fills the RGBA bytes.
    ASSERT_TRUE(BundleTools::DrawPicture(params, width, height, first, &error)) << error;
    // The same outputs are reused; a second draw must give identical bytes.
    ASSERT_TRUE(BundleTools::DrawPicture(params, width, height, second, &error)) << error;
    EXPECT_EQ(first, second);  // a rebuild gives the same bytes

    const struct
    {
        int x, y;
        bool covered;
        const char* what;
    } points[] = {
        {20, 12, true, "just behind the tip"},
        {20, 45, true, "the shaft near the tail"},
        {13, 24, true, "the head's barb, wider than the shaft"},
        {13, 40, false, "beside the shaft, where the head has narrowed to it"},
        {20, 5, false, "beyond the tip"},
        {5, 56, true, "the first dash"},
        {15, 56, false, "the first gap"},
        {25, 56, true, "the second dash"},
    };
    for (const auto& p : points)
        EXPECT_EQ(AlphaAt(first, width, height, p.x, p.y) > 128, p.covered) << p.what;
}

// Each shape is drawn alone on an 8 × 8 picture; the draw must fail and its error must contain the
// expected phrase.
TEST_F(GameGenerators, ArrowsAndDashesRefuseShapesTheyCannotDraw)
{
    const struct
    {
        Json shape;
        const char* expected;
    } cases[] = {
        {{{"arrow", {{5, 5}, {5, 5}}}, {"fill", {1, 1, 1}}}, "tip away from its tail"},
        {{{"arrow", {{5, 5}}}, {"fill", {1, 1, 1}}}, ".arrow must be"},
        {{{"arrow", {{0, 0}, {5, 5}}}, {"width", 0}, {"fill", {1, 1, 1}}}, "must be above 0"},
        {{{"rect", {0, 0, 4, 4}}, {"head", 3}, {"fill", {1, 1, 1}}}, "belong to an arrow"},
        {{{"line", {{0, 0}, {5, 5}}}, {"stroke", {1, 1, 1}}, {"dash", {4, 0}}}, "lengths above 0"},
        {{{"rect", {0, 0, 4, 4}}, {"fill", {1, 1, 1}}, {"dash", {4, 4}}}, "needs a \"stroke\""},
    };
    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        std::string error;
        // The error for a shape must come back through the error string even though DrawPicture
        // returns only false.
        EXPECT_FALSE(BundleTools::DrawPicture({{"width", 8}, {"height", 8}, {"shapes", Json::array({c.shape})}}, width,
                                              height, rgba, &error))
            << c.shape.dump();
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// The help picture is a screen with the touch zones where the play controls put them: 240-pixel
// squares 60 pixels above the bottom of a 1024 x 768 screen, in the lower left, the lower middle
// and the lower right. The picture shows that screen 480 pixels wide from (16, 76).
TEST_F(GameGenerators, TheShippedHelpPictureShowsTheTouchZonesWhereThePlayControlsPutThem)
{
    // Reads the shipped content, not a test fixture, so this test checks the help picture the game
    // actually ships.
    std::string text;
    ASSERT_TRUE(ReadTextFile(text, BundleTools::DefaultContentFolder() + "/Shared/ShellAssets.json"));
    const Json source = Json::parse(text);
    Json help;
    // If several objects share the id, the last one wins; if none matches, help stays null and the
    // ASSERT below stops the test.
    for (const Json& object : source["objects"])
        if (object.value("id", "") == "shellHelp")
            help = object["params"];
    ASSERT_TRUE(help.is_object());
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(BundleTools::DrawPicture(help, width, height, rgba, &error)) << error;

    // scale = 480 / 1024 = 0.46875, and screen y = 0 sits at picture row 76 + 768 × 0.46875 = 76 +
    // 360 = 436, counted from the top.
    const double scale = 480.0 / 1024, left = 16, bottom = 76 + 768 * scale;
    const auto colourAt = [&](double screenX, double screenYFromBottom) {
        // The plunger's top edge, screen (512, 300), maps to x = 16 + 240 = 256 and y = 436 −
        // 140.6 = 295.4, truncated to 295.
        const int x = int(left + screenX * scale), y = int(bottom - screenYFromBottom * scale);
        // The same bottom-first row flip as AlphaAt, reading red, green and blue.
        const uint8_t* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Each zone's outline is stroked in its colour on its top (300) and bottom (60) edges, and the
    // picture 30 screen pixels beyond those edges is not.
    const auto blue = [](const std::vector<int>& c) { return c[2] > 200 && c[2] > c[0] + 60; };
    // Orange mirrors blue: strong red, with red clearly above blue.
    const auto orange = [](const std::vector<int>& c) { return c[0] > 200 && c[0] > c[2] + 60; };
    const struct
    {
        const char* zone;
        double centreX;
        bool (*outline)(const std::vector<int>&);
    } zones[] = {{"left flipper", 120, +blue}, {"plunger", 512, +orange}, {"right flipper", 1024 - 120, +blue}};
    for (const auto& z : zones)
    {
        // 300 = 60 + 240 is each square's top edge; 60 is its bottom.
        EXPECT_TRUE(z.outline(colourAt(z.centreX, 300))) << z.zone << ": top edge";
        EXPECT_TRUE(z.outline(colourAt(z.centreX, 60))) << z.zone << ": bottom edge";
        EXPECT_FALSE(z.outline(colourAt(z.centreX, 330))) << z.zone << ": above";
        EXPECT_FALSE(z.outline(colourAt(z.centreX, 30))) << z.zone << ": below";
    }
}

// Each waveform is synthesised for one second at 22050 Hz and decoded; its level, its length and
// the pitch over its first and last fifths must match the voice.
TEST_F(GameGenerators, SynthesisedSoundsHaveTheirPitchLevelAndLength)
{
    const struct
    {
        const char* what;
        Json voice;
        double pitchAtStart, pitchAtEnd;
    } cases[] = {
        {"sine", {{"waveform", "sine"}, {"frequency", 440}, {"amplitude", 0.5}}, 440, 440},
        {"square", {{"waveform", "square"}, {"frequency", 220}, {"amplitude", 0.5}}, 220, 220},
        {"sweep down", {{"waveform", "triangle"}, {"frequency", 880}, {"sweepTo", 220}, {"amplitude", 0.5}}, 880, 220},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Json synth = {{"seconds", 1.0}, {"sampleRate", 22050}, {"voices", Json::array({c.voice})}};
        const AudioKit::DecodedSound sound = Decode({{"synth", synth}});
        ASSERT_EQ(sound.frequency, 22050);
        // 22050 samples for one second at 22050 Hz means one channel.
        ASSERT_EQ(sound.samples.size(), 22050u);
        // The peak should reach the voice's amplitude of 0.5, within 0.02.
        EXPECT_NEAR(Peak(sound), 0.5, 0.02);
        // The pitch over the first and last fifth (a sweep's mean over those stretches), give or take
        // the one crossing a window can miss at its edge.
        const double start = Pitch(sound, 0, 4410), end = Pitch(sound, 17640, 22050);
        // For a sweep the expected pitch is a geometric glide's value at each window's middle (0.1
        // s and 0.9 s). For 880 → 220, 0.25^0.1 ≈ 0.871, so the start should read about 766 Hz and
        // the end 220 / 0.871 ≈ 253 Hz.
        const double sweepFactor = c.pitchAtStart == c.pitchAtEnd ? 1 : std::pow(c.pitchAtEnd / c.pitchAtStart, 0.1);
        // The tolerance is 4% plus 5 Hz, which allows for the crossing a window can lose at its
        // edge.
        EXPECT_NEAR(start, c.pitchAtStart * sweepFactor, 0.04 * c.pitchAtStart + 5);
        EXPECT_NEAR(end, c.pitchAtEnd / sweepFactor, 0.04 * c.pitchAtEnd + 5);
    }
    // A short sound with an envelope dies away; a low-passed noise is quieter than the raw noise.
    const AudioKit::DecodedSound hit = Decode({{"synth", {{"seconds", 0.2}, {"voices", Json::array({
        {{"waveform", "noise"}, {"amplitude", 0.8}, {"envelope", {{"attack", 0.001}, {"decay", 0.05}, {"sustain", 0.2}, {"release", 0.1}}}}})}}}});
    // No sample rate is given, and 0.2 s giving 4410 samples means the default is 22050 Hz for a
    // one-channel clip.
    ASSERT_EQ(hit.samples.size(), 4410u);
    EXPECT_GT(Peak(hit), 0.5);
    // The last sample must be near silence, so the release has finished inside the 0.2 s.
    EXPECT_LT(std::fabs(hit.samples.back()), 0.01);
}

// A looping clip must join its end back to its start with no bigger jump than any step inside it,
// for both a tone and a noise.
TEST_F(GameGenerators, LoopingSoundsRepeatWithoutAJump)
{
    for (const char* waveform : {"sine", "noise"})
    {
        SCOPED_TRACE(waveform);
        // 0.3 s of 97 Hz is not a whole number of periods: only the fade across the seam joins it.
        const Json synth = {{"seconds", 0.3}, {"sampleRate", 22050}, {"loop", true},
                            {"voices", Json::array({{{"waveform", waveform}, {"frequency", 97}, {"amplitude", 0.6},
                                                     {"filter", {{"type", "lowpass"}, {"cutoff", 1500}}}}})}};
        const AudioKit::DecodedSound sound = Decode({{"synth", synth}});
        const std::vector<float>& s = sound.samples;
        // 0.3 s × 22050 Hz = 6615 samples, one channel.
        ASSERT_EQ(s.size(), 6615u);
        float largestStep = 0;
        for (size_t i = 1; i < s.size(); ++i)
            largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
        // The seam, from the last sample back to the first, may be at most 1% larger than the
        // largest step anywhere in the clip.
        EXPECT_LE(std::fabs(s.front() - s.back()), largestStep * 1.01f);
    }
}

// Tracker modules are written from JSON; the test checks their stated length, their length as the
// tracker plays them, their type through the clip generator and the exact error text for bad
// input.
TEST_F(GameGenerators, WrittenModulesPlayThroughTheTrackerForTheirStatedLength)
{
    const Json bass = {{"name", "bass"}, {"volume", 50}, {"loop", true}, {"seconds", 0.25},
                       {"synth", {{"waveform", "square"}, {"frequency", 110}, {"amplitude", 0.8}}}};
    const Json beat = {{"name", "beat"}, {"seconds", 0.1},
                       {"synth", {{"waveform", "noise"}, {"amplitude", 0.9}, {"envelope", {{"decay", 0.05}, {"sustain", 0}}}}}};
    Json full = Json::array(), shortPattern = Json::array();
    // Four channels per row: channel 0 plays C-2 on instrument 1 every 8 rows; channel 1 plays C-3
    // on instrument 2 with a third field of 40 every 4 rows; a null cell is an empty one.
    for (int row = 0; row < 64; ++row)
        full.push_back({row % 8 == 0 ? Json("C-2 1") : Json(), row % 4 == 0 ? Json("C-3 2 40") : Json(), nullptr, nullptr});
    // A 16-row pattern with G-1 on instrument 1 on even rows.
    for (int row = 0; row < 16; ++row)
        shortPattern.push_back({row % 2 ? Json() : Json("G-1 1"), nullptr, nullptr, nullptr});
    const struct
    {
        const char* what;
        Json module;
        double seconds;
    } cases[] = {
        {"two full patterns", {{"instruments", {bass, beat}}, {"patterns", {full}}, {"order", {0, 0}}}, 128 * 6 * 0.02},
        {"a short pattern at speed 3, tempo 150", {{"speed", 3}, {"tempo", 150}, {"instruments", {bass, beat}},
                                                   {"patterns", {full, shortPattern}}, {"order", {1, 0, 1}}},
         (16 + 64 + 16) * 3 * 2.5 / 150},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes;
        BundleTools::ModuleSummary summary;
        std::string error;
        ASSERT_TRUE(BundleTools::WriteModule(c.module, bytes, &summary, &error)) << error;
        // The length the writer reports must match the arithmetic above to within rounding.
        EXPECT_NEAR(summary.seconds, c.seconds, 1e-9);
        AudioKit::DecodedSound sound;
        ASSERT_EQ(AudioKit::DecodeSound(bytes.data(), bytes.size(), AudioKit::kTypeMOD, nullptr, &sound), AudioKit::kOk);
        // Samples are interleaved, so the frame count is the sample count divided by the channel
        // count, and seconds are frames divided by the rate.
        const double played = double(sound.samples.size()) / sound.channels / sound.frequency;
        // 0.03 s of slack between the stated length and the tracker's actual output.
        EXPECT_NEAR(played, summary.seconds, 0.03);
        EXPECT_GT(Peak(sound), 0.05);
    }
    // Through the clip generator the module keeps its tracker type.
    Json fields;
    std::string error;
    // The content folder is empty here: a module source names no files, so none are read.
    ASSERT_TRUE(BundleTools::AudioClipFromSource("", {{"module", cases[0].module}}, fields, &error)) << error;
    EXPECT_EQ(fields["m_Type"], AudioKit::kTypeMOD);

    const struct
    {
        Json module;
        const char* expected;
    } refused[] = {
        {{{"instruments", {bass}}, {"patterns", {Json::array({{"H-2 1", nullptr, nullptr, nullptr}})}}, {"order", {0}}},
         "module: patterns[0][0][0]: \"H-2\" is no note from C-1 to B-3"},
        {{{"instruments", {bass}}, {"patterns", {Json::array({{"C-2 2", nullptr, nullptr, nullptr}})}}, {"order", {0}}},
         "module: patterns[0][0][0]: instrument 2 does not exist"},
        {{{"instruments", {bass}}, {"patterns", {full}}, {"order", {1}}}, "module: order[0] names no pattern"},
        {{{"instruments", {bass}}, {"patterns", {Json::array({{"C-2 1 9", "C-2 1 9", "C-2 1 9", nullptr}})}}, {"order", {0}}},
         "module: patterns[0][0]: no channel's effect column is free for the speed"},
    };
    // Errors are compared in full, not by substring, and the same error string is reused;
    // WriteModule is passed no summary.
    for (const auto& r : refused)
    {
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(BundleTools::WriteModule(r.module, bytes, nullptr, &error));
        EXPECT_EQ(error, r.expected);
    }
}

// A text asset keeps its file's bytes unchanged, takes its name from the file, and is read only
// from the content folder in the options.
TEST_F(GameGenerators, TextAssetsKeepEveryByteAndReadFromTheGivenContentFolder)
{
    // Content kept outside the checkout: every file a source names comes from this folder.
    const std::string content = Scratch("OtherContent");
    std::filesystem::create_directories(content + "/Layouts");
    // The explicit length keeps the leading zero byte, which would otherwise end a C string at
    // once.
    const std::string bytes("\x00\x01\xff\xfe layout \xc3", 12);
    // Binary mode keeps the bytes as written on every platform.
    std::ofstream(content + "/Layouts/Classic.layout", std::ios::binary) << bytes;
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Data");
    options.contentFolder = content;
    // Not incremental, so the second build below reads the file again instead of reusing a cached
    // result.
    options.incremental = false;
    const Json source = {{"file", "level0"}, {"objects", Json::array({{{"class", "TextAsset"}, {"generator", "text-asset"},
                                                                       {"params", {{"file", "Layouts/Classic.layout"}}}}})}};
    BundleTools::BuildReport report = BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"t.json", source}}, options);
    ASSERT_TRUE(report.succeeded) << report.Errors();
    TextAsset* text = dynamic_cast<TextAsset*>(LoadBuiltObject("level0", 1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetScript(), bytes);
    // The name is the file's name without folder or extension; the path name takes a .bytes
    // extension.
    EXPECT_EQ(text->GetName(), std::string("Classic"));
    EXPECT_EQ(text->GetPathName(), "Classic.bytes");
    DeleteAllObjects();

    // The checkout's own Content/ has no such file: the build must not fall back to it or succeed.
    std::filesystem::remove(content + "/Layouts/Classic.layout");
    report = BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"t.json", source}}, options);
    // With the file gone, the build has to fail; the error must quote the path as the source gave
    // it.
    ASSERT_FALSE(report.succeeded);
    EXPECT_NE(report.Errors().find("\"Layouts/Classic.layout\" cannot be read from the content folder"), std::string::npos)
        << report.Errors();
}

// Four generated sounds, one text asset reading data.bin and one box mesh make six generators; the
// report's run and reused counts show which ones a rebuild repeats.
TEST_F(GameGenerators, ARebuildRunsOnlyTheGeneratorsWhoseInputsChanged)
{
    const std::string content = Scratch("Content");
    std::filesystem::create_directories(content);
    std::ofstream(content + "/data.bin") << "first";
    const auto sources = [](double frequency) {
        Json objects = Json::array();
        for (int i = 0; i < 4; ++i)
            objects.push_back({{"class", "AudioClip"}, {"generator", "audioclip"}, {"params", {{"synth", {{"seconds", 0.05},
                {"voices", Json::array({{{"frequency", i == 0 ? frequency : 200.0 + i}}})}}}}}});
        objects.push_back({{"class", "TextAsset"}, {"generator", "text-asset"}, {"params", {{"file", "data.bin"}}}});
        objects.push_back({{"class", "Mesh"}, {"generator", "box"}});
        return std::vector<std::pair<std::string, Json>>{{"s.json", {{"file", "level0"}, {"objects", objects}}}};
    };
    BundleTools::BuildOptions options;
    // Incremental is left at its default; the reuse counts below depend on that default caching
    // results.
    options.outputFolder = Scratch("Data");
    options.contentFolder = content;
    const struct
    {
        const char* what;
        double frequency;
        const char* fileText;
        size_t ran, reused;
    } steps[] = {
        {"cold", 300, "first", 6, 0},
        {"unchanged", 300, "first", 0, 6},
        {"one sound changed", 310, "first", 1, 5},
        {"one file changed", 310, "second", 1, 5},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The file is rewritten before every build; for the first three steps it keeps the same
        // text.
        std::ofstream(content + "/data.bin", std::ios::trunc) << step.fileText;
        const BundleTools::BuildReport report = BundleTools::BuildBundle(sources(step.frequency), options);
        ASSERT_TRUE(report.succeeded) << report.Errors();
        EXPECT_EQ(report.generatorsRun, step.ran);
        EXPECT_EQ(report.generatorsReused, step.reused);
        DeleteAllObjects();
    }
    // Long fields are kept beside their entry: an entry whose side file lost bytes is run again.
    size_t damaged = 0;
    // Each non-empty .bin side file in the cache loses its last byte.
    for (const auto& file : std::filesystem::directory_iterator(options.outputFolder + "/.bundlebuilder-cache"))
        if (file.path().extension() == ".bin" && file.file_size() > 0)
        {
            std::filesystem::resize_file(file.path(), file.file_size() - 1);
            ++damaged;
        }
    // At least four side files, one per sound, hold the samples as long fields.
    EXPECT_GE(damaged, 4u) << "the sounds' samples are long fields";
    const BundleTools::BuildReport again = BundleTools::BuildBundle(sources(310), options);
    ASSERT_TRUE(again.succeeded) << again.Errors();
    // Exactly the damaged entries run again, one per damaged side file; the others are still
    // reused.
    EXPECT_EQ(again.generatorsRun, damaged);
    DeleteAllObjects();

    // What the cache gives back is what the generator makes: a full build writes the same file.
    const std::map<std::string, std::vector<unsigned char>> cached = ReadFolder(Scratch("Data"));
    // A non-incremental build into a new folder runs every generator from scratch.
    options.incremental = false;
    options.outputFolder = Scratch("Fresh");
    ASSERT_TRUE(BundleTools::BuildBundle(sources(310), options).succeeded);
    EXPECT_EQ(ReadFolder(Scratch("Fresh")).at("level0"), cached.at("level0"));
}

TEST_F(GameGenerators, AFontAskedForCharactersItCannotDrawIsRefusedNamingThem)
{
    Json fields;
    std::string error;
    // The two characters are taken as the ends of an inclusive range: "\x01\x03" asks for three
    // code points, as the error's list shows, and " ~" asks for space through tilde.
    EXPECT_FALSE(BundleTools::FontFromTTF(BundleTools::DefaultContentFolder(),
                                          {{"ttf", "DejaVuSans.ttf"}, {"size", 12}, {"characters", "\x01\x03"}}, fields, &error));
    EXPECT_NE(error.find("has no glyph for 3 of the characters asked for: U+0001, U+0002, U+0003"), std::string::npos) << error;
    EXPECT_TRUE(BundleTools::FontFromTTF(BundleTools::DefaultContentFolder(),
                                         {{"ttf", "DejaVuSans.ttf"}, {"size", 12}, {"characters", " ~"}}, fields, &error)) << error;
}

TEST_F(GameGenerators, ExecutionOrderIsTheScriptsAndMustAgree)
{
    // Each component becomes its own scene object "O"; after lowering, the MonoScript object's
    // m_ExecutionOrder is returned, or null when there is no such field or no MonoScript.
    const auto lower = [](const Json& components, std::vector<std::string>& errors) {
        Json scene = Json::array();
        for (const Json& component : components)
            scene.push_back({{"name", "O"}, {"components", Json::array({component})}});
        std::vector<std::pair<std::string, Json>> sources = {{"s.json", {{"file", "level0"}, {"scene", scene}}}};
        BundleTools::SceneIndex index;
        // errors is shared across every call in this test, so it adds up over all of them.
        BundleTools::LowerSceneSources(sources, BundleTools::SceneContext(), index, errors);
        for (const Json& object : sources.front().second["objects"])
            if (object["class"] == "MonoScript")
                return object["fields"].value("m_ExecutionOrder", Json());
        return Json();
    };
    const Json early = {{"script", "QuarnGame.Ball"}, {"assembly", "A.dll"}, {"executionOrder", -20}};
    const Json plain = {{"script", "QuarnGame.Ball"}, {"assembly", "A.dll"}};
    std::vector<std::string> errors;
    // Two uses of one script, only one of which gives an order: the script takes the order of −20.
    EXPECT_EQ(lower(Json::array({plain, early}), errors), -20);
    EXPECT_TRUE(errors.empty());
    // A script given no order anywhere gets no m_ExecutionOrder field at all.
    EXPECT_TRUE(lower(Json::array({plain}), errors).is_null());

    Json late = early;
    late["executionOrder"] = 5;
    // Two uses of the same script with different orders; the message quotes the order already
    // recorded, −20, from the first use.
    lower(Json::array({early, late}), errors);
    // Exactly one error in total: the earlier calls must add none.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("the script already has execution order -20"), std::string::npos) << errors[0];
}

// A ball name and a lock separator are checked together: the name must not contain the separator,
// and some separators are refused on their own.
TEST(GameContentNames, ABallNameHoldingTheLockSeparatorIsRefused)
{
    const struct
    {
        const char* ball;
        const char* separator;
        bool refused;
    } cases[] = {{"Ball", "|", false}, {"Ball|2", "|", true}, {"Ball", "", true}, {"Ball", "::", true}, {"Ball", "\xC2\xA6", false}};
    for (const auto& c : cases)
    {
        std::vector<std::string> errors;
        BundleTools::CheckSharedConstantRules({{"BallName", c.ball}, {"BallLockSeparator", c.separator}}, errors, "Names.cs");
        EXPECT_EQ(!errors.empty(), c.refused) << c.ball << " / " << c.separator;
    }
    // The shipped names pass.
    std::string text;
    // The shipped constants file has to parse and carry both keys before its values are checked
    // against the same rules.
    ASSERT_TRUE(ReadTextFile(text, BundleTools::DefaultConstantsFile()));
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    ASSERT_TRUE(BundleTools::ParseSharedConstants(text, constants, errors, "ContentNames.cs"));
    ASSERT_TRUE(constants.count("BallName") && constants.count("BallLockSeparator"));
    BundleTools::CheckSharedConstantRules(constants, errors, "ContentNames.cs");
    // errors collects output from both parsing and the rule check, so it must be empty after both.
    EXPECT_TRUE(errors.empty());
}

// Two builds writing one cache at once can leave one's entry beside the other's side file (same
// generator and parameters, other content): the entry is run again instead of taking the other bytes.
TEST_F(GameGenerators, ACacheEntryIsNotReadAgainstAnotherBuildsSideFile)
{
    // Every build gets its own content folder with 5000 bytes of one fill character, so A and B
    // have the same generator and parameters but different file contents.
    const auto build = [&](const std::string& name, char fill, bool incremental) {
        const std::string content = Scratch(name + "Content");
        std::filesystem::create_directories(content);
        std::ofstream(content + "/data.bin", std::ios::binary) << std::string(5000, fill);
        BundleTools::BuildOptions options;
        options.outputFolder = Scratch(name);
        options.contentFolder = content;
        // With incremental false the build still writes the cache folder, which the copy below
        // relies on.
        options.incremental = incremental;
        const Json source = {{"file", "level0"}, {"objects", Json::array({{{"class", "TextAsset"}, {"generator", "text-asset"},
                                                                           {"params", {{"file", "data.bin"}}}}})}};
        const BundleTools::BuildReport report = BundleTools::BuildBundle(std::vector<std::pair<std::string, Json>>{{"t.json", source}}, options);
        EXPECT_TRUE(report.succeeded) << report.Errors();
        DeleteAllObjects();
        return report;
    };
    build("A", 'a', false);
    build("B", 'b', false);
    size_t swapped = 0;
    // The copy overwrites A's side file, which has the same file name because the generator and
    // its parameters are the same.
    for (const auto& file : std::filesystem::directory_iterator(Scratch("B/.bundlebuilder-cache")))
        if (file.path().extension() == ".bin")
        {
            std::filesystem::copy_file(file.path(), Scratch("A/.bundlebuilder-cache") + "/" + file.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
            ++swapped;
        }
    // One side file: the 5000-byte text is stored beside its entry as a long field.
    ASSERT_EQ(swapped, 1u) << "the text asset's bytes are a long field";
    // Read before the rebuild: A's output from its own 'a' content.
    const std::vector<unsigned char> first = ReadFolder(Scratch("A")).at("level0");
    const BundleTools::BuildReport again = build("A", 'a', true);
    // The mismatched side file must make the entry run again, and the output must stay byte for
    // byte what A's own content gave.
    EXPECT_EQ(again.generatorsRun, 1u);
    EXPECT_EQ(ReadFolder(Scratch("A")).at("level0"), first);
}
