#pragma once
// The camera pipeline as the player's rendering connection: culling database upkeep, changed
// renderers, the two camera passes, the window rectangle, lightmap merging of additive loads, and
// the texture duties (queued uploads, sampler quality, the temporary render-texture pool).

// Installs it as the player's rendering connection.
void RegisterRenderingPipeline();
