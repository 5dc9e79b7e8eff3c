#pragma once
// What runtime passes need from the rendering pipeline around them: the render settings' fog
// mode and, for grab passes, the current camera, temporary render textures and the screen copy.
// The pipeline installs its implementation; without one there is no fog and no camera.
#include "Runtime/Math/Matrix4x4.h"

namespace Shivra
{
struct GrabCamera
{
    // Size of the target grabbed from: the active render texture's, else the camera's pixel rect.
    float targetWidth = 0, targetHeight = 0;
    // The camera's render rectangle in pixels (x, y, width, height).
    float renderRect[4] = {0, 0, 0, 0};
    Matrix4x4f projection;
};

class PassContext
{
public:
    virtual ~PassContext() = default;
    // The fog mode of the render settings (0 when fog is off).
    virtual int GetFogMode() { return 0; }
    // False without a current camera.
    virtual bool GetCurrentCamera(GrabCamera&) { return false; }
    // A temporary colour texture of that size (null when none can be had), and its return.
    virtual void* GetTempTexture(int width, int height) { return nullptr; }
    virtual void ReleaseTempTexture(void* texture) {}
    // Copies the rectangle of the current target into the texture.
    virtual void GrabPixels(void* texture, int x, int y, int width, int height) {}
    // Sets bilinear filtering on the texture and assigns it in the global store under the name,
    // with its placement reset.
    virtual void SetGlobalGrabTexture(int name, void* texture) {}
};

PassContext& GetPassContext();
// Installs the pipeline's context (null restores the do-nothing one); ownership stays with the caller.
void SetPassContext(PassContext* context);
}
