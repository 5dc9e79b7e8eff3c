#pragma once
// The rendering connection while no camera pipeline exists: the texture side of the engine still
// has work at level loads, quality changes and every frame (uploads prepared on the loading thread,
// sampler quality, the temporary render-texture pool); nothing draws.

// Installs it as the player's rendering connection.
void RegisterTextureResourceSteps();
