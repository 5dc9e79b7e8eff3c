// Every shader row of the built-in resource table has its shader source in the content folder, and
// on each device kind every one of them builds, is found by its declared name, and names no shader
// (fallback or borrowed pass) that cannot be found. The shaders are registered in a script mapper
// by their declared names, as the content builder does for the player.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "External/shivra/Library/intshader.h"
#include "External/shivra/Library/properties.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineClassesEnvironment.h"
#include "Tests/Support/GameObjects.h"
#include "Tests/Support/HeadlessDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::string ReadContentFile(const std::string& relative)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/Content/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shader sources of the built-in resource file by path ID.
std::map<int, std::string> BuiltinShaderFiles()
{
    std::map<int, std::string> files;
    const nlohmann::json source = nlohmann::json::parse(ReadContentFile("BuiltinResources.json"));
    for (const nlohmann::json& object : source["objects"])
        if (object["class"] == "Shader" && object.value("generator", "") == "shader-text")
            files[object["pathID"].get<int>()] = object["params"]["file"].get<std::string>();
    return files;
}

struct ShaderRow
{
    int pathID;
    std::string name;  // the table's file name
};

// The table's shader rows, as the engine fills it.
std::vector<ShaderRow> TableShaderRows()
{
    std::vector<ShaderRow> rows;
    BuiltinResourceManager& table = GetBuiltinResourceManager();
    PathNamePersistentManager persistent(2);
    table.InitializeResources();
    for (const BuiltinResourceEntry& entry : table.GetEntries())
        if (entry.classID == CLASS_Shader)
            rows.push_back({entry.pathID, entry.name});
    table.Clear();
    return rows;
}

// Console text goes to either stream, depending on how the process set the console up.
void StartConsoleCapture()
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}
std::string ConsoleCaptured()
{
    const std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

struct DeviceKind
{
    bool forceES1;
    const char* name;
};

class BuiltinShaderTable : public testing::TestWithParam<DeviceKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::StartHeadlessDevice(GetParam().forceES1, 16, 16));
        ResetBuiltinTexturesForTests();
        InitializeBuiltinTextures();
        mapper = CreateObject<ScriptMapper>();
        SetManagerInTable(kScriptMapper, mapper);
    }
    void TearDown() override
    {
        TestSupport::DeleteAllObjectsAndManagers();
        ResetBuiltinTexturesForTests();
        Shader::DeleteErrorShader();
        Shivra::ReleasePropertyGlobals();
        TestSupport::StopHeadlessDevice();
    }

    ScriptMapper* mapper = nullptr;
};

TEST_P(BuiltinShaderTable, EveryShaderRowBuildsAndIsFoundByItsName)
{
    const std::vector<ShaderRow> rows = TableShaderRows();
    ASSERT_FALSE(rows.empty());
    const std::map<int, std::string> files = BuiltinShaderFiles();

    // A first parse learns the declared names. Fallbacks and borrowed passes only resolve once every
    // shader is registered, so all are then built again the way the player builds loaded shaders: a
    // shader named by another one is built first, when it is asked for.
    std::vector<std::pair<const ShaderRow*, Shader*>> shaders;
    for (const ShaderRow& row : rows)
    {
        const auto file = files.find(row.pathID);
        if (file == files.end())
        {
            ADD_FAILURE() << row.name << " (path ID " << row.pathID << ") has no shader source";
            continue;
        }
        const std::string text = ReadContentFile(file->second);
        ASSERT_FALSE(text.empty()) << file->second;
        StartConsoleCapture();
        Shader* shader = CreateObject<Shader>();
        shader->SetScript(text);
        // Programs are compiled once per text, here: a program the device refuses must not pass
        // unseen because a fallback subshader stands in for it.
        const std::string firstBuild = ConsoleCaptured();
        EXPECT_EQ(firstBuild.find("failed to compile"), std::string::npos) << file->second << "\n" << firstBuild;
        ASSERT_FALSE(shader->GetShaderName().empty()) << file->second;
        mapper->AddShader(shader, shader->GetShaderName());
        shaders.push_back({&row, shader});
    }

    TestSupport::LogCapture log;
    StartConsoleCapture();
    for (auto& [row, shader] : shaders)
        shader->AwakeAfterLoadThreaded();
    Shader::ReloadAll();
    for (auto& [row, shader] : shaders)
        if (shader->NeedsParsing())
            FindShader(shader->GetShaderName(), nullptr);
    const std::string console = ConsoleCaptured();
    EXPECT_EQ(console.find("not found"), std::string::npos) << console;
    EXPECT_EQ(console.find("failed to compile"), std::string::npos) << console;
    EXPECT_TRUE(log.ErrorMessages().empty()) << log.ErrorMessages().front();

    for (auto& [row, shader] : shaders)
    {
        SCOPED_TRACE(row->name + " \"" + shader->GetShaderName() + "\"");
        EXPECT_TRUE(shader->IsSupported());
        ASSERT_NE(shader->GetRuntimeShader(), nullptr);
        EXPECT_GT(shader->GetRuntimeShader()->GetSubShaderCount(), 0);
        InstanceID found = 0;
        EXPECT_EQ(FindShader(shader->GetShaderName(), &found), shader->GetRuntimeShader());
        EXPECT_EQ(found, shader->GetInstanceID());
    }
}

const DeviceKind kDevices[] = {{false, "GLES20"}, {true, "GLES11"}};
INSTANTIATE_TEST_SUITE_P(Devices, BuiltinShaderTable, testing::ValuesIn(kDevices),
                         [](const testing::TestParamInfo<DeviceKind>& info) { return std::string(info.param.name); });
}
