#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"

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
