#pragma once
// The engine side of the host's input: touches, keys, typed text and orientation changes
// arrive through the registered HostInputSink, accelerometer samples through the shell.
// Touches become the touch slots' events, keys the input manager's key states (or typing
// while the on-screen keyboard is open), and the motion keys tilt the accelerometer.
#include "Kits/Host/HostInput.h"

class HostInputBridge : public HostInputSink
{
public:
    void OnTouch(const HostTouch& touch) override;
    void OnDeviceOrientation(int orientation) override;
    void OnKey(const std::string& name, bool down) override;
    void OnText(const std::string& utf8) override;
};

// Player start-up, after graphics and before the first scene: starts touch and motion input,
// connects the input manager to the player loop and registers the bridge as the host's input
// sink (idempotent). The uninstall undoes all of it.
void InstallHostInputBridge();
void UninstallHostInputBridge();

// The shell's per-frame input step (commits the frame's touches while running).
void HostInputBridgeProcessInput();
void HostInputBridgeAccelerometerSample(float x, float y, float z, double timestamp);

struct HostInputBridgeCounts
{
    int touches = 0;
    int keys = 0;
    int orientations = 0;
    int accelerometerSamples = 0;
};
HostInputBridgeCounts GetHostInputBridgeCounts();
