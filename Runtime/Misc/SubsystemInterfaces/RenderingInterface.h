#pragma once
// What the player, the screen manager and the level switch ask of the rendering pipeline (scene
// culling database, render manager, particles, temporary render textures). Until the pipeline
// installs itself, the calls do nothing and no camera draws.
#include <cstdint>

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
    // Destroys free temporary render textures unused for more than 15 frames (the texture pool's
    // own collection, whichever pipeline is installed).
    virtual void GarbageCollectRenderBuffers();
    // The particle system's four random generators go back to their start-up seeds (2, 3, 4, 5).
    virtual void ResetParticleRandomSeeds() {}
};

RenderingInterface& GetRendering();
// null goes back to the do-nothing pipeline. The caller keeps ownership.
void SetRendering(RenderingInterface* rendering);
