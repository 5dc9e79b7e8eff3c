// Pass references and fallbacks resolved through shader assets found by name, with the real
// builder behind the shader asset.
#include <gtest/gtest.h>

#include "External/shivra/Library/ParseShader.h"
#include "External/shivra/Library/ShaderErrors.h"
#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/pass.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Shaders/ShaderTestEnvironment.h"
#include "Tests/Support/EngineClassesEnvironment.h"

using namespace Shivra;

namespace
{
// Each test parses with the real parser while a shader named "Other" is registered in the script
// mapper, so UsePass and Fallback can find it by name. "Other" has passes "Base", "Add" and a
// front-culling "base".
class UsePassTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        mapper = CreateObject<ScriptMapper>();
        SetManagerInTable(kScriptMapper, mapper);
        Shader* other = CreateObject<Shader>();
        other->SetScript("Shader \"Other\" { SubShader { Pass { Name \"Base\" } Pass { Name \"Add\" } "
                         "Pass { Name \"base\" Cull Front } } }");
        mapper->AddShader(other, other->GetShaderName());
        created.push_back(other);
    }
    void TearDown() override
    {
        // Created objects are deleted in reverse order of creation, and the mapper leaves the
        // manager table before it is deleted.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DeleteObject(*it);
        SetManagerInTable(kScriptMapper, nullptr);
        DeleteObject(mapper);
        ShaderRuntimeTest::TearDown();
    }
    IntShader* Build(const std::string& text)
    {
        ParserShader* tree = nullptr;
        // The parse tree is only needed while building, so it is deleted at once; any parse errors
        // stay in the fixture's errors for the tests to read.
        IntShader* shader = ParseShaderAndBuild(text.data(), text.size(), tree, errors);
        DeleteParseTree(tree);
        return shader;
    }

    ScriptMapper* mapper = nullptr;
    std::vector<Object*> created;
    ShaderErrors errors;
};

TEST_F(UsePassTest, UpperCaseReferenceSharesEveryMatchingPass)
{
    // "Other/BASE" matches both "Base" and "base" whatever their case. The result is two passes
    // taken from Other, both named as referenced, plus the local pass.
    IntShader* shader = Build("Shader \"User\" { SubShader { UsePass \"Other/BASE\" Pass { } } }");
    ASSERT_NE(shader, nullptr);
    const SubShader& subShader = shader->GetSubShader(0);
    ASSERT_EQ(subShader.GetTotalPassCount(), 3);
    EXPECT_EQ(subShader.GetPass(0)->GetName(), "BASE");
    EXPECT_EQ(subShader.GetPass(1)->GetName(), "BASE");
    // The second taken pass keeps the Cull Front state of Other's "base".
    EXPECT_EQ(subShader.GetPass(1)->GetState().rasterState->sourceState.cullMode, 1);
    EXPECT_GE(subShader.GetPass(0)->GetRefCount(), 2);  // shared with Other
    // Other counts once among the used shaders, even though two of its passes are taken.
    EXPECT_EQ(shader->GetUsedShaders().size(), 1u);
    delete shader;
}

TEST_F(UsePassTest, UnmatchedReferenceDropsItsSubShader)
{
    IntShader* shader = Build("Shader \"User\" { SubShader { UsePass \"Other/Base\" } SubShader { Pass { } } "
                              "SubShader { UsePass \"Missing/BASE\" } }");
    ASSERT_NE(shader, nullptr);
    // Only the subshader with its own unnamed pass is left, and the unregistered "Missing" adds no
    // error entry.
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
    EXPECT_EQ(shader->GetSubShader(0).GetPass(0)->GetName(), "");
    EXPECT_TRUE(errors.GetEntries().empty());
    delete shader;
}

TEST_F(UsePassTest, FallbackAppendsTheOtherShadersSubShaders)
{
    // Fallback adds Other's one subshader after User's own, which gives two, and the fallback name
    // is kept as written.
    IntShader* shader = Build("Shader \"User\" { SubShader { Pass { } } Fallback \"Other\" }");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetSubShaderCount(), 2);
    EXPECT_EQ(shader->GetFallbackName(), "Other");
    delete shader;
}
}
