// Rebuilding the device's resources after a lost context: shaders are built again too, since
// their passes hold device objects (combiner sets) of the old context.
#include <string>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/GfxDeviceGLES/GLES1TestFixture.h"
#include "Tests/Support/EngineClassesEnvironment.h"

using namespace gles1_test;

namespace
{
// Counts calls to CountingBuild. The test zeroes it after the shader's first build, so only the
// builds done by the reload remain.
int gReloadBuilds = 0;

// Build hook given to Shader::SetBuildFunction. It parses and builds the text, frees the parse
// tree, then reports the parsed shader's name through outName.
Shivra::IntShader* CountingBuild(const std::string& text, std::string& outName, Shivra::ShaderErrors& errors)
{
    ++gReloadBuilds;
    Shivra::ParserShader* tree = nullptr;
    Shivra::IntShader* shader = Shivra::ParseShaderAndBuild(text.data(), text.size(), tree, errors);
    Shivra::DeleteParseTree(tree);
    outName = Shivra::CurrentParsedShaderName();
    return shader;
}

class ReloadTest : public GLES1Test
{
protected:
    void TearDown() override
    {
        // The hook is removed first, so later tests do not build through CountingBuild.
        Shader::SetBuildFunction(nullptr);
        Shader::DeleteErrorShader();
        Shivra::ReleasePropertyGlobals();
        GLES1Test::TearDown();
    }
};
}

TEST_F(ReloadTest, ReloadingResourcesBuildsEveryShaderAgain)
{
    Shader::SetBuildFunction(&CountingBuild);
    Shader* shader = CreateObject<Shader>();
    ASSERT_TRUE(shader->SetScript("Shader \"R\" { SubShader { Pass { SetTexture [_T] { combine texture } } } }"));
    gReloadBuilds = 0;
    Device().ReloadResources();
    // One live shader gives exactly one rebuild.
    EXPECT_EQ(1, gReloadBuilds);
    EXPECT_TRUE(shader->IsSupported());
    DeleteObject(shader);
}
