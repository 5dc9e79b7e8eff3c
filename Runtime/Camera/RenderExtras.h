#pragma once
// The production screen-space extras of a camera: GUI layers, lens flares, halos and image
// filters, behind the camera's and the lights' hooks (RenderExtrasHooks.h).

// Installs them as the cameras' and lights' extras.
void RegisterRenderExtras();
