#pragma once
// The pool of temporary render textures. A request is served by a released texture of exactly the
// same size, formats and cube flag, otherwise by a new hidden texture "TempBuffer <n>". Released
// textures keep their surfaces and are destroyed after more than 15 frames without reuse.
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"

class RenderTexture;

class RenderBufferManager
{
public:
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool isCubemap = false,
                                 bool surfaceFlagRequest = false);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame, from the player loop.
    void GarbageCollect();
    // Destroys every pooled texture, handed out or free.
    void Cleanup();

    int GetFrameCount() const { return m_FrameCount; }
    int GetCreatedCount() const { return m_CreatedCount; }
    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }

    // The pixel size of the camera being rendered, for requests of width or height -1; the
    // rendering pipeline installs it. Answers false when no camera is current.
    typedef bool (*CurrentCameraPixelSize)(float& width, float& height);
    static void SetCurrentCameraPixelSizeProvider(CurrentCameraPixelSize provider);

private:
    struct FreeEntry
    {
        int releaseFrame;
        InstanceID texture;
    };
    // Vectors keep their capacity, so steady use allocates nothing per frame.
    std::vector<FreeEntry> m_Free;       // release order, oldest first
    std::vector<InstanceID> m_Taken;     // ascending instance IDs
    int m_CreatedCount = 0;
    int m_FrameCount = 0;
};

void CreateRenderBufferManager();
void DestroyRenderBufferManager();
RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();
