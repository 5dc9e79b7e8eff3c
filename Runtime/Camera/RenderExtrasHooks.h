#pragma once
// Screen-space extras a camera draws after its scene (lens flares, GUI layers, image filters) and
// the per-light halos and flares. Their subsystem installs an implementation; until then these
// draw nothing.
class Camera;
class Light;
class RenderTexture;

class RenderExtras
{
public:
    virtual ~RenderExtras() = default;
    virtual bool HasImageFilters(Camera&) { return false; }
    // The first target the camera's filters take for this frame, or null.
    virtual RenderTexture* PrepareImageFilters(Camera&, bool force) { return nullptr; }
    virtual RenderTexture* GetImageFiltersFirstTarget(Camera&) { return nullptr; }
    virtual void RenderImageFilters(Camera&, RenderTexture* finalTarget, bool force) {}
    virtual void RenderFlares(Camera&) {}
    virtual void RenderGUILayer(Camera&) {}
    virtual void UpdateLightHalo(Light&) {}
    virtual void UpdateLightFlare(Light&) {}
    virtual void RemoveLightHaloAndFlare(Light&) {}
};

class SubsystemConnectionBase;

RenderExtras& GetRenderExtras();
// null restores the do-nothing one (and leaves the connection missing for the start-up check);
// the caller keeps ownership.
void SetRenderExtras(RenderExtras* extras, const char* name = "render extras module");
SubsystemConnectionBase& RenderExtrasConnectionBase();
