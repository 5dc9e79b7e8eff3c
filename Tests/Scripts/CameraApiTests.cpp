// The cameras as scripts see them.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Scripts/ScriptTestSupport.h"

namespace
{
// Invokes a static CameraProbe method found by name and argument count. A missing method or a
// managed exception records a failure, but the result is still returned.
MonoObject* Call(const char* method, std::vector<void*> args = {})
{
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass("CameraProbe"), method, (int)args.size());
    EXPECT_NE(m, nullptr) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, nullptr, args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// Only for probe methods that take no arguments and return a managed string.
std::string Text(const char* method)
{
    return MonoStringToStd(reinterpret_cast<MonoString*>(Call(method)));
}

class CameraApiTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        PostInitializeEngineClasses();
        m_Render = CreateObject<RenderManager>();
        SetManagerInTable(kRenderManager, m_Render);
        // A 320 x 480 window. The pixel-width test depends on the width of 320.
        m_Render->SetWindowRect(Rectf(0, 0, 320, 480));
        m_CameraObject = CreateObject<GameObject>();
        m_CameraObject->SetName("Eye");
        // The main-camera tag is what Main looks for, and the name Eye is what Main reports.
        m_CameraObject->SetTag(kMainCameraTag);
        Transform* transform = CreateObject<Transform>();
        transform->Reset();
        m_CameraObject->AddComponentInternal(transform);
        m_Camera = CreateObject<Camera>();
        m_Camera->Reset();
        m_CameraObject->AddComponentInternal(m_Camera);
        // The object is activated only after both the transform and the camera are attached.
        m_CameraObject->Activate();
        // Placed in m_Objects, as the renderer objects made in the material test are.
        m_Objects.push_back(m_CameraObject);
    }
    void TearDown() override
    {
        // The base teardown runs first, and only then does the render manager leave the table and
        // get deleted.
        ScriptTest::TearDown();
        SetManagerInTable(kRenderManager, nullptr);
        DeleteObject(m_Render);
    }
    RenderManager* m_Render = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(CameraApiTest, MainIsTheFirstEnabledTaggedCamera)
{
    EXPECT_EQ(Text("Main"), "Eye");
    // Once disabled, the camera is no longer main even though it still has the tag.
    m_Camera->SetEnabled(false);
    EXPECT_EQ(Text("Main"), "null");
}

TEST_F(CameraApiTest, PixelWidthFollowsTheViewport)
{
    // A viewport 0.5 wide in the 320-pixel window gives 0.5 * 320 = 160 pixels.
    float values[4] = {0, 0, 0.5f, 1};
    Call("SetMainViewport", {&values[0], &values[1], &values[2], &values[3]});
    EXPECT_FLOAT_EQ(*static_cast<float*>(mono_object_unbox(Call("MainPixelWidth"))), 160.0f);
}

TEST_F(CameraApiTest, TheCentreRayRunsAlongTheCameraAxis)
{
    // With the reset transform the camera looks along +z, so the direction of the ray through the
    // centre is (0, 0, 1).
    EXPECT_EQ(Text("RayFromCentre"), "0.000,0.000,1.000");
}

TEST_F(CameraApiTest, ScriptsSetMaterialsOnRenderersWithoutSlots)
{
    // Each renderer gets its own object with a reset transform, is given the requested number of
    // material slots, and is then activated and placed in m_Objects.
    auto makeRenderer = [this](const char* name, int materials) {
        GameObject* go = CreateObject<GameObject>();
        go->SetName(name);
        Transform* transform = CreateObject<Transform>();
        transform->Reset();
        go->AddComponentInternal(transform);
        MeshRenderer* renderer = CreateObject<MeshRenderer>();
        renderer->Reset();
        go->AddComponentInternal(renderer);
        renderer->SetMaterialCount(materials);
        go->Activate();
        m_Objects.push_back(go);
        return renderer;
    };
    // Empty has no material slots, while Source has one slot holding the new material.
    makeRenderer("Empty", 0);
    MeshRenderer* source = makeRenderer("Source", 1);
    Quarn::Material* material = Quarn::Material::CreateMaterial(nullptr, 0);
    source->SetMaterial(PPtr<Quarn::Material>(material), 0);
    MonoString* a = CreateMonoString("Empty");
    MonoString* b = CreateMonoString("Source");
    const std::string text = MonoStringToStd(reinterpret_cast<MonoString*>(Call("MaterialRoundTrip", {a, b})));
    EXPECT_EQ(text, "null/0|1|True|3000");
    // Only the material is deleted here, since the renderer objects sit in m_Objects.
    DeleteObject(material);
}
