#include "Runtime/Camera/RenderExtrasHooks.h"

namespace
{
RenderExtras gNoExtras;
RenderExtras* gExtras = &gNoExtras;
}

RenderExtras& GetRenderExtras()
{
    return *gExtras;
}

void SetRenderExtras(RenderExtras* extras)
{
    gExtras = extras ? extras : &gNoExtras;
}
