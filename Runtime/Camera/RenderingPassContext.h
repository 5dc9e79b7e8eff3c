#pragma once
// The shader runtime's view of the rendering pipeline in the player: the render settings' fog
// mode, the camera being rendered, temporary textures from the render-texture pool and copies of
// the current target for grab passes.

class SubsystemConnectionBase;

// Installs it (and its connection, which the player's start-up check requires).
void RegisterRenderingPassContext();
SubsystemConnectionBase& PassContextConnectionBase();
// Gives back the grab textures this frame took; the pipeline calls it after all cameras rendered.
void ReleaseFramePassTextures();
