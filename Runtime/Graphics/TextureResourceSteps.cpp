#include "Runtime/Graphics/TextureResourceSteps.h"

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
class TextureResourceSteps final : public RenderingInterface
{
public:
    void UploadQueuedTextures() override { Texture2D::UploadQueuedTextures(); }
    void SetAnisotropicMode(int mode) override { Texture::SetAnisotropicMode(mode); }
    void SetTextureQuality(int quality, bool reload) override { Texture::SetTextureQuality(quality, reload); }
    void CreateRenderBufferManager() override { ::CreateRenderBufferManager(); }
    void CleanupRenderBuffers() override
    {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->Cleanup();
        DestroyRenderBufferManager();
    }
    // The error shader (and with it the shader-name hook and the parser's tables) lives from the
    // start of the engine's graphics to its clean-up; a later start builds it again.
    void InitShaderSystem() override { Shader::GetErrorShader(); }
    void CleanupGraphicsClasses() override { Shader::DeleteErrorShader(); }
    void GarbageCollectRenderBuffers() override
    {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->GarbageCollect();
    }
};

TextureResourceSteps gTextureResourceSteps;
} // namespace

void RegisterTextureResourceSteps()
{
    SetRendering(&gTextureResourceSteps, "texture resources without cameras");
}
