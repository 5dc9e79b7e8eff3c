// The built-in resource file the builder writes from the content folder: every row of the engine's
// built-in resource table answers an object of its class, and every built-in shader is named in the
// script mapper, so the player finds it by the name its text declares.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/BundleBuilder/BundleTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class BuiltinResourceTable : public BundleTest
{
};
}

TEST_F(BuiltinResourceTable, EveryRowAnswersAnObjectOfItsClassAndEveryShaderItsName)
{
    const Json scene = Json::parse(R"([
      {"class": "GameObject", "id": "root",
       "fields": {"m_Component": [{"first": 4, "second": {"id": "rootTransform"}}], "m_Name": "Root", "m_IsActive": 1}},
      {"class": "Transform", "id": "rootTransform", "fields": {"m_GameObject": {"id": "root"}}}
    ])");
    const BundleTools::BuildReport report = BundleTools::BuildTestBundle(scene, Scratch("Data"));
    ASSERT_TRUE(report.succeeded) << report.Errors();

    TestSupport::LogCapture log;
    BuiltinResourceManager& table = GetBuiltinResourceManager();
    table.InitializeResources();
    ASSERT_FALSE(table.GetEntries().empty());
    ScriptMapper* mapper = dynamic_cast<ScriptMapper*>(LoadBuiltObject("mainData", kScriptMapper + 1));
    ASSERT_NE(nullptr, mapper);
    for (const BuiltinResourceEntry& entry : table.GetEntries())
    {
        SCOPED_TRACE(std::string(entry.name) + " as " + GetClassName(entry.classID));
        Object* object = table.GetResource(entry.classID, entry.name);
        ASSERT_NE(nullptr, object) << "no object at path ID " << entry.pathID;
        EXPECT_TRUE(object->IsDerivedFrom(entry.classID));
        if (const Shader* shader = dynamic_cast<const Shader*>(object))
        {
            const std::string& text = shader->GetScript();
            const size_t quote = text.find('"', text.find("Shader"));
            const std::string declared = text.substr(quote + 1, text.find('"', quote + 1) - quote - 1);
            EXPECT_EQ(object, mapper->FindShader(declared)) << declared;
        }
    }
    EXPECT_TRUE(log.ErrorMessages().empty()) << log.ErrorMessages().front();
}
