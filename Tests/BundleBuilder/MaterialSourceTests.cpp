// Material sources: values by property name checked against the shader's text, written so the
// engine reads them back and a dump rebuilds the same bytes.
#include "BundleTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/BundleBuilder/BundleDump.h"

namespace
{
// Builds the source's objects in a fixed order: shader, texture, then material. The tests rely on
// this order, reading the shader as path ID 1, the texture as 2 and the material as 3, and
// expecting errors for the material under "objects[2]".
Json Objects(const Json& materialParams)
{
    return Json::array({
        {{"class", "Shader"}, {"id", "diffuse"}, {"generator", "shader-text"},
         {"params", {{"file", "Shaders/Normal-Diffuse.shader"}}}},
        {{"class", "Texture2D"}, {"id", "tex"}, {"fields", {{"m_Name", "T"}}}},
        {{"class", "Material"}, {"generator", "material"}, {"params", materialParams}, {"fields", {{"m_Name", "Tinted"}}}},
    });
}

// Valid parameters for the diffuse shader. The colour has only three components, and the test
// expects it back with alpha 1. No floats are given, so the saved float table must stay empty.
Json DiffuseParams()
{
    return {{"shader", {{"id", "diffuse"}}},
            {"shaderFile", "Shaders/Normal-Diffuse.shader"},
            {"textures", {{"_MainTex", {{"texture", {{"id", "tex"}}}, {"scale", {2, 3}}, {"offset", {0.25, 0.5}}}}}},
            {"colors", {{"_Color", {1, 0.5, 0.25}}}}};
}
}

TEST_F(BundleTest, MaterialSourcesWriteShaderAndValuesByNameAndDumpRebuildsTheSameBytes)
{
    BundleTools::BuildReport report = Build({{"m.json", Json{{"file", "level0"}, {"objects", Objects(DiffuseParams())}}}});
    ASSERT_TRUE(report.succeeded) << report.Errors();

    Json dump;
    std::string error;
    ASSERT_TRUE(BundleTools::DumpSerializedFile(Scratch("Data/level0"), "", dump, &error)) << error;
    Json material;
    // Keeps the fields of the last Material in the dump; this source has exactly one.
    for (const Json& object : dump["objects"])
        if (object["class"] == "Material")
            material = object["fields"];
    ASSERT_TRUE(material.is_object());
    EXPECT_EQ(material["m_Name"], "Tinted");
    // The material points at the shader through path ID 1, the first object in the source.
    EXPECT_EQ(material["m_Shader"], (Json{{"pathID", 1}}));

    // The engine reads the values back under their names.
    Object* object = PPtr<Object>::FromInstanceID(
                         GetPersistentManager().InstanceIDFromPathAndPathID(Scratch("Data/level0"), 3))
                         .Dereference();
    // Path ID 3 is the material, the third object; the cast fails if something else was stored
    // there.
    Quarn::Material* loaded = dynamic_cast<Quarn::Material*>(object);
    ASSERT_NE(loaded, nullptr);
    Quarn::QuarnPropertySheet& saved = loaded->GetSavedProperties();
    ASSERT_EQ(saved.colors.size(), 1u);
    EXPECT_EQ(saved.colors.begin()->first.GetName(), std::string("_Color"));
    // The three-component colour [1, 0.5, 0.25] is read back with alpha filled in as 1.
    EXPECT_EQ(saved.colors.begin()->second, ColorRGBAf(1, 0.5f, 0.25f, 1));
    ASSERT_EQ(saved.texEnvs.size(), 1u);
    const Quarn::QuarnTexEnv& env = saved.texEnvs.begin()->second;
    EXPECT_EQ(env.scale, Vector2f(2, 3));
    EXPECT_EQ(env.offset, Vector2f(0.25f, 0.5f));
    // The texture reference must resolve to the same instance the persistent manager gives path ID
    // 2, the Texture2D from the source.
    EXPECT_EQ(env.texture.GetInstanceID(),
              GetPersistentManager().InstanceIDFromPathAndPathID(Scratch("Data/level0"), 2));
    EXPECT_TRUE(saved.floats.empty());
    // Unloads what was read from level0 before the dump and rebuild below.
    DeleteAllObjects();

    std::vector<std::string> errors;
    // Round trip: dump the whole output folder to sources, collect them, build them into a second
    // folder, then compare level0 byte for byte.
    ASSERT_TRUE(BundleTools::DumpFolder(Scratch("Data"), Scratch("Dump"), errors));
    std::vector<BundleTools::BundleSource> dumped;
    ASSERT_TRUE(BundleTools::CollectSources(Scratch("Dump"), dumped, errors));
    BundleTools::BuildOptions options;
    options.outputFolder = Scratch("Rebuilt");
    BundleTools::BuildReport rebuilt = BundleTools::BuildBundle(dumped, options);
    ASSERT_TRUE(rebuilt.succeeded) << rebuilt.Errors();
    std::map<std::string, std::vector<unsigned char>> before = ReadFolder(Scratch("Data"));
    std::map<std::string, std::vector<unsigned char>> after = ReadFolder(Scratch("Rebuilt"));
    ASSERT_TRUE(after.count("level0"));
    EXPECT_TRUE(before["level0"] == after["level0"]) << "level0 differs after dump and rebuild";
}

TEST_F(BundleTest, MaterialSourceErrorsNameTheSourceAndEveryBadProperty)
{
    // Each expected error starts with the source file, the object's index and class, and the
    // generator name; each case supplies only the rest.
    const std::string prefix = "m.json: objects[2] (Material): generator \"material\": ";
    struct Case
    {
        const char* what;
        Json params;
        std::string error;
    } cases[] = {
        {"unknown names, all of them",
         {{"shader", {{"id", "diffuse"}}}, {"shaderFile", "Shaders/Normal-Diffuse.shader"},
          {"floats", {{"_Shininess", 0.5}}}, {"colors", {{"_Colour", {1, 1, 1}}, {"_Color", {1, 1, 1}}}}},
         "properties not declared by the shader in Content/Shaders/Normal-Diffuse.shader: _Shininess, _Colour"},
        {"declared as another kind",
         {{"shader", {{"id", "diffuse"}}}, {"shaderFile", "Shaders/Normal-Diffuse.shader"},
          {"floats", {{"_Color", 1}}}},
         "properties of another kind in Content/Shaders/Normal-Diffuse.shader: floats._Color"},
        {"bad colour",
         {{"shader", {{"id", "diffuse"}}}, {"shaderFile", "Shaders/Normal-Diffuse.shader"},
          {"colors", {{"_Color", {1, 1}}}}},
         "colors._Color must be [r, g, b] or [r, g, b, a]"},
        {"no shader file", {{"shader", {{"id", "diffuse"}}}},
         "\"shaderFile\" must name the shader's file under Content/"},
        {"shader file outside Content",
         {{"shader", {{"id", "diffuse"}}}, {"shaderFile", "../README.md"}},
         "\"shaderFile\" must stay inside Content/: ../README.md"},
        {"missing shader file",
         {{"shader", {{"id", "diffuse"}}}, {"shaderFile", "Shaders/Missing.shader"}},
         "cannot read Content/Shaders/Missing.shader"},
    };
    // Each case changes only the material's parameters. The shader and texture stay valid, so the
    // first error can come only from the material.
    for (const Case& c : cases)
    {
        // In the first case both unknown names appear in one message while the valid _Color
        // passes, so every bad name is reported, not just the first. In the second case _Color
        // exists but as a colour, so giving it as a float is a kind error.
        BundleTools::BuildReport report = Build({{"m.json", Json{{"file", "level0"}, {"objects", Objects(c.params)}}}});
        ASSERT_FALSE(report.succeeded) << c.what;
        ASSERT_FALSE(report.errors.empty()) << c.what;
        // Only the first error is compared; later errors may follow.
        EXPECT_EQ(report.errors.front(), prefix + c.error) << c.what;
        // Clears loaded objects so that one case cannot affect the next.
        DeleteAllObjects();
    }
}
