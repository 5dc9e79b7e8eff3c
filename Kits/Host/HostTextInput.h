#pragma once
// Text typed into the window (the platform's composed characters, UTF-8), for the on-screen keyboard.
// While text input runs, each piece of typed text reaches the registered input sink's OnText. Without
// a window there is no text input: replays type with keys instead.

// True when a window can deliver composed text (so keys need not be turned into characters).
bool HostTextInputAvailable();
// Begin / end delivering text (the keyboard shows / hides). Both are harmless without a window.
void HostTextInputStart();
void HostTextInputStop();
bool HostTextInputRunning();
