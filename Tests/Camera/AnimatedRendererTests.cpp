// What animation asks of renderers: visibility that starts and stops culled animations, and the
// renderer's own material copy that material curves write.
#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Camera/RenderTestFixture.h"

namespace
{
class AnimatedRendererTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
        NewManager<TimeManager>(kTimeManager);
        animations = NewManager<AnimationManager>(kAnimationManager);
        shader = NewShader("Shader \"S\" { Properties { _Color (\"C\", Color) = (1,1,1,1) } "
                           "SubShader { Pass { Color [_Color] } } }");
        material = NewMaterial(shader);
        camera = &NewCamera("Cam");
    }

    // A mesh object with an Animation beside it playing a one-key clip whose float curve is given.
    Animation& Animate(MeshRenderer& renderer, int cullingType, const char* attribute = nullptr)
    {
        AnimationClip* clip = CreateObject<AnimationClip>();
        clip->SetName("Clip");
        FloatCurve curve;
        curve.classID = attribute ? 21 : 4;
        curve.attribute = attribute ? attribute : "m_LocalPosition.y";
        curve.curve.AddKey(KeyframeTpl<float>(0, 0.25f));
        curve.curve.AddKey(KeyframeTpl<float>(1, 0.25f));
        clip->GetFloatCurves().push_back(curve);
        clip->AwakeAfterLoad(0);
        Animation& animation = AddComponent<Animation>(renderer.GetGameObject());
        animation.SetPlayAutomatically(false);
        animation.GetClips().push_back(clip);
        animation.SetClip(clip);
        animation.BuildAnimationStates();
        animation.SetCullingType(cullingType);
        animation.Play(*animation.FindStateByName("Clip"), Animation::kStopAll);
        return animation;
    }

    void Cull(uint16_t frame)
    {
        VisibleNodes visible;
        CullVisibleObjects(results, camera->GetPosition(), camera->GetWorldToClipMatrix(), 0xFFFFFFFFu, nullptr, visible,
                           false, frame);
    }

    AnimationManager* animations = nullptr;
    Shader* shader = nullptr;
    Quarn::Material* material = nullptr;
    Camera* camera = nullptr;
    CullResults results;
};
} // namespace

// Culled by renderers or by its bounds, an animation runs only while a camera sees its renderer
// (or box); a renderer destroyed first leaves nothing behind for the animation to call.
TEST_F(AnimatedRendererTest, CameraVisibilityStartsAndStopsCulledAnimations)
{
    for (const int culling : {int(Animation::kCulling_BasedOnRenderers), int(Animation::kCulling_BasedOnUserBounds)})
    {
        SCOPED_TRACE(culling);
        MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, NewQuadMesh(), {material});
        Animation& animation = Animate(renderer, culling);
        UpdateChangedRenderers();
        EXPECT_FALSE(animation.GetManagerNode().IsInList()) << "unseen before any camera ran";

        scene->EndFrame(0);
        Cull(1);
        EXPECT_TRUE(animation.GetManagerNode().IsInList());

        // Moved out of sight: two frames later the renderer (or box) counts as unseen.
        renderer.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5000));
        UpdateChangedRenderers();
        scene->EndFrame(1);
        Cull(2);
        scene->EndFrame(2);
        EXPECT_FALSE(animation.GetManagerNode().IsInList());

        TestSupport::DestroyGameObjectAndComponents(&renderer.GetGameObject());
    }
}

// A material curve writes the renderer's own copy of the material, never the shared one; an index
// past the renderer's materials binds nothing.
TEST_F(AnimatedRendererTest, MaterialCurvesWriteTheRenderersOwnMaterial)
{
    struct Case
    {
        const char* attribute;
        bool written;
    };
    const int color = InternShaderPropertyName("_Color");
    for (const Case& c : {Case{"_Color.g", true}, Case{"[1]._Color.g", false}})
    {
        SCOPED_TRACE(c.attribute);
        MeshRenderer& renderer = NewMeshObject("R", Vector3f::zero, NewQuadMesh(), {material});
        Animation& animation = Animate(renderer, Animation::kCulling_AlwaysAnimate, c.attribute);
        animation.Sample();
        Quarn::Material* drawn = renderer.GetMaterial(0);
        EXPECT_EQ(drawn != material, c.written);
        EXPECT_FLOAT_EQ(drawn->GetColor(color).g, c.written ? 0.25f : 1.0f);
        EXPECT_FLOAT_EQ(material->GetColor(color).g, 1.0f);
        TestSupport::DestroyGameObjectAndComponents(&renderer.GetGameObject());
    }
}
