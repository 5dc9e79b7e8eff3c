/*
 * Connects the shader runtime to the player's rendering state: fog mode from the render settings,
 * the camera being rendered, and colour buffers from the render-buffer pool. A grab pass takes a
 * pooled buffer with GetTempTexture, fills it with GrabPixels and publishes it with
 * SetGlobalGrabTexture; ReleaseFramePassTextures asks the shader runtime to give back what the
 * frame took. Until RegisterRenderingPassContext runs, the connection holds a plain PassContext;
 * registering installs this one there and hands it to the shader runtime.
 */
#include "Runtime/Camera/RenderingPassContext.h"

#include "External/shivra/Library/PassContext.h"
#include "External/shivra/Library/pass.h"
#include "External/shivra/Library/properties.h"
#include "External/shivra/Library/texenv.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/SubsystemInterfaces/SubsystemConnection.h"

namespace
{
class RenderingPassContext final : public Shivra::PassContext
{
public:
    // Gives 0 when there are no render settings, so callers need not check.
    int GetFogMode() override
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        return settings ? settings->GetGlobalFogMode() : 0;
    }
    // The target size comes from the active render texture if there is one, otherwise from the
    // camera's pixel rect. For example, a camera rect of 800x600 at (0,0) with no active texture
    // gives a target of 800x600 and a renderRect of {0,0,800,600}. On false, `out` is left as it
    // was.
    bool GetCurrentCamera(Shivra::GrabCamera& out) override
    {
        Camera* camera = GetCurrentCameraPtr();
        if (camera == nullptr)
            return false;
        const Rectf rect = camera->GetPixelRect();
        if (RenderTexture* active = RenderTexture::GetActive())
        {
            out.targetWidth = float(active->GetWidth());
            out.targetHeight = float(active->GetHeight());
        }
        else
        {
            out.targetWidth = rect.width;
            out.targetHeight = rect.height;
        }
        out.renderRect[0] = rect.x;
        out.renderRect[1] = rect.y;
        out.renderRect[2] = rect.width;
        out.renderRect[3] = rect.height;
        out.projection = camera->GetProjectionMatrix();
        return true;
    }
    // A zero or negative size gives null without asking the pool.
    void* GetTempTexture(int width, int height) override
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr || width < 1 || height < 1)
            return nullptr;
        // Colour only: a grab copies what was drawn, not its depth.
        return pool->GetTempBuffer(width, height, 0, 0);
    }
    // The pointer must come from GetTempTexture, because it is cast back to RenderTexture; with no
    // pool the texture is not returned.
    void ReleaseTempTexture(void* texture) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
    }
    // No null check: `texture` must be a live RenderTexture from GetTempTexture.
    void GrabPixels(void* texture, int x, int y, int width, int height) override
    {
        static_cast<RenderTexture*>(texture)->GrabPixels(x, y, width, height);
    }
    void SetGlobalGrabTexture(int name, void* texture) override
    {
        // The filter mode is set on the texture before it is described, so the published info
        // carries that mode.
        RenderTexture& grabbed = *static_cast<RenderTexture*>(texture);
        grabbed.SetFilterMode(1);
        const TexEnvTextureInfo info = DescribeTextureForTexEnv(grabbed);
        Shivra::GetGlobalProperties().SetTextureWithPlacement(name, &info, 1, 1, 0, 0, 0, 0, 0);
    }
};

RenderingPassContext gContext;
Shivra::PassContext gNoPassContext;

// A function-local static is built on first use, so it exists whatever order the file-scope
// objects are initialised in.
SubsystemConnection<Shivra::PassContext>& PassContextConnection()
{
    static SubsystemConnection<Shivra::PassContext> connection("shader pass context", gNoPassContext);
    return connection;
}
} // namespace

SubsystemConnectionBase& PassContextConnectionBase()
{
    return PassContextConnection();
}

void RegisterRenderingPassContext()
{
    // The connection is installed before the shader runtime is given the context, so both point at
    // the same object.
    PassContextConnection().Install(&gContext, "rendering pipeline");
    Shivra::SetPassContext(&gContext);
}

void ReleaseFramePassTextures()
{
    Shivra::ReleaseFrameTemporaryTextures();
}
