/*
 * Implements the render-extras hooks by forwarding each one to existing engine systems: the
 * camera's GUILayer component, the camera's image-filter stack, the flare manager, and the free
 * halo and flare functions. RegisterRenderExtras installs one file-scope instance of this class.
 * Until it is installed, cameras and lights get the do-nothing base implementation.
 */
#include "Runtime/Camera/RenderExtras.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderExtrasHooks.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"

namespace
{
class ProductionRenderExtras final : public RenderExtras
{
public:
    void RenderGUILayer(Camera& camera) override
    {
        // A camera without a GUILayer component draws no GUI.
        if (GUILayer* layer = camera.QueryComponent<GUILayer>())
            layer->RenderGUILayer();
    }
    bool HasImageFilters(Camera& camera) override { return camera.GetImageFilters().HasFilters(); }
    RenderTexture* PrepareImageFilters(Camera& camera, bool force) override
    {
        return camera.GetImageFilters().Prepare(force);
    }
    RenderTexture* GetImageFiltersFirstTarget(Camera& camera) override
    {
        return camera.GetImageFilters().GetFirstTarget();
    }
    void RenderImageFilters(Camera& camera, RenderTexture* finalTarget, bool force) override
    {
        camera.GetImageFilters().DoRender(finalTarget, force);
    }
    void RenderFlares(Camera&) override { FlareManager::Get().RenderFlares(); }
    // The leading :: calls the global function of the same name, not this override.
    void UpdateLightHalo(Light& light) override { ::UpdateLightHalo(light); }
    void UpdateLightFlare(Light& light) override { ::UpdateLightFlare(light); }
    void RemoveLightHaloAndFlare(Light& light) override
    {
        RemoveLightHalo(light);
        RemoveLightFlare(light);
    }
};

ProductionRenderExtras gExtras;
} // namespace

void RegisterRenderExtras()
{
    SetRenderExtras(&gExtras);
}
