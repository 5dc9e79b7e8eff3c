#pragma once
// A recorded session: timed touches, accelerometer samples, orientation changes, keys
// and life-cycle events, played into the same entry points as live input. The text
// format is described in Kits/Host/REPLAY.md.
#include "Kits/Host/HostInput.h"
#include <string>
#include <vector>

enum HostReplayKind
{
    kReplayTouch,
    kReplayAccelerometer,
    kReplayOrientation,
    kReplayKey,
    kReplayFocusLost,
    kReplayFocusGained,
    kReplayMinimise,
    kReplayRestore,
    kReplayMemoryWarning,
    kReplayQuit,
    kReplayLocation,
    kReplayLocationFailed,
    kReplayScreenshot,
};

struct HostReplayEvent
{
    double time = 0;  // seconds after launching finished
    int line = 0;     // source line, for messages
    HostReplayKind kind = kReplayQuit;
    HostTouch touch;              // kReplayTouch (timestamp filled on delivery)
    double accel[3] = {0, 0, 0};  // kReplayAccelerometer
    int orientation = 0;          // kReplayOrientation
    std::string key;              // kReplayKey
    std::string path;             // kReplayScreenshot: absolute file name
    bool keyDown = false;
    double location[5] = {0, 0, 0, 0, 0};  // kReplayLocation: latitude, longitude, altitude, accuracies
};

// Parses replay text. On failure returns false with "line N: reason" in error and
// leaves events empty: a half-read session would drive the player differently.
bool ParseHostReplay(const std::string& text, std::vector<HostReplayEvent>& events, std::string& error);
// Reads and parses a replay file; the error names the file.
bool LoadHostReplayFile(const std::string& path, std::vector<HostReplayEvent>& events, std::string& error);
