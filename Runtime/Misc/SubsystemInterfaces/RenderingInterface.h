#pragma once
// What the player, the screen manager and the level switch ask of the rendering pipeline (scene
// culling database, render manager, particles, temporary render textures). Until the pipeline
// installs itself, the calls do nothing and no camera draws.
#include <cstdint>

#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

class Object;

class RenderingInterface
{
public:
    virtual ~RenderingInterface() = default;
    // Scene: releases renderers' cached culling results of older frames.
    virtual void SceneEndFrame(int16_t frameIndex) {}
    // Scene: deletes the per-frame records once the cameras have rendered.
    virtual void SceneReleaseFrameRecords() {}
    virtual void UpdateAllParticleSystems() {}
    // Renderers queued as changed update their scene registration.
    virtual void UpdateChangedRenderers() {}
    // Render manager: cameras that draw into render textures, then on-screen cameras.
    virtual void RenderTextureTargetCameras() {}
    virtual void RenderAllCameras() {}
    // Render manager: the screen window rectangle in pixels.
    virtual void SetWindowRect(float x, float y, float width, float height) {}
    // Destroys free temporary render textures unused for more than 15 frames.
    virtual void GarbageCollectRenderBuffers() {}
    // The particle system's four random generators go back to their start-up seeds (2, 3, 4, 5).
    virtual void ResetParticleRandomSeeds() {}

    // Engine start (InitializeEngine, then InitializeEngineGraphics).
    virtual void CreateRenderBufferManager() {}
    virtual void InitShaderSystem() {}        // before the classes' post-initialise callbacks
    virtual void LoadDefaultShader() {}       // after the built-in resources are known
    // Level loads: cached culling results go, texture data prepared on the loading thread goes to
    // the device, caches are dropped afterwards and the renderers brought up to date (particle
    // systems, then changed renderers).
    virtual void FlushCullerCaches() {}
    virtual void UploadQueuedTextures() {}
    virtual void FlushTextMeshes() {}
    virtual void ReleaseGraphicsAfterLevelLoad() {}
    virtual void UpdateRenderersAfterLevelLoad() {}
    // Additive loads: the lightmaps of the added scene are appended and its renderers shifted.
    virtual int GetLightmapCount(Object* lightmapSettings) { return 0; }
    virtual void AppendLightmaps(Object* currentLightmapSettings, Object* addedLightmapSettings) {}
    virtual bool IsLightmappedRenderer(Object* object) { return false; }
    virtual void ShiftRendererLightmapIndex(Object* renderer, int offset) {}
    // Quality settings: anisotropic mode, then texture quality (with reloading).
    virtual void SetAnisotropicMode(int mode) {}
    virtual void SetTextureQuality(int quality, bool reload) {}
    // Engine stop.
    virtual void DestroyHiddenTransform() {}
    virtual void CleanupRenderBuffers() {}    // render buffer cleanup, pending image-effect textures
    virtual void CleanupGraphicsClasses() {}  // error shader, render buffer manager
};

RenderingInterface& GetRendering();
// null uninstalls (the do-nothing pipeline answers, and the player refuses to start). The caller
// keeps ownership.
void SetRendering(RenderingInterface* rendering, const char* implementationName = "rendering pipeline");
SubsystemConnection<RenderingInterface>& RenderingConnection();
// Installs the explicit do-nothing pipeline: nothing draws.
void RegisterNoRenderingPipeline();
