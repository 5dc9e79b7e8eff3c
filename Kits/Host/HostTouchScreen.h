#pragma once
// A touch screen under the window: each finger reaches the input sink as a touch of its own, so
// several fingers work as on the device (the mouse stays one finger). The window system's mouse
// events made up from touches are turned off while this runs, or every touch would arrive twice.

// Starts when a window exists; harmless (and false) without one. Idempotent.
bool HostTouchScreenStart();
void HostTouchScreenStop();

// Finger ids handed to the sink start here, clear of the mouse's finger 0.
constexpr int kHostTouchScreenFirstId = 1000;
