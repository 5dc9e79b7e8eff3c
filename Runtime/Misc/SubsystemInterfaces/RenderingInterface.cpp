#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
RenderingInterface gIdleRendering;
RenderingInterface* gRendering = &gIdleRendering;
}

RenderingInterface& GetRendering()
{
    return *gRendering;
}

void SetRendering(RenderingInterface* rendering)
{
    gRendering = rendering ? rendering : &gIdleRendering;
}

void RenderingInterface::GarbageCollectRenderBuffers()
{
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        manager->GarbageCollect();
}
