#pragma once
// The script host's side of OnGUI: the GUI event manager reaches script components and the
// managed GUI's entry points through it. Installed when the engine assembly loads.
void InstallMonoGUIScriptHost();
void UninstallMonoGUIScriptHost();
