/*
 * Implements the player's RenderingInterface by forwarding each call to the camera, scene,
 * render-buffer, texture and lightmap code. Most methods fetch a manager through a Get...Ptr
 * accessor and do nothing when it is null. One file-scope instance is installed by
 * RegisterRenderingPipeline, together with the shader pass context and primitive creation. At the
 * end of a frame, RenderAllCameras draws and then frees that frame's grab textures. The
 * render-buffer pool is given a camera-size provider right after it is created, and the provider
 * is cleared again before the pool is torn down.
 */
#include "Runtime/Camera/RenderingPipeline.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingPassContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Particles/ParticleEmitter.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PrimitiveCreation.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Scripting/ObjectModelServices.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Serves as the render-buffer pool's size provider. With no current camera it returns false and
// leaves width and height untouched.
bool CurrentCameraPixelSize(float& width, float& height)
{
    Camera* camera = GetCurrentCameraPtr();
    if (!camera)
        return false;
    const Rectf rect = camera->GetPixelRect();
    width = rect.width;
    height = rect.height;
    return true;
}

// Gives null for a null object or any object that is not a LightmapSettings, so callers can pass
// any Object.
LightmapSettings* AsLightmapSettings(Object* object)
{
    return object && object->IsDerivedFrom(ClassID(LightmapSettings)) ? static_cast<LightmapSettings*>(object) : nullptr;
}

class RenderingPipeline final : public RenderingInterface
{
public:
    // The int16_t index is turned into the scene's uint16_t frame stamp: for example, -1 becomes
    // 65535.
    void SceneEndFrame(int16_t frameIndex) override
    {
        if (Quarn::Scene* scene = GetScenePtr())
            scene->EndFrame(uint16_t(frameIndex));
    }
    void SceneReleaseFrameRecords() override
    {
        if (Quarn::Scene* scene = GetScenePtr())
            scene->ClearIntermediateRenderers();
    }
    void UpdateChangedRenderers() override { ::UpdateChangedRenderers(); }
    void UpdateAllParticleSystems() override { ::UpdateAllParticleSystems(); }
    void ResetParticleRandomSeeds() override { ::ResetParticleRandomSeeds(); }
    // The error shader lives from graphics start to the engine's clean-up, after every object went.
    void InitShaderSystem() override { Shader::GetErrorShader(); }
    void CleanupGraphicsClasses() override { Shader::DeleteErrorShader(); }
    void RenderTextureTargetCameras() override
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            ::RenderTextureTargetCameras(*manager);
    }
    void RenderAllCameras() override
    {
        // The release below runs even when there is no render manager.
        if (RenderManager* manager = GetRenderManagerPtr())
            ::RenderAllCameras(*manager);
        // Grab textures live for one frame; the pool takes them back once every camera is done.
        ReleaseFramePassTextures();
    }
    void SetWindowRect(float x, float y, float width, float height) override
    {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->SetWindowRect(Rectf(x, y, width, height));
    }
    void GarbageCollectRenderBuffers() override
    {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->GarbageCollect();
    }
    void CreateRenderBufferManager() override
    {
        ::CreateRenderBufferManager();
        // The provider is set only after the pool exists; CleanupRenderBuffers clears it before
        // the pool goes.
        RenderBufferManager::SetCurrentCameraPixelSizeProvider(&CurrentCameraPixelSize);
    }
    void FlushCullerCaches() override { ::FlushCullerCaches(); }
    void UploadQueuedTextures() override { Texture2D::UploadQueuedTextures(); }
    // Particle systems are updated before the changed renderers.
    void UpdateRenderersAfterLevelLoad() override
    {
        ::UpdateAllParticleSystems();
        ::UpdateChangedRenderers();
    }
    int GetLightmapCount(Object* settings) override
    {
        LightmapSettings* lightmaps = AsLightmapSettings(settings);
        // Gives 0 for null or for an object that is not a LightmapSettings.
        return lightmaps ? (int)lightmaps->GetLightmaps().size() : 0;
    }
    void AppendLightmaps(Object* current, Object* added) override
    {
        LightmapSettings* target = AsLightmapSettings(current);
        LightmapSettings* source = AsLightmapSettings(added);
        // Nothing is merged unless both objects are LightmapSettings.
        if (target && source)
            target->AppendLightmaps(source->GetLightmaps());
    }
    bool IsLightmappedRenderer(Object* object) override
    {
        return object && object->IsDerivedFrom(ClassID(Renderer)) && static_cast<Renderer*>(object)->IsLightmapped();
    }
    // Adds `offset` to the renderer's current index without a range check: index 2 with offset 3
    // becomes 5. Objects that are not renderers are ignored.
    void ShiftRendererLightmapIndex(Object* object, int offset) override
    {
        if (object && object->IsDerivedFrom(ClassID(Renderer)))
        {
            Renderer* renderer = static_cast<Renderer*>(object);
            renderer->SetLightmapIndexInt(renderer->GetLightmapIndexInt() + offset);
        }
    }
    void SetAnisotropicMode(int mode) override { Texture::SetAnisotropicMode(mode); }
    void SetTextureQuality(int quality, bool reload) override { Texture::SetTextureQuality(quality, reload); }
    void DestroyHiddenTransform() override { ::DestroyHiddenTransform(); }
    void CleanupRenderBuffers() override
    {
        // The provider is cleared first, so the pool is never asked for a camera size while it is
        // being cleaned up and destroyed.
        RenderBufferManager::SetCurrentCameraPixelSizeProvider(nullptr);
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->Cleanup();
        DestroyRenderBufferManager();
    }
};

RenderingPipeline gPipeline;
} // namespace

void RegisterRenderingPipeline()
{
    // The rendering connection is set before the pass context is registered and primitive creation
    // is enabled.
    SetRendering(&gPipeline, "camera pipeline");
    RegisterRenderingPassContext();
    // Primitives are mesh renderers with built-in meshes: scripts get them once rendering is there.
    SetCreatePrimitiveFunction(&CreatePrimitive);
}
