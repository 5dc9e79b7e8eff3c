#pragma once
// Script bindings of line renderers and immediate texture drawing.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/MonoIncludes.h"

// The block Graphics.DrawTexture passes by reference. The texture and material slots are managed
// references, so they are pointer-wide here; the layout is checked against the runtime at start-up.
struct ScriptDrawTextureArguments
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    ColorRGBA8 color;
    MonoObject* material;
};
