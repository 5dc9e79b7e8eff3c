#pragma once
// Controls of the stand-in player (a cleared frame per loop, no engine behind it).
// The real start-up replaces the stand-in and this header with it.

// Colour every stand-in frame is cleared to.
void SetStandInClearColor(float r, float g, float b, float a);
// Number of PlayerLoop calls that ran a frame since start-up.
int GetStandInFrameCount();
