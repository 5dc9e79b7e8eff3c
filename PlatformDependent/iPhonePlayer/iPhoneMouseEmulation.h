#pragma once
// The emulated mouse: touches hold mouse buttons 0-2 in the input manager, their average is the
// mouse position, and GUI move, drag, down and up events are posted from them. Main thread only.
#include <functional>

class InputEvent;

// Runs once per frame, right after the frame's touches are committed.
void UpdateMouseEmulation();
void PostTouchMouseEvents();
void FillMouseEventFromTouches(InputEvent& event);

// Where posted events go: the GUI event manager's queue once the GUI installs it (it copies the
// event). Without one, posted events are dropped. An empty function removes the queue.
using TouchMouseEventQueue = std::function<void(const InputEvent&)>;
void SetTouchMouseEventQueue(TouchMouseEventQueue queue);

// Forgets the emulation's memory (last position, posted buttons). The player never calls it: the
// state lives for the process. Tests use it to start clean.
void ResetMouseEmulationState();
