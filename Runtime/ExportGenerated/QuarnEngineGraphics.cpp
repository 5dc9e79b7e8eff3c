/*
 * Binds LineRenderer.SetPosition and Graphics.DrawTexture to native code. The first forwards one
 * vertex by index; the second unpacks the argument block declared in the matching header and draws
 * the texture rectangle with its borders, colour and material.
 */
#include "Runtime/ExportGenerated/QuarnEngineGraphics.h"

#include "Runtime/Camera/RenderLayers/DrawGUITexture.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
void LineRenderer_SetPosition(MonoObject* self, int index, const Vector3f* position)
{
    ScriptingSelf<LineRenderer>(self).SetPosition(index, *position);
}

void Graphics_DrawTexture(ScriptDrawTextureArguments* arguments)
{
    Texture& texture = ScriptingSelf<Texture>(arguments->texture);
    Quarn::Material* material = ObjectFromScriptingWrapper<Quarn::Material>(arguments->material);
    // The colour is copied into a local so its address can be passed. The material comes from
    // ObjectFromScriptingWrapper and is handed to DrawGUITexture as it is.
    ColorRGBA8 color = arguments->color;
    DrawGUITexture(arguments->screenRect, &texture, arguments->sourceRect, arguments->leftBorder,
                   arguments->rightBorder, arguments->topBorder, arguments->bottomBorder, &color, material);
}
} // namespace

void ExportGraphicsBindings(InternalCallList& list)
{
    list.Add("LineRenderer", "INTERNAL_CALL_SetPosition", &LineRenderer_SetPosition);
    list.Add("Graphics", "DrawTexture", &Graphics_DrawTexture);
}
