#pragma once
// The immediate-mode GUI as the player loop sees it: installs the GUI event manager behind the
// player's GUI connection and as the mouse emulation's event target.
void RegisterGUIModule();
